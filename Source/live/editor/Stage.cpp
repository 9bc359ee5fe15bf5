/*
 * Draws the live picture in the editor and turns mouse input on it into edits of the active scene.
 * Layer boxes are computed in frame units, where 0 to 1 spans the frame on each axis, and
 * toPixels() maps them to the component for hit tests and painting alike. A press goes through
 * beginDrag(), which fixes the drag mode and the start values that dragTo() then measures from;
 * mouseUp() ends the mode and drops the guide lines. Edits are written straight into the scene and
 * reported through sceneEdited(). paint() also refreshes the camera's aspect, which the camera box
 * used by the mouse code depends on.
 */
#include "live/editor/Stage.h"
#include "camera/AmbientModel.h"
#include "live/LiveContext.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"
#include <cmath>

namespace zvlive
{
namespace
{
using Layer = EditView::Layer;

// The parts of the viewers' screens that a live app's own interface covers.
struct Zone
{
    bool landscape;
    const char* label;
    juce::Rectangle<float> area;   // frame units
};

// The same floors as corrected() applies to the inspector's position sliders. If the two differed,
// moving a slider could resize a box that had been dragged to its smallest size here.
constexpr float minSpectrumW = 0.1f, minSpectrumH = 0.03f;

// Areas are fractions of the frame, so they scale with it: in a 1600 x 900 landscape frame the
// "Comments" zone is 608 x 360 pixels with its top left corner at (0, 540). The flag picks the set
// for the scene's orientation, and the labels are translated when painted.
const Zone zones[] = {
    { true, "Room info", { 0.0f, 0.0f, 1.0f, 0.10f } },
    { true, "Comments", { 0.0f, 0.60f, 0.38f, 0.40f } },
    { true, "Buttons", { 0.90f, 0.30f, 0.10f, 0.60f } },
    { false, "Room info, viewers", { 0.0f, 0.0f, 1.0f, 0.11f } },
    { false, "Comments", { 0.0f, 0.66f, 0.72f, 0.26f } },
    { false, "Buttons", { 0.84f, 0.40f, 0.16f, 0.52f } },
    { false, "Chat box", { 0.0f, 0.92f, 1.0f, 0.08f } },
};

// Indexed by handle number, clockwise from the top left corner. handlePoint() and the edge tests
// in dragTo() use the same numbering, so the three have to change together.
const juce::MouseCursor::StandardCursorType handleCursors[] = {
    juce::MouseCursor::TopLeftCornerResizeCursor,    juce::MouseCursor::TopEdgeResizeCursor,
    juce::MouseCursor::TopRightCornerResizeCursor,   juce::MouseCursor::RightEdgeResizeCursor,
    juce::MouseCursor::BottomRightCornerResizeCursor, juce::MouseCursor::BottomEdgeResizeCursor,
    juce::MouseCursor::BottomLeftCornerResizeCursor, juce::MouseCursor::LeftEdgeResizeCursor,
};

// Inclusive on the top-left edges, exclusive on the bottom-right ones.
bool inside (juce::Rectangle<float> r, juce::Point<float> p)
{
    // An empty rectangle contains no point, so the empty frame of a component without size rejects
    // every press in pick().
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}

juce::Rectangle<float> insetBy (juce::Rectangle<float> r, float dx, float dy)
{
    // The size stops at zero instead of turning negative: a zone 5 pixels wide inset by 6 on both
    // sides gets width 0, not -7.
    return { r.getX() + dx, r.getY() + dy, juce::jmax (0.0f, r.getWidth() - 2.0f * dx), juce::jmax (0.0f, r.getHeight() - 2.0f * dy) };
}

void strokeDashed (juce::Graphics& g, juce::Rectangle<float> r, float dash, float gap, float thickness)
{
    juce::Path outline, dashed;
    outline.addRectangle (r);
    const float lengths[] = { dash, gap };
    // The dashed stroke comes out as the outline of the dashes themselves, which is why the result
    // is filled rather than stroked again.
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, lengths, 2);
    g.fillPath (dashed);
}

zvcam::snap::Box boxOf (juce::Rectangle<float> r) { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }
}

EditView::Stage::Stage (LiveContext& c, EditView& e) : context (c), editor (e)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // Drives the steady redraw in timerCallback(); dragTo() asks for no repaint itself.
    startTimerHz (30);
}

EditView::Stage::~Stage() = default;

//==============================================================================
juce::Rectangle<float> EditView::Stage::editArea() const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    if (! compareRaw)
        return { 0.0f, 0.0f, W, H };
    // In the comparison the two halves keep a 10 pixel gap, 5 taken from each side. At a width of
    // 1010 the raw picture has 0 to 500 and the edited one 510 to 1010; rawArea() must use the
    // same split.
    const float x = 0.5f * W + 5.0f;
    return { x, 0.0f, juce::jmax (W - x, 0.0f), H };
}

juce::Rectangle<float> EditView::Stage::rawArea() const
{
    return { 0.0f, 0.0f, juce::jmax (0.5f * (float) getWidth() - 5.0f, 0.0f), (float) getHeight() };
}

// Width over height of the output. It also converts between the axes: a length that is a fraction
// v of the frame's width is v * aspect of its height, which the box calculations below rely on.
float EditView::Stage::frameAspect() const
{
    return context.activeScene().output.orientation == zvcam::Orientation::landscape ? 16.0f / 9.0f : 9.0f / 16.0f;
}

juce::Rectangle<float> EditView::Stage::frameRect() const
{
    const auto area = editArea();
    const float w = area.getWidth(), h = area.getHeight(), f = frameAspect();
    if (w <= 0.0f || h <= 0.0f)
        return {};
    // The largest frame of the right shape that fits, centred. A 1000 x 500 area with a 16:9 frame
    // would need 562.5 pixels of height at full width, so the height decides: 888.9 x 500, with
    // about 55.6 pixels free on either side.
    const auto size = h < w / f ? juce::Point<float> (h * f, h) : juce::Point<float> (w, w / f);
    return { area.getX() + 0.5f * (w - size.x), area.getY() + 0.5f * (h - size.y), size.x, size.y };
}

juce::Rectangle<float> EditView::Stage::toPixels (juce::Rectangle<float> u) const
{
    const auto fr = frameRect();
    return { fr.getX() + u.getX() * fr.getWidth(), fr.getY() + u.getY() * fr.getHeight(),
             u.getWidth() * fr.getWidth(), u.getHeight() * fr.getHeight() };
}

// Falls back to a square when the index is out of range or the thumbnail is not valid, so the box
// of such a picture can change shape once its thumbnail arrives.
float EditView::Stage::stickerAspect (int index) const
{
    const auto& list = context.activeScene().foreground;
    if (index < 0 || index >= (int) list.size())
        return 1.0f;
    const auto image = context.thumbnail (list[(size_t) index].assetId);
    if (! image.isValid() || image.getHeight() <= 0)
        return 1.0f;
    return (float) image.getWidth() / (float) image.getHeight();
}

juce::Rectangle<float> EditView::Stage::pictureBox (int index) const
{
    const auto& list = context.activeScene().foreground;
    if (index < 0 || index >= (int) list.size())
        return {};
    const auto& item = list[(size_t) index];
    // The scale is the width as a fraction of the frame's width, and the height follows from the
    // picture's own shape. A 3:2 picture at scale 0.3 in a 16:9 frame is 0.3 / 1.5 * 1.778 = 0.356
    // of the frame high. The item's x is the middle of the box and its y the bottom edge, so with
    // y at 1 the picture stands on the frame's lower edge.
    const float ph = item.scale / juce::jmax (stickerAspect (index), 0.05f) * frameAspect();
    return { item.x - item.scale / 2.0f, item.y - ph, item.scale, ph };
}

juce::Rectangle<float> EditView::Stage::cameraBox() const
{
    const auto& cam = context.activeScene().camera;
    const float a = juce::jmax (cameraAspect, 0.01f), s = juce::jmax (cam.scale, 0.05f), f = frameAspect();
    const float theta = juce::degreesToRadians (cam.rotate);
    // At scale 1 the unrotated camera picture just covers the frame: the tighter axis gets the
    // scale and the other one overflows. A 16:9 camera in a 9:16 frame becomes 1 high and about
    // 3.16 wide.
    const float cw = a > f ? s * a / f : s, ch = a > f ? s : s * f / a;
    const float c = std::abs (std::cos (theta)), sn = std::abs (std::sin (theta));
    // The upright box around the rotated picture. Widths and heights are fractions of different
    // lengths, so the frame's aspect converts whatever crosses from one axis to the other. A 16:9
    // camera filling a 16:9 frame, turned by 90 degrees, gives 0.5625 x 1.778.
    const float w = cw * c + ch * sn / f, h = cw * f * sn + ch * c;
    return { 0.5f + cam.x - w / 2.0f, 0.5f + cam.y - h / 2.0f, w, h };
}

juce::Rectangle<float> EditView::Stage::spectrumBox() const
{
    // Asks the model instead of reading the stored rectangle, so a spectrum nobody has placed yet
    // is hit, dragged and outlined at its default place.
    return zvcam::ambient::spectrumRect (context.activeScene());
}

juce::Point<float> EditView::Stage::handlePoint (int i) const
{
    const auto r = toPixels (spectrumBox());
    const float xs[] = { r.getX(), r.getCentreX(), r.getRight(), r.getRight(), r.getRight(), r.getCentreX(), r.getX(), r.getX() };
    const float ys[] = { r.getY(), r.getY(), r.getY(), r.getCentreY(), r.getBottom(), r.getBottom(), r.getBottom(), r.getCentreY() };
    // The mask keeps the index inside the two arrays of eight.
    return { xs[i & 7], ys[i & 7] };
}

int EditView::Stage::handleAt (juce::Point<float> p) const
{
    for (int i = 0; i < 8; ++i)
    {
        const auto c = handlePoint (i);
        // The target is 17 pixels wide around a handle painted 9 pixels wide, so it is easier to
        // grab. Where the targets overlap on a small box, the lowest handle number wins.
        if (inside ({ c.x - 8.5f, c.y - 8.5f, 17.0f, 17.0f }, p))
            return i;
    }
    return -1;
}

// Guards the indexing of the picture list in dragging, wheel scaling and painting, since the
// selection is an index kept apart from a list that can shrink.
bool EditView::Stage::pictureValid() const
{
    return editor.selectedLayer == Layer::picture && editor.selectedIndex >= 0
           && editor.selectedIndex < (int) context.activeScene().foreground.size();
}

//==============================================================================
int EditView::Stage::pictureAt (juce::Point<float> p, bool backdrop) const
{
    const auto& list = context.activeScene().foreground;
    // Runs from the end of the list, so of several overlapping pictures the one with the highest
    // index is picked. Hidden pictures and those of the other kind (backdrop or overlay) let the
    // press through.
    for (int i = (int) list.size() - 1; i >= 0; --i)
    {
        const auto& item = list[(size_t) i];
        if (item.behind != backdrop || ! item.visible)
            continue;
        if (inside (toPixels (pictureBox (i)), p))
            return i;
    }
    return -1;
}

// Selects the layer under the point, testing overlays, then the spectrum, the camera and the
// backdrops. A press outside the frame leaves the selection alone.
void EditView::Stage::pick (juce::Point<float> p)
{
    if (! inside (frameRect(), p))
        return;
    const auto& scene = context.activeScene();
    if (const int overlay = pictureAt (p, false); overlay >= 0)
        return editor.select (Layer::picture, overlay);
    if (scene.spectrum.enabled && inside (toPixels (spectrumBox()), p))
        return editor.select (Layer::spectrum, -1);
    const bool onCamera = inside (toPixels (cameraBox()), p);
    // A selected camera keeps the press on its box even where a backdrop lies under the same
    // point; otherwise trying to drag the camera would select the backdrop instead.
    if (editor.selectedLayer == Layer::camera && onCamera)
        return;
    if (const int backdrop = pictureAt (p, true); backdrop >= 0)
        return editor.select (Layer::picture, backdrop);
    // A selected background stays selected even under the camera's box, which often covers the
    // whole frame. Without this the background could hardly be dragged.
    if (editor.selectedLayer == Layer::background)
        return;
    editor.select (onCamera ? Layer::camera : Layer::background, -1);
}

// Returns the offset to add to the box, in frame units, and leaves the matching guide lines in
// `guides`. The lines are cleared first, so with snapping off none remain from the previous move.
juce::Point<float> EditView::Stage::snapBox (zvcam::snap::Box box, bool noSnap)
{
    guides.clear();
    const auto fr = frameRect();
    if (noSnap || fr.isEmpty())
        return {};
    // The snapping distance is 8 pixels on screen whatever the frame's size: in a frame 800 pixels
    // wide that is 0.01 of its width.
    auto result = zvcam::snap::snapToCentre (box, 8.0f / fr.getWidth(), 8.0f / fr.getHeight());
    guides = std::move (result.lines);
    return { result.dx, result.dy };
}

void EditView::Stage::beginDrag (juce::Point<float> p)
{
    // Modes: -2 moves the selected picture, camera or background, -1 moves the spectrum's box, and
    // 0 to 7 pull the handle of that number.
    dragMode = -2;
    guides.clear();
    // Tested before pick(), because handles reach outside the box and an overlay may lie over it:
    // a spectrum already selected keeps the press. When pick() below newly selects the spectrum,
    // the mode stays -2 and dragTo() does nothing, so that first press only selects and the next
    // one drags.
    if (editor.selectedLayer == Layer::spectrum)
    {
        const int h = handleAt (p);
        if (h >= 0 || inside (toPixels (spectrumBox()), p))
        {
            dragMode = h >= 0 ? h : -1;
            dragStartRect = spectrumBox();
            dragStartPoint = p;
            return;
        }
    }
    pick (p);
    dragStartPoint = p;
    guides.clear();
    auto& scene = context.activeScene();
    if (pictureValid())
    {
        const auto& item = scene.foreground[(size_t) editor.selectedIndex];
        dragStartValue = { item.x, item.y };
    }
    else if (editor.selectedLayer == Layer::camera)
        dragStartValue = { scene.camera.x, scene.camera.y };
    else if (editor.selectedLayer == Layer::background)
        dragStartValue = { scene.background.offset.x, scene.background.offset.y };
}

void EditView::Stage::dragTo (juce::Point<float> p, bool keepShape, bool noSnap)
{
    const auto fr = frameRect();
    if (fr.isEmpty())
        return;
    // Measured from the press, not from the previous event, and added to the start values each
    // time. Snapping therefore never accumulates, and the layer comes free again once the pointer
    // has moved far enough. In a frame 800 pixels wide, 80 pixels to the right give 0.1.
    const juce::Point<float> d ((p.x - dragStartPoint.x) / fr.getWidth(), (p.y - dragStartPoint.y) / fr.getHeight());
    auto& scene = context.activeScene();

    if (dragMode == -2)
    {
        if (pictureValid())
        {
            auto& item = scene.foreground[(size_t) editor.selectedIndex];
            // Used twice: before snapping, so the box is tested where the picture can really be,
            // and after it, because the offset could push the picture out of range again. The
            // limits match the "Across" and "Up / down" sliders.
            const auto clampItem = [&item] {
                item.x = juce::jlimit (0.0f, 1.0f, item.x);
                item.y = juce::jlimit (0.1f, 1.3f, item.y);   // may hang below the frame
            };
            item.x = dragStartValue.x + d.x;
            item.y = dragStartValue.y + d.y;
            clampItem();
            const auto offset = snapBox (boxOf (pictureBox (editor.selectedIndex)), noSnap);
            item.x += offset.x;
            item.y += offset.y;
            clampItem();
        }
        else if (editor.selectedLayer == Layer::camera)
        {
            auto& cam = scene.camera;
            cam.x = juce::jlimit (-1.5f, 1.5f, dragStartValue.x + d.x);
            cam.y = juce::jlimit (-1.5f, 1.5f, dragStartValue.y + d.y);
            const auto offset = snapBox (boxOf (cameraBox()), noSnap);
            cam.x = juce::jlimit (-1.5f, 1.5f, cam.x + offset.x);
            cam.y = juce::jlimit (-1.5f, 1.5f, cam.y + offset.y);
            // The camera's box is centred on it, so a snapped axis is the centre itself:
            // stored as exactly 0 rather than what rounding leaves of the offset.
            for (const auto& line : guides)
                (line.vertical ? cam.x : cam.y) = 0.0f;
        }
        else if (editor.selectedLayer == Layer::background)
        {
            auto& offset = scene.background.offset;
            offset.x = juce::jlimit (-0.5f, 0.5f, dragStartValue.x + d.x);
            offset.y = juce::jlimit (-0.5f, 0.5f, dragStartValue.y + d.y);
            // A box the size of the frame, moved by the offset, has its centre in the middle
            // exactly when the offset is 0. The returned correction is not needed: the guide lines
            // tell which axis snapped, and that axis is set to 0 below.
            snapBox ({ offset.x, offset.y, 1.0f, 1.0f }, noSnap);
            for (const auto& line : guides)
                (line.vertical ? offset.x : offset.y) = 0.0f;   // back to the middle
        }
        else
            return;
        context.sceneEdited();
        return;
    }

    // The spectrum's box: moved (-1) or resized by a handle (0..7).
    const float x0 = dragStartRect.getX(), y0 = dragStartRect.getY(), w0 = dragStartRect.getWidth(), h0 = dragStartRect.getHeight();
    float x = x0, y = y0, w = w0, h = h0;
    const int m = dragMode;
    if (m == -1)
    {
        x = x0 + d.x;
        y = y0 + d.y;
    }
    else
    {
        // Pulling a left edge moves x and takes the same amount off the width, so the right edge
        // stays put; a corner also passes one of the vertical tests. With x 0.2 and width 0.5,
        // moving handle 7 by 0.1 gives 0.3 and 0.4, and the right edge remains at 0.7.
        if (m == 0 || m == 6 || m == 7) { x = x0 + d.x; w = w0 - d.x; }
        if (m == 0 || m == 1 || m == 2) { y = y0 + d.y; h = h0 - d.y; }
        if (m == 2 || m == 3 || m == 4) w = w0 + d.x;
        if (m == 4 || m == 5 || m == 6) h = h0 + d.y;
        if (keepShape && (m == 0 || m == 2 || m == 4 || m == 6) && w0 > 0.0f)
        {
            // The width leads and the height follows in the starting proportion: 0.4 x 0.2 pulled
            // to a width of 0.6 becomes 0.3 high.
            h = w / w0 * h0;
            if (m == 0 || m == 2)
                y = y0 + h0 - h;   // the bottom edge stays
        }
    }
    // Comes after the handles and the kept shape, so for a ring the width alone decides the
    // height. In a 450 x 800 portrait frame a width of 0.4 gives a height of 0.225, which is 180
    // pixels both ways.
    if (scene.spectrum.style == zvcam::SpectrumStyle::ring)
        h = w * frameAspect();   // circular in pixels
    // The size is limited before the position, because the position's upper limit is 1 minus the
    // size and must not fall below 0.
    w = juce::jlimit (minSpectrumW, 1.0f, w);
    h = juce::jlimit (minSpectrumH, 1.0f, h);
    const auto clampPosition = [&] {
        x = juce::jmax (0.0f, juce::jmin (x, 1.0f - w));
        y = juce::jmax (0.0f, juce::jmin (y, 1.0f - h));
    };
    clampPosition();
    if (m == -1)
    {
        const auto offset = snapBox ({ x, y, w, h }, noSnap);
        x += offset.x;
        y += offset.y;
        clampPosition();
    }
    else
        guides.clear();
    // Marks the box as placed by the user. Without it, choosing a style in the spectrum panel
    // would write the default place over this rectangle.
    scene.spectrum.customRect = true;
    scene.spectrum.rect = { x, y, w, h };
    context.sceneEdited();
}

//==============================================================================
void EditView::Stage::mouseMove (const juce::MouseEvent& e)
{
    // Handles react only while the spectrum is selected, the same condition as in beginDrag(), so
    // a resize cursor is not shown where a press would not resize.
    const int h = editor.selectedLayer == Layer::spectrum ? handleAt (e.position) : -1;
    setMouseCursor (h >= 0 ? juce::MouseCursor (handleCursors[h]) : juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

void EditView::Stage::mouseDown (const juce::MouseEvent& e) { beginDrag (e.position); }

void EditView::Stage::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (e.position, e.mods.isShiftDown(), e.mods.isAltDown());
}

void EditView::Stage::mouseUp (const juce::MouseEvent&)
{
    dragMode = -2;
    if (! guides.empty())
    {
        guides.clear();
        repaint();
    }
}

void EditView::Stage::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One wheel step multiplies the size, and the reversed flag flips the direction: a delta of
    // 0.5 gives 1.3, or 0.7 when reversed.
    const float factor = 1.0f + (wheel.isReversed ? -0.6f : 0.6f) * wheel.deltaY;
    auto& scene = context.activeScene();
    switch (editor.selectedLayer)
    {
        case Layer::picture:
        {
            if (! pictureValid())
                return;
            auto& item = scene.foreground[(size_t) editor.selectedIndex];
            item.scale = juce::jlimit (0.05f, 0.8f, item.scale * factor);
            break;
        }
        case Layer::camera:
            scene.camera.scale = juce::jlimit (0.3f, 3.0f, scene.camera.scale * factor);
            break;
        case Layer::background:
            scene.background.zoom = juce::jlimit (1.0f, 1.6f, scene.background.zoom * factor);
            break;
        case Layer::spectrum:
        {
            if (! scene.spectrum.enabled)
                return;
            const auto r = spectrumBox();
            const float w = juce::jlimit (minSpectrumW, 1.0f, r.getWidth() * factor);
            const float h = juce::jlimit (minSpectrumH, 1.0f, r.getHeight() * factor);
            const auto c = r.getCentre();
            scene.spectrum.customRect = true;
            // Grows and shrinks around the centre, then moves the box back inside the frame. A
            // width of 0.4 centred at 0.5 and scaled by 1.3 becomes 0.52 with its left edge at
            // 0.24.
            scene.spectrum.rect = { juce::jlimit (0.0f, 1.0f - w, c.x - w / 2.0f), juce::jlimit (0.0f, 1.0f - h, c.y - h / 2.0f), w, h };
            break;
        }
        case Layer::pictures:
        case Layer::ambient:
        default:
            return;
    }
    context.sceneEdited();
}

void EditView::Stage::timerCallback()
{
    if (! isShowing())
        return;
    repaint();
    // Ticks count only while the component is showing, so at 30 per second the notes are updated
    // about once a second, and not at all while it is hidden.
    if (++ticks % 30 == 0)
        editor.updateAmbientNotes();
}

//==============================================================================
void EditView::Stage::paintPicture (juce::Graphics& g, juce::Rectangle<float> rect, const juce::Image& image,
                                    const juce::String& placeholder) const
{
    const auto& palette = context.lookAndFeel.getPalette();
    juce::Path card;
    card.addRoundedRectangle (rect, 10.0f);
    {
        // The rounded clip cuts off whatever part of the image overflows when it is scaled to fill
        // the card. It ends with this block, so the border below is drawn without it.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (card);
        g.setColour (juce::Colour (0xFF0B0E16));
        g.fillRect (rect);
        if (image.isValid())
            g.drawImage (image, rect, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        else
        {
            g.setColour (juce::Colour (0x99FFFFFF));
            g.setFont (kit::font (12.0f, false));
            const auto area = rect.reduced (12.0f).getSmallestIntegerContainer();
            g.drawFittedText (placeholder, area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())),
                              juce::Justification::centred, 3);
        }
    }
    g.setColour (palette.cardBorder);
    g.drawRoundedRectangle (insetBy (rect, 0.5f, 0.5f), 10.0f, 1.0f);
}

void EditView::Stage::paintSafeArea (juce::Graphics& g, juce::Rectangle<float> frame) const
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (frame.toNearestInt());
    const bool landscape = context.activeScene().output.orientation == zvcam::Orientation::landscape;
    g.setFont (kit::font (10.0f, true));
    for (const auto& zone : zones)
    {
        if (zone.landscape != landscape)
            continue;
        const auto r = toPixels (zone.area);
        g.setColour (juce::Colour (0x2EF43F5E));
        g.fillRect (r);
        g.setColour (juce::Colour (0xBFFFFFFF));
        strokeDashed (g, insetBy (r, 0.5f, 0.5f), 4.0f, 4.0f, 1.0f);
        g.drawText (TRANS (zone.label), insetBy (r, 6.0f, 3.0f), juce::Justification::topLeft, true);
    }
}

void EditView::Stage::paintSelection (juce::Graphics& g, juce::Rectangle<float> frame) const
{
    juce::Rectangle<float> units;
    switch (editor.selectedLayer)
    {
        case Layer::picture:    if (pictureValid()) units = pictureBox (editor.selectedIndex); break;
        case Layer::camera:     units = cameraBox(); break;
        case Layer::background: units = { 0.0f, 0.0f, 1.0f, 1.0f }; break;
        case Layer::spectrum:   units = spectrumBox(); break;
        case Layer::pictures:
        case Layer::ambient:
        default: break;
    }
    const auto r = toPixels (units);
    // Layers without a box of their own, and a picture index that is no longer valid, leave the
    // units empty and end here, as does an empty frame.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    const auto accent = context.lookAndFeel.getPalette().accentCyan;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (frame.toNearestInt());
    g.setColour (accent);
    strokeDashed (g, insetBy (r, 1.0f, 1.0f), 6.0f, 4.0f, 1.5f);
    if (editor.selectedLayer != Layer::spectrum)
        return;
    for (int i = 0; i < 8; ++i)
    {
        const auto c = handlePoint (i);
        const juce::Rectangle<float> square (c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (square);
        g.setColour (accent);
        g.drawRect (square, 1.5f);
    }
}

void EditView::Stage::paintGuides (juce::Graphics& g, juce::Rectangle<float> frame) const
{
    if (guides.empty())
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (frame.toNearestInt());
    // Widest and faintest first, the solid core last. The strokes are the outer loop, so where two
    // guides cross, the glow of one does not cover the core of the other.
    const std::pair<float, juce::uint32> strokes[] = { { 7.0f, 0x292B8CFF }, { 3.5f, 0x522B8CFF }, { 1.6f, 0xFF469BFF } };
    for (const auto& [thickness, colour] : strokes)
    {
        g.setColour (juce::Colour (colour));
        for (const auto& line : guides)
        {
            if (line.vertical)
            {
                const float x = frame.getX() + line.at * frame.getWidth();
                g.drawLine (x, frame.getY(), x, frame.getBottom(), thickness);
            }
            else
            {
                const float y = frame.getY() + line.at * frame.getHeight();
                g.drawLine (frame.getX(), y, frame.getRight(), y, thickness);
            }
        }
    }
}

void EditView::Stage::paint (juce::Graphics& g)
{
    auto& engine = *context.engine;
    const auto& palette = context.lookAndFeel.getPalette();
    // Must come before anything that uses the camera's box. When no valid frame is there, the last
    // known aspect stays in use, so the selection outline does not jump.
    if (const auto aspectProbe = engine.latestCameraFrame (64); aspectProbe.isValid() && aspectProbe.getHeight() > 0)
        cameraAspect = (float) aspectProbe.getWidth() / (float) aspectProbe.getHeight();

    if (compareRaw)
    {
        const auto area = rawArea();
        juce::Rectangle<float> raw;
        if (cameraAspect > 0.0f && area.getHeight() > 0.0f)
        {
            // Fits the camera's shape into its half: in a 500 x 400 area a 16:9 camera is limited
            // by the width and becomes 500 x 281.25, centred.
            const float h = juce::jmin (area.getHeight(), area.getWidth() / cameraAspect);
            raw = juce::Rectangle<float> (h * cameraAspect, h).withCentre (area.getCentre());
        }
        paintPicture (g, raw, engine.latestCameraFrame (960), TRANS ("No camera picture"));
        kit::drawHud (g, palette, raw, { TRANS ("Raw camera") }, false);
    }

    const auto frame = frameRect();
    // The requested size follows the frame on screen: a frame 500 pixels high asks with 1000. The
    // zones, the selection, the guides and the badges are painted after the picture, in that
    // order, and so lie on top of it.
    paintPicture (g, frame, engine.latestPreview (juce::roundToInt (2.0f * frame.getHeight())), TRANS ("Preparing the picture..."));
    if (showSafeArea)
        paintSafeArea (g, frame);
    paintSelection (g, frame);
    paintGuides (g, frame);

    kit::drawHud (g, palette, frame, kit::figureBadges (engine.stats()), true);
}
}
