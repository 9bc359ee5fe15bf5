// The Stage screen's live picture and the LED wall's corner handles. The picture keeps the
// active scene's aspect inside a 4 px margin; corners are in picture units (0..1 across
// and down), so a handle stays on the wall at any size of the screen.
#include "live/views/StageParts.h"
#include "camera/StageRuntime.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
namespace
{
// In component pixels. A drawn handle has a radius of 9, so a press up to 7 px beyond its rim
// still grabs it.
constexpr float handleReach = 16.0f;
const juce::Colour pictureBackground (0xff0b0e16);
const juce::Colour handleOutline (0xff0b1220);
}

StageView::Preview::Preview (LiveContext& context) : ctx (&context) { startTimerHz (30); }
StageView::Preview::~Preview() { stopTimer(); }

juce::Rectangle<float> StageView::Preview::pictureRect() const
{
    // The margin takes 4 px from each side; the clamp keeps a component smaller than 8 px from
    // giving a negative size.
    const float aw = (float) juce::jmax (0, getWidth() - 8), ah = (float) juce::jmax (0, getHeight() - 8);
    if (aw <= 0.0f || ah <= 0.0f)
        return {};
    const float aspect = ctx->activeScene().output.orientation == zvcam::Orientation::landscape ? 16.0f / 9.0f : 9.0f / 16.0f;
    // Fits by width first, then by height if that comes out too tall. In portrait, a 408 x 648
    // component leaves 400 x 640; the full width would need a height of 711, so the picture
    // becomes 360 x 640 at (24, 4).
    float w = aw, h = aw / aspect;
    if (aw / aspect > ah)
    {
        w = aspect * ah;
        h = ah;
    }
    return { aw * 0.5f + 4.0f - w * 0.5f, ah * 0.5f + 4.0f - h * 0.5f, w, h };
}

std::array<juce::Point<float>, 4> StageView::Preview::corners() const
{
    const auto& scene = ctx->activeScene();
    std::array<juce::Point<float>, 4> out;
    const auto& own = scene.stage.corners;
    const auto& defaults = zvcam::stage::layout (scene.output.orientation).ledCorners;
    // Only exactly four stored corners count. An empty or partial list falls back as a whole, so
    // stored and default corners never mix.
    for (size_t i = 0; i < 4; ++i)
        out[i] = own.size() == 4 ? juce::Point<float> (own[i].x, own[i].y) : juce::Point<float> (defaults[i].x, defaults[i].y);
    return out;
}

// The inverse of the conversion in mouseDrag. Without a picture every corner lands on (0, 0).
juce::Point<float> StageView::Preview::mapped (juce::Point<float> corner) const
{
    const auto r = pictureRect();
    return { r.getX() + corner.x * r.getWidth(), r.getY() + corner.y * r.getHeight() };
}

int StageView::Preview::cornerAt (juce::Point<float> position) const
{
    const auto all = corners();
    // The first match wins even when a later handle is nearer to the pointer.
    for (int i = 0; i < 4; ++i)
        if (mapped (all[(size_t) i]).getDistanceFrom (position) < handleReach)
            return i;
    return -1;
}

void StageView::Preview::mouseMove (const juce::MouseEvent& e)
{
    const bool over = editing && cornerAt (e.position) >= 0;
    setMouseCursor (over ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

// A press that misses every handle leaves -1, which makes the drags that follow do nothing.
void StageView::Preview::mouseDown (const juce::MouseEvent& e) { dragCorner = editing ? cornerAt (e.position) : -1; }

void StageView::Preview::mouseDrag (const juce::MouseEvent& e)
{
    if (dragCorner < 0 || dragCorner > 3)
        return;
    const auto r = pictureRect();
    // Without a picture there is nothing to convert the pointer into: the corners stay.
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    // Starting from the corners in effect means the first drag on a scene without its own four
    // also stores the three defaults that did not move.
    auto all = corners();
    // A corner may go a tenth of the picture past each edge. With the picture at x 24 and 360
    // wide, a pointer at x 500 gives 1.32, which is held at 1.1.
    all[(size_t) dragCorner] = { juce::jlimit (-0.1f, 1.1f, (e.position.x - r.getX()) / r.getWidth()),
                                 juce::jlimit (-0.1f, 1.1f, (e.position.y - r.getY()) / r.getHeight()) };
    auto& stored = ctx->activeScene().stage.corners;
    // The list must end up with exactly four entries, or corners() would ignore it; `all` is a
    // copy, so clearing loses nothing.
    stored.clear();
    for (const auto& c : all)
        stored.push_back ({ c.x, c.y });
    // Runs on every drag event, not once at release.
    if (onCornersChanged)
        onCornersChanged();
}

void StageView::Preview::mouseUp (const juce::MouseEvent&)
{
    dragCorner = -1;
    repaint();
}

juce::StringArray StageView::Preview::hudLines() const
{
    juce::StringArray lines;
    auto& engine = *ctx->engine;
    if (ctx->activeScene().mode == zvcam::SceneMode::stage)
    {
        juce::String move, shot;
        float zoom = 1.0f;
        {
            // The lock covers only the copying into locals; the text is put together after it is
            // released.
            const std::lock_guard<zvcam::EngineLock> lock (engine.stageLock());
            const auto& director = engine.stage().director;
            move = director.label;
            shot = director.shotLabel;
            zoom = director.shownZoom;
        }
        juce::String line = move.isNotEmpty() ? shotText (move) : juce::String();
        // The separator goes in only when a move came first, so a shot alone has no leading
        // separator.
        if (shot.isNotEmpty())
            line << (line.isNotEmpty() ? separator : juce::String()) << shotText (shot);
        if (line.isEmpty())
            line = TRANS ("Free angle");
        if (zoom > 1.01f)
            line << separator << juce::String (zoom, 2) << "x";
        lines.add (line);
    }
    // The stage shows the GPU time alone, once one was measured.
    const auto figures = kit::figureBadges (engine.stats());
    // Outside stage mode this is the only line there can be, and the list may stay empty.
    if (figures.size() > 1)
        lines.add (figures[1]);
    return lines;
}

void StageView::Preview::paint (juce::Graphics& g)
{
    const auto& p = ctx->lookAndFeel.getPalette();
    const auto r = pictureRect();
    {
        // The rounded clip ends with this block; otherwise it would cut off handles at or beyond
        // the picture's edge.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, 10.0f);
        g.reduceClipRegion (clip);
        g.fillAll (pictureBackground);
        if (! r.isEmpty())
        {
            const auto frame = ctx->engine->latestPreview (juce::roundToInt (2.0f * r.getHeight()));
            // The frame covers the whole rectangle and the clip trims any excess; until a frame is
            // valid the background shows.
            if (frame.isValid())
                g.drawImage (frame, r, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
    }
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f),
                            10.0f, 1.0f);
    kit::drawHud (g, p, r, hudLines(), false);

    if (! editing)
        return;
    const auto all = corners();
    juce::Path outline;
    // Joins the corners in index order, so they must run around the wall for the outline not to
    // cross itself.
    for (int i = 0; i < 4; ++i)
    {
        const auto at = mapped (all[(size_t) i]);
        if (i == 0)
            outline.startNewSubPath (at);
        else
            outline.lineTo (at);
    }
    outline.closeSubPath();
    juce::Path dashed;
    const float dashes[] = { 6.0f, 5.0f };
    // The dashes come back as a shape to fill, hence fillPath below.
    juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.fillPath (dashed);
    for (int i = 0; i < 4; ++i)
    {
        const auto at = mapped (all[(size_t) i]);
        const juce::Rectangle<float> handle (at.x - 9.0f, at.y - 9.0f, 18.0f, 18.0f);
        g.setColour (i == dragCorner ? p.accentCyan : juce::Colours::white);
        g.fillEllipse (handle);
        g.setColour (handleOutline);
        g.drawEllipse (handle, 2.0f);
    }
}

void StageView::Preview::timerCallback()
{
    // The timer keeps running while the screen is hidden; only the repaint is skipped.
    if (isShowing())
        repaint();
}
}
