/*
 * Lays out a tabbed board of sounds and turns clicks, wheel moves and dropped files into changes
 * to the pads and the library. relayout() rebuilds the rectangles for the current tab, and hitAt()
 * maps a point back to an entry of those arrays, so a change to pads, library items or size has to
 * be followed by relayout(). mouseDown() acts on the hit directly or opens a menu; the choices
 * methods give each option an id, and the matching callback or apply method interprets it. Menu
 * callbacks arrive later, so they hold a SafePointer to the panel. The pads themselves live in the
 * shared QuickActions object.
 */
#include "pads/SoundEffectsPanel.h"
#include "core/Paths.h"
#include "dsp/ParameterTable.h"
#include "pads/PkLibrary.h"
#include "pads/PadsUi.h"
#include "pads/QuickActions.h"
#include "pads/ShortcutCapture.h"
#include "pads/PadsHost.h"
#include "ui/TextPanel.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/QuickDialogs.h"
#include <cmath>

namespace
{
using Tab = SoundEffectsPanel::Tab;
using Hit = SoundEffectsPanel::Hit;
constexpr const char* audioExtensions = "wav;mp3;flac;ogg;aif;aiff";

int textW (const juce::String& text, float height) { return ModernLookAndFeel::textWidth (text, height, true); }

// A pad's source is "lib:" plus the item id for a library sound. The prefix is four characters
// long, which applyPadChoice() relies on when it cuts the id out.
bool isLibrarySource (const juce::String& source) { return source.startsWith ("lib:"); }

using padsui::keyOrNone;
using padsui::option;

// The corner box of a tile, where its three-dot menu is drawn.
bool inCornerBox (juce::Rectangle<int> tile, juce::Point<int> c, bool compact)
{
    // The box is 17 pixels wide and ends 5 pixels inside the tile: with a right edge at 200 it
    // covers x 178..194. It is 14 pixels high, centred on a compact tile and 5 pixels below the
    // top otherwise.
    if (c.x < tile.getRight() - 22 || c.x >= tile.getRight() - 5)
        return false;
    if (compact)
        return c.y >= tile.getCentreY() - 7 && c.y < tile.getCentreY() + 7;
    return c.y >= tile.getY() + 5 && c.y < tile.getY() + 19;
}
}

//==============================================================================
namespace sfxboard
{
StudioIcons::Id libraryIcon (const juce::String& id, const juce::String& group)
{
    // The first match wins, so the order matters: rules on the id come before most group rules.
    // "hu-win" in the group "music" gets the crown, not the music icon, and an id containing
    // "cuoi" gets the laugh whatever else it matches.
    if (id.contains ("cuoi")) return StudioIcons::laugh;
    if (id == "vo-tay" || id == "tat") return StudioIcons::hand;
    if (id == "ban-sung") return StudioIcons::zap;
    if (id.startsWith ("hon")) return StudioIcons::heart;
    if (id.startsWith ("win") || id == "hu-win") return StudioIcons::crown;
    if (id == "open") return StudioIcons::bellRing;
    if (id.startsWith ("trong")) return StudioIcons::drum;
    if (group == "music") return StudioIcons::music;
    if (group == "meme") return StudioIcons::megaphone;
    if (id == "qua-keu") return StudioIcons::megaphone;
    return StudioIcons::sparkles;
}

juce::String formatSeconds (double x)
{
    // Rounded to whole seconds but at least 1, so a 0.3 second sound reads "0:01" rather than
    // "0:00"; 75.4 gives "1:15".
    const int s = juce::jmax (1, (int) std::lround (x));
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
}

//==============================================================================
SoundEffectsPanel::SoundEffectsPanel (PadsHost& h, ModernLookAndFeel& laf, StudioModal& m)
    : host (h), actions (h.quickActions()), lookAndFeel (laf), modal (m)
{
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setTooltip (TRANS ("Sound pad volume"));
    addAndMakeVisible (volumeSlider);
    if (auto* param = host.parameters().getParameter (paramid::sfxVolume))
        volumeAttachment = std::make_unique<juce::SliderParameterAttachment> (*param, volumeSlider);
    // The stored number is clamped before the cast, because the tab value indexes four-element
    // arrays in relayout().
    tab = (Tab) juce::jlimit (0, 3, actions.effectsTab);
    actions.addChangeListener (this);
    library().refreshCatalog();
    // The timer runs 30 times a second, but timerCallback() repaints only when something is moving
    // or has changed.
    startTimerHz (30);
}

SoundEffectsPanel::~SoundEffectsPanel()
{
    stopTimer();
    actions.removeChangeListener (this);
    // The attachment refers to volumeSlider, so it is released here while the slider still exists,
    // whatever the order of the members.
    volumeAttachment.reset();
}

PkLibrary& SoundEffectsPanel::library() const { return actions.getLibrary(); }

void SoundEffectsPanel::setTab (Tab t)
{
    // Choosing the current tab again keeps its scroll position; switchTab() resets it without
    // asking.
    if (t == tab)
        return;
    switchTab (t);
}

void SoundEffectsPanel::switchTab (Tab t)
{
    tab = t;
    // Hover and scroll position belong to the old tab's layout and mean nothing in the new one, so
    // they are cleared before relayout() rebuilds the rectangles.
    hover = {};
    scrollY = 0;
    if (actions.effectsTab != (int) t)
    {
        actions.effectsTab = (int) t;
        actions.saveSettings();
    }
    relayout();
}

std::vector<int> SoundEffectsPanel::padsForTab (Tab t) const
{
    // The result holds indices into actions.pads, not positions on screen. On My sounds the two
    // differ: with sources library, file, library, file it is {1, 3}. Code that starts from a tile
    // or row has to go through tabPads to reach the pad. The Library tab shows no pads, so its
    // list is empty.
    std::vector<int> out;
    if (t == Tab::library)
        return out;
    for (int i = 0; i < (int) actions.pads.size(); ++i)
        if (t != Tab::mySounds || ! isLibrarySource (actions.pads[(size_t) i].source))
            out.push_back (i);
    return out;
}

void SoundEffectsPanel::resized() { relayout(); }

//==============================================================================
void SoundEffectsPanel::relayout()
{
    const int W = getWidth(), H = getHeight();
    // Without a size the previous layout stays; resized() calls again when the bounds change.
    if (W < 1 || H < 1)
        return;
    auto& lib = library();
    const int padCount = (int) actions.pads.size();

    // Set first, because the tile count, the rows and the empty-tab texts below all come from this
    // list.
    tabPads = padsForTab (tab);
    showAddTile = (tab == Tab::pads || tab == Tab::mySounds) && padCount < QuickActions::maxPads;

    // Tab bar.
    const char* labels[] = { "Pads", "Library", "My sounds", "Manage" };
    auto labelNeed = [&] (int i) { return textW (TRANS (labels[i]), 12.5f) + (i == 3 ? 40 : 70); };
    int minimum = 0;
    for (int i = 0; i < 4; ++i)
        minimum = juce::jmax (minimum, labelNeed (i));
    // Four equal tabs with three 5-pixel gaps. When the widest label does not fit, the selected
    // tab gets what it needs and the others share the rest: W = 400 and s = 130 leave (400 - 15 -
    // 130) / 3 = 85 for each.
    const int e = (W - 15) / 4;
    compactTabs = e < minimum;
    std::array<int, 4> widths { e, e, e, e };
    if (compactTabs)
    {
        const int s = labelNeed ((int) tab);
        // This bound leaves the three unselected tabs at least (147 - 15) / 3 = 44 pixels each. If
        // the selected label needs more, the widths stay equal and the flag says that the label
        // does not fit.
        selectedLabelFits = s <= W - 147;
        if (selectedLabelFits)
            for (int i = 0; i < 4; ++i)
                widths[(size_t) i] = i == (int) tab ? s : (W - 15 - s) / 3;
    }
    else
        selectedLabelFits = true;
    int x = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The last tab takes whatever is left, which absorbs the rounding: W = 417 gives three
        // tabs of 100 and a last one of 102, flush with the right edge.
        const int w = i == 3 ? W - x : widths[(size_t) i];
        tabRects[(size_t) i] = { x, 0, w, 30 };
        x += w + 5;
    }

    // Footer.
    footerArea = { 0, H - 26, W, 26 };
    const int stopW = textW (TRANS ("Stop all"), 11.5f) + 32;
    stopAllRect = { footerArea.getRight() - stopW, footerArea.getY() + 2, stopW, 22 };
    volumeIconRect = { footerArea.getX() + 2, footerArea.getCentreY() - 7, 14, 14 };
    // The room left of the stop button is limited to 56..216 and then reduced by 16, so the slider
    // is 40 to 200 pixels wide. When the footer is very narrow it keeps its 40 pixels rather than
    // collapsing.
    volumeSlider.setBounds (footerArea.getX() + 22, footerArea.getCentreY() - 8,
                            juce::jmin (juce::jmax (stopAllRect.getX() - footerArea.getX() - 16, 56), 216) - 16, 16);

    // The 74 pixels are 40 above (tab bar and gap) and 34 below (8 gap and 26 footer). A panel
    // shorter than that gets a content area of height 0, which contains no point and so takes no
    // clicks.
    contentArea = { 0, 40, W, juce::jmax (0, H - 74) };

    // Everything is emptied, including what other tabs use, so no index from an earlier layout
    // survives. The default rectangles are empty and contain no point.
    padTiles.clear();
    manageRows.clear();
    sections.clear();
    libraryTileIds.clear();
    libraryTiles.clear();
    manageButtons = {};
    emptyText = {};
    emptyTextArea = {};
    contentHeight = 0;

    // Tile grid.
    compactTiles = W < 244;
    // A column needs at least 118 pixels plus an 8-pixel gap, hence the 126. W = 401 gives 409 /
    // 126 = 3 columns with tiles of (401 - 16) / 3 = 128. A panel too narrow for one full column
    // still gets one.
    const int columns = juce::jmax (1, (W + 8) / 126);
    const int tileW = (W - 8 * (columns - 1)) / columns;
    const int tileH = compactTiles ? 42 : 74;
    // Gives the rectangle of the k-th tile below top, in content coordinates that ignore
    // scrolling. With 3 columns of 128 and a tile height of 74, k = 4 is column 1, row 1, at x 136
    // and y top + 82. The last column is widened to the right edge.
    auto gridTile = [&] (int k, int top)
    {
        const int column = k % columns, row = k / columns;
        const int tx = column * (tileW + 8);
        const int w = column == columns - 1 ? W - tx : tileW;
        return juce::Rectangle<int> (tx, top + row * (tileH + 8), w, tileH);
    };

    if (tab == Tab::library)
    {
        int y = 0;
        for (auto& group : lib.getGroups())
        {
            const auto visible = lib.getItems (group.id, false);
            const int hiddenCount = lib.hiddenCount (group.id);
            // A group with no visible sounds is kept as long as some are hidden, because its
            // header carries the menu that brings them back.
            if (visible.empty() && hiddenCount == 0)
                continue;
            LibSection s;
            s.groupId = group.id;
            s.header = { 0, y, W, lib.downloadError (group.id).isNotEmpty() ? 44 : 30 };
            // The menu exists only where it has something to offer: hidden sounds to show, or a
            // group that is not embedded and so can have its downloads removed. Otherwise the
            // rectangle stays empty and cannot be hit.
            if (! group.embedded || hiddenCount > 0)
                s.menuButton = { W - 26, y + 6, 24, 18 };
            const auto text = groupButtonText (group.id);
            if (text.isNotEmpty())
            {
                // The button is right-aligned and takes at most half the header. It ends 6 pixels
                // before the menu button, or at the edge if there is none.
                const int bw = juce::jmin (textW (text, 11.5f) + 40, W / 2);
                const int right = s.menuButton.isEmpty() ? W : s.menuButton.getX() - 6;
                s.actionButton = { right - bw, y + 3, bw, 24 };
            }
            const int top = s.header.getBottom() + 6;
            for (int k = 0; k < (int) visible.size(); ++k)
            {
                // The two arrays grow in step: one index k from hitAt() is used for both the
                // rectangle and the id.
                libraryTileIds.push_back (visible[(size_t) k]->id);
                libraryTiles.push_back (gridTile (k, top));
            }
            // Rounds up: 7 sounds in 3 columns make (7 + 2) / 3 = 3 rows. With no visible sound
            // the row count is 0, and the jmax below still leaves one gap before the next header.
            const int rows = ((int) visible.size() + columns - 1) / columns;
            y = top + rows * tileH + 8 * juce::jmax (rows, 1) + 6;
            sections.push_back (s);
        }
        contentHeight = y;
    }
    else if (tab == Tab::manage)
    {
        const char* names[] = { "Add from computer", "Add from library", "Restore defaults", "Shortcut options" };
        int bx = 0, by = 0;
        for (int i = 0; i < 4; ++i)
        {
            // The cap at W means a button fits on a line of its own, so wrapping once is enough.
            // The first button is exempt from wrapping and stays on the top line.
            const int bw = juce::jmin (textW (TRANS (names[i]), 12.0f) + 42, W);
            if (i > 0 && bx + bw > W)
            {
                bx = 0;
                by += 34;
            }
            manageButtons[(size_t) i] = { bx, by, bw, 28 };
            bx += bw + 6;
        }
        narrowRows = W < 430;
        // The rows begin 38 pixels below the top of the last button line, so they move down by 34
        // for each extra line of buttons.
        const int rowStart = by + 38;
        for (size_t i = 0; i < tabPads.size(); ++i)
            manageRows.push_back ({ 0, rowStart + 48 * (int) i, W, 44 });
        if (tabPads.empty())
        {
            emptyText = TRANS ("No pads yet - add a library sound or a file from this computer");
            emptyTextArea = { 0, rowStart, W, 40 };
            contentHeight = rowStart + 40;
        }
        else
            contentHeight = manageRows.back().getY() + 48;
    }
    else
    {
        narrowRows = W < 430;
        // The add tile comes after the pads, at position tabPads.size(). hitAt() recognises it by
        // that position alone, so it has to stay last.
        const int count = (int) tabPads.size() + (showAddTile ? 1 : 0);
        for (int k = 0; k < count; ++k)
            padTiles.push_back (gridTile (k, 0));
        const int rows = (count + columns - 1) / columns;
        // Gaps count only between rows: 5 tiles in 3 columns give 2 * 74 + 8 = 156.
        contentHeight = count == 0 ? 0 : rows * tileH + 8 * juce::jmax (rows, 1) - 8;
        if (tab == Tab::mySounds && tabPads.empty())
        {
            emptyText = TRANS ("Drop WAV, MP3, FLAC or OGG files here, or click Add sound");
            // With enough width the hint sits to the right of the first tile and adds no height.
            // Otherwise it goes below the grid, and the content grows by 40 so that it can be
            // scrolled into view.
            if (W >= 370 && ! compactTiles)
            {
                const auto first = padTiles.empty() ? juce::Rectangle<int>() : padTiles.front();
                const int ex = first.getRight() + 14;
                emptyTextArea = { ex, first.getY(), W - ex, first.getHeight() };
            }
            else
            {
                emptyTextArea = { 0, contentHeight + 6, W, 34 };
                contentHeight += 40;
            }
        }
    }

    // The content may have become shorter since the last layout, for example after a pad was
    // removed. 500 pixels of content in a view of 300 allow at most 200; content that fits forces
    // 0.
    scrollY = scrollY < 0 ? 0 : juce::jmin (scrollY, juce::jmax (0, contentHeight - contentArea.getHeight()));
    repaint();
}

//==============================================================================
SoundEffectsPanel::Hit SoundEffectsPanel::hitAt (juce::Point<int> pt) const
{
    for (int i = 0; i < 4; ++i)
        if (tabRects[(size_t) i].contains (pt))
            return { Hit::tab, i };
    if (stopAllRect.contains (pt))
        return { Hit::stopAll, -1 };
    // Tested before the scroll offset is applied, so content scrolled under the tab bar or footer
    // cannot be hit there.
    if (! contentArea.contains (pt))
        return {};
    // Converts to the coordinates relayout() used: with the content area at y 40 and scrollY 100,
    // a click at y 60 looks for a rectangle at y 120.
    const juce::Point<int> c (pt.x, pt.y - contentArea.getY() + scrollY);

    if (tab == Tab::library)
    {
        for (int s = 0; s < (int) sections.size(); ++s)
        {
            if (sections[(size_t) s].actionButton.contains (c))
                return { Hit::groupButton, s };
            if (sections[(size_t) s].menuButton.contains (c))
                return { Hit::groupMenu, s };
        }
        for (int k = 0; k < (int) libraryTiles.size(); ++k)
            if (libraryTiles[(size_t) k].contains (c))
                return { inCornerBox (libraryTiles[(size_t) k], c, compactTiles) ? Hit::libraryItemMenu : Hit::libraryItem, k };
    }
    else if (tab == Tab::manage)
    {
        for (int i = 0; i < 4; ++i)
            if (manageButtons[(size_t) i].contains (c))
                return { Hit::manageButton, i };
        for (size_t i = 0; i < manageRows.size() && i < tabPads.size(); ++i)
        {
            const auto& r = manageRows[i];
            if (! r.contains (c))
                continue;
            // Rows report the pad index, not the row number, so callers can use it on actions.pads
            // directly. The rightmost 32 pixels remove the pad, the next 32 edit it and the rest
            // play it: at a width of 400, x 368 and up removes and 336..367 edits.
            const int padIndex = tabPads[i];
            if (c.x >= r.getRight() - 32)
                return { Hit::rowRemove, padIndex };
            if (c.x >= r.getRight() - 64)
                return { Hit::rowEdit, padIndex };
            return { Hit::rowPlay, padIndex };
        }
    }
    else
    {
        for (size_t i = 0; i < padTiles.size(); ++i)
        {
            if (! padTiles[i].contains (c))
                continue;
            // A tile beyond the pads in tabPads is the add tile, which has no pad index.
            if (i >= tabPads.size())
                return { Hit::addPad, -1 };
            return { inCornerBox (padTiles[i], c, compactTiles) ? Hit::padMenu : Hit::pad, tabPads[i] };
        }
    }
    return {};
}

juce::String SoundEffectsPanel::groupButtonText (const juce::String& groupId) const
{
    auto& lib = library();
    // A running download takes precedence over the counts: a progress of 0.426 reads "Cancel 43%".
    if (lib.isDownloading (groupId))
        return TRANS ("Cancel") + " " + juce::String ((int) std::lround (100.0f * lib.downloadProgress (groupId))) + "%";
    int count = 0;
    bool anyAvailable = false;
    for (auto* item : lib.getItems (groupId, false))
    {
        // Counts the visible sounds that a download would bring: not current, and belonging to a
        // pack. When there are none the text is empty, and relayout() then gives the group no
        // button.
        if (! lib.isCurrent (*item) && item->pack.isNotEmpty())
            ++count;
        anyAvailable = anyAvailable || lib.isAvailable (item->id);
    }
    if (count == 0)
        return {};
    // The size covers the packs that packsFor() returns, not the counted sounds one by one.
    // Megabytes are decimal, with one digit below 10: 4560000 bytes read "4.6 MB" and 23400000
    // read "23 MB".
    juce::int64 bytes = 0;
    for (auto* pack : lib.packsFor (groupId))
        bytes += pack->bytes;
    const double mb = (double) bytes / 1000000.0;
    const auto size = (mb < 10.0 ? juce::String (mb, 1) : juce::String ((int) std::lround (mb))) + " MB";
    // One sound of the group already being available turns the offer from a first download into
    // "Get n new".
    if (anyAvailable)
        return TRANS ("Get %count% new").replace ("%count%", juce::String (count)) + " - " + size;
    return TRANS ("Download") + " - " + size;
}

bool SoundEffectsPanel::quickKeysActive() const
{
    if (tab == Tab::manage || ! isShowing())
        return false;
    // The isForeground callback replaces the process check when it is set.
    if (! (isForeground ? isForeground() : juce::Process::isForegroundProcess()))
        return false;
    auto* top = getTopLevelComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    // Being the front process is not enough: the window that holds the panel must have the focus
    // itself, not another window of the program.
    if (peer == nullptr || ! peer->isFocused())
        return false;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A focused text editor makes the result false. No focused component at all does not.
    return focused == nullptr || dynamic_cast<juce::TextEditor*> (focused) == nullptr;
}

//==============================================================================
void SoundEffectsPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto h = hitAt (e.getPosition());
    padsui::updateHover (*this, hover, h, h.kind != Hit::none);
}

void SoundEffectsPanel::mouseExit (const juce::MouseEvent&)
{
    hover = {};
    repaint();
}

void SoundEffectsPanel::mouseDown (const juce::MouseEvent& e)
{
    // Asks the window for the keyboard focus, which takes it from a text editor elsewhere that
    // would make quickKeysActive() false.
    if (auto* top = getTopLevelComponent(); top != nullptr && top->isShowing())
        top->grabKeyboardFocus();
    const auto h = hitAt (e.getPosition());
    const bool popup = e.mods.isPopupMenu();
    auto& lib = library();
    switch (h.kind)
    {
        case Hit::tab:
            setTab ((Tab) h.index);
            break;
        case Hit::pad:
        case Hit::rowPlay:
            if (popup)
                openPadOptions (h.index);
            else
                actions.triggerPad (h.index);
            break;
        case Hit::padMenu:
        case Hit::rowEdit:
            openPadOptions (h.index);
            break;
        case Hit::rowRemove:
            confirmRemovePad (h.index);
            break;
        case Hit::addPad:
            // My sounds lists only the user's own files, so the add tile goes straight to the file
            // picker there. On the Pads tab it first asks whether to use the library or a file.
            if (tab == Tab::mySounds)
                chooseFileForPad (-1);
            else
                chooseSoundToAdd();
            break;
        case Hit::manageButton:
            // With the maximum number of pads reached, index 0 fails this test and matches none of
            // the others, so the click does nothing.
            if (h.index == 0 && (int) actions.pads.size() < QuickActions::maxPads)
                chooseFileForPad (-1);
            else if (h.index == 1)
                setTab (Tab::library);
            else if (h.index == 2)
                restoreDefaults();
            else if (h.index == 3)
                openShortcutOptions();
            break;
        case Hit::stopAll:
            host.sfxEngine().stopAll();
            break;
        case Hit::libraryItem:
        case Hit::libraryItemMenu:
        {
            if (h.index < 0 || h.index >= (int) libraryTileIds.size())
                break;
            // A copy, so the id stays valid even if the array is rebuilt while the click is being
            // handled.
            const auto id = libraryTileIds[(size_t) h.index];
            // Three outcomes in order: the menu for a right click or the corner box, playback if
            // the sound is available, and otherwise a download of the sound's whole group, since
            // downloads are started per group.
            if (popup || h.kind == Hit::libraryItemMenu)
                openLibraryItemOptions (id);
            else if (lib.isAvailable (id))
                actions.playLibrarySound (id);
            else if (auto* item = lib.findItem (id))
                lib.download (item->group);
            break;
        }
        case Hit::groupButton:
            if (h.index >= 0 && h.index < (int) sections.size())
            {
                const auto g = sections[(size_t) h.index].groupId;
                if (lib.isDownloading (g))
                    lib.cancelDownload (g);   // ending the download cancels it
                else
                    lib.download (g);
                // Starting or cancelling changes the button's text, and with it the button's width
                // and position.
                relayout();
            }
            break;
        case Hit::groupMenu:
            if (h.index >= 0 && h.index < (int) sections.size())
                openGroupOptions (h.index);
            break;
        case Hit::none:
            // A right click on an empty spot opens the shortcut options, which are otherwise
            // reached from the Manage tab.
            if (popup)
                openShortcutOptions();
            break;
    }
    repaint();
}

void SoundEffectsPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int view = contentArea.getHeight();
    // Content that fits is not scrolled. This also keeps the upper limit of the jlimit below from
    // being negative.
    if (contentHeight <= view || ! contentArea.contains (e.getPosition()))
        return;
    // A positive deltaY lowers scrollY and shows what is further up; 0.1 moves 22 pixels. The
    // hover is worked out again because the content has moved under a pointer that stands still.
    scrollY = juce::jlimit (0, contentHeight - view, scrollY - (int) std::lround (wheel.deltaY * 220.0f));
    hover = hitAt (e.getPosition());
    repaint();
}

//==============================================================================
bool SoundEffectsPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One file with a known extension is enough to accept the drag; filesDropped() skips the
    // others.
    for (auto& path : files)
        if (juce::File (path).hasFileExtension (audioExtensions))
            return true;
    return false;
}

void SoundEffectsPanel::fileDragEnter (const juce::StringArray& files, int x, int y) { fileDragMove (files, x, y); }

void SoundEffectsPanel::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto h = hitAt ({ x, y });
    const bool onPad = h.kind == Hit::pad || h.kind == Hit::padMenu || h.kind == Hit::rowPlay
                       || h.kind == Hit::rowEdit || h.kind == Hit::rowRemove;
    // dropTarget is a pad index, -1 for adding a new pad, or -2 when no drag is going on. The add
    // tile and empty space both give -1. The comparison below limits repaints to real changes of
    // target.
    const int target = onPad ? h.index : -1;
    if (target != dropTarget)
    {
        dropTarget = target;
        repaint();
    }
}

void SoundEffectsPanel::fileDragExit (const juce::StringArray&)
{
    dropTarget = -2;
    repaint();
}

bool SoundEffectsPanel::addDroppedFile (int pad, const juce::File& file)
{
    juce::String error;
    // A negative pad means a new one. The two calls report failure differently: setPadFile()
    // returns a bool, addPadFromFile() a negative index.
    const bool ok = pad >= 0 ? actions.setPadFile (pad, file, error) : actions.addPadFromFile (file, error) >= 0;
    if (! ok)
        showNotice (TRANS ("Could not load the sound"), file.getFileName() + "\n" + error);
    return ok;
}

void SoundEffectsPanel::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Works out the target from the drop point itself rather than trusting the last move. It is
    // then copied and reset to -2, so the drag state is over before loading starts and a notice
    // can appear.
    fileDragMove (files, x, y);
    const int target = dropTarget;
    dropTarget = -2;
    int added = 0;
    if (target >= 0)
    {
        for (auto& path : files)
            if (juce::File (path).hasFileExtension (audioExtensions))
            {
                addDroppedFile (target, juce::File (path));
                break;   // only the first sound goes on a pad
            }
    }
    else
    {
        for (auto& path : files)
        {
            const juce::File file (path);
            if (! file.hasFileExtension (audioExtensions))
                continue;
            // Stopping at the first failure means a drop of many files shows one notice, not one
            // for each file.
            if (! addDroppedFile (-1, file))
                break;   // the pads added before stay
            ++added;
        }
    }
    if (added > 0)
    {
        // The Library tab has no pads to show, so the view moves to where the new sounds are
        // visible.
        if (tab == Tab::library)
            switchTab (Tab::mySounds);
        // Has to come before the scroll position is set: contentHeight does not include the new
        // pads until the layout has run.
        relayout();
        scrollY = juce::jmax (0, contentHeight - contentArea.getHeight());
        repaint();
    }
    relayout();
}

//==============================================================================
void SoundEffectsPanel::changeListenerCallback (juce::ChangeBroadcaster*) { relayout(); }

// Repaints for two reasons: something is in motion (a playing sound or a download), or the state
// differs from the last painted one. When a pad falls silent, busy may turn false, but its bit in
// the hash changes as well, which gives the final repaint that clears its progress.
void SoundEffectsPanel::timerCallback()
{
    auto& lib = library();
    bool busy = actions.anySoundPlaying();
    for (auto& group : lib.getGroups())
        busy = busy || lib.isDownloading (group.id);
    // The hash starts from the pad count and takes in one playing bit per pad, then one
    // failed-shortcut bit per pad. With 2 pads and the first one playing, the first loop goes 2,
    // 63, 1953. The order counts, so another pad playing instead gives another value.
    juce::uint32 h = (juce::uint32) actions.pads.size();
    for (int i = 0; i < (int) actions.pads.size(); ++i)
    {
        const bool playing = i <= 19 && actions.padProgress (i) >= 0.0f;
        busy = busy || playing;
        h = h * 31u + (playing ? 1u : 0u);
    }
    for (int i = 0; i < (int) actions.pads.size(); ++i)
        h = h * 31u + (actions.failedHotkeys.count (QuickActions::firstPadAction + i) > 0 ? 1u : 0u);
    const bool keys = quickKeysActive();
    if (busy || (int) h != lastStateHash || keys != quickKeysOn)
    {
        lastStateHash = (int) h;
        quickKeysOn = keys;
        ++timerRepaints;
        repaint();
    }
}

//==============================================================================
void SoundEffectsPanel::later (std::function<void (SoundEffectsPanel&)> function)
{
    // Runs the function from the message loop after the current callback has returned, so a menu
    // or dialog it opens is not opened from inside the callback of the one before. If the panel is
    // deleted in the meantime, nothing runs.
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    juce::MessageManager::callAsync ([self, function]
    {
        if (self != nullptr)
            function (*self);
    });
}

void SoundEffectsPanel::captureShortcut (const juce::String& subtitle, std::function<bool (const juce::KeyPress&)> onKey)
{
    // The done handler holds the modal and not the panel, so closing the dialog does not depend on
    // the panel. It runs only when onKey returns true; false leaves the dialog open for another
    // try.
    auto* dialog = &modal;
    auto capture = std::make_unique<QuickDialogs::ShortcutCapture> (lookAndFeel, actions, juce::KeyPress(), std::move (onKey),
                                                                    [dialog] { dialog->close(); });
    modal.begin (TRANS ("Set shortcut"), subtitle, StudioModal::hashIcon, 480);
    modal.dimBehind = true;
    modal.attachContent (std::move (capture));
}

void SoundEffectsPanel::showNotice (const juce::String& title, const juce::String& text)
{
    lastNotice = text;
    juce::AttributedString s;
    s.append (text, juce::Font (13.5f), lookAndFeel.getPalette().textSecondary);
    s.setWordWrap (juce::AttributedString::byWord);
    auto panel = std::make_unique<TextPanel> (s);
    panel->setSize (400, 10);
    modal.begin (title, {}, StudioModal::speakerIcon, 460);
    modal.attachContent (std::move (panel));
}

void SoundEffectsPanel::renamePad (int p)
{
    if (p < 0 || p >= (int) actions.pads.size())
        return;
    // As in captureShortcut(), the callback holds the modal and the actions rather than this
    // panel. The 24 passed to the box is the limit the subtitle promises, so the two have to
    // change together.
    auto* dialog = &modal;
    auto* quick = &actions;
    auto box = std::make_unique<QuickDialogs::RenameBox> (lookAndFeel, actions.getPadDisplayName (p), [dialog, quick, p] (const juce::String& name)
    {
        quick->renamePad (p, name);
        dialog->close();
    }, 24);
    modal.begin (TRANS ("Rename pad"), TRANS ("Shown on the pad - up to 24 characters"), StudioModal::speakerIcon, 460);
    modal.dimBehind = true;
    modal.attachContent (std::move (box));
}

//==============================================================================
StudioModal::Choices SoundEffectsPanel::padChoices (int p) const
{
    // Builds the menu and changes nothing. The ids 1..6 and 30..33 are an agreement with
    // applyPadChoice(). An index out of range gives choices without sections.
    StudioModal::Choices c;
    if (p < 0 || p >= (int) actions.pads.size())
        return c;
    const auto& pad = actions.pads[(size_t) p];
    const auto name = actions.getPadDisplayName (p);
    c.title = name;
    c.subtitle = pad.missing ? TRANS ("The sound file is missing - choose it again") : TRANS ("Sound pad options");
    c.icon = StudioModal::speakerIcon;
    c.sections.push_back ({ TRANS ("Sound"),
                            { option (6, TRANS ("Pick from the PK library..."), isLibrarySource (pad.source) ? name : juce::String()),
                              option (1, TRANS ("Choose a file from this computer..."), TRANS ("WAV, MP3, FLAC or OGG - up to 60 seconds")) } });
    // Without a key, "Remove shortcut" is still listed but disabled, which keeps the menu's layout
    // the same for each pad.
    const bool hasKey = pad.key.getKeyCode() != 0;
    c.sections.push_back ({ TRANS ("Pad"),
                            { option (3, TRANS ("Set shortcut..."), keyOrNone (pad.key)),
                              option (4, TRANS ("Remove shortcut"), {}, false, hasKey),
                              option (2, TRANS ("Rename...")),
                              option (5, TRANS ("Remove pad")) } });
    // Marks the step closest to the pad's gain, since the stored value need not be one of the
    // four. 1.2 marks 100%, being 0.2 from 1.0 and 0.3 from 1.5. The strict comparison sends a tie
    // to the lower step, so 1.25 also marks 100%.
    const float gains[] = { 0.5f, 0.75f, 1.0f, 1.5f };
    int nearest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::abs (pad.gain - gains[i]) < std::abs (pad.gain - gains[nearest]))
            nearest = i;
    StudioModal::Section volume { TRANS ("Pad volume"), {} };
    const char* texts[] = { "50%", "75%", "100%" };
    for (int i = 0; i < 4; ++i)
        volume.options.push_back (option (30 + i, i < 3 ? juce::String (texts[i]) : juce::String ("150") + "%", {}, i == nearest));
    c.sections.push_back (volume);
    return c;
}

void SoundEffectsPanel::applyPadChoice (int p, int id)
{
    // Checked again although the menu was built for a valid pad: pads can be removed while it is
    // open.
    if (p >= 0 && p < (int) actions.pads.size())
    {
        // Copied by value, because the deferred function below runs after this method has returned
        // and the pad list may have changed by then.
        const auto source = actions.pads[(size_t) p].source;
        if (id == 6)
            later ([p, source] (SoundEffectsPanel& board)
            {
                // substring (4) drops "lib:" and leaves the id, so the picker can mark the current
                // sound. Holding board by reference works because chooseLibraryItem() checks that
                // the panel still exists before it calls onPick.
                board.chooseLibraryItem (TRANS ("Pick from the PK library..."), isLibrarySource (source) ? source.substring (4) : juce::String(),
                                         [&board, p] (const juce::String& itemId) { board.actions.setPadLibrary (p, itemId); });
            });
        else if (id == 1)
            later ([p] (SoundEffectsPanel& board) { board.chooseFileForPad (p); });
        else if (id == 3)
            captureShortcut (actions.getPadDisplayName (p), [this, p] (const juce::KeyPress& k) { return actions.setPadHotkey (p, k); });
        else if (id == 4)
            actions.setPadHotkey (p, {});
        else if (id == 2)
            renamePad (p);
        else if (id == 5)
            later ([p] (SoundEffectsPanel& board) { board.confirmRemovePad (p); });
        else if (id >= 30 && id <= 33)
        {
            // The order must match the table in padChoices(): id 33 is index 3, a gain of 1.5.
            const float gains[] = { 0.5f, 0.75f, 1.0f, 1.5f };
            // The gain is written straight into the pad, so saving and telling the listeners have
            // to be done here by hand.
            actions.pads[(size_t) p].gain = juce::jmin (2.0f, gains[id - 30]);
            actions.saveSettings();
            actions.sendChangeMessage();
        }
    }
    relayout();
}

void SoundEffectsPanel::openPadOptions (int p)
{
    if (p < 0 || p >= (int) actions.pads.size())
        return;
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (padChoices (p), this, {}, [self, p] (int id)
    {
        if (self != nullptr)
            self->applyPadChoice (p, id);
    });
}

void SoundEffectsPanel::confirmRemovePad (int p)
{
    if (p < 0 || p >= (int) actions.pads.size())
        return;
    const bool fromLibrary = isLibrarySource (actions.pads[(size_t) p].source);
    StudioModal::Choices c;
    c.title = TRANS ("Remove pad") + " \"" + actions.getPadDisplayName (p) + "\"?";
    c.subtitle = fromLibrary ? TRANS ("The sound stays in the Library tab") : TRANS ("Zorva's copy of the sound file is deleted too");
    c.icon = StudioModal::speakerIcon;
    c.sections.push_back ({ {}, { option (1, TRANS ("Remove pad"), {}, false, true, StudioIcons::trash, lookAndFeel.getPalette().accentRed),
                                  option (2, TRANS ("Cancel")) } });
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (c, this, {}, [self, p] (int id)
    {
        if (self == nullptr)
            return;
        // The answer comes later, when the list may be shorter than it was when the question was
        // asked.
        if (id == 1 && p < (int) self->actions.pads.size())
            self->actions.removePad (p);
        self->relayout();
    });
}

void SoundEffectsPanel::restoreDefaults()
{
    StudioModal::Choices c;
    c.title = TRANS ("Restore the default pads");
    c.subtitle = TRANS ("Replaces all pads with 8 sounds from the PK library");
    c.icon = StudioModal::speakerIcon;
    c.sections.push_back ({ {}, { option (1, TRANS ("Restore defaults"), TRANS ("Your own sounds are removed, with Zorva's copies of their files"),
                                          false, true, StudioIcons::refresh, lookAndFeel.getPalette().accentAmber),
                                  option (2, TRANS ("Cancel")) } });
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (c, this, {}, [self] (int id)
    {
        if (self == nullptr)
            return;
        if (id == 1)
        {
            // The pads are replaced before the tab changes, so the layout made by switchTab()
            // already shows the new set.
            self->actions.resetPadsToDefaults();
            if (self->tab != Tab::pads)
                self->switchTab (Tab::pads);
        }
        self->relayout();
    });
}

void SoundEffectsPanel::chooseSoundToAdd()
{
    StudioModal::Choices c;
    c.title = TRANS ("Add sound");
    c.subtitle = TRANS ("A PK library sound, or your own file (WAV, MP3, FLAC or OGG - up to 60 seconds)");
    c.icon = StudioModal::speakerIcon;
    c.sections.push_back ({ {}, { option (2, TRANS ("Pick from the PK library..."), {}, false, true, StudioIcons::sparkles),
                                  option (1, TRANS ("Choose a file from this computer..."), {}, false, true, StudioIcons::folderOpen) } });
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (c, this, {}, [self] (int id)
    {
        if (self == nullptr)
            return;
        // Both answers open something new, so they go through later() and run after this menu's
        // callback has returned.
        if (id == 2)
            self->later ([] (SoundEffectsPanel& board)
            {
                board.chooseLibraryItem (TRANS ("Add sound"), {}, [&board] (const juce::String& itemId)
                {
                    // A negative result means that no pad was added, and the view then stays where
                    // it is.
                    if (board.actions.addPadLibrary (itemId) >= 0)
                    {
                        // The layout comes first so that contentHeight includes the new pad; the
                        // scroll below then reaches the true end of the list.
                        board.relayout();
                        board.scrollY = juce::jmax (0, board.contentHeight - board.contentArea.getHeight());
                        board.repaint();
                    }
                });
            });
        else if (id == 1)
            self->later ([] (SoundEffectsPanel& board) { board.chooseFileForPad (-1); });
    });
}

StudioModal::Choices SoundEffectsPanel::libraryItemChoices (const juce::String& id) const
{
    StudioModal::Choices c;
    auto& lib = library();
    auto* item = lib.findItem (id);
    if (item == nullptr)
        return c;
    const bool available = lib.isAvailable (id);
    // The first pad with this source counts, even if several play the same sound; the loop ends as
    // soon as one is found. -1 means the sound is on no pad.
    int padIndex = -1;
    for (int i = 0; i < (int) actions.pads.size() && padIndex < 0; ++i)
        if (actions.pads[(size_t) i].source == "lib:" + id)
            padIndex = i;
    const bool pinned = lib.isPinned (id);
    const bool full = (int) actions.pads.size() >= QuickActions::maxPads;

    juce::String groupName;
    for (auto& g : lib.getGroups())
        if (g.id == item->group)
            groupName = TRANS (g.name);
    c.title = item->name;
    c.subtitle = groupName + " - " + sfxboard::formatSeconds (item->seconds);
    c.icon = StudioModal::speakerIcon;

    StudioModal::Section padSection { TRANS ("Pad"), {} };
    // Exactly one of three sets is offered: download the group if the sound is not here yet, add
    // it if it is on no pad, or set the shortcut and remove the pad if it is. With all pads in use
    // the add options stay visible but disabled, and the first one says why.
    if (! available)
        padSection.options.push_back (option (6, TRANS ("Download this group first"), {}, false, true, StudioIcons::download));
    else if (padIndex < 0)
    {
        const auto fullText = full ? TRANS ("All %count% pads are in use - remove one first").replace ("%count%", "16") : juce::String();
        padSection.options.push_back (option (1, TRANS ("Add to pads"), fullText, false, ! full, StudioIcons::circlePlus));
        padSection.options.push_back (option (2, TRANS ("Add to pads with a shortcut..."), {}, false, ! full, (int) 81));
    }
    else
    {
        padSection.options.push_back (option (3, TRANS ("Set shortcut..."), keyOrNone (actions.pads[(size_t) padIndex].key)));
        padSection.options.push_back (option (4, TRANS ("Remove from pads")));
    }
    c.sections.push_back (padSection);
    c.sections.push_back ({ TRANS ("Library"),
                            { option (13, pinned ? TRANS ("Unpin") : TRANS ("Pin to the top"), {}, false, true, (int) 89),
                              option (14, TRANS ("Move to the start")),
                              option (10, TRANS ("Move earlier")),
                              option (11, TRANS ("Move later")),
                              option (12, TRANS ("Hide this sound"), TRANS ("Bring it back from the group's ... menu")) } });
    return c;
}

void SoundEffectsPanel::applyLibraryItemChoice (const juce::String& id, int choice)
{
    auto& lib = library();
    auto* item = lib.findItem (id);
    // The item can be gone from the library by the time the choice arrives. The layout is still
    // refreshed, so a tile for it does not linger.
    if (item == nullptr)
    {
        relayout();
        return;
    }
    const auto group = item->group;
    const bool pinned = lib.isPinned (id);
    int padIndex = -1;
    for (int i = 0; i < (int) actions.pads.size() && padIndex < 0; ++i)
        if (actions.pads[(size_t) i].source == "lib:" + id)
            padIndex = i;
    // The first pad that plays the sound, looked up again when the key arrives.
    auto findPad = [id] (QuickActions& quick)
    {
        for (int i = 0; i < (int) quick.pads.size(); ++i)
            if (quick.pads[(size_t) i].source == "lib:" + id)
                return i;
        return -1;
    };
    switch (choice)
    {
        case 1: actions.addPadLibrary (id); break;
        case 2:
        {
            // The new pad's index is used only for the dialog's title.
            const int n = actions.addPadLibrary (id);
            if (n >= 0)
                later ([n, findPad] (SoundEffectsPanel& board)
                {
                    auto* quick = &board.actions;
                    board.captureShortcut (quick->getPadDisplayName (n), [quick, findPad] (const juce::KeyPress& k)
                    {
                        // The pad is found again by its source, so pads that moved while the
                        // dialog was open do not send the key to the wrong one. If the sound is no
                        // longer on a pad the result is false, and the dialog stays open.
                        const int pad = findPad (*quick);
                        return pad >= 0 && quick->setPadHotkey (pad, k);
                    });
                });
            break;
        }
        case 3:
            if (padIndex >= 0)
                later ([findPad] (SoundEffectsPanel& board)
                {
                    // Looked up when the deferred call runs, not when the menu was answered.
                    // padIndex from above only decides whether to get this far.
                    const int pad = findPad (board.actions);
                    if (pad < 0)
                        return;
                    auto* quick = &board.actions;
                    board.captureShortcut (quick->getPadDisplayName (pad), [quick, pad] (const juce::KeyPress& k) { return quick->setPadHotkey (pad, k); });
                });
            break;
        case 4:
            if (padIndex >= 0)
                actions.removePad (padIndex);
            break;
        case 6: lib.download (group); break;
        case 10: lib.moveItem (id, -1); break;
        case 11: lib.moveItem (id, 1); break;
        case 12: lib.setHidden (id, true); break;
        case 13: lib.setPinned (id, ! pinned); break;
        case 14: lib.moveToStart (id); break;
        default: break;
    }
    // Hiding, pinning and moving change which tiles there are or their order, so the rectangles
    // and ids have to be rebuilt.
    relayout();
}

void SoundEffectsPanel::openLibraryItemOptions (const juce::String& id)
{
    if (library().findItem (id) == nullptr)
        return;
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (libraryItemChoices (id), this, {}, [self, id] (int choice)
    {
        if (self != nullptr)
            self->applyLibraryItemChoice (id, choice);
    });
}

StudioModal::Choices SoundEffectsPanel::groupChoices (int s) const
{
    StudioModal::Choices c;
    // s is a position in the sections of the latest layout. A bad position or a group that has
    // vanished gives choices without sections, which openGroupOptions() takes as a reason not to
    // open.
    if (s < 0 || s >= (int) sections.size())
        return c;
    auto& lib = library();
    const auto g = sections[(size_t) s].groupId;
    const PkLibrary::Group* group = nullptr;
    for (auto& candidate : lib.getGroups())
        if (candidate.id == g)
            group = &candidate;
    if (group == nullptr)
        return c;
    c.title = TRANS (group->name);
    c.subtitle = group->embedded ? TRANS ("Comes with Zorva") : TRANS ("Downloaded from Zorva - your own sounds are never changed");
    c.icon = StudioModal::speakerIcon;
    const int hidden = lib.hiddenCount (g);
    StudioModal::Section section;
    section.options.push_back (option (1, TRANS ("Show hidden sounds"), hidden > 0 ? juce::String (hidden) : TRANS ("None"),
                                       false, hidden > 0, StudioIcons::refresh));
    // An embedded group has no downloads to remove, so the option is left out. For other groups it
    // is listed, but enabled only when something is installed.
    if (! group->embedded)
        section.options.push_back (option (2, TRANS ("Remove downloaded sounds"), TRANS ("Frees disk space - download them again any time"),
                                           false, lib.hasInstalled (g), StudioIcons::trash, lookAndFeel.getPalette().accentRed));
    c.sections.push_back (section);
    return c;
}

void SoundEffectsPanel::openGroupOptions (int s)
{
    auto c = groupChoices (s);
    // Also guards the index: groupChoices() returns no sections for an s out of range, so the
    // access to sections below is reached only with a valid one.
    if (c.sections.empty())
        return;
    // The callback gets the group's id instead of s, because relayout() can rebuild sections while
    // the menu is open and the same position may then be another group.
    const auto g = sections[(size_t) s].groupId;
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (c, this, {}, [self, g] (int id)
    {
        if (self == nullptr)
            return;
        if (id == 1)
            self->library().showAllHidden (g);
        else if (id == 2)
            self->library().removeDownloaded (g);
        self->relayout();
    });
}

StudioModal::Choices SoundEffectsPanel::shortcutChoices() const
{
    StudioModal::Choices c;
    c.title = TRANS ("Shortcut options");
    c.subtitle = TRANS ("Applause, laughs and PK music - in your stream and recordings");
    c.icon = StudioModal::hashIcon;
    StudioModal::Section section;
    // Where the desktop offers no system-wide keys the switch cannot help.
    if (GlobalHotkeys::available())
        section.options.push_back (option (2, TRANS ("Shortcuts work in other apps"), TRANS ("Press them while TikTok Live Studio or OBS is in front"),
                                           actions.globalHotkeys));
    else
        section.options.push_back (option (2, TRANS ("Shortcuts work in other apps"), TRANS ("Not available in this desktop session"), false, false));
    section.options.push_back (option (3, TRANS ("Stop all shortcut..."), keyOrNone (actions.getStopAllHotkey())));
    c.sections.push_back (section);
    return c;
}

void SoundEffectsPanel::openShortcutOptions()
{
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (shortcutChoices(), this, {}, [self] (int id)
    {
        if (self == nullptr)
            return;
        // The key handler below captures this reference to the shared actions, so it does not need
        // the panel to exist when the key is pressed.
        auto& quick = self->actions;
        if (id == 2)
        {
            // registerHotkeys() takes no argument, so the new value has to be in place before it
            // is called.
            quick.globalHotkeys = ! quick.globalHotkeys;
            quick.registerHotkeys();
            quick.saveSettings();
            quick.sendChangeMessage();
        }
        else if (id == 3)
            self->captureShortcut (TRANS ("Stop all sounds"), [&quick] (const juce::KeyPress& k) { return quick.setStopAllHotkey (k); });
        self->repaint();
    });
}

StudioModal::Choices SoundEffectsPanel::libraryPickerChoices (const juce::String& title, const juce::String& currentId, juce::StringArray& ids) const
{
    auto& lib = library();
    const auto& p = lookAndFeel.getPalette();
    StudioModal::Choices c;
    c.title = title;
    c.subtitle = TRANS ("Sounds not downloaded yet are in the Library tab");
    c.icon = StudioModal::speakerIcon;
    for (auto& group : lib.getGroups())
    {
        StudioModal::Section section { TRANS (group.name), {} };
        for (auto* item : lib.getItems (group.id, true))
        {
            // Leaves out sounds that are neither built in nor on disk, so a pad cannot be given a
            // sound from this list that has yet to be downloaded.
            if (! lib.isBuiltIn (item->id) && ! lib.itemFile (item->id).existsAsFile())
                continue;
            bool onPad = false;
            for (auto& pad : actions.pads)
                onPad = onPad || pad.source == "lib:" + item->id;
            const auto colour = group.id == "music" ? p.catMusic : group.id == "meme" ? p.catHarmony : p.catTune;
            // The option's id is 1000 plus the position its item is about to take in ids: the
            // first sound gets 1000, the fourth 1003. This holds only while each option is
            // followed by exactly one ids.add().
            section.options.push_back (option (1000 + ids.size(), item->name,
                                               onPad ? TRANS ("Already on a pad") : sfxboard::formatSeconds (item->seconds),
                                               item->id == currentId, true, sfxboard::libraryIcon (item->id, group.id), colour));
            ids.add (item->id);
        }
        // A group with nothing to pick gets no heading.
        if (! section.options.empty())
            c.sections.push_back (section);
    }
    return c;
}

void SoundEffectsPanel::chooseLibraryItem (const juce::String& title, const juce::String& currentId, std::function<void (const juce::String&)> onPick)
{
    // Shared because the menu is answered after this function has returned; the callback keeps the
    // list alive until then.
    auto ids = std::make_shared<juce::StringArray>();
    auto c = libraryPickerChoices (title, currentId, *ids);
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    StudioModal::showChoicesDropdown (c, this, {}, [self, ids, onPick] (int id)
    {
        if (self == nullptr)
            return;
        // Turns the option id back into a position: 1003 is entry 3. Ids below 1000 or past the
        // end of the list pick nothing.
        const int k = id - 1000;
        if (id >= 1000 && k < ids->size() && onPick)
            onPick ((*ids)[k]);
        self->relayout();
    });
}

void SoundEffectsPanel::chooseFileForPad (int p)
{
    FilePicker::Request request;
    request.title = TRANS ("Choose a sound");
    request.folder = paths::musicFolder();
    // Each pattern is given in lower and upper case so that files such as "A.WAV" also match where
    // file names are case-sensitive.
    request.patterns = juce::StringArray::fromTokens ("*.wav *.mp3 *.flac *.ogg *.aif *.aiff *.WAV *.MP3 *.FLAC *.OGG *.AIF *.AIFF", false);
    // Held in a member because the picker has to outlive this call; the answer arrives through the
    // callback. Opening another picker replaces it.
    fileChooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<SoundEffectsPanel> self (this);
    fileChooser->launch (request, [self, p] (const juce::Array<juce::File>& chosen)
    {
        // An empty selection becomes an empty File, which fileChosen() ignores.
        if (self != nullptr)
            self->fileChosen (p, chosen.isEmpty() ? juce::File() : chosen.getFirst());
    });
}

void SoundEffectsPanel::fileChosen (int p, const juce::File& file)
{
    if (file == juce::File() || file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;
    // The pad may have been removed while the picker was open. The cast to int matters: compared
    // as unsigned, the -1 for a new pad would become a huge number and be turned away here.
    if (p >= (int) actions.pads.size())
        return;
    // The file is loaded first, whatever the tab. Only a new pad added from the Library tab
    // switches the view, since that tab would not show it; replacing a pad's sound leaves the tab
    // alone.
    if (addDroppedFile (p, file) && p < 0 && tab == Tab::library)
        switchTab (Tab::mySounds);
    relayout();
}
