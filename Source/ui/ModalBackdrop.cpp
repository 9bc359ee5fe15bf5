#include "ui/ModalBackdrop.h"
#include "ui/ModernLookAndFeel.h"
#include <cmath>
#include <vector>

namespace
{
constexpr double fadeMs = 150.0;
constexpr int blurReach = 3;   // the kernel spans 2 * 3 + 1 = 7 pixels each way

// exp (-(dx² + dy²) / 4.84) is exp (-dx² / 4.84) times exp (-dy² / 4.84), so the blur
// runs as a horizontal and a vertical pass with these weights.
struct AxisWeights
{
    AxisWeights()
    {
        for (int d = -blurReach; d <= blurReach; ++d)
            w[d + blurReach] = (float) std::exp (-(double) (d * d) / 4.84);
    }
    float w[2 * blurReach + 1];
};
}

ModalBackdrop::ModalBackdrop (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
}

ModalBackdrop::~ModalBackdrop()
{
    detach();
}

juce::Image ModalBackdrop::blurredSnapshot (juce::Component& source, juce::Rectangle<int> area)
{
    constexpr float scale = 0.25f;
    const auto grabbed = area.getIntersection (source.getLocalBounds());
    // A source so small that the quarter-size picture would have no pixels gives none.
    if (juce::roundToInt ((float) grabbed.getWidth() * scale) < 1 || juce::roundToInt ((float) grabbed.getHeight() * scale) < 1)
        return {};

    auto image = source.createComponentSnapshot (grabbed, true, scale);
    if (! image.isValid())
        return {};

    image = image.convertedToFormat (juce::Image::ARGB);
    blur (image);
    return image;
}

void ModalBackdrop::blur (juce::Image& image)
{
    if (! image.isValid())
        return;
    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);

    static const AxisWeights weights;
    const int width = image.getWidth(), height = image.getHeight();
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    // Horizontal pass into a float buffer, vertical pass back into the image. Weights that
    // fall outside the image are left out of both the sum and the normalisation, which
    // equals normalising the 7 x 7 kernel over the pixels that exist.
    std::vector<float> rows ((size_t) width * (size_t) height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float acc[4] = {}, sum = 0.0f;
            for (int d = -blurReach; d <= blurReach; ++d)
            {
                const int sx = x + d;
                if (sx < 0 || sx >= width)
                    continue;
                const float wt = weights.w[d + blurReach];
                const auto* p = data.getPixelPointer (sx, y);
                for (int c = 0; c < 4; ++c)
                    acc[c] += wt * (float) p[c];
                sum += wt;
            }
            auto* out = &rows[((size_t) y * (size_t) width + (size_t) x) * 4];
            for (int c = 0; c < 4; ++c)
                out[c] = acc[c] / sum;
        }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float acc[4] = {}, sum = 0.0f;
            for (int d = -blurReach; d <= blurReach; ++d)
            {
                const int sy = y + d;
                if (sy < 0 || sy >= height)
                    continue;
                const float wt = weights.w[d + blurReach];
                const auto* in = &rows[((size_t) sy * (size_t) width + (size_t) x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += wt * in[c];
                sum += wt;
            }
            auto* p = data.getPixelPointer (x, y);
            for (int c = 0; c < 4; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (acc[c] / sum));
        }
}

juce::Colour ModalBackdrop::tint (bool darkTheme)
{
    return darkTheme ? juce::Colour (0x730a0e16) : juce::Colour (0x380f172a);
}

void ModalBackdrop::showOver (juce::Component& window)
{
    if (getParentComponent() == &window && isVisible())
    {
        toFront (false);
        return;
    }

    detach();
    setVisible (false);
    snapshot = blurredSnapshot (window, window.getLocalBounds());
    window.addChildComponent (this);
    setBounds (window.getLocalBounds());
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    fadeStartMs = juce::Time::getMillisecondCounterHiRes();
    startTimerHz (60);
}

void ModalBackdrop::detach()
{
    stopTimer();
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    snapshot = {};
}

void ModalBackdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick != nullptr)
    {
        auto handler = onClick;   // a copy: the handler may take the backdrop away
        handler();
    }
}

void ModalBackdrop::paint (juce::Graphics& g)
{
    if (snapshot.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (snapshot, getLocalBounds().toFloat());
    }
    g.fillAll (tint (lookAndFeel.getPalette().dark));
}

void ModalBackdrop::timerCallback()
{
    const double t = juce::jlimit (0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() - fadeStartMs) / fadeMs);
    setAlpha ((float) juce::roundToInt (t * 255.0) / 255.0f);

    if (auto* parent = getParentComponent())
    {
        if (parent->getChildComponent (parent->getNumChildComponents() - 1) != this)
            toFront (false);
        if (getBounds() != parent->getLocalBounds())
            setBounds (parent->getLocalBounds());
    }

    // Faded in: from now on it only keeps its place and size.
    if (t >= 1.0 && getTimerInterval() != 200)
        startTimerHz (5);
}
