// The take editor's mouse and keys, driven through its handlers with built events on a
// 4-second take: what lies under a point, what a press does, the drags and their
// limits, the double-click on a silenced stretch, the wheel, the pinch and the keys.
#include "EditorFixture.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using editortest::EditorTest;

using editortest::pointerAt;

// Which stem files the opened take gets: separate voice and backing, just the mix, or no audio at
// all.
enum class Stems { twoLines, mixOnly, none };

// Opens a take with a known layout and turns points into the mouse events that the editor's
// handlers receive. Points are computed from the editor's current rectangles and view, so they
// have to be asked for after openTake and, where the zoom matters, after the view is set.
struct InputTest : EditorTest
{
    // Where the last press() went down. dragTo and release pass it on as the start of the gesture,
    // so they make sense only after a press.
    juce::Point<int> pressedAt;

    // Opens a 4-second take laid out at 830 x 558; with audio and `analysed`, the
    // analysis is in place and the player holds the take.
    TakeEditor& openTake (Stems kind = Stems::twoLines, bool analysed = true, double seconds = 4.0)
    {
        const auto names = kind == Stems::twoLines ? editortest::twoLines
                         : kind == Stems::mixOnly  ? editortest::mixOnly
                                                   : juce::StringArray();
        auto& e = open (editortest::makeTake (recordings, "Take", names, seconds), false);
        // Looks the stems up again with the current edit, so that the analysis and the player
        // below work from the same set.
        e.stems = TakeStems::find (e.stems.folder, e.edit);
        // A take without stems has nothing to measure or play, so it is left without an analysis
        // even when one is asked for.
        if (analysed && kind != Stems::none)
        {
            auto measured = std::make_shared<TakeAnalysis>();
            juce::String error;
            // Runs on this thread, so the analysis is complete when openTake returns and no test
            // has to wait for it. A failure is reported with its reason, but the take is opened
            // all the same.
            EXPECT_TRUE (measured->analyse (e.stems, error)) << error;
            e.analysis = measured;
            EXPECT_TRUE (processor.getTakePlayer().loadTake (e.stems));
        }
        // In JUCE a change of size calls resized(), which lays out the rectangles; the fallback
        // below steps in when the waveform's rectangle is still empty.
        e.setSize (830, 558);
        if (e.waveArea.isEmpty())
            layOutByHand (e);
        return e;
    }

    // The rectangles of a two-line take at 830 x 558, for a build whose resized() leaves
    // them empty; the points of the tests are taken from the rectangles either way.
    static void layOutByHand (TakeEditor& e)
    {
        using R = juce::Rectangle<int>;
        e.backButton = R (0, 5, 130, 30);
        e.undoButton = R (400, 5, 30, 30);
        e.redoButton = R (436, 5, 30, 30);
        e.cleanNoiseButton = R (478, 5, 110, 30);
        e.autoTidyButton = R (596, 5, 100, 30);
        e.resetButton = R (704, 5, 100, 30);
        e.tabRects = { R (0, 52, 160, 30), R (160, 52, 160, 30), R (320, 52, 160, 30), R (480, 52, 190, 30) };
        e.zoomOutButton = R (744, 54, 26, 26);
        e.zoomInButton = R (774, 54, 26, 26);
        e.zoomFitButton = R (804, 54, 26, 26);
        // Unzoomed, 830 px show the 4 seconds, which makes 207.5 px per second, or about 4.8 ms
        // per pixel. The pixel distances in the tests translate to times at this scale.
        e.waveArea = R (0, 86, 830, 190);
        e.overviewStrip = R (0, 283, 830, 20);
        e.playButton = R (0, 312, 36, 36);
        e.lineRows = { R (0, 362, 830, 44), R (0, 406, 830, 44) };
        e.muteButtons = { R (742, 370, 76, 28), R (742, 414, 76, 28) };
        e.normalizeButton = R (0, 456, 610, 46);
        // Lies within the loudness row, which spans x = 0 to 610, so a point here is in both
        // rectangles and the target has to win.
        e.targetButton = R (250, 464, 150, 30);
        e.formatButton = R (0, 508, 340, 36);
        e.videoButton = R (575, 508, 135, 36);
        e.exportButton = R (720, 508, 110, 36);
        // Covers the right part of the export button, x = 750 to 830 of 720 to 830. The 30 px on
        // the left stay free, and the tests use them to press export beside cancel.
        e.cancelExportButton = R (750, 508, 80, 36);
    }

    // Rounds to a whole pixel, as a mouse position is. The time under the result can therefore
    // differ from `seconds` by half a pixel, about 2.4 ms unzoomed, so tests on dragged values
    // compare with timeAt of the point and not with the seconds they asked for.
    int xOf (double seconds) const { return juce::roundToInt (editor->secondsToX (seconds)); }
    // At mid-height of the waveform, below the fade knobs near its top edge, so that the in and
    // out lines can be grabbed without catching a knob.
    juce::Point<int> onWave (double seconds) const { return { xOf (seconds), editor->waveArea.getCentreY() }; }
    // The point `fraction` of the way along the overview strip.
    juce::Point<int> onOverview (double fraction) const
    {
        const auto& s = editor->overviewStrip;
        return { s.getX() + juce::roundToInt (fraction * s.getWidth()), s.getCentreY() };
    }
    // The inverse of xOf for the view as it is now; the same point gives another time after a zoom
    // or a scroll.
    double timeAt (juce::Point<int> p) const { return editor->timeAtX (p.x); }
    double playerSeconds() const { return processor.getTakePlayer().getPositionSeconds(); }

    // Remembers the point before sending the event, so that a drag or a release can follow at
    // once. A modifier such as the right button applies to this event alone.
    void press (juce::Point<int> p, juce::ModifierKeys mods = {})
    {
        pressedAt = p;
        editor->mouseDown (pointerAt (*editor, p, p, mods));
    }
    void dragTo (juce::Point<int> p) { editor->mouseDrag (pointerAt (*editor, p, pressedAt)); }
    void release (juce::Point<int> p) { editor->mouseUp (pointerAt (*editor, p, pressedAt)); }
    // Sends the second click of the pair, with a click count of 2, in JUCE's order: press,
    // release, then the double-click. The press and the release run their own handlers first, so
    // whatever they change is in place when the double-click arrives. pressedAt is left alone.
    void doubleClick (juce::Point<int> p)
    {
        editor->mouseDown (pointerAt (*editor, p, p, {}, 2));
        editor->mouseUp (pointerAt (*editor, p, p, {}, 2));
        editor->mouseDoubleClick (pointerAt (*editor, p, p, {}, 2));
    }
};

//==============================================================================
// Hit testing: each scenario sets the editor up and asks what lies under some points.

struct Probe
{
    const char* what;
    // A function and not a fixed point, because the tables are built before any editor exists; it
    // is called once the take is open and the setup has run.
    std::function<juce::Point<int> (const InputTest&)> at;
    int expected;
};

// One state of the editor and the targets expected in it. An empty `setup` leaves the take as
// openTake made it.
struct HitCase
{
    const char* name;
    Stems stems;
    std::function<void (TakeEditor&)> setup;
    std::vector<Probe> probes;
    // GoogleTest calls this to print the parameter; the name replaces a dump of the struct's bytes
    // in its messages.
    friend void PrintTo (const HitCase& c, std::ostream* os) { *os << c.name; }
};

juce::Point<int> centreOf (const juce::Rectangle<int>& r) { return r.getCentre(); }

// The seconds that `pixels` of the unzoomed waveform stand for.
double secondsOfPixels (const TakeEditor& e, double pixels) { return pixels * e.length() / e.waveArea.getWidth(); }

// Keeps 2.4 s of the 4. The expected limits of the fades, such as 2.4 - 1.0, come from this
// length.
void keptRange (TakeEditor& e)
{
    e.edit.in = 0.8;
    e.edit.out = 3.2;
}

// Outside the selection, the lines, the knobs and the floating buttons.
juce::Point<int> plainWave (const InputTest& t) { return t.onWave (2.0).translated (0, 40); }

// Shared by the cases for tabs 1, 2 and 3: of these points, the ones on the edit tab's controls
// find nothing, and the three in the bottom row still answer.
std::vector<Probe> otherTabProbes()
{
    return {
        { "loudness switch", [] (const InputTest& t) { return t.editor->normalizeButton.getPosition().translated (20, 20); }, TakeEditor::None },
        { "loudness target", [] (const InputTest& t) { return centreOf (t.editor->targetButton); }, TakeEditor::None },
        { "first mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[0]); }, TakeEditor::None },
        { "second mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[1]); }, TakeEditor::None },
        { "waveform", plainWave, TakeEditor::None },
        { "export", [] (const InputTest& t) { return centreOf (t.editor->exportButton); }, TakeEditor::Export },
        { "video", [] (const InputTest& t) { return centreOf (t.editor->videoButton); }, TakeEditor::Video },
        { "file type", [] (const InputTest& t) { return centreOf (t.editor->formatButton); }, TakeEditor::Format },
    };
}

// Several cases probe places where rectangles or grab zones overlap, so they fix the order in
// which hitAt tries its targets as well as the targets themselves. A change to that order shows up
// here first.
const HitCase hitCases[] = {
    { "FadeKnobWinsNearTheInLine", Stems::twoLines,
      [] (TakeEditor& e)
      {
          keptRange (e);
          // Three pixels are 3 * 4 / 830, about 14 ms, so the knob stands within reach of the in
          // line. Near the top the knob wins, and at mid-height, 3 px from the line, the line
          // does.
          e.edit.fadeIn = secondsOfPixels (e, 3.0);
          // Puts the fade-out knob at 3.2 - 0.5 = 2.7 s, the place probed below.
          e.edit.fadeOut = 0.5;
      },
      {
          { "fade-in knob 3 px right of the in line",
            [] (const InputTest& t) { return juce::Point<int> (t.xOf (0.8 + t.editor->edit.fadeIn), t.editor->waveArea.getY() + 10); },
            TakeEditor::FadeInHandle },
          { "in line below the knob", [] (const InputTest& t) { return t.onWave (0.8).translated (3, 0); }, TakeEditor::InHandle },
          { "in line, 6 px left", [] (const InputTest& t) { return t.onWave (0.8).translated (-6, 0); }, TakeEditor::InHandle },
          { "12 px left of the in line", [] (const InputTest& t) { return t.onWave (0.8).translated (-12, 0); }, TakeEditor::Wave },
          { "fade-out knob, 8 px down",
            [] (const InputTest& t) { return juce::Point<int> (t.xOf (2.7), t.editor->waveArea.getY() + 18); },
            TakeEditor::FadeOutHandle },
          { "out line, 6 px left", [] (const InputTest& t) { return t.onWave (3.2).translated (-6, 0); }, TakeEditor::OutHandle },
          { "12 px right of the out line", [] (const InputTest& t) { return t.onWave (3.2).translated (12, 0); }, TakeEditor::Wave },
      } },
    { "SelectionEdges", Stems::twoLines,
      [] (TakeEditor& e)
      {
          // Wide enough, about 166 px, for a middle that belongs to neither edge.
          e.selStart = 1.6;
          e.selEnd = 2.4;
      },
      {
          { "start edge, 4 px in", [] (const InputTest& t) { return t.onWave (1.6).translated (4, 40); }, TakeEditor::SelStartEdge },
          { "end edge, 4 px in", [] (const InputTest& t) { return t.onWave (2.4).translated (-4, 40); }, TakeEditor::SelEndEdge },
          { "inside the selection", [] (const InputTest& t) { return t.onWave (2.0).translated (0, 40); }, TakeEditor::Wave },
      } },
    { "SelectionOf20MsHasEdges", Stems::twoLines,
      [] (TakeEditor& e)
      {
          // Exactly the shortest selection whose edges can be grabbed, a little over 4 px wide in
          // the unzoomed view.
          e.selStart = 1.6;
          e.selEnd = 1.62;
      },
      { { "start edge", [] (const InputTest& t) { return t.onWave (1.6).translated (0, 40); }, TakeEditor::SelStartEdge } } },
    { "SelectionOf19MsHasNone", Stems::twoLines,
      [] (TakeEditor& e)
      {
          // One millisecond under the limit: the same point that was an edge in the case before is
          // now plain waveform.
          e.selStart = 1.6;
          e.selEnd = 1.619;
      },
      { { "start edge", [] (const InputTest& t) { return t.onWave (1.6).translated (0, 40); }, TakeEditor::Wave } } },
    { "ExportLeavesOnlyCancelAndTheHeader", Stems::twoLines, [] (TakeEditor& e) { e.exporting = true; },
      {
          { "cancel", [] (const InputTest& t) { return centreOf (t.editor->cancelExportButton); }, TakeEditor::CancelExport },
          { "export beside cancel", [] (const InputTest& t) { return t.editor->exportButton.getPosition().translated (2, 18); }, TakeEditor::None },
          { "video", [] (const InputTest& t) { return centreOf (t.editor->videoButton); }, TakeEditor::None },
          { "file type", [] (const InputTest& t) { return centreOf (t.editor->formatButton); }, TakeEditor::None },
          { "loudness target", [] (const InputTest& t) { return centreOf (t.editor->targetButton); }, TakeEditor::None },
          { "first mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[0]); }, TakeEditor::None },
          { "waveform", plainWave, TakeEditor::None },
          { "back", [] (const InputTest& t) { return centreOf (t.editor->backButton); }, TakeEditor::Back },
          { "voice tab", [] (const InputTest& t) { return centreOf (t.editor->tabRects[2]); }, TakeEditor::TabVoice },
          { "zoom in", [] (const InputTest& t) { return centreOf (t.editor->zoomInButton); }, TakeEditor::ZoomIn },
          { "play", [] (const InputTest& t) { return centreOf (t.editor->playButton); }, TakeEditor::Play },
          { "overview", [] (const InputTest& t) { return t.onOverview (0.5); }, TakeEditor::Overview },
      } },
    { "NoExportCancelIsPartOfExport", Stems::twoLines, {},
      {
          { "cancel's place", [] (const InputTest& t) { return centreOf (t.editor->cancelExportButton); }, TakeEditor::Export },
          { "loudness target over its row", [] (const InputTest& t) { return centreOf (t.editor->targetButton); }, TakeEditor::Target },
          { "loudness switch", [] (const InputTest& t) { return t.editor->normalizeButton.getPosition().translated (20, 20); }, TakeEditor::Normalize },
          { "first mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[0]); }, TakeEditor::MuteLine0 },
          { "second mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[1]); }, TakeEditor::MuteLine1 },
          { "waveform", plainWave, TakeEditor::Wave },
      } },
    { "PitchTabKeepsOnlyTheBottomRow", Stems::twoLines, [] (TakeEditor& e) { e.tab = 1; }, otherTabProbes() },
    { "VoiceTabKeepsOnlyTheBottomRow", Stems::twoLines, [] (TakeEditor& e) { e.tab = 2; }, otherTabProbes() },
    { "SongColourTabKeepsOnlyTheBottomRow", Stems::twoLines, [] (TakeEditor& e) { e.tab = 3; }, otherTabProbes() },
    { "MixOnlyTakeHasOneMuteButton", Stems::mixOnly,
      // A second mute button laid out by mistake is still not a target.
      [] (TakeEditor& e) { e.muteButtons[1] = e.muteButtons[0].translated (0, 44); },
      {
          { "first mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[0]); }, TakeEditor::MuteLine0 },
          { "second mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[1]); }, TakeEditor::None },
      } },
    { "TakeWithoutAudioHasNoWaveformOrOverview", Stems::none, [] (TakeEditor& e) { e.muteButtons[0] = { 742, 370, 76, 28 }; },
      {
          { "waveform", [] (const InputTest& t) { return centreOf (t.editor->waveArea); }, TakeEditor::None },
          { "overview", [] (const InputTest& t) { return t.onOverview (0.5); }, TakeEditor::None },
          { "first mute", [] (const InputTest& t) { return centreOf (t.editor->muteButtons[0]); }, TakeEditor::None },
          { "export", [] (const InputTest& t) { return centreOf (t.editor->exportButton); }, TakeEditor::Export },
      } },
};

struct HitTest : InputTest, ::testing::WithParamInterface<HitCase> {};

// Opens the take, applies the case's setup and only then computes the points, since a setup may
// move lines or rectangles that a probe reads.
TEST_P (HitTest, FindsTheTargetUnderEachPoint)
{
    const auto& c = GetParam();
    openTake (c.stems);
    if (c.setup)
        c.setup (*editor);
    for (const auto& probe : c.probes)
    {
        const auto p = probe.at (*this);
        // EXPECT lets the remaining probes run after a miss, so one run shows each wrong target of
        // a case.
        EXPECT_EQ (editor->hitAt (p), probe.expected) << probe.what << " at " << p.toString();
    }
}

// Uses the case's name as the test's name. GoogleTest requires such names to be unique and made of
// letters, digits and underscores, so new rows have to keep to that.
INSTANTIATE_TEST_SUITE_P (TakeEditorInput, HitTest, ::testing::ValuesIn (hitCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Hover and presses

TEST_F (InputTest, HoverKeepsTheTargetTheWaveformXAndTheCursor)
{
    openTake();
    // Moves the in line away from the take's start, so that it has waveform on both sides.
    editor->edit.in = 0.8;
    // Filled in after openTake because the points depend on the laid-out rectangles. An `x` of -1
    // means that no waveform position is shown, which is expected over the in line too, although
    // it lies on the waveform.
    const struct
    {
        juce::Point<int> at;
        int target, x;
        juce::MouseCursor::StandardCursorType cursor;
    } moves[] = {
        { plainWave (*this), TakeEditor::Wave, plainWave (*this).x, juce::MouseCursor::IBeamCursor },
        { onWave (0.8), TakeEditor::InHandle, -1, juce::MouseCursor::LeftRightResizeCursor },
        { centreOf (editor->playButton), TakeEditor::Play, -1, juce::MouseCursor::PointingHandCursor },
        { onOverview (0.5), TakeEditor::Overview, -1, juce::MouseCursor::DraggingHandCursor },
        { centreOf (editor->waveArea).withY (editor->waveArea.getBottom() + 2), TakeEditor::None, -1,
          juce::MouseCursor::NormalCursor },
    };
    for (const auto& m : moves)
    {
        editor->mouseMove (pointerAt (*editor, m.at, m.at));
        EXPECT_EQ (editor->hoverTarget, m.target) << m.at.toString();
        EXPECT_EQ (editor->hoverX, m.x) << m.at.toString();
        EXPECT_TRUE (editor->getMouseCursor() == m.cursor) << m.at.toString();
    }
    // The loop ended on a point with no target, so the mouse goes back to the waveform first;
    // otherwise leaving would have nothing to clear.
    editor->mouseMove (pointerAt (*editor, plainWave (*this), plainWave (*this)));
    editor->mouseExit (pointerAt (*editor, plainWave (*this), plainWave (*this)));
    EXPECT_EQ (editor->hoverTarget, TakeEditor::None);
    EXPECT_EQ (editor->hoverX, -1);
}

TEST_F (InputTest, MuteAndLoudnessPressesFlipWithAnyButton)
{
    openTake();
    const struct
    {
        const char* what;
        // A pointer to the editor's rectangle, or null for a mute button. Those are elements of an
        // array, which a member pointer can't reach, so `index` picks one of them.
        juce::Rectangle<int> TakeEditor::* rect;
        int index;
        juce::ModifierKeys mods;
        std::function<bool (const TakeEdit&)> value;
    } presses[] = {
        { "first mute", nullptr, 0, {}, [] (const TakeEdit& e) { return e.lineMuted[0]; } },
        { "second mute, right button", nullptr, 1, juce::ModifierKeys::rightButtonModifier,
          [] (const TakeEdit& e) { return e.lineMuted[1]; } },
        { "loudness switch, Ctrl", &TakeEditor::normalizeButton, 0, juce::ModifierKeys::ctrlModifier,
          [] (const TakeEdit& e) { return e.normalize; } },
    };
    for (const auto& p : presses)
    {
        // The loudness row is pressed 20 px in from its corner, since its middle part is covered
        // by the target button.
        const auto at = p.rect != nullptr ? ((*editor).*(p.rect)).getPosition().translated (20, 20)
                                          : centreOf (editor->muteButtons[(size_t) p.index]);
        // Each control is pressed twice: the first press has to change the value and the second to
        // bring it back, which catches a handler that can only switch on.
        const bool before = p.value (editor->edit);
        press (at, p.mods);
        release (at);
        EXPECT_NE (p.value (editor->edit), before) << p.what;
        press (at, p.mods);
        release (at);
        EXPECT_EQ (p.value (editor->edit), before) << p.what;
    }
}

TEST_F (InputTest, DuringAnExportOnlyCancelActs)
{
    openTake();
    // Just the flag is set and no job is running, so the editor stays in this state for the whole
    // test.
    editor->exporting = true;
    // The strip of the export button that cancel leaves free. Pressing it must neither cancel nor
    // start anything.
    press (editor->exportButton.getPosition().translated (2, 18));
    EXPECT_FALSE (editor->jobCancel->load());
    press (centreOf (editor->muteButtons[0]));
    EXPECT_FALSE (editor->edit.lineMuted[0]);
    press (plainWave (*this));
    // No drag was begun, so a later move of the mouse could not change the selection during an
    // export.
    EXPECT_EQ (editor->dragMode, TakeEditor::None);
    press (centreOf (editor->cancelExportButton));
    // A press on cancel raises a shared flag; nothing here expects `exporting` to change at the
    // same moment.
    EXPECT_TRUE (editor->jobCancel->load());
}

TEST_F (InputTest, TabPressClearsSelectionAndHover)
{
    openTake();
    editor->selStart = 1.0;
    editor->selEnd = 2.0;
    editor->stopAtSelectionEnd = true;

    // The tab shown already: nothing changes.
    press (centreOf (editor->tabRects[0]));
    EXPECT_EQ (editor->tab, 0);
    EXPECT_TRUE (editor->hasSelection());

    // Hover values from before the switch, set by hand, so that the checks below can see them
    // being cleared along with the selection.
    editor->hoverTarget = TakeEditor::TabVoice;
    editor->hoverX = 100;
    press (centreOf (editor->tabRects[2]));
    EXPECT_EQ (editor->tab, 2);
    EXPECT_EQ (editor->selStart, 0.0);
    EXPECT_EQ (editor->selEnd, 0.0);
    EXPECT_FALSE (editor->stopAtSelectionEnd);
    EXPECT_EQ (editor->hoverTarget, TakeEditor::None);
    EXPECT_EQ (editor->hoverX, -1);
}

// Each step changes the span by a factor of 2 and keeps the middle at 2 s: 4 s becomes [1, 3],
// then [1.5, 2.5], and zooming out returns to [1, 3]. Fit stores 0 for both values, and a span of
// 0 stands for the whole take.
TEST_F (InputTest, ZoomButtonsZoomAboutTheViewCentre)
{
    openTake();
    press (centreOf (editor->zoomInButton));
    EXPECT_DOUBLE_EQ (editor->viewSpan, 2.0);
    EXPECT_DOUBLE_EQ (editor->viewStart, 1.0);
    press (centreOf (editor->zoomInButton));
    EXPECT_DOUBLE_EQ (editor->viewSpan, 1.0);
    EXPECT_DOUBLE_EQ (editor->viewStart, 1.5);
    press (centreOf (editor->zoomOutButton));
    EXPECT_DOUBLE_EQ (editor->viewSpan, 2.0);
    EXPECT_DOUBLE_EQ (editor->viewStart, 1.0);
    press (centreOf (editor->zoomFitButton));
    EXPECT_EQ (editor->viewSpan, 0.0);
    EXPECT_EQ (editor->viewStart, 0.0);
}

TEST_F (InputTest, OverviewSeeksUnzoomedAndSlidesTheZoomedView)
{
    openTake();
    const auto quarter = onOverview (0.25);
    // Worked out from the pixel, as rounding shifts the point: on a strip 830 px wide a quarter is
    // 207.5, which becomes 208 and so 1.0024 s, further from 1 s than the tolerance of 1 ms
    // allows.
    const double tQuarter = (double) (quarter.x - editor->overviewStrip.getX()) / editor->overviewStrip.getWidth() * 4.0;
    press (quarter);
    release (quarter);
    EXPECT_NEAR (playerSeconds(), tQuarter, 1.0e-3);
    EXPECT_EQ (editor->dragMode, TakeEditor::None);

    // Zoomed to [0, 1]: a press at 3 s brings the view there, then the drag holds the
    // pressed point under the mouse and stops at both ends.
    editor->viewStart = 0.0;
    // A short view at the start, so that the press at about 3 s falls outside it.
    editor->viewSpan = 1.0;
    const auto threeQuarters = onOverview (0.75);
    const double tPress = (double) (threeQuarters.x - editor->overviewStrip.getX()) / editor->overviewStrip.getWidth() * 4.0;
    press (threeQuarters);
    EXPECT_EQ (editor->dragMode, TakeEditor::Overview);
    // The view is centred on the pressed time, half of its 1 s span to each side.
    EXPECT_NEAR (editor->viewStart, tPress - 0.5, 1.0e-9);
    // The distance from the view's start to the pressed time. The drag subtracts it from the time
    // under the mouse, which keeps the grabbed point in place.
    EXPECT_NEAR (editor->dragOffset, 0.5, 1.0e-9);
    dragTo (quarter);
    EXPECT_NEAR (editor->viewStart, tQuarter - 0.5, 1.0e-9);
    EXPECT_DOUBLE_EQ (editor->viewSpan, 1.0);
    // The time 0 less the offset of 0.5 would start the view at -0.5, so it is held at 0. At the
    // other end 4 - 0.5 = 3.5 is held at 3, where the 1 s view still fits.
    dragTo (onOverview (0.0));
    EXPECT_EQ (editor->viewStart, 0.0);
    dragTo (onOverview (1.0));
    EXPECT_DOUBLE_EQ (editor->viewStart, 3.0);
    release (onOverview (1.0));
    EXPECT_EQ (editor->dragMode, TakeEditor::None);

    // The whole take shown in the middle of a drag ("0"): the drag does not zoom in again.
    press (threeQuarters);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('0', {}, '0')));
    dragTo (quarter);
    // The view was reset while the button was down; the drag that follows has to leave span and
    // start at 0.
    EXPECT_EQ (editor->viewSpan, 0.0);
    EXPECT_EQ (editor->viewStart, 0.0);
    release (quarter);
}

TEST_F (InputTest, TakeShorterThanHalfASecondKeepsItsPointsInside)
{
    // With 0.3 s the usual gap of half a second between the in and out points cannot be kept, so
    // the limits themselves have to be held within the take.
    openTake (Stems::twoLines, true, 0.3);
    ASSERT_NEAR (editor->length(), 0.3, 1.0e-9);
    press (onWave (0.0).translated (2, 0));
    ASSERT_EQ (editor->dragMode, TakeEditor::InHandle);
    dragTo (onWave (0.2));
    // Half a second before the end would be -0.2 s; the in point stays at 0 instead.
    EXPECT_EQ (editor->edit.in, 0.0);
    release (onWave (0.2));

    processor.getTakePlayer().setPosition (0.1);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('o', {}, 'o')));
    // Half a second after the in point would lie past the end, so the out point becomes the take's
    // length and not the playhead's 0.1 s.
    EXPECT_DOUBLE_EQ (editor->edit.out, editor->length());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('i', {}, 'i')));
    EXPECT_EQ (editor->edit.in, 0.0);
}

//==============================================================================
// Gestures: a press, drags and the release (or a double-click), then what they left.

struct GestureCase
{
    const char* name;
    std::function<void (TakeEditor&)> setup;
    std::function<void (InputTest&)> run;
    friend void PrintTo (const GestureCase& c, std::ostream* os) { *os << c.name; }
};

const GestureCase gestureCases[] = {
    { "ThreePixelsIsAClick",
      [] (TakeEditor& e)
      {
          // An old selection and its stop flag, both of which a click has to clear.
          e.selStart = 0.4;
          e.selEnd = 0.8;
          e.stopAtSelectionEnd = true;
      },
      [] (InputTest& t)
      {
          const auto from = t.onWave (2.0), to = from.translated (3, 0);
          t.press (from);
          t.dragTo (to);
          EXPECT_FALSE (t.editor->dragMoved);
          t.release (to);
          EXPECT_FALSE (t.editor->hasSelection());
          EXPECT_FALSE (t.editor->stopAtSelectionEnd);
          // A click moves the playhead to where the button was released, 3 px from the press.
          EXPECT_NEAR (t.playerSeconds(), t.timeAt (to), 1.0e-3);
          EXPECT_EQ (t.editor->dragMode, TakeEditor::None);
      } },
    { "FourPixelsSelects", {},
      [] (InputTest& t)
      {
          // Four pixels is the first distance that counts as a drag. It goes to the left here, so
          // the pressed point ends up as the end of the selection and the mouse as its start.
          const auto from = t.onWave (2.0);
          t.press (from);
          t.dragTo (from.translated (-4, 0));
          EXPECT_TRUE (t.editor->dragMoved);
          EXPECT_DOUBLE_EQ (t.editor->selStart, t.timeAt (from.translated (-4, 0)));
          EXPECT_DOUBLE_EQ (t.editor->selEnd, t.timeAt (from));
          // Once moving, even a pixel counts; the release keeps what is long enough.
          t.dragTo (from.translated (-40, 0));
          EXPECT_DOUBLE_EQ (t.editor->selStart, t.timeAt (from.translated (-40, 0)));
          t.release (from.translated (-40, 0));
          EXPECT_TRUE (t.editor->hasSelection());
          // Releasing a selection that is kept also moves the playhead to its start.
          EXPECT_NEAR (t.playerSeconds(), t.editor->selStart, 1.0e-3);
      } },
    { "DragBackUnder20MsLeavesNoSelection", {},
      [] (InputTest& t)
      {
          // A known place for the playhead. The gesture ends 1 px, about 4.8 ms, from the press,
          // too short for a selection, but it has moved and so is not a click either: the playhead
          // must still be here afterwards.
          t.processor.getTakePlayer().setPosition (0.5);
          const auto from = t.onWave (2.0);
          t.press (from);
          t.dragTo (from.translated (40, 0));
          t.dragTo (from.translated (1, 0));
          t.release (from.translated (1, 0));
          EXPECT_FALSE (t.editor->hasSelection());
          EXPECT_EQ (t.editor->selEnd, 0.0);
          EXPECT_NEAR (t.playerSeconds(), 0.5, 1.0e-3);
      } },
    { "InLineStopsHalfASecondBeforeTheOutLine", keptRange,
      [] (InputTest& t)
      {
          t.press (t.onWave (0.8));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::InHandle);
          // Dragged beyond the out line at 3.2 s, the in line stops at 2.7 and the out line does
          // not give way.
          t.dragTo (t.onWave (3.6));
          EXPECT_DOUBLE_EQ (t.editor->edit.in, 3.2 - 0.5);
          EXPECT_DOUBLE_EQ (t.editor->edit.out, 3.2);
          t.release (t.onWave (3.6));
          // The playhead follows to the in point where the line came to rest, not to the mouse.
          EXPECT_NEAR (t.playerSeconds(), 2.7, 1.0e-3);
      } },
    { "OutLineStopsHalfASecondAfterTheInLine", keptRange,
      [] (InputTest& t)
      {
          t.press (t.onWave (3.2));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::OutHandle);
          t.dragTo (t.onWave (0.2));
          EXPECT_DOUBLE_EQ (t.editor->edit.out, 0.8 + 0.5);
          EXPECT_DOUBLE_EQ (t.editor->edit.in, 0.8);
      } },
    { "InLineWritesTheOpenEnd", {},
      [] (InputTest& t)
      {
          // The line at 0 s is pressed 2 px inside the waveform, within the reach of its grab
          // zone.
          t.press (t.onWave (0.0).translated (2, 0));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::InHandle);
          t.dragTo (t.onWave (1.2));
          EXPECT_DOUBLE_EQ (t.editor->edit.in, t.timeAt (t.onWave (1.2)));
          // An edit that has not been trimmed stores 0 as its out point, meaning the take's end.
          // Moving the in line writes the real end, 4 s, in its place.
          EXPECT_DOUBLE_EQ (t.editor->edit.out, 4.0);
      } },
    { "ShorterRangeShortensTheFadeInFirst",
      [] (TakeEditor& e)
      {
          // Together 3 s, which fits the 4 s take but not the ranges it is cut down to below.
          e.edit.fadeIn = 1.5;
          e.edit.fadeOut = 1.5;
      },
      [] (InputTest& t)
      {
          t.press (t.onWave (4.0).translated (-3, 0));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::OutHandle);
          t.dragTo (t.onWave (2.0));
          const double out = t.timeAt (t.onWave (2.0));
          EXPECT_DOUBLE_EQ (t.editor->edit.out, out);
          EXPECT_DOUBLE_EQ (t.editor->edit.fadeIn, 1.5);
          // With about 2 s left the fade-in keeps its 1.5 s and the fade-out gets the remaining
          // half second or so. The second drag leaves about 0.9 s: the fade-in is then cut to the
          // whole range and nothing remains for the fade-out.
          EXPECT_NEAR (t.editor->edit.fadeOut, out - 1.5, 1.0e-12);
          t.dragTo (t.onWave (0.9));
          const double shorter = t.timeAt (t.onWave (0.9));
          EXPECT_DOUBLE_EQ (t.editor->edit.fadeIn, shorter);
          EXPECT_EQ (t.editor->edit.fadeOut, 0.0);
      } },
    { "FadeInStopsAtTheFadeOut",
      [] (TakeEditor& e)
      {
          keptRange (e);
          // Of the 2.4 s kept, 1.4 s are left for the fade-in. Dragging to the left of the in line
          // gives 0 and not a negative length.
          e.edit.fadeOut = 1.0;
      },
      [] (InputTest& t)
      {
          // With no fade-in yet, the knob sits on the in line itself; the point near the top is
          // what makes this a grab of the knob.
          t.press ({ t.xOf (0.8), t.editor->waveArea.getY() + 10 });
          EXPECT_EQ (t.editor->dragMode, TakeEditor::FadeInHandle);
          t.dragTo (t.onWave (3.6));
          EXPECT_NEAR (t.editor->edit.fadeIn, 2.4 - 1.0, 1.0e-12);
          t.dragTo (t.onWave (0.2));
          EXPECT_EQ (t.editor->edit.fadeIn, 0.0);
      } },
    { "FadeOutFollowsTheMouse",
      [] (TakeEditor& e)
      {
          keptRange (e);
          e.edit.fadeIn = 0.5;
      },
      [] (InputTest& t)
      {
          t.press ({ t.xOf (3.2), t.editor->waveArea.getY() + 10 });
          EXPECT_EQ (t.editor->dragMode, TakeEditor::FadeOutHandle);
          t.dragTo (t.onWave (2.4));
          EXPECT_NEAR (t.editor->edit.fadeOut, 3.2 - t.timeAt (t.onWave (2.4)), 1.0e-12);
          t.dragTo (t.onWave (0.0));
          // The mouse is before the in line, so the fade-out ends at its limit: the kept 2.4 s
          // less the fade-in of 0.5, which is 1.9 s.
          EXPECT_NEAR (t.editor->edit.fadeOut, 2.4 - 0.5, 1.0e-12);
      } },
    { "SelectionEdgesSwapWhenCrossed",
      [] (TakeEditor& e)
      {
          e.selStart = 1.6;
          e.selEnd = 2.4;
      },
      [] (InputTest& t)
      {
          const auto below = [&t] (double s) { return t.onWave (s).translated (0, 40); };
          t.press (below (1.6));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::SelStartEdge);
          t.dragTo (below (3.2));
          // The edge that was not held, at 2.4, becomes the start once the mouse has passed it.
          // The drag mode changes to the other edge at the same moment, so start stays below end
          // and the drag can cross back, as the next step does.
          EXPECT_DOUBLE_EQ (t.editor->selStart, 2.4);
          EXPECT_DOUBLE_EQ (t.editor->selEnd, t.timeAt (below (3.2)));
          EXPECT_EQ (t.editor->dragMode, TakeEditor::SelEndEdge);
          t.dragTo (below (0.8));
          EXPECT_DOUBLE_EQ (t.editor->selStart, t.timeAt (below (0.8)));
          EXPECT_DOUBLE_EQ (t.editor->selEnd, 2.4);
          EXPECT_EQ (t.editor->dragMode, TakeEditor::SelStartEdge);
          t.release (below (0.8));
          EXPECT_TRUE (t.editor->hasSelection());
          EXPECT_EQ (t.editor->dragMode, TakeEditor::None);
          // Changing a selection is not an edit, so it leaves no undo step.
          EXPECT_TRUE (t.editor->undoStack.empty());
      } },
    { "DoubleClickSelectsTheSilenceItsStartOpens", {},
      [] (InputTest& t)
      {
          const auto start = t.onWave (1.2), end = t.onWave (2.0);
          // The bounds are taken from pixel positions, so a double-click at `start` hits the first
          // moment of the silence exactly and one at `end` its last.
          t.editor->edit.silences = { { t.timeAt (start), t.timeAt (end) } };
          t.processor.getTakePlayer().setPosition (3.0);

          // The end does not belong to the silence: a double-click exactly there selects nothing,
          // just like one well outside it.
          t.doubleClick (end);
          EXPECT_FALSE (t.editor->hasSelection());
          t.doubleClick (t.onWave (3.0));
          EXPECT_FALSE (t.editor->hasSelection());

          t.editor->stopAtSelectionEnd = true;
          t.doubleClick (start);
          EXPECT_DOUBLE_EQ (t.editor->selStart, t.timeAt (start));
          EXPECT_DOUBLE_EQ (t.editor->selEnd, t.timeAt (end));
          EXPECT_FALSE (t.editor->stopAtSelectionEnd);
          EXPECT_NEAR (t.playerSeconds(), t.timeAt (start), 1.0e-3);
      } },
};

struct GestureTest : InputTest, ::testing::WithParamInterface<GestureCase> {};

// Opens the usual two-line take for each case; the checks are in the case's own `run`, in between
// its steps.
TEST_P (GestureTest, Behaves)
{
    const auto& c = GetParam();
    openTake();
    if (c.setup)
        c.setup (*editor);
    c.run (*this);
}

INSTANTIATE_TEST_SUITE_P (TakeEditorInput, GestureTest, ::testing::ValuesIn (gestureCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Wheel and pinch

// Stands for a scrolling view around the editor.
struct WheelWatcher : juce::Component
{
    int wheels = 0;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};

TEST_F (InputTest, WheelScrollsOrZoomsOnlyWhereItCan)
{
    openTake();
    WheelWatcher parent;
    // Gives the editor a parent without handing over ownership, which stays with the fixture.
    parent.addChildComponent (*editor);

    enum class Where { wave, overview, play };
    // Scrolling moves the view by the wheel's delta times the span: from 1 s, a delta of 0.25 over
    // a 1 s span gives 0.75, and half of that when inertial gives 0.875. A delta of -10 would go
    // far past the end and stops at 4 - 1 = 3. With Ctrl, a delta of 0.5 halves the 4 s span to 2.
    const struct
    {
        const char* what;
        double zoomedTo;   // view span before the wheel, 0 unzoomed (from 1 s on when zoomed)
        Where where;
        juce::ModifierKeys mods;
        float dx, dy;
        bool inertial;
        double start, span;   // start < 0: the time under the pointer stays put
        int passedOn;
    } cases[] = {
        { "unzoomed, no Ctrl: nothing, and kept", 0.0, Where::wave, {}, 0.0f, 0.25f, false, 0.0, 0.0, 0 },
        { "outside the waveform: the parent's", 0.0, Where::play, {}, 0.0f, 0.25f, false, 0.0, 0.0, 1 },
        { "Ctrl over the waveform zooms about the pointer", 0.0, Where::wave, juce::ModifierKeys::ctrlModifier, 0.0f,
          0.5f, false, -1.0, 2.0, 0 },
        { "Ctrl sideways zooms too", 0.0, Where::wave, juce::ModifierKeys::ctrlModifier, 0.5f, 0.0f, false, -1.0, 2.0, 0 },
        { "Ctrl over the overview zooms about the view centre", 0.0, Where::overview, juce::ModifierKeys::ctrlModifier,
          0.0f, 0.5f, false, 1.0, 2.0, 0 },
        { "zoomed: scrolls by the span", 1.0, Where::wave, {}, 0.0f, 0.25f, false, 0.75, 1.0, 0 },
        { "zoomed, inertial: half as far", 1.0, Where::wave, {}, 0.0f, 0.25f, true, 0.875, 1.0, 0 },
        { "zoomed, mostly sideways: deltaX", 1.0, Where::overview, {}, -0.5f, 0.1f, false, 1.5, 1.0, 0 },
        { "zoomed: stops at the end", 1.0, Where::wave, {}, 0.0f, -10.0f, false, 3.0, 1.0, 0 },
    };
    for (const auto& c : cases)
    {
        // Returns to the whole take before the point is computed; with the zoom of the previous
        // case still set, onWave would give another pixel.
        editor->viewSpan = 0.0;
        editor->viewStart = 0.0;
        const auto at = c.where == Where::wave       ? onWave (0.8)
                      : c.where == Where::overview ? onOverview (0.5)
                                                   : centreOf (editor->playButton);
        editor->viewSpan = c.zoomedTo;
        editor->viewStart = c.zoomedTo > 0.0 ? 1.0 : 0.0;
        // Taken after the case's own view is set and before the wheel turns, for the cases where
        // this time has to stay under the pointer.
        const double underPointer = timeAt (at);
        parent.wheels = 0;
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        wheel.isInertial = c.inertial;
        editor->mouseWheelMove (pointerAt (*editor, at, at, c.mods), wheel);
        if (c.start >= 0.0)
        {
            EXPECT_NEAR (editor->viewStart, c.start, 1.0e-9) << c.what;
        }
        else
        {
            EXPECT_NEAR (timeAt (at), underPointer, 1.0e-9) << c.what;
        }
        EXPECT_NEAR (editor->viewSpan, c.span, 1.0e-9) << c.what;
        EXPECT_EQ (parent.wheels, c.passedOn) << c.what;
    }
    // Taken out while both are alive, because the parent is local to this test and the editor
    // outlives it.
    parent.removeChildComponent (editor.get());
}

TEST_F (InputTest, PinchZoomsAboutThePointerOrTheViewCentre)
{
    openTake();
    const auto pointer = onWave (0.8);
    const double underPointer = timeAt (pointer);
    // A scale of 0 or one that is not a number must be ignored, as it would leave no usable span.
    editor->mouseMagnify (pointerAt (*editor, pointer, pointer), 0.0f);
    editor->mouseMagnify (pointerAt (*editor, pointer, pointer), std::nanf (""));
    EXPECT_EQ (editor->viewSpan, 0.0);

    // A scale of 2 halves the span from 4 s to 2 s.
    editor->mouseMagnify (pointerAt (*editor, pointer, pointer), 2.0f);
    EXPECT_DOUBLE_EQ (editor->viewSpan, 2.0);
    EXPECT_NEAR (timeAt (pointer), underPointer, 1.0e-9);

    // Away from the waveform the view's centre stays put.
    const double centre = editor->viewStart + 1.0;
    const auto play = centreOf (editor->playButton);
    editor->mouseMagnify (pointerAt (*editor, play, play), 2.0f);
    EXPECT_DOUBLE_EQ (editor->viewSpan, 1.0);
    EXPECT_NEAR (editor->viewStart + 0.5, centre, 1.0e-9);
}

//==============================================================================
// Keys

struct KeyCase
{
    const char* name;
    juce::KeyPress key;
    std::function<void (InputTest&)> setup;
    // The expected result of keyPressed. With false, JUCE may offer the key to other components,
    // so the table also fixes which keys the editor has to leave alone.
    bool used;
    std::function<void (InputTest&)> check;
    // Last and with a default, so that rows can leave it out. The row that sets it to false shows
    // that "i" is not taken before an analysis exists and does not write the open end.
    bool analysed = true;
    friend void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.name; }
};

const auto shift = juce::ModifierKeys::shiftModifier;
const auto ctrl = juce::ModifierKeys::ctrlModifier;
const auto alt = juce::ModifierKeys::altModifier;

void playerAt (InputTest& t, double seconds) { t.processor.getTakePlayer().setPosition (seconds); }

// One second selected, with the stop flag set, for the keys that clear the selection or act on it.
void selection (InputTest& t)
{
    t.editor->selStart = 1.0;
    t.editor->selEnd = 2.0;
    t.editor->stopAtSelectionEnd = true;
}

// The out point was open before, so setting the in point also writes the take's real end, 4 s.
void inAtPlayhead (InputTest& t)
{
    EXPECT_DOUBLE_EQ (t.editor->edit.in, 1.25);
    EXPECT_DOUBLE_EQ (t.editor->edit.out, 4.0);
}

void outAtPlayhead (InputTest& t) { EXPECT_DOUBLE_EQ (t.editor->edit.out, 2.5); }

// Checks the view after a zoom key. With the playhead at 1 s, a quarter of the way into the whole
// take, halving the span to 2 s puts the start at 1 - 0.25 * 2 = 0.5, and the playhead stays a
// quarter of the way in.
void view (InputTest& t, double start, double span)
{
    EXPECT_DOUBLE_EQ (t.editor->viewStart, start);
    EXPECT_DOUBLE_EQ (t.editor->viewSpan, span);
}

// Under X11 a letter typed with Ctrl carries its control character: with Ctrl held, the
// letter i arrives as a tab.
const KeyCase keyCases[] = {
    { "I", juce::KeyPress ('i', {}, 'i'), [] (InputTest& t) { playerAt (t, 1.25); }, true, inAtPlayhead },
    { "ShiftI", juce::KeyPress ('I', shift, 'I'), [] (InputTest& t) { playerAt (t, 1.25); }, true, inAtPlayhead },
    { "CtrlI", juce::KeyPress ('i', ctrl, 0x09), [] (InputTest& t) { playerAt (t, 1.25); }, true, inAtPlayhead },
    { "AltI", juce::KeyPress ('i', alt, 'i'), [] (InputTest& t) { playerAt (t, 1.25); }, true, inAtPlayhead },
    { "ShiftO", juce::KeyPress ('O', shift, 'O'), [] (InputTest& t) { playerAt (t, 2.5); }, true, outAtPlayhead },
    { "CtrlO", juce::KeyPress ('o', ctrl, 0x0f), [] (InputTest& t) { playerAt (t, 2.5); }, true, outAtPlayhead },
    { "AltO", juce::KeyPress ('o', alt, 'o'), [] (InputTest& t) { playerAt (t, 2.5); }, true, outAtPlayhead },
    { "OKeepsHalfASecond", juce::KeyPress ('o', {}, 'o'), [] (InputTest& t) { playerAt (t, 0.2); }, true,
      [] (InputTest& t) { EXPECT_DOUBLE_EQ (t.editor->edit.out, 0.5); } },
    { "IShortensTheFadeInFirst", juce::KeyPress ('i', {}, 'i'),
      [] (InputTest& t)
      {
          // From 2.5 s on just 1.5 s remain: the fade-in keeps its 1 s, and the fade-out is cut
          // from 2 s to 0.5.
          t.editor->edit.fadeIn = 1.0;
          t.editor->edit.fadeOut = 2.0;
          playerAt (t, 2.5);
      },
      true,
      [] (InputTest& t)
      {
          EXPECT_DOUBLE_EQ (t.editor->edit.in, 2.5);
          EXPECT_DOUBLE_EQ (t.editor->edit.fadeIn, 1.0);
          EXPECT_DOUBLE_EQ (t.editor->edit.fadeOut, 0.5);
      } },
    { "IBeforeTheAnalysis", juce::KeyPress ('i', {}, 'i'), {}, false,
      [] (InputTest& t) { EXPECT_EQ (t.editor->edit.out, 0.0); }, false },
    { "CtrlMIsNotSilence", juce::KeyPress ('m', ctrl, 0x0d), {}, false, {} },
    { "M", juce::KeyPress ('m', {}, 'm'), {}, true, {} },
    { "ShiftSpace", juce::KeyPress (juce::KeyPress::spaceKey, shift, ' '), {}, false, {} },
    { "CtrlZ", juce::KeyPress ('z', ctrl, 0x1a), {}, true, {} },
    { "CtrlShiftZ", juce::KeyPress ('Z', ctrl | shift, 0x1a), {}, true, {} },
    { "CtrlY", juce::KeyPress ('y', ctrl, 0x19), {}, true, {} },
    { "CtrlAltZ", juce::KeyPress ('z', ctrl | alt, 0x1a), {}, false, {} },
    { "EscapeClearsTheSelection", juce::KeyPress (juce::KeyPress::escapeKey, {}, 0x1b), selection, true,
      [] (InputTest& t)
      {
          EXPECT_FALSE (t.editor->hasSelection());
          EXPECT_FALSE (t.editor->stopAtSelectionEnd);
      } },
    { "EscapeWithoutSelection", juce::KeyPress (juce::KeyPress::escapeKey, {}, 0x1b), {}, false, {} },
    { "ShiftEscape", juce::KeyPress (juce::KeyPress::escapeKey, shift, 0x1b), selection, false,
      [] (InputTest& t) { EXPECT_TRUE (t.editor->hasSelection()); } },
    { "Backspace", juce::KeyPress (juce::KeyPress::backspaceKey, {}, 0x08), selection, true, {} },
    { "Delete", juce::KeyPress (juce::KeyPress::deleteKey, {}, 0x7f), selection, true, {} },
    { "DeleteWithoutSelection", juce::KeyPress (juce::KeyPress::deleteKey, {}, 0x7f), {}, false, {} },
    { "CtrlEqualsZoomsAboutThePlayhead", juce::KeyPress ('=', ctrl, '='), [] (InputTest& t) { playerAt (t, 1.0); }, true,
      [] (InputTest& t) { view (t, 0.5, 2.0); } },
    { "Plus", juce::KeyPress ('+', shift, '+'), [] (InputTest& t) { playerAt (t, 1.0); }, true,
      [] (InputTest& t) { view (t, 0.5, 2.0); } },
    { "MinusZoomsOut", juce::KeyPress ('-', {}, '-'),
      [] (InputTest& t)
      {
          // The playhead is in the middle of the view [1.5, 2.5], so doubling the span gives [1,
          // 3].
          playerAt (t, 2.0);
          t.editor->viewStart = 1.5;
          t.editor->viewSpan = 1.0;
      },
      true, [] (InputTest& t) { view (t, 1.0, 2.0); } },
    { "ZeroShowsTheWholeTake", juce::KeyPress ('0', {}, '0'),
      [] (InputTest& t)
      {
          t.editor->viewStart = 2.0;
          t.editor->viewSpan = 1.0;
      },
      true, [] (InputTest& t) { view (t, 0.0, 0.0); } },
    { "OtherLetter", juce::KeyPress ('q', {}, 'q'), {}, false, {} },
};

struct KeyTest : InputTest, ::testing::WithParamInterface<KeyCase> {};

// Checks first whether the key was taken and then what it did. A row without a `check` tests the
// return value alone.
TEST_P (KeyTest, Acts)
{
    const auto& c = GetParam();
    // A mix-only take: nothing it does starts a backing render.
    openTake (Stems::mixOnly, c.analysed);
    if (c.setup)
        c.setup (*this);
    EXPECT_EQ (editor->keyPressed (c.key), c.used);
    if (c.check)
        c.check (*this);
}

INSTANTIATE_TEST_SUITE_P (TakeEditorInput, KeyTest, ::testing::ValuesIn (keyCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
