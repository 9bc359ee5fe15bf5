/*
 * Draws and runs two parts of the scene editor: a horizontal strip of scene tiles with its save
 * buttons, and a vertical list of the active scene's layers. Both read the shared LiveContext
 * afresh when they paint or handle the mouse, so rows and tiles follow the scene data, and little
 * beyond hover and drag state is kept between events. Tile positions depend on where the save
 * button was laid out, and row positions on the wrapped text heights. Clicks go to the context
 * (activate, rename, delete) or to the editor's selection, while a drop or an eye click changes
 * the scene's pictures in place and then calls sceneEdited.
 */
#include "live/editor/Strip.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/TextFit.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace zvlive
{
namespace
{
juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) a); }

constexpr int tileLeft = 12;
// The tiles are 54 x 96 in a strip of 116; a lower strip (a low window) makes them
// smaller, still 9:16, 8 px apart.
int tileHeightIn (int stripHeight) { return juce::jlimit (20, 96, stripHeight - 20); }
// Multiplies before it divides, so the integer result keeps 9:16 as closely as whole pixels allow:
// a height of 96 gives 54, the least height of 20 gives 11.
int tileWidthIn (int stripHeight) { return tileHeightIn (stripHeight) * 54 / 96; }
// The distance from one tile's left edge to the next; painting, hit testing and the count of tiles
// that fit all use it, so they agree.
int tileStepIn (int stripHeight) { return tileWidthIn (stripHeight) + 8; }
constexpr int keyedTiles = 9;      // keys 1 to 9; later tiles have none
constexpr int nameLimit = 40;      // the most characters a scene name takes
constexpr int dragStartPx = 5;     // a shorter move is a click

// To be checked before activeScene() is read, since the active index can be negative or past the
// end of the list.
bool validScene (const LiveContext& c) { return c.active >= 0 && c.active < (int) c.scenes.size(); }

// The separator between the parts of a line's second text.
juce::String dot() { return juce::String::fromUTF8 (" \xc2\xb7 "); }
}

//==============================================================================
EditView::Strip::Strip (LiveContext& c)
    : context (c),
      saveButton (c.lookAndFeel, TRANS ("Save scene"), (StudioIcons::Id) 100, 0),
      saveAsNewButton (c.lookAndFeel, TRANS ("Save as a new scene"), (StudioIcons::Id) 55, 0)
{
    // Held as a callable member, which the save action tests for empty before it calls it.
    toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& body) {
        StudioToast::show (type, title, body, LiveContext::toastMs, context.toastHost);
    };
    for (auto* b : { &saveButton, &saveAsNewButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }
    // The name for the toast is read after saving, and only if a scene is active; otherwise no
    // toast appears.
    saveButton.onClick = [this] {
        context.saveScene();
        if (toast && validScene (context))
            toast (StudioToast::Type::info, TRANS ("Scene saved"), context.activeScene().name);
    };
    saveAsNewButton.onClick = [this] { context.saveAsNewScene(); };
}

EditView::Strip::~Strip() = default;

void EditView::Strip::resized()
{
    // Lays the buttons out from the right: the right one ends 12 px before the strip's edge (24
    // taken off, 12 given back) and the save button sits 8 px to its left. shownTiles() and the
    // hint text measure from the save button's x, so they depend on this having run.
    const int y = (getHeight() - 30) / 2;
    const int newWidth = saveAsNewButton.preferredWidth();
    const int newX = juce::jmax (0, getWidth() - 24) - newWidth + 12;
    saveAsNewButton.setBounds (newX, y, newWidth, 30);
    const int saveWidth = saveButton.preferredWidth();
    saveButton.setBounds (newX - 8 - saveWidth, y, saveWidth, 30);
}

juce::Rectangle<int> EditView::Strip::tileRect (int index) const
{
    const int h = getHeight(), tileH = tileHeightIn (h);
    return { tileLeft + tileStepIn (h) * index, (h - tileH) / 2, tileWidthIn (h), tileH };
}

// Counts the leading tiles whose right edge stays at least 200 px left of the save button, which
// leaves room for the hint. With full-size tiles and the button at x = 700 the limit is 500; the
// eighth tile ends at 12 + 54 + 62 * 7 = 500, so eight are shown. Later scenes are neither painted
// nor clickable here.
int EditView::Strip::shownTiles() const
{
    const int limit = saveButton.getX() - 200;
    int shown = 0;
    while (shown < (int) context.scenes.size() && tileLeft + tileWidthIn (getHeight()) + tileStepIn (getHeight()) * shown <= limit)
        ++shown;
    return shown;
}

// Tests just the tiles that are shown; the 8 px gaps between them give -1.
int EditView::Strip::tileAt (juce::Point<int> point) const
{
    for (int i = 0, n = shownTiles(); i < n; ++i)
        if (tileRect (i).contains (point))
            return i;
    return -1;
}

void EditView::Strip::paint (juce::Graphics& g)
{
    const auto& p = context.lookAndFeel.getPalette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);

    const int shown = shownTiles();
    for (int i = 0; i < shown; ++i)
    {
        const auto r = tileRect (i);
        const auto rf = r.toFloat();
        {
            // The saved state ends with this block, so the rounded clip holds for the picture
            // alone and not for the outline and badge drawn after it.
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path clip;
            clip.addRoundedRectangle (rf, 7.0f);
            g.reduceClipRegion (clip);
            const auto image = context.thumbnail (context.scenes[(size_t) i].background.assetId);
            // The picture fills the tile and keeps its proportions, so whatever sticks out is cut
            // off by the clip; without a valid thumbnail the tile is a plain well.
            if (image.isValid())
                g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination)
                                                   .getTransformToFit (image.getBounds().toFloat(), rf));
            else
            {
                g.setColour (p.wellBg);
                g.fillRect (r);
            }
        }
        // The active outline wins over hover, so pointing at the active tile changes nothing in
        // its look.
        if (i == context.active)
        {
            g.setColour (p.accentBlue);
            g.drawRoundedRectangle (rf.reduced (1.0f), 7.0f, 2.0f);
        }
        else
        {
            g.setColour (i == hovered ? alpha (p.textPrimary, 0x66) : p.cardBorder);
            g.drawRoundedRectangle (rf.reduced (0.5f), 7.0f, 1.0f);
        }
        if (i < keyedTiles)
        {
            // In the tile's lower right corner, 4 px in (at 35, 77 in a full-size tile).
            const juce::Rectangle<float> badge ((float) r.getRight() - 19.0f, (float) r.getBottom() - 19.0f, 15.0f, 15.0f);
            g.setColour (alpha (juce::Colours::black, 0x99));
            g.fillRoundedRectangle (badge, 4.0f);
            g.setColour (juce::Colours::white);
            g.setFont (kit::font (10.0f, true));
            g.drawText (juce::String (i + 1), badge, juce::Justification::centred, false);
        }
    }

    // Starts 12 px after the last tile: with n tiles that one ends at step * n + 4.
    const int x0 = tileStepIn (getHeight()) * shown + 16;
    // Ends 12 px before the save button and never goes below zero. With eight full-size tiles and
    // the button at 700, x0 is 512 and the width 188 - 12 = 176.
    const int width = juce::jmax (12, saveButton.getX() - x0) - 12;
    g.setColour (p.textMuted);
    g.setFont (kit::font (11.5f, false));
    g.drawFittedText (TRANS ("Keys 1-9 switch scenes while live. Right-click a scene to rename or delete it."),
                      { x0, 0, width, getHeight() }, juce::Justification::centredLeft, 3, 1.0f);
}

void EditView::Strip::mouseMove (const juce::MouseEvent& e)
{
    const int hit = tileAt (e.getPosition());
    // Cursor, tooltip and repaint are needed only when the pointer crosses into another tile or a
    // gap.
    if (hit == hovered)
        return;
    hovered = hit;
    setMouseCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    juce::String tip;
    if (hit >= 0)
    {
        tip = context.scenes[(size_t) hit].name;
        if (hit < keyedTiles)
            tip << " (" << TRANS ("key") << " " << (hit + 1) << ")";
    }
    setTooltip (tip);
    repaint();
}

void EditView::Strip::mouseExit (const juce::MouseEvent&)
{
    // Clearing this also makes a return to the same tile count as a change in mouseMove, so its
    // outline lights up again.
    hovered = -1;
    repaint();
}

// Acts on the tile under the release point, wherever the press began. A plain click activates the
// scene; a popup click or one with Ctrl opens the menu.
void EditView::Strip::mouseUp (const juce::MouseEvent& e)
{
    const int hit = context.scenes.empty() ? -1 : tileAt (e.getPosition());
    if (hit < 0)
        return;
    if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()))
    {
        context.activate (hit);
        return;
    }
    // The menu answers later, when the strip may already be gone, so the callback holds a
    // SafePointer and does nothing once that is null.
    juce::Component::SafePointer<Strip> self (this);
    sceneMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition())),
                        [self, hit] (int result) {
                            if (self != nullptr)
                                self->menuChosen (hit, result);
                        });
}

juce::PopupMenu EditView::Strip::sceneMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Rename"));
    // Greyed out when one scene is left, so the menu can't empty the list.
    menu.addItem (2, TRANS ("Delete scene"), context.scenes.size() > 1);
    return menu;
}

// The results are the item ids from sceneMenu(); a dismissed menu returns 0 and falls through both
// tests.
void EditView::Strip::menuChosen (int index, int result)
{
    if (result == 1)
        startRename (index);
    else if (result == 2)
        context.deleteScene (index);
}

// Returns a null pointer for an index out of range, which also covers a list that shrank while the
// menu was open.
juce::Component::SafePointer<OverlayDialog> EditView::Strip::startRename (int index)
{
    if (index < 0 || index >= (int) context.scenes.size())
        return {};
    // Gives the strip itself when it has no parent, so the host is not null.
    auto* host = getTopLevelComponent();
    // The dialog is made after the box, so the save action reaches it through a holder.
    auto shown = std::make_shared<juce::Component::SafePointer<OverlayDialog>>();
    juce::Component::SafePointer<Strip> self (this);
    auto box = std::make_unique<QuickDialogs::RenameBox> (
        context.lookAndFeel, context.scenes[(size_t) index].name,
        [shown, self, index] (const juce::String& text) {
            const auto name = text.trim();
            if (name.isEmpty())
                return;   // stays open: a name of spaces is no name
            // Both the dialog and the strip are tested separately, as either may have been deleted
            // by the time the text is confirmed.
            if (*shown != nullptr)
                (*shown)->close();
            if (self != nullptr)
                self->context.renameScene (index, name);
        },
        nameLimit);
    *shown = OverlayDialog::show (*host, context.lookAndFeel, TRANS ("Rename scene"), (StudioIcons::Id) 66, std::move (box), 460, {});
    return *shown;
}

//==============================================================================
EditView::Layers::Layers (LiveContext& c, EditView& e) : context (&c), editor (&e) {}
EditView::Layers::~Layers() = default;

// Builds the rows from top to bottom in stacking order: group heading, overlays, spectrum, ambient
// effects, camera, backdrop layers, background. drop() relies on the heading being first, the
// background last and the camera row dividing the two picture groups. A picture row's index points
// into the scene's foreground list, not into the rows; without a valid scene the list is empty.
std::vector<EditView::Layers::Line> EditView::Layers::lines() const
{
    std::vector<Line> list;
    if (! validScene (*context))
        return list;
    const auto& scene = context->activeScene();
    const auto& items = scene.foreground;
    const auto& mask = scene.camera.mask;

    int overlays = 0, backdrops = 0;
    for (const auto& item : items)
        ++(item.behind ? backdrops : overlays);

    // The name for a "file:" asset is chosen before the group is looked at, so the user's own
    // picture is called that in either group.
    auto pictureLine = [&] (int i) {
        const auto& item = items[(size_t) i];
        Line line;
        line.layer = Layer::picture;
        line.index = i;
        line.icon = (StudioIcons::Id) (item.behind ? 94 : 119);
        line.name = item.assetId.startsWith ("file:") ? TRANS ("Your picture") : item.behind ? TRANS ("Backdrop") : TRANS ("Sticker");
        line.sub = context->assetName (item.assetId);
        line.hasEye = true;
        line.on = item.visible;
        line.indent = true;
        return line;
    };
    // Runs backwards because pictures are stored bottom first and listed top first: with a
    // backdrop at 0 and overlays at 1 and 2, the rows read 2, 1, and then 0 below the camera.
    auto pictures = [&] (bool behind) {
        for (int i = (int) items.size(); --i >= 0;)
            if (items[(size_t) i].behind == behind)
                list.push_back (pictureLine (i));
    };

    list.push_back ({ Layer::pictures, -1, (StudioIcons::Id) 119, TRANS ("Picture layers"),
                      TRANS ("%d overlays, %b backdrop layers").replace ("%d", juce::String (overlays)).replace ("%b", juce::String (backdrops)) });
    pictures (false);

    // A drawn area that adds to the mask needs three points; fewer draw nothing.
    int areas = 0;
    // Subtracting shapes are counted in areas but do not set this, as they give the mask nothing
    // of their own to keep.
    bool addingArea = false;
    for (const auto& shape : mask.shapes)
        if (shape.points.size() >= 3)
        {
            ++areas;
            addingArea = addingArea || ! shape.subtract;
        }

    const auto& spectrum = scene.spectrum;
    juce::String spectrumSub = TRANS ("Off");
    if (spectrum.enabled)
    {
        // The background depth takes effect in this text only when something tells the background
        // apart: green screen, a person mode or an adding area. With none of these, or in stage
        // mode, the row says the spectrum covers the whole frame even if its depth is set to
        // background.
        const bool onBackground = scene.mode != zvcam::SceneMode::stage && spectrum.depth == zvcam::AmbientDepth::background
                               && (scene.camera.chroma.enabled || mask.personMode != zvcam::PersonMode::off || addingArea);
        spectrumSub = (spectrum.style == zvcam::SpectrumStyle::wave   ? TRANS ("Wave")
                       : spectrum.style == zvcam::SpectrumStyle::ring ? TRANS ("Ring")
                                                                       : TRANS ("Bars"))
                    + dot() + (onBackground ? TRANS ("Only on the background") : TRANS ("Over the whole frame"));
    }
    list.push_back ({ Layer::spectrum, -1, (StudioIcons::Id) 59, TRANS ("Spectrum"), spectrumSub, false, spectrum.enabled });

    juce::StringArray effects;
    // Asks for the effects that are drawn, so the row reads "Off" and is dimmed when that list is
    // empty.
    for (const auto& effect : zvcam::ambient::drawnEffects (scene))
        effects.add (TRANS (zvcam::ambient::preset (effect.type).name));
    list.push_back ({ Layer::ambient, -1, (StudioIcons::Id) 1, TRANS ("Ambient effects"),
                     effects.isEmpty() ? TRANS ("Off") : effects.joinIntoString (", "), false, ! effects.isEmpty() });

    auto cameraSub = TRANS ("Mask: %d areas").replace ("%d", juce::String (areas));
    if (scene.camera.chroma.enabled)
        cameraSub << " + " << TRANS ("green screen");
    // A setup id with no match in the context adds nothing to the text.
    if (scene.camera.setup.isNotEmpty())
        for (const auto& setup : context->setups)
            if (setup.id == scene.camera.setup)
            {
                cameraSub << dot() << setup.name;
                break;
            }
    list.push_back ({ Layer::camera, -1, (StudioIcons::Id) 126, TRANS ("Camera"), cameraSub });

    pictures (true);
    list.push_back ({ Layer::background, -1, (StudioIcons::Id) 118, TRANS ("Scene background"), context->assetName (scene.background.assetId) });
    return list;
}

namespace
{
// Takes off the indent, 42 px for the icon and the right margin, which is wider where an eye is
// drawn. In a list 300 px wide a picture row has 300 - 16 - 42 - 30 = 212 px for text and the
// camera row 300 - 42 - 8 = 250.
int textWidthOf (const EditView::Layers::Line& line, int width)
{
    return width - (line.indent ? 16 : 0) - 42 - (line.hasEye ? 30 : 8);
}

// Rounds up so the last line of text isn't cut, and keeps the least height for empty or short text
// so that rows don't collapse.
int wrappedHeight (const juce::String& text, float size, bool bold, int width, int least)
{
    if (text.isEmpty())
        return least;
    const auto layout = textfit::layoutFor (text, kit::font (size, bold), (float) width, juce::Justification::left, {});
    return juce::jmax (least, (int) std::ceil (layout.getHeight()));
}

// The text wrapped at the width, left-justified, centred vertically in [top, top + height).
void drawWrapped (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, float x, float top,
                  int width, int height)
{
    if (text.isEmpty())
        return;
    // Uses the same layout call as wrappedHeight; with equal font and width the text fits the
    // height measured for it.
    const auto layout = textfit::layoutFor (text, font, (float) width, juce::Justification::left, colour);
    const float h = layout.getHeight();
    layout.draw (g, { x, top + ((float) height - h) / 2.0f, (float) width, h });
}
}

// The font size and weight here and in subH must match those in paint(), or the text would outgrow
// its row.
int EditView::Layers::nameH (const Line& line, int width) { return wrappedHeight (line.name, 12.5f, true, textWidthOf (line, width), 18); }
int EditView::Layers::subH (const Line& line, int width) { return wrappedHeight (line.sub, 11.0f, false, textWidthOf (line, width), 16); }

// Returns one entry more than there are rows, the last being the end of the list, so row i spans
// tops[i] to tops[i + 1]. The 14 is 10 px of padding inside the row and a 4 px gap below it: rows
// of least height are 18 + 16 + 14 = 48 apart.
std::vector<int> EditView::Layers::rowTops (const std::vector<Line>& list) const
{
    std::vector<int> tops { 0 };
    for (const auto& line : list)
        tops.push_back (tops.back() + nameH (line, getWidth()) + subH (line, getWidth()) + 14);
    return tops;
}

// Takes the width as an argument, so the height can be asked for before the list has that size.
// The gap after the last row is dropped: three least rows give 144 - 4 = 140, and no rows give 0.
int EditView::Layers::heightFor (int width) const
{
    int total = 0;
    for (const auto& line : lines())
        total += nameH (line, width) + subH (line, width) + 14;
    return juce::jmax (4, total) - 4;
}

// The gap below a row belongs to that row, and x is not tested, so the space left of an indented
// picture counts as well.
int EditView::Layers::lineAt (juce::Point<int> point) const
{
    const auto tops = rowTops (lines());
    for (size_t i = 0; i + 1 < tops.size(); ++i)
        if (point.y >= tops[i] && point.y < tops[i + 1])
            return (int) i;
    return -1;
}

void EditView::Layers::paint (juce::Graphics& g)
{
    const auto& p = context->lookAndFeel.getPalette();
    const auto list = lines();
    const auto tops = rowTops (list);
    const int W = getWidth();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& line = list[i];
        const int nh = nameH (line, W), sh = subH (line, W);
        const int x0 = line.indent ? 16 : 0, y = tops[i], h = nh + sh + 10;
        const float cy = (float) y + (float) h / 2.0f;
        const int tw = textWidthOf (line, W);

        // The dragged row is drawn at 45% opacity in its old place; the layer begun here must be
        // ended under the same condition at the end of the loop.
        const bool dragged = dragging && line.layer == Layer::picture && line.index == dragPicture;
        if (dragged)
            g.beginTransparencyLayer (0.45f);

        // Pictures share one layer kind, so they need the index as well; the other kinds have a
        // single row each.
        const bool selected = editor->selectedLayer == line.layer && (line.layer != Layer::picture || editor->selectedIndex == line.index);
        const juce::Rectangle<float> row ((float) x0, (float) y, (float) (W - x0), (float) h);
        g.setColour (selected ? alpha (p.accentBlue, 0x26) : (int) i == hoverLine ? p.controlHover : p.insetBg);
        g.fillRoundedRectangle (row, 8.0f);
        g.setColour (selected ? alpha (p.accentBlue, 0x99) : p.insetBorder);
        g.drawRoundedRectangle (row.reduced (0.5f), 8.0f, 1.0f);

        g.setColour (p.wellBg);
        g.fillRoundedRectangle ((float) x0 + 8.0f, cy - 13.0f, 26.0f, 26.0f, 7.0f);
        StudioIcons::draw (g, line.icon, { (float) x0 + 14.0f, cy - 7.0f, 14.0f, 14.0f }, selected ? p.accentCyan : p.textSecondary, 1.9f);

        // Centres both texts as one block, with the second moved up by 1 px. For heights 18 and 16
        // the row is 44 high and the block starts 22 - 16.5 = 5.5 px below its top.
        const float ty = cy - (float) (nh + sh - 1) / 2.0f;
        const float tx = (float) (x0 + 42);
        drawWrapped (g, line.name, kit::font (12.5f, true), p.textPrimary.withMultipliedAlpha (line.on ? 1.0f : 0.5f), tx, ty, tw, nh);
        drawWrapped (g, line.sub, kit::font (11.0f, false), p.textMuted, tx, ty + (float) nh - 1.0f, tw, sh);

        if (line.hasEye)
            StudioIcons::draw (g, (StudioIcons::Id) (line.on ? 112 : 113), { (float) W - 26.0f, cy - 8.0f, 16.0f, 16.0f }, p.textSecondary, 1.8f);
        if (dragged)
            g.endTransparencyLayer();
    }
    if (dragging && dropLine >= 0 && ! list.empty())
    {
        // A boundary equal to the row count is valid here, as tops has that extra entry. The 3 px
        // bar is centred 2 px above the boundary, in the middle of the gap between rows.
        const int t = tops[(size_t) juce::jlimit (0, (int) list.size(), dropLine)];
        g.setColour (p.accentCyan);
        g.fillRoundedRectangle (12.0f, (float) t - 3.5f, (float) (W - 12), 3.0f, 1.5f);
    }
}

void EditView::Layers::mouseMove (const juce::MouseEvent& e)
{
    const int l = lineAt (e.getPosition());
    if (l != hoverLine)
    {
        hoverLine = l;
        repaint();
    }
    // Built from the same scene as the rows lineAt() searched, so l is a valid index into it.
    const auto list = lines();
    if (l < 0)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (list[(size_t) l].layer == Layer::picture ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor);
}

void EditView::Layers::mouseExit (const juce::MouseEvent&)
{
    hoverLine = -1;
    repaint();
}

// Only notes which picture could be dragged; the drag begins in mouseDrag once the pointer has
// moved far enough. A press in the eye zone is left out, so toggling a picture can't turn into a
// move.
void EditView::Layers::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    dragPicture = -1;
    const int l = lineAt (e.getPosition());
    if (l < 0)
        return;
    const auto line = lines()[(size_t) l];
    if (line.layer == Layer::picture && ! inEyeZone (e.x))
        dragPicture = line.index;
}

void EditView::Layers::mouseDrag (const juce::MouseEvent& e)
{
    // Small moves are ignored so that a click still selects. Coming back near the start doesn't
    // cancel a drag that has begun: the last drop line stays.
    if (dragPicture < 0 || e.getDistanceFromDragStart() < dragStartPx)
        return;
    dragging = true;
    const auto list = lines();
    const auto tops = rowTops (list);
    const int n = (int) list.size();
    // Looks for the row boundary closest to the pointer; on a tie the upper one stays. With
    // boundaries at 0, 48, 96 and 144, y = 80 gives boundary 2.
    int nearest = 0;
    for (int k = 1; k <= n; ++k)
        if (std::abs (tops[(size_t) k] - e.y) < std::abs (tops[(size_t) nearest] - e.y))
            nearest = k;
    // Never above the group line, never below the background line.
    dropLine = nearest > 0 ? juce::jmin (nearest, n - 1) : 1;
    repaint();
}

void EditView::Layers::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        // Copied first and the drag state cleared, so that the repaints and selection set off by
        // drop() no longer see a drag.
        const int picture = dragPicture, boundary = dropLine;
        dragging = false;
        dragPicture = dropLine = -1;
        drop (picture, boundary);
        return;
    }
    dragPicture = -1;
    const int l = lineAt (e.getPosition());
    if (l < 0)
        return;
    const auto line = lines()[(size_t) l];
    if (line.hasEye && inEyeZone (e.x))
    {
        auto& items = context->activeScene().foreground;
        // The eye changes the scene directly and doesn't select the layer.
        if (line.index >= 0 && line.index < (int) items.size())
        {
            items[(size_t) line.index].visible = ! items[(size_t) line.index].visible;
            context->sceneEdited();
        }
        repaint();
        return;
    }
    editor->select (line.layer, line.index);
}

// Moves the picture's row in a copy of the list, then rebuilds the foreground from the row order,
// so one drop can change both the stacking and the group. The rows are read afresh, and a picture
// no longer among them cancels the drop.
void EditView::Layers::drop (int picture, int boundary)
{
    auto list = lines();
    const auto from = std::find_if (list.begin(), list.end(), [picture] (const Line& l) { return l.layer == Layer::picture && l.index == picture; });
    if (from == list.end())
    {
        repaint();
        return;
    }
    const int fromAt = (int) (from - list.begin());
    const auto moved = *from;
    list.erase (from);
    // The boundary was counted with the row still in place, so it drops by one when the row came
    // from above it. The limits keep the picture below the heading and above the background.
    // Example: rows heading, 2, 1, spectrum, ambient, camera, 0, background; moving picture 2 from
    // row 1 to boundary 6 inserts it at 5, just below the camera.
    const int at = juce::jlimit (1, juce::jmax (1, (int) list.size() - 1), boundary - (fromAt < boundary ? 1 : 0));
    list.insert (list.begin() + at, moved);

    // Above the camera line the pictures are overlays, below it backdrop layers; each
    // group is stored bottom first, all backdrop layers before the overlays.
    std::vector<int> overlays, backdrops;
    // Rows dropped between the spectrum and the camera still count as overlays; the next lines()
    // call shows them above the spectrum again.
    bool belowCamera = false;
    for (const auto& line : list)
    {
        if (line.layer == Layer::camera)
            belowCamera = true;
        else if (line.layer == Layer::picture)
            (belowCamera ? backdrops : overlays).push_back (line.index);
    }
    auto& items = context->activeScene().foreground;
    std::vector<zvcam::ForegroundItem> reordered;
    // The picture's index changes with the order, and the selection at the end needs the new one.
    int newIndex = -1;
    auto append = [&] (const std::vector<int>& group, bool behind) {
        // Reversed because the rows run top first and storage bottom first. In the example above
        // the backdrops 2, 0 and the overlay 1 are stored as 0, 2, 1, so the moved picture's new
        // index is 1.
        for (auto i = group.rbegin(); i != group.rend(); ++i)
        {
            if (*i == picture)
                newIndex = (int) reordered.size();
            reordered.push_back (items[(size_t) *i]);
            reordered.back().behind = behind;
        }
    };
    append (backdrops, true);
    append (overlays, false);
    // Items were copied out by their old indexes, so the list may be replaced only after both
    // groups are appended. Each picture has exactly one row, so none is lost or doubled.
    items = std::move (reordered);
    context->sceneEdited();
    editor->select (Layer::picture, newIndex);
    repaint();
}
}
