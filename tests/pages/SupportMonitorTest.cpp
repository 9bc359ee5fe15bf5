// The support monitor, ticked by hand on a stepped clock with a probe the test sets.
#include <gtest/gtest.h>
#include "pages/SupportMonitor.h"

namespace
{
// Drives a support::SupportMonitor tick by tick and reads its answer back through toVar. Engine
// holds the values the monitor probes; Watched ties them and two hand-moved clocks to a monitor
// through lambdas. A test sets a field, calls tick, and compares the logged events or the overruns
// per minute. The first tick takes the base that later ones are compared with, so a change has to
// come after it to be logged.
struct Engine
{
    juce::String device = "PulseAudio | Mic -> Out | 48000 Hz / 256";
    int xruns = 0;
    juce::String music = "ok";
    bool mixOut = false;
    int dropouts = 0, underruns = 0;
};

// A monitor over the engine's values, on a clock that moves only when the test says.
struct Watched
{
    Engine engine;
    double seconds = 1000.0;
    juce::int64 wall = 1760000000000;
    // Declared last, so it is destroyed first, while the engine and the clocks its callbacks read
    // still exist.
    std::unique_ptr<support::SupportMonitor> monitor;

    // The callbacks hold this, so a Watched has to stay where it was built; the tests keep it as a
    // local. With emptyProbe the probe goes in with no callback set.
    explicit Watched (bool emptyProbe = false)
    {
        support::SupportMonitor::Probe probe;
        if (! emptyProbe)
        {
            probe.deviceDescription = [this] { return engine.device; };
            probe.xrunCount = [this] { return engine.xruns; };
            probe.musicCaptureState = [this] { return engine.music; };
            probe.mixOutRunning = [this] { return engine.mixOut; };
            probe.musicDropouts = [this] { return engine.dropouts; };
            probe.mixOutUnderruns = [this] { return engine.underruns; };
        }
        monitor = std::make_unique<support::SupportMonitor> (std::move (probe),
                                                             support::SupportMonitor::Clocks { [this] { return seconds; }, [this] { return wall; } });
    }

    // The monitor reads the clocks before they move: the first tick runs at 1000 s, and tick
    // (30.0) makes the next one run 30 s later. Both clocks take the same step, the wall clock in
    // milliseconds.
    void tick (double step = 1.0)
    {
        monitor->timerCallback();
        seconds += step;
        wall += (juce::int64) (step * 1000.0);
    }

    juce::var events() const { return monitor->toVar()["events"]; }
    juce::StringArray kinds() const
    {
        juce::StringArray k;
        // The list stays in a local while the loop runs, since getArray gives a pointer into the
        // var and a temporary could be gone by the first pass.
        const auto list = events();
        for (const auto& e : *list.getArray())
            k.add (e["kind"].toString());
        return k;
    }
    juce::String lastDetail() const
    {
        const auto list = events();
        return list.size() == 0 ? juce::String() : list[list.size() - 1]["detail"].toString();
    }
    juce::Array<int> perMinute() const
    {
        juce::Array<int> counts;
        const auto list = monitor->toVar()["xrunsPerMinute"];
        for (const auto& v : *list.getArray())
            counts.add ((int) v);
        return counts;
    }
};
}

TEST (SupportMonitor, EmptyCallbacksLogOnlyTheStartAndNoMinuteCounts)
{
    Watched w (true);
    for (int i = 0; i < 5; ++i)
        w.tick();
    EXPECT_EQ (w.kinds(), juce::StringArray ({ "start" }));
    EXPECT_EQ (w.lastDetail(), "");
    EXPECT_TRUE (w.perMinute().isEmpty());
}

TEST (SupportMonitor, ChangesFromTickToTickBecomeEvents)
{
    // before sets the values the first tick takes as its base, after changes them between the
    // second and third tick; either may be empty. An empty kinds means the log holds nothing but
    // the start.
    struct Case
    {
        const char* what;
        std::function<void (Engine&)> before, after;
        juce::StringArray kinds;
        const char* detail;
    };
    // A dropout event gives the new total, an underrun event the rise as well: from 2 to 7 is +5,
    // total 7. Counts that fall, such as 9 to 1, log nothing.
    const Case cases[] = {
        { "device gone", {}, [] (Engine& e) { e.device = ""; }, { "device" }, "none" },
        { "device changed", {}, [] (Engine& e) { e.device = "PulseAudio | Mic -> Headset"; }, { "device" }, "PulseAudio | Mic -> Headset" },
        { "music starting to ok", [] (Engine& e) { e.music = "starting"; }, [] (Engine& e) { e.music = "ok"; }, { "music" }, "starting -> ok" },
        { "mix out started", {}, [] (Engine& e) { e.mixOut = true; }, { "mixOut" }, "started" },
        { "mix out stopped", [] (Engine& e) { e.mixOut = true; }, [] (Engine& e) { e.mixOut = false; }, { "mixOut" }, "stopped" },
        { "dropouts 3 then 5", [] (Engine& e) { e.dropouts = 3; }, [] (Engine& e) { e.dropouts = 5; }, { "musicDropout" }, "music cushion ran dry, total 5" },
        { "underruns 2 then 7", [] (Engine& e) { e.underruns = 2; }, [] (Engine& e) { e.underruns = 7; }, { "mixOutUnderrun" }, "+5, total 7" },
        { "counts that go down", [] (Engine& e) { e.dropouts = 4; e.underruns = 9; }, [] (Engine& e) { e.dropouts = 0; e.underruns = 1; }, {}, "" },
        { "nothing changed", {}, {}, {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Watched w;
        if (c.before)
            c.before (w.engine);
        w.tick();
        w.tick();   // same values: nothing
        if (c.after)
            c.after (w.engine);
        w.tick();
        w.tick();
        auto kinds = w.kinds();
        ASSERT_EQ (kinds[0], "start");
        kinds.remove (0);
        EXPECT_EQ (kinds, c.kinds);
        if (! c.kinds.isEmpty())
        {
            EXPECT_EQ (w.lastDetail(), c.detail);
        }
    }
}

TEST (SupportMonitor, XrunBurstsNeedFiveInTenSecondsAndThirtySecondsApart)
{
    const auto withGap = [] (int first, int quietTicks, int last)
    {
        std::vector<int> v { first };
        v.insert (v.end(), (size_t) quietTicks, 0);
        v.push_back (last);
        return v;
    };
    struct Case
    {
        const char* what;
        std::vector<int> perTick;   // overruns added at each tick after the first
        int bursts;
        const char* firstDetail;
    };
    // In the spread case the overruns fall at 1001, 1005, 1009, 1013 and 1017 s, so a ten-second
    // span holds three at most. With 5 and then 6 four seconds later, the log still has one burst.
    const Case cases[] = {
        { "five within ten seconds", { 1, 1, 1, 1, 1 }, 1, "5 xruns in 10 s" },
        { "four do not", { 1, 1, 1, 1 }, 0, "" },
        { "five spread over twenty seconds", { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }, 0, "" },
        { "a second burst within 30 s", { 5, 0, 0, 0, 6 }, 1, "5 xruns in 10 s" },
        { "a second burst 40 s later", withGap (5, 39, 6), 2, "5 xruns in 10 s" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Watched w;
        w.tick();
        for (int add : c.perTick)
        {
            w.engine.xruns += add;
            w.tick();
        }
        auto kinds = w.kinds();
        EXPECT_EQ ((int) std::count (kinds.begin(), kinds.end(), juce::String ("xrunBurst")), c.bursts);
        const auto all = w.events();
        if (c.bursts > 0)
            for (const auto& e : *all.getArray())
                if (e["kind"] == "xrunBurst")
                {
                    EXPECT_EQ (e["detail"].toString(), c.firstDetail);
                    break;
                }
    }
}

TEST (SupportMonitor, TheFirstReadingIsOnlyTheBase)
{
    Watched w;
    w.engine.xruns = 12;   // a device that opened with overruns counted
    w.tick();
    w.tick();
    EXPECT_EQ (w.kinds(), juce::StringArray ({ "start" }));
    EXPECT_EQ (w.perMinute(), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));

    w.engine.xruns = 3;    // a new device: a lower count is the new base
    w.tick();
    w.engine.xruns = 5;
    w.tick();
    // Counted from the new base, 5 - 3 gives 2; had the 3 itself been taken as new overruns, the
    // minute would show 5.
    EXPECT_EQ (w.perMinute().getLast(), 2);
}

TEST (SupportMonitor, MinuteCountersMoveWithTheClock)
{
    Watched w;
    // Minutes run from the monitor's start at 1000 s, not from full minutes of the clock: 1030 s
    // and 1070 s both lie between 1020 and 1080, yet they are 30 s and 70 s in and fall in
    // different counters.
    w.tick (30.0);
    w.engine.xruns = 2;
    w.tick (40.0);   // minute 0: 2; the clock now stands at 70 s
    w.engine.xruns = 5;
    w.tick();        // minute 1: 3
    EXPECT_EQ (w.perMinute(), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0, 0, 2, 3 }));

    w.seconds += 60.0;   // one minute on: every counter one place to the front
    w.tick();
    EXPECT_EQ (w.perMinute(), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0, 2, 3, 0 }));

    w.seconds += 12 * 60.0;   // the computer slept
    w.tick();
    EXPECT_EQ (w.perMinute(), juce::Array<int> ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST (SupportMonitor, TheLogKeepsFiftyEventsOfTwoHundredCharacters)
{
    Watched w;
    for (int i = 0; i < 51; ++i)
        w.monitor->add (i, "device", juce::String (i));
    // Of the 51 numbered events, 2 to 50 make 49 and the long one is the fiftieth, so 0 and 1 are
    // gone.
    w.monitor->add (99, "device", juce::String::repeatedString ("x", 250));
    const auto events = w.events();
    ASSERT_EQ (events.size(), 50);
    EXPECT_EQ (events[0]["detail"].toString(), "2");
    EXPECT_EQ (events[49]["detail"].toString().length(), 200);
}

TEST (SupportMonitor, EventTimesAreLocalIsoTimesOfTheTick)
{
    Watched w;
    w.tick();
    const auto at = w.events()[0]["at"].toString();
    // The expected text goes through juce::Time as well, so the test holds in whatever time zone
    // it runs. The first tick reads the wall clock before moving it, and that value is a whole
    // second, hence .000.
    EXPECT_EQ (at, juce::Time (1760000000000).toISO8601 (true));
    EXPECT_TRUE (at.contains (".000")) << at;
    const auto first = w.events()[0];
    const auto keys = first.getDynamicObject()->getProperties();
    EXPECT_EQ (keys.getName (0).toString(), "at");
    EXPECT_EQ (keys.getName (1).toString(), "kind");
    EXPECT_EQ (keys.getName (2).toString(), "detail");
}
