/*
 * Shows the preset library as pages of six cards and, on a second tab, turns the current sound
 * into a share code, takes in a pasted one or publishes the sound to the library. Settings are
 * read and written through the host, while library entries live in the store and the page keeps a
 * filtered list of indexes into it. Layout fills the rectangles that hover, clicks and painting
 * all share, so the three agree on what is where. Whatever changes the library's entries, the
 * filter or the undo values must rebuild the state derived from it before the next paint. A pasted
 * code alters nothing until its dialog is confirmed, and the settings it replaced can then be put
 * back once.
 */
#include "presets/CommunityPage.h"
#include "core/compat/JsonText.h"
#include "presets/ParamDisplay.h"
#include "ui/ConfirmDialog.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/StudioIcons.h"
#include "ui/StudioToast.h"
#include "ui/linux/TextClipboard.h"

// The order counts: filter chip n shows genre n - 1, and genreIndex points into the same array.
// Presets store these English texts and the filter compares against them, so they are translated
// only when drawn.
const std::array<const char*, 6> CommunityPage::kGenres { { "Live Stream", "Ballad", "Bolero", "V-Pop", "Rap / Trap", "Acoustic" } };
const std::array<const char*, 6> CommunityPage::kVoiceTypes { { "All Voices", "Male Warm", "Female Bright", "Deep / Bass",
                                                                "Light / Airy", "Husky / Emotional" } };

namespace
{
using Rect = juce::Rectangle<int>;

// Texts from library data: translated when the table has them, else as they stand.
juce::String fromData (const juce::String& text) { return juce::translate (text); }

// The cast picks the overload that takes 0 to 255. The float overload expects 0 to 1, which would
// be wrong for values such as 0x99.
juce::Colour withAlpha (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// "All" comes first, so an index into this list equals selectedFilter: 0 for no filter, 1 to 6 for
// the genres. Layout and painting both call it, which keeps the measured widths and the drawn
// texts in the same language.
juce::StringArray filterNames()
{
    juce::StringArray names { TRANS ("All") };
    for (const auto* genre : CommunityPage::kGenres)
        names.add (fromData (genre));
    return names;
}

// Rounds halves away from zero.
int roundAway (double v) { return (int) (v < 0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5)); }

// The label stays on one line and is not squeezed, since the minimum scale is 1. It keeps 8 px
// free at either side.
void drawActionButton (juce::Graphics& g, const StudioThemePalette& p, Rect area, const juce::String& label, bool primary,
                       bool hovered)
{
    const auto r = area.toFloat();
    if (primary)
    {
        auto a = p.accentBlue, b = p.catViolet;
        if (hovered)
        {
            // A hovered primary button fades slightly: an alpha of 255 becomes 235.
            a = a.withAlpha ((juce::uint8) juce::roundToInt (a.getAlpha() * 0.92f));
            b = b.withAlpha ((juce::uint8) juce::roundToInt (b.getAlpha() * 0.92f));
        }
        g.setGradientFill (juce::ColourGradient (a, r.getX(), r.getY(), b, r.getRight(), r.getBottom(), false));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (p.onAccent);
    }
    else
    {
        g.setColour (hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (hovered ? withAlpha (p.accentBlue, 0x99) : p.comboBorder);
        // The half pixel inset keeps the 1 px stroke inside the area, and the floor at 0 covers
        // areas narrower or lower than one pixel.
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f), 8.0f, 1.0f);
        g.setColour (p.textPrimary);
    }
    g.setFont (font (12.5f, true));
    g.drawFittedText (label, area.getX() + 8, area.getY(), area.getWidth() - 16, area.getHeight(), juce::Justification::centred, 1, 1.0f);
}

// Walks ten points, 36 degrees apart, switching between the outer radius 6.8 and the inner one
// 2.856. Point 0 lies straight above the centre, so the star stands upright. The size is fixed,
// and the place given sets only the centre.
juce::Path starShape (juce::Rectangle<float> place)
{
    juce::Path star;
    const auto c = place.getCentre();
    for (int i = 0; i < 10; ++i)
    {
        const float radius = (i % 2 == 0) ? 6.8f : 2.856f;
        const float angle = juce::MathConstants<float>::pi * 0.2f * (float) i;
        const juce::Point<float> point (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle));
        if (i == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }
    star.closeSubPath();
    return star;
}

// Strips the bold marks of the confirmation's message from texts that came with a code.
juce::String withoutMarks (const juce::String& text) { return text.removeCharacters ("*"); }

// A function rather than a constant, so the text is translated at each use and follows the current
// language.
const juce::String dataFolderError() { return TRANS ("Zorva could not write to its data folder"); }
}

//==============================================================================
CommunityPage::CommunityPage (std::unique_ptr<CommunityHost> h, ModernLookAndFeel& laf, CommunityStore& s, Tab startTab)
    : host (std::move (h)), lookAndFeel (laf), store (s), currentTab (startTab)
{
    // The editors are added hidden. The last lines of the constructor show them if the page opens
    // on the Quick Share tab.
    const auto prepare = [this] (juce::TextEditor& editor, const juce::String& placeholder)
    {
        editor.setMultiLine (false);
        editor.setReturnKeyStartsNewLine (false);
        editor.setScrollbarsShown (false);
        editor.setTextToShowWhenEmpty (placeholder, lookAndFeel.getPalette().textMuted);
        editor.setFont (font (12.5f, false));
        editor.setJustification (juce::Justification::centredLeft);
        // The share code and its character count contain these texts and are rebuilt while
        // painting, so typing has to trigger a repaint.
        editor.onTextChange = [this] { repaint(); };
        addChildComponent (editor);
    };
    prepare (nameEditor, TRANS ("Ex: Sweet Bolero Echo"));
    prepare (authorEditor, TRANS ("Your name / Studio"));
    prepare (noteEditor, TRANS ("Short note on mic & singing style..."));
    nameEditor.setText (TRANS ("My Live Vocal Chain"), false);
    authorEditor.setText ("Studio User", false);

    styleEditors();
    refreshFilteredPresets();
    // Setting the size calls resized(), which places the editors, so they must have been added
    // before this.
    setSize (860, 540);
    for (auto* editor : { &nameEditor, &authorEditor, &noteEditor })
        editor->setVisible (startTab == Tab::quickShare);
}

CommunityPage::~CommunityPage()
{
    // An import question still open has no page left to act on, so it goes away with the page.
    if (importDialog != nullptr)
        importDialog->close();
}

// Runs at construction, on a look and feel change and on a tab switch, so the editors follow the
// palette. Setting the text colour or font affects text entered later, so what is already in the
// editors is restyled separately at the end.
void CommunityPage::styleEditors()
{
    const auto& p = lookAndFeel.getPalette();
    for (auto* editor : { &nameEditor, &authorEditor, &noteEditor })
    {
        editor->setColour (juce::TextEditor::backgroundColourId, p.comboBg);
        editor->setColour (juce::TextEditor::outlineColourId, p.comboBorder);
        editor->setColour (juce::TextEditor::focusedOutlineColourId, p.accentBlue);
        editor->setColour (juce::TextEditor::textColourId, p.textPrimary);
        editor->setColour (juce::TextEditor::highlightColourId, withAlpha (p.accentBlue, 0x47));
        editor->setColour (juce::TextEditor::highlightedTextColourId, p.textPrimary);
        editor->setFont (font (12.5f, false));
        editor->applyFontToAllText (font (12.5f, false), true);
        editor->applyColourToAllText (p.textPrimary, true);
    }
}

void CommunityPage::lookAndFeelChanged()
{
    styleEditors();
    repaint();
}

// The long message goes to a toast and the short banner text stays on the page. With an empty
// banner the message serves for both. If both are empty the banner is cleared and no toast
// appears.
void CommunityPage::showStatusBanner (const juce::String& message, bool isWarning, const juce::String& banner)
{
    bannerText = banner.isNotEmpty() ? banner : message;
    bannerIsWarning = isWarning;
    if (message.isNotEmpty())
        StudioToast::show (isWarning ? StudioToast::Type::warning : StudioToast::Type::success,
                           isWarning ? TRANS ("Heads up") : TRANS ("Done"), message, 3400, this);
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

// Stores indexes into store.presets, not copies, so it must run again whenever entries are added,
// removed or reordered. Filter 0 leaves the key empty and lets every preset through, while filter
// 1 compares with kGenres[0], ignoring case.
void CommunityPage::refreshFilteredPresets()
{
    filtered.clear();
    const juce::String key = (selectedFilter >= 1 && selectedFilter <= 6) ? kGenres[(size_t) selectedFilter - 1] : "";
    for (size_t i = 0; i < store.presets.size(); ++i)
        if (key.isEmpty() || store.presets[i].genre.equalsIgnoreCase (key))
            filtered.push_back ((int) i);
    // A shorter list can leave the page start behind its end: with firstVisible at 12 and 9
    // matches, the view returns to the first page.
    if (firstVisible >= (int) filtered.size())
        firstVisible = 0;
}

// Clears the banner, so a caller that wants to show a message must do so after the switch, as
// publishing does.
void CommunityPage::selectTab (Tab tab)
{
    currentTab = tab;
    bannerText.clear();
    styleEditors();
    for (auto* editor : { &nameEditor, &authorEditor, &noteEditor })
        editor->setVisible (tab == Tab::quickShare);
    resized();
    repaint();
}

// The number of cards on the current page: 14 matches with firstVisible at 12 give 2, and an empty
// list gives 0. Painting and mouse handling loop up to this, which keeps firstVisible + k inside
// the filtered list.
int CommunityPage::placesInUse() const
{
    return firstVisible < (int) filtered.size() ? juce::jmin (6, (int) filtered.size() - firstVisible) : 0;
}

// On failure the warning has already been shown, so callers add their own message only when this
// returns true.
bool CommunityPage::saveLibraryOrWarn()
{
    if (store.saveToDisk())
        return true;
    showStatusBanner (dataFolderError(), true, {});
    return false;
}

// The position counts within the filtered list, not the library and not the visible page. A
// position out of range is ignored.
void CommunityPage::applyPresetAtIndex (int position)
{
    if (position < 0 || position >= (int) filtered.size())
        return;
    // A copy, so the id and name used further down do not depend on the library entry, which is
    // changed in between.
    const auto preset = store.presets[(size_t) filtered[(size_t) position]];
    CommunityStore::applyTo (*host, preset);
    for (auto& stored : store.presets)
        if (stored.id == preset.id)
        {
            CommunityStore::countDownload (stored);
            break;
        }
    const bool saved = store.saveToDisk();
    // Marked even if saving failed, because the sound has already been applied by then. Only the
    // message at the end depends on the save.
    lastAppliedId = preset.id;
    if (onPresetApplied != nullptr)
        onPresetApplied();
    if (saved)
        showStatusBanner (TRANS ("Applied preset: %name%").replace ("%name%", fromData (preset.name)), false, {});
    else
        showStatusBanner (dataFolderError(), true, {});
}

// Takes a place on the visible page, 0 to 5, unlike applyPresetAtIndex, which takes a position in
// the whole filtered list. Ratings outside 1 to 5 and places without a card are ignored.
void CommunityPage::ratePresetInPlace (int place, int stars)
{
    if (place < 0 || place >= placesInUse() || stars < 1 || stars > 5)
        return;
    const auto& shown = store.presets[(size_t) filtered[(size_t) (firstVisible + place)]];
    // Copied because the loop below changes entries of the vector that shown refers to. The entry
    // is then looked up by id.
    const auto id = shown.id, name = shown.name;
    for (auto& p : store.presets)
    {
        if (p.id != id)
            continue;
        CommunityStore::rate (p, stars);
        if (saveLibraryOrWarn())
            showStatusBanner (TRANS ("Rated %name%: %n% stars").replace ("%name%", fromData (name)).replace ("%n%", juce::String (stars)),
                              false, {});
        return;
    }
}

//==============================================================================
// Layout

void CommunityPage::resized()
{
    const int w = getWidth(), h = getHeight();
    bannerRect = { 392, 4, w - 392, 34 };
    tabStripRect = { 0, 4, 380, 34 };
    tabRects = { Rect (4, 7, 182, 28), Rect (190, 7, 182, 28) };

    // Chip widths come from the translated names, so the chips are laid out one after another.
    // They are measured in bold, the wider look of a selected chip, so selecting one needs no new
    // layout. A label 30 px wide gets the minimum, 40 + 24 = 64 px, and one of 55 px gets 79.
    const auto names = filterNames();
    int x = 0;
    for (int i = 0; i < 7; ++i)
    {
        const int labelWidth = (int) std::ceil (font (11.5f, true).getStringWidthFloat (names[i]));
        chipRects[(size_t) i] = { x, 48, juce::jmax (40, labelWidth) + 24, 26 };
        x = chipRects[(size_t) i].getRight() + 6;
    }
    prevPageRect = { w - 68, 48, 30, 26 };
    nextPageRect = { w - 32, 48, 30, 26 };

    // At 860 x 540 a card is (860 - 12) / 2 = 424 px wide and (540 - 104) / 3 = 145 px high. Card
    // 3 is then in the right column of the second row, at x = 436 and y = 84 + 155 = 239, and the
    // last row ends at 539.
    const int C = (w - 12) / 2, R = (h - 104) / 3;
    for (int k = 0; k < 6; ++k)
    {
        auto& c = cardLayouts[(size_t) k];
        c.card = { (k % 2) * (C + 12), 84 + (k / 2) * (R + 10), C, R };
        c.applyButton = { c.card.getX() + C - 98, c.card.getY() + R - 34, 86, 26 };
        // Boxes 17 px wide at steps of 18 leave one pixel between stars, so a click hits one star
        // at most.
        for (int s = 0; s < 5; ++s)
            c.stars[(size_t) s] = { c.card.getX() + 12 + 18 * s, c.card.getY() + R - 30, 17, 20 };
    }
    layoutQuickShare();
    repaint();
}

void CommunityPage::layoutQuickShare()
{
    const int w = getWidth(), h = getHeight();
    // The right card takes what is left, so an odd width loses no pixel: at 861 the left card gets
    // 423 and the right one 424.
    const int half = (w - 14) / 2;
    leftCard = { 0, 50, half, h - 50 };
    rightCard = { half + 14, 50, w - 14 - half, h - 50 };
    snapshotBox = { leftCard.getX() + 16, leftCard.getY() + 90, leftCard.getWidth() - 32, 64 };
    // These two are placed in page coordinates, not relative to the card. They rely on the left
    // card starting at 0, 50: the snapshot box ends at 204 and the code box at 354, which leaves
    // 14 px before each next part.
    codeBox = { 16, 218, half - 32, 136 };
    actionArea = { 16, 368, half - 32, 76 };
    layoutActionButtons();

    const auto& r = rightCard;
    nameEditor.setBounds (r.getX() + 16, r.getY() + 92, r.getWidth() - 32, 30);
    authorEditor.setBounds (r.getX() + 16, r.getY() + 148, r.getWidth() - 32, 30);
    noteEditor.setBounds (r.getX() + 16, r.getY() + 204, r.getWidth() - 32, 30);
    genreBox = { r.getX() + 16, r.getY() + 248, r.getWidth() - 32, 34 };
    voiceTypeBox = { r.getX() + 16, r.getY() + 290, r.getWidth() - 32, 34 };
    // The order is fixed: 0 and 1 step the genre back and forward, 2 and 3 the voice type. Clicks,
    // hover and painting address the arrows by these indexes.
    arrows = { Rect (r.getRight() - 84, r.getY() + 251, 28, 28), Rect (r.getRight() - 50, r.getY() + 251, 28, 28),
               Rect (r.getRight() - 84, r.getY() + 293, 28, 28), Rect (r.getRight() - 50, r.getY() + 293, 28, 28) };
    buttons[4] = { r.getX() + 16, r.getBottom() - 48, r.getWidth() - 32, 36 };
}

// Lays out two rows: copy code and JSON above, paste and undo below. It must run again whenever
// importUndoValues is filled or cleared, since the lower row is split only while there is
// something to undo.
void CommunityPage::layoutActionButtons()
{
    const int ax = actionArea.getX(), ay = actionArea.getY(), aw = actionArea.getWidth(), ah = actionArea.getHeight();
    // The limits shrink the rows if the area is low. With the usual 76 px they come to 34 + 8 +
    // 34.
    const int r1 = juce::jmin (34, ah);
    const int gap = juce::jmin (8, ah - r1);
    const int r2 = juce::jmin (34, ah - r1 - gap);
    // The narrow column takes a third of the width but at least 96 px, and no more than there is:
    // a width of 391 gives 130, leaving 391 - 130 - 8 = 253 for the wide one.
    const int s = juce::jmin (aw, juce::jmax (96, aw / 3));
    buttons[1] = { ax + aw - s, ay, s, r1 };
    buttons[0] = { ax, ay, aw - s - juce::jmin (8, aw - s), r1 };
    if (importUndoValues.size() > 0)
    {
        buttons[3] = { ax + aw - s, ay + r1 + gap, s, r2 };
        buttons[2] = { ax, ay + r1 + gap, buttons[0].getWidth(), r2 };
    }
    else
    {
        // An empty rectangle contains no point and is skipped when painting, so the undo button
        // can be neither seen nor clicked.
        buttons[3] = {};
        buttons[2] = { ax, ay + r1 + gap, aw, r2 };
    }
}

// An index out of range gives the nearest button instead of reading past the array.
juce::Rectangle<int> CommunityPage::buttonRect (int index) const { return buttons[(size_t) juce::jlimit (0, 4, index)]; }
juce::Rectangle<int> CommunityPage::stepperArrow (int index) const { return arrows[(size_t) juce::jlimit (0, 3, index)]; }

//==============================================================================
// Mouse

void CommunityPage::clearHover()
{
    // -1 stands for nothing hovered, as 0 is a valid tab, chip, card and star.
    hoveredTab = hoveredFilter = hoveredApply = hoveredStarCard = hoveredStar = -1;
    hover.fill (false);
}

void CommunityPage::mouseMove (const juce::MouseEvent& e)
{
    const auto pt = e.getPosition();
    // Hover is worked out afresh on every move, so nothing stays lit from the previous position.
    clearHover();
    bool clickable = false;
    for (int t = 0; t < 2; ++t)
        if (tabRects[(size_t) t].contains (pt))
        {
            hoveredTab = t;
            clickable = true;
        }

    if (currentTab == Tab::communityPresets)
    {
        for (int j = 0; j < 7; ++j)
            if (chipRects[(size_t) j].contains (pt))
            {
                hoveredFilter = j;
                clickable = true;
            }
        // The pager is drawn only when there are more than six matches, so the hand cursor follows
        // the same rule.
        if (filtered.size() > 6 && (prevPageRect.contains (pt) || nextPageRect.contains (pt)))
            clickable = true;
        for (int k = 0; k < placesInUse(); ++k)
        {
            const auto& c = cardLayouts[(size_t) k];
            if (c.applyButton.contains (pt))
            {
                hoveredApply = k;
                clickable = true;
            }
            for (int s = 0; s < 5; ++s)
                if (c.stars[(size_t) s].contains (pt))
                {
                    hoveredStarCard = k;
                    hoveredStar = s;
                    clickable = true;
                }
        }
    }
    else
    {
        // The order defines the meaning of hover: 0 to 4 are the buttons and 5 to 8 the arrows,
        // which is how the painting code reads it. The loop runs over hover but indexes this list,
        // so the two must keep the same length.
        const Rect rects[] = { buttons[0], buttons[1], buttons[2], buttons[3], buttons[4], arrows[0], arrows[1], arrows[2], arrows[3] };
        for (size_t i = 0; i < hover.size(); ++i)
        {
            hover[i] = rects[i].contains (pt);
            clickable = clickable || hover[i];
        }
    }
    setMouseCursor (clickable ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void CommunityPage::mouseExit (const juce::MouseEvent&)
{
    clearHover();
    repaint();
}

// The tabs are tested first because they work in both views. After that only the current view's
// areas count.
void CommunityPage::mouseDown (const juce::MouseEvent& e)
{
    const auto pt = e.getPosition();
    for (int t = 0; t < 2; ++t)
        if (tabRects[(size_t) t].contains (pt))
        {
            selectTab ((Tab) t);
            return;
        }

    if (currentTab == Tab::quickShare)
    {
        if (buttons[0].contains (pt)) copyCurrentShareCode();
        else if (buttons[1].contains (pt)) copyCurrentShareJson();
        else if (buttons[3].contains (pt)) undoImport();
        else if (buttons[2].contains (pt)) pasteAndApplyShareCode();
        else if (buttons[4].contains (pt)) publishCurrentPreset();
        else if (arrows[0].contains (pt)) stepGenre (-1);
        else if (arrows[1].contains (pt)) stepGenre (1);
        else if (arrows[2].contains (pt)) stepVoiceType (-1);
        else if (arrows[3].contains (pt)) stepVoiceType (1);
        // Returns even if nothing was hit, because the cards and chips of the other tab cover the
        // same part of the page and must not react.
        return;
    }

    for (int j = 0; j < 7; ++j)
        if (chipRects[(size_t) j].contains (pt))
        {
            selectedFilter = j;
            // Reset before the list is rebuilt. The refresh returns to the first page only if the
            // old start lies beyond the new list, so a new filter could otherwise open on a later
            // page.
            firstVisible = 0;
            refreshFilteredPresets();
            repaint();
            return;
        }
    if (prevPageRect.contains (pt))
    {
        if (firstVisible >= 6)
        {
            firstVisible -= 6;
            repaint();
        }
        return;
    }
    if (nextPageRect.contains (pt))
    {
        // Moves on only if at least one preset follows: with 13 matches the start goes 0, 6, 12
        // and stays there, since 18 is past the end.
        if (firstVisible + 6 < (int) filtered.size())
        {
            firstVisible += 6;
            repaint();
        }
        return;
    }
    for (int k = 0; k < placesInUse(); ++k)
    {
        const auto& c = cardLayouts[(size_t) k];
        if (c.applyButton.contains (pt))
        {
            applyPresetAtIndex (firstVisible + k);
            return;
        }
        for (int s = 0; s < 5; ++s)
            if (c.stars[(size_t) s].contains (pt))
            {
                // The star index starts at 0 while ratings start at 1, so the third star, s = 2,
                // rates 3.
                ratePresetInPlace (k, s + 1);
                return;
            }
    }
}

//==============================================================================
// Painting

void CommunityPage::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();

    g.setColour (p.comboBg);
    g.fillRoundedRectangle (tabStripRect.toFloat(), 9.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (tabStripRect.toFloat().reduced (0.5f), 9.0f, 1.0f);
    // The index is compared with the value of currentTab and cast to Tab on a click, so the names
    // must stand in the order of that enum.
    const juce::String tabNames[] = { TRANS ("Community Presets"), TRANS ("Quick Share") };
    for (int t = 0; t < 2; ++t)
    {
        const auto r = tabRects[(size_t) t];
        const bool selected = (int) currentTab == t;
        if (selected)
        {
            g.setGradientFill (juce::ColourGradient (p.accentBlue, (float) r.getX(), (float) r.getY(), p.catViolet,
                                                     (float) r.getRight(), (float) r.getBottom(), false));
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
        }
        else if (hoveredTab == t)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
        }
        g.setColour (selected ? p.onAccent : p.textPrimary);
        g.setFont (font (12.5f, selected));
        g.drawFittedText (tabNames[t], r.getX() + 6, r.getY(), r.getWidth() - 12, r.getHeight(), juce::Justification::centred, 1, 1.0f);
    }

    if (bannerText.isNotEmpty())
    {
        const auto c = bannerIsWarning ? p.accentRed : p.accentGreen;
        g.setColour (withAlpha (c, 0x29));
        g.fillRoundedRectangle (bannerRect.toFloat(), 8.0f);
        g.setColour (withAlpha (c, 0x99));
        g.drawRoundedRectangle (bannerRect.toFloat().reduced (0.5f), 8.0f, 1.0f);
        g.setColour (c);
        g.setFont (font (11.0f, true));
        g.drawFittedText (bannerText, bannerRect.getX() + 10, bannerRect.getY() + 2, bannerRect.getWidth() - 20,
                          bannerRect.getHeight() - 4, juce::Justification::centredLeft, 2, 1.0f);
    }

    // The tab strip and banner above are common to both views. From here on only the selected one
    // is painted.
    if (currentTab != Tab::communityPresets)
    {
        paintQuickShareTab (g);
        return;
    }
    paintCommunityTab (g, p);
}

void CommunityPage::paintCommunityTab (juce::Graphics& g, const StudioThemePalette& p)
{
    const auto names = filterNames();
    for (int j = 0; j < 7; ++j)
    {
        const auto r = chipRects[(size_t) j].toFloat();
        const bool selected = j == selectedFilter;
        g.setColour (selected ? withAlpha (p.accentBlue, 0x33) : (hoveredFilter == j ? p.controlHover : p.comboBg));
        g.fillRoundedRectangle (r, 13.0f);
        g.setColour (selected ? p.accentBlue : p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 13.0f, selected ? 1.4f : 1.0f);
        g.setColour (selected ? p.accentText : p.textSecondary);
        g.setFont (font (11.5f, selected));
        g.drawFittedText (names[j], (int) r.getX() + 6, (int) r.getY(), (int) r.getWidth() - 12, (int) r.getHeight(),
                          juce::Justification::centred, 1, 1.0f);
    }

    if (filtered.size() > 6)
    {
        drawActionButton (g, p, prevPageRect, "<", false, false);
        drawActionButton (g, p, nextPageRect, ">", false, false);
    }

    for (int k = 0; k < placesInUse(); ++k)
    {
        const auto& preset = store.presets[(size_t) filtered[(size_t) (firstVisible + k)]];
        const auto& layout = cardLayouts[(size_t) k];
        const auto card = layout.card;
        const int x = card.getX(), y = card.getY(), w = card.getWidth();
        // Compared by id, so the mark stays with its preset when the filter or page changes.
        const bool applied = preset.id == lastAppliedId;

        g.setGradientFill (juce::ColourGradient (p.cardBgTop, 0.0f, (float) y, p.cardBgBottom, 0.0f, (float) card.getBottom(), false));
        g.fillRoundedRectangle (card.toFloat(), 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 10.0f, 1.0f);
        if (applied)
        {
            g.setColour (withAlpha (p.accentGreen, 0xA6));
            g.drawRoundedRectangle (card.toFloat().reduced (0.8f), 10.0f, 1.5f);
        }

        g.setColour (p.textPrimary);
        g.setFont (font (14.0f, true));
        g.drawFittedText (fromData (preset.name), x + 14, y + 10, w - 150, 20, juce::Justification::centredLeft, 1);
        g.setColour (p.textMuted);
        g.setFont (font (11.0f, false));
        g.drawFittedText (TRANS ("by %author%").replace ("%author%", preset.author), x + 14, y + 29, w - 150, 15,
                          juce::Justification::centredLeft, 1);

        const auto tag = fromData (preset.genre) + juce::String::fromUTF8 (" \xc2\xb7 ") + fromData (preset.voiceType);
        // The text width is capped at 128 px and longer tags are shortened. The pill grows to the
        // left, and its right edge stays 12 px inside the card whatever its width.
        const int t = juce::jmin (128, (int) std::ceil (font (10.0f, true).getStringWidthFloat (tag)));
        const Rect pill (x + w - t - 28, y + 11, t + 16, 20);
        g.setColour (withAlpha (p.accentBlue, 0x29));
        g.fillRoundedRectangle (pill.toFloat(), 10.0f);
        g.setColour (p.accentText);
        g.setFont (font (10.0f, true));
        g.drawFittedText (tag, pill.reduced (6, 0), juce::Justification::centred, 1, 1.0f);

        g.setColour (p.textSecondary);
        g.setFont (font (11.5f, false));
        const auto description = preset.description.isNotEmpty() ? fromData (preset.description) : TRANS ("Custom community vocal chain");
        g.drawFittedText (description, x + 14, y + 48, w - 28, 32, juce::Justification::topLeft, 2, 1.0f);

        // The dot is not ASCII, so it has to be read as UTF-8 bytes instead of passed as a plain
        // literal.
        const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
        // The LowCut figure is the first band's frequency, shown whether or not that band is on.
        // Values are rounded, so 79.6 Hz reads as 80.
        const auto summary = "Tune " + juce::String (roundAway (preset.tuneAmount)) + "%" + dot + "LowCut "
                             + juce::String (roundAway (preset.eqBands[0].freqHz)) + "Hz" + dot + "Comp "
                             + juce::String (roundAway (preset.compAmount)) + "%" + dot + "Rev "
                             + juce::String (roundAway (preset.reverbAmount)) + "%";
        g.setColour (p.textMuted);
        g.setFont (font (10.5f, true));
        g.drawFittedText (summary, x + 14, y + 82, w - 28, 16, juce::Justification::centredLeft, 1);

        // Three sources in order: the star under the mouse as a preview, the user's own rating,
        // then the average. hoveredStar starts at 0, hence the + 1. An average of 4.5 fills five
        // stars and one of 4.4 fills four.
        const int filled = hoveredStarCard == k ? hoveredStar + 1
                         : preset.userRating > 0 ? preset.userRating
                                                 : roundAway (preset.ratingAvg);
        for (int s = 0; s < 5; ++s)
        {
            const auto shape = starShape (layout.stars[(size_t) s].toFloat());
            if (s < filled)
            {
                g.setColour (p.accentAmber);
                g.fillPath (shape);
            }
            else
            {
                g.setColour (p.textMuted);
                g.strokePath (shape, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered));
            }
        }
        const auto fifth = layout.stars[4];
        g.setColour (p.textSecondary);
        g.setFont (font (11.0f, true));
        g.drawText (juce::String (preset.ratingAvg, 1) + " (" + juce::String (preset.ratingCount) + ")",
                    fifth.getRight() + 6, fifth.getY(), 78, 20, juce::Justification::centredLeft, true);

        // An applied preset gets the plainer button, but a click still applies it again, which
        // helps after the settings were changed by hand.
        drawActionButton (g, p, layout.applyButton, applied ? TRANS ("Applied") : TRANS ("Apply"), ! applied, hoveredApply == k);
    }
}

//==============================================================================
// Quick Share

sharedpreset::Preset CommunityPage::currentSharePreset() const
{
    // A name of nothing but spaces counts as empty and gets the stock name, so a shared code does
    // not carry a blank one.
    auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        name = TRANS ("My vocal chain");
    return sharedpreset::capture (host->parameters(), name, authorEditor.getText(), noteEditor.getText());
}

// Painting calls this twice per pass, so the code and snapshot are rebuilt only when a parameter
// value or one of the three texts differs from last time. The comparison reads every parameter
// anew, so no listener is needed, but a change shows up only at the next repaint.
void CommunityPage::refreshShareCache()
{
    auto& tree = host->parameters();
    std::vector<float> values;
    for (const auto* ids : { &sharedpreset::soundIds(), &sharedpreset::deviceIds() })
        for (const auto& id : *ids)
            if (auto* raw = tree.getRawParameterValue (id))
                values.push_back (raw->load());
    // The line breaks keep the fields apart: "ab" with "c" and "a" with "bc" would otherwise join
    // to the same text and leave an old code standing.
    const auto texts = nameEditor.getText() + "\n" + authorEditor.getText() + "\n" + noteEditor.getText();
    if (shareCacheValid && values == cachedValues && texts == cachedTexts)
        return;
    cachedValues = std::move (values);
    cachedTexts = texts;
    shareCacheValid = true;
    cachedCode = sharedpreset::toCode (currentSharePreset(), tree);

    // A throwaway capture, wanted for its numbers only. It is not added to the library, so its
    // texts can stay empty.
    const auto c = CommunityStore::captureFrom (*host, {}, {}, {}, {}, {});
    const auto dot = juce::String::fromUTF8 ("   \xc2\xb7   ");
    // Index 4 is the fifth band. A plus sign is added by hand from 0 up, as negative numbers bring
    // their own sign: 2 reads "+2.0 dB".
    const float g = c.eqBands[4].gainDb;
    cachedSnapshot = { "Tune: " + juce::String ((int) c.tuneAmount) + "% (" + juce::String ((int) c.retuneSpeedMs) + " ms)" + dot
                           + "De-Esser: " + juce::String ((int) c.deEss) + "%" + dot + "Comp: " + juce::String ((int) c.compAmount) + "%",
                       "EQ LowCut: " + juce::String ((int) c.eqBands[0].freqHz) + " Hz" + dot + "Presence (2.8k): "
                           + (g >= 0.0f ? "+" : "") + juce::String (g, 1) + " dB" + dot + "Reverb: " + juce::String ((int) c.reverbAmount) + "%" };
}

juce::String CommunityPage::shownShareCode()
{
    refreshShareCache();
    return cachedCode;
}

juce::StringArray CommunityPage::shownSnapshotLines()
{
    refreshShareCache();
    return cachedSnapshot;
}

void CommunityPage::copyCurrentShareCode()
{
    // Built directly from the current settings instead of the cache, so the copied code does not
    // depend on when the page was last painted.
    juce::SystemClipboard::copyTextToClipboard (sharedpreset::toCode (currentSharePreset(), host->parameters()));
    showStatusBanner (TRANS ("Preset code copied. Paste it in a message or a post."), false, TRANS ("Code copied"));
}

void CommunityPage::copyCurrentShareJson()
{
    const auto json = jsontext::write (sharedpreset::toVar (currentSharePreset(), false, nullptr), jsontext::Layout::multiLineShort);
    juce::SystemClipboard::copyTextToClipboard (json);
    showStatusBanner (TRANS ("Preset JSON copied."), false, TRANS ("JSON copied"));
}

// Reads the clipboard, works out what would change and asks. The settings are written in the
// confirm callback, after this method has returned, so leaving at any earlier point changes
// nothing.
void CommunityPage::pasteAndApplyShareCode()
{
    auto& tree = host->parameters();
    sharedpreset::Preset preset;
    juce::String error;
    if (! sharedpreset::parse (textclipboard::read(), tree, preset, error))
    {
        showStatusBanner (error, true, TRANS ("No preset imported"));
        return;
    }
    const auto changes = sharedpreset::soundChanges (preset, tree);
    // With no difference there is nothing to ask. An undo kept from an earlier import stays
    // available.
    if (changes.empty())
    {
        showStatusBanner (TRANS ("\"%name%\" sounds the same as your current settings: nothing to change.").replace ("%name%", preset.name),
                          false, TRANS ("Nothing to change"));
        return;
    }

    // Collects the ids of the changes and of the sharer's levels, because both are formatted for
    // the dialog below and need their specs.
    juce::StringArray ids;
    for (const auto& c : changes)
        ids.add (c.paramId);
    for (const auto& d : preset.device)
        ids.add (d.name.toString());
    const auto specs = assistant::specsFromView (tree, ids);
    // An id without a spec is still shown, as a plain number with two decimals: 3.14159 becomes
    // "3.14".
    const auto shown = [&specs] (const juce::String& id, double value)
    {
        const auto found = specs.find (id);
        return found != specs.end() ? assistant::formatValue (found->second, value) : juce::String (value, 2);
    };

    ConfirmDialog::Spec spec;
    spec.kind = 0;
    spec.icon = StudioIcons::download;
    spec.title = TRANS ("Apply the preset \"%name%\"?").replace ("%name%", preset.name);
    // The message marks bold text with asterisks, so any in the sharer's own texts would upset
    // that markup. "A*B" becomes "AB".
    const auto author = withoutMarks (preset.author), desc = withoutMarks (preset.desc);
    juce::String message;
    if (author.isNotEmpty())
        message << TRANS ("Shared by **%author%**.").replace ("%author%", author) << " ";
    if (desc.isNotEmpty())
        message << desc << "\n";
    message << TRANS ("%n% voice settings change. Your mic, input and headphone levels stay as they are: how it sounds also "
                      "depends on your mic, sound card and voice, so check Input Trim and Mic against the meter afterwards.")
                   .replace ("%n%", juce::String ((int) changes.size()));
    if (! preset.complete)
        message << "\n" << TRANS ("Old code (ZV1): only Tune, EQ, De-Esser, Compressor and Reverb are set.");
    spec.message = message;

    // The application's typeface has no arrows: the change reads "from » to".
    const auto arrow = juce::String::fromUTF8 (" \xc2\xbb ");
    // Eight changes at most are listed, to keep the dialog short. With 11 changes the next line
    // reads "and 3 more changes".
    for (size_t i = 0; i < changes.size() && i < 8; ++i)
        spec.points.add (assistant::parameterName (changes[i].paramId) + ": " + shown (changes[i].paramId, changes[i].from) + arrow
                         + shown (changes[i].paramId, changes[i].to));
    if (changes.size() > 8)
        spec.points.add (TRANS ("and %n% more changes").replace ("%n%", juce::String ((int) changes.size() - 8)));
    if (preset.device.size() > 0)
    {
        juce::StringArray levels;
        for (const auto& d : preset.device)
            levels.add (assistant::parameterName (d.name.toString()) + " " + shown (d.name.toString(), (double) d.value));
        spec.points.add (TRANS ("The sharer's levels, for reference only (not applied): %list%")
                             .replace ("%list%", levels.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "))));
    }
    spec.confirmText = TRANS ("Apply preset");
    spec.confirmIcon = StudioIcons::check;
    spec.cancelText = TRANS ("Keep my settings");
    lastImportQuestion = { spec.title, spec.message, spec.points };

    // The dialog's callbacks run later, when the page may be gone. The safe pointer then turns
    // null and they do nothing, where a captured "this" would dangle.
    juce::Component::SafePointer<CommunityPage> self (this);
    // The preset is captured by value, since the local one no longer exists when the user answers.
    auto confirm = [self, preset]
    {
        if (self == nullptr)
            return;
        auto& page = *self;
        if (page.importDialog != nullptr)
            page.importDialog->close();
        // What applySound returns is kept for the undo. A second import overwrites it, so undo
        // goes back one import, not further.
        page.importUndoValues = sharedpreset::applySound (preset, page.host->parameters());
        page.importedPresetName = preset.name;
        if (page.onPresetApplied != nullptr)
            page.onPresetApplied();
        // Has to follow the assignment of the undo values, since they decide whether the undo
        // button gets a place.
        page.layoutActionButtons();
        page.repaint();
        page.showStatusBanner (TRANS ("Applied \"%name%\". Undo puts your settings back.").replace ("%name%", preset.name), false,
                               TRANS ("Preset applied"));
    };
    auto cancel = [self]
    {
        if (self != nullptr && self->importDialog != nullptr)
            self->importDialog->close();
    };
    importDialog = OverlayDialog::show (*this, lookAndFeel, TRANS ("Import preset"), StudioIcons::download,
                                        std::make_unique<ConfirmDialog> (lookAndFeel, spec, confirm, cancel), 520, nullptr);
}

void CommunityPage::undoImport()
{
    if (importUndoValues.size() == 0)
        return;
    sharedpreset::applyValues (importUndoValues, host->parameters());
    // Copied because the member is cleared before the closing message needs the name.
    const auto name = importedPresetName;
    // With the values cleared, the layout below removes the button and another call returns at
    // once, so an undo cannot be repeated.
    importUndoValues.clear();
    importedPresetName.clear();
    if (onPresetApplied != nullptr)
        onPresetApplied();
    layoutActionButtons();
    repaint();
    showStatusBanner (TRANS ("Your settings from before \"%name%\" are back.").replace ("%name%", name), false, TRANS ("Undone"));
}

// Captures the current sound under the texts and choices of the right card, then switches to the
// library with the new entry marked as applied, as it is what is playing now.
void CommunityPage::publishCurrentPreset()
{
    const auto genre = kGenres[(size_t) juce::jlimit (0, 5, genreIndex)];
    const auto voiceType = kVoiceTypes[(size_t) juce::jlimit (0, 5, voiceTypeIndex)];
    const auto preset = CommunityStore::captureFrom (*host, nameEditor.getText(), authorEditor.getText(), noteEditor.getText(),
                                                     genre, voiceType);
    // The result is held back until the end, because switching the tab clears the banner.
    const bool saved = store.addOrUpdatePreset (preset);
    lastAppliedId = preset.id;
    // Dropping the filter lets the new preset appear in the list whatever its genre. The refresh
    // must come after the entry was added, as the old indexes may no longer fit the library.
    selectedFilter = 0;
    firstVisible = 0;
    refreshFilteredPresets();
    selectTab (Tab::communityPresets);
    if (saved)
        showStatusBanner (TRANS ("Published preset to Community Library: %name%").replace ("%name%", preset.name), false, {});
    else
        showStatusBanner (dataFolderError(), true, {});
}

void CommunityPage::stepGenre (int delta)
{
    // Only the sign of delta counts, and the index wraps at both ends. Adding 5 is one step back
    // in a ring of six without a negative remainder: from 0 it gives 5, and from 5 a step forward
    // gives 0.
    genreIndex = (genreIndex + (delta < 0 ? 5 : 1)) % 6;
    repaint();
}

void CommunityPage::stepVoiceType (int delta)
{
    // The same ring of six, so the index stays valid for kVoiceTypes.
    voiceTypeIndex = (voiceTypeIndex + (delta < 0 ? 5 : 1)) % 6;
    repaint();
}

void CommunityPage::drawStepperBox (juce::Graphics& g, Rect box, const juce::String& label, const juce::String& value, Rect prev,
                                    Rect next, bool prevHover, bool nextHover) const
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (box.toFloat(), 8.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 8.0f, 1.0f);

    // The label takes its own width, at most 100 px, plus 18 px of space. The value gets the rest,
    // up to 6 px before the back arrow, and never a negative width.
    const int labelWidth = juce::jmin ((int) std::ceil (font (11.0f, true).getStringWidthFloat (label)), 100) + 18;
    g.setColour (p.textMuted);
    g.setFont (font (11.0f, true));
    g.drawText (label, box.getX() + 10, box.getY(), labelWidth, box.getHeight(), juce::Justification::centredLeft, true);
    g.setColour (p.textPrimary);
    g.setFont (font (12.5f, true));
    const int valueX = box.getX() + 10 + labelWidth;
    g.drawText (value, valueX, box.getY(), juce::jmax (0, prev.getX() - 6 - valueX), box.getHeight(), juce::Justification::centredLeft, true);

    for (int i = 0; i < 2; ++i)
    {
        const auto r = (i == 0 ? prev : next).toFloat();
        const bool hovered = i == 0 ? prevHover : nextHover;
        g.setColour (hovered ? p.controlHover : p.cardBgTop);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (hovered ? p.accentBlue : p.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        // The sign mirrors one chevron for both arrows: with d = 1 the tip lies 2.5 px right of
        // the centre, with d = -1 the same distance left.
        const float d = i == 0 ? -1.0f : 1.0f, cx = r.getCentreX(), cy = r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (cx - 2.0f * d, cy - 4.0f);
        chevron.lineTo (cx + 2.5f * d, cy);
        chevron.lineTo (cx - 2.0f * d, cy + 4.0f);
        g.setColour (p.textPrimary);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void CommunityPage::paintQuickShareTab (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    for (const auto& card : { leftCard, rightCard })
    {
        g.setGradientFill (juce::ColourGradient (p.cardBgTop, 0.0f, (float) card.getY(), p.cardBgBottom, 0.0f, (float) card.getBottom(), false));
        g.fillRoundedRectangle (card.toFloat(), 12.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 12.0f, 1.0f);
    }

    const auto wrapped = [&g] (const juce::String& text, juce::Font f, juce::Colour c, Rect area, int maxLines)
    {
        g.setColour (c);
        g.setFont (f);
        g.drawFittedText (text, area, juce::Justification::topLeft, maxLines, 1.0f);
    };

    // Left card: the code.
    const int x = leftCard.getX(), y = leftCard.getY(), w = leftCard.getWidth();
    g.setColour (p.textPrimary);
    g.setFont (font (15.0f, true));
    g.drawText (TRANS ("Share a preset with a code"), x + 16, y + 14, w - 32, 22, juce::Justification::centredLeft, true);
    wrapped (TRANS ("Copy a code of your current voice chain for Zalo, Facebook or Discord. Paste a friend's code: Zorva shows what changes and asks first."),
             font (12.0f, false), p.textSecondary, { x + 16, y + 38, w - 32, 48 }, 3);

    g.setColour (p.comboBg);
    g.fillRoundedRectangle (snapshotBox.toFloat(), 8.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (snapshotBox.toFloat().reduced (0.5f), 8.0f, 1.0f);
    g.setColour (p.textMuted);
    g.setFont (font (10.5f, true));
    g.drawText (TRANS ("ACTIVE VOCAL CHAIN SNAPSHOT"), x + 28, y + 98, w - 56, 14, juce::Justification::centredLeft, true);
    // Goes through the cache, so a repaint shows the current settings without building the code
    // again if nothing changed.
    const auto snapshot = shownSnapshotLines();
    g.setColour (p.textPrimary);
    g.setFont (font (11.5f, true));
    g.drawText (snapshot[0], x + 28, y + 115, w - 56, 16, juce::Justification::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (font (11.0f, false));
    g.drawText (snapshot[1], x + 28, y + 133, w - 56, 16, juce::Justification::centredLeft, true);

    g.setColour (p.comboBg);
    g.fillRoundedRectangle (codeBox.toFloat(), 8.0f);
    g.setColour (withAlpha (p.accentBlue, 0x59));
    g.drawRoundedRectangle (codeBox.toFloat().reduced (0.5f), 8.0f, 1.0f);
    const auto code = shownShareCode();
    const auto codeFont = font (10.5f, true);
    const float usable = (float) juce::jmax (0, codeBox.getWidth() - 20);
    g.setColour (p.accentText);
    g.setFont (codeFont);
    int lineY = codeBox.getY() + 8;
    // Breaks the code by measured width at any character, not at spaces. Each line takes at least
    // one character, so the loop moves on and ends even if the box is too narrow for one.
    for (int start = 0; start < code.length();)
    {
        int end = start + 1;
        while (end < code.length() && codeFont.getStringWidthFloat (code.substring (start, end + 1)) <= usable - 2.0f)
            ++end;
        // The text is placed by its baseline, hence 11 px below the top of each 14 px line.
        g.drawSingleLineText (code.substring (start, end), codeBox.getX() + 10, lineY + 11);
        lineY += 14;
        start = end;
    }
    g.setColour (p.textMuted);
    g.setFont (font (10.5f, false));
    // Uses the line position left by the loop, so the count sits under the last line however long
    // the code is.
    g.drawSingleLineText (TRANS ("%n% characters").replace ("%n%", juce::String (code.length())), codeBox.getX() + 10, lineY + 2 + 11);

    drawActionButton (g, p, buttons[0], TRANS ("Copy preset code"), true, hover[0]);
    drawActionButton (g, p, buttons[1], TRANS ("Copy JSON"), false, hover[1]);
    drawActionButton (g, p, buttons[2], TRANS ("Paste a code and preview"), false, hover[2]);
    if (! buttons[3].isEmpty())
        drawActionButton (g, p, buttons[3], TRANS ("Undo import"), false, hover[3]);

    // Right card: publishing.
    const auto& r = rightCard;
    g.setColour (p.textPrimary);
    g.setFont (font (15.0f, true));
    g.drawText (TRANS ("Save & Publish to Community Library"), r.getX() + 16, r.getY() + 14, r.getWidth() - 32, 22,
                juce::Justification::centredLeft, true);
    wrapped (TRANS ("Share your vocal chain with the community so singers with similar voices can try and rate it."),
             font (11.5f, false), p.textSecondary, { r.getX() + 16, r.getY() + 36, r.getWidth() - 32, 28 }, 2);
    g.setColour (p.textMuted);
    g.setFont (font (11.0f, true));
    const std::pair<juce::TextEditor*, juce::String> labels[] = { { &nameEditor, TRANS ("PRESET NAME") },
                                                                  { &authorEditor, TRANS ("AUTHOR / STUDIO") },
                                                                  { &noteEditor, TRANS ("DESCRIPTION / NOTES") } };
    // The labels take their place from the editors' bounds, so moving an editor in the layout
    // moves its label too.
    for (const auto& [editor, label] : labels)
        g.drawText (label, editor->getX(), editor->getY() - 18, editor->getWidth(), 16, juce::Justification::centredLeft, true);

    drawStepperBox (g, genreBox, TRANS ("Genre"), fromData (kGenres[(size_t) genreIndex]), arrows[0], arrows[1], hover[5], hover[6]);
    drawStepperBox (g, voiceTypeBox, TRANS ("Voice Type"), fromData (kVoiceTypes[(size_t) voiceTypeIndex]), arrows[2], arrows[3],
                    hover[7], hover[8]);
    drawActionButton (g, p, buttons[4], TRANS ("Publish Preset to Community"), true, hover[4]);
}
