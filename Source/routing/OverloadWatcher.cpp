/*
 * Turns the xrun count of the device in use into additions to the meter's overload total. watch()
 * keeps the names that match the device, takes its present count as the baseline and starts the
 * timer only if a name is left; poll() then adds what came since the last reading. Both hold the
 * same lock, which also guards the source and the list of names.
 */
#include "routing/OverloadWatcher.h"
#include "core/AudioHealthMeter.h"
#include <algorithm>

namespace coreaudio
{
struct OverloadWatcher::Impl : private juce::Timer
{
    explicit Impl (AudioHealthMeter& m) : meter (m) {}
    ~Impl() override { stopTimer(); }

    void timerCallback() override { poll(); }

    DeviceInUse read() const
    {
        return source != nullptr ? source() : DeviceInUse {};
    }

    // Only the device's names are trimmed here, so the name passed in must come trimmed. A blank
    // device name matches nothing.
    static bool names (const DeviceInUse& device, const juce::String& name)
    {
        for (auto& n : device.names)
            if (n.trim().isNotEmpty() && n.trim() == name)
                return true;
        return false;
    }

    void watch (const juce::StringArray& deviceNames)
    {
        const juce::ScopedLock sl (lock);
        stopTimer();
        watched.clear();
        meter.overloadsWatched.store (false);

        const auto device = read();
        for (auto& raw : deviceNames)
        {
            const auto name = raw.trim();
            if (name.isEmpty() || watched.contains (name) || ! names (device, name))
                continue;
            watched.add (name);
        }

        // Starting from the present count keeps earlier xruns out of the total; the negative count
        // of no device becomes 0.
        lastCount = std::max (0, device.xruns);
        if (! watched.isEmpty())
        {
            meter.overloadsWatched.store (true);
            startTimerHz (4);
        }
    }

    void poll()
    {
        const juce::ScopedLock sl (lock);
        if (watched.isEmpty())
            return;
        const auto device = read();
        bool inUse = false;
        for (auto& name : watched)
            inUse = inUse || names (device, name);
        if (! inUse || device.xruns < 0)
        {
            // Another device (or none) runs now; its count starts from its own zero.
            lastCount = 0;
            return;
        }
        // A reopened device counts from zero again: everything it reports is new.
        const int increase = device.xruns >= lastCount ? device.xruns - lastCount : device.xruns;
        // With 5 read last time, a reading of 8 adds 3, while a reading of 2 adds 2.
        lastCount = device.xruns;
        if (increase > 0)
            meter.overloadsTotal.fetch_add (increase);
    }

    // watch() normally runs on the message thread too, but a device may be prepared
    // elsewhere; the lock keeps the two from crossing. Never taken on an audio thread.
    juce::CriticalSection lock;
    AudioHealthMeter& meter;
    DeviceSource source;
    juce::StringArray watched;
    int lastCount = 0;
};

OverloadWatcher::OverloadWatcher (AudioHealthMeter& m) : impl (std::make_unique<Impl> (m))
{
    m.overloadsWatched.store (false);
}

OverloadWatcher::~OverloadWatcher()
{
    // The reference is taken out first because the flag is cleared after impl is gone. By then the
    // timer has stopped.
    auto& meter = impl->meter;
    impl.reset();
    meter.overloadsWatched.store (false);
}

void OverloadWatcher::setDeviceSource (DeviceSource source)
{
    const juce::ScopedLock sl (impl->lock);
    impl->source = std::move (source);
}

void OverloadWatcher::watch (const juce::StringArray& deviceNames) { impl->watch (deviceNames); }

juce::StringArray OverloadWatcher::getWatchedNames() const
{
    const juce::ScopedLock sl (impl->lock);
    return impl->watched;
}

void OverloadWatcher::poll() { impl->poll(); }
}
