#pragma once
// Small pieces the quick controls strip and the sound pad board share.
#include <juce_gui_basics/juce_gui_basics.h>
#include "pads/GlobalHotkeys.h"
#include "ui/StudioModal.h"

namespace padsui
{
// One dropdown option; every field after the text is optional.
inline StudioModal::Option option (int id, const juce::String& text, const juce::String& detail = {}, bool ticked = false,
                                   bool enabled = true, int icon = -1, juce::Colour colour = {})
{
    StudioModal::Option o;
    o.id = id;
    o.text = text;
    o.detail = detail;
    o.ticked = ticked;
    o.enabled = enabled;
    o.icon = icon;
    o.iconColour = colour;
    return o;
}

// A key's text, or "None" when there is no key.
inline juce::String keyOrNone (const juce::KeyPress& key)
{
    return key.getKeyCode() != 0 ? GlobalHotkeys::describe (key) : TRANS ("None");
}

// Keeps what is under the pointer; when it changed, shows the pointing hand over a
// target and the arrow elsewhere, and repaints the view.
template <typename Target>
void updateHover (juce::Component& view, Target& hover, const Target& target, bool overTarget)
{
    if (target == hover)
        return;
    hover = target;
    view.setMouseCursor (overTarget ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    view.repaint();
}
}
