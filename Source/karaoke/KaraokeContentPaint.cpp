/*
 * Lays out and paints the karaoke view and answers mouse and key input against what was painted.
 * resized() splits the window into rectangles that paint(), the cursor logic and the child
 * components share. paint() rebuilds the hits list from nothing, with the drawing helpers
 * registering click handlers beside the pixels they draw. setHover() stores the mouse position in
 * hoverPoint and repaints, so hover colours appear with the next paint. Tooltips and marker
 * deletion by key read the same hoverPoint.
 */
#include "karaoke/KaraokeContent.h"
#include "karaoke/ScoreStrip.h"
#include "karaoke/KaraokeHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"
#include <cmath>

using Content = KaraokeWindow::Content;

void Content::SearchIcon::paint (juce::Graphics& g)
{
    StudioIcons::draw (g, StudioIcons::search, getLocalBounds().toFloat().withSizeKeepingCentre (15.0f, 15.0f),
                       lookAndFeel.getPalette().textSecondary, 1.9f);
}

//==============================================================================
void Content::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmax (w - 24, 0);
    const int c = juce::jmax (h - 20, 0);
    const auto& page = library.page;

    int p = 0;
    if (! page.sideHidden)
    {
        // A stored width under 300 becomes 300; a larger one is capped by 640 and by half the
        // usable width. With a = 1000, sideWidth 700 gives min (700, 640, 500) = 500. The clamp to
        // a that follows lets the panel go below 300 in a very narrow window.
        p = page.sideWidth < 300 ? 300 : juce::jmin (page.sideWidth, 640, juce::jmax (300, a / 2));
        p = juce::jmin (p, a);
    }
    panelRect = p > 0 ? juce::Rectangle<int> (12 + a - p, 10, p, c) : juce::Rectangle<int>();
    int v;
    if (p > 0 && c > 0)
    {
        // The divider fills the 12 px gap beside the panel. With a = 1200 and p = 500, the left
        // column spans 12 to 700, the divider 700 to 712, and the panel starts at 712.
        dividerRect = { a - p, 10, 12, c };
        v = juce::jmax (0, a - p - 12);
    }
    else
    {
        dividerRect = {};
        v = juce::jmax (0, a - p);
    }

    // Heights are handed out from the bottom up and the video gets the rest. With c = 700, an open
    // timeline takes 236 from y = 474, a score strip 52 from y = 410, and the video keeps 388 from
    // y = 10. In a short window the video is the first to reach zero.
    const int t = juce::jmin (page.timelineCollapsed ? 58 : 236, c);
    timelineRect = { 12, 10 + c - t, v, t };
    int r = juce::jmax (0, c - t - 12);

    if (host.scoreSettings().enabled)
    {
        const int s = juce::jmin (r, 52);
        scoreStripRect = { 12, 10 + r - s, v, s };
        r = juce::jmax (0, r - s - 12);
    }
    else
    {
        scoreStripRect = {};
    }

    videoRect = { 12, 10, v, r };
    if (webView != nullptr)
        webView->component().setBounds (videoRect);

    const bool side = p > 0 && c > 0;
    if (side)
        searchRect = { panelRect.getX() + 14, panelRect.getY() + 12, juce::jmax (p - 28, 0), juce::jmin (juce::jmax (c - 24, 0), 38) };
    else
        searchRect = {};
    searchBox.setVisible (side);
    searchIcon.setVisible (side);
    searchBox.setBounds (searchRect.getX() + 4, searchRect.getY() + 2, searchRect.getWidth() >= 39 ? searchRect.getWidth() - 38 : 0,
                         juce::jmax (searchRect.getHeight() - 4, 0));
    searchIcon.setBounds (searchRect.getX(), searchRect.getY(), 34, searchRect.getHeight());
    if (! side)
        listRect = {};
}

void Content::paint (juce::Graphics& g)
{
    // JUCE clips a partial repaint such as repaint (timelineRect) but still runs this whole
    // method, so the list has to be refilled in full. Skipping a section by its clip would leave
    // its buttons dead.
    hits.clear();
    const auto& p = lookAndFeel.getPalette();
    g.fillAll (p.windowBgBottom);
    // The start panel stands in for the page while it is hidden or its helper starts.
    if (webView != nullptr && (! webView->component().isVisible() || webView->isStarting()))
        paintStartPanel (g, videoRect);
    paintTimeline (g, timelineRect);
    if (! scoreStripRect.isEmpty())
        karaokescore::paintScoreStrip (g, scoreStripRect, lookAndFeel, session, host);
    if (panelRect.isEmpty())
        return;
    paintLibrary (g, panelRect);
    historyRect = {};
    if (searchHasFocus() && ! searchRect.isEmpty())
        paintSearchHistory (g);
    // JUCE sends no mouseMove while a button is held, so hoverPoint can lag behind a drag; the
    // flag keeps the grip lit meanwhile.
    if (dividerRect.contains (hoverPoint) || draggingDivider)
    {
        g.setColour (p.accentCyan.withAlpha ((juce::uint8) (draggingDivider ? 0xe6 : 0x99)));
        g.fillRoundedRectangle (juce::Rectangle<float> (3.0f, 48.0f).withCentre (dividerRect.toFloat().getCentre()), 1.5f);
    }
}

void Content::paintCardBox (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 12.0f, 1.0f);
}

void Content::paintStartPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    paintCardBox (g, area);

    // The block is at most 560 by 240. The rows need 194 px, or 226 with the starting message. In
    // a smaller area take() hands out what remains, so the lower rows vanish first.
    auto block = juce::Rectangle<int> (juce::jmax (0, juce::jmin (area.getWidth(), 600) - 40), juce::jmax (0, juce::jmin (area.getHeight(), 260) - 20))
                     .withCentre (area.getCentre());
    auto take = [&block] (int wanted) { return block.removeFromTop (juce::jmin (wanted, block.getHeight())); };

    const auto iconRow = take (54);
    StudioIcons::draw (g, StudioIcons::micVocal, iconRow.toFloat().withSizeKeepingCentre (46.0f, 46.0f), p.accentCyan, 1.7f);
    take (10);
    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (20.0f, juce::Font::bold));
    g.drawText (TRANS ("Search for a song to start singing"), take (30), juce::Justification::centred, true);

    auto hint = TRANS ("Type the song name in the search box on the right and press Enter, then click a result to sing it.");
    const auto saved = (int) library.savedSongs().size();
    if (saved > 0)
        hint << "\n" << TRANS ("Your saved songs (%n%) are in the \"Saved\" tab.").replace ("%n%", juce::String (saved));
    g.setColour (p.textSecondary);
    g.setFont (juce::FontOptions (14.0f, juce::Font::plain));
    g.drawFittedText (hint, take (48), juce::Justification::centredTop, 3, 1.0f);
    take (14);

    const auto row = take (38);
    const auto searchText = TRANS ("Search"), browseText = TRANS ("Browse songs");
    const int w1 = ModernLookAndFeel::textWidth (searchText, 13.5f, true);
    const int w2 = ModernLookAndFeel::textWidth (browseText, 13.5f, true);
    // 98 is 44 px of padding for each of the two buttons plus the 10 px gap, and must follow any
    // change to those numbers below.
    const int total = w1 + w2 + 98;
    const int x = row.getCentreX() - total / 2;
    drawButton (g, { x, row.getY(), w1 + 44, row.getHeight() }, searchText, p.accentCyan, 0, [this]
    {
        // The side panel comes first because a hidden search box cannot take keyboard focus.
        showSidePanel();
        if (searchBox.getText().trim().isNotEmpty())
            search();
        else
            searchBox.grabKeyboardFocus();
    }, true, 13.5f);
    drawButton (g, { x + w1 + 44 + 10, row.getY(), w2 + 44, row.getHeight() }, browseText, p.accentCyan, 2, [this]
    {
        showPage = true;
        updatePageVisibility();
        repaint (videoRect);
    }, true, 13.5f);

    if (webView != nullptr && webView->isStarting())
    {
        take (10);
        g.setColour (p.textMuted);
        g.setFont (juce::FontOptions (13.0f, juce::Font::plain));
        g.drawText (TRANS ("Opening the karaoke site..."), take (22), juce::Justification::centred, true);
    }
}

//==============================================================================
void Content::addHit (juce::Rectangle<int> area, std::function<void()> onClick, const juce::String& tooltip)
{
    hits.push_back ({ area, std::move (onClick), tooltip });
}

// Searches backwards so that the area registered last, which was painted on top, wins an overlap.
// The pointer refers into hits and is invalid once paint() clears or refills the list; null means
// nothing clickable is there.
const Content::Hit* Content::hitAt (juce::Point<int> point) const
{
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->area.contains (point))
            return &*it;
    return nullptr;
}

// Style 0 is solid, 1 is tinted with an accent outline, and other values are neutral until
// hovered. A disabled button, or one without a handler, is painted but registers no hit, so a
// click there finds whatever was registered beneath.
void Content::drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour accent, int style,
                          std::function<void()> onClick, bool enabled, float fontHeight)
{
    if (area.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    const bool hovered = enabled && area.contains (hoverPoint);
    const auto box = area.toFloat();
    juce::Colour textColour;
    if (style == 0)
    {
        g.setColour (enabled ? (hovered ? accent.brighter (0.15f) : accent) : p.comboBg);
        g.fillRoundedRectangle (box, 9.0f);
        textColour = enabled ? p.ink : p.textMuted;
    }
    else if (style == 1)
    {
        // The cast selects the 0 to 255 overload of withAlpha; a plain int would be ambiguous with
        // the float one. 0x33 is 20% and 0x1a about 10%.
        g.setColour (accent.withAlpha ((juce::uint8) (hovered ? 0x33 : 0x1a)));
        g.fillRoundedRectangle (box, 9.0f);
        g.setColour (accent);
        g.drawRoundedRectangle (box.reduced (0.5f), 9.0f, 1.4f);
        textColour = enabled ? accent : p.textMuted;
    }
    else
    {
        g.setColour (hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (box, 9.0f);
        g.setColour (hovered ? accent.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 9.0f, 1.0f);
        textColour = enabled ? p.textPrimary : p.textMuted;
    }
    g.setColour (textColour);
    g.setFont (juce::FontOptions (fontHeight, juce::Font::bold));
    g.drawText (text, area.reduced (6, 0), juce::Justification::centred, true);
    if (enabled && onClick != nullptr)
        addHit (area, std::move (onClick));
}

void Content::drawIconToggle (juce::Graphics& g, juce::Rectangle<int> area, StudioIcons::Id icon, bool on, std::function<void()> onClick)
{
    if (area.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    const bool hovered = area.contains (hoverPoint);
    const auto box = area.toFloat().reduced (0.5f);
    g.setColour (on ? p.accentCyan.withAlpha ((juce::uint8) 0x24) : (hovered ? p.controlHover : p.comboBg));
    g.fillRoundedRectangle (box, 8.0f);
    if (on)
        g.setColour (p.accentCyan);
    else
        g.setColour (hovered ? p.accentCyan.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
    g.drawRoundedRectangle (box, 8.0f, on ? 1.4f : 1.0f);
    StudioIcons::draw (g, icon, area.toFloat().withSizeKeepingCentre (15.0f, 15.0f), on || hovered ? p.accentCyan : p.textSecondary, 1.9f);
    addHit (area, std::move (onClick));
}

// Has to run again after a theme change, since the editor stores the colours it is given instead
// of reading the palette.
void Content::styleSearchBox()
{
    const auto& p = lookAndFeel.getPalette();
    searchBox.setTextToShowWhenEmpty (TRANS ("Search for a song, the one playing keeps going"), p.textSecondary);
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::highlightColourId, p.accentCyan.withAlpha ((juce::uint8) 0x4c));
    searchBox.setColour (juce::CaretComponent::caretColourId, p.accentCyan);
    searchBox.setColour (juce::TextEditor::textColourId, p.textPrimary);
    // textColourId affects text entered from now on; this recolours what is already in the box.
    searchBox.applyColourToAllText (p.textPrimary);
}

void Content::lookAndFeelChanged()
{
    styleSearchBox();
    repaint();
}

bool Content::searchHasFocus() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus may sit on a child inside the editor, so descendants count too.
    return focused != nullptr && (focused == &searchBox || searchBox.isParentOf (focused));
}

//==============================================================================
juce::String Content::getTooltip()
{
    if (const auto* hit = hitAt (hoverPoint))
        return hit->tooltip;
    return {};
}

void Content::mouseMove (const juce::MouseEvent& e)
{
    setHover (e.getPosition());
}

void Content::mouseExit (const juce::MouseEvent&)
{
    // This point lies outside the laid-out areas, so hover colours and the tooltip go away.
    setHover ({ -1, -1 });
}

void Content::setHover (juce::Point<int> point)
{
    // Saves a full repaint when the mouse has not moved. The repaint below covers the whole
    // component because the old and new hover targets can be far apart.
    if (point == hoverPoint)
        return;
    hoverPoint = point;
    const auto hit = markerAt (point);
    auto cursor = juce::MouseCursor::NormalCursor;
    // The order sets priority: resize edges and the divider beat a marker's body, which beats the
    // clickable areas. progressRect gains 6 px above and below, so a 4 px bar would answer over 16
    // px.
    if (hit.kind == HitKind::startEdge || hit.kind == HitKind::endEdge || dividerRect.contains (point))
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (hit.kind == HitKind::body)
        cursor = juce::MouseCursor::DraggingHandCursor;
    else if (trackRect.contains (point) || progressRect.expanded (0, 6).contains (point) || hitAt (point) != nullptr)
        cursor = juce::MouseCursor::PointingHandCursor;
    setMouseCursor (cursor);
    repaint();
}

// Delete and Backspace act on the marker under the mouse first, then on the selected one.
// Returning false passes the key on, for instance when a modifier is held or there is nothing to
// remove.
bool Content::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    const int code = key.getKeyCode();
    if (plain && (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey))
    {
        const auto hit = markerAt (hoverPoint);
        if (hit.index >= 0)
        {
            removeMarker (hit.index);
            return true;
        }
        auto* song = currentSong();
        // selectedMarker is a plain index that can outlive the list it was taken from, hence the
        // check against the current size.
        if (song != nullptr && selectedMarker >= 0 && selectedMarker < (int) song->markers.size())
        {
            removeMarker (selectedMarker);
            return true;
        }
        return false;
    }
    if (plain && code == juce::KeyPress::escapeKey && selectedMarker >= 0)
    {
        selectedMarker = -1;
        repaint();
        return true;
    }
    return false;
}
