// The Mask screen's canvas (the camera picture with the drawn areas, picking the key
// colour, zoom and pan) and the rail of view and zoom buttons beside it.
#include "camera/CompositeLayout.h"
#include "camera/DrawnMask.h"
#include "live/LiveContext.h"
#include "live/LivePlatform.h"
#include "live/views/MaskParts.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextFit.h"

namespace zvlive
{
namespace
{
constexpr float pointHit = 8.0f;
constexpr float edgeHit = 6.0f;
constexpr float maxZoom = 8.0f;

juce::Point<float> clamp01 (juce::Point<float> p)
{
    return { juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y) };
}

// Even-odd ray casting in normalised coordinates.
bool insidePolygon (const std::vector<zvcam::Point2>& pts, juce::Point<float> p)
{
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
    {
        const auto& a = pts[i];
        const auto& b = pts[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = ! inside;
    }
    return inside;
}

// The bounding box of the four corners mapped by the transform (a rectangle's union
// would drop the zero-sized boxes of single points).
juce::Rectangle<float> mappedBox (juce::Rectangle<float> r, const juce::AffineTransform& t)
{
    const juce::Point<float> c[4] = { r.getTopLeft().transformedBy (t), r.getTopRight().transformedBy (t),
                                      r.getBottomRight().transformedBy (t), r.getBottomLeft().transformedBy (t) };
    return juce::Rectangle<float>::findAreaContainingPoints (c, 4);
}
}

MaskView::Canvas::Canvas (LiveContext& context, MaskView& owner) : live (context), screen (owner)
{
    setWantsKeyboardFocus (true);
    auto button = std::make_unique<kit::Btn> (live.lookAndFeel, juce::String(), StudioIcons::camera, 1);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->onClick = [this] {
        const int permission = live.cameraPermission();
        if (permission == 2)
            live.askCameraPermission();
        else if (permission == 1)
            platform::openCameraPrivacySettings();
        else if (live.openScreen)
            live.openScreen (Screen::goLive);
    };
    actionButton = std::move (button);
    addChildComponent (*actionButton);
    startTimerHz (20);
}

MaskView::Canvas::~Canvas() = default;

bool MaskView::Canvas::compositeOfStandard() const
{
    return screen.viewMode == 1 && live.activeScene().mode != zvcam::SceneMode::stage;
}

bool MaskView::Canvas::canDraw() const
{
    return screen.viewMode == 0 || screen.viewMode == 3 || compositeOfStandard();
}

PictureLayout MaskView::Canvas::baseLayout() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (compositeOfStandard())
    {
        const auto c = zvcam::placement::compositeLayout (live.activeScene(), cameraAspect,
                                                          { 8.0f, 8.0f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 16.0f) });
        return { c.frame, c.camera };
    }
    if (w <= 0 || h <= 0 || cameraAspect <= 0)
        return {};
    const float fw = juce::jmin (w, h * cameraAspect), fh = fw / cameraAspect;
    const juce::Rectangle<float> frame ((w - fw) / 2.0f, (h - fh) / 2.0f, fw, fh);
    return { frame, juce::AffineTransform::scale (fw, fh).translated (frame.getX(), frame.getY()) };
}

juce::AffineTransform MaskView::Canvas::zoomTransform() const
{
    const auto c = getLocalBounds().toFloat().getCentre();
    return juce::AffineTransform::translation (-c.x, -c.y).scaled (zoom).translated (c.x + pan.x, c.y + pan.y);
}

PictureLayout MaskView::Canvas::layout() const
{
    const auto base = baseLayout();
    const auto z = zoomTransform();
    return { mappedBox (base.frame, z), base.camera.followedBy (z) };
}

juce::Rectangle<float> MaskView::Canvas::contentBox (bool zoomed) const
{
    const auto base = baseLayout();
    juce::Rectangle<float> box = base.frame;
    if (compositeOfStandard())
    {
        const auto cam = mappedBox ({ 0.0f, 0.0f, 1.0f, 1.0f }, base.camera);
        box = base.frame.isEmpty() ? cam : base.frame.getUnion (cam);
    }
    return zoomed ? mappedBox (box, zoomTransform()) : box;
}

juce::Point<float> MaskView::Canvas::toCamera (juce::Point<float> canvasPoint) const
{
    return canvasPoint.transformedBy (layout().camera.inverted());
}

bool MaskView::Canvas::onCamera (juce::Point<float> p) const
{
    if (p.x < 0 || p.y < 0 || p.x >= (float) getWidth() || p.y >= (float) getHeight())
        return false;
    const auto q = toCamera (p);
    return q.x >= 0.0f && q.x <= 1.0f && q.y >= 0.0f && q.y <= 1.0f;
}

//==============================================================================
void MaskView::Canvas::clampPan()
{
    if (zoom <= 1.0f)
    {
        zoom = 1.0f;
        pan = {};
        return;
    }
    const auto box = contentBox (true);
    const auto c = getLocalBounds().toFloat().getCentre();
    if (box.getX() > c.x)
        pan.x -= box.getX() - c.x;
    if (box.getRight() < c.x)
        pan.x += c.x - box.getRight();
    if (box.getY() > c.y)
        pan.y -= box.getY() - c.y;
    if (box.getBottom() < c.y)
        pan.y += c.y - box.getBottom();
}

void MaskView::Canvas::zoomAbout (float factor, juce::Point<float> anchor)
{
    const float oldZoom = zoom;
    const float newZoom = juce::jlimit (1.0f, maxZoom, oldZoom * factor);
    const auto o = anchor - getLocalBounds().toFloat().getCentre();
    pan = o - (o - pan) * (newZoom / oldZoom);
    zoom = newZoom;
    clampPan();
    if (screen.parts != nullptr)
        screen.parts->rail->refresh();
    repaint();
}

void MaskView::Canvas::zoomBy (float factor)
{
    zoomAbout (factor, getLocalBounds().toFloat().getCentre());
}

void MaskView::Canvas::fit()
{
    zoom = 1.0f;
    pan = {};
    if (screen.parts != nullptr)
        screen.parts->rail->refresh();
    repaint();
}

void MaskView::Canvas::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        zoomAbout (std::pow (2.0f, 4.0f * wheel.deltaY), e.position);
        return;
    }
    if (zoom > 1.0f)
    {
        pan += juce::Point<float> (wheel.deltaX, wheel.deltaY) * 250.0f;
        clampPan();
        repaint();
        return;
    }
    Component::mouseWheelMove (e, wheel);
}

void MaskView::Canvas::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    zoomAbout (scaleFactor, e.position);
}

//==============================================================================
void MaskView::Canvas::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    draggingPoint = false;
    if (screen.spaceHeld || e.mods.isMiddleButtonDown())
    {
        panning = true;
        panStart = pan;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }
    if (! canDraw() || ! onCamera (e.position))
        return;

    auto& scene = live.activeScene();
    auto& shapes = scene.camera.mask.shapes;
    const auto m = e.position;
    const auto p = clamp01 (toCamera (m));

    if (screen.pickingColour)
    {
        if (cameraImage.isValid())
        {
            const int x = juce::jlimit (0, cameraImage.getWidth() - 1, (int) (p.x * (float) cameraImage.getWidth()));
            const int y = juce::jlimit (0, cameraImage.getHeight() - 1, (int) (p.y * (float) cameraImage.getHeight()));
            const auto colour = cameraImage.getPixelAt (x, y);
            scene.camera.chroma.keyColour = { colour.getRed(), colour.getGreen(), colour.getBlue() };
            scene.camera.chroma.enabled = true;
            live.sceneEdited();
        }
        screen.pickingColour = false;
        screen.refreshValues();
        return;
    }

    if (screen.placing != editPoints)
    {
        screen.pushUndo();
        const bool keep = screen.placing == addArea;
        const float sw = keep ? 0.30f : 0.16f, sh = keep ? 0.36f : 0.20f;
        const float x = juce::jlimit (0.0f, 1.0f - sw, p.x - sw / 2.0f);
        const float y = juce::jlimit (0.0f, 1.0f - sh, p.y - sh / 2.0f);
        zvcam::MaskShape shape;
        shape.subtract = ! keep;
        shape.points = { { x, y }, { x + sw, y }, { x + sw, y + sh }, { x, y + sh } };
        shapes.push_back (shape);
        screen.selectedShape = (int) shapes.size() - 1;
        screen.selectedPoint = -1;
        screen.placing = editPoints;
        screen.pickingColour = false;
        if (screen.parts != nullptr)
        {
            screen.parts->tools->selected = 0;
            screen.parts->tools->repaint();
        }
        screen.repaint (screen.hintArea);
        screen.maskEdited();
        return;
    }

    const auto toCanvas = layout().camera;
    const int count = (int) shapes.size();
    const int sel = screen.selectedShape;
    auto pointHitIn = [&] (int s) {
        const auto& pts = shapes[(size_t) s].points;
        for (int i = 0; i < (int) pts.size(); ++i)
            if (juce::Point<float> (pts[(size_t) i].x, pts[(size_t) i].y).transformedBy (toCanvas).getDistanceFrom (m) <= pointHit)
                return i;
        return -1;
    };
    std::vector<int> order;
    if (sel >= 0 && sel < count)
        order.push_back (sel);
    for (int s = count - 1; s >= 0; --s)
        if (s != sel)
            order.push_back (s);
    for (int s : order)
        if (const int i = pointHitIn (s); i >= 0)
        {
            screen.selectedShape = s;
            screen.selectedPoint = i;
            if (e.getNumberOfClicks() > 1)
            {
                deletePoint();
                return;
            }
            screen.pushUndo();
            draggingPoint = true;
            screen.refreshValues();
            return;
        }

    if (sel >= 0 && sel < count)
    {
        auto& pts = shapes[(size_t) sel].points;
        const int n = (int) pts.size();
        for (int k = 1; k <= n; ++k)
        {
            const auto a = juce::Point<float> (pts[(size_t) (k - 1)].x, pts[(size_t) (k - 1)].y).transformedBy (toCanvas);
            const auto b = juce::Point<float> (pts[(size_t) (k % n)].x, pts[(size_t) (k % n)].y).transformedBy (toCanvas);
            const auto ab = b - a;
            const float len2 = ab.x * ab.x + ab.y * ab.y;
            const float t = len2 > 0 ? juce::jlimit (0.0f, 1.0f, ((m - a).x * ab.x + (m - a).y * ab.y) / len2) : 0.0f;
            const auto nearest = a + ab * t;
            if (nearest.getDistanceFrom (m) <= edgeHit)
            {
                screen.pushUndo();
                const auto q = clamp01 (toCamera (nearest));
                pts.insert (pts.begin() + k, zvcam::Point2 { q.x, q.y });
                screen.selectedPoint = k;
                draggingPoint = true;
                screen.maskEdited();
                return;
            }
        }
    }

    for (int s = count - 1; s >= 0; --s)
    {
        const auto& pts = shapes[(size_t) s].points;
        if (pts.size() >= 3 && insidePolygon (pts, p))
        {
            screen.selectedShape = s;
            screen.selectedPoint = -1;
            screen.refreshValues();
            return;
        }
    }
    screen.selectedPoint = -1;
    repaint();
}

void MaskView::Canvas::mouseDrag (const juce::MouseEvent& e)
{
    if (panning)
    {
        const auto d = e.position - e.mouseDownPosition;
        pan = { std::round (panStart.x + d.x), std::round (panStart.y + d.y) };
        clampPan();
        repaint();
        return;
    }
    auto& shapes = live.activeScene().camera.mask.shapes;
    const int s = screen.selectedShape, i = screen.selectedPoint;
    if (! draggingPoint || s < 0 || s >= (int) shapes.size() || i < 0 || i >= (int) shapes[(size_t) s].points.size())
        return;
    const auto q = clamp01 (toCamera (e.position));
    shapes[(size_t) s].points[(size_t) i] = { q.x, q.y };
    const auto ref = live.referenceFile();
    if ((ref == juce::File() || ! ref.existsAsFile()) && cameraImage.isValid())
        screen.captureReference();
    if (! live.settings.maskDone)
    {
        live.settings.maskDone = true;
        live.saveSettings();
    }
    live.sceneEdited();
    repaint();
}

void MaskView::Canvas::mouseUp (const juce::MouseEvent& e)
{
    draggingPoint = false;
    if (panning)
    {
        panning = false;
        updateCursor (e.position);
    }
}

void MaskView::Canvas::deletePoint()
{
    auto& shapes = live.activeScene().camera.mask.shapes;
    const int s = screen.selectedShape, i = screen.selectedPoint;
    if (s < 0 || s >= (int) shapes.size() || i < 0 || i >= (int) shapes[(size_t) s].points.size())
        return;
    if (shapes[(size_t) s].points.size() < 4)
    {
        screen.notify (StudioToast::Type::warning, TRANS ("An area needs at least 3 points"), TRANS ("Delete the whole area in the list instead."));
        return;
    }
    screen.pushUndo();
    shapes[(size_t) s].points.erase (shapes[(size_t) s].points.begin() + i);
    screen.selectedPoint = -1;
    screen.maskEdited();
}

void MaskView::Canvas::updateCursor (juce::Point<float> p)
{
    if (screen.spaceHeld || panning)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (screen.pickingColour || screen.placing != editPoints)
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    else if (canDraw() && onCamera (p))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MaskView::Canvas::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position);
}

void MaskView::Canvas::mouseEnter (const juce::MouseEvent& e)
{
    updateCursor (e.position);
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr)
        grabKeyboardFocus();
}

//==============================================================================
juce::String MaskView::Canvas::messageFor (int permission)
{
    if (permission == 2)
        return TRANS ("Zorva Studio needs the camera to draw the area to keep.");
    if (permission == 0)
        return TRANS ("No camera picture. Check the camera in Go live.");
    return TRANS ("Zorva Studio may not open the camera device. Give your user access to the camera, then come back.");
}

juce::String MaskView::Canvas::actionFor (int permission)
{
    if (permission == 2)
        return TRANS ("Allow the camera");
    if (permission == 0)
        return TRANS ("Choose a camera in Go live");
    return TRANS ("Open camera privacy settings");
}

void MaskView::Canvas::updateAction()
{
    auto& button = static_cast<kit::Btn&> (*actionButton);
    const bool show = ! cameraImage.isValid();
    if (show)
    {
        const int permission = live.cameraPermission();
        if (button.getButtonText() != actionFor (permission))
            button.setButtonText (actionFor (permission));
        button.icon = permission == 1 ? StudioIcons::lock : (permission == 2 ? StudioIcons::camera : StudioIcons::broadcast);
        const auto frame = baseLayout().frame;
        const int w = button.preferredWidth();
        button.setBounds (juce::roundToInt (frame.getCentreX() - (float) w / 2.0f), juce::roundToInt (frame.getCentreY()) + 2, w, 32);
    }
    button.setVisible (show);
}

void MaskView::Canvas::resized()
{
    clampPan();
    updateAction();
}

void MaskView::Canvas::timerCallback()
{
    if (! screen.isScreenShowing())
        return;
    cameraImage = screen.latestFrame (1280);
    if (cameraImage.isValid() && cameraImage.getHeight() > 0)
        cameraAspect = (float) cameraImage.getWidth() / (float) cameraImage.getHeight();
    updateAction();
    repaint();
}

void MaskView::Canvas::rebuildMaskImage()
{
    const auto& mask = live.activeScene().camera.mask;
    const auto key = zvcam::maskKey (mask, 384, 216);
    if (key == maskImageKey && maskImage.isValid())
        return;
    const int w = 384, h = juce::jmax (1, juce::roundToInt (384.0f / cameraAspect));
    const auto raster = zvcam::rasteriseMask (mask, w, h);
    juce::Image image (juce::Image::RGB, w, h, false);
    if (raster.width != w || raster.height != h || raster.pixels.size() < (size_t) (w * h))
        image.clear (image.getBounds(), juce::Colours::white);
    else
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto v = raster.pixels[(size_t) (y * w + x)];
                data.setPixelColour (x, y, juce::Colour (v, v, v));
            }
    }
    maskImage = image;
    maskImageKey = key;
    ++maskBuilds;
}

void MaskView::Canvas::paintShapes (juce::Graphics& g, juce::Rectangle<float> clip) const
{
    const auto& pal = live.lookAndFeel.getPalette();
    const auto& shapes = live.activeScene().camera.mask.shapes;
    const auto t = layout().camera;
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (clip.getSmallestIntegerContainer());
    for (int s = 0; s < (int) shapes.size(); ++s)
    {
        const auto& pts = shapes[(size_t) s].points;
        if (pts.empty())
            continue;
        juce::Path path;
        for (size_t i = 0; i < pts.size(); ++i)
        {
            const auto q = juce::Point<float> (pts[i].x, pts[i].y).transformedBy (t);
            if (i == 0)
                path.startNewSubPath (q);
            else
                path.lineTo (q);
        }
        path.closeSubPath();
        const bool selected = s == screen.selectedShape;
        const auto colour = shapes[(size_t) s].subtract ? pal.accentRed : pal.accentCyan;
        g.setColour (colour.withAlpha ((juce::uint8) (selected ? 0x38 : 0x1F)));
        g.fillPath (path);
        g.setColour (colour.withAlpha ((juce::uint8) (selected ? 0xF2 : 0x99)));
        g.strokePath (path, juce::PathStrokeType (selected ? 2.0f : 1.4f, juce::PathStrokeType::mitered));
    }
    const int sel = screen.selectedShape;
    if (sel >= 0 && sel < (int) shapes.size())
    {
        const auto& pts = shapes[(size_t) sel].points;
        for (int i = 0; i < (int) pts.size(); ++i)
        {
            const auto q = juce::Point<float> (pts[(size_t) i].x, pts[(size_t) i].y).transformedBy (t);
            const bool selectedPoint = i == screen.selectedPoint;
            const float r = selectedPoint ? 6.0f : 5.0f;
            const juce::Rectangle<float> dot (q.x - r, q.y - r, 2 * r, 2 * r);
            g.setColour (selectedPoint ? pal.accentCyan : juce::Colours::white);
            g.fillEllipse (dot);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
            g.drawEllipse (dot, 1.2f);
        }
    }
}

void MaskView::Canvas::paint (juce::Graphics& g)
{
    const auto& pal = live.lookAndFeel.getPalette();
    const auto lay = layout();
    const auto V = contentBox (true).getIntersection (getLocalBounds().toFloat());
    const auto& scene = live.activeScene();
    auto hudArea = V;
    juce::StringArray hud;

    {
        juce::Graphics::ScopedSaveState save (g);
        juce::Path clip;
        clip.addRoundedRectangle (V, 10.0f);
        g.reduceClipRegion (clip);
        g.fillAll (juce::Colour (0x0B, 0x0E, 0x16));

        if (compositeOfStandard())
        {
            const bool raw = screen.cameraHeld || (screen.parts != nullptr && screen.parts->rail->buttons[4]->isDown());
            if (cameraImage.isValid())
            {
                g.setOpacity (raw ? 1.0f : 0.35f);
                g.drawImageTransformed (cameraImage,
                                        juce::AffineTransform::scale (1.0f / (float) cameraImage.getWidth(), 1.0f / (float) cameraImage.getHeight())
                                            .followedBy (lay.camera));
                g.setOpacity (1.0f);
            }
            if (! raw)
                if (const auto preview = live.engine->latestPreview (juce::jmax (1, juce::roundToInt (lay.frame.getHeight()))); preview.isValid())
                    g.drawImage (preview, lay.frame, juce::RectanglePlacement::stretchToFit);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xD9));
            g.drawRect (lay.frame.expanded (1.0f), 1.5f);
            hud.add (raw ? TRANS ("Camera") : TRANS ("Composite"));
            const auto inside = lay.frame.getIntersection (V);
            if (inside.getWidth() > 60 && inside.getHeight() > 40)
                hudArea = inside;
        }
        else
        {
            const bool maskViews = screen.viewMode == 2 || screen.viewMode == 3;
            if (maskViews)
                rebuildMaskImage();
            if (screen.viewMode == 2)
                g.drawImage (maskImage, lay.frame, juce::RectanglePlacement::stretchToFit);
            else if (screen.viewMode == 1)
            {
                if (const auto preview = live.engine->latestPreview (juce::jmax (1, juce::roundToInt (V.getHeight()))); preview.isValid())
                    g.drawImage (preview, lay.frame, juce::RectanglePlacement::centred);
            }
            else
            {
                if (cameraImage.isValid())
                    g.drawImage (cameraImage, lay.frame, juce::RectanglePlacement::stretchToFit);
                if (screen.viewMode == 3)
                {
                    const float mid = lay.frame.getCentreX();
                    {
                        juce::Graphics::ScopedSaveState half (g);
                        g.reduceClipRegion (juce::Rectangle<float> (mid, lay.frame.getY(), lay.frame.getRight() - mid, lay.frame.getHeight())
                                                .getSmallestIntegerContainer());
                        g.drawImage (maskImage, lay.frame, juce::RectanglePlacement::stretchToFit);
                    }
                    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
                    g.fillRect (mid - 1.0f, lay.frame.getY(), 2.0f, lay.frame.getHeight());
                }
                if (! cameraImage.isValid())
                {
                    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
                    g.setFont (kit::font (13.0f, false));
                    g.drawFittedText (messageFor (live.cameraPermission()),
                                      juce::Rectangle<float> (V.getX() + 30, V.getY() + 20, V.getWidth() - 60, V.getHeight() / 2 - 34).toNearestInt(),
                                      juce::Justification::centred, 3);
                }
            }
            const auto name = live.engine->stats().cameraName;
            hud.add (name.isNotEmpty() ? name : TRANS ("Camera"));
        }
    }

    g.setColour (pal.cardBorder);
    g.drawRoundedRectangle (V.reduced (0.5f), 10.0f, 1.0f);
    if (compositeOfStandard())
        paintShapes (g, getLocalBounds().toFloat());
    else if (screen.viewMode == 0 || screen.viewMode == 3)
        paintShapes (g, V.expanded (8.0f));
    juce::ignoreUnused (scene);
    kit::drawHud (g, pal, hudArea, hud, false);

    if (screen.pickingColour)
    {
        g.setColour (pal.accentCyan);
        g.drawRoundedRectangle (V.reduced (1.0f), 10.0f, 2.0f);
    }
}

//==============================================================================
MaskView::Rail::Rail (LiveContext& context, MaskView& owner, Canvas& c) : live (context), screen (owner), canvas (c)
{
    struct ButtonLook
    {
        StudioIcons::Id icon;
        juce::String tip;
    };
    const ButtonLook looks[8] = { { StudioIcons::camera, TRANS ("Edit view: the camera picture and the areas") },
                            { StudioIcons::layers, TRANS ("Composite: edit the areas over the output picture") },
                            { StudioIcons::contrast, TRANS ("Mask: what is kept (white) and cut (black)") },
                            { StudioIcons::columns, TRANS ("Split: camera on the left, mask on the right") },
                            { StudioIcons::eye, TRANS ("Hold to see the camera picture alone, without the background (or hold C)") },
                            { StudioIcons::zoomIn, TRANS ("Zoom in (Ctrl + scroll)") },
                            { StudioIcons::zoomOut, TRANS ("Zoom out") },
                            { StudioIcons::scan, TRANS ("Fit the picture (Ctrl + 0). Space + drag moves a zoomed picture.") } };
    for (int i = 0; i < 8; ++i)
    {
        auto b = std::make_unique<kit::Btn> (live.lookAndFeel, juce::String(), looks[i].icon, 2);
        b->setTooltip (looks[i].tip);
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
        buttons.push_back (std::move (b));
    }
    for (int v = 0; v < 4; ++v)
        buttons[(size_t) v]->onClick = [this, v] {
            screen.viewMode = v;
            screen.cameraHeld = false;
            canvas.clampPan();
            refresh();
            screen.resized();
            canvas.repaint();
            screen.repaint (screen.hintArea);
        };
    buttons[4]->onStateChange = [this] { canvas.repaint(); };
    buttons[5]->onClick = [this] { canvas.zoomBy (1.5f); };
    buttons[6]->onClick = [this] { canvas.zoomBy (0.6666667f); };
    buttons[7]->onClick = [this] { canvas.fit(); };
}

MaskView::Rail::~Rail() = default;

juce::String MaskView::Rail::zoomLabel() const
{
    return juce::String (juce::roundToInt (canvas.zoom * 100.0f)) + "%";
}

void MaskView::Rail::refresh()
{
    for (int v = 0; v < 4; ++v)
        buttons[(size_t) v]->setToggleState (screen.viewMode == v, juce::dontSendNotification);
    buttons[4]->setVisible (screen.viewMode == 1);
    buttons[5]->setEnabled (canvas.zoom < maxZoom);
    buttons[6]->setEnabled (canvas.zoom > 1.0f);
    buttons[7]->setEnabled (canvas.zoom > 1.0f);
    resized();
    repaint();
}

void MaskView::Rail::resized()
{
    const int x = (getWidth() - 32) / 2;
    for (int v = 0; v < 4; ++v)
        buttons[(size_t) v]->setBounds (x, 6 + 36 * v, 32, 32);
    separator1 = 153;
    int y0 = 159;
    if (buttons[4]->isVisible())
    {
        buttons[4]->setBounds (x, 159, 32, 32);
        separator2 = 198;
        y0 = 204;
    }
    else
        separator2 = -1;
    for (int i = 0; i < 3; ++i)
        buttons[(size_t) (5 + i)]->setBounds (x, y0 + 36 * i, 32, 32);
    labelY = y0 + 104;
}

void MaskView::Rail::paint (juce::Graphics& g)
{
    const auto& pal = live.lookAndFeel.getPalette();
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (pal.raisedTop);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (pal.cardBorder);
    g.drawRoundedRectangle (r, 10.0f, 1.0f);
    for (int y : { separator1, separator2 })
        if (y >= 0)
            g.fillRect (10, y, getWidth() - 20, 1);
    g.setColour (pal.textMuted);
    g.setFont (kit::font (10.5f, true));
    g.drawText (zoomLabel(), 0, labelY, getWidth(), 20, juce::Justification::centred);
}
}
