// The pitch view's model and its mouse and keys: the notes and curves rebuilt from the
// analysis and the edit, the selection, the drags in pitch and time, the arrow keys, the
// toolbar's actions and the six per-note controls.
#include "takes/editor/PitchEditorView.h"
#include "takes/editor/PanelRules.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/CorrectionCurves.h"
#include "takes/render/PitchAnalysis.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double frameSeconds = pitchanalysis::frameSeconds;

// One row of the slider table. The row number is also the control number given to sliderChanged
// and controlText, so the row order has to agree with the values array in syncControls.
struct ControlLook
{
    const char* label;
    // All four numbers are in the slider's own units. asSung is where the slider rests for a note
    // without an edit, which is 100 for vibrato because the stored scale is then 1.0.
    double low, high, step, asSung;
    const char* tooltip;
};
// The glide row starts one step below zero on purpose: -10 stands for "leave the glide as sung",
// while 0 stays a real setting of 0 ms.
constexpr ControlLook controlLooks[6] = {
    { "Centre", 0.0, 100.0, 1.0, 0.0, "Pulls the note's centre onto the nearest note of the song's key. 0 %: as sung" },
    { "Drift", 0.0, 100.0, 1.0, 0.0, "Straightens the slow wander inside the note. 0 %: as sung" },
    { "Vibrato", 0.0, 200.0, 5.0, 100.0, "Vibrato depth: 100 % as sung, 0 % flat, 200 % twice as wide" },
    { "Glide", -10.0, 300.0, 10.0, -10.0, "How the voice glides into and out of the note. Leftmost: as sung" },
    { "Formant", -300.0, 300.0, 10.0, 0.0, "Moves the voice colour: up for a fuller high note, down for a darker one. 0: as sung" },
    { "Volume", -12.0, 12.0, 0.5, 0.0, "Volume of this note" },
};

// Indexed by fixLevel, which runs from 0 to 2; levelName clamps to that range before it reads the
// array.
const char* const levelNames[3] = { "Gentle", "Medium", "Studio" };

bool commandOrShift (const juce::ModifierKeys& mods) { return mods.isShiftDown() || mods.isCommandDown(); }

// A whole number as text with the real minus sign, "+" in front when asked and above 0.
juce::String signedWhole (double value, bool plus)
{
    // Rounding comes before the sign test, so 0.3 gives "0" and not "+0", and 2.6 with plus gives
    // "+3".
    const int n = juce::roundToInt (value);
    return (plus && n > 0 ? "+" : "") + juce::String (n).replace ("-", takepanels::minus);
}
} // namespace

// The sliders are added hidden and start at their as-sung values. syncControls shows them as soon
// as something is selected.
PitchEditorView::PitchEditorView (ModernLookAndFeel& laf, TakeEdit& e, Host h)
    : lookAndFeel (laf), edit (e), host (std::move (h))
{
    setWantsKeyboardFocus (true);
    for (int i = 0; i < 6; ++i)
    {
        auto& slider = sliders[(size_t) i];
        const auto& look = controlLooks[i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (look.low, look.high, look.step);
        slider.setValue (look.asSung, juce::dontSendNotification);
        // A click with Alt held resets the slider too, besides the double-click named in the
        // tooltip.
        slider.setDoubleClickReturnValue (true, look.asSung, juce::ModifierKeys::altModifier);
        slider.setTooltip (juce::translate (look.tooltip) + "\n" + TRANS ("Double-click: as sung"));
        // beforeEdit runs once when the drag starts, and sliderDrag then keeps sliderChanged from
        // calling it again for each value on the way. A value change that arrives outside a drag
        // calls it from sliderChanged instead.
        slider.onDragStart = [this]
        {
            if (host.beforeEdit)
                host.beforeEdit();
            sliderDrag = true;
        };
        slider.onDragEnd = [this] { sliderDrag = false; };
        slider.onValueChange = [this, i] { sliderChanged (i); };
        addChildComponent (slider);
    }
}

PitchEditorView::~PitchEditorView() = default;

//==============================================================================
// From the editor

void PitchEditorView::editReplaced()
{
    // The notes are rebuilt first because indexOf searches them: a selected id whose note no
    // longer exists is then dropped. The pitch range is left alone, so replacing the edit does not
    // scroll the view.
    rebuildNotes();
    selected.erase (std::remove_if (selected.begin(), selected.end(), [this] (int id) { return indexOf (id) < 0; }),
                    selected.end());
    syncControls();
    repaint();
}

void PitchEditorView::setAnalysis (std::shared_ptr<const pitchanalysis::Result> a, Grid g)
{
    // rebuildNotes needs both the analysis and the grid, and fitPitchRange measures the rebuilt
    // notes, so the order of these steps matters. Only here is the pitch range fitted again, since
    // a new analysis may lie in another register.
    analysis = std::move (a);
    grid = std::move (g);
    rebuildNotes();
    fitPitchRange();
    syncControls();
    repaint();
}

void PitchEditorView::setStatus (const juce::String& text, float progress, bool isError)
{
    // Progress steps below half a percent are skipped to spare repaints. The stored value stays as
    // it was on a skip, so small steps add up: after 0.500, a call with 0.503 is ignored and one
    // with 0.506 is drawn.
    if (text == statusText && isError == statusIsError && std::abs (progress - statusProgress) < 0.005f)
        return;
    statusText = text;
    statusProgress = progress;
    statusIsError = isError;
    repaint (topStrip);
    // Without an analysis the roll shows the status too.
    if (analysis == nullptr)
        repaint (rollArea);
}

//==============================================================================
// The model

void PitchEditorView::rebuildNotes()
{
    // Everything derived is emptied before the test below, so without a usable analysis the view
    // holds no notes at all instead of old ones. The negated comparison also turns away a sample
    // rate that is not a number.
    notes.clear();
    correction.clear();
    mappedTimes.clear();
    timeMap = {};
    if (analysis == nullptr || ! (analysis->sampleRate > 0.0))
        return;
    notes = notemodel::notesFor (*analysis, edit);
    // The correction is worked out from the notes just built, and the time map below from the same
    // notes, so neither can move above notesFor.
    correction = offlinetuner::correctionCents (*analysis, notes, edit, grid.keyGrid);
    double duration = (double) analysis->frames.size() * frameSeconds;
    // The map has to reach the end of the longer of the two, the analysed frames or the take, so
    // that times near the end are still covered.
    if (host.takeLength)
        duration = std::max (duration, host.takeLength());
    timeMap = timestretch::mapFor (notes, edit, duration);
    mappedTimes.reserve (notes.size());
    // mappedTimes runs parallel to notes: one index serves both in hit testing and in the drags.
    // Both are filled only here, and an index taken before a rebuild may mean another note
    // afterwards.
    for (const auto& note : notes)
        mappedTimes.push_back ({ toEdited (note.start), toEdited (note.end), toEdited (note.start - note.leadIn) });
}

float PitchEditorView::visibleSemitones() const
{
    // Takes off the same 34 pixels as fitPitchRange, so the wheel's scroll limits agree with the
    // fitted view. A row height of 0, before the first fit, gives 0 instead of a division by zero.
    const float usable = (float) rollArea.getHeight() - 34.0f;
    return rowHeight > 0.0f ? usable / rowHeight : 0.0f;
}

void PitchEditorView::fitPitchRange()
{
    if (rollArea.getWidth() <= 0 || rollArea.getHeight() <= 0)
        return;
    // The range of every note (the pitches the wheel can reach), and the range of the
    // notes that hold most of the singing: a few short stray notes far above or below
    // (a breath read as a high note, an octave slip) must not push the sung line into a
    // corner of the first view.
    const auto padded = [] (float& lo, float& hi)
    {
        // Three semitones of air on both sides and never less than 14 in all. Notes from 60.2 to
        // 62.7 give 57 to 66, which is only 9 wide, so the range becomes 54.5 to 68.5 around the
        // middle 61.5.
        lo = std::floor (lo) - 3.0f;
        hi = std::ceil (hi) + 3.0f;
        if (hi - lo < 14.0f)
        {
            const float middle = (lo + hi) * 0.5f;
            lo = middle - 7.0f;
            hi = middle + 7.0f;
        }
    };
    // Used when there are no notes: 54 to 72 becomes 51 to 75 after padding, which gives an empty
    // roll a sensible range.
    float lo = 54.0f, hi = 72.0f, coreLo = lo, coreHi = hi;
    if (! notes.empty())
    {
        std::vector<std::pair<float, double>> pitches;   // pitch, seconds held
        pitches.reserve (notes.size() * 2);
        double total = 0.0;
        // The sung and the edited centre both count, so a note moved far away can be reached at
        // either place. Every note enters twice and the total grows with it, so the shares stay
        // right.
        for (const auto& note : notes)
            for (const float p : { note.centerMidi, editedCentre (note) })
            {
                // The floor of one millisecond gives even a note of no length some weight and
                // keeps the total above zero.
                const double held = std::max (1.0e-3, note.end - note.start);
                pitches.emplace_back (p, held);
                total += held;
            }
        std::sort (pitches.begin(), pitches.end());
        lo = pitches.front().first;
        hi = pitches.back().first;
        double below = 0.0;
        coreLo = lo;
        coreHi = hi;
        bool lowFound = false;
        // Walks up the sorted pitches and adds the time held; the core runs from where 5 % is
        // passed to where 95 % is reached. With 9.7 s sung at 60 and a stray 0.3 s at 84,
        // unedited, the weights are 19.4 and 0.6 of 20. The limit of 19 is reached at 60, so 84
        // stays outside the core but inside the full range.
        for (const auto& [p, held] : pitches)
        {
            below += held;
            if (! lowFound && below > 0.05 * total)
            {
                coreLo = p;
                lowFound = true;
            }
            if (below >= 0.95 * total)
            {
                coreHi = p;
                break;
            }
        }
        padded (lo, hi);
        padded (coreLo, coreHi);
    }
    else
    {
        padded (lo, hi);
        padded (coreLo, coreHi);
    }
    pitchLo = lo;
    pitchHi = hi;

    const float usable = (float) rollArea.getHeight() - 34.0f;
    const float range = hi - lo, core = coreHi - coreLo;
    // The core should fill the height, but rows stay at least 9 pixels high, and the upper limit
    // keeps a narrow melody from being blown up. With 600 usable pixels and a core of 14
    // semitones, 42.9 is cut to 27.3, which shows 22 semitones.
    rowHeight = juce::jlimit (9.0f, std::max (22.0f, usable / 22.0f), usable / core);
    rowHeight = std::max (rowHeight, 9.0f);
    const float v = usable / rowHeight;
    // If everything fits, the range is centred. Otherwise the core is centred, but the view may
    // not leave the full range: with 57 to 87 in reach, 22 semitones visible and a core centred on
    // 60, the wanted top of 71 is raised to 79. The limits cannot cross, because this branch has
    // range > v.
    if (range <= v)
        topPitch = hi + (v - range) / 2.0f;
    else
        topPitch = juce::jlimit (lo + v, hi, (coreLo + coreHi) / 2.0f + v / 2.0f);
}

void PitchEditorView::syncControls()
{
    // With several notes selected the sliders show the values of the one selected first; moving a
    // slider then gives its value to all of them.
    const bool shown = ! selected.empty();
    const TakeEdit::NoteEdit* first = shown ? editOf (selected.front()) : nullptr;
    // Turns stored values into slider units: the vibrato scale 1.0 becomes 100, and a negative
    // glide time becomes the leftmost position. A note without an edit gets the as-sung values.
    const double values[6] = {
        first != nullptr ? first->centerCorrection : 0.0,
        first != nullptr ? first->driftCorrection : 0.0,
        first != nullptr ? first->vibratoScale * 100.0 : 100.0,
        first != nullptr && first->transitionInMs >= 0.0f ? first->transitionInMs : -10.0,
        first != nullptr ? first->formantCents : 0.0,
        first != nullptr ? first->gainDb : 0.0,
    };
    for (int i = 0; i < 6; ++i)
    {
        // No notification is sent, because otherwise showing a note's values would call
        // sliderChanged and write them into every selected note.
        sliders[(size_t) i].setValue (values[i], juce::dontSendNotification);
        sliders[(size_t) i].setVisible (shown);
    }
    repaint (controlsArea);
}

void PitchEditorView::sliderChanged (int control)
{
    if (! sliderDrag && host.beforeEdit)
        host.beforeEdit();
    if (selected.empty())
        return;
    const float value = (float) sliders[(size_t) control].getValue();
    for (const int id : selected)
    {
        // setAnalysis does not prune the selection, so an id may have no note by now. Such ids are
        // skipped and get no edit.
        if (indexOf (id) < 0)
            continue;
        // Starts from a copy of the note's edit, so the other controls and the pitch shift
        // survive. The id is set afterwards for the case that there was no edit yet.
        TakeEdit::NoteEdit changed;
        if (const auto* existing = editOf (id))
            changed = *existing;
        changed.id = id;
        switch (control)
        {
            case centre: changed.centerCorrection = value; break;
            case drift: changed.driftCorrection = value; break;
            case vibrato: changed.vibratoScale = value / 100.0f; break;
            case glide:
            {
                // The slider moves in tens, so the limit of -4 separates -10 (stored as -1, as
                // sung) from 0 (a real 0 ms). One value goes to both ends of the note, which is
                // why syncControls reads only the glide in.
                const float ms = value < -4.0f ? -1.0f : std::max (0.0f, value);
                changed.transitionInMs = changed.transitionOutMs = ms;
                break;
            }
            case formant: changed.formantCents = value; break;
            case volume: changed.gainDb = value; break;
            default: break;
        }
        edit.setNoteEdit (changed);
    }
    afterEdit();
}

void PitchEditorView::afterEdit()
{
    // The shared end of slider, drag, arrow key and beat edits. The notes are rebuilt before the
    // host is told, so whatever it reads from this view is current. The sliders are not synced,
    // because these edits either come from a slider or change nothing the sliders show.
    rebuildNotes();
    if (host.edited)
        host.edited();
    repaint();
}

juce::String PitchEditorView::controlText (int control) const
{
    if (control < 0 || control >= 6)
        return {};
    // The text comes from the slider, not from the edit, so it follows the thumb during a drag and
    // depends on syncControls having run after a selection change.
    const double value = sliders[(size_t) control].getValue();
    juce::String shown;
    switch (control)
    {
        case centre:
        case drift:
        case vibrato: shown = juce::String (juce::roundToInt (value)) + " %"; break;
        case glide: shown = value < -4.0 ? TRANS ("as sung") : juce::String (juce::roundToInt (value)) + " ms"; break;
        case formant: shown = signedWhole (value, true) + " " + TRANS ("cents"); break;
        default:
            shown = (value > 0.0 ? "+" : "") + juce::String (value, 1).replace ("-", takepanels::minus) + " dB";
            break;
    }
    return juce::translate (controlLooks[control].label) + "  " + shown;
}

//==============================================================================
// Small rules

float PitchEditorView::xAt (double t) const
{
    // Takes times on the edited time line, like those in mappedTimes, not the source times in the
    // notes. The result is not clamped, so a note outside the view gets an x outside the roll.
    // With the roll at x 50 and 800 wide, showing 20 s from 10 s, time 15 lands at 250.
    const double start = host.viewStart ? host.viewStart() : 0.0;
    const double length = host.viewLength ? host.viewLength() : 0.0;
    if (! (length > 0.0))
        return (float) rollArea.getX();
    return (float) (rollArea.getX() + rollArea.getWidth() * (t - start) / length);
}

double PitchEditorView::timeAtX (float x) const
{
    // The inverse of xAt, but held between 0 and the take's length, so a drag that leaves the roll
    // cannot produce a time outside the take. Without a take or a width the answer is 0.
    const double total = host.takeLength ? host.takeLength() : 0.0;
    if (! (total > 0.0) || rollArea.getWidth() < 1)
        return 0.0;
    const double start = host.viewStart ? host.viewStart() : 0.0;
    const double length = host.viewLength ? host.viewLength() : 0.0;
    return juce::jlimit (0.0, total, start + length * (x - rollArea.getX()) / rollArea.getWidth());
}

float PitchEditorView::yAt (double pitch) const
{
    // topPitch sits on the upper edge of the roll and y grows as the pitch falls: with topPitch 72
    // and rows of 20 pixels, pitch 70 is 40 pixels down.
    return (float) (rollArea.getY() + (topPitch - pitch) * rowHeight);
}

double PitchEditorView::gridPitch (double pitch) const { return notemodel::nearestGridPitch (pitch, grid.keyGrid); }

bool PitchEditorView::inKey (int note) const
{
    // Bit 0 stands for C, bit 11 for B. An empty mask means no key is set, and every note then
    // counts as inside. Adding 12 before the second remainder keeps negative note numbers in
    // range: -1 becomes 11.
    const unsigned mask = grid.keyGrid.noteMask & 0xFFFu;
    return mask == 0 || ((mask >> (((note % 12) + 12) % 12)) & 1u) != 0;
}

float PitchEditorView::editedCentre (const pitchanalysis::Note& note) const
{
    const auto* e = editOf (note.id);
    if (e == nullptr)
        return note.centerMidi;
    // The shift is added to the sung centre, and the centre correction pulls by a share of the
    // distance from the sung pitch to the grid, not from the shifted one. Sung at 60.4 with the
    // grid at 60, a shift of 100 cents and a correction of 50 %: 60.4 + 1.0 - 0.2 = 61.2.
    return (float) (note.centerMidi + e->pitchShiftCents / 100.0
                    + (gridPitch (note.centerMidi) - note.centerMidi) * e->centerCorrection / 100.0);
}

float PitchEditorView::shiftFor (const pitchanalysis::Note& note, double target) const
{
    const auto* e = editOf (note.id);
    // Solves editedCentre for the shift, so the note lands on the target with its centre
    // correction still in force. For 60.4 with a 50 % pull towards 60 and target 62, the shift is
    // 62 - 60.2, so 180 cents. Beyond two octaves the shift stops at the limit.
    const double correctionPart = e != nullptr ? (gridPitch (note.centerMidi) - note.centerMidi) * e->centerCorrection / 100.0 : 0.0;
    return (float) juce::jlimit (-2400.0, 2400.0, (target - (note.centerMidi + correctionPart)) * 100.0);
}

const TakeEdit::NoteEdit* PitchEditorView::editOf (int id) const
{
    // The binary search needs noteEdits sorted by id. The pointer leads into that vector, so
    // callers copy the edit before they call setNoteEdit. Null means the note has no edit.
    const auto it = std::lower_bound (edit.noteEdits.begin(), edit.noteEdits.end(), id,
                                      [] (const TakeEdit::NoteEdit& e, int wanted) { return e.id < wanted; });
    return it != edit.noteEdits.end() && it->id == id ? &*it : nullptr;
}

TakeEdit::NoteTime PitchEditorView::timeOf (int id) const
{
    // A note without a time edit yields a neutral one that already carries its id, so callers can
    // change it and hand it straight to setNoteTime. hasTime tells the two cases apart.
    for (const auto& t : edit.noteTimes)
        if (t.id == id)
            return t;
    TakeEdit::NoteTime neutral;
    neutral.id = id;
    return neutral;
}

bool PitchEditorView::hasTime (int id) const
{
    return std::any_of (edit.noteTimes.begin(), edit.noteTimes.end(), [id] (const TakeEdit::NoteTime& t) { return t.id == id; });
}

int PitchEditorView::indexOf (int id) const
{
    // The selection and the drag snapshots hold ids, because positions in notes can change with
    // each rebuild. An index from here is good only until the next rebuildNotes; -1 means the note
    // is gone.
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == id)
            return (int) i;
    return -1;
}

bool PitchEditorView::isSelected (int id) const { return std::find (selected.begin(), selected.end(), id) != selected.end(); }

const timestretch::Beats* PitchEditorView::usableBeats() const
{
    const auto* beats = host.beats ? host.beats() : nullptr;
    // Fewer than four beats or no positive period counts as no beat grid. The callers then do
    // without: drags move freely, the arrow keys use a fixed step and alignToBeat does nothing.
    return beats != nullptr && beats->times.size() >= 4 && beats->period > 0.0 ? beats : nullptr;
}

juce::String PitchEditorView::noteName (int n)
{
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((n % 12) + 12) % 12;
    // Taking off the pitch class first makes the division exact, also below zero. 61 has pitch
    // class 1, and 60 / 12 - 1 gives octave 4, so "C#4".
    const int octave = (n - pitchClass) / 12 - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

juce::String PitchEditorView::levelName (int level) { return juce::translate (levelNames[juce::jlimit (0, 2, level)]); }

//==============================================================================
// Hit testing

int PitchEditorView::noteAt (juce::Point<float> point) const
{
    if (! rollArea.toFloat().contains (point))
        return -1;
    // Goes from the last note to the first, so where two hit areas overlap the later note wins.
    for (int i = (int) notes.size() - 1; i >= 0; --i)
    {
        const auto& m = mappedTimes[(size_t) i];
        if (point.x < xAt (m.start) - 2.0f || point.x > xAt (m.end) + 4.0f)
            continue;
        // Tested against the edited centre, with some slack for thin rows: at a row height of 20
        // the pointer may be 12 pixels off, and at 9 the minimum of 6 applies.
        if (std::abs (point.y - yAt (editedCentre (notes[(size_t) i]))) <= std::max (6.0f, 0.6f * rowHeight))
            return i;
    }
    return -1;
}

PitchEditorView::Hit PitchEditorView::hitAt (juce::Point<int> point) const
{
    const std::pair<const juce::Rectangle<int>*, int> toolbar[] = { { &fixArea, fixButton },
                                                                    { &levelArea, levelButton },
                                                                    { &snapArea, snapSegment },
                                                                    { &semitonesArea, semitonesSegment },
                                                                    { &alignArea, alignButton } };
    for (const auto& [area, code] : toolbar)
        if (area->contains (point))
            return { code, -1 };
    // The three note buttons answer only while something is selected. Without a selection the same
    // spot falls through to the notes and the roll below.
    if (! selected.empty())
    {
        const std::pair<const juce::Rectangle<int>*, int> buttons[] = { { &splitArea, splitButton },
                                                                        { &joinArea, joinButton },
                                                                        { &asSungArea, asSungButton } };
        for (const auto& [area, code] : buttons)
            if (area->contains (point))
                return { code, -1 };
    }
    const int note = noteAt (point.toFloat());
    if (note >= 0)
    {
        const auto& m = mappedTimes[(size_t) note];
        const float x0 = xAt (m.start), x1 = xAt (m.end);
        const float right = x0 + std::max (x1 - x0, 3.0f);
        // The stretch handle reaches 5 pixels inwards from the right edge, and outwards only as
        // far as noteAt still finds the note. Notes narrower than 14 pixels have no handle, so
        // that they can still be grabbed and moved.
        if (right - x0 >= 14.0f && std::abs ((float) point.x - right) <= 5.0f)
            return { noteEnd, note };
        return { noteBody, note };
    }
    if (rollArea.contains (point))
        return { roll, -1 };
    return {};
}

//==============================================================================
// The selection

void PitchEditorView::setSelection (std::vector<int> ids)
{
    // The order of the ids is kept and matters, since the first one supplies the slider values.
    // Selecting is not an edit, so the host is not told.
    selected = std::move (ids);
    syncControls();
    repaint();
}

void PitchEditorView::selectAll()
{
    std::vector<int> ids;
    for (const auto& note : notes)
        ids.push_back (note.id);
    setSelection (std::move (ids));
}

//==============================================================================
// Edits by key and button

void PitchEditorView::beforeEditOnce()
{
    // mouseDown clears the flag, so a whole drag makes one beforeEdit call however many mouse
    // events it has, and a plain click on a note makes none.
    if (! undoPushed && host.beforeEdit)
        host.beforeEdit();
    undoPushed = true;
}

void PitchEditorView::moveSelected (float step, bool snapToKey)
{
    if (selected.empty() || analysis == nullptr)
        return;
    if (host.beforeEdit)
        host.beforeEdit();
    const double offset = grid.keyGrid.tuningOffset;
    const bool chromatic = (grid.keyGrid.noteMask & 0xFFFu) == 0;
    const int direction = step > 0.0f ? 1 : -1;
    for (const int id : selected)
    {
        const int index = indexOf (id);
        if (index < 0)
            continue;
        const auto& note = notes[(size_t) index];
        // Works without the tuning offset, so that rounding lands on whole note numbers even when
        // the song is tuned off standard pitch. The offset is added back to the target.
        const double e = editedCentre (note) - offset;
        double target;
        if (! snapToKey)
        {
            // Rounds before stepping, so an off-pitch note also ends on a semitone: from 60.3 one
            // step up goes to 61, from 60.6 to 62.
            target = offset + std::round (e) + step;
        }
        else
        {
            // Starts from the nearest grid note and walks on until a note of the key is met. In C
            // major, F (65) going up passes F# (66) and stops at G (67). Twelve tries cover a full
            // octave, so any key with at least one note is found.
            const double g = std::round (gridPitch (e + offset) - offset);
            target = offset + g + direction;
            if (! chromatic)
                for (int i = 0; i < 12 && ! inKey ((int) std::lround (target - offset)); ++i)
                    target += direction;
        }
        TakeEdit::NoteEdit changed;
        if (const auto* existing = editOf (id))
            changed = *existing;
        changed.id = id;
        changed.pitchShiftCents = shiftFor (note, target);
        edit.setNoteEdit (changed);
    }
    afterEdit();
}

void PitchEditorView::shiftSelectedBy (double seconds)
{
    std::vector<int> order;
    for (size_t i = 0; i < notes.size(); ++i)
        if (isSelected (notes[i].id))
            order.push_back ((int) i);
    // When moving later, the last note goes first, and when moving earlier, the first. limitShift
    // gets the edit as changed so far, so a selected neighbour has already moved on and does not
    // block the note behind it.
    if (seconds > 0.0)
        std::reverse (order.begin(), order.end());
    for (const int index : order)
    {
        auto t = timeOf (notes[(size_t) index].id);
        t.shiftMs = timestretch::limitShift (notes, edit, index, t.shiftMs + (float) (seconds * 1000.0));
        edit.setNoteTime (t);
    }
}

void PitchEditorView::resetSelected()
{
    if (selected.empty())
        return;
    if (host.beforeEdit)
        host.beforeEdit();
    for (const int id : selected)
    {
        // Both parts go back to neutral: the pitch and the six controls in one, the shift and the
        // stretch in the other. The notes stay selected, so the sliders have to be synced to the
        // neutral values below.
        TakeEdit::NoteEdit neutral;
        neutral.id = id;
        edit.setNoteEdit (neutral);
        TakeEdit::NoteTime still;
        still.id = id;
        edit.setNoteTime (still);
    }
    rebuildNotes();
    syncControls();
    if (host.edited)
        host.edited();
    repaint();
}

void PitchEditorView::toast (const juce::String& title, const juce::String& body)
{
    if (showToast)
        showToast (title, body);
    else
        StudioToast::show (StudioToast::Type::success, title, body, 5000, this);
}

void PitchEditorView::fixOffPitch()
{
    if (analysis == nullptr || notes.empty())
        return;
    if (host.beforeEdit)
        host.beforeEdit();
    // An empty selection means all notes, here for the count and in the call below, where the
    // empty list is passed on as it is.
    const int chosen = selected.empty() ? (int) notes.size() : (int) selected.size();
    outsideKey = notemodel::fixPitch (edit, notes, grid.keyGrid, (notemodel::FixLevel) fixLevel, selected);
    rebuildNotes();
    syncControls();
    if (host.edited)
        host.edited();
    repaint();

    // The notes left alone are part of the chosen count, so they are taken off the first number:
    // of 10 notes with 2 outside the key, the message says 8 pulled and 2 left as sung.
    const int left = (int) outsideKey.size();
    auto body = i18n::counted (chosen - left, TRANS ("%n% note pulled towards the key (%level%)."),
                               TRANS ("%n% notes pulled towards the key (%level%)."))
                    .replace ("%level%", levelName (fixLevel));
    if (left > 0)
        body << " "
             << i18n::counted (left,
                               TRANS ("%n% note sung outside the key was left as sung and is outlined in red: listen and move it if it is wrong."),
                               TRANS ("%n% notes sung outside the key were left as sung and are outlined in red: listen and move them if they are wrong."));
    toast (TRANS ("Fix off-pitch notes"), body);
}

juce::PopupMenu PitchEditorView::levelMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Item ids start at 1, because a popup menu returns 0 when it is closed without a choice.
    // setLevel turns 0 away and takes 1 off the others.
    menu.addItem (1, TRANS ("Gentle: centre 50 %, drift 15 %. Keeps the most of how it was sung"), true, fixLevel == 0);
    menu.addItem (2, TRANS ("Medium: centre 80 %, drift 30 %. On pitch, still natural"), true, fixLevel == 1);
    menu.addItem (3, TRANS ("Studio: centre 100 %, drift 60 %. Every note on the key"), true, fixLevel == 2);
    return menu;
}

void PitchEditorView::setLevel (int itemId)
{
    if (itemId < 1 || itemId > 3)
        return;
    // Only remembers the level for the next fixOffPitch; notes already fixed keep their values.
    fixLevel = itemId - 1;
    repaint();
}

void PitchEditorView::chooseLevel()
{
    // The menu answers later, when the view may already be gone, so the callback checks a safe
    // pointer instead of using this.
    juce::Component::SafePointer<PitchEditorView> self (this);
    levelMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (levelArea)),
                               [self] (int result)
                               {
                                   if (self != nullptr)
                                       self->setLevel (result);
                               });
}

void PitchEditorView::alignToBeat()
{
    const auto* beats = usableBeats();
    if (selected.empty() || analysis == nullptr || beats == nullptr)
        return;
    if (host.beforeEdit)
        host.beforeEdit();
    const auto& times = beats->times;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (! isSelected (notes[i].id))
            continue;
        auto t = timeOf (notes[i].id);
        // The start as it sounds now, with the note's own shift included, so aligning a second
        // time starts from where the first one put it.
        const double at = notes[i].start + t.shiftMs / 1000.0;
        // Finds the two beats around the start; this needs the beat times in rising order. A start
        // before the first beat, or at or after the last, has no full interval around it and stays
        // where it is.
        const auto next = std::upper_bound (times.begin(), times.end(), at);
        if (next == times.begin() || next == times.end())
            continue;
        const double before = *(next - 1), interval = *next - before;
        if (! (interval > 0.0))
            continue;
        const double quarter = interval / 4.0;
        // Snaps to the nearest quarter of this very interval, so it follows an uneven tempo.
        // Between beats at 10.0 and 10.5 a start at 10.20 is 1.6 quarters in, rounds to 2 and
        // moves to 10.25, so 50 ms later.
        const double snapped = before + std::round ((at - before) / quarter) * quarter;
        t.shiftMs = timestretch::limitShift (notes, edit, (int) i, t.shiftMs + (float) ((snapped - at) * 1000.0));
        edit.setNoteTime (t);
    }
    afterEdit();
}

void PitchEditorView::splitSelected()
{
    if (analysis == nullptr || selected.size() != 1)
        return;
    const int index = indexOf (selected.front());
    if (index < 0)
        return;
    const auto& note = notes[(size_t) index];
    // The playhead runs on edited time, while the note's bounds and the split point are source
    // times, hence toSource. The playhead counts only if it leaves 30 ms on both sides; otherwise
    // the note is split in the middle.
    double t = host.playhead ? toSource (host.playhead()) : 0.0;
    if (! (t > note.start + 0.03 && t < note.end - 0.03))
        t = (note.start + note.end) / 2.0;
    if (host.beforeEdit)
        host.beforeEdit();
    notemodel::splitNoteAt (edit, *analysis, t);
    rebuildNotes();
    selected.clear();
    syncControls();
    if (host.edited)
        host.edited();
    repaint();
}

void PitchEditorView::joinSelected()
{
    if (analysis == nullptr || selected.empty())
        return;
    auto ids = selected;
    // Ids are used as start times in milliseconds further down, so sorting them puts the notes in
    // time order.
    std::sort (ids.begin(), ids.end());
    if (host.beforeEdit)
        host.beforeEdit();
    if (ids.size() == 1)
        notemodel::mergeWithPrevious (edit, *analysis, ids.front());
    else
        for (size_t i = ids.size() - 1; i >= 1; --i)
            notemodel::mergeWithPrevious (edit, *analysis, ids[i]);
    rebuildNotes();
    selected.clear();
    const double firstStart = ids.front() / 1000.0;
    // Looks for the note that now covers the first start, since after a single join the merged
    // note begins earlier. The 10 ms allow for ids being whole milliseconds.
    for (const auto& note : notes)
        if (note.start <= firstStart + 0.01 && note.end > firstStart)
        {
            selected.push_back (note.id);
            break;
        }
    syncControls();
    if (host.edited)
        host.edited();
    repaint();
}

//==============================================================================
// Mouse

void PitchEditorView::takeSnapshots()
{
    // Drags are always computed from these start values and not from the previous mouse event, so
    // snapping and limits do not build up along the way, and going back to the start restores the
    // note.
    dragStartPitches.clear();
    dragStartTimes.clear();
    for (const int id : selected)
    {
        const int index = indexOf (id);
        if (index < 0)
            continue;
        dragStartPitches.emplace_back (id, editedCentre (notes[(size_t) index]));
        dragStartTimes.emplace_back (id, timeOf (id));
    }
}

void PitchEditorView::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();
    dragged = false;
    undoPushed = false;
    dragMode = DragMode::none;
    pressPoint = e.getPosition();

    const auto hit = hitAt (e.getPosition());
    switch (hit.code)
    {
        // The buttons act on the press and leave dragMode at none, so moving the mouse afterwards
        // does nothing.
        case fixButton: fixOffPitch(); return;
        case levelButton: chooseLevel(); return;
        case snapSegment: snapMode = 0; repaint(); return;
        case semitonesSegment: snapMode = 1; repaint(); return;
        case alignButton: alignToBeat(); return;
        case splitButton: splitSelected(); return;
        case joinButton: joinSelected(); return;
        case asSungButton: resetSelected(); return;
        case noteBody:
        case noteEnd:
        {
            pressedNote = hit.note;
            // Kept as a copy because each drag step rebuilds mappedTimes, while the distance moved
            // is measured from where the note was at the press.
            pressedMapped = mappedTimes[(size_t) hit.note];
            // Off the handle it is still open whether pitch or time will be dragged; mouseDrag
            // decides that from the first clear movement.
            dragMode = hit.code == noteEnd ? DragMode::stretch : DragMode::pressed;
            const int id = notes[(size_t) hit.note].id;
            if (commandOrShift (e.mods))
            {
                auto ids = selected;
                const auto it = std::find (ids.begin(), ids.end(), id);
                if (it != ids.end())
                    ids.erase (it);
                else
                    ids.push_back (id);
                setSelection (std::move (ids));
            }
            else if (! isSelected (id))
            {
                setSelection ({ id });
            }
            // Has to follow the selection change above, because it stores the start values of the
            // notes selected now.
            takeSnapshots();
            return;
        }
        case roll:
            dragMode = DragMode::range;
            rangeAnchor = rangeNow = timeAtX ((float) e.x);
            return;
        default: return;
    }
}

void PitchEditorView::dragPitch (const juce::MouseEvent& e)
{
    const double delta = (pressPoint.y - e.y) / (double) rowHeight;
    const double offset = grid.keyGrid.tuningOffset;
    for (const auto& [id, startCentre] : dragStartPitches)
    {
        const int index = indexOf (id);
        if (index < 0)
            continue;
        const double raw = startCentre + delta;
        // Alt gives free movement to the cent, snapMode 1 whole semitones, otherwise the key
        // decides. Dragging up 50 pixels at a row height of 20 adds 2.5: from 60.2 that is 62.7,
        // which stays 62.7 with Alt and becomes 63 on semitones.
        const double target = e.mods.isAltDown() ? std::round (raw * 100.0) / 100.0
                              : snapMode == 1    ? offset + std::round (raw - offset)
                                                 : gridPitch (raw);
        TakeEdit::NoteEdit changed;
        if (const auto* existing = editOf (id))
            changed = *existing;
        changed.id = id;
        changed.pitchShiftCents = shiftFor (notes[(size_t) index], target);
        edit.setNoteEdit (changed);
    }
}

void PitchEditorView::dragTime (const juce::MouseEvent& e, bool stretch)
{
    double delta = timeAtX ((float) e.x) - timeAtX ((float) pressPoint.x);
    const auto* beats = e.mods.isAltDown() ? nullptr : usableBeats();
    // Puts the selected notes back to their start times first, so that the limits below are
    // measured from the start of the drag and not from the last step.
    for (const auto& [id, time] : dragStartTimes)
        edit.setNoteTime (time);

    if (! stretch)
    {
        // Only the pressed note's start is snapped. The others move by the same distance and keep
        // their spacing, unless a limit stops one of them.
        if (beats != nullptr)
            delta = timestretch::snap (*beats, pressedMapped.start + delta, 4) - pressedMapped.start;
        std::vector<int> order;
        for (size_t i = 0; i < notes.size(); ++i)
            if (isSelected (notes[i].id))
                order.push_back ((int) i);
        // The same order as in shiftSelectedBy: the note that leads the movement goes first.
        if (delta > 0.0)
            std::reverse (order.begin(), order.end());
        for (const int index : order)
        {
            const int id = notes[(size_t) index].id;
            auto start = timeOf (id);
            for (const auto& [snapId, snapTime] : dragStartTimes)
                if (snapId == id)
                    start = snapTime;
            start.shiftMs = timestretch::limitShift (notes, edit, index, start.shiftMs + (float) (delta * 1000.0));
            edit.setNoteTime (start);
        }
        return;
    }

    // Stretching changes only the pressed note, even when several are selected.
    if (pressedNote < 0 || pressedNote >= (int) notes.size())
        return;
    const auto& note = notes[(size_t) pressedNote];
    double newEnd = pressedMapped.end + delta;
    if (beats != nullptr)
        newEnd = timestretch::snap (*beats, newEnd, 4);
    const double sourceLength = note.end - note.start;
    if (sourceLength > 0.0)
    {
        auto t = timeOf (note.id);
        // The stretch is the new edited length divided by the sung length: a note of 0.5 s that
        // starts at 2.0 and is pulled to end at 2.75 gets 1.5, before the limit is applied.
        t.stretch = timestretch::limitStretch (notes, edit, pressedNote, (float) ((newEnd - pressedMapped.start) / sourceLength));
        edit.setNoteTime (t);
    }
}

void PitchEditorView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == DragMode::none)
        return;
    const int dx = std::abs (e.x - pressPoint.x), dy = std::abs (e.y - pressPoint.y);

    if (dragMode == DragMode::range)
    {
        rangeNow = timeAtX ((float) e.x);
        // Less than 4 pixels sideways still counts as a click, which mouseUp turns into a seek.
        // Once the band has begun it may shrink again without ending.
        if (! dragged && dx < 4)
            return;
        dragged = true;
        const double lo = std::min (rangeAnchor, rangeNow), hi = std::max (rangeAnchor, rangeNow);
        std::vector<int> ids;
        // A note is taken as soon as it overlaps the band in time, whatever its pitch. The
        // selection is replaced with each move, so notes that the band leaves drop out again.
        for (size_t i = 0; i < notes.size(); ++i)
            if (mappedTimes[i].start < hi && mappedTimes[i].end > lo)
                ids.push_back (notes[i].id);
        setSelection (std::move (ids));
        return;
    }

    if (! dragged)
    {
        if (dx <= 3 && dy < 4)
            return;
        dragged = true;
        // The direction is chosen once and holds until the button is released. The larger distance
        // wins and a tie goes to pitch, so 5 by 5 pixels drags the pitch.
        if (dragMode == DragMode::pressed)
            dragMode = dy < dx ? DragMode::time : DragMode::pitch;
    }
    if (analysis == nullptr)
        return;
    beforeEditOnce();
    if (dragMode == DragMode::pitch)
        dragPitch (e);
    else
        dragTime (e, dragMode == DragMode::stretch);
    afterEdit();
}

void PitchEditorView::mouseUp (const juce::MouseEvent& e)
{
    if (! dragged)
    {
        // A click on the empty roll clears the selection and moves the playhead there. A click on
        // a note narrows the selection to it, unless Shift or Command was held, because mouseDown
        // has then already toggled it.
        if (dragMode == DragMode::range)
        {
            setSelection ({});
            if (host.seek)
                host.seek (timeAtX ((float) e.x));
        }
        else if ((dragMode == DragMode::pressed || dragMode == DragMode::stretch) && ! commandOrShift (e.mods))
        {
            const int note = noteAt (e.position);
            if (note >= 0)
                setSelection ({ notes[(size_t) note].id });
        }
    }
    const bool wasRange = dragMode == DragMode::range;
    dragMode = DragMode::none;
    if (wasRange)
        repaint();
}

void PitchEditorView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int note = noteAt (e.position);
    // Starts a tenth of a second before the note's lead-in, so its onset can be heard, but not
    // before the start of the take.
    if (note >= 0 && host.seek)
        host.seek (std::max (0.0, mappedTimes[(size_t) note].leadStart - 0.1));
}

void PitchEditorView::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitAt (e.getPosition());
    // Only the body of a note counts as hovering over it, so on the stretch handle there is no
    // tooltip. The early return below spares a repaint while the pointer stays on the same thing.
    const int note = hit.code == noteBody ? hit.note : -1;
    if (hit.code == hover.code && note == hover.note)
        return;
    hover = { hit.code, note };
    switch (hit.code)
    {
        case noteBody: setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case noteEnd: setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case nothing:
        case roll: setMouseCursor (juce::MouseCursor::NormalCursor); break;
        default: setMouseCursor (juce::MouseCursor::PointingHandCursor); break;
    }
    juce::String tip;
    if (note >= 0)
    {
        const auto& n = notes[(size_t) note];
        const float centreNow = editedCentre (n);
        // Names the grid note nearest to the edited pitch. The tuning offset is taken off first,
        // so the name stays right in a song tuned off standard pitch.
        const int index = (int) std::lround (gridPitch (centreNow) - grid.keyGrid.tuningOffset);
        const float cents = notemodel::offGridCents (n, editOf (n.id), grid.keyGrid);
        tip = noteName (index) + "  " + (cents >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (cents)).replace ("-", takepanels::minus)
              + " " + TRANS ("cents");
        if (hasTime (n.id))
        {
            const auto t = timeOf (n.id);
            tip << "\n"
                << TRANS ("Moved %ms% ms, length %pct% %")
                       .replace ("%ms%", signedWhole (t.shiftMs, true))
                       .replace ("%pct%", juce::String (juce::roundToInt (t.stretch * 100.0f)));
        }
    }
    setTooltip (tip);
    repaint();
}

void PitchEditorView::mouseExit (const juce::MouseEvent&)
{
    hover = {};
    repaint();
}

void PitchEditorView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! rollArea.contains (e.getPosition()) && ! gutterArea.contains (e.getPosition()))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    if (e.mods.isCommandDown() || e.mods.isCtrlDown())
    {
        if (host.zoomAround)
        {
            const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
            // Zooms around the time under the pointer, by a factor that doubles for each half unit
            // of wheel: 0.5 gives 2, and -0.5 gives one half, so equal turns back and forth cancel
            // out.
            host.zoomAround (timeAtX ((float) e.x), std::pow (2.0, 2.0 * delta));
        }
        return;
    }
    if (! e.mods.isShiftDown() && std::abs (wheel.deltaY) >= std::abs (wheel.deltaX))
    {
        const float v = visibleSemitones();
        // Scrolls in pitch only if the range is taller than the view. Otherwise the same wheel
        // movement falls through and scrolls in time, as it does with Shift.
        if (pitchHi - pitchLo > v)
        {
            topPitch = juce::jlimit (pitchLo + v, pitchHi, topPitch + 8.0f * wheel.deltaY);
            repaint();
            return;
        }
    }
    const double total = host.takeLength ? host.takeLength() : 0.0;
    const double length = host.viewLength ? host.viewLength() : 0.0;
    // Nothing to scroll when the view already holds the whole take; the tiny margin absorbs
    // rounding in the lengths.
    if (length >= total - 1.0e-9 || ! host.setView)
        return;
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    const double start = host.viewStart ? host.viewStart() : 0.0;
    // The step is a share of the visible length, so it feels the same at every zoom: with 10 s
    // visible, 0.25 moves 2.5 s, and half of that while the wheel is coasting.
    host.setView (start - length * delta * (wheel.isInertial ? 0.5 : 1.0), length);
}

void PitchEditorView::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (scale > 0.0f && host.zoomAround)
        host.zoomAround (timeAtX ((float) e.x), scale);
}

//==============================================================================
// Keys

bool PitchEditorView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool plain = ! mods.isAnyModifierKeyDown();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const float step = code == juce::KeyPress::upKey ? 1.0f : -1.0f;
        if (plain)
            moveSelected (step, true);
        else if (mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
            moveSelected (step, false);
        else
            return false;
        // Without a selection moveSelected has done nothing, so the key is reported as unused and
        // can go on to the parent.
        return ! selected.empty();
    }
    if ((code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) && ! selected.empty())
    {
        if (analysis == nullptr)
            return true;
        const auto* beats = usableBeats();
        // Alt gives a fine step of 5 ms. Otherwise it is a quarter of the average beat, 0.125 s at
        // a period of 0.5, or 20 ms without beats. The note moves by this amount and is not
        // snapped to the beat.
        double step = mods.isAltDown() ? 0.005 : beats != nullptr ? beats->period / 4.0 : 0.02;
        if (code == juce::KeyPress::leftKey)
            step = -step;
        if (host.beforeEdit)
            host.beforeEdit();
        shiftSelectedBy (step);
        afterEdit();
        return true;
    }
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) && plain && ! selected.empty())
    {
        resetSelected();
        return true;
    }
    if (mods == juce::ModifierKeys (juce::ModifierKeys::commandModifier) && (code == 'a' || code == 'A'))
    {
        selectAll();
        return true;
    }
    // With nothing selected Escape is not consumed, so that a parent can still use it.
    if (code == juce::KeyPress::escapeKey && plain && ! selected.empty())
    {
        setSelection ({});
        return true;
    }
    return false;
}
