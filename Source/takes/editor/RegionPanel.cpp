/*
 * Edits one region of a take through four sliders, two gains in dB and two sends in percent, and
 * offers a button to clear the region. The constructor fills the sliders from the region. From
 * then on a slider change goes through commit(), which announces the edit, writes the sliders back
 * into the region and hands it to onChange. Layout and painting share the rectangles set in
 * resized(), and the labels, value texts and button are painted by the panel itself rather than by
 * child components.
 */
#include "takes/editor/RegionPanel.h"
#include "takes/editor/PanelRules.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"

using namespace takepanels;
using takeeditorpaint::font;

namespace
{
struct RowLook
{
    const char* label;
    int icon;
    bool isDb;
    // Pointer to member, so the constructor's read and the write in commit() reach the same field
    // through one table.
    float TakeEdit::Region::*field;
};
// Indexed in parallel with rows, so the order here is the order on screen. Labels are plain
// literals, translated when the rows are built.
constexpr RowLook rowLooks[4] = {
    { "Voice", StudioIcons::micVocal, true, &TakeEdit::Region::voiceDb },
    { "Music", StudioIcons::music, true, &TakeEdit::Region::musicDb },
    { "Reverb", StudioIcons::waves, false, &TakeEdit::Region::reverbSend },
    { "Echo", StudioIcons::repeat, false, &TakeEdit::Region::echoSend },
};
} // namespace

RegionPanel::RegionPanel (ModernLookAndFeel& laf, const TakeEdit::Region& r, const juce::String& n)
    : lookAndFeel (laf), region (r), note (n)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto row = std::make_unique<Row>();
        const auto& look = rowLooks[i];
        row->label = juce::translate (look.label);
        row->icon = look.icon;
        row->isDb = look.isDb;
        // A non-empty note switches off the two sends and leaves the gains usable.
        row->enabled = look.isDb || note.isEmpty();
        auto& slider = row->slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        if (look.isDb)
        {
            slider.setRange (-24.0, 12.0, 0.5);
            // Double-click, or a single click with Alt held, returns the gain to 0 dB.
            slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        }
        else
        {
            slider.setRange (0.0, 100.0, 1.0);
        }
        // Set after the range, which limits and snaps the value, and without notification. The
        // callback below is attached later still: commit() reads all the rows, and those not yet
        // built are null.
        slider.setValue (region.*look.field, juce::dontSendNotification);
        slider.setEnabled (row->enabled);
        slider.setAlpha (row->enabled ? 1.0f : 0.4f);
        // Announces the edit once at the start of a drag; the flag then keeps commit() from
        // announcing it again for each value the drag passes through.
        slider.onDragStart = [this]
        {
            dragging = true;
            if (onBeforeEdit)
                onBeforeEdit();
        };
        slider.onDragEnd = [this] { dragging = false; };
        slider.onValueChange = [this] { commit(); };
        addAndMakeVisible (slider);
        rows[i] = std::move (row);
    }
    // Must follow the loop, because setSize() calls resized(), which dereferences each row.
    setSize (width, note.isEmpty() ? height : heightWithNote);
}

RegionPanel::~RegionPanel() = default;

void RegionPanel::commit()
{
    // A change outside a drag is an edit of its own. The announcement comes before the region is
    // written, so the callback still finds the old values.
    if (! dragging && onBeforeEdit)
        onBeforeEdit();
    // Writes all four fields, not just the one that moved. A disabled row writes 0 whatever its
    // slider shows, and a stored gain of 1.3 dB comes back as 1.5, the nearest slider step.
    for (size_t i = 0; i < rows.size(); ++i)
        region.*rowLooks[i].field = rows[i]->enabled ? (float) rows[i]->slider.getValue() : 0.0f;
    if (onChange)
        onChange (region);
    // The value texts belong to the panel, so a slider redrawing itself would leave them stale.
    repaint();
}

juce::String RegionPanel::valueText (bool isDb, double value)
{
    if (isDb)
        return signedDb ((float) value);
    // Sends move in whole percents, so only 0 reads as Off.
    return value < 0.5 ? TRANS ("Off") : juce::String (juce::roundToInt (value)) + " %";
}

void RegionPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int x = 14, contentWidth = std::max (0, w - 28);
    int y = 6;
    // Cuts the next strip from the top, shortened to the height that is left. With h = 100 the
    // title ends at 42, the first row at 86, the second gets 14 and later strips get 0. The full
    // stack needs 270, or 308 with a note.
    const auto take = [&] (int wanted)
    {
        const int got = juce::jlimit (0, wanted, h - y);
        juce::Rectangle<int> r (x, y, contentWidth, got);
        y += got;
        return r;
    };

    titleArea = take (std::min (h - 12, 36));
    for (auto& row : rows)
    {
        row->bounds = take (44);
        auto rest = row->bounds;
        // 114 is the 24 for the icon plus the 90 for the label in paint(), and 64 is its value
        // column. Change them together, or the slider will cover the text.
        rest.removeFromLeft (std::min (rest.getWidth(), 114));
        rest.removeFromRight (std::min (rest.getWidth(), 64));
        row->slider.setBounds (rest.withSizeKeepingCentre (rest.getWidth(), std::min (28, rest.getHeight())));
    }
    noteArea = note.isNotEmpty() ? take (38) : juce::Rectangle<int>();

    const auto bottom = take (52);
    // Text width plus 49 for the icon and padding. The font size and weight must match those used
    // for the button in paint().
    const int buttonWidth = ModernLookAndFeel::textWidth (TRANS ("Clear region"), 12.5f, true) + 49;
    if (bottom.getWidth() >= buttonWidth)
        clearButton = { bottom.getRight() - buttonWidth, bottom.getCentreY() - 15, buttonWidth, 30 };
    else
        clearButton = { bottom.getCentreX() - buttonWidth / 2, bottom.getCentreY() - 15, buttonWidth, 30 };
    // Ends 10 px left of the button. Where the button leaves no room the width becomes 0, and
    // paint() then skips the text.
    edgeNoteArea = bottom.withRight (std::max (bottom.getX(), clearButton.getX() - 10));
}

void RegionPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();

    takeeditorpaint::icon (g, StudioIcons::moveHorizontal,
                           { (float) titleArea.getX(), (float) titleArea.getCentreY() - 8.0f, 16.0f, 16.0f }, p.accentBlue);
    g.setColour (p.textPrimary);
    g.setFont (font (13.5f, true));
    g.drawText (TRANS ("Region %1 to %2").replace ("%1", clock (region.start)).replace ("%2", clock (region.end)),
                titleArea.withTrimmedLeft (24), juce::Justification::centredLeft, true);

    for (const auto& row : rows)
    {
        const float alpha = row->enabled ? 1.0f : 0.45f;
        rowIcon (g, row->icon, row->bounds, p.textSecondary.withMultipliedAlpha (alpha));
        auto labelArea = row->bounds.withTrimmedLeft (24);
        g.setColour (p.textPrimary.withMultipliedAlpha (alpha));
        g.setFont (font (13.0f, true));
        // A long translation wraps to a second line; the scale of 1.0 keeps it from being
        // squeezed.
        g.drawFittedText (row->label, labelArea.withWidth (std::min (90, labelArea.getWidth())), juce::Justification::centredLeft,
                          2, 1.0f);
        auto valueArea = row->bounds;
        valueArea = valueArea.removeFromRight (std::min (valueArea.getWidth(), 64));
        g.setColour (p.textSecondary.withMultipliedAlpha (alpha));
        g.setFont (font (12.5f, false));
        g.drawText (valueText (row->isDb, row->slider.getValue()), valueArea, juce::Justification::centredRight, false);
    }

    if (note.isNotEmpty() && ! noteArea.isEmpty())
    {
        const auto& last = rows.back()->bounds;
        const juce::Rectangle<float> area ((float) last.getX() + 24.0f, (float) last.getBottom(),
                                           (float) std::max (0, last.getWidth() - 24), 38.0f);
        wrapped (note, font (11.5f, false), p.warnText, area.getWidth()).draw (g, area);
    }

    if (edgeNoteArea.getWidth() > 0)
    {
        const auto area = edgeNoteArea.withTrimmedTop (4).toFloat();
        wrapped (TRANS ("Gains fade over 20 ms at the edges. Reverb and Echo send this stretch of the voice; their tails ring on after it."),
                 font (11.5f, false), p.textMuted, area.getWidth())
            .draw (g, area);
    }

    paintDropFace (g, p, clearButton.toFloat(), hover);
    const auto ink = hover ? p.accentBlue : p.textPrimary;
    const auto group = takeeditorpaint::buttonGroup (clearButton, ModernLookAndFeel::textWidth (TRANS ("Clear region"), 12.5f, true),
                                                     true);
    takeeditorpaint::icon (g, StudioIcons::trash, group.icon.toFloat(), ink);
    g.setColour (ink);
    g.setFont (font (12.5f, true));
    g.drawText (TRANS ("Clear region"), group.label, juce::Justification::centredLeft, true);
}

void RegionPanel::mouseMove (const juce::MouseEvent& e)
{
    const bool over = clearButton.contains (e.getPosition());
    // Moving about within the button, or outside it, costs no repaint.
    if (over == hover)
        return;
    hover = over;
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint (clearButton.expanded (2));
}

void RegionPanel::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint (clearButton.expanded (2));
}

void RegionPanel::mouseDown (const juce::MouseEvent& e)
{
    // Acts on the press, not the release. The panel's own region and sliders stay as they are, and
    // neither onBeforeEdit nor onChange is called here.
    if (clearButton.contains (e.getPosition()) && onClear)
        onClear();
}
