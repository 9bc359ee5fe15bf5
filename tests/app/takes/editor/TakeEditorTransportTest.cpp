// The take editor's transport and view: time texts, the view's limits and zoom, the
// mapping between time and x, where play starts, the stop at the out point or the
// selection's end, the refusal while recording and the paging of the view.
#include "EditorFixture.h"

#include <cmath>
#include <limits>

using namespace editortest;

namespace
{
// Fixture with three ways in: openWithLength gives a made-up length for pure view arithmetic,
// openPlayable takes the real path through analysis and player, and openCase adds a table row's
// range and selection to that.
struct TakeEditorTransport : EditorTest
{
    // The editor with an analysis of `seconds` and no player (for the view alone).
    TakeEditor& openWithLength (double seconds)
    {
        const auto folder = recordings.getChildFile ("Empty");
        folder.createDirectory();
        auto& e = open (folder, false);
        // A hand-made analysis holding just a rate and a sample count is enough for length().
        // Rounding gives whole samples, so 0.2 s becomes 9600 samples and 10 s becomes 480000.
        auto a = std::make_shared<TakeAnalysis>();
        a->sampleRate = 48000.0;
        a->lengthSamples = (juce::int64) std::llround (seconds * 48000.0);
        e.analysis = a;
        return e;
    }

    // A 4-second two-line take, measured and loaded into the player as the analysis job
    // would, the player at `position`.
    TakeEditor& openPlayable (double position = 0.0)
    {
        // The editor's own analysis loads the player; the position is set after it.
        const auto folder = makeTake (recordings, "Take", twoLines, 4.0);
        auto& e = open (folder);
        // togglePlay ignores a press while there is no analysis, so a failed measurement would
        // otherwise surface later as a play that never starts. ASSERT cannot be used here, because
        // it returns no value from a function that must return a reference.
        EXPECT_NE (e.analysis, nullptr);
        processor.getTakePlayer().setPosition (position);
        return e;
    }

    // openPlayable at a case's position, with its kept range and selection.
    template <typename Case>
    TakeEditor& openCase (const Case& c)
    {
        // Case is whichever local struct the calling test declares; it needs position, in, out,
        // selStart and selEnd. The position is handed to the player, while the other four are
        // written straight into the editor's fields, with no undo step and no editChanged.
        auto& e = openPlayable (c.position);
        e.edit.in = c.in;
        e.edit.out = c.out;
        e.selStart = c.selStart;
        e.selEnd = c.selEnd;
        return e;
    }

    // The player belongs to the processor, not to the editor, so resetting the editor between
    // cases does not empty it. Tests that loop over cases unload it themselves.
    TakePlayer& player() { return processor.getTakePlayer(); }
};
} // namespace

TEST (TakeEditorTime, Texts)
{
    struct Case
    {
        double seconds;
        bool tenths;
        const char* expected;
    };
    // Fractions are cut off, not rounded: 59.99 stays 00:59.9 and 3599.9 stays 59:59, so a clock
    // never shows a second that has not been reached. Hours appear from 3600 s, without a leading
    // zero: 3725 is 1 h, 2 min and 5 s. Negative, infinite and NaN input all read as zero.
    const Case cases[] = {
        { 65.37, true, "01:05.3" },
        { 3725.0, false, "1:02:05" },
        { 3725.0, true, "1:02:05.0" },
        { -3.0, false, "00:00" },
        { -3.0, true, "00:00.0" },
        { 0.0, true, "00:00.0" },
        { 2.3, true, "00:02.3" },
        { 59.99, true, "00:59.9" },
        { 3599.9, false, "59:59" },
        { 3600.0, false, "1:00:00" },
        { 36000.0 + 61.0, false, "10:01:01" },
        { std::numeric_limits<double>::quiet_NaN(), true, "00:00.0" },
        { std::numeric_limits<double>::infinity(), false, "00:00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatTime (c.seconds, c.tenths), juce::String (c.expected)) << c.seconds;
}

TEST_F (TakeEditorTransport, LengthAndKeptRange)
{
    auto& e = openWithLength (10.0);
    struct Case
    {
        const char* what;
        double in, out, keptIn, keptOut;
    };
    // The edit may hold out-of-range values; keptIn and keptOut sort them out when asked. An out
    // point at or before the in point counts as unset, which is also why the default pair 0, 0
    // keeps the whole take. An in point of 11 in a 10 s take gives the empty range 10 to 10.
    const Case cases[] = {
        { "no edit", 0.0, 0.0, 0.0, 10.0 },
        { "in and out", 1.5, 7.0, 1.5, 7.0 },
        { "out at the in point means the end", 3.0, 3.0, 3.0, 10.0 },
        { "out before in means the end", 3.0, 2.0, 3.0, 10.0 },
        { "beyond the take", -1.0, 12.0, 0.0, 10.0 },
        { "in beyond the take", 11.0, 12.0, 10.0, 10.0 },
    };
    for (const auto& c : cases)
    {
        e.edit.in = c.in;
        e.edit.out = c.out;
        EXPECT_DOUBLE_EQ (e.keptIn(), c.keptIn) << c.what;
        EXPECT_DOUBLE_EQ (e.keptOut(), c.keptOut) << c.what;
    }

    // The 480000 samples are still there, so it is the rate alone that takes the length to 0. This
    // must come before the reset below, after which there is no analysis left to write to.
    e.analysis->sampleRate = 0.0;
    EXPECT_EQ (e.length(), 0.0) << "no rate, no length";
    e.analysis.reset();
    EXPECT_EQ (e.length(), 0.0) << "neither an analysis nor a thumbnail";
}

TEST_F (TakeEditorTransport, ViewLimitsAndZoom)
{
    struct Case
    {
        const char* what;
        double length, startSpan, startStart;
        bool zoom;   // zoomAround (a, b), else setView (a, b)
        // For setView, a is the start and b the span, both in seconds. For zoomAround, a is the
        // time to hold in place and b the factor, where more than 1 zooms in.
        double a, b;
        double span, start;
    };
    // Zooming keeps the held time at the same fraction of the view: 2.5 s lies a quarter into 10
    // s, so with a span of 5 the start is 2.5 - 0.25 * 5 = 1.25. Limits come after that: doubling
    // the view 8 to 10 around 9 would start at 7, but a 4 s span in a 10 s take can start no later
    // than 6. A 0.2 s take is shorter than the smallest span, so it stays whole.
    const Case cases[] = {
        { "a span under 0.25 s grows to 0.25 s", 10.0, 0.0, 0.0, false, 0.0, 0.1, 0.25, 0.0 },
        { "the start stays inside the take", 10.0, 0.0, 0.0, false, 9.9, 1.0, 1.0, 9.0 },
        { "a negative start is 0", 10.0, 0.0, 0.0, false, -5.0, 2.0, 2.0, 0.0 },
        { "the whole take is span 0", 10.0, 2.0, 3.0, false, 3.0, 10.0, 0.0, 0.0 },
        { "a hair under the whole take is the whole take", 10.0, 2.0, 3.0, false, 3.0, 10.0 - 1.0e-10, 0.0, 0.0 },
        { "more than the take is the whole take", 10.0, 2.0, 3.0, false, 3.0, 50.0, 0.0, 0.0 },
        { "zoom in keeps the time in place", 10.0, 0.0, 0.0, true, 2.5, 2.0, 5.0, 1.25 },
        { "zoom in stops at 0.25 s", 10.0, 0.0, 0.0, true, 5.0, 1000.0, 0.25, 4.875 },
        { "a 0.2 s take never zooms in", 0.2, 0.0, 0.0, true, 0.1, 2.0, 0.0, 0.0 },
        { "zoom out beyond the length is the whole take", 10.0, 2.0, 4.0, true, 5.0, 0.1, 0.0, 0.0 },
        { "zoom out at the end stays inside", 10.0, 2.0, 8.0, true, 9.0, 0.5, 4.0, 6.0 },
        { "a zero factor changes nothing", 10.0, 2.0, 4.0, true, 5.0, 0.0, 2.0, 4.0 },
        { "a time that is no number changes nothing", 10.0, 2.0, 4.0, true, std::nan (""), 2.0, 2.0, 4.0 },
        { "a span that is no number changes nothing", 10.0, 2.0, 4.0, false, 1.0, std::nan (""), 2.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        auto& e = openWithLength (c.length);
        // The starting view is written to the fields directly, so that a row does not depend on
        // setView, which is itself being tested.
        e.viewSpan = c.startSpan;
        e.viewStart = c.startStart;
        if (c.zoom)
            e.zoomAround (c.a, c.b);
        else
            e.setView (c.a, c.b);
        EXPECT_NEAR (e.viewSpan, c.span, 1.0e-9) << c.what;
        EXPECT_NEAR (e.viewStart, c.start, 1.0e-9) << c.what;
        // A viewSpan of 0 stands for the whole take, so code that needs the real width in seconds
        // has to ask visibleSpan, which puts the length in its place.
        EXPECT_NEAR (e.visibleSpan(), c.span > 0.0 ? c.span : c.length, 1.0e-9) << c.what;
    }

    // Without a length nothing changes.
    auto& e = openWithLength (0.0);
    e.setView (1.0, 2.0);
    e.zoomAround (1.0, 2.0);
    EXPECT_EQ (e.viewSpan, 0.0);
    EXPECT_EQ (e.viewStart, 0.0);
}

TEST_F (TakeEditorTransport, TimeAndScreenMapBothWays)
{
    auto& e = openWithLength (10.0);
    // 800 px for a 4 s view is 200 px per second, so 3.0 s lands at 100 + (3 - 2) * 200 = 300. The
    // view's end, 6.0 s, maps to 900, the area's right edge.
    e.waveArea = { 100, 50, 800, 120 };
    e.setView (2.0, 4.0);

    struct Case
    {
        double seconds;
        float x;
    };
    for (const auto& c : { Case { 2.0, 100.0f }, Case { 4.0, 500.0f }, Case { 6.0, 900.0f }, Case { 3.0, 300.0f } })
    {
        EXPECT_FLOAT_EQ (e.secondsToX (c.seconds), c.x) << c.seconds;
        EXPECT_NEAR (e.timeAtX ((int) c.x), c.seconds, 1.0e-9) << c.x;
    }
    // The limit is the take, not the visible part: x = -5000 works out at 2 - 5100 / 200 = -23.5 s
    // and becomes 0, though the view starts at 2 s.
    EXPECT_EQ (e.timeAtX (-5000), 0.0) << "clamped to the take";
    EXPECT_EQ (e.timeAtX (50000), 10.0);

    // This is stored as span 0, so both mappings must use the visible span; 10 s over 800 px puts
    // 5 s at 100 + 5 * 80 = 500.
    e.setView (0.0, 10.0);   // the whole take
    EXPECT_FLOAT_EQ (e.secondsToX (5.0), 500.0f);
    EXPECT_NEAR (e.timeAtX (900), 10.0, 1.0e-9);

    // The analysis still gives 10 s here, so this checks the zero width by itself, where pixels
    // cannot be divided into seconds.
    e.waveArea = { 100, 50, 0, 120 };
    EXPECT_EQ (e.timeAtX (100), 0.0) << "no width, no time";
    e.analysis.reset();
    EXPECT_EQ (e.secondsToX (3.0), 100.0f) << "no length: the left edge";
}

TEST_F (TakeEditorTransport, WherePlayStarts)
{
    struct Case
    {
        const char* what;
        double in, out, position, selStart, selEnd;
        double expectedStart;
        bool boundBySelection;
    };
    // Starting just short of the end would stop almost at once, so play goes back to the in point
    // when 20 ms remain, but not when 60 ms do. With no out point the same holds for the take's
    // end at 4 s. A selection of at least 20 ms overrides the position: the player stands at 2.0
    // s, outside the selection, yet starts at 1.0 s.
    const Case cases[] = {
        { "20 ms before the out point: from the in point", 0.5, 3.0, 2.98, 0.0, 0.0, 0.5, false },
        { "60 ms before the out point: on from there", 0.5, 3.0, 2.94, 0.0, 0.0, 2.94, false },
        { "before the in point: from the in point", 0.5, 3.0, 0.2, 0.0, 0.0, 0.5, false },
        { "no out point, 20 ms before the end", 0.5, 0.0, 3.98, 0.0, 0.0, 0.5, false },
        { "no out point, 60 ms before the end", 0.5, 0.0, 3.94, 0.0, 0.0, 3.94, false },
        { "a 19 ms selection is none", 0.0, 0.0, 2.0, 1.0, 1.019, 2.0, false },
        { "a 20 ms selection plays from its start", 0.0, 0.0, 2.0, 1.0, 1.02, 1.0, true },
    };
    // No audio thread: the player holds its position until told.
    for (const auto& c : cases)
    {
        auto& e = openCase (c);
        e.togglePlay();
        EXPECT_TRUE (player().isPlaying()) << c.what;
        // The tolerance is about five samples at 48 kHz, which leaves room for positions held in
        // whole samples but not for a wrong starting rule.
        EXPECT_NEAR (player().getPositionSeconds(), c.expectedStart, 1.0e-4) << c.what;
        // The flag records at the start of play which end applies.
        EXPECT_EQ (e.stopAtSelectionEnd, c.boundBySelection) << c.what;
        editor.reset();
        player().unload();
    }
}

TEST_F (TakeEditorTransport, PlayIsIgnoredOrRefusedOrCancels)
{
    auto& e = openPlayable (1.0);
    // This second shared pointer keeps the analysis alive through the reset below, so that it can
    // be put back.
    auto analysis = e.analysis;

    // Before the analysis, while exporting, or with nothing loaded: nothing happens.
    e.analysis.reset();
    e.togglePlay();
    EXPECT_FALSE (player().isPlaying());
    e.analysis = analysis;
    e.exporting = true;
    e.togglePlay();
    EXPECT_FALSE (player().isPlaying());
    e.exporting = false;

    // While a recording runs: a notice and no play.
    juce::String error;
    const auto live = scratch.folder.getChildFile ("Live");
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, live, error, 1)) << error;
    e.togglePlay();
    EXPECT_FALSE (player().isPlaying());
    EXPECT_NEAR (player().getPositionSeconds(), 1.0, 1.0e-4) << "nothing else changes";
    // A count of exactly one also shows that the two ignored presses before the recording gave no
    // notice. It is asserted because the lines below index the first entry.
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, 0);
    EXPECT_EQ (toasts[0].title, "Recording");
    EXPECT_EQ (toasts[0].body, "Recording: stop it to listen to a take");
    EXPECT_EQ (toasts[0].ms, 3000);
    // The recording has to be over before the remaining presses, which would otherwise be refused
    // for that reason and prove nothing about their own.
    processor.getSessionRecorder().stop();
    processor.getSessionRecorder().waitUntilWritten();

    // A press while a play waits for the render cancels that play.
    e.playWhenRendered = true;
    e.togglePlay();
    EXPECT_FALSE (e.playWhenRendered);
    EXPECT_FALSE (player().isPlaying());

    // Play, then pause with the audio thread answering.
    startAudio();
    e.togglePlay();
    EXPECT_TRUE (player().isPlaying());
    e.togglePlay();
    EXPECT_FALSE (player().isPlaying());

    // The analysis is still set and nothing is exporting or recording, so the empty player is what
    // stops this press.
    player().unload();
    e.togglePlay();
    EXPECT_FALSE (player().isPlaying()) << "nothing loaded";
}

TEST_F (TakeEditorTransport, PlaybackStopsAtTheOutPointOrTheSelectionsEnd)
{
    struct Case
    {
        const char* what;
        double in, out, selStart, selEnd, position;
        double rewoundTo;
    };
    // Rows are kept short because they play in real audio blocks: the first runs from 1.0 to 1.3
    // s. The second starts at 2.0 s although the player stood at 0. In the last, the selection is
    // too short to count, so play runs from 1.2 to 1.5 s and rewinds to the in point at 0.2 s.
    const Case cases[] = {
        { "the out point: back to the in point", 1.0, 1.3, 0.0, 0.0, 1.0, 1.0 },
        { "a 20 ms selection: back to its start", 0.0, 0.0, 2.0, 2.02, 0.0, 2.0 },
        { "a 19 ms selection is none: on to the out point", 0.2, 1.5, 1.0, 1.019, 1.2, 0.2 },
    };
    for (const auto& c : cases)
    {
        auto& e = openCase (c);
        startAudio();
        e.togglePlay();
        // Without this check a play that never started would satisfy the wait below at once, since
        // it only looks for a player that is not playing.
        ASSERT_TRUE (player().isPlaying()) << c.what;
        // The timer's part, as often as it likes, until playback ends.
        EXPECT_TRUE (zorvatest::pumpUntil ([&] { e.followPlayback(); return ! player().isPlaying(); }, 20000)) << c.what;
        EXPECT_NEAR (player().getPositionSeconds(), c.rewoundTo, 1.0e-4) << c.what;
        // Taken down in the reverse of the set-up order: the audio, then the editor, then the
        // loaded take, so the next row starts afresh.
        audio.reset();
        editor.reset();
        player().unload();
    }
}

TEST_F (TakeEditorTransport, PlaybackPagesTheViewExceptMidDrag)
{
    struct Case
    {
        const char* what;
        int dragMode;
        double position;
        double expectedStart;
    };
    // The view covers 1.0 to 1.5 s. A position outside it moves the start to 5 % of the span
    // before that position, so 2.0 s gives 2.0 - 0.025 = 1.975. The same formula serves a position
    // before the view. During a drag the view must hold still, or the time under the mouse would
    // shift.
    const Case cases[] = {
        { "past the view: 5 % into the next", TakeEditor::None, 2.0, 2.0 - 0.05 * 0.5 },
        { "before the view", TakeEditor::None, 0.5, 0.5 - 0.05 * 0.5 },
        { "inside the view: stays", TakeEditor::None, 1.2, 1.0 },
        { "while dragging in the waveform: stays", TakeEditor::Wave, 2.0, 1.0 },
        { "while dragging the out point: stays", TakeEditor::OutHandle, 3.0, 1.0 },
    };
    // No audio thread: the player plays but holds its position.
    for (const auto& c : cases)
    {
        auto& e = openPlayable (c.position);
        e.setView (1.0, 0.5);
        e.togglePlay();
        ASSERT_TRUE (player().isPlaying());
        // Set after play has started and just before the single followPlayback call, so the drag
        // affects the paging alone.
        e.dragMode = c.dragMode;
        e.followPlayback();
        EXPECT_NEAR (e.viewStart, c.expectedStart, 1.0e-9) << c.what;
        EXPECT_NEAR (e.viewSpan, 0.5, 1.0e-9) << c.what;
        // With no out point or selection, play is bound by the take's end at 4 s, so even the row
        // at 3.0 s must not be stopped by following.
        EXPECT_TRUE (player().isPlaying()) << c.what;
        editor.reset();
        player().unload();
    }
}
