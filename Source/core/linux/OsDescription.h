#pragma once
#include <juce_core/juce_core.h>

namespace platform
{
// "Linux " followed by the system's PRETTY_NAME from os-release, or "Linux" alone when
// the file names none.
juce::String osDescription (const juce::File& osRelease = juce::File ("/etc/os-release"));
}
