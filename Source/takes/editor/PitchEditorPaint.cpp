// The pitch view's layout and painting: the toolbar strip, the pitch labels and the piano
// roll (key rows, the backing, beats, notes, the two curves, the range and the playhead)
// and the controls panel. The rectangles laid out here are the hit areas too.
#include "takes/editor/PitchEditorView.h"
#include "takes/editor/PanelRules.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "takes/render/BeatGrid.h"
#include "takes/render/PitchAnalysis.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"

#include <cmath>

using takeeditorpaint::font;
using takeeditorpaint::withAlphaByte;

namespace
{
// Measures in the same bold 12.5 font the toolbar texts are drawn with; another size here would
// make the laid-out buttons too narrow or too wide.
int boldWidth (const juce::String& text) { return ModernLookAndFeel::textWidth (text, 12.5f, true); }

// Takes up to `amount` from the left of what remains of a row.
juce::Rectangle<int> takeFrom (juce::Rectangle<int>& row, int amount)
{
    // The clamp means a row that has run out gives empty rectangles rather than negative widths,
    // which the painting then skips.
    return row.removeFromLeft (juce::jlimit (0, std::max (0, row.getWidth()), amount));
}

juce::String helpText (bool liveTuned)
{
    auto text = TRANS ("Click a note to change it, drag across the roll to pick several. Drag a note up or down to move it (Alt: free, in cents). Up / Down: one note of the key, with Shift: one semitone. Delete: back to as sung. Fix off-pitch notes works on the picked notes, or on every note when none is picked.")
                + " "
                + TRANS ("Drag a note sideways to move it in time, its right edge to make it longer or shorter: it snaps to a quarter of the beat (Alt: free); the pitch stays.");
    if (liveTuned)
        text << " "
             << TRANS ("This take was sung with live Tune. Once a note is edited, live Tune is replaced by these edits for the whole take: use Fix off-pitch notes to tune it all.");
    return text;
}
} // namespace

//==============================================================================
// Layout

void PitchEditorView::resized()
{
    // Lays out the toolbar from the left, the controls at the bottom and the roll in between.
    // Sizes are clamped at zero, so a very small view loses its later toolbar items first and
    // yields empty areas.
    const int w = std::max (0, getWidth()), h = std::max (0, getHeight());
    const int s = std::min (h, 40);
    topStrip = { 0, 0, w, s };

    juce::Rectangle<int> row (0, 5, w, std::max (s - 10, 0));
    // 49 px beside the text hold the 14 px icon, the 7 px gap and 14 px of margin at each side.
    // drawToolButton caps its content at the width less 16, so a text of 100 px gets a 149 px
    // button and its 121 px of content stays uncut.
    fixArea = takeFrom (row, boldWidth (TRANS ("Fix off-pitch notes")) + 49);
    takeFrom (row, 8);
    // Measured with one fixed level name instead of the current one, so choosing another level
    // doesn't shift everything to its right.
    levelArea = takeFrom (row, boldWidth (TRANS ("Level: %level%").replace ("%level%", levelName (2))) + 63);
    takeFrom (row, 14);
    // Both segments get the width of the longer text and no gap between them, since they are
    // painted inside one shared outline.
    const int segment = std::max (boldWidth (TRANS ("Snap to key")), boldWidth (TRANS ("Semitones"))) + 35;
    snapArea = takeFrom (row, segment);
    semitonesArea = takeFrom (row, segment);
    takeFrom (row, 14);
    alignArea = takeFrom (row, boldWidth (TRANS ("Align to the beat")) + 49);
    takeFrom (row, 14);
    infoArea = row;

    // The controls get at most 96 px, and only what the toolbar leaves. In a view 400 px high the
    // toolbar takes 40, the controls start at 304 and the roll gets 400 - 40 - 96 - 6 = 258 px.
    const int c = std::max (0, std::min (h - s, 96));
    controlsArea = { 0, h - c, w, c };
    const int r = std::max (h - s - c - 6, 0);
    gutterArea = { 0, s, std::min (w, 46), r };
    rollArea = { gutterArea.getWidth(), s, w - gutterArea.getWidth(), r };

    // Inside margins of 12 px at the sides and 8 px above and below, a button column of up to 190
    // px stands at the right and three slider columns share the rest. For a width of 600: a = 576,
    // columnX = 398, slidersWidth = 372, k = 124 and each slider is 112 px wide.
    const int a = std::max (w - 24, 0), H = std::max (c - 16, 0), y0 = h - c + 8;
    const int b = std::min (a, 190);
    const int columnX = 12 + a - b;
    const int slidersWidth = a - b - std::min (a - b, 14);
    const int k = slidersWidth / 3;
    const int sliderWidth = std::max (k, 12) - 12;
    const int half = H / 2;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
        {
            // Two rows of three, numbered row by row; paintControls uses the same index for
            // controlText. A slider starts 18 px below the top of its cell, leaving room for the
            // label, and with the full 40 px per row it ends exactly at the cell's bottom.
            const int index = j * 3 + i;
            labelAreas[(size_t) index] = { 18 + i * k, y0 + j * half, sliderWidth, half };
            sliders[(size_t) index].setBounds (18 + i * k, y0 + j * half + 18, sliderWidth, 22);
        }
    // A third of the height after two gaps of 4 px: 80 px gives three buttons of 24 px.
    const int e = std::max (0, (H - 8) / 3);
    int y = y0, left = H;
    // Each call moves y down and uses up some of the height left, so the calls must run from top
    // to bottom. When the height runs out the later buttons become empty.
    const auto button = [&] (int gap)
    {
        const int g = std::min (left, gap);
        y += g;
        left -= g;
        const int height = std::min (left, e);
        juce::Rectangle<int> area (columnX, y, b, std::max (0, height));
        y += std::max (0, height);
        left -= std::max (0, height);
        return area;
    };
    splitArea = button (0);
    joinArea = button (4);
    asSungArea = button (4);

    fitPitchRange();
}

//==============================================================================
// Painting

void PitchEditorView::drawToolButton (juce::Graphics& g, juce::Rectangle<int> area, int iconId, const juce::String& text,
                                      bool hovered, juce::Colour accent, bool filled, bool enabled) const
{
    // The layout hands out empty areas when the view is too narrow; such a button isn't drawn at
    // all.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const auto& p = lookAndFeel.getPalette();
    const auto r = area.toFloat();
    const bool hot = hovered && enabled;
    if (filled)
        g.setColour (withAlphaByte (accent, ! enabled ? 89 : hot ? 242 : 217));
    else
        g.setColour (hot ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (r, 7.0f);
    if (filled)
        g.setColour (withAlphaByte (accent, enabled ? 255 : 102));
    else
        g.setColour (hot ? withAlphaByte (accent, 178) : p.comboBorder);
    // The half pixel inset keeps the whole 1 px outline inside the area.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 7.0f, 1.0f);

    auto ink = filled ? p.onAccent : hovered ? accent : p.textPrimary;
    if (! enabled)
        ink = withAlphaByte (ink, 115);
    // Icon (14) and gap (7) make the 21 px. At least 8 px stay free at each side, and when space
    // is short the text is the first part to shrink, then the gap, then the icon.
    const int contentWidth = std::min (boldWidth (text) + 21, area.getWidth() - 16);
    if (contentWidth <= 0)
        return;
    const int x0 = area.getX() + (area.getWidth() - contentWidth) / 2;
    const int iconBox = std::min (contentWidth, 14);
    const juce::Rectangle<int> box (x0, area.getY(), iconBox, area.getHeight());
    takeeditorpaint::icon (g, iconId, box.toFloat().withSizeKeepingCentre (14.0f, 14.0f), ink);
    const int gap = std::min (contentWidth - iconBox, 7);
    g.setColour (ink);
    g.setFont (font (12.5f, true));
    g.drawText (text, juce::Rectangle<int> (x0 + iconBox + gap, area.getY(), contentWidth - iconBox - gap, area.getHeight()),
                juce::Justification::centredLeft, false);
}

void PitchEditorView::paintToolbar (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The notes alone don't decide: without an analysis the fix button is greyed too.
    const bool hasNotes = analysis != nullptr && ! notes.empty();
    drawToolButton (g, fixArea, StudioIcons::wand, TRANS ("Fix off-pitch notes"), hover.code == fixButton, p.accentGreen, true,
                    hasNotes);
    drawToolButton (g, levelArea, StudioIcons::chevronDown, TRANS ("Level: %level%").replace ("%level%", levelName (fixLevel)),
                    hover.code == levelButton, p.accentBlue, false, true);

    // The snap switch: two segments in one outline.
    const std::pair<juce::Rectangle<int>, int> segments[] = { { snapArea, 0 }, { semitonesArea, 1 } };
    // The segments are filled as plain rectangles; the rounded outline for the pair is drawn over
    // them afterwards.
    for (const auto& [area, mode] : segments)
    {
        if (area.isEmpty())
            continue;
        const bool current = snapMode == mode;
        const bool hot = hover.code == (mode == 0 ? snapSegment : semitonesSegment);
        g.setColour (current ? withAlphaByte (p.accentBlue, 46) : hot ? p.controlHover : p.comboBg);
        g.fillRect (area);
        g.setColour (current ? p.accentBlue : p.textSecondary);
        g.setFont (font (12.5f, true));
        g.drawText (mode == 0 ? TRANS ("Snap to key") : TRANS ("Semitones"), area.reduced (6, 0), juce::Justification::centred, false);
    }
    const auto both = snapArea.getUnion (semitonesArea).toFloat();
    if (! both.isEmpty())
    {
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (both.reduced (0.5f), 7.0f, 1.0f);
        // The divider sits on the left edge of the second segment, so it is drawn only when that
        // segment got some width.
        if (! semitonesArea.isEmpty())
            g.fillRect ((float) semitonesArea.getX(), (float) semitonesArea.getY() + 1.0f, 1.0f, (float) semitonesArea.getHeight() - 2.0f);
    }

    // Aligning needs all three: an analysis, at least one picked note and usable beats.
    drawToolButton (g, alignArea, StudioIcons::music, TRANS ("Align to the beat"), hover.code == alignButton, p.accentBlue, false,
                    analysis != nullptr && ! selected.empty() && usableBeats() != nullptr);

    // The info line: key, tempo and status.
    if (infoArea.isEmpty())
        return;
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    // The line is put together from the back: the tempo goes in front of the status and the key in
    // front of both, giving key, tempo, status. A part that is missing takes its dot with it. A
    // beat period of 0.5 s reads 120 BPM.
    juce::String text = statusText;
    if (const auto* beats = usableBeats())
    {
        const auto tempo = juce::String (juce::roundToInt (60.0 / beats->period)) + " BPM";
        text = text.isNotEmpty() ? tempo + dot + text : tempo;
    }
    if (grid.keyName.isNotEmpty())
    {
        const auto key = TRANS ("Key %key%").replace ("%key%", grid.keyName);
        text = text.isNotEmpty() ? key + dot + text : key;
    }
    auto area = infoArea;
    // A negative progress means there is none to show. From 0 on, the loader icon takes 22 px off
    // the local copy of the area; infoArea keeps its size.
    if (statusProgress >= 0.0f)
    {
        const auto box = takeFrom (area, 16);
        takeeditorpaint::icon (g, StudioIcons::loader, box.toFloat().withSizeKeepingCentre (14.0f, 14.0f), p.accentBlue);
        takeFrom (area, 6);
    }
    g.setColour (statusIsError ? p.accentRed : p.textSecondary);
    g.setFont (font (12.0f, false));
    // Laid out word by word in the area's width: a long status (a Vietnamese sentence in
    // a narrow toolbar) breaks onto its second line and ends in an ellipsis there instead
    // of running past the view's edge.
    auto layout = takepanels::wrapped (text, font (12.0f, false), statusIsError ? p.accentRed : p.textSecondary,
                                       (float) area.getWidth());
    if (layout.getNumLines() > 2)
    {
        juce::String shown;
        // The text is rebuilt word by word until the next word would need a third line. If not
        // even the first word fits, only the dots are shown.
        const auto lines = juce::StringArray::fromTokens (text, " ", "");
        for (const auto& word : lines)
        {
            // The dots are part of every trial, so adding them at the end can't push the accepted
            // text onto a third line.
            const auto tryText = (shown.isEmpty() ? word : shown + " " + word) + juce::String ("...");
            if (takepanels::wrapped (tryText, font (12.0f, false), {}, (float) area.getWidth()).getNumLines() > 2)
                break;
            shown = shown.isEmpty() ? word : shown + " " + word;
        }
        layout = takepanels::wrapped (shown + juce::String ("..."), font (12.0f, false),
                                      statusIsError ? p.accentRed : p.textSecondary, (float) area.getWidth());
    }
    const float height = layout.getHeight();
    // Centres the text block vertically; its box is never taller than the area.
    const auto box = area.toFloat().withSizeKeepingCentre ((float) area.getWidth(), std::min (height, (float) area.getHeight()));
    // Right-aligned: each line is moved to the right edge of the area.
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        // getLine returns a reference, so the shift changes the layout itself. A line ending at
        // 180 px in an area of 200 moves 20 px to the right.
        auto& line = layout.getLine (i);
        const auto range = line.getLineBoundsX();
        line.lineOrigin.x += (float) area.getWidth() - range.getEnd();
    }
    layout.draw (g, box);
}

void PitchEditorView::paintRollBack (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (rollArea.toFloat(), 8.0f);
    // Also guards the division by rowHeight below.
    if (rowHeight <= 0.0f)
        return;

    const float offset = grid.keyGrid.tuningOffset;
    // Goes one row beyond both ends so that partly visible rows are painted as well. With topPitch
    // 72.5, a height of 240 and rows of 12 px the visible range ends at 52.5, and the loop runs
    // from 73 down to 51.
    const int first = (int) std::floor (topPitch) + 1;
    const int last = (int) std::floor (topPitch - rollArea.getHeight() / rowHeight) - 1;
    for (int pitch = first; pitch >= last; --pitch)
    {
        // Rows are shifted by the key grid's tuning offset, whereas the sung curve is drawn at its
        // absolute pitch. A song tuned away from 440 Hz therefore still has its notes in the
        // middle of the rows.
        const float yc = yAt (pitch + offset);
        // The remainder of a negative number is negative in C++, hence the second step: -1 gives
        // 11, and 60 gives 0, a C.
        const bool isC = ((pitch % 12) + 12) % 12 == 0;
        const bool keyRow = inKey (pitch);
        if (! keyRow)
        {
            g.setColour (withAlphaByte (p.windowBgBottom, 89));
            g.fillRect (juce::Rectangle<float> ((float) rollArea.getX(), yc - rowHeight / 2.0f, (float) rollArea.getWidth(), rowHeight));
        }
        g.setColour (withAlphaByte (p.comboBorder, isC ? 178 : 64));
        // The cast puts the line on a whole pixel, which keeps it sharp at fractional row heights.
        g.fillRect ((float) rollArea.getX(), (float) (int) (yc + rowHeight / 2.0f), (float) rollArea.getWidth(), 1.0f);

        // Only rows that lie fully in the roll, give or take a pixel, get a name; one at the edge
        // would be cut through.
        const bool inside = yc - rowHeight / 2.0f >= rollArea.getY() - 1.0f
                            && yc + rowHeight / 2.0f <= rollArea.getBottom() + 1.0f;
        // With rows under 10 px only the Cs and the notes of the key are named. The gutter must be
        // wider than 8 px because the label leaves 4 px free at each side.
        if (inside && (isC || keyRow || rowHeight >= 10.0f) && gutterArea.getWidth() > 8)
        {
            g.setColour (isC ? p.textPrimary : keyRow ? withAlphaByte (p.textPrimary, 204) : p.textMuted);
            g.setFont (font (std::min (rowHeight, 11.0f), isC));
            g.drawText (noteName (pitch),
                        juce::Rectangle<int> (gutterArea.getX() + 4, (int) (yc - rowHeight / 2.0f), gutterArea.getWidth() - 8,
                                              (int) std::ceil (rowHeight)),
                        juce::Justification::centredRight, false);
        }
    }
}

// Takes one sample per pixel column, so the length of the paths follows the width of the roll and
// not the length of the take. Both paths are cleared first and stay empty when there is nothing to
// draw.
void PitchEditorView::buildCurves (juce::Path& sung, juce::Path& tuned) const
{
    sung.clear();
    tuned.clear();
    if (analysis == nullptr || analysis->frames.empty() || rollArea.getWidth() <= 0)
        return;
    const auto& frames = analysis->frames;
    const int lastFrame = (int) frames.size() - 1;
    bool sungOpen = false, tunedOpen = false;
    for (int x = rollArea.getX(); x < rollArea.getRight(); ++x)
    {
        // The column's time on the view is mapped back to the recording's own time before the
        // frame is looked up, because the frames are indexed in source time.
        const double source = toSource (timeAtX ((float) x));
        const int frame = juce::jlimit (0, lastFrame, (int) std::lround (source / pitchanalysis::frameSeconds));
        const float hz = frames[(size_t) frame].hz;
        // Written as a negation so that NaN counts as unvoiced too. An unvoiced frame ends both
        // lines, and the next voiced one starts new sub-paths instead of bridging the gap.
        if (! (hz > 0.0f))
        {
            sungOpen = tunedOpen = false;
            continue;
        }
        // Converts to semitone numbers with A at 440 Hz as 69; 880 Hz gives 81.
        const double pitch = 12.0 * std::log2 (hz / 440.0) + 69.0;
        const juce::Point<float> point ((float) x, yAt (pitch));
        if (sungOpen)
            sung.lineTo (point);
        else
            sung.startNewSubPath (point);
        sungOpen = true;

        // The correction list may be shorter than the frames; frames beyond its end count as
        // uncorrected.
        const float cents = frame < (int) correction.size() ? correction[(size_t) frame] : 0.0f;
        if (std::abs (cents) > 0.5f)
        {
            // Cents are hundredths of a row: a sung 69.4 with a correction of -40 is drawn at
            // 69.0. Where the correction is half a cent or less the tuned line breaks off and only
            // the sung one shows.
            const juce::Point<float> moved ((float) x, yAt (pitch + cents / 100.0));
            if (tunedOpen)
                tuned.lineTo (moved);
            else
                tuned.startNewSubPath (moved);
            tunedOpen = true;
        }
        else
        {
            tunedOpen = false;
        }
    }
}

void PitchEditorView::paintNotes (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // Taken over all notes, including those out of view, so block heights don't change while
    // scrolling.
    float loudest = -200.0f;
    for (const auto& note : notes)
        loudest = std::max (loudest, note.levelDb);

    // The blocks of one colour are filled as one path, and their outlines of one colour
    // and thickness stroked as one: a take of hundreds of notes is a handful of fills
    // instead of two for every note. Notes do not overlap in time, so the blocks look the
    // same as when each is filled and outlined in turn; the marks on top of the blocks
    // (the old place, the stretch handle, the cents) are drawn after all of them.
    struct Batch
    {
        juce::Colour colour;
        float thickness = 0.0f;
        juce::Path path;
    };
    std::vector<Batch> fills, outlines;
    const auto batchFor = [] (std::vector<Batch>& batches, juce::Colour colour, float thickness) -> juce::Path&
    {
        // Colour and thickness must match exactly. The returned reference is used at once, because
        // adding another batch may move the vector's elements.
        for (auto& b : batches)
            if (b.colour == colour && b.thickness == thickness)
                return b.path;
        batches.push_back ({ colour, thickness, {} });
        return batches.back().path;
    };
    struct Mark
    {
        juce::Rectangle<float> block, oldPlace;
        float corner = 0.0f;
        bool moved = false, handle = false;
        int cents = 0;
        bool label = false;
    };
    std::vector<Mark> marks;

    const float left = (float) rollArea.getX(), right = (float) rollArea.getRight();
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        // mappedTimes runs parallel to notes: it must hold an entry for every note, in the same
        // order. It gives the place the block is drawn at, while the note keeps its original
        // times.
        const auto& m = mappedTimes[i];
        const float x0 = xAt (m.start), x1 = xAt (m.end);
        const float w = std::max (x1 - x0, 3.0f);
        if (x0 + w < left || x0 > right)
            continue;
        // The louder the note, the taller its block: the loudest fills 95 % of the row and each dB
        // below takes off 2 %. A note 10 dB quieter gets 75 %, and from 25 dB down it stays at 45
        // %.
        const float f = juce::jlimit (0.45f, 0.95f, 0.95f - 0.02f * (loudest - note.levelDb));
        const float bh = rowHeight * f;
        const float top = yAt (editedCentre (note)) - bh / 2.0f;
        const float corner = std::min (0.4f * bh, 4.0f);
        const juce::Rectangle<float> block (x0, top, w, bh);

        const bool chosen = isSelected (note.id);
        const auto* noteEdit = editOf (note.id);
        const float cents = notemodel::offGridCents (note, noteEdit, grid.keyGrid);
        // A note more than 25 cents off the grid turns amber. The fill is strongest for a picked
        // note, weaker for an edited one and weakest for an untouched one.
        const bool off = std::abs (cents) > 25.0f;
        const auto base = off ? p.accentAmber : p.accentCyan;
        batchFor (fills, withAlphaByte (base, chosen ? 191 : noteEdit != nullptr ? 140 : 89), 0.0f)
            .addRoundedRectangle (block, corner);

        const bool outside = std::find (outsideKey.begin(), outsideKey.end(), note.id) != outsideKey.end();
        const float thickness = outside || chosen ? 2.0f : 1.0f;
        // Red for a note outside the key wins over the blue of a picked one, so a picked note in
        // red is told apart by its stronger fill.
        batchFor (outlines, outside ? p.accentRed : chosen ? p.accentBlue : withAlphaByte (base, 230), thickness)
            .addRoundedRectangle (block.reduced (0.5f), corner);

        Mark mark;
        mark.block = block;
        mark.corner = corner;
        mark.moved = hasTime (note.id);
        if (mark.moved)
        {
            // The old place uses the original times but the block's present height on the roll, so
            // it shows the shift in time only.
            const float s0 = xAt (note.start), s1 = xAt (note.end);
            mark.oldPlace = juce::Rectangle<float> (s0, top, std::max (s1 - s0, 3.0f), bh).reduced (0.5f);
        }
        // Narrow blocks get no handle and no label, as these would cover most of the block.
        mark.handle = chosen && w >= 14.0f;
        mark.label = off && w > 46.0f && bh >= 9.0f;
        mark.cents = juce::roundToInt (cents);
        if (mark.moved || mark.handle || mark.label)
            marks.push_back (mark);
    }

    // All fills come before all outlines, so no fill can cover the outline of a neighbouring
    // block.
    for (const auto& b : fills)
    {
        g.setColour (b.colour);
        g.fillPath (b.path);
    }
    for (const auto& b : outlines)
    {
        g.setColour (b.colour);
        g.strokePath (b.path, juce::PathStrokeType (b.thickness));
    }

    for (const auto& mark : marks)
    {
        if (mark.moved)
        {
            juce::Path outline;
            outline.addRoundedRectangle (mark.oldPlace, mark.corner);
            juce::Path dashed;
            const float dashes[] = { 3.0f, 3.0f };
            // createDashedStroke returns the dashes as an outline shape, which is why the result
            // is filled and not stroked.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
            g.setColour (withAlphaByte (p.textSecondary, 153));
            g.fillPath (dashed);
        }
        const auto& block = mark.block;
        if (mark.handle)
        {
            g.setColour (p.accentBlue);
            g.fillRoundedRectangle (block.getRight() - 3.0f, block.getY() + 2.0f, 2.5f, std::max (block.getHeight() - 4.0f, 2.0f), 1.0f);
        }
        if (mark.label)
        {
            g.setColour (p.textPrimary);
            g.setFont (font (std::min (block.getHeight(), 10.5f), true));
            // Labelled notes are over 25 cents off, so zero never appears here.
            g.drawText ((mark.cents > 0 ? "+" : "") + juce::String (mark.cents).replace ("-", takepanels::minus),
                        juce::Rectangle<float> (block.getX() + 4.0f, block.getY(), block.getWidth() - 8.0f, block.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }
}

// Paints from back to front: backing, beat lines, notes, curves, picked range, playhead. The order
// decides what stays visible where they overlap.
void PitchEditorView::paintRollFront (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The host's callbacks are optional; a missing one counts as 0, and the thumbnail is then
    // skipped because the length isn't positive.
    const double start = host.viewStart ? host.viewStart() : 0.0;
    const double length = host.viewLength ? host.viewLength() : 0.0;

    if (auto* thumbnail = host.musicThumbnail ? host.musicThumbnail() : nullptr;
        thumbnail != nullptr && thumbnail->getTotalLength() > 0.0 && length > 0.0)
    {
        g.setColour (withAlphaByte (p.accentAmber, 56));
        thumbnail->drawChannel (g, { rollArea.getX(), rollArea.getBottom() - 31, rollArea.getWidth(), 28 }, start, start + length, 0,
                                1.0f);
    }

    if (const auto* beats = usableBeats())
    {
        // Width of one beat in pixels; the lower bound avoids dividing by a zero length. A period
        // of 0.5 s in a 10 s view 800 px wide gives 40 px: beat lines, but no quarter lines, which
        // need 48. Under 6 px the lines would run together and are left out.
        const double beatWidth = beats->period / std::max (length, 0.000001) * rollArea.getWidth();
        if (beatWidth >= 6.0)
        {
            for (const double beat : beats->times)
            {
                if (beat < start || beat > start + length)
                    continue;
                const float x = (float) juce::roundToInt (xAt (beat));
                g.setColour (withAlphaByte (p.comboBorder, 140));
                g.fillRect (x, (float) rollArea.getY(), 1.0f, (float) rollArea.getHeight());
                if (beatWidth >= 48.0)
                {
                    g.setColour (withAlphaByte (p.comboBorder, 51));
                    for (const double part : { 0.25, 0.5, 0.75 })
                        g.fillRect (x + (float) (part * beatWidth), (float) rollArea.getY(), 1.0f, (float) rollArea.getHeight());
                }
            }
        }
    }

    if (analysis != nullptr)
    {
        paintNotes (g);
        juce::Path sung, tuned;
        buildCurves (sung, tuned);
        g.setColour (withAlphaByte (p.textSecondary, 140));
        g.strokePath (sung, juce::PathStrokeType (1.0f));
        g.setColour (p.accentGreen);
        g.strokePath (tuned, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (rollArea.getWidth() > 80)
    {
        g.setColour (statusIsError ? p.accentRed : p.textSecondary);
        g.setFont (font (13.0f, false));
        g.drawFittedText (statusText.isNotEmpty() ? statusText : TRANS ("Reading the pitch of the dry voice..."),
                          rollArea.withTrimmedLeft (40).withTrimmedRight (40), juce::Justification::centred, 3, 1.0f);
    }

    if (dragMode == DragMode::range && dragged)
    {
        // Sorting the two ends makes a drag to the left work like one to the right.
        const float a = xAt (std::min (rangeAnchor, rangeNow)), b = xAt (std::max (rangeAnchor, rangeNow));
        g.setColour (withAlphaByte (p.accentBlue, 38));
        g.fillRect (juce::Rectangle<float> (a, (float) rollArea.getY(), b - a, (float) rollArea.getHeight()));
    }
    if (host.playhead)
    {
        g.setColour (p.textPrimary);
        g.fillRect (juce::Rectangle<float> (xAt (host.playhead()) - 0.75f, (float) rollArea.getY(), 1.5f, (float) rollArea.getHeight()));
    }
}

void PitchEditorView::paintControls (juce::Graphics& g)
{
    if (controlsArea.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (controlsArea.toFloat(), 8.0f);

    // With notes picked the panel shows labels and buttons, otherwise the help text; the return
    // below keeps the two from being drawn over each other.
    if (! selected.empty())
    {
        g.setColour (p.textPrimary);
        g.setFont (font (11.5f, true));
        for (int i = 0; i < 6; ++i)
            g.drawText (controlText (i), labelAreas[(size_t) i].withHeight (std::min (16, labelAreas[(size_t) i].getHeight())),
                        juce::Justification::centredLeft, true);
        // Splitting works on exactly one picked note, so the button is greyed for several.
        drawToolButton (g, splitArea, StudioIcons::scissors, TRANS ("Split"), hover.code == splitButton, p.accentBlue, false,
                        selected.size() == 1);
        drawToolButton (g, joinArea, StudioIcons::moveHorizontal, TRANS ("Join to the note before"), hover.code == joinButton,
                        p.accentBlue, false, true);
        drawToolButton (g, asSungArea, StudioIcons::eraser, TRANS ("As sung"), hover.code == asSungButton, p.accentRed, false, true);
        return;
    }
    const auto area = controlsArea.reduced (14, 8);
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    g.setColour (p.textSecondary);
    g.setFont (font (12.0f, false));
    g.drawFittedText (helpText (grid.liveTuned), area, juce::Justification::centredLeft, 5, 1.0f);
}

void PitchEditorView::paint (juce::Graphics& g)
{
    paintToolbar (g);
    {
        // The saved state restores the clip at the end of the block; without it the later steps
        // would be confined to the roll and gutter.
        juce::Graphics::ScopedSaveState state (g);
        // The back also writes the pitch names, so its clip includes the gutter. The front is
        // clipped to the roll alone, which keeps notes and curves from spilling over the names or
        // the toolbar.
        g.reduceClipRegion (rollArea.isEmpty() ? gutterArea : rollArea.getUnion (gutterArea));
        paintRollBack (g);
    }
    if (! rollArea.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (rollArea);
        paintRollFront (g);
    }
    paintControls (g);
}
