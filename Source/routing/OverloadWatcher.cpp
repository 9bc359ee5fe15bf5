#include "routing/OverloadWatcher.h"
#include "app/AudioHealthMeter.h"

namespace coreaudio
{
OverloadWatcher::OverloadWatcher (AudioHealthMeter& m) : meter (m) { meter.overloadsWatched.store (false); }
OverloadWatcher::~OverloadWatcher() { meter.overloadsWatched.store (false); }

void OverloadWatcher::watch (const juce::StringArray& deviceNames)
{
    juce::ignoreUnused (deviceNames);
    meter.overloadsWatched.store (false);
}
}
