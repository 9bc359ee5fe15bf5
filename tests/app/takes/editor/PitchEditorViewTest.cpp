// The Pitch tab: note names, the arrow keys by key and modifier, drags in pitch (snap to
// key, semitones, Alt in cents, the ±24 semitone stop, a group as one) and in time (the
// beat's quarters, Alt free, the rightmost note limited first), the per-note controls,
// Fix off-pitch notes, Split, Join, the wheel and pinch, and what is painted: beat lines by
// zoom, the colour and label of notes off the grid, the tuned curve, narrow views.
#include "EditorFixture.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/PitchAnalysis.h"
#include "ui/DrawingProbe.h"
#include "ui/Theme.h"

#include <cmath>

using namespace editortest;

namespace
{
// Drives a PitchEditorView without a take on disk: synthetic pitch frames go through the real note
// finder, and the result is given to the view with a key grid. The fixture is the view's host, so
// zoom, scroll and seek requests are recorded and not carried out, while the view and playhead
// times are plain fields that a test sets. Gestures are sent as mouse and key events at places
// computed from the view's own geometry. Their outcome is read from the shared TakeEdit, the
// view's notes and the counted undo steps. The painting tests draw the view into a canvas and
// compare pixels.
constexpr std::uint16_t cMajor = 0xAB5;   // C D E F G A B

// A pitch track of notes of 0.3 s at the given MIDI pitches, 0.04 s of silence between them
// and 0.1 s before the first: frames every 2.5 ms, the notes found in them.
std::shared_ptr<pitchanalysis::Result> sung (const std::vector<float>& pitches, double noteSeconds = 0.3,
                                              const std::vector<double>& lengths = {})
{
    auto result = std::make_shared<pitchanalysis::Result>();
    result->sampleRate = 48000.0;
    const auto silence = [&] (double seconds)
    {
        // The count is rounded to whole frames: 0.1 s at 2.5 ms gives 40. Silent frames have
        // frequency 0 and a level of -90.
        for (int i = 0; i < (int) std::lround (seconds / pitchanalysis::frameSeconds); ++i)
            result->frames.push_back ({ 0.0f, 0.0f, -90.0f });
    };
    silence (0.1);
    for (size_t n = 0; n < pitches.size(); ++n)
    {
        const float midi = pitches[n];
        // A length given for this index wins over noteSeconds; a shorter list leaves the remaining
        // notes at the common length.
        const double seconds = n < lengths.size() ? lengths[n] : noteSeconds;
        // Equal temperament from A4: MIDI 69 gives 440 Hz and 57, an octave lower, gives 220 Hz.
        const float hz = 440.0f * std::pow (2.0f, (midi - 69.0f) / 12.0f);
        for (int i = 0; i < (int) std::lround (seconds / pitchanalysis::frameSeconds); ++i)
            result->frames.push_back ({ hz, 0.95f, -20.0f });
        // The gap keeps neighbours apart for the note finder. With 0.3 s notes it puts the starts
        // at 0.10, 0.44, 0.78 and 1.12 s, times that the drag test relies on.
        silence (0.04);
    }
    silence (0.3);
    // The notes are found from the frames and not written by hand, so their ids and edges are
    // those the view would get from a real analysis.
    result->notes = pitchanalysis::notesFromFrames (result->frames);
    return result;
}

struct Calls
{
    int beforeEdits = 0, edits = 0;
    std::vector<std::pair<double, double>> zooms, views;
    std::vector<double> seeks;
};
} // namespace

class PitchView : public ::testing::Test
{
protected:
    ModernLookAndFeel laf;
    // The view works on this object directly, so it is declared before the view and outlives it. A
    // test that assigns a fresh TakeEdit must then tell the view, through editReplaced or a new
    // analysis.
    TakeEdit edit;
    Calls calls;
    // The view length equals the take length at first, so there is nothing to scroll in time until
    // a test narrows it.
    double takeLength = 4.0, viewStart = 0.0, viewLength = 4.0, playhead = 0.0;
    timestretch::Beats beats;
    bool withBeats = false;
    std::vector<std::pair<juce::String, juce::String>> toasts;
    std::unique_ptr<PitchEditorView> view;

    PitchView()
    {
        i18n::setLanguage (i18n::en, false);
        PitchEditorView::Host host;
        host.takeLength = [this] { return takeLength; };
        host.viewStart = [this] { return viewStart; };
        host.viewLength = [this] { return viewLength; };
        host.playhead = [this] { return playhead; };
        // Recording without applying keeps viewStart and viewLength fixed, so successive wheel
        // steps are measured from the same starting point.
        host.zoomAround = [this] (double t, double f) { calls.zooms.emplace_back (t, f); };
        host.setView = [this] (double s, double l) { calls.views.emplace_back (s, l); };
        host.seek = [this] (double t) { calls.seeks.push_back (t); };
        host.beforeEdit = [this] { ++calls.beforeEdits; };
        host.edited = [this] { ++calls.edits; };
        // Looked up at each call, so a test can switch the beats on after the view was built.
        host.beats = [this]() -> const timestretch::Beats* { return withBeats ? &beats : nullptr; };
        view = std::make_unique<PitchEditorView> (laf, edit, std::move (host));
        view->showToast = [this] (const juce::String& t, const juce::String& b) { toasts.emplace_back (t, b); };
        view->setSize (1000, 500);
        // Nine beats from 0 to 4 s cover the whole take; with a period of 0.5 s a quarter of the
        // beat is 0.125 s.
        for (int k = 0; k <= 8; ++k)
            beats.times.push_back (0.5 * k);
        beats.period = 0.5;
        beats.confidence = 0.9f;
    }

    // In the mask, bit 0 is C and bit 11 is B: 0xAB5 sets bits 0, 2, 4, 5, 7, 9 and 11, and 0xFFF
    // allows all twelve semitones. The count is asserted because tests address notes by index,
    // which would point at the wrong note if two had merged or one was missed.
    void load (const std::vector<float>& pitches, std::uint16_t mask = cMajor)
    {
        PitchEditorView::Grid grid;
        grid.keyGrid.noteMask = mask;
        grid.keyName = "C major";
        view->setAnalysis (sung (pitches), grid);
        ASSERT_EQ (view->notes.size(), pitches.size());
    }

    int id (int index) const { return view->notes[(size_t) index].id; }
    float centre (int index) const { return view->editedCentre (view->notes[(size_t) index]); }
    // The middle of the note as it is now drawn, after its time and pitch edits. Take the point
    // before a drag and keep it as the gesture's origin, since a later call follows the moved
    // note.
    juce::Point<int> noteMiddle (int index) const
    {
        const auto& m = view->mappedTimes[(size_t) index];
        return { juce::roundToInt ((view->xAt (m.start) + view->xAt (m.end)) / 2.0f), juce::roundToInt (view->yAt (centre (index))) };
    }
    void press (juce::Point<int> at, juce::ModifierKeys mods = {}) { view->mouseDown (pointerAt (*view, at, at, mods)); }
    // The first point stays the place of the press during the whole gesture, so the view can work
    // from the total distance and not from steps.
    void dragTo (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = {})
    {
        view->mouseDrag (pointerAt (*view, to, from, mods));
    }
    void release (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods = {})
    {
        view->mouseUp (pointerAt (*view, to, from, mods));
    }
    bool key (int code, int mods = 0) { return view->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0)); }
};

TEST_F (PitchView, NoteNames)
{
    const std::pair<int, const char*> names[] = { { 60, "C4" }, { 61, "C#4" }, { 69, "A4" }, { 71, "B4" },
                                                  { 0, "C-1" }, { 127, "G9" }, { -1, "B-2" } };
    // The octave must be rounded down, not towards zero: -1 belongs to the octave below C-1 and is
    // B-2. For 127, ten octaves and 7 semitones give G9.
    for (const auto& [n, text] : names)
        EXPECT_EQ (PitchEditorView::noteName (n), text) << n;
}

TEST_F (PitchView, ArrowKeysMoveByTheKeyOrBySemitones)
{
    struct Case
    {
        const char* what;
        std::uint16_t mask;
        int key, mods;
        float pitch;
    };
    // The note is sung at 67.1 and lands on whole pitches, not 67.1 plus a step. In C major, up
    // passes 68 and gives 69, and down passes 66 and gives 65.
    const Case cases[] = {
        { "Up in C major skips G#", cMajor, juce::KeyPress::upKey, 0, 69.0f },
        { "Shift+Up is one semitone", cMajor, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 68.0f },
        { "Down in C major", cMajor, juce::KeyPress::downKey, 0, 65.0f },
        { "Up chromatic", 0xFFF, juce::KeyPress::upKey, 0, 68.0f },
        { "Shift+Up chromatic", 0xFFF, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 68.0f },
    };
    for (const auto& c : cases)
    {
        // The edit is emptied before the analysis is set, so no shift from the case before is
        // applied to the newly found notes.
        edit = {};
        load ({ 67.1f, 64.0f }, c.mask);
        view->setSelection ({});
        // Returning false leaves the key to the parent component, which may have its own use for
        // the arrows.
        EXPECT_FALSE (key (c.key, c.mods)) << c.what << ": nothing selected, the key is not used";
        view->setSelection ({ id (0) });
        calls.beforeEdits = 0;
        EXPECT_TRUE (key (c.key, c.mods)) << c.what;
        EXPECT_NEAR (centre (0), c.pitch, 1e-3) << c.what;
        EXPECT_EQ (calls.beforeEdits, 1) << c.what;
    }
    // The first note is still selected here, so it is the modifier that makes the view decline the
    // key.
    EXPECT_FALSE (key (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier)) << "other modifiers";

    // Ctrl+A picks every note, Escape none; Delete puts the picked notes back as sung.
    EXPECT_TRUE (key ('A', juce::ModifierKeys::commandModifier));
    EXPECT_EQ (view->selected, (std::vector<int> { id (0), id (1) }));
    EXPECT_TRUE (key (juce::KeyPress::deleteKey));
    EXPECT_TRUE (edit.noteEdits.empty());
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_TRUE (view->selected.empty());
    // The per-note sliders have nothing to write to once the selection is empty, so they are
    // hidden.
    EXPECT_FALSE (view->sliders[0].isVisible());
}

TEST_F (PitchView, APitchDragSnapsToTheKeyOrSemitonesOrMovesInCentsWithAlt)
{
    load ({ 67.0f, 64.0f, 60.0f });
    // One row is one semitone high, so a distance in semitones times this is a distance in pixels.
    const float row = view->rowHeight;
    const auto from = noteMiddle (0);
    // Screen y grows downwards, so a rise in pitch is subtracted.
    const auto up = [&] (float semitones) { return from - juce::Point<int> (0, juce::roundToInt (semitones * row)); };

    struct Case
    {
        const char* what;
        int snapMode;
        juce::ModifierKeys mods;
        float semitones, expected;
    };
    // From 67, a drag of 1.2 semitones points at 68.2: the nearest key note is 69, the nearest
    // semitone 68. A drag of 30 stops at 67 + 24 = 91, or at 67 - 24 = 43 downwards. The expected
    // -1 marks the free drag, which is checked in cents and not against a pitch.
    const Case cases[] = {
        { "to the key: G + 1.2 lands on A", 0, {}, 1.2f, 69.0f },
        { "semitones", 1, {}, 1.2f, 68.0f },
        { "Alt: free, in whole cents", 0, juce::ModifierKeys (juce::ModifierKeys::altModifier), 0.5f, -1.0f },
        { "stops at +24 semitones", 1, {}, 30.0f, 91.0f },
        { "and at -24", 1, {}, -30.0f, 43.0f },
    };
    for (const auto& c : cases)
    {
        edit = {};
        view->editReplaced();
        view->snapMode = c.snapMode;
        calls.beforeEdits = 0;
        press (from);
        dragTo (from, up (c.semitones), c.mods);
        // The same position a second time: the shift must follow from the distance to the press,
        // so that a repeated event neither adds to it nor takes another undo step.
        dragTo (from, up (c.semitones) + juce::Point<int> (0, 0), c.mods);
        release (from, up (c.semitones), c.mods);
        ASSERT_FALSE (edit.noteEdits.empty()) << c.what;
        const float cents = edit.noteEdits.front().pitchShiftCents;
        if (c.expected < 0.0f)
        {
            EXPECT_NEAR (cents, std::round (cents), 1e-3) << c.what;
            // The expected cents come from the rounded pixel distance. With rows of 20 px, 10 px
            // upwards would be 50 cents.
            EXPECT_NEAR (cents, (from.y - up (c.semitones).y) / row * 100.0f, 1.0f) << c.what;
        }
        else
        {
            EXPECT_NEAR (centre (0), c.expected, 1e-3) << c.what;
        }
        EXPECT_LE (std::abs (cents), 2400.0f) << c.what;
        EXPECT_EQ (calls.beforeEdits, 1) << c.what << ": one undo step per drag";
    }

    // A tie between two key notes (C# lies as far from C as from D) snaps down.
    PitchEditorView::Grid grid;
    grid.keyGrid.noteMask = cMajor;
    // Sets the same analysis again to put the chosen key grid in place for the direct gridPitch
    // calls.
    view->setAnalysis (view->analysis, grid);
    EXPECT_EQ (view->gridPitch (61.0), 60.0);
    EXPECT_EQ (view->gridPitch (66.0), 65.0);
}

TEST_F (PitchView, AGroupDragsAsOneAndAPressWithoutMovingPicksOnlyThatNote)
{
    load ({ 67.0f, 64.0f, 60.0f });
    view->setSelection ({ id (0), id (2) });
    const auto from = noteMiddle (2);
    // Two rows up takes C to D, and the same shift takes the other picked note from G to A, so
    // both end on key notes.
    const auto to = from - juce::Point<int> (0, juce::roundToInt (2.0f * view->rowHeight));
    press (from);
    EXPECT_EQ (view->selected.size(), 2u) << "a picked note keeps the group";
    dragTo (from, to);
    release (from, to);
    EXPECT_NEAR (centre (2), 62.0f, 1e-3);
    EXPECT_NEAR (centre (0), 69.0f, 1e-3);
    EXPECT_NEAR (centre (1), 64.0f, 1e-3) << "not picked";

    press (noteMiddle (0));
    // The press alone can't narrow the group, as it may begin a group drag; the choice falls at
    // the release, when no movement has followed.
    release (noteMiddle (0), noteMiddle (0));
    EXPECT_EQ (view->selected, std::vector<int> { id (0) });
    // Shift adds and removes.
    press (noteMiddle (1), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view->selected, (std::vector<int> { id (0), id (1) }));
    // Shift acts on the press itself, with no release sent between these two, and a second Shift
    // press on a picked note drops it.
    press (noteMiddle (0), juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view->selected, std::vector<int> { id (1) });
}

TEST_F (PitchView, ASidewaysDragLandsOnAQuarterBeatAndTheRightmostNoteIsLimitedFirst)
{
    withBeats = true;
    load ({ 67.0f, 64.0f, 60.0f, 62.0f });
    // Converts seconds to pixels at the present zoom, so the drags below keep their length in time
    // if the layout changes.
    const float pxPerSecond = view->rollArea.getWidth() / (float) viewLength;
    const auto from = noteMiddle (3);
    const auto to = from + juce::Point<int> (juce::roundToInt (0.09f * pxPerSecond), 0);
    press (from);
    dragTo (from, to);
    release (from, to);
    const double start = view->mappedTimes[3].start;
    // The quarters around 1.21 s are 1.125 and 1.25, and the later one is nearer by 0.045 s.
    EXPECT_NEAR (start, 1.25, 1e-6) << "1.12 + 0.09 lands on the quarter at 1.25";
    EXPECT_NEAR (centre (3), 62.0f, 1e-4) << "the pitch stays";

    // Alt: free. Two neighbours moving right together: the one in front moves first, so
    // the one behind is not stopped by where its neighbour was.
    edit = {};
    view->editReplaced();
    view->setSelection ({ id (2), id (3) });
    const double before2 = view->mappedTimes[2].start, before3 = view->mappedTimes[3].start;
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    const auto from2 = noteMiddle (2);
    // 0.2 s is far more than the 0.04 s gap to the next note. If the left note moved first, it
    // would be stopped at its neighbour's old place and the two would drift apart.
    const auto to2 = from2 + juce::Point<int> (juce::roundToInt (0.2f * pxPerSecond), 0);
    press (from2, alt);
    dragTo (from2, to2, alt);
    release (from2, to2, alt);
    // Measured back from the whole pixels that the events carry, because rounding makes the real
    // distance differ slightly from 0.2 s.
    const double moved = view->timeAtX ((float) to2.x) - view->timeAtX ((float) from2.x);
    EXPECT_NEAR (view->mappedTimes[3].start - before3, moved, 1e-3);
    EXPECT_NEAR (view->mappedTimes[2].start - before2, moved, 1e-3);

    // The arrow keys step a quarter of the beat, Alt 5 ms.
    edit = {};
    view->editReplaced();
    view->setSelection ({ id (3) });
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    // A quarter of the 0.5 s beat is 125 ms; the Alt step to the left then takes off 5 ms.
    EXPECT_NEAR (edit.noteTimes.front().shiftMs, 125.0f, 1e-3);
    EXPECT_TRUE (key (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier));
    EXPECT_NEAR (edit.noteTimes.front().shiftMs, 120.0f, 1e-3);
}

TEST_F (PitchView, TheControlsWriteThePickedNotesAndGlideAtItsLeftEndIsAsSung)
{
    load ({ 67.0f, 64.0f });
    view->setSelection ({ id (0), id (1) });
    EXPECT_TRUE (view->sliders[0].isVisible());
    auto& volume = view->sliders[PitchEditorView::volume];
    auto& glide = view->sliders[PitchEditorView::glide];
    volume.setValue (1.5, juce::sendNotificationSync);
    EXPECT_EQ (view->controlText (PitchEditorView::volume), "Volume  +1.5 dB");
    glide.setValue (100.0, juce::sendNotificationSync);
    // The left end stands for no glide of its own and is stored as -1 for both transitions, which
    // must replace the 100 set just before.
    glide.setValue (-10.0, juce::sendNotificationSync);
    ASSERT_EQ (edit.noteEdits.size(), 2u);
    for (const auto& e : edit.noteEdits)
    {
        EXPECT_EQ (e.transitionInMs, -1.0f);
        EXPECT_EQ (e.transitionOutMs, -1.0f);
        // The volume set first must survive the glide changes, since the sliders write into the
        // same note edit.
        EXPECT_EQ (e.gainDb, 1.5f);
    }
    EXPECT_EQ (view->controlText (PitchEditorView::glide), "Glide  as sung");
    // One for the volume and two for the glide; the two picked notes changed by a single move
    // share its step.
    EXPECT_EQ (calls.beforeEdits, 3) << "each change outside a drag is an undo step";

    // A drag is one step, taken at its start.
    calls.beforeEdits = 0;
    auto& formant = view->sliders[PitchEditorView::formant];
    // With the drag opened by its callback, the three values that follow belong to one undo step.
    formant.onDragStart();
    for (double v : { 10.0, 50.0, 120.0 })
        formant.setValue (v, juce::sendNotificationSync);
    formant.onDragEnd();
    EXPECT_EQ (calls.beforeEdits, 1);
    EXPECT_EQ (view->controlText (PitchEditorView::formant), "Formant  +120 cents");
}

TEST_F (PitchView, FixPullsEveryNoteTowardsTheKeyAndLeavesTheOnesSungOutside)
{
    // The first five lie within 20 cents of a C major note. 61.1 is nearest to C#, which the key
    // lacks, so pulling it to C or D could change a note that was meant.
    load ({ 67.2f, 64.15f, 60.2f, 62.1f, 65.2f, 61.1f });
    // With nothing selected, the fix applies to the whole take.
    view->fixOffPitch();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].first, "Fix off-pitch notes");
    EXPECT_EQ (toasts[0].second, "5 notes pulled towards the key (Medium). 1 note sung outside the key was left as sung and "
                                 "is outlined in red: listen and move it if it is wrong.");
    EXPECT_EQ (view->outsideKey, std::vector<int> { id (5) });
    ASSERT_EQ (edit.noteEdits.size(), 5u);
    for (const auto& e : edit.noteEdits)
    {
        // The default level, Medium, writes 80 for the centre and 30 for the drift.
        EXPECT_EQ (e.centerCorrection, 80.0f);
        EXPECT_EQ (e.driftCorrection, 30.0f);
    }
    EXPECT_EQ (calls.beforeEdits, 1);

    // Studio on the picked note only.
    view->setLevel (3);
    // A selection limits the fix, so the red-outlined note is outside its reach and the toast
    // doesn't mention it.
    view->setSelection ({ id (0) });
    view->fixOffPitch();
    EXPECT_EQ (toasts.back().second, "1 note pulled towards the key (Studio).");
    EXPECT_EQ (edit.noteEdits.front().centerCorrection, 100.0f);
    EXPECT_NEAR (centre (0), 67.0f, 1e-3);
}

TEST_F (PitchView, SplitNearAnEdgeSplitsInTheMiddleAndJoinMakesOneNoteOfThree)
{
    load ({ 67.0f, 64.0f });
    const auto first = view->notes[0];
    view->setSelection ({ first.id });
    // 0.02 s from the edge is too close for a useful piece, so the split falls in the middle
    // instead: about 0.25 s for a note from 0.1 to 0.4 s.
    playhead = first.start + 0.02;
    view->splitSelected();
    ASSERT_EQ (view->notes.size(), 3u);
    // The split drops the selection, so the test has to pick a piece again before the next split
    // or join.
    EXPECT_TRUE (view->selected.empty());
    // The tolerance is a little more than one 2.5 ms frame, as the split can fall on a frame edge.
    EXPECT_NEAR (view->notes[1].start, (first.start + first.end) / 2.0, 0.003);

    // Split once more inside the second half, then join all three pieces.
    playhead = view->notes[1].start + 0.08;
    view->setSelection ({ view->notes[1].id });
    view->splitSelected();
    ASSERT_EQ (view->notes.size(), 4u);
    // The ids are given out of order on purpose: the join must go by the notes' times and not by
    // the order in which they were picked.
    view->setSelection ({ view->notes[2].id, view->notes[0].id, view->notes[1].id });
    view->joinSelected();
    ASSERT_EQ (view->notes.size(), 2u);
    // The joined note takes the id of the earliest piece, which the first split had left
    // unchanged.
    EXPECT_EQ (view->selected, std::vector<int> { first.id });
    EXPECT_NEAR (view->notes[0].end, first.end, 1e-6);
}

TEST_F (PitchView, TheWheelScrollsPitchWhenTheNotesNeedItElseTimeAndCtrlZooms)
{
    load ({ 60.0f, 64.0f });
    const auto inRoll = view->rollArea.getCentre();
    // Value-initialised, so the deltas are zero and the reversed, smooth and inertial flags are
    // off until set.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    const auto event = pointerAt (*view, inRoll);

    // The notes fit and the whole take is in view: nothing.
    view->mouseWheelMove (event, wheel);
    EXPECT_TRUE (calls.views.empty());

    // Zoomed: time moves, inertial steps half as far.
    viewLength = 2.0;
    viewStart = 1.0;
    view->mouseWheelMove (event, wheel);
    ASSERT_EQ (calls.views.size(), 1u);
    // The step is the wheel delta times the visible length: 0.2 of 2 s moves the start from 1.0
    // back to 0.6 s.
    EXPECT_NEAR (calls.views[0].first, 1.0 - 2.0 * 0.2, 1e-6);
    wheel.isInertial = true;
    view->mouseWheelMove (event, wheel);
    // Half of that step gives 0.8 s. It is again counted from 1.0, as the fixture did not apply
    // the first request.
    EXPECT_NEAR (calls.views[1].first, 1.0 - 2.0 * 0.2 * 0.5, 1e-6);
    wheel.isInertial = false;

    // Ctrl zooms about the time under the mouse; a pinch too.
    view->mouseWheelMove (pointerAt (*view, inRoll, inRoll, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)), wheel);
    ASSERT_EQ (calls.zooms.size(), 1u);
    // The zoom factor is 2 to the power of twice the delta, about 1.32 here; an exponential makes
    // equal steps up and down cancel out.
    EXPECT_NEAR (calls.zooms[0].second, std::pow (2.0, 0.4), 1e-6);
    EXPECT_NEAR (calls.zooms[0].first, view->timeAtX ((float) inRoll.x), 1e-9);
    view->mouseMagnify (event, 1.5f);
    EXPECT_NEAR (calls.zooms[1].second, 1.5, 1e-9);
    // A pinch factor of zero would ask for an unusable view length, so it must not reach the host.
    view->mouseMagnify (event, 0.0f);
    EXPECT_EQ (calls.zooms.size(), 2u);

    // Notes over three octaves need more rows than fit: the wheel moves the pitch.
    load ({ 48.0f, 84.0f });
    const float top = view->topPitch;
    const auto views = calls.views.size();
    wheel.deltaY = 0.25f;
    view->mouseWheelMove (event, wheel);
    // A delta of 0.25 moves the rows by 2 semitones, or less if the upper end of the pitch range
    // is reached first.
    EXPECT_NEAR (view->topPitch, std::min (top + 2.0f, view->pitchHi), 1e-4);
    // Without this, a view already resting at its upper limit would pass the check above without
    // moving.
    EXPECT_NE (view->topPitch, top);
    EXPECT_EQ (calls.views.size(), views);
}

TEST_F (PitchView, TheFirstViewFramesTheSungNotesPastAStrayOne)
{
    // A phrase between C4 and G4 held for seconds, and one short stray note read two
    // octaves up: the phrase fills the middle of the roll, the stray note stays in reach
    // of the wheel.
    PitchEditorView::Grid grid;
    grid.keyGrid.noteMask = cMajor;
    struct Case
    {
        const char* what;
        std::vector<float> pitches;
        std::vector<double> lengths;
    };
    const Case cases[] = { { "a stray note above", { 60, 62, 64, 65, 67, 64, 62, 88 }, { 1, 1, 1, 1, 1, 1, 1, 0.08 } },
                           { "a stray note below", { 36, 60, 62, 64, 65, 67, 64, 62 }, { 0.08, 1, 1, 1, 1, 1, 1, 1 } } };
    for (const auto& c : cases)
    {
        // The lengths list covers every note, so the 0.3 s is not used here. The stray note lasts
        // 0.08 s, or 32 frames, against 400 for the others.
        view->setAnalysis (sung (c.pitches, 0.3, c.lengths), grid);
        ASSERT_EQ (view->notes.size(), c.pitches.size()) << c.what;
        // The lowest 34 px of the roll are not counted as room for notes, so the phrase must end
        // above them and is centred in what is left.
        const float usableBottom = (float) view->rollArea.getBottom() - 34.0f;
        float top = 1.0e9f, bottom = -1.0e9f;
        for (size_t i = 0; i < view->notes.size(); ++i)
            if (c.lengths[i] > 0.5)
            {
                // The highest pitch has the smallest y, so top takes the minimum and bottom the
                // maximum.
                top = std::min (top, view->yAt (centre ((int) i)));
                bottom = std::max (bottom, view->yAt (centre ((int) i)));
            }
        EXPECT_GT (top, (float) view->rollArea.getY()) << c.what;
        EXPECT_LT (bottom, usableBottom) << c.what;
        // The phrase's middle is near the roll's middle, not pressed to an edge.
        const float middle = ((float) view->rollArea.getY() + usableBottom) / 2.0f;
        EXPECT_NEAR ((top + bottom) / 2.0f, middle, 0.15f * (usableBottom - (float) view->rollArea.getY())) << c.what;
        EXPECT_GE (view->rowHeight, 14.0f) << c.what << ": the rows are not squeezed for the stray note";
        // The scroll range still includes the stray note with 3 semitones to spare: 36 needs a
        // lower end of 33 or less, and 88 an upper end of 91 or more.
        EXPECT_LE (view->pitchLo, std::floor (*std::min_element (c.pitches.begin(), c.pitches.end())) - 3.0f) << c.what;
        EXPECT_GE (view->pitchHi, std::ceil (*std::max_element (c.pitches.begin(), c.pitches.end())) + 3.0f) << c.what;
    }
}

//==============================================================================
// Painting

class PitchViewPaint : public PitchView
{
protected:
    // Calls paint directly, so the canvas holds what the view draws itself and not its child
    // sliders.
    drawingprobe::Canvas shot()
    {
        return drawingprobe::paint (view->getWidth(), view->getHeight(), juce::Colours::black,
                                    [&] (juce::Graphics& g) { view->paint (g); });
    }
};

TEST_F (PitchViewPaint, BeatLinesFromSixPixelsAndQuarterLinesFrom48)
{
    withBeats = true;
    load ({ 60.0f });
    const float y = view->yAt (std::floor (view->topPitch) - 1.0);   // a row centre far above the note
    const auto lineAt = [&] (const drawingprobe::Canvas& c, float x)
    {
        // Compares a pixel with one 3 px to its right on the same row: on plain background they
        // agree within 4, on a line they do not. This also keeps the test free of exact line
        // colours.
        return ! drawingprobe::near (c.at (x, y), c.at (x + 3.0f, y), 4);
    };
    const float rollWidth = (float) view->rollArea.getWidth();
    for (const float beatPx : { 30.0f, 48.0f })
    {
        viewStart = 1.0;
        // Chooses the zoom at which a 0.5 s beat is beatPx wide. On a roll of 900 px, 30 px per
        // beat shows 15 s and 48 px shows 9.375 s.
        viewLength = 0.5 / beatPx * rollWidth;
        const auto canvas = shot();
        const float beat = std::round (view->xAt (1.5));
        EXPECT_TRUE (lineAt (canvas, beat)) << beatPx;
        // Half a beat further on lies the second quarter, so a line is expected there at 48 px per
        // beat and not at 30.
        EXPECT_EQ (lineAt (canvas, std::round (beat + beatPx / 2.0f)), beatPx >= 48.0f) << beatPx;
    }
}

TEST_F (PitchViewPaint, NotesOffTheGridAreAmberWithTheirCentsAndTheTunedCurveShowsOnlyWhereItCorrects)
{
    // The grid is chromatic, so the notes are 30 and 25 cents off their nearest semitones. The two
    // sit on either side of the limit: 25 is still within it.
    load ({ 67.30f, 64.25f }, 0xFFF);
    const auto& p = laf.getPalette();
    const auto canvas = shot();
    const auto colourOf = [&] (int index, juce::Colour expectedTint)
    {
        const auto& m = view->mappedTimes[(size_t) index];
        // Sampled 3 px above the centre to miss the pitch curve, and near the right end to miss
        // the label; the background is taken just left of the block.
        const float x0 = view->xAt (m.start), x1 = view->xAt (m.end), yc = view->yAt (centre (index));
        const auto background = canvas.at (x0 - 4.0f, yc - 3.0f);
        const auto inside = canvas.at (x1 - 6.0f, yc - 3.0f);
        // The block is the tint at alpha 89 of 255 over the background, so the expected colour is
        // blended from the sampled background and not written as a constant.
        return drawingprobe::near (inside, drawingprobe::over (background, expectedTint.withAlpha ((juce::uint8) 89)), 6);
    };
    EXPECT_TRUE (colourOf (0, p.accentAmber)) << "30 cents sharp";
    EXPECT_TRUE (colourOf (1, p.accentCyan)) << "exactly 25 cents";

    // "+30" on the sharp note, nothing on the other (above the curve that runs through them).
    const auto labelInk = [&] (int index)
    {
        // Pixels just above the curve, left in the block, against the same rows at its right.
        const auto& m = view->mappedTimes[(size_t) index];
        const float x0 = view->xAt (m.start), x1 = view->xAt (m.end), yc = view->yAt (centre (index));
        // Two rows and 18 columns at the left of the block, where the label's lower part shows.
        // Each pixel is compared with a plain one on its own row near the right end, so the
        // block's fill cancels out.
        for (float y = yc - 3.0f; y < yc - 1.5f; y += 1.0f)
            for (float x = x0 + 4.0f; x < x0 + 22.0f; x += 1.0f)
            {
                const auto a = canvas.at (x, y), b = canvas.at (x1 - 8.0f, y);
                if (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 60)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE (labelInk (0));
    EXPECT_FALSE (labelInk (1));

    juce::Path sungCurve, tuned;
    view->buildCurves (sungCurve, tuned);
    EXPECT_FALSE (sungCurve.isEmpty());
    EXPECT_TRUE (tuned.isEmpty()) << "nothing edited, nothing corrected";
    // Gives the notes a correction, the condition for the tuned curve to have any points.
    view->fixOffPitch();
    view->buildCurves (sungCurve, tuned);
    EXPECT_FALSE (tuned.isEmpty());
}

TEST_F (PitchViewPaint, NarrowViewsKeepEveryRectangleNonNegative)
{
    load ({ 60.0f, 64.0f });
    // A picked note brings the controls row into the layout, so its areas are tested along with
    // the others.
    view->setSelection ({ id (0) });
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (120, 60),
                             juce::Point<int> (300, 140) })
    {
        view->setSize (size.x, size.y);
        for (const auto& r : { view->topStrip, view->fixArea, view->levelArea, view->snapArea, view->semitonesArea,
                               view->alignArea, view->infoArea, view->gutterArea, view->rollArea, view->controlsArea,
                               view->splitArea, view->joinArea, view->asSungArea })
        {
            EXPECT_GE (r.getWidth(), 0) << size.toString();
            EXPECT_GE (r.getHeight(), 0) << size.toString();
        }
        for (const auto& slider : view->sliders)
            EXPECT_GE (slider.getWidth(), 0) << size.toString();
        // The rows keep a least height even in a view without any room, so pitch and y can still
        // be converted into each other.
        EXPECT_GE (view->rowHeight, 9.0f);
        // A canvas without width or height has no pixels to paint into; for the other sizes it is
        // enough that painting gets through.
        if (size.x > 0 && size.y > 0)
            (void) shot();
    }
}
