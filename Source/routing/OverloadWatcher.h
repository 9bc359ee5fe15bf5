#pragma once
#include <juce_events/juce_events.h>
#include <functional>
#include <memory>

struct AudioHealthMeter;

namespace coreaudio
{
// Watches the audio device in use for overloads (audible drop-outs) and counts them in
// the DSP-load meter. On Linux an overload is an xrun: the watcher reads the device's
// xrun count four times a second and adds each increase to the meter's total.
//
// Only the device in use can be watched, so a name counts as an existing device when
// it is the input or output name of that device. Everything runs on the message thread.
class OverloadWatcher
{
public:
    // The device in use, as the watcher sees it.
    struct DeviceInUse
    {
        juce::StringArray names;    // the input and output names it was opened with
        int xruns = -1;             // xruns since it was opened; negative when none runs
    };
    using DeviceSource = std::function<DeviceInUse()>;

    explicit OverloadWatcher (AudioHealthMeter& meter);
    ~OverloadWatcher();

    // Where the device in use is read from; without a source nothing is ever watched.
    void setDeviceSource (DeviceSource source);

    // Replaces the watched names with those of `deviceNames` that name the device in
    // use (trimmed, letter case counting, each once) and sets the meter's
    // overloadsWatched to whether any is left. Xruns before this call are not counted.
    void watch (const juce::StringArray& deviceNames);

    // The names watched now, in the order given.
    juce::StringArray getWatchedNames() const;

    // Reads the xrun count and adds the increase to the meter. The timer calls it; tests
    // may call it directly.
    void poll();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
}
