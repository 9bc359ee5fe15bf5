// The Go live screen's figures as texts: the sync advice at the edges of what can be
// held back, the clap check's lines, the graphics warnings and the meters' readings, and
// the meter's bar, which never vanishes for a zero figure.
#include "KitFixtures.h"
#include "LiveRig.h"
#include "live/views/GoLiveFigures.h"
#include "live/views/OutputView.h"

namespace
{
using namespace zvlive::golive;

// The shared starting point for a running picture with automatic alignment on. All other fields
// keep their defaults, so a test sets just the figures it is about.
zvcam::EngineStats runningStats()
{
    zvcam::EngineStats s;
    s.running = true;
    s.avAutomatic = true;
    return s;
}

// A tie goes to the even neighbour, so 2.5 reads "2" while 3.5 reads "4". -0.4 must read "0" and
// not "-0", and a value that is no number reads as a dash.
TEST (GoLiveFigures, WholeNumbersRoundHalfToEven)
{
    const std::vector<std::pair<double, const char*>> cases { { 2.5, "2" }, { 3.5, "4" }, { -2.5, "-2" }, { -0.4, "0" }, { 119.6, "120" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (whole (value), text) << value;
    EXPECT_EQ (oneDecimal (12.34), "12.3");
    EXPECT_EQ (whole (std::numeric_limits<double>::quiet_NaN()), "-");
}

// The cases fix an order of precedence: a stopped picture comes first, then alignment switched
// off, and the size of the remaining offset counts last.
TEST (GoLiveFigures, SyncAdviceSaysWhatIsLeftToEnterWithTheOppositeSign)
{
    struct Case
    {
        bool running, automatic;
        float residual, offset;
        const char* text;
        bool warn;
    };
    // The first two rows carry a residual of 40 ms and still give no warning, because the stopped
    // picture and the switched-off alignment are decided earlier. With alignment off the text uses
    // the offset field, not the residual: 12.5 rounds to the even 12. A residual of -37.5 reads as
    // 38 and is entered as +38.
    const Case cases[] {
        { false, true, 40.0f, 0.0f, "Open the Livestream tab or turn on an output: Zorva works out the offset while the picture runs.", false },
        { true, false, 40.0f, 12.5f, "Automatic alignment is off. By Zorva's estimate the sound is **12 ms** away from the picture.", false },
        { true, true, 4.9f, 0.0f, "In sync: nothing to set in the live app.", false },
        { true, true, -4.9f, 0.0f, "In sync: nothing to set in the live app.", false },
        // Exactly 5 ms is no longer "in sync": the user enters it with the opposite sign.
        { true, true, 5.0f, 0.0f, "**5 ms** is left that Zorva cannot hold back here. Enter **-5 ms** in the live app's audio sync offset.", true },
        { true, true, -37.5f, 0.0f, "**38 ms** is left that Zorva cannot hold back here. Enter **+38 ms** in the live app's audio sync offset.", true },
    };
    for (const auto& c : cases)
    {
        // Fresh figures for each row, so nothing set for one case leaks into the next.
        auto s = runningStats();
        s.running = c.running;
        s.avAutomatic = c.automatic;
        s.residualMs = c.residual;
        s.offsetMs = c.offset;
        const auto advice = syncAdvice (s);
        EXPECT_EQ (advice.text, c.text) << c.residual;
        EXPECT_EQ (advice.warn, c.warn) << c.residual;
    }
}

// The state picks the sentence: 0 gives no text, 1 listens, 2 reports a result and 3 reports a
// failure.
TEST (GoLiveFigures, ClapLinesByState)
{
    zvcam::ClapCheck clap;
    EXPECT_EQ (clapStatus (clap), "");
    clap.state = 1;
    EXPECT_EQ (clapStatus (clap), "**Listening:** clap 4-6 times in front of the camera, a second apart.");
    // The values in order are state, number of claps, correction and spread in milliseconds, and
    // message. 12.5 reads "+12" by the half-to-even rule, and 3.4 reads "3".
    clap = { 2, 5, 12.5f, 3.4f, {} };
    EXPECT_EQ (clapStatus (clap), "Clap check: 5 claps, correction +12 ms (spread 3 ms).");
    // A negative correction brings its own minus sign, while a positive one gets a plus added.
    clap.offsetMs = -20.0f;
    EXPECT_EQ (clapStatus (clap), "Clap check: 5 claps, correction -20 ms (spread 3 ms).");
    clap = { 3, 0, 0.0f, 0.0f, {} };
    EXPECT_EQ (clapStatus (clap), "Clap check failed: clap louder, with your hands in view, and try again. ()");
    // The message ends up in the brackets after the advice, so the reason for the failure stays
    // readable.
    clap.message = "no camera picture";
    EXPECT_TRUE (clapStatus (clap).endsWith (" (no camera picture)"));
}

TEST (GoLiveFigures, PictureStoppedShowsDashesAndTheLatencies)
{
    // The figures are filled in although running is still false. This shows that the flag decides,
    // and that leftover values from an earlier run are not displayed.
    zvcam::EngineStats stopped;
    stopped.outputFps = 30.0f;
    stopped.gpuMs = 4.0f;
    stopped.pictureMs = 80.0f;
    for (const auto& item : latencyItems (stopped))
        EXPECT_EQ (item.second, "-") << item.first;
    const auto r = meterReadings (stopped, {});
    EXPECT_EQ (r[0].value, "-");
    EXPECT_EQ (r[1].value, "-");
    EXPECT_FALSE (r[0].warn) << "a stopped picture is not a slow one";

    // While the picture runs, a hold of 0 is a real reading and shows "0 ms", unlike the dash of a
    // stopped picture. The third item joins both holds, picture first: 0 and 38.6 give "0 ms / 39
    // ms".
    auto s = runningStats();
    s.pictureMs = 80.4f;
    s.soundMs = 41.5f;
    s.pictureHoldMs = 0.0f;
    s.soundHoldMs = 38.6f;
    const auto items = latencyItems (s);
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].second, "80 ms");
    EXPECT_EQ (items[1].second, "42 ms");
    EXPECT_EQ (items[2].second, "0 ms / 39 ms");
}

TEST (GoLiveFigures, MeterReadingsAndWarnings)
{
    // The readings are found by position, so a change in their order breaks these checks. Here 0
    // is the frame rate, 1 the graphics time, 3 the camera latency, 4 the dropped frames, 5 the
    // audio load and 6 the overloads.
    auto s = runningStats();
    // Shown as "27 fps" yet still a warning: the limit is compared with the unrounded 26.6, not
    // with the text.
    s.outputFps = 26.6f;
    // As a float this lies just above 10.05, so one decimal gives 10.1 and not 10.0.
    s.gpuMs = 10.05f;
    // A latency of zero counts as not measured and shows a dash, even with the picture running.
    s.cameraLatencyMs = 0.0f;
    s.cameraDropped = 2;
    AudioHealthMeter::Summary audio;
    audio.blocks = 0;
    audio.loadP99Pct = 0.0f;
    audio.overloadsWatched = false;
    auto r = meterReadings (s, audio);
    EXPECT_EQ (r[0].value, "27 fps");
    EXPECT_TRUE (r[0].warn) << "below 27 frames, however it rounds";
    EXPECT_EQ (r[1].value, "10.1 ms");
    EXPECT_TRUE (r[1].warn);
    EXPECT_EQ (r[3].value, "-");
    EXPECT_EQ (r[4].value, "2 / s");
    EXPECT_TRUE (r[4].warn);
    EXPECT_EQ (r[5].value, "-") << "no audio blocks";
    EXPECT_EQ (r[6].value, "-") << "overloads not watched";

    // With blocks counted and overloads watched, the same two readings turn from dashes into
    // figures. The bar takes the load as a share of 100, so 71.2 becomes 0.712, and zero overloads
    // now reads "0" without a warning.
    audio.blocks = 900;
    audio.loadP99Pct = 71.2f;
    audio.overloadsWatched = true;
    audio.overloadsInWindow = 0;
    r = meterReadings (s, audio);
    EXPECT_EQ (r[5].value, "71 %");
    EXPECT_TRUE (r[5].warn);
    EXPECT_NEAR (r[5].fraction, 0.712f, 1e-4f);
    EXPECT_EQ (r[6].value, "0");
    EXPECT_FALSE (r[6].warn);
}

// Being too slow or failing warns, because the cut-out is then off. Not being available on this
// computer is no warning.
TEST (GoLiveFigures, PersonCutOutReadingByState)
{
    struct Case
    {
        zvcam::SegState state;
        const char* value;
        bool warn;
    };
    const Case cases[] {
        { zvcam::SegState::idle, "-", false },           { zvcam::SegState::preparing, "starting", false },
        { zvcam::SegState::measuring, "starting", false }, { zvcam::SegState::running, "12.0 ms", false },
        { zvcam::SegState::tooSlow, "off (drawn areas)", true }, { zvcam::SegState::failed, "off (drawn areas)", true },
        { zvcam::SegState::unavailable, "not available", false },
    };
    for (const auto& c : cases)
    {
        auto s = runningStats();
        s.person.state = c.state;
        // The average is set in all states, so the test would notice a state other than running
        // that showed it or drew a bar. Running fills 12 / 33, about 0.36 of the bar.
        s.person.avgMs = 12.0f;
        const auto reading = meterReadings (s, {})[2];
        EXPECT_EQ (reading.value, c.value) << (int) c.state;
        EXPECT_EQ (reading.warn, c.warn) << (int) c.state;
        EXPECT_FLOAT_EQ (reading.fraction, c.state == zvcam::SegState::running ? 12.0f / 33.0f : 0.0f);
    }
}

// The flags are added one after another and not cleared, so each step shows which message wins: a
// stall beats a reset, and a reset beats the crash guard.
TEST (GoLiveFigures, FullQualityIsOfferedOnlyForTheCrashGuard)
{
    zvcam::EngineStats s;
    EXPECT_EQ (graphicsMessage (s), "");
    EXPECT_FALSE (offersFullQuality (s));
    s.gpuSafe = true;
    EXPECT_TRUE (graphicsMessage (s).contains ("closed unexpectedly"));
    EXPECT_TRUE (offersFullQuality (s));
    s.gpuLost = true;
    EXPECT_TRUE (graphicsMessage (s).contains ("was reset"));
    EXPECT_FALSE (offersFullQuality (s));
    s.stalled = true;
    // 2450 ms is shown in seconds with one decimal, as 2.5 s.
    s.stalledMs = 2450.0f;
    EXPECT_TRUE (graphicsMessage (s).contains ("(2.5 s)")) << graphicsMessage (s);
    EXPECT_FALSE (graphicsMessage (s).contains ("Windows"));
    EXPECT_FALSE (offersFullQuality (s));
}

// The second argument is the camera permission, where 1 means not allowed yet. The third means
// background only, and the optional fourth tells whether a camera is connected; leaving it out
// gives the text for a connected one.
TEST (GoLiveFigures, CameraStatusAndSlowCamera)
{
    zvcam::EngineStats s;
    s.running = true;
    EXPECT_EQ (cameraStatus (s, 1, false), "Camera not allowed yet: only the background runs.");
    EXPECT_EQ (cameraStatus (s, 0, false), "Opening the camera...");
    EXPECT_EQ (cameraStatus (s, 0, true), "Background only.");
    // The choice of background only wins over a missing camera, so the user is not told about a
    // device that was not asked for.
    EXPECT_EQ (cameraStatus (s, 0, true, false), "Background only.");
    EXPECT_EQ (cameraStatus (s, 0, false, false), "No camera is connected: only the background runs.") << "never opening for good";
    s.captureProblem = "the camera is busy";
    EXPECT_EQ (cameraStatus (s, 0, false), "The camera did not open: the camera is busy");
    s.captureProblem = {};
    // Without a running picture the camera is not reported as opening, since it waits for the
    // picture to start.
    s.running = false;
    EXPECT_EQ (cameraStatus (s, 0, false), "The camera opens when the picture starts.");
    s.running = true;
    s.cameraName = "USB Camera";
    EXPECT_EQ (cameraStatus (s, 0, false), "USB Camera");
    EXPECT_EQ (slowCameraText (s), "");
    // The slow camera text stays empty until this flag is set. The measured rate is then rounded,
    // so 14.6 reads as 15 of the 30 frames.
    s.cameraSlow = true;
    s.cameraSlowFps = 14.6f;
    s.cameraFormatFps = 30.0f;
    EXPECT_TRUE (slowCameraText (s).startsWith ("**The webcam sends only 15 of 30 frames per second.**")) << slowCameraText (s);
}

// The meter's bar.
struct GoLiveMeter : livetest::LiveRig
{
};

TEST_F (GoLiveMeter, ZeroShowsASliverFullIsCappedAndWarningIsAmber)
{
    // The rig builds the live context here, and the meter below is constructed from it, so this
    // has to come first.
    make();
    ModernLookAndFeel::install (lookAndFeel);
    zvlive::OutputView::Meter meter (*live, "Output frames");
    meter.setSize (300, meter.heightFor (300));
    meter.value = "-";
    const auto track = meter.trackArea (300, meter.getHeight());
    ASSERT_GT (track.getWidth(), 50.0f);
    EXPECT_FLOAT_EQ (track.getX(), 110.0f + 4.0f) << "the label column stops at 110 px";

    // Fractions outside 0 to 1 are held in range, and the low end stops at 2 % of the track: -3
    // draws the same sliver as 0, and 7 fills no more than 1 does.
    for (const auto& [fraction, share] : std::vector<std::pair<float, float>> { { 0.0f, 0.02f }, { -3.0f, 0.02f }, { 0.5f, 0.5f }, { 7.0f, 1.0f } })
    {
        meter.fraction = fraction;
        EXPECT_NEAR (meter.fillArea (300, meter.getHeight()).getWidth(), share * track.getWidth(), 0.01f) << fraction;
    }

    const auto& p = lookAndFeel.getPalette();
    // A full bar covers the middle of the track, so the pixel read there is the bar's colour and
    // not the background's.
    meter.fraction = 1.0f;
    const auto at = track.getCentre().toInt();
    for (const bool warn : { false, true })
    {
        meter.warn = warn;
        const auto canvas = kittest::painted (meter);
        EXPECT_TRUE (drawingprobe::near (canvas.image.getPixelAt (at.x, at.y), warn ? p.accentAmber : p.accentGreen)) << warn;
    }
    ModernLookAndFeel::uninstall (lookAndFeel);
}
}
