/*
 * Draws the tiles of the background picker and turns clicks, drops and picked files into a new
 * background or a new entry in the user's own media. ScenesView::refresh() fills `tiles`; the
 * arithmetic of metricsFor() and tileRect() then serves painting, hit testing and the height, so
 * what is drawn and what is clicked stay in step. The user's files carry "file:" plus their path
 * as id, while other tiles are looked up in live.library by id. Choices go to `live`, and a timer
 * repaints while a download shown here is moving.
 */
#include "live/LiveContext.h"
#include "core/Paths.h"
#include "live/ScenesView.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
namespace
{
// Lower case and without the dot. Both the drop test and the file dialog read this list, so a type
// added here reaches the two of them.
const juce::StringArray acceptedExtensions { "mp4", "mov", "m4v", "png", "jpg", "jpeg", "heic", "webp" };
const juce::String filePrefix ("file:");

// `active` may be out of range (-1, or 0 with no scenes), so it is checked before activeScene() is
// called; the answer is then an empty id.
juce::String backgroundOf (const LiveContext& live)
{
    const bool valid = live.active >= 0 && live.active < (int) live.scenes.size();
    return valid ? live.activeScene().background.assetId : juce::String();
}

// `a` runs from 0 to 255 (0x80 is about half) and replaces the colour's own alpha. The cast also
// picks the overload, as withAlpha takes either a byte or a float.
juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }
}

ScenesView::Grid::Grid (LiveContext& context) : live (context)
{
    // Held as a function so that it can be replaced or left empty; click() tests it before
    // calling.
    toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
        StudioToast::show (type, title, body, LiveContext::toastMs, live.toastHost);
    };
    startTimerHz (5);
}
ScenesView::Grid::~Grid() = default;

// Goes by the extension alone and ignores case: "/v/Clip.MP4" gives "MP4", which matches "mp4". A
// name with no extension is refused. The path comes from outside, so the File is made without
// JUCE's check for an absolute path.
bool ScenesView::Grid::accepted (const juce::String& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension().substring (1);
    return extension.isNotEmpty() && acceptedExtensions.contains (extension, true);
}

juce::String ScenesView::Grid::chooserPatterns()
{
    juce::StringArray patterns;
    for (const auto& e : acceptedExtensions)
        patterns.add ("*." + e);
    // accepted() ignores case but a file dialog's patterns may not, so each type is listed twice,
    // as "*.mp4" and "*.MP4".
    for (const auto& e : acceptedExtensions)
        patterns.add ("*." + e.toUpperCase());
    return patterns.joinIntoString (";");
}

// Fits columns at least 100 wide with gaps of 10, but never fewer than two, so dividing by
// `columns` is always defined. Width 320 gives 330 / 110 = 3 columns of 100; width 319 gives 2
// columns of (329 - 20) / 2 = 154. Tiles are 9:16, so 100 wide means 177 high.
ScenesView::Grid::Metrics ScenesView::Grid::metricsFor (int width)
{
    int c = (width + 10) / 110;
    if (c < 3)
        c = 2;
    const int tw = (width + 10 - 10 * c) / c;
    return { c, tw, 16 * tw / 9 };
}

// Row by row from the left. At width 320, index 4 is column 1 of row 1, so it starts at (110,
// 187).
juce::Rectangle<int> ScenesView::Grid::tileRect (int index, int width) const
{
    const auto m = metricsFor (width);
    return { (index % m.columns) * (m.tileWidth + 10), (index / m.columns) * (m.tileHeight + 10), m.tileWidth, m.tileHeight };
}

// Counts one gap fewer than rows, so nothing trails the last row. Seven tiles at width 320 fill
// three rows: 177 + 2 * 187 = 551.
int ScenesView::Grid::heightFor (int width) const
{
    if (tiles.empty())
        return 0;
    const auto m = metricsFor (width);
    return m.tileHeight + ((int) (tiles.size() - 1) / m.columns) * (m.tileHeight + 10);
}

// A point in the gap between two tiles, or past the last one, hits nothing and gives -1.
int ScenesView::Grid::tileAt (juce::Point<int> point) const
{
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tileRect (i, getWidth()).contains (point))
            return i;
    return -1;
}

void ScenesView::Grid::mouseMove (const juce::MouseEvent& e)
{
    const int hit = tileAt (e.getPosition());
    // Mouse moves come in a stream; only a change of tile is worth a new cursor and a repaint.
    if (hit == hover)
        return;
    hover = hit;
    setMouseCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ScenesView::Grid::mouseExit (const juce::MouseEvent&)
{
    if (hover == -1)
        return;
    hover = -1;
    repaint();
}

// The tile under the release counts, not the one under the press. Dragging off the tiles before
// letting go picks nothing.
void ScenesView::Grid::mouseUp (const juce::MouseEvent& e)
{
    const int hit = tileAt (e.getPosition());
    if (hit < 0)
        return;
    // A copy, because refresh() puts a new vector in `tiles`; a reference would dangle if the
    // click led to a rebuild.
    const auto tile = tiles[(size_t) hit];
    click (tile, e);
}

// The add tile comes first and opens the picker whichever button was used. The menu exists for the
// user's own files only; a right click on another tile picks it like a left one.
void ScenesView::Grid::click (const Tile& tile, const juce::MouseEvent& e)
{
    if (tile.add)
    {
        pickFile();
        return;
    }
    if (tile.mine && (e.mods.isPopupMenu() || e.mods.isCtrlDown()))
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Remove from My videos"));
        // The menu is asynchronous and can outlive the grid, so its callback holds a SafePointer
        // and its own copy of the tile.
        juce::Component::SafePointer<Grid> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                                juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition())),
                            [self, tile] (int result) {
                                if (self != nullptr)
                                    self->menuChosen (tile, result);
                            });
        return;
    }
    live.useBackground (tile.id);
    // A background still pending after useBackground() has not been switched to yet, so the toast
    // is held back and the tile gets the pending ring instead.
    if (live.pendingBackground.isEmpty() && toast)
        toast (StudioToast::Type::info, TRANS ("Scene changed"), tile.name);
    repaint();
}

// Result 0 is a menu closed without a choice. Only the entry in the settings goes; the file on
// disk is left alone.
void ScenesView::Grid::menuChosen (const Tile& tile, int result)
{
    if (result != 1 || ! tile.id.startsWith (filePrefix))
        return;
    const auto path = tile.id.substring (filePrefix.length());
    auto& media = live.settings.myMedia;
    // Runs backwards so that a removal does not shift entries still to be tested, and does not
    // stop at the first match, so a path listed twice goes completely.
    for (int i = media.size(); --i >= 0;)
        if (media[i] == path)
            media.remove (i);
    live.settingsEdited();
}

void ScenesView::Grid::pickFile()
{
    FilePicker::Request request;
    request.title = TRANS ("Pick a video or a picture for the background");
    request.folder = paths::videosFolder();
    request.patterns = juce::StringArray::fromTokens (chooserPatterns(), ";", {});
    // Kept in a member because the dialog must live on after this method returns. Picking again
    // destroys the previous picker.
    chooser = std::make_unique<FilePicker>();
    juce::Component::SafePointer<Grid> self (this);
    chooser->launch (request, [self] (const juce::Array<juce::File>& chosen) {
        if (self != nullptr)
            self->chosen (chosen);
    });
}

// Takes the first file only. An empty result, or a file that no longer exists, changes nothing.
void ScenesView::Grid::chosen (const juce::Array<juce::File>& results)
{
    if (results.isEmpty())
        return;
    const auto file = results.getFirst();
    if (file.existsAsFile())
        live.addMyMedia (file);
}

// One usable file is enough to accept the drag; filesDropped() then sorts out the rest.
bool ScenesView::Grid::isInterestedInFileDrag (const juce::StringArray& files)
{
    return std::any_of (files.begin(), files.end(), [] (const juce::String& f) { return accepted (f); });
}

void ScenesView::Grid::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void ScenesView::Grid::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

// Adds the first accepted file and stops: of a.txt, b.mov and c.png only b.mov is added. dragOver
// is cleared here as well as in fileDragExit(), since a drop also ends the drag.
void ScenesView::Grid::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    for (const auto& f : files)
        if (accepted (f))
        {
            live.addMyMedia (juce::File::createFileWithoutCheckingPath (f));
            break;
        }
    repaint();
}

// Download progress is polled here, five times a second. onChange passes each step on, so that
// ScenesView can renew the percentage beside the preview.
void ScenesView::Grid::timerCallback()
{
    if (! isShowing())
        return;
    const auto orientation = orientationOf (live);
    const bool running = std::any_of (tiles.begin(), tiles.end(), [&] (const Tile& t) {
        return ! t.add && live.library->isDownloading (t.id, orientation);
    });
    if (running)
    {
        repaint();
        if (onChange)
            onChange();
    }
}

//==============================================================================
void ScenesView::Grid::paint (juce::Graphics& g)
{
    for (int i = 0; i < (int) tiles.size(); ++i)
    {
        const auto r = tileRect (i, getWidth());
        // Tiles scrolled out of view are skipped, which also spares them the thumbnail request and
        // the text layout in paintTile().
        if (! g.clipRegionIntersects (r))
            continue;
        if (tiles[(size_t) i].add)
            paintAddTile (g, r, i == hover);
        else
            paintTile (g, tiles[(size_t) i], r, i == hover);
    }
}

void ScenesView::Grid::paintAddTile (juce::Graphics& g, juce::Rectangle<int> r, bool hovered) const
{
    const auto& p = live.lookAndFeel.getPalette();
    const auto rf = r.toFloat();
    // A drag anywhere over the grid lights this tile, and that wins over the hover colour.
    g.setColour (dragOver ? alpha (p.accentBlue, 0x24) : hovered ? p.controlHover : p.insetBg);
    g.fillRoundedRectangle (rf, 10.0f);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (rf.getX() + 1.0f, rf.getY() + 1.0f, juce::jmax (0.0f, rf.getWidth() - 2.0f),
                                 juce::jmax (0.0f, rf.getHeight() - 2.0f), 10.0f);
    const float dashes[] = { 5.0f, 4.0f };
    // Dashes of 5 with gaps of 4; the last argument is the number of entries in `dashes`. The
    // result is an outline to be filled, not stroked.
    juce::PathStrokeType (1.2f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (dragOver || hovered ? p.accentBlue : p.comboBorder);
    g.fillPath (dashed);

    const auto c = rf.getCentre();
    StudioIcons::draw (g, (StudioIcons::Id) 115, { c.x - 11.0f, c.y - 40.0f, 22.0f, 22.0f }, p.accentCyan, 1.8f);
    g.setColour (p.textPrimary);
    g.setFont (kit::font (12.5f, true));
    g.drawText (TRANS ("My videos"), juce::Rectangle<float> (rf.getX(), c.y - 12.0f, rf.getWidth(), 18.0f), juce::Justification::centred, false);
    g.setColour (p.textMuted);
    g.setFont (kit::font (10.5f, false));
    g.drawFittedText (TRANS ("Drop or pick MP4, MOV, a picture"),
                      juce::Rectangle<float> (rf.getX() + 10.0f, c.y + 8.0f, juce::jmax (0.0f, rf.getWidth() - 20.0f), 30.0f).toNearestInt(),
                      juce::Justification::centredTop, 2);
}

void ScenesView::Grid::paintTile (juce::Graphics& g, const Tile& tile, juce::Rectangle<int> r, bool hovered) const
{
    const auto& p = live.lookAndFeel.getPalette();
    const auto rf = r.toFloat();
    const int tw = r.getWidth(), th = r.getHeight();
    const auto orientation = orientationOf (live);
    // Below zero means no download is running. The user's own files are never downloaded, so they
    // get -1 without asking.
    const float progress = tile.mine ? -1.0f : live.library->getDownloadProgress (tile.id, orientation);
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (rf, 10.0f);
        // Picture, name band and progress bar are cut to the rounded corners. The clip ends with
        // this block, so the chip, badge and rings below are drawn without it.
        g.reduceClipRegion (clip);

        const auto image = live.thumbnail (tile.id);
        if (image.isValid())
        {
            // fillDestination covers the tile and lets the surplus be clipped: a 1920 x 1080
            // picture in a 100 x 177 tile is scaled to about 315 x 177 and loses its sides.
            g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination)
                                               .getTransformToFit (image.getBounds().toFloat(), rf));
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (alpha (p.accentBlue, 0x59), rf.getTopLeft(), alpha (p.catViolet, 0x59), rf.getBottomRight(), false));
            g.fillRect (r);
            StudioIcons::draw (g, (StudioIcons::Id) 118,
                               { (float) (r.getX() + (tw - 26) / 2), (float) (r.getY() + (th - 26) / 2 - 10), 26.0f, 26.0f },
                               alpha (juce::Colours::white, 0xb2), 1.8f);
        }

        const auto nameFont = kit::font (11.5f, true);
        const float nameWidth = (float) (tw - 16);
        // This layout only measures the wrapped name; the text is drawn further down, once the
        // band lies beneath it.
        const auto topLayout = textfit::layoutFor (tile.name, nameFont, nameWidth, juce::Justification::topLeft, juce::Colours::white);
        // The dark band grows with the name: a height of 42.3 gives 43 + 18 = 61, and a short name
        // keeps the least of 34. The next line stops it at the tile's top edge.
        const int band = tile.name.isEmpty() ? 34 : juce::jmax (34, (int) std::ceil (topLayout.getHeight()) + 18);
        const float bandTop = (float) (r.getY() + juce::jmax (0, th - band));
        g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, bandTop, alpha (juce::Colours::black, 0xb2), 0.0f, rf.getBottom(), false));
        g.fillRect (juce::Rectangle<float> (rf.getX(), bandTop, rf.getWidth(), rf.getBottom() - bandTop));
        if (tile.name.isNotEmpty() && tw - 16 > 0)
        {
            const auto layout = textfit::layoutFor (tile.name, nameFont, nameWidth, juce::Justification::bottomLeft, juce::Colours::white);
            // Ends 4 above the bottom edge, which leaves room for the progress bar of that height.
            layout.draw (g, { rf.getX() + 8.0f, rf.getBottom() - 4.0f - layout.getHeight(), nameWidth, layout.getHeight() });
        }
        if (! tile.mine && progress >= 0.0f)
        {
            g.setColour (alpha (juce::Colours::black, 0x80));
            g.fillRect (juce::Rectangle<float> (rf.getX(), rf.getBottom() - 4.0f, rf.getWidth(), 4.0f));
            g.setColour (p.accentCyan);
            // Clamped to the tile: 0.25 of a 100 wide tile fills 25, and a value over 1 fills it
            // once.
            g.fillRect (juce::Rectangle<float> (rf.getX(), rf.getBottom() - 4.0f, juce::jmax (0.0f, rf.getWidth() * juce::jmin (1.0f, progress)), 4.0f));
        }
    }

    if (tile.mine)
    {
        const auto chipFont = kit::font (10.0f, true);
        const auto text = TRANS ("Mine");
        const juce::Rectangle<float> chip (rf.getX() + 6.0f, rf.getY() + 6.0f, (float) (kit::textWidth (chipFont, text) + 12), 17.0f);
        g.setColour (alpha (juce::Colours::black, 0x8c));
        g.fillRoundedRectangle (chip, 8.5f);
        g.setColour (juce::Colours::white);
        g.setFont (chipFont);
        g.drawText (text, chip, juce::Justification::centred, false);
    }
    else if (progress < 0.0f && ! live.library->isDownloaded (tile.id, orientation)
             && std::any_of (live.library->items.begin(), live.library->items.end(), [&] (const auto& item) { return item.id == tile.id; }))
    {
        // Marks a scene that would have to be downloaded first. The search through `items` above
        // keeps the badge off tiles that the library does not list.
        const juce::Rectangle<float> badge (rf.getX() + (float) tw - 28.0f, rf.getY() + 6.0f, 22.0f, 22.0f);
        g.setColour (alpha (juce::Colours::black, 0x73));
        g.fillEllipse (badge);
        StudioIcons::draw (g, (StudioIcons::Id) 61, { badge.getX() + 5.0f, badge.getY() + 5.0f, 12.0f, 12.0f }, alpha (juce::Colours::white, 0xe6), 1.9f);
    }

    // While a choice is pending two tiles can be ringed: cyan on the awaited one, blue on the
    // background still in use. The hover ring shows only on tiles with neither.
    const bool pending = live.pendingBackground.isNotEmpty() && tile.id == live.pendingBackground;
    if (pending || tile.id == backgroundOf (live))
    {
        g.setColour (pending ? alpha (p.accentCyan, 0xb2) : p.accentBlue);
        g.drawRoundedRectangle (rf.getX() + 1.0f, rf.getY() + 1.0f, juce::jmax (0.0f, rf.getWidth() - 2.0f), juce::jmax (0.0f, rf.getHeight() - 2.0f), 10.0f, 2.0f);
    }
    else if (hovered)
    {
        g.setColour (alpha (p.textPrimary, 0x59));
        g.drawRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, juce::jmax (0.0f, rf.getWidth() - 1.0f), juce::jmax (0.0f, rf.getHeight() - 1.0f), 10.0f, 1.0f);
    }
}
}
