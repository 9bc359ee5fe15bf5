/*
 * Lays out, paints and hit-tests a panel around one text field, and renames the folder it was
 * given. The constructor fills the rows and the field and then sets a size; resized() turns the
 * width into the rectangles that paint() draws and hitAt() tests, and derives the panel's height
 * from them. A click runs from mouseUp() through hitAt() to a callback or to saveName(), which
 * updates `folder`, so later callbacks receive the renamed folder. Text is measured in resized()
 * and again in paint(), so fonts and widths must stay the same in both.
 */
#include "editor/SavedTakeDialog.h"
#include "takes/TakeServices.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include "ui/TextFit.h"
#include "core/compat/FontOptions.h"
#include "core/Paths.h"
#include <cmath>

namespace
{
juce::Colour alpha (juce::Colour c, int a) { return lafdraw::withAlphaByte (c, a); }

// Whole pixels the text needs when wrapped to the width, rounded up so that a fractional last line
// still fits. Empty text gives 0; callers apply their own minimum.
int layoutHeight (const juce::String& text, const juce::Font& font, int width)
{
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (textfit::layoutFor (text, font, (float) width, juce::Justification::topLeft, juce::Colours::black).getHeight());
}

// (x + 0.5, y + 0.5, w - 1, h - 1), sizes never below 0: the outline of a 1-pixel line.
juce::Rectangle<float> outlineOf (juce::Rectangle<int> r)
{
    // Moving in by half a pixel puts a 1-pixel stroke onto whole pixels: 460 by 50 at (0, 0)
    // becomes 459 by 49 at (0.5, 0.5).
    return { (float) r.getX() + 0.5f, (float) r.getY() + 0.5f, juce::jmax (0.0f, (float) r.getWidth() - 1.0f),
             juce::jmax (0.0f, (float) r.getHeight() - 1.0f) };
}

bool holds (juce::Rectangle<int> r, juce::Point<int> p)
{
    // The right and bottom edges are outside, so rectangles that touch never both claim a point,
    // and an empty one holds none.
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}
}

// The four fonts are used both for measuring in resized() and for drawing in paint(); a size
// changed here moves the layout with it.
juce::Font SavedTakeDialog::statusFont() { return juce::FontOptions (12.5f); }
juce::Font SavedTakeDialog::labelFont (bool bold) { return juce::FontOptions (13.0f, bold ? juce::Font::bold : juce::Font::plain); }
juce::Font SavedTakeDialog::detailFont() { return juce::FontOptions (12.5f); }
juce::Font SavedTakeDialog::buttonFont() { return juce::FontOptions (13.5f, juce::Font::bold); }

// The origin of the take decides which action leads: the first row is drawn bold and tinted. The
// ids stay with the actions, so row index 0 means id 1 after karaoke and id 2 otherwise.
SavedTakeDialog::SavedTakeDialog (ModernLookAndFeel& laf, const juce::File& takeFolder, bool fromKaraoke)
    : lookAndFeel (laf), folder (takeFolder)
{
    Row video { 1, StudioIcons::video, TRANS ("Make a video from this take"),
                TRANS ("A background, the spectrum, your title: an MP4 for TikTok, Reels, YouTube"), {} };
    Row listen { 2, StudioIcons::play, TRANS ("See the take"), TRANS ("Listen back, tidy it up, export an MP3"), {} };
    Row open { 3, StudioIcons::folderOpen, TRANS ("Open the folder"), {}, {} };
    rows = fromKaraoke ? std::vector<Row> { video, listen, open } : std::vector<Row> { listen, video, open };

    nameEditor.setFont (juce::FontOptions (15.0f));
    nameEditor.setText (folder.getFileName(), false);
    nameEditor.applyFontToAllText (juce::FontOptions (15.0f), true);
    // The same limit of 80 is given to safeName() in saveName().
    nameEditor.setInputRestrictions (80, {});
    // Return saves and Escape reaches the dialog frame, which dismisses.
    nameEditor.setEscapeAndReturnKeysConsumed (false);
    nameEditor.setSelectAllWhenFocused (true);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (10, 0);
    nameEditor.setTitle (TRANS ("Take name"));
    nameEditor.onReturnKey = [this] { saveName(); };
    // A status speaks of the last attempt to save, so the first edit removes it and the layout
    // closes the gap. The repaint is needed on every edit, because the save button's colours
    // depend on nameChanged().
    nameEditor.onTextChange = [this]
    {
        if (status.isNotEmpty())
        {
            status.clear();
            resized();
        }
        repaint();
    };
    addAndMakeVisible (nameEditor);
    setWantsKeyboardFocus (false);
    // Must come last: it triggers resized(), which reads the rows and places the field. The height
    // of 1 is a placeholder that resized() replaces.
    setSize (460, 1);
}

SavedTakeDialog::~SavedTakeDialog() = default;

bool SavedTakeDialog::nameChanged() const
{
    // Compares the trimmed text, not the cleaned one, so this can be true although saveName() then
    // finds nothing to rename.
    return nameEditor.getText().trim() != folder.getFileName();
}

void SavedTakeDialog::setStatus (const juce::String& text, bool isError)
{
    status = text;
    statusIsError = isError;
    // The text may wrap to a different number of lines, which moves everything below it and the
    // panel's height.
    resized();
    repaint();
}

bool SavedTakeDialog::saveName()
{
    // Cleaned as every take name is: no characters file names may not hold, no control
    // characters, and never ".", ".." or a hidden name, so the typed text cannot point
    // anywhere but at a sibling of the take.
    const auto name = takefolder::safeName (nameEditor.getText(), 80);
    if (name.isEmpty())
    {
        setStatus (TRANS ("Type a name for the take"), true);
        return false;
    }
    // Cleaning can lead back to the present name. That counts as success without touching the
    // disk; the field takes the cleaned text, so nameChanged() turns false and the button is
    // repainted as idle.
    if (name == folder.getFileName())
    {
        nameEditor.setText (name, false);
        repaint();
        return true;
    }
    const auto target = folder.getSiblingFile (name);
    // exists() follows links, so a link whose target is gone has to be asked for separately.
    if (target.exists() || target.isSymbolicLink())
    {
        setStatus (TRANS ("A recording named %name% already exists").replace ("%name%", "\"" + name + "\""), true);
        return false;
    }
    // Copied because `folder` is overwritten before onRenamed is told both names.
    const auto oldFolder = folder;
    if (! oldFolder.isDirectory() || ! paths::renameFolder (oldFolder, target))
    {
        setStatus (TRANS ("Can't rename %name%").replace ("%name%", "\"" + oldFolder.getFileName() + "\""), true);
        return false;
    }
    folder = target;
    // Set without a change notice, as onTextChange would clear the status set next.
    nameEditor.setText (name, false);
    setStatus (TRANS ("Name saved"), false);
    if (auto renamed = onRenamed)
        renamed (oldFolder, target);
    return true;
}

// Everything is derived from the width, from top to bottom. When the resulting height differs from
// the present one, setBounds() enters this method again; the second pass reaches the same height
// and stops there.
void SavedTakeDialog::resized()
{
    const int w = getWidth();
    nameLabelBounds = { 0, 0, w, 16 };
    // The 60 is 24 for icon and gap, as in paintButtonLabel(), plus 18 on either side. The button
    // may not exceed the panel, and the field's width below cannot fall under 0.
    const int s = juce::jmin (w, lafdraw::textWidth (buttonFont(), TRANS ("Save name")) + 60);
    saveBounds = { w - s, 22, s, 38 };
    const int room = w - s;
    nameEditor.setBounds (0, 22, room - juce::jmin (room, 10), 38);

    int y = 76;
    statusBounds = {};
    if (status.isNotEmpty())
    {
        // A one-line status of 16 pixels occupies 66 to 82 and the rows start at 98. Without a
        // status they start at 76, so either way 16 pixels separate them from what is above.
        const int h = juce::jmax (16, layoutHeight (status, statusFont(), w));
        statusBounds = { 0, 66, w, h };
        y = h + 82;
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        // 74 is what paint() keeps beside the text: 14 margin, 18 icon, 10 gap and 32 on the right
        // for the chevron. At a width of 460 the text gets 386. The first row is measured bold
        // because it is drawn bold.
        const int t = layoutHeight (row.title, labelFont (i == 0), w - 74);
        int rowHeight;
        if (row.detail.isNotEmpty())
            rowHeight = juce::jmax (50, juce::jmax (16, t) + juce::jmax (16, layoutHeight (row.detail, detailFont(), w - 74)) + 16);
        else
            rowHeight = juce::jmax (40, t + 18);
        row.bounds = { 0, y, w, rowHeight };
        y += rowHeight + 6;
    }
    separatorY = y + 10;
    deleteBounds = { 0, y + 24, lafdraw::textWidth (buttonFont(), TRANS ("Delete this take")) + 60, 38 };
    const int c = juce::jmax (96, lafdraw::textWidth (buttonFont(), TRANS ("Close")) + 36);
    closeBounds = { w - c, y + 24, c, 38 };
    // The lower buttons end at y + 62, leaving 2 pixels. The comparison is what ends the
    // recursion.
    if (getHeight() != y + 64)
        setBounds (getX(), getY(), w, y + 64);
}

// Row indices and button ids share one int, so the number of rows must stay below saveHit. The
// 6-pixel gaps between rows give noHit.
int SavedTakeDialog::hitAt (juce::Point<int> p) const
{
    if (holds (saveBounds, p))
        return saveHit;
    if (holds (deleteBounds, p))
        return deleteHit;
    if (holds (closeBounds, p))
        return closeHit;
    for (size_t i = 0; i < rows.size(); ++i)
        if (holds (rows[i].bounds, p))
            return (int) i;
    return noHit;
}

void SavedTakeDialog::paintButtonLabel (juce::Graphics& g, juce::Rectangle<int> r, StudioIcons::Id icon,
                                        const juce::String& text, juce::Colour colour) const
{
    // Icon, gap and text are centred as one block. With text 80 wide in a button of 140, c is 104:
    // the icon starts at 18 and the text at 42, leaving 18 on the right.
    const int c = lafdraw::textWidth (buttonFont(), text) + 24;
    const int start = r.getX() + (r.getWidth() - c) / 2;
    const int i = juce::jmin (c, 16);
    StudioIcons::draw (g, icon, { (float) (start - (16 - i) / 2), (float) (r.getY() + (r.getHeight() - 16) / 2), 16.0f, 16.0f },
                       colour, 2.0f);
    const int gap = juce::jmin (c - i, 8);
    g.setColour (colour);
    g.setFont (buttonFont());
    g.drawText (text, start + i + gap, r.getY(), c - i - gap, r.getHeight(), juce::Justification::centredLeft, false);
}

void SavedTakeDialog::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const bool dark = p.dark;

    g.setColour (p.textMuted);
    g.setFont (juce::FontOptions (11.0f, juce::Font::bold));
    g.drawText (ModernLookAndFeel::toUpperUnicode (TRANS ("Take name")), nameLabelBounds, juce::Justification::centredLeft, false);

    const auto save = saveBounds.toFloat();
    const bool changed = nameChanged();
    if (changed)
    {
        // The filled accent look marks a name waiting to be saved; otherwise the button looks idle
        // and does not react to the pointer.
        g.setColour (p.accentBlue.withMultipliedBrightness (hover == saveHit ? 1.12f : 1.0f));
        g.fillRoundedRectangle (save, 9.0f);
    }
    else
    {
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (save, 9.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (outlineOf (saveBounds), 9.0f, 1.0f);
    }
    paintButtonLabel (g, saveBounds, StudioIcons::check, TRANS ("Save name"), changed ? p.onAccent : p.textMuted);

    if (statusBounds.getWidth() > 0 && statusBounds.getHeight() > 0 && status.isNotEmpty())
    {
        const auto layout = textfit::layoutFor (status, statusFont(), (float) statusBounds.getWidth(), juce::Justification::topLeft,
                                                statusIsError ? p.accentRed : p.accentGreen);
        layout.draw (g, { (float) statusBounds.getX(), (float) statusBounds.getY(), (float) statusBounds.getWidth(), layout.getHeight() });
    }

    for (size_t index = 0; index < rows.size(); ++index)
    {
        const auto& row = rows[index];
        const auto b = row.bounds;
        const bool first = index == 0;
        const bool hovered = hover == (int) index;
        const auto r = outlineOf (b);
        if (first)
            g.setColour (alpha (p.accentBlue, dark ? (hovered ? 61 : 41) : (hovered ? 33 : 18)));
        else
            g.setColour (hovered ? p.controlHover : p.cardBgTop);
        g.fillRoundedRectangle (r, 9.0f);
        if (first)
            g.setColour (alpha (p.accentBlue, hovered ? 217 : 153));
        else
            g.setColour (hovered ? alpha (p.accentBlue, 89) : p.cardBorder);
        g.drawRoundedRectangle (r, 9.0f, 1.0f);

        const auto lit = first || hovered;
        juce::Path chevron;
        const juce::Point<float> c { r.getRight() - 20.0f, r.getCentreY() };
        chevron.startNewSubPath (c.x - 2.5f, c.y - 5.0f);
        chevron.lineTo (c.x + 2.5f, c.y);
        chevron.lineTo (c.x - 2.5f, c.y + 5.0f);
        g.setColour (lit ? p.accentBlue : p.textMuted);
        g.strokePath (chevron, lafdraw::roundStroke (1.7f));

        // These steps shrink icon, gap and text in turn when space is short, so no width goes
        // negative. At 460 they give a = 414, i = 18, gap = 10 and tw = 386, the width resized()
        // measured with.
        const int a = juce::jmax (0, b.getWidth() - 46);
        const int i = juce::jmin (a, 18);
        StudioIcons::draw (g, row.icon, { (float) b.getX() + 14.0f + ((float) i - 17.0f) / 2.0f, (float) b.getY() + ((float) b.getHeight() - 17.0f) / 2.0f,
                                          17.0f, 17.0f },
                           lit ? p.accentBlue : p.textSecondary, 1.8f);

        const int gap = juce::jmin (a - i, 10);
        const int textX = b.getX() + 14 + i + gap;
        const int tw = a - i - gap;
        const auto titleFont = labelFont (first);
        if (row.detail.isNotEmpty())
        {
            const int t = juce::jmax (16, layoutHeight (row.title, titleFont, juce::jmax (1, tw)));
            const int d = juce::jmax (16, layoutHeight (row.detail, detailFont(), juce::jmax (1, tw)));
            // Title and detail are centred as one block: in a row of 50 with two lines of 16 the
            // title starts 9 pixels down and the detail at 26.
            const int top = b.getY() + b.getHeight() / 2 - (t + d) / 2;
            if (row.title.isNotEmpty() && tw > 0)
            {
                const auto layout = textfit::layoutFor (row.title, titleFont, (float) tw, juce::Justification::topLeft, p.textPrimary);
                layout.draw (g, { (float) textX, (float) top, (float) tw, layout.getHeight() });
            }
            if (tw > 0)
            {
                const auto layout = textfit::layoutFor (row.detail, detailFont(), (float) tw, juce::Justification::topLeft, p.textSecondary);
                layout.draw (g, { (float) textX, (float) (top + t + 1), (float) tw, layout.getHeight() });
            }
        }
        else if (row.title.isNotEmpty() && tw > 0)
        {
            const auto layout = textfit::layoutFor (row.title, titleFont, (float) tw, juce::Justification::centredLeft, p.textPrimary);
            const float h = layout.getHeight();
            layout.draw (g, { (float) textX, (float) b.getY() + (float) b.getHeight() / 2.0f - h / 2.0f, (float) tw, h });
        }
    }

    g.setColour (p.cardBorder);
    g.fillRect (0, separatorY, getWidth(), 1);

    const bool deleteHovered = hover == deleteHit;
    g.setColour (deleteHovered ? p.accentRed : alpha (p.accentRed, dark ? 41 : 26));
    g.fillRoundedRectangle (deleteBounds.toFloat(), 9.0f);
    g.setColour (alpha (p.accentRed, deleteHovered ? 255 : 140));
    g.drawRoundedRectangle (outlineOf (deleteBounds), 9.0f, 1.0f);
    paintButtonLabel (g, deleteBounds, StudioIcons::trash, TRANS ("Delete this take"), deleteHovered ? p.onAccent : p.accentRed);

    g.setColour (hover == closeHit ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (closeBounds.toFloat(), 9.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (outlineOf (closeBounds), 9.0f, 1.0f);
    g.setColour (p.textPrimary);
    g.setFont (buttonFont());
    g.drawText (TRANS ("Close"), closeBounds, juce::Justification::centred, false);
}

void SavedTakeDialog::mouseMove (const juce::MouseEvent& e)
{
    const int h = hitAt (e.getPosition());
    // Repaints happen when the pointer enters another target, not on every move.
    if (h == hover)
        return;
    hover = h;
    // The save button shows the hand just while there is a name to save, matching mouseUp().
    setMouseCursor (h != noHit && (h != saveHit || nameChanged()) ? juce::MouseCursor::PointingHandCursor
                                                                   : juce::MouseCursor::NormalCursor);
    repaint();
}

void SavedTakeDialog::mouseExit (const juce::MouseEvent&)
{
    if (hover == noHit)
        return;
    hover = noHit;
    repaint();
}

// The callbacks may close the dialog frame, which deletes this panel: each runs from a copy.
void SavedTakeDialog::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag triggers nothing, even when released over a button.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int h = hitAt (e.getPosition());
    if (h == closeHit)
    {
        if (auto close = onClose)
            close();
    }
    else if (h == deleteHit)
    {
        if (auto remove = onDelete)
            remove (folder);
    }
    else if (h == saveHit)
    {
        if (nameChanged())
            saveName();
    }
    else if (juce::isPositiveAndBelow (h, (int) rows.size()))
    {
        // A typed name is saved before the action runs, so the action gets the new folder. If
        // saving fails, the action is dropped and the status gives the reason. Close and delete do
        // not save the typed name.
        if (nameChanged() && ! saveName())
            return;
        if (auto action = onAction)
            action (rows[(size_t) h].id, folder);
    }
}

void SavedTakeDialog::parentHierarchyChanged()
{
    // Focus can be taken only once the field is on screen, which may not be so yet during this
    // call, hence the posted message. The SafePointer covers a panel deleted before it arrives,
    // and isShowing() covers a removal from the parent.
    juce::MessageManager::callAsync ([field = juce::Component::SafePointer<juce::TextEditor> (&nameEditor)]
    {
        if (field != nullptr && field->isShowing())
        {
            field->grabKeyboardFocus();
            field->selectAll();
        }
    });
}
