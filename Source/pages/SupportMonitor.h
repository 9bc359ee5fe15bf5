#pragma once
#include <juce_events/juce_events.h>
#include <array>
#include <deque>
#include <functional>
#include <utility>

namespace support
{
// Watches the audio engine once a second for the support report: device changes, the
// music capture's state, the Mix Out output starting and stopping, music dropouts, Mix
// Out underruns and bursts of device overruns. Keeps the last 50 events and the overruns
// of each of the last ten minutes. It knows the engine only through the Probe the
// processor gives it. Message thread only (the log is locked for toVar all the same).
class SupportMonitor : public juce::Timer
{
public:
    // What the processor reports; an empty callback gives the value in brackets.
    struct Probe
    {
        std::function<juce::String()> deviceDescription;   // one line on input, output, rate and buffer ("")
        std::function<int()> xrunCount;                    // running overrun count; -1 with no device open (-1)
        std::function<juce::String()> musicCaptureState;   // "ok", "starting", ... or a number ("")
        std::function<bool()> mixOutRunning;               // (false)
        std::function<int()> musicDropouts;                // running count (0)
        std::function<int()> mixOutUnderruns;              // running count (0)
    };

    struct Event
    {
        juce::int64 timeMs = 0;   // wall clock, milliseconds since 1970
        juce::String kind;        // "start", "device", "music", "mixOut", "musicDropout", "mixOutUnderrun", "xrunBurst"
        juce::String detail;      // at most 200 characters
    };

    // The clocks a tick reads: seconds of a steady clock, and the wall clock in
    // milliseconds since 1970. Tests step their own.
    struct Clocks
    {
        std::function<double()> seconds;
        std::function<juce::int64()> wallMs;
    };

    // Does not start the timer: the owner calls startTimer (1000).
    explicit SupportMonitor (Probe probe, Clocks clocks = {});
    ~SupportMonitor() override;

    void timerCallback() override;

    // Appends one event (detail cut to 200 characters), keeping the newest 50.
    void add (juce::int64 timeMs, const juce::String& kind, const juce::String& detail);

    // {"events": [{"at", "kind", "detail"}, ...], "xrunsPerMinute": [ten counts, oldest
    // first]}; the counts are empty while no device was open at the last tick.
    juce::var toVar() const;

    static constexpr int maxEvents = 50;
    static constexpr int maxDetail = 200;
    static constexpr int minutes = 10;

private:
    Probe probe;
    Clocks clocks;
    juce::CriticalSection eventLock;
    std::deque<Event> events;
    bool firstTick = true;
    juce::String lastDevice, lastMusicState;
    bool lastMixOutRunning = false;
    int lastXrunCount = -1, lastMusicDropouts = 0, lastMixOutUnderruns = 0;
    std::deque<std::pair<double, int>> recentXruns;
    double lastBurstSeconds = -1.0e9;
    std::array<juce::int32, minutes> xrunsByMinute {};
    juce::int64 lastMinuteIndex = -1;
    double startSeconds = -1.0;
};
}
