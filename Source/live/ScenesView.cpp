/*
 * Builds the scenes page: the library column with its status bar, filter chips and grid, and the
 * preview column with the live picture and the facts about the background. `live` is the shared
 * state; each change it broadcasts runs ScenesView::refresh(), which rebuilds chips and tiles and
 * lays the columns out again. The library bar turns a snapshot of the library into a Look and then
 * applies that to its buttons. Timers cover what moves between broadcasts, namely download
 * progress and the preview's frames. Text heights are measured with the same fonts and widths that
 * paint() uses.
 */
#include "live/ScenesView.h"
#include "live/BuiltinScenes.h"
#include "live/LiveContext.h"
#include "live/LivePreview.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
// Falls back to portrait when no scene is active. The orientation is part of each download query,
// so the grid, bar and info all ask through here.
zvcam::Orientation orientationOf (const LiveContext& live)
{
    const bool valid = live.active >= 0 && live.active < (int) live.scenes.size();
    return valid ? live.activeScene().output.orientation : zvcam::Orientation::portrait;
}

namespace
{

// Height of the wrapped text, rounded up so that the last line is not cut: 41.2 gives 42. The
// colour has no effect on the measure.
int layoutHeight (const juce::String& text, const juce::Font& font, float width)
{
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (textfit::layoutFor (text, font, width, juce::Justification::topLeft, juce::Colours::white).getHeight());
}

// Progress 0 already counts as running; only a negative value means that no pack download is under
// way.
bool basicRunning (const zvcam::CameraLibrary& library) { return library.getBasicProgress() >= 0.0f; }

// The first kit column above the component, re-laid out.
void relayOutColumnOf (juce::Component& c)
{
    // resized() is called by hand because the column's own bounds stay as they are and JUCE would
    // not call it. A component not yet inside a column is left alone.
    if (auto* column = c.findParentComponentOfClass<kit::Column>())
        column->resized();
}
}

//==============================================================================
ScenesView::Parts::Parts (ModernLookAndFeel& lookAndFeel)
    : libraryColumn (lookAndFeel, TRANS ("Scene library"), (StudioIcons::Id) 94),
      previewColumn (lookAndFeel, TRANS ("Preview"), (StudioIcons::Id) 112)
{
}

// The stacks own the components; `parts` keeps plain pointers to them, which hold only as long as
// the columns do.
ScenesView::ScenesView (LiveContext& context) : live (context), parts (std::make_unique<Parts> (context.lookAndFeel))
{
    auto& laf = live.lookAndFeel;
    auto& p = *parts;
    p.bar = &p.libraryColumn.stack.add (std::make_unique<LibraryBar> (live));
    p.chips = &p.libraryColumn.stack.add (std::make_unique<kit::Chips> (laf));
    p.grid = &p.libraryColumn.stack.add (std::make_unique<Grid> (live));
    auto& libraryNote = *(p.libraryNote = &p.libraryColumn.stack.add (std::make_unique<kit::Note> (laf, TRANS (
        "The basic pack downloads once; any other scene downloads when you first pick it. Every file is checked (SHA-256) and stays on this computer, so the library works offline. New scenes arrive when you press Check for updates. Your own video plays in a loop; a short clip that loops cleanly looks best."))));
    libraryNote.size = 11.5f;
    // Decided once, here; refresh() does not look at it again.
    libraryNote.setVisible (live.library->hasServer());
    // `index` counts chips, and chipIds holds the matching ids in the same order. The new filter
    // takes effect through refresh(), which rebuilds the tiles.
    p.chips->onPick = [this] (int index) {
        if (index >= 0 && index < (int) parts->chipIds.size())
        {
            parts->grid->filter = parts->chipIds[(size_t) index];
            refresh();
        }
    };
    p.preview = &p.previewColumn.stack.add (std::make_unique<LivePreview> (live, 220));
    p.info = &p.previewColumn.stack.add (std::make_unique<Info> (live));
    p.grid->onChange = [this] {
        parts->info->repaint();
        // The status can wrap to another number of lines as it changes. This runs on each tick of
        // a download, so the column is laid out only when the height really differs.
        if (parts->info->getHeight() != parts->info->heightFor (parts->info->getWidth()))
            parts->previewColumn.resized();
    };
    auto& previewNote = p.previewColumn.stack.add (std::make_unique<kit::Note> (laf, TRANS (
        "The background changes for the scene in use; save it as a new scene in Edit to keep both.")));
    previewNote.size = 11.5f;

    addAndMakeVisible (p.libraryColumn);
    addAndMakeVisible (p.previewColumn);
    live.addChangeListener (this);
    // Must come last: it uses the bar, chips, grid, info and both columns.
    refresh();
}

// refresh() reads `parts`, so the listener goes first; a change arriving after the reset would
// otherwise reach a null pointer.
ScenesView::~ScenesView()
{
    live.removeChangeListener (this);
    parts.reset();
}

void ScenesView::resized()
{
    const int w = getWidth(), h = getHeight();
    const int avail = juce::jmax (0, w - 20);
    const int columnHeight = juce::jmax (0, h - 20);
    // At width 1000, avail is 980 and the preview gets 300 at x 690, the library 670 at x 10, with
    // 10 between them. At 680 a third of 660 is 220, the same as the fixed width below that, so
    // the layout does not jump. A very narrow page gives everything to the preview.
    int preview = w >= 680 ? juce::jmin (300, avail / 3) : 220;
    preview = juce::jmin (preview, avail);
    parts->previewColumn.setBounds (avail - preview + 10, 10, preview, columnHeight);
    parts->libraryColumn.setBounds (10, 10, juce::jmax (0, avail - preview - 10), columnHeight);
}

void ScenesView::changeListenerCallback (juce::ChangeBroadcaster*) { refresh(); }

// Rebuilds the page from `live` and the library. The order matters: the chips settle which filters
// exist, the filter is corrected against them, the tiles follow from the filter, and the columns
// are laid out last because the grid's height depends on the tile count.
void ScenesView::refresh()
{
    auto& p = *parts;
    const auto& library = *live.library;
    std::vector<kit::Chips::Item> chipItems;
    p.chipIds = { "all" };
    chipItems.emplace_back (TRANS ("All"));
    for (const auto& group : library.groups)
    {
        // A group that holds nothing but stickers gets no chip, since its filter would show an
        // empty grid.
        const bool hasScene = std::any_of (library.items.begin(), library.items.end(), [&] (const auto& item) {
            return item.group == group.id && ! item.sticker;
        });
        if (hasScene)
        {
            // Each id is pushed together with its chip; onPick and the search below rely on equal
            // positions in both lists.
            p.chipIds.push_back (group.id);
            chipItems.emplace_back (group.name);
        }
    }
    // The built-in scenes come after the library's, grouped the same way.
    for (const auto& group : builtin::groups())
    {
        p.chipIds.push_back (group.id);
        chipItems.emplace_back (builtin::groupName (group.id));
    }
    p.chipIds.push_back ("mine");
    chipItems.emplace_back (TRANS ("Mine"));

    // Stays at 0, "all", when the filter's group has gone from the library. If an id occurs twice,
    // the later chip is marked.
    int selected = 0;
    for (int i = 0; i < (int) p.chipIds.size(); ++i)
        if (p.chipIds[(size_t) i] == p.grid->filter)
            selected = i;
    // Written back so that the tiles below are chosen by a filter that has a chip.
    p.grid->filter = p.chipIds[(size_t) selected];
    p.chips->items = std::move (chipItems);
    p.chips->selected = selected;
    p.chips->repaint();

    const auto& filter = p.grid->filter;
    std::vector<Grid::Tile> tiles;
    if (filter == "all" || filter == "mine")
    {
        // The fields are add, id, name and mine. The add tile heads "all" and "mine" only, so a
        // group filter can leave the grid with no tiles.
        tiles.push_back ({ true, {}, {}, false });
        // The "file:" prefix must match the one in ScenesGrid.cpp, which strips it to find the
        // path again, and the test in Info::lines().
        for (const auto& path : live.settings.myMedia)
            tiles.push_back ({ false, "file:" + path, juce::File (path).getFileNameWithoutExtension(), true });
    }
    if (filter != "mine")
        for (const auto& item : library.items)
            if (! item.sticker && (filter == "all" || item.group == filter))
                tiles.push_back ({ false, item.id, item.name, false });
    if (filter != "mine")
        for (const auto& scene : builtin::scenes())
            if (filter == "all" || filter == scene.group)
                tiles.push_back ({ false, builtin::idOf (scene), builtin::nameOf (scene), false });
    p.grid->tiles = std::move (tiles);
    p.grid->repaint();

    p.bar->update();
    // The add tile is not a scene: with it, two own files and five library scenes the note says 7.
    const auto count = std::count_if (p.grid->tiles.begin(), p.grid->tiles.end(), [] (const Grid::Tile& t) { return ! t.add; });
    p.libraryColumn.note = TRANS ("%d scenes").replace ("%d", juce::String ((int) count));
    // Called by hand, since new tiles change the grid's height but not the column's bounds.
    p.libraryColumn.resized();
    p.libraryColumn.repaint();
    p.previewColumn.resized();
    p.info->repaint();
    if (p.info->getHeight() != p.info->heightFor (p.info->getWidth()))
        p.previewColumn.resized();
}

//==============================================================================
ScenesView::LibraryBar::LibraryBar (LiveContext& context)
    : live (context),
      actionButton (context.lookAndFeel, {}, (StudioIcons::Id) 61, 1),
      checkButton (context.lookAndFeel, TRANS ("Check for updates"), (StudioIcons::Id) 51, 0)
{
    checkButton.setTooltip (TRANS ("Get the newest scene library from the Zorva server"));
    // addChildComponent leaves both buttons hidden. The check button is shown just below; whether
    // the action button appears is settled by update().
    for (auto* b : { &actionButton, &checkButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addChildComponent (*b);
    }
    checkButton.setVisible (true);
    checkButton.onClick = [this] {
        // update() follows at once so that the new state shows without waiting for the timer.
        live.checkLibraryUpdate();
        update();
    };
    actionButton.onClick = [this] { actionClicked(); };
    startTimerHz (4);
    update();
}

ScenesView::LibraryBar::~LibraryBar() = default;

// One button with two jobs, start and stop. The state at the moment of the click decides, not the
// text on the button, which can lag by a timer tick.
void ScenesView::LibraryBar::actionClicked()
{
    if (basicRunning (*live.library))
    {
        live.watchBasic = false;
        live.library->cancelBasic();
        // Stopping is also stored as a refusal of the pack, and saved straight away.
        live.settings.basicDeclined = true;
        live.saveSettings();
    }
    else
    {
        live.downloadBasicPack();
    }
    update();
}

// Polls only while a percentage or a check is on show; an idle or hidden bar costs no text layout.
void ScenesView::LibraryBar::timerCallback()
{
    if (isShowing() && (basicRunning (*live.library) || live.library->catalogState == zvcam::CameraLibrary::checking))
        update();
}

// Copies everything lookFor() needs, so the choice of wording works on plain values. Progress is
// read once, which keeps basicRunning and basicProgress in agreement. The size is asked for only
// when the pack is missing.
ScenesView::LibraryBar::Library ScenesView::LibraryBar::Library::of (const LiveContext& live)
{
    const auto& library = *live.library;
    const auto orientation = orientationOf (live);
    Library l;
    l.basicProgress = library.getBasicProgress();
    l.basicRunning = l.basicProgress >= 0.0f;
    l.catalogState = library.catalogState;
    l.version = library.version;
    l.catalogError = library.catalogError;
    l.basicError = library.getBasicError();
    l.basic = library.isBasicDownloaded (orientation);
    l.items = (int) library.items.size();
    l.lastChecked = library.lastChecked();
    l.bytesToDownload = l.basic ? 0 : library.basicBytesToDownload (orientation);
    l.server = library.hasServer();
    return l;
}

// The first case that fits gives the status: a running download hides a check, and a check hides
// old errors. `action` is 0 for no button, 1 for download and 2 for stop; a version below zero
// means there is no scene list yet.
ScenesView::LibraryBar::Look ScenesView::LibraryBar::lookFor (const Library& l)
{
    using zvcam::CameraLibrary;
    Look look;
    if (! l.server)
    {
        // Nothing to download or check: the built-in scenes are the library.
        look.status = TRANS ("No server is set up in this copy for the online scene library - the built-in scenes work without it");
        look.checkShown = false;
        return look;
    }
    if (l.basicRunning)
    {
        // 0.426 shows as 43 %.
        const int percent = juce::roundToInt (juce::jmax (0.0f, l.basicProgress) * 100.0f);
        look.status = TRANS ("Downloading the basic scene pack %d %").replace ("%d", juce::String (percent));
        look.action = 2;
    }
    else if (l.catalogState == CameraLibrary::checking)
    {
        look.status = TRANS ("Checking the scene library...");
    }
    else if (l.catalogState == CameraLibrary::failed && l.version < 0)
    {
        // Reported only when there is no list at all. With an older list at hand, a failed check
        // falls through to the cases below, and the library still reads as usable.
        look.status = l.catalogError;
        look.error = true;
    }
    else if (l.basicError.isNotEmpty() && ! l.basic)
    {
        look.status = TRANS ("Basic pack not finished: %s").replace ("%s", l.basicError);
        look.error = true;
    }
    else if (l.version < 0)
    {
        look.status = TRANS ("The scene library has not been downloaded yet");
    }
    else if (l.basic)
    {
        look.status = TRANS ("%d items, works offline").replace ("%d", juce::String (l.items));
        // A time of zero means that no check is on record, so the date is left out.
        if (l.lastChecked.toMilliseconds() > 0)
            look.status << " - " << TRANS ("checked %s").replace ("%s", l.lastChecked.formatted ("%d/%m/%Y"));
    }
    else
    {
        // Bytes to megabytes, with at least 1 shown: 52428800 gives 50, and 300000 gives 1 rather
        // than a fraction.
        const double mb = juce::jmax (1.0, (double) l.bytesToDownload / 1048576.0);
        look.status = TRANS ("Basic pack not downloaded yet (%s) - scenes download when picked")
                          .replace ("%s", juce::String (mb) + " MB");
    }

    // Runs after the status is chosen, so the download is offered beside an error text too. A
    // running download keeps its Stop, because action is 2 by then.
    if (look.action == 0 && l.version >= 0 && l.catalogState != CameraLibrary::checking && ! l.basic)
        look.action = 1;
    look.checkEnabled = l.catalogState != CameraLibrary::checking;
    // Beside an action button the check button loses its text, which leaves more of the bar for
    // the status.
    look.check = look.action != 0 ? juce::String() : l.version < 0 ? TRANS ("Try again") : TRANS ("Check for updates");
    return look;
}

void ScenesView::LibraryBar::update() { apply (lookFor (Library::of (live))); }

void ScenesView::LibraryBar::apply (const Look& look)
{
    // Remembered so that a button is repainted only if its text or icon changes; the timer brings
    // this method round four times a second.
    const auto oldAction = actionButton.getButtonText();
    const auto oldIcon = actionButton.icon;
    const auto oldCheck = checkButton.getButtonText();
    statusText = look.status;
    statusError = look.error;
    actionButton.setVisible (look.action != 0);
    if (look.action == 2)
    {
        actionButton.setButtonText (TRANS ("Stop"));
        actionButton.icon = (StudioIcons::Id) 7;
    }
    else if (look.action == 1)
    {
        actionButton.setButtonText (TRANS ("Download basic pack"));
        actionButton.icon = (StudioIcons::Id) 61;
    }
    checkButton.setEnabled (look.checkEnabled);
    checkButton.setVisible (look.checkShown);
    checkButton.setButtonText (look.check);
    if (actionButton.getButtonText() != oldAction || actionButton.icon != oldIcon)
        actionButton.repaint();
    if (checkButton.getButtonText() != oldCheck)
        checkButton.repaint();

    // Comes after the texts and visibility are set, because heightFor() measures them. Width 0
    // means the bar has not been laid out yet.
    if (getWidth() > 0 && heightFor (getWidth()) != getHeight())
        relayOutColumnOf (*this);
    // Needed even at an unchanged height: the buttons may have new widths, which moves the text
    // area.
    resized();
    repaint();
}

// The 28 is the icon's 20 plus the gap of 8 before the buttons, and must agree with resized() and
// paint(). Width 400 with a check button of 150 leaves 250, so the text wraps at 222. Below 69 it
// is measured at a fixed 40, so the width never reaches zero.
int ScenesView::LibraryBar::heightFor (int width) const
{
    const int avail = width - (checkButton.isVisible() ? checkButton.preferredWidth() : 0)
                      - (actionButton.isVisible() ? actionButton.preferredWidth() + 6 : 0);
    if (statusText.isEmpty())
        return 34;
    const float textWidth = avail >= 69 ? (float) (avail - 28) : 40.0f;
    return juce::jmax (34, layoutHeight (statusText, kit::font (11.5f, false), textWidth) + 10);
}

// Placed from the right edge inwards, each width capped by what is left. At 400 wide, with buttons
// of 150 and 120, check starts at 250, action at 124, and the text area ends at 116. A hidden
// check button takes no width.
void ScenesView::LibraryBar::resized()
{
    const juce::Rectangle<int> area (0, 3, getWidth(), juce::jmax (0, getHeight() - 6));
    const int h = juce::jmin (28, area.getHeight());
    const int y = area.getY() + (area.getHeight() - h) / 2;
    int right = getWidth();
    const int cw = checkButton.isVisible() ? juce::jmin (checkButton.preferredWidth(), juce::jmax (0, right)) : 0;
    checkButton.setBounds (right - cw, y, cw, h);
    right -= cw;
    if (actionButton.isVisible())
    {
        right -= 6;
        const int aw = juce::jmin (actionButton.preferredWidth(), juce::jmax (0, right));
        actionButton.setBounds (right - aw, y, aw, h);
        right -= aw;
    }
    textArea = { 0, 3, juce::jmax (0, right - 8), area.getHeight() };
}

void ScenesView::LibraryBar::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    StudioIcons::draw (g, (StudioIcons::Id) (statusError ? 56 : 57), { 0.0f, (float) (getHeight() / 2 - 7), 14.0f, 14.0f },
                       statusError ? p.warnText : p.textMuted, 1.8f);
    // The icon uses the first 20 of the text area; with no more than that, there is no room for
    // words.
    if (statusText.isEmpty() || textArea.getWidth() <= 20)
        return;
    const float width = (float) (textArea.getWidth() - 20);
    const auto layout = textfit::layoutFor (statusText, kit::font (11.5f, false), width, juce::Justification::centredLeft,
                                            statusError ? p.warnText : p.textSecondary);
    const float y = (float) textArea.getY() + ((float) textArea.getHeight() - layout.getHeight()) / 2.0f;
    layout.draw (g, { (float) textArea.getX() + 20.0f, y, width, layout.getHeight() });
}

//==============================================================================
ScenesView::Info::Info (LiveContext& context) : live (context) { setInterceptsMouseClicks (false, false); }
ScenesView::Info::~Info() = default;

// A pending background comes before the one in use, so the card already describes what the user
// has just picked.
ScenesView::Info::Lines ScenesView::Info::lines() const
{
    const auto& p = live.lookAndFeel.getPalette();
    const bool valid = live.active >= 0 && live.active < (int) live.scenes.size();
    const auto asset = live.pendingBackground.isNotEmpty() ? live.pendingBackground
                       : valid                              ? live.activeScene().background.assetId
                                                            : juce::String();
    Lines l;
    l.title = TRANS ("Background of %s").replace ("%s", valid ? LiveContext::shownSceneName (live.activeScene().name) : juce::String());
    l.value = live.assetName (asset);
    const auto& library = *live.library;
    const auto orientation = orientationOf (live);
    const float progress = library.getDownloadProgress (asset, orientation);
    l.statusColour = p.textSecondary;
    // The order counts: own files and built-in scenes are settled by their id before any library
    // state is consulted, and a running download outranks a stored copy. An id missing from the
    // list ends in one of the last two texts, depending on whether there is a server.
    if (asset.startsWith ("file:"))
        l.status = TRANS ("Your own file");
    else if (builtin::isBuiltin (asset))
        l.status = TRANS ("Built into Zorva, works offline");
    else if (progress >= 0.0f)
    {
        l.status = TRANS ("Downloading %d %").replace ("%d", juce::String (juce::roundToInt (progress * 100.0f)));
        l.statusColour = p.accentText;
    }
    else if (library.isDownloaded (asset, orientation))
        l.status = TRANS ("Downloaded, works offline");
    else if (std::any_of (library.items.begin(), library.items.end(), [&] (const auto& item) { return item.id == asset; }))
        l.status = TRANS ("Not downloaded yet");
    else if (! library.hasServer())
        l.status = TRANS ("From the online scene library, which this copy has no server for");
    else
        l.status = TRANS ("Waiting for the library list");
    return l;
}

// Must mirror paint(): the same fonts, the same least heights, 12 of margin on each side, and 8
// above plus 6 below. Three lines that stay within their least heights give 16 + 18 + 14 + 14 =
// 62.
int ScenesView::Info::heightFor (int width) const
{
    const auto l = lines();
    const float w = (float) (width - 24);
    return juce::jmax (16, layoutHeight (l.title, kit::font (10.5f, true), w))
           + juce::jmax (18, layoutHeight (l.value, kit::font (13.0f, true), w))
           + juce::jmax (14, layoutHeight (l.status, kit::font (11.5f, false), w)) + 14;
}

void ScenesView::Info::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (bounds, 9.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 9.0f, 1.0f);
    const int w = getWidth();
    if (w <= 24)
        return;
    const auto l = lines();
    const float textWidth = (float) (w - 24);
    float y = 8.0f;
    // Draws one text centred in its band and moves `y` on. An empty text still takes its least
    // height, so the lines below keep their place: y goes 8, 24, 42, 56 for short texts.
    auto band = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, int least) {
        const int h = juce::jmax (least, layoutHeight (text, font, textWidth));
        if (text.isNotEmpty())
        {
            const auto layout = textfit::layoutFor (text, font, textWidth, juce::Justification::centredLeft, colour);
            layout.draw (g, { 12.0f, y + ((float) h - layout.getHeight()) / 2.0f, textWidth, layout.getHeight() });
        }
        y += (float) h;
    };
    band (l.title, kit::font (10.5f, true), p.textMuted, 16);
    band (l.value, kit::font (13.0f, true), p.textPrimary, 18);
    band (l.status, kit::font (11.5f, false), l.statusColour, 14);
}

//==============================================================================
LivePreview::LivePreview (LiveContext& context, int base) : live (context), baseSize (base)
{
    // The preview only shows; mouse events go to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
    startTimerHz (15);
}

LivePreview::~LivePreview() = default;

bool LivePreview::landscape() const { return orientationOf (live) == zvcam::Orientation::landscape; }

// baseSize caps the width in portrait and twice that in landscape. With a base of 220 and a width
// of 300, portrait gives 220 / 0.5625 = 391 and landscape 300 / (16 / 9) = 169.
int LivePreview::heightFor (int width) const
{
    if (landscape())
        return juce::roundToInt ((double) juce::jmin (width, 2 * baseSize) / (16.0 / 9.0));
    return juce::roundToInt ((double) juce::jmin (width, baseSize) / 0.5625);
}

// The largest centred area of the scene's shape that fits. For 300 x 391 in portrait, full width
// would need a height of 533, so the height rules and the picture is about 220 wide, with equal
// space at both sides.
juce::Rectangle<float> LivePreview::pictureArea (int w, int h) const
{
    if (w <= 0 || h <= 0)
        return {};
    const float aspect = landscape() ? 16.0f / 9.0f : 0.5625f;
    const auto size = (float) w / aspect > (float) h ? juce::Point<float> (aspect * (float) h, (float) h)
                                                     : juce::Point<float> ((float) w, (float) w / aspect);
    return juce::Rectangle<float> (size.x, size.y).withCentre ({ (float) w / 2.0f, (float) h / 2.0f });
}

void LivePreview::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    const auto area = pictureArea (getWidth(), getHeight());
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (area, 10.0f);
        g.reduceClipRegion (clip);
        g.fillAll (juce::Colour (0xff0b0e16));
        // There may be no engine, or no frame yet; either way the text below stands in. The frame
        // is asked for at twice the area's height, so it stays sharp on dense screens.
        const auto image = live.engine != nullptr ? live.engine->latestPreview (juce::roundToInt (2.0f * area.getHeight())) : juce::Image();
        if (image.isValid())
        {
            g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination)
                                               .getTransformToFit (image.getBounds().toFloat(), area));
        }
        else
        {
            g.setColour (juce::Colour (0x99ffffff));
            g.setFont (kit::font (11.5f, false));
            g.drawFittedText (TRANS ("Preparing the picture..."), area.reduced (10.0f).toNearestInt(), juce::Justification::centred, 2);
        }
    }
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (area.reduced (0.5f), 10.0f, 1.0f);
    // Drawn last and outside the clip, so that it lies over both the picture and the border.
    if (hudLabel.isNotEmpty())
        kit::drawHud (g, p, area, juce::StringArray (hudLabel), hudLive);
}

void LivePreview::timerCallback()
{
    // Each repaint fetches the latest frame, so this timer sets the preview's frame rate, at most
    // 15 a second, and a hidden page asks for none.
    if (isShowing())
        repaint();
}
}
