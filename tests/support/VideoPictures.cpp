/*
 * Paints deterministic test pictures into software ARGB images. videoPicture supplies the black
 * canvas, photoLikeBackdrop paints a dense still on one, and paintMovingScene draws a frame over
 * an existing image, with that still as an optional background. Nothing is kept between calls: the
 * scene depends only on the frame number, the rate, the image size and the backdrop, so frames can
 * be painted in any order.
 */
#include "support/VideoPictures.h"
#include <cmath>

namespace zorvatest
{
juce::Image videoPicture (int width, int height)
{
    // The false leaves the new pixels uncleared, so the clear that follows is what gives them
    // defined, opaque values.
    juce::Image picture (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    picture.clear (picture.getBounds(), juce::Colours::black);
    return picture;
}

juce::Image photoLikeBackdrop (int width, int height)
{
    auto photo = videoPicture (width, height);
    // One seeded generator feeds the shapes and then the grain, so adding or removing a draw
    // changes everything painted after it.
    juce::Random random (2024);
    {
        // The block ends this Graphics before BitmapData opens the same pixels.
        juce::Graphics g (photo);
        // Overlapping shapes of every size, largest first, with soft and hard edges.
        for (int i = 0; i < 1500; ++i)
        {
            // Sizes shrink by 1.5 % per step. At a width of 1920 the first shape is 962 pixels,
            // number 100 about 214, and the last ones little more than 2.
            const auto size = (float) std::max (width, height) * std::pow (0.985f, (float) i) * 0.5f + 2.0f;
            const auto x = random.nextFloat() * (float) width - size * 0.5f;
            const auto y = random.nextFloat() * (float) height - size * 0.5f;
            const auto colour = juce::Colour::fromHSV (random.nextFloat(), 0.2f + 0.6f * random.nextFloat(),
                                                       0.2f + 0.8f * random.nextFloat(), 0.35f + 0.65f * random.nextFloat());
            if (i % 3 == 0)
            {
                g.setGradientFill (juce::ColourGradient (colour, x, y, colour.withAlpha (0.0f), x + size, y + size, true));
                g.fillEllipse (x, y, size, size);
            }
            else
            {
                g.setColour (colour);
                if (i % 3 == 1)
                    g.fillRect (x, y, size, size * (0.3f + random.nextFloat()));
                else
                    g.drawLine (x, y, x + size, y + size * (random.nextFloat() - 0.5f), 1.0f + random.nextFloat() * 3.0f);
            }
        }
    }
    // Grain, as a camera leaves it.
    juce::Image::BitmapData pixels (photo, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = pixels.getPixelPointer (x, y);
            // One value from -8 to 8 is added to blue, green and red alike, so the grain changes
            // brightness and not hue. The fourth byte, alpha, stays as it is.
            const int grain = random.nextInt (17) - 8;
            for (int c = 0; c < 3; ++c)
                p[c] = (uint8_t) juce::jlimit (0, 255, (int) p[c] + grain);
        }
    return photo;
}

void paintMovingScene (juce::Image& picture, int frame, int fps, const juce::Image* backdrop)
{
    // Seconds since frame 0, so the motion has the same speed at any rate: frame 45 at 30 fps is
    // 1.5 s. fps must not be 0.
    const auto t = (float) frame / (float) fps;
    const auto w = (float) picture.getWidth(), h = (float) picture.getHeight();
    const auto unit = std::min (w, h);
    juce::Graphics g (picture);

    if (backdrop != nullptr)
    {
        // A slide: the picture fills the frame and slowly zooms in and drifts.
        const auto cover = std::max (w / (float) backdrop->getWidth(), h / (float) backdrop->getHeight());
        // The larger ratio covers both axes, and the extra 5 % leaves a margin. That margin grows
        // by at least as much as the picture drifts, so no edge comes into view.
        const auto zoom = cover * (1.05f + 0.02f * t);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The order matters: the centre moves to the origin, the scaling happens around it, and
        // then it goes to the middle of the frame.
        g.drawImageTransformed (*backdrop, juce::AffineTransform::translation (-(float) backdrop->getWidth() * 0.5f,
                                                                               -(float) backdrop->getHeight() * 0.5f)
                                               .scaled (zoom)
                                               .translated (w * 0.5f + unit * 0.01f * t, h * 0.5f));
    }
    else
    {
        const auto top = juce::Colour::fromHSV (std::fmod (0.62f + 0.05f * t, 1.0f), 0.7f, 0.35f, 1.0f);
        const auto bottom = juce::Colour::fromHSV (std::fmod (0.95f + 0.03f * t, 1.0f), 0.6f, 0.9f, 1.0f);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, w * 0.3f, h, false));
        g.fillAll();
    }

    // Small lights drifting sideways at three depths, for fine detail over the sky.
    for (int i = 0; i < 240; ++i)
    {
        // The fraction of a multiple of the index spreads the lights evenly without a random
        // generator, so each keeps its place in every frame.
        const auto seed = (float) i * 0.7548776f;
        const auto depth = 1.0f + (float) (i % 3);
        const auto x = std::fmod (w * std::fmod (seed, 1.0f) + t * unit * 0.06f * depth, w);
        const auto y = h * std::fmod (seed * 1.6180339f, 1.0f);
        const auto size = 1.0f + 0.6f * depth * unit / 720.0f;
        g.setColour (juce::Colour::fromHSV (std::fmod (seed * 3.0f, 1.0f), 0.3f, 1.0f, 0.4f + 0.2f * depth));
        g.fillEllipse (x, y, size, size);
    }

    // Discs: each rises at its own speed and sways; they wrap around at the top.
    for (int i = 0; i < 24; ++i)
    {
        const auto seed = (float) i * 0.6180339f;
        const auto speed = 0.08f + 0.12f * std::fmod (seed * 7.0f, 1.0f);
        const auto radius = unit * (0.02f + 0.05f * std::fmod (seed * 3.0f, 1.0f));
        const auto x = w * std::fmod (seed, 1.0f) + unit * 0.05f * std::sin (t * 1.7f + (float) i);
        // The height runs from 1.1 h down to -0.1 h. The largest radius is 0.07 of the shorter
        // side, so a disc is out of sight when it wraps.
        const auto y = h * (1.1f - std::fmod (speed * t + std::fmod (seed * 5.0f, 1.0f), 1.2f));
        g.setColour (juce::Colour::fromHSV (std::fmod (seed * 2.0f, 1.0f), 0.4f, 1.0f, 0.55f));
        g.fillEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius);
    }

    // Spectrum columns along the lower part.
    const int columns = 32;
    const auto columnWidth = w * 0.8f / (float) columns;
    for (int c = 0; c < columns; ++c)
    {
        // The product of the waves stays within -1 and 1, so level is 0 to 1 and a column is 0.015
        // h to 0.165 h high.
        const auto level = 0.5f + 0.5f * std::sin (t * 6.0f + (float) c * 0.45f) * std::cos (t * 2.3f + (float) c * 0.2f);
        const auto height = h * 0.15f * (0.1f + level);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillRoundedRectangle (w * 0.1f + (float) c * columnWidth, h * 0.85f - height, columnWidth * 0.7f, height, columnWidth * 0.3f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (unit * 0.08f);
    g.drawText ("Song " + juce::String (frame), juce::Rectangle<float> (0.0f, h * 0.1f, w, unit * 0.12f),
                juce::Justification::centred);
}
}
