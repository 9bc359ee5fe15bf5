// The compositor sheets' stand-in pictures (CompositorStandIns.h).
#include "CompositorStandIns.h"
#include "camera/linux/PixelBuffer.h"

zvcam::FrameRef gallery::compositorCameraStandIn()
{
    juce::Image picture (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    // The wall is one flat colour, equal to the key colour 18, 177, 74 that the sheets set; change
    // them together or the key misses the wall.
    g.fillAll (juce::Colour (0xff12b14a));
    g.setColour (juce::Colour (0xff6b5b4b));
    g.fillRect (0, 560, 1280, 160);
    g.setColour (juce::Colour (0xff2d3a8c));
    // Ends at 380 + 420 = 800, below the picture's 720 rows, so the shoulders are cut off by the
    // lower edge.
    g.fillEllipse (440, 380, 400, 420);
    g.setColour (juce::Colour (0xffe0a582));
    g.fillEllipse (560, 170, 160, 210);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (48.0f, juce::Font::bold));
    g.drawText ("CAMERA TOP", 0, 10, 1280, 60, juce::Justification::centred);
    return zvcam::pixelframes::fromImage (picture);
}

zvcam::FrameRef gallery::compositorBackgroundStandIn()
{
    juce::Image picture (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
    juce::Graphics g (picture);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e3a8a), 0, 0, juce::Colour (0xfff472b6), 1920, 1080, false));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    // The multipliers and remainders scatter the dots without a random source, the same on each
    // run: dot 5 lies at 1985 % 1920 = 65, 1055.
    for (int i = 0; i < 40; ++i)
        g.fillEllipse ((float) ((i * 397) % 1920), (float) ((i * 211) % 1080), 30, 30);
    return zvcam::pixelframes::fromImage (picture);
}
