// Sheets of what the camera engine hands the compositor, drawn by a small painter of this
// tool (not the compositor): each ambient effect's particles as plain quads in their
// colours (layer 0, under the camera picture, outlined), and stage frames with their
// seats, hands, sticks, name anchors and the LED wall found through its inverse map.
#include "SheetKit.h"
#include "camera/AmbientRuntime.h"
#include "camera/StageRuntime.h"
#include "ui/Theme.h"
#include <cmath>

namespace
{
using namespace zvcam;

// Takes 0xRRGGBB; the top byte is ignored and the result is opaque.
juce::Colour rgbOf (uint32_t c) { return juce::Colour ((juce::uint8) (c >> 16), (juce::uint8) (c >> 8), (juce::uint8) c); }

// The strength is a separate argument because c.w is not an opacity everywhere: for particles it
// is, but in the seats of a stage frame b.w and c.w switch parts of the drawing on.
juce::Colour colourOf (const Float4& c, float alpha)
{
    return juce::Colour::fromFloatRGBA (c.x, c.y, c.z, juce::jlimit (0.0f, 1.0f, alpha));
}

// An output frame stand-in: a night sky over a floor, and the camera picture's person as
// a soft silhouette in the middle (layer 0 lies behind it, layers 1 and 2 in front).
void paintBackdrop (juce::Graphics& g, int w, int h)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e2a44), 0, 0, juce::Colour (0xff3b3042), 0, (float) h, false));
    g.fillAll();
    g.setColour (juce::Colour (0xff5b6478).withAlpha (0.55f));
    // The figure is sized from the shorter side, so it is equally large in both orientations: 270
    // x 480 and 480 x 270 both give 86.4 pixels.
    const float cx = w * 0.5f, pw = (float) juce::jmin (w, h) * 0.32f;
    g.fillEllipse (cx - pw * 0.28f, h * 0.42f - pw * 0.3f, pw * 0.56f, pw * 0.6f);
    // The body is a full picture height tall and starts below the middle, so it runs off the lower
    // edge and no bottom outline shows.
    g.fillRoundedRectangle (cx - pw * 0.5f, h * 0.42f + pw * 0.32f, pw, (float) h, pw * 0.3f);
}

// The particles of one frame of an effect: a rotated quad per particle, at its strength.
juce::Image paintParticles (const ambient::AmbientDraw& draw, int w, int h)
{
    // Both axes are scaled by the height, which keeps squares square; the right edge of a 270 x
    // 480 frame therefore lies at x = 0.5625, not 1.
    const float scale = (float) h;   // positions are in output heights
    auto quad = [&] (const ambient::Particle& p)
    {
        juce::Path path;
        // p.b holds half extents. The rectangle is built around the origin so that the rotation
        // turns it about its own centre; moving it first would swing it around the frame's corner.
        path.addRectangle (-p.b.x * scale, -p.b.y * scale, 2 * p.b.x * scale, 2 * p.b.y * scale);
        path.applyTransform (juce::AffineTransform::rotation (p.a.z).translated (p.a.x * scale, p.a.y * scale));
        return path;
    };
    juce::Image frame (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics f (frame);
    paintBackdrop (f, w, h);
    for (const auto& p : draw.particles)
    {
        const auto path = quad (p);
        // A d.x of 0 marks layer 0. The backdrop and its figure are already painted, so these
        // particles also land on top of the person here; the pink outline is what tells them apart
        // from the front layers.
        if (p.d.x == 0.0f)
        {
            f.setColour (colourOf (p.c, p.c.w));
            f.fillPath (path);
            f.setColour (juce::Colour (0xffff3b6b).withAlpha (0.7f));
            f.strokePath (path, juce::PathStrokeType (0.6f));
        }
        else
        {
            f.setColour (colourOf (p.c, p.c.w));
            f.fillPath (path);
        }
    }
    f.setColour (juce::Colours::white.withAlpha (0.85f));
    f.setFont (juce::Font (12.0f, juce::Font::bold));
    f.drawText (juce::String ((int) draw.particles.size()) + " particles", 6, h - 20, w - 12, 16, juce::Justification::centredLeft);
    return frame;
}

// The effect's frame at `seconds`: faded in beforehand, then animated from phase 0 (the
// engine's clock is 100 s on, as it would be a while after start).
ambient::AmbientDraw effectAt (AmbientType type, Orientation o, double seconds)
{
    // Each call builds its own scene and runtime with the same effect seed, so no state carries
    // over from one shot to the next.
    constexpr double start = 100.0;
    Scene scene;
    scene.output.orientation = o;
    scene.ambient.push_back (ambient::makeEffect (type, 1234));
    ambient::AmbientRuntime runtime;
    runtime.configure (scene);
    const float aspect = ambient::outputAspect (scene);
    // Seven calls from 99.4 s to 100.0 s in steps of 0.1 s let the fade-in run before anything is
    // kept.
    for (int i = 6; i >= 0; --i)
        runtime.frame (start - 0.1 * i, 0.3f, 0.3f, nullptr, aspect);
    // The warm-up has moved the phases on, so they go back to 0 after it; resetting them any
    // earlier would let the 0 s shot start part way through the motion.
    for (auto& slot : runtime.slots)
        std::fill (std::begin (slot.phase), std::end (slot.phase), 0.0);
    // Asks for the same time as the last warm-up call, so no time passes between the reset and
    // this frame. For 0 s the loop below does not run and this is the result; for 2 s it makes 20
    // more calls, up to 102.0 s.
    auto draw = runtime.frame (start, 0.3f, 0.3f, nullptr, aspect);
    for (int i = 1; i <= (int) std::lround (seconds * 10.0); ++i)
        draw = runtime.frame (start + i * 0.1, 0.3f, 0.3f, nullptr, aspect);
    return draw;
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (area.toFloat(), 4.0f);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (text, area.reduced (6, 0), juce::Justification::centredLeft);
}

// Stage space to output pixels through the inverse of a layer's map.
struct LayerView
{
    // Maps output positions, as fractions of the width and height, to stage space. Only the first
    // two rows are read, as an affine map.
    MapRows m;
    int w, h;

    // Removes the translation, solves the 2 x 2 system with its determinant and scales to pixels.
    // With a scale of 0.5 and an offset of 0.25 on both axes, stage point (0.5, 0.5) gives 0.125 /
    // 0.25 = 0.5, the middle of the picture. The determinant must not be 0.
    juce::Point<float> toPixels (float sx, float sy) const
    {
        const double a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
        const double det = a * d - b * c;
        const double x = sx - m[0][2], y = sy - m[1][2];
        return { (float) ((d * x - b * y) / det * w), (float) ((a * y - c * x) / det * h) };
    }
};

// One stage frame: venue, floor, the LED wall (each pixel's stage point taken through
// hinv; the wall shows a test card of its uv), seats and people, labels.
juce::Image paintStage (const stage::StageFrame& f, const juce::String& caption, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    // The frame must carry a preset; it is read without a null check.
    const auto& pal = f.preset->palette;
    const auto top = rgbOf (pal[0]), middle = rgbOf (pal[1]), floorColour = rgbOf (pal[2]);
    // The forward direction, from output fractions to stage space, used to ask what each pixel
    // shows. LayerView goes the other way, to place shapes.
    auto stagePoint = [&] (const MapRows& m, float u, float v)
    {
        return juce::Point<float> (m[0][0] * u + m[0][1] * v + m[0][2], m[1][0] * u + m[1][1] * v + m[1][2]);
    };
    {
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
            {
                // Samples at pixel centres, so the first and last columns lie equally far inside
                // the picture.
                const float u = (px + 0.5f) / (float) w, v = (py + 0.5f) / (float) h;
                const auto back = stagePoint (f.layers[0], u, v);
                // The gradient follows layer 0, so it moves with that layer's map; the factor 1.6
                // reaches the middle colour at a stage height of 0.625, and everything below stays
                // at it.
                auto colour = top.interpolatedWith (middle, juce::jlimit (0.0f, 1.0f, back.y * 1.6f));
                // The floor and the wall share layer 1 and therefore move together. The wall is
                // tested last and covers the floor where they overlap.
                const auto mid = stagePoint (f.layers[1], u, v);
                if (mid.y >= f.floorTop && mid.y <= f.floorBottom)
                    colour = floorColour.brighter (0.25f * (mid.y - f.floorTop) / (f.floorBottom - f.floorTop));
                // hinv is projective, so both wall coordinates are divided by z. A z of 0 gives
                // infinity or NaN rather than a trap, and the z > 0 test below rejects it along
                // with points behind the projection.
                const auto& hv = f.hinv;
                const float z = hv[2][0] * mid.x + hv[2][1] * mid.y + hv[2][2];
                const float lu = (hv[0][0] * mid.x + hv[0][1] * mid.y + hv[0][2]) / z;
                const float lv = (hv[1][0] * mid.x + hv[1][1] * mid.y + hv[1][2]) / z;
                if (z > 0.0f && lu >= 0.0f && lu <= 1.0f && lv >= 0.0f && lv <= 1.0f)
                {
                    // Eight by six checks: lu = 0.3 and lv = 0.3 give 2 + 1 = 3, which is odd, so
                    // the darker green. Red grows with lu and blue with lv, which makes a mirrored
                    // or flipped wall visible.
                    const bool check = ((int) (lu * 8.0f) + (int) (lv * 6.0f)) % 2 == 0;
                    colour = juce::Colour::fromFloatRGBA (lu, 0.35f + 0.3f * (check ? 1.0f : 0.0f), lv, 1.0f);
                    if (std::abs (lu - 0.5f) < 0.004f || std::abs (lv - 0.5f) < 0.006f)
                        colour = juce::Colours::white;
                }
                bits.setPixelColour (px, py, colour);
            }
    }

    juce::Graphics g (image);
    const float aspect = (float) w / (float) h;
    // Seats from this index on are drawn through layer 4, those before it through layer 3. The
    // list is painted in order, so later seats cover earlier ones.
    const auto frontStart = (size_t) f.frontStart;
    for (size_t i = 0; i < f.seats.size(); ++i)
    {
        const auto& s = f.seats[i];
        const LayerView view { f.layers[i >= frontStart ? 4 : 3], w, h };
        const float k = s.a.z;
        // Offsets from the person's origin in figure units, negative upwards. Dividing x by the
        // aspect makes a unit equally long on both axes: with an identity map, 360 x 640 and k =
        // 0.001, ten units are 6.4 pixels across and 6.4 down.
        auto unit = [&] (float ux, float uy) { return view.toPixels (s.a.x + ux * k / aspect, s.a.y + uy * k); };
        // The seat has its own position in s.g, so it does not follow the person's origin in s.a.
        const auto seat = view.toPixels (s.g.x, s.g.y);
        // Measured through the layer's map so that sizes follow the camera's zoom as positions do;
        // the absolute value keeps them positive under a mirrored map.
        const float px = std::abs (view.toPixels (s.a.x + k / aspect, s.a.y).x - view.toPixels (s.a.x, s.a.y).x);   // pixels per unit
        g.setColour (rgbOf (pal[3]).brighter (0.2f));
        g.fillRoundedRectangle (seat.x - 26 * px, seat.y - 6 * px, 52 * px, 30 * px, 4 * px);
        // An empty seat ends here with just its chair drawn.
        if (s.a.w <= 0.0f)
            continue;
        const auto body = unit (0, 0);
        g.setColour (colourOf (s.b, 1.0f));
        g.fillRoundedRectangle (body.x - 20 * px, body.y - 30 * px, 40 * px, 48 * px, 10 * px);
        const auto head = unit (0, -44);
        g.setColour (juce::Colour (0xfff1c9a5));
        g.fillEllipse (head.x - 13 * px, head.y - 13 * px, 26 * px, 26 * px);
        g.setColour (colourOf (s.c, 1.0f));
        g.fillEllipse (head.x - 14 * px, head.y - 16 * px, 28 * px, 14 * px);
        if (s.b.w > 0.0f)
        {
            g.setColour (juce::Colour (0xfffacc15));
            g.drawEllipse (body.x - 28 * px, body.y - 66 * px, 56 * px, 90 * px, 2.0f);
        }
        if (s.c.w > 0.0f)
        {
            g.setColour (juce::Colour (0xfff1c9a5));
            // s.e packs two hand positions, x and y then z and w; an arm is drawn to each from a
            // shared point above the body's centre.
            for (const auto& hand : { unit (s.e.x, s.e.y), unit (s.e.z, s.e.w) })
            {
                g.drawLine ({ unit (0, -24), hand }, 5 * px);
                g.fillEllipse (hand.x - 5 * px, hand.y - 5 * px, 10 * px, 10 * px);
            }
        }
        if (s.d.w > 0.0f)
        {
            const auto handle = unit (s.f.x, s.f.y), tip = unit (s.f.z, s.f.w);
            // s.g.z drives the glow: at 0 the stick keeps 30 % of its strength s.d.w, at 1 it has
            // all of it.
            g.setColour (colourOf (s.d, s.d.w * (0.3f + 0.7f * s.g.z)));
            g.drawLine ({ handle, tip }, 6 * px);
            g.fillEllipse (tip.x - 7 * px, tip.y - 7 * px, 14 * px, 14 * px);
        }
    }
    for (const auto& anchor : f.anchors)
    {
        // Anchors are already fractions of the output, so they skip the layer maps. Their tags
        // keep a fixed 80 x 20 pixels whatever the zoom, and are painted after the people so that
        // nobody hides them.
        const juce::Point<float> at (anchor.x * w, anchor.y * h);
        g.setColour (juce::Colour (0xfffacc15).withAlpha (anchor.alpha));
        g.fillRoundedRectangle (at.x - 40, at.y - 10, 80, 20, 10);
        g.setColour (juce::Colours::black.withAlpha (anchor.alpha));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText ("label " + juce::String (anchor.labelId), juce::Rectangle<float> (at.x - 40, at.y - 10, 80, 20), juce::Justification::centred);
    }
    drawLabel (g, caption, { 6, 6, w - 12, 20 });
    return image;
}

struct StageShotSpec
{
    const char* caption;
    Orientation orientation;
    int what;   // 0 still, 1 mid-move, 2 after a VIP gift
};

// Prepares the runtime for one shot, then plays it up to time t and returns the last frame. That
// frame outlives the local runtime, and paintStage still reads its preset pointer afterwards.
stage::StageFrame stageFrame (const StageShotSpec& spec)
{
    stage::StageRuntime r;
    StageSettings s;
    // A fixed tempo instead of one taken from music gives a beat every 0.5 s, so the sheets need
    // no sound.
    s.bpm = 120.0f;
    s.bpmFromMusic = false;
    s.strobe = true;
    r.configure (s, spec.orientation);
    double t = 10.0;
    r.frame (t, 0.0f, 0.0f);
    if (spec.what == 1)
    {
        r.director.mode = DirectorMode::manual;
        r.director.run (stage::Move::pushIn, t, true);
        t += 1.6;   // half way through the push in
    }
    else if (spec.what == 2)
    {
        // The seat is negative when the gift got none, so each use of it as an index is guarded.
        const auto result = r.audience.apply (StageAction::vip, "VIP", t, WhenFull::rotate);
        if (result.seat >= 0)
            r.audience.people[(size_t) result.seat].labelId = 0;
        r.director.mode = DirectorMode::manual;
        // Aims at the guest's seat across the stage, at a fixed stage height of 0.93.
        if (result.seat >= 0)
            r.director.follow ({ r.audience.seats[(size_t) result.seat].x, 0.93f }, true, t);
        t += 2.0;   // the guest has arrived, the front row still stands
    }
    stage::StageFrame frame;
    // Plays from 10.0 again in steps of 0.05 s, so the motion develops gradually rather than in
    // one jump: one frame for the still, 33 for the push in, 41 for the gift. The small margin
    // keeps the last step when the repeated additions end a hair above t.
    for (double step = 10.0; step <= t + 1e-9; step += 0.05)
        frame = r.frame (step, 0.2f, 0.3f);
    return frame;
}

void renderAmbient (const juce::File& folder, const theme::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::Image>> rows;
    for (const auto type : ambient::allTypes())
    {
        if (type == AmbientType::lightLeak)
            continue;   // no particles: its glows are the compositor's own
        const int pw = 270, ph = 480, lw = 480, lh = 270, gap = 12;
        // Two portrait and two landscape frames with three gaps: 540 + 960 + 36 = 1536 pixels. The
        // landscape frames are shorter than the row, and the cleared image stays transparent below
        // them.
        juce::Image row (juce::Image::ARGB, 2 * pw + 2 * lw + 3 * gap, ph, true, juce::SoftwareImageType());
        juce::Graphics g (row);
        int x = 0;
        for (const auto o : { Orientation::portrait, Orientation::landscape })
            for (const double seconds : { 0.0, 2.0 })
            {
                const int w = o == Orientation::portrait ? pw : lw, h = o == Orientation::portrait ? ph : lh;
                auto frame = paintParticles (effectAt (type, o, seconds), w, h);
                juce::Graphics fg (frame);
                drawLabel (fg, juce::String (seconds, 0) + " s", { 6, 6, 44, 18 });
                g.drawImageAt (frame, x, 0);
                x += w + gap;
            }
        rows.push_back ({ juce::String (ambient::preset (type).name) + " (1080 x 1920 and 1920 x 1080 at a quarter size, 0 s and 2 s; layer 0 outlined)", row });
    }
    gallery::writeCaptionedSheet (rows, preset.palette, "Ambient particles", folder.getChildFile (juce::String ("camera_ambient_") + preset.key + ".png"));
}

// One row per orientation with its three shots side by side, 1104 pixels wide for portrait and
// 1944 for landscape. Each shot gets a fresh runtime, so their order does not matter.
void renderStage (const juce::File& folder, const theme::Preset& preset)
{
    std::vector<std::pair<juce::String, juce::Image>> rows;
    for (const auto o : { Orientation::portrait, Orientation::landscape })
    {
        const int w = o == Orientation::portrait ? 360 : 640, h = o == Orientation::portrait ? 640 : 360, gap = 12;
        juce::Image row (juce::Image::ARGB, 3 * w + 2 * gap, h, true, juce::SoftwareImageType());
        juce::Graphics g (row);
        const StageShotSpec specs[] = { { "still", o, 0 }, { "mid push-in", o, 1 }, { "2 s after a VIP gift", o, 2 } };
        for (int i = 0; i < 3; ++i)
            g.drawImageAt (paintStage (stageFrame (specs[i]), specs[i].caption, w, h), i * (w + gap), 0);
        rows.push_back ({ o == Orientation::portrait ? "portrait (1080 x 1920 at a third)" : "landscape (1920 x 1080 at a third)", row });
    }
    gallery::writeCaptionedSheet (rows, preset.palette, "Stage frames", folder.getChildFile (juce::String ("camera_stage_") + preset.key + ".png"));
}
}

namespace gallery
{
// The theme only reaches the sheet's palette and the file name, where its key keeps the second
// pass from overwriting the first; the frames themselves are rendered anew for each theme.
void renderCameraEffectSheets (const juce::File& outputFolder)
{
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        renderAmbient (outputFolder, preset);
        renderStage (outputFolder, preset);
    }
}
}
