/*
 * Polls audio health readings through optional callbacks on a timer and keeps a bounded event log
 * plus xrun counts per minute. Each tick compares the new readings with those of the tick before,
 * logs what changed, and then stores them as the base for the next tick. toVar turns the log and
 * the minute counts into one var object for a report.
 */
#include "pages/SupportMonitor.h"
#include <cmath>

namespace support
{
SupportMonitor::SupportMonitor (Probe p, Clocks c) : probe (std::move (p)), clocks (std::move (c))
{
    // A caller may supply its own clocks; an empty one falls back to JUCE time. Intervals use
    // seconds, while wallMs only stamps events.
    if (! clocks.seconds)
        clocks.seconds = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    if (! clocks.wallMs)
        clocks.wallMs = [] { return juce::Time::currentTimeMillis(); };
}

SupportMonitor::~SupportMonitor()
{
    // The callback uses members of this class, so the timer must stop before they are destroyed.
    stopTimer();
}

void SupportMonitor::add (juce::int64 timeMs, const juce::String& kind, const juce::String& detail)
{
    const juce::ScopedLock sl (eventLock);
    events.push_back ({ timeMs, kind, detail.substring (0, maxDetail) });
    // The oldest events go first once the log is full.
    while (events.size() > (size_t) maxEvents)
        events.pop_front();
}

void SupportMonitor::timerCallback()
{
    const double now = clocks.seconds();
    const juce::int64 wall = clocks.wallMs();
    if (startSeconds < 0.0)
        startSeconds = now;

    const auto device = probe.deviceDescription ? probe.deviceDescription() : juce::String();
    const int xruns = probe.xrunCount ? probe.xrunCount() : -1;
    const auto music = probe.musicCaptureState ? probe.musicCaptureState() : juce::String();
    const bool mixOut = probe.mixOutRunning ? probe.mixOutRunning() : false;
    const int dropouts = probe.musicDropouts ? probe.musicDropouts() : 0;
    const int underruns = probe.mixOutUnderruns ? probe.mixOutUnderruns() : 0;

    // The first tick has no earlier readings to compare with, so it logs only the start.
    if (firstTick)
    {
        firstTick = false;
        add (wall, "start", device);
    }
    else
    {
        if (device != lastDevice)
            add (wall, "device", device.isEmpty() ? juce::String ("none") : device);
        if (music != lastMusicState)
            add (wall, "music", lastMusicState + " -> " + music);
        if (mixOut != lastMixOutRunning)
            add (wall, "mixOut", mixOut ? "started" : "stopped");
        // A total that falls logs nothing and becomes the new base.
        if (dropouts > lastMusicDropouts)
            add (wall, "musicDropout", "music cushion ran dry, total " + juce::String (dropouts));
        if (underruns > lastMixOutUnderruns)
            add (wall, "mixOutUnderrun", "+" + juce::String (underruns - lastMixOutUnderruns) + ", total " + juce::String (underruns));
    }

    // The minute counters move on with the clock; after ten minutes or more all are 0.
    const auto minuteIndex = (juce::int64) std::floor ((now - startSeconds) / 60.0);
    if (lastMinuteIndex < 0)
        lastMinuteIndex = minuteIndex;
    // Shifting comes before counting, so a new increase lands in the current minute, the last
    // slot. With 125 s since the start the index is 2; coming from index 0, each slot takes the
    // value two places later and the last two become 0.
    if (minuteIndex > lastMinuteIndex)
    {
        const auto passed = minuteIndex - lastMinuteIndex;
        if (passed >= minutes)
            xrunsByMinute.fill (0);
        else
        {
            const int shift = (int) passed;
            for (int i = 0; i < minutes; ++i)
                xrunsByMinute[(size_t) i] = i + shift < minutes ? xrunsByMinute[(size_t) (i + shift)] : 0;
        }
        lastMinuteIndex = minuteIndex;
    }

    // The first reading is only the base: a device that opened with overruns counted
    // raises nothing, and a count that went down (a new device) is the new base.
    if (xruns >= 0)
    {
        if (lastXrunCount >= 0 && xruns > lastXrunCount)
        {
            const int increase = xruns - lastXrunCount;
            xrunsByMinute[minutes - 1] += increase;
            recentXruns.emplace_back (now, increase);
        }
        // An entry exactly 10 s old still counts.
        while (! recentXruns.empty() && recentXruns.front().first < now - 10.0)
            recentXruns.pop_front();
        int sum = 0;
        for (const auto& entry : recentXruns)
            sum += entry.second;
        // Five xruns within the window are enough, but a long burst is logged at most once per 30
        // s.
        if (sum > 4 && now - lastBurstSeconds >= 30.0)
        {
            add (wall, "xrunBurst", juce::String (sum) + " xruns in 10 s");
            lastBurstSeconds = now;
        }
    }

    lastDevice = device;
    lastMusicState = music;
    lastMixOutRunning = mixOut;
    // A reading of -1 is stored too, so the next valid count is again only a base.
    lastXrunCount = xruns;
    lastMusicDropouts = dropouts;
    lastMixOutUnderruns = underruns;
}

juce::var SupportMonitor::toVar() const
{
    std::deque<Event> copy;
    {
        // The lock is held just for the copy, so add does not wait while the objects are built.
        const juce::ScopedLock sl (eventLock);
        copy = events;
    }

    juce::Array<juce::var> list;
    for (const auto& e : copy)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("at", juce::Time (e.timeMs).toISO8601 (true));
        item->setProperty ("kind", e.kind);
        item->setProperty ("detail", e.detail);
        list.add (juce::var (item));
    }
    juce::Array<juce::var> perMinute;
    // Without a valid last count the list stays empty, which differs from a list of zeros.
    if (lastXrunCount >= 0)
        for (auto count : xrunsByMinute)
            perMinute.add ((int) count);

    auto* result = new juce::DynamicObject();
    result->setProperty ("events", list);
    result->setProperty ("xrunsPerMinute", perMinute);
    return juce::var (result);
}
}
