#pragma once
// A mouse event at a point of a component, pressed and released there (or dragged since
// the press), for calling a component's mouse handlers directly.
#include <juce_gui_basics/juce_gui_basics.h>

namespace edtest
{
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, dragged);
}
}
