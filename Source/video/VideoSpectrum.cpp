// The spectrum step of a video picture: 48 band heights as mirrored bars with their
// reflections, a wave, or a ring of spokes, optionally around a turning record.
#include "video/VideoFrame.h"
#include "video/PixelFills.h"
#include "video/ProceduralBackgrounds.h"
#include "video/SceneDrawing.h"

#include <array>
#include <cmath>

namespace video
{
namespace
{
// The `bands` pointer given to drawSpectrum must reach at least this many floats. The bar order
// below has 23 and 24 written out as literals that assume 48, so the two change together.
constexpr int numBands = 48;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The alpha replaces the colour's own instead of scaling it, and as a byte it runs from 0 to 255:
// 0x38 is about 22 percent.
juce::Colour withByte (juce::Colour c, juce::uint8 alpha) { return c.withAlpha (alpha); }
}

// Copies the bands into a bounded array, settles one colour, then draws the one chosen style from
// `layout.spectrum`. Nothing is kept between calls, and `t` affects only the turning record.
void VideoFrame::drawSpectrum (juce::Graphics& g, double t, const float* bands) const
{
    const auto& r = layout.spectrum;
    // The size test is negated so that a NaN width or height returns as well, which a plain `<= 0`
    // would let through.
    if (! (r.getWidth() > 0.0f && r.getHeight() > 0.0f) || ! std::isfinite (t))
        return;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // The picture's shorter side is the unit for gaps and strokes, which keeps their proportions
    // at any size: 0.004 * m is 2.88 pixels at 720 and 4.32 at 1080.
    const float m = (float) std::min (width, height);

    std::array<float, numBands> value {};
    for (int i = 0; i < numBands; ++i)
    {
        // With no bands at all, each one rests at 6 percent of the height.
        const float v = bands != nullptr ? bands[i] : 0.06f;
        // The finite test comes first because clamping does not remove a NaN. An infinite value
        // becomes 0, not 1.
        value[(size_t) i] = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    }

    // Automatic colour: the scene's accent over its own scene, white over anything else.
    auto c = juce::Colour (project.spectrumColour);
    if (project.spectrumColour == 0)
    {
        // White also remains when no scene is found under the project's scene name.
        c = juce::Colours::white;
        if (project.background == VideoProject::Background::scene)
            if (const auto* scene = videobg::findScene (project.scene))
                c = scene->accent;
    }

    switch (project.spectrum)
    {
        case VideoProject::SpectrumStyle::bars:
        {
            // A bar fills 58 percent of its slot and is centred in it. With w = 960 a slot is 20
            // wide, a bar 11.6, and the first bar starts 4.2 in from the left edge.
            const float slot = w / (float) numBands, bw = 0.58f * slot, radius = bw / 2.0f;
            // A bar as fillRoundedRectangle fills it (the same path, filled); onto the
            // picture, straight into its pixels.
            const auto bar = [&g] (juce::Rectangle<float> area, float corner)
            {
                juce::Path path;
                path.addRoundedRectangle (area, corner);
                videobg::fillShape (g, path);
            };
            // Slot 0 shows band 46, slots 23 and 24 both show band 0, and slot 47 shows band 46
            // again.
            for (int i = 0; i < numBands; ++i)
            {
                // The even bands, the lowest in the middle, mirrored towards both edges.
                const int band = i < 24 ? 2 * (23 - i) : 2 * (i - 24);
                const float hb = std::max (2.0f, value[(size_t) band] * h);
                const float left = x + (float) i * slot + (slot - bw) / 2.0f;
                g.setColour (c);
                bar ({ left, y + h - hb, bw, hb }, radius);
                g.setColour (withByte (c, 0x38));
                // The reflection hangs below the spectrum rectangle, outside it. It is 30 percent
                // of the bar's height up to a cap: with m = 1000 the cap of 35 is reached by a bar
                // about 117 high.
                bar ({ left, y + h + 0.004f * m, bw, std::min (0.035f * m, 0.3f * hb) }, radius);
            }
            break;
        }
        case VideoProject::SpectrumStyle::wave:
        {
            juce::Path path;
            path.startNewSubPath (x, y + h);
            for (int i = 0; i <= 64; ++i)
            {
                // The last of the 65 points repeats the one before. Without the clamp, i = 64
                // would give k = 32 and band 48, one past the end. The bands run from 46 at the
                // left edge down to 0 in the middle and back to 46.
                const int o = std::min (i, 63);
                const int k = i < 32 ? 31 - o : o - 32;
                const int band = k * numBands / 32;
                path.lineTo (x + (float) i * w / 64.0f, y + h - value[(size_t) band] * h);
            }
            path.lineTo (x + w, y + h);
            const auto rounded = path.createPathWithRoundedCorners (0.02f * m);
            // The fill needs a closed shape, while the stroke takes the open one so that no line
            // is drawn along the bottom.
            auto closed = rounded;
            closed.closeSubPath();
            // The gradient spans the whole area, not the wave's own height, so a tall peak is
            // denser at its tip than a low one.
            g.setGradientFill (juce::ColourGradient (withByte (c, 0xd9), x, y, withByte (c, 0x0f), x, y + h, false));
            g.fillPath (closed);
            g.setColour (c);
            g.strokePath (rounded, juce::PathStrokeType (std::max (2.0f, 0.004f * m), juce::PathStrokeType::curved,
                                                         juce::PathStrokeType::rounded));
            break;
        }
        case VideoProject::SpectrumStyle::ring:
        {
            const auto centre = r.getCentre();
            // Leaves room for the longest spoke, which ends at 1.7 * r0 + 0.008 * m. With w = 700
            // and m = 1080, r0 is 200 and that end lies about 348.6 from the centre, inside the
            // half width of 350.
            const float r0 = (w / 2.0f) / 1.75f;
            juce::Path spokes;
            for (int i = 0; i < 72; ++i)
            {
                // Mirrored left and right, the lowest band at the top, clockwise on screen.
                const int k = i < 36 ? 35 - i : i - 36;
                // Spoke 0 points straight up and takes band 46; spokes 35 and 36 sit side by side
                // at the bottom and both take band 0.
                const int band = k * numBands / 36;
                const float a = (float) i / 72.0f * twoPi - twoPi / 4.0f;
                const float inner = r0 + 0.004f * m, outer = r0 + 0.008f * m + 0.7f * r0 * value[(size_t) band];
                spokes.startNewSubPath (centre.x + inner * std::cos (a), centre.y + inner * std::sin (a));
                spokes.lineTo (centre.x + outer * std::cos (a), centre.y + outer * std::sin (a));
            }
            const auto stroke = [&] (float thickness) {
                g.strokePath (spokes, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            };
            // The wide translucent stroke goes down first, so the solid narrower one lies on top
            // and leaves a soft edge around each spoke.
            g.setColour (withByte (c, 0x59));
            stroke (std::max (3.0f, 0.012f * m));
            g.setColour (c);
            stroke (std::max (2.0f, 0.006f * m));

            const auto disc = [&g, centre] (float radius) {
                g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
            };
            if (project.vinyl)
            {
                // A record turning at 1.2 radians a second; the bar on its label shows it.
                juce::Graphics::ScopedSaveState state (g);
                // One full turn takes about 5.24 seconds. The rotation ends with `state`.
                g.addTransform (juce::AffineTransform::rotation ((float) (1.2 * t), centre.x, centre.y));
                g.setColour (juce::Colour (0xff0a0a0a));
                disc (r0);
                g.setColour (juce::Colour (0x12ffffff));
                for (float groove : { 0.45f, 0.52f, 0.59f, 0.66f, 0.73f, 0.80f, 0.87f, 0.94f })
                    g.drawEllipse (centre.x - groove * r0, centre.y - groove * r0, 2.0f * groove * r0, 2.0f * groove * r0, 1.0f);
                g.setColour (c);
                disc (0.36f * r0);
                g.setColour (juce::Colour (0x99000000));
                g.fillRect (centre.x - 0.2f * r0, centre.y - 1.0f, 0.4f * r0, 2.0f);
                disc (0.04f * r0);
            }
            else
            {
                g.setColour (withByte (c, 0x66));
                g.drawEllipse (centre.x - r0, centre.y - r0, 2.0f * r0, 2.0f * r0, std::max (1.5f, 0.003f * m));
            }
            break;
        }
        case VideoProject::SpectrumStyle::none:
            break;
    }
}
}
