#pragma once
// What the tests of the strip and the board share: mouse events made by hand and
// options looked up in a dropdown's choices.
#include <juce_gui_basics/juce_gui_basics.h>
#include "ui/StudioModal.h"

namespace padtest
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> pt, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pt.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pt.toFloat(), now, 1, false);
}

inline const StudioModal::Option* findOption (const StudioModal::Choices& c, int id)
{
    for (auto& s : c.sections)
        for (auto& o : s.options)
            if (o.id == id)
                return &o;
    return nullptr;
}
}
