// zorva_art: paints the brand images of the embedded resource table:
//
//   zorva_icon.png       512 x 512  the application icon: a rounded square with a
//                                   microphone, sound waves and a stylised "Z"
//   zorva_dial_logo.png  512 x 512  the round dial logo (drawn at 26 x 26 in the header)
//   zorva_banner.png     800 x 200  a wide banner with the wordmark "Zorva Studio"
//
//   zorva_art OUTPUT_FOLDER FONT_FOLDER
//
// FONT_FOLDER holds BeVietnamPro-Medium.ttf and BeVietnamPro-SemiBold.ttf (build/deps/fonts,
// fetched by scripts/setup.sh); the banner's wordmark is set in them. The images are
// committed in Resources/; this developer tool is not part of the normal build
// (target zorva_art; `cmake --build BUILD --target zorva_art_write` repaints Resources/).

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>
#include <cmath>
#include <iostream>

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Path;
using juce::PathStrokeType;
using juce::Point;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;

// Brand colours: the teal and sky accents of the dark theme, running into violet.
const Colour teal { 0xff2dd4bf };
const Colour sky { 0xff38bdf8 };
const Colour blue { 0xff3b82f6 };
const Colour violet { 0xff7c3aed };
const Colour night { 0xff0b1220 };
const Colour ink { 0xff111a2e };

ColourGradient brandGradient (Rectangle<float> r)
{
    ColourGradient g (teal, r.getTopLeft(), violet, r.getBottomRight(), false);
    g.addColour (0.38, sky);
    g.addColour (0.68, blue);
    return g;
}

// A bold "Z" as a closed outline inside `box`, strokes of thickness t, slanted a little
// forward and with softened corners.
Path makeZ (Rectangle<float> box, float t, float slant = 0.12f)
{
    const float x0 = box.getX(), x1 = box.getRight(), y0 = box.getY(), y1 = box.getBottom();
    const float w = box.getWidth(), inner = box.getHeight() - 2.0f * t;
    // horizontal width of the diagonal band that gives a perpendicular thickness of t
    const float d = t * std::sqrt (w * w + inner * inner) / inner;

    Path z;
    z.startNewSubPath (x0, y0);
    z.lineTo (x1, y0);
    z.lineTo (x1, y0 + t);
    z.lineTo (x0 + d, y1 - t);
    z.lineTo (x1, y1 - t);
    z.lineTo (x1, y1);
    z.lineTo (x0, y1);
    z.lineTo (x0, y1 - t);
    z.lineTo (x1 - d, y0 + t);
    z.lineTo (x0, y0 + t);
    z.closeSubPath();

    z = z.createPathWithRoundedCorners (t * 0.22f);
    const auto c = box.getCentre();
    z.applyTransform (juce::AffineTransform::translation (-c.x, -c.y)
                          .sheared (-slant, 0.0f)
                          .translated (c.x, c.y));
    return z;
}

// An arc of the circle around `c` with radius r, from angle a0 to a1 (radians, 0 at
// twelve o'clock, clockwise), as an open path.
Path arc (Point<float> c, float r, float a0, float a1)
{
    Path p;
    p.addCentredArc (c.x, c.y, r, r, 0.0f, a0, a1, true);
    return p;
}

void strokeRound (juce::Graphics& g, const Path& p, float width)
{
    g.strokePath (p, PathStrokeType (width, PathStrokeType::curved, PathStrokeType::rounded));
}

// The application icon, painted into a square `area` of any size (512 is the design size).
void paintIcon (juce::Graphics& g, Rectangle<float> area)
{
    const float k = area.getWidth() / 512.0f;
    auto at = [&] (float x, float y) { return Point<float> (area.getX() + x * k, area.getY() + y * k); };
    auto rect = [&] (float x, float y, float w, float h)
    { return Rectangle<float> (area.getX() + x * k, area.getY() + y * k, w * k, h * k); };

    // Rounded square with the brand gradient, a soft light from the top left and a
    // darker floor.
    Path tile;
    tile.addRoundedRectangle (area, 112.0f * k);
    g.setGradientFill (brandGradient (area));
    g.fillPath (tile);

    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (tile);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.30f), at (120, 40),
                                           juce::Colours::white.withAlpha (0.0f), at (120, 380), true));
        g.fillRect (area);
        g.setGradientFill (ColourGradient (juce::Colours::transparentBlack, at (0, 300),
                                           night.withAlpha (0.35f), at (0, 512), false));
        g.fillRect (area);
    }

    const auto white = juce::Colours::white;
    const Point<float> waveCentre = at (256, 206);

    // Sound waves, three on each side, fading outwards.
    const float radii[] = { 146.0f, 188.0f, 230.0f };
    const float alphas[] = { 0.95f, 0.65f, 0.38f };
    for (int i = 0; i < 3; ++i)
    {
        const float r = radii[i] * k, span = 0.52f - 0.07f * (float) i;
        g.setColour (white.withAlpha (alphas[i]));
        strokeRound (g, arc (waveCentre, r, pi * 0.5f - span, pi * 0.5f + span), 17.0f * k);
        strokeRound (g, arc (waveCentre, r, pi * 1.5f - span, pi * 1.5f + span), 17.0f * k);
    }

    // Microphone: holder, stem and base.
    g.setColour (white);
    strokeRound (g, arc (at (256, 226), 104.0f * k, pi * 0.56f, pi * 1.44f), 18.0f * k);
    Path stem;
    stem.startNewSubPath (at (256, 330));
    stem.lineTo (at (256, 392));
    stem.startNewSubPath (at (204, 402));
    stem.lineTo (at (308, 402));
    strokeRound (g, stem, 18.0f * k);

    // Capsule with a shadow, a cool sheen and the "Z" in the brand gradient.
    const auto capsule = rect (186, 88, 140, 214);
    Path capsulePath;
    capsulePath.addRoundedRectangle (capsule, 70.0f * k);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setColour (night.withAlpha (0.22f));
        g.fillPath (capsulePath, juce::AffineTransform::translation (0.0f, 8.0f * k));
    }
    g.setGradientFill (ColourGradient (white, capsule.getTopLeft(), Colour (0xffd9f3ff),
                                       capsule.getBottomRight(), false));
    g.fillPath (capsulePath);

    const auto zBox = rect (212, 138, 88, 116);
    g.setGradientFill (ColourGradient (Colour (0xff0ea5e9), zBox.getTopLeft(), violet, zBox.getBottomRight(), false));
    g.fillPath (makeZ (zBox, 24.0f * k));
}

// The round dial logo: a ring in the brand gradient with a dial arc, a dark face and a
// bold "Z". It must still read at 26 x 26 pixels.
void paintDialLogo (juce::Graphics& g, Rectangle<float> area)
{
    const float k = area.getWidth() / 512.0f;
    const auto c = area.getCentre();
    auto circle = [&] (float r) { return Rectangle<float> (c.x - r * k, c.y - r * k, 2 * r * k, 2 * r * k); };

    // outer disc
    g.setGradientFill (brandGradient (circle (248)));
    g.fillEllipse (circle (248));
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.25f), circle (248).getTopLeft(),
                                       juce::Colours::white.withAlpha (0.0f), c, false));
    g.fillEllipse (circle (248));

    // dial track and value arc with its knob
    const float trackR = 219.0f * k, from = -pi * 0.75f, to = pi * 0.75f, value = pi * 0.42f;
    g.setColour (night.withAlpha (0.30f));
    strokeRound (g, arc (c, trackR, from, to), 20.0f * k);
    g.setColour (juce::Colours::white);
    strokeRound (g, arc (c, trackR, from, value), 20.0f * k);
    const Point<float> knob (c.x + trackR * std::sin (value), c.y - trackR * std::cos (value));
    g.fillEllipse (Rectangle<float> (30.0f * k, 30.0f * k).withCentre (knob));

    // dark face with a faint top light
    const auto face = circle (188);
    g.setGradientFill (ColourGradient (Colour (0xff1e293b), face.getTopLeft(), night, face.getBottomRight(), false));
    g.fillEllipse (face);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawEllipse (face.reduced (2.0f * k), 4.0f * k);

    // the Z
    const auto zBox = Rectangle<float> (190.0f * k, 214.0f * k).withCentre (c);
    g.setGradientFill (brandGradient (zBox));
    g.fillPath (makeZ (zBox, 48.0f * k, 0.10f));
}

void paintBanner (juce::Graphics& g, Rectangle<float> area, const juce::Font& bold, const juce::Font& medium)
{
    Path back;
    back.addRoundedRectangle (area, 28.0f);
    g.setGradientFill (ColourGradient (night, area.getTopLeft(), Colour (0xff1b1d4a), area.getBottomRight(), false));
    g.fillPath (back);
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (back);
        g.setGradientFill (ColourGradient (sky.withAlpha (0.22f), { 100.0f, 100.0f },
                                           sky.withAlpha (0.0f), { 100.0f, 330.0f }, true));
        g.fillRect (area);
    }

    paintIcon (g, { 36.0f, 36.0f, 128.0f, 128.0f });

    // wordmark: "Zorva" in white SemiBold, "Studio" in the brand gradient
    const float x = 192.0f, baseline = 112.0f;
    const auto word = bold.withHeight (76.0f);
    const auto word2 = medium.withHeight (76.0f);
    const float zorvaWidth = word.getStringWidthFloat ("Zorva");
    const float gap = word.getStringWidthFloat (" ");
    const float studioWidth = word2.getStringWidthFloat ("Studio");

    juce::GlyphArrangement zorva, studio, tagline;
    zorva.addLineOfText (word, "Zorva", x, baseline);
    studio.addLineOfText (word2, "Studio", x + zorvaWidth + gap, baseline);
    Path zorvaPath, studioPath;
    zorva.createPath (zorvaPath);
    studio.createPath (studioPath);

    g.setColour (juce::Colours::white);
    g.fillPath (zorvaPath);
    const auto studioBox = Rectangle<float> (x + zorvaWidth + gap, 50.0f, studioWidth, 70.0f);
    g.setGradientFill (ColourGradient (teal, studioBox.getTopLeft(), Colour (0xffa78bfa), studioBox.getBottomRight(), false));
    g.fillPath (studioPath);

    tagline.addLineOfText (medium.withHeight (27.0f), juce::String::fromUTF8 ("Phòng thu giọng hát"), x + 3.0f, 152.0f);
    Path taglinePath;
    tagline.createPath (taglinePath);
    g.setColour (Colour (0xff94a3b8));
    g.fillPath (taglinePath);

    // level bars on the right, fading in from the wordmark
    const float left = x + zorvaWidth + gap + studioWidth + 36.0f, right = area.getRight() - 40.0f;
    const int bars = juce::jmax (0, (int) ((right - left) / 14.0f));
    for (int i = 0; i < bars; ++i)
    {
        const float t = (float) i / (float) juce::jmax (1, bars - 1);
        const float h = 18.0f + 92.0f * std::abs (std::sin (1.7f + (float) i * 0.9f)) * (0.35f + 0.65f * std::sin (t * pi));
        const auto bar = Rectangle<float> (left + (float) i * 14.0f, 100.0f - h * 0.5f, 8.0f, h);
        g.setColour (teal.interpolatedWith (violet, t).withAlpha (0.35f + 0.55f * t));
        g.fillRoundedRectangle (bar, 4.0f);
    }
}

juce::Font loadFont (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};
    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    return typeface != nullptr ? juce::Font (typeface) : juce::Font();
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, bytes))
        return false;
    return file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

juce::Image paint (int w, int h, const std::function<void (juce::Graphics&, Rectangle<float>)>& painter)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    painter (g, image.getBounds().toFloat());
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zorva_art OUTPUT_FOLDER FONT_FOLDER\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto out = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto fonts = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));

    const auto bold = loadFont (fonts.getChildFile ("BeVietnamPro-SemiBold.ttf"));
    const auto medium = loadFont (fonts.getChildFile ("BeVietnamPro-Medium.ttf"));
    if (bold.getTypefacePtr() == nullptr || bold.getTypefaceName() == juce::Font::getDefaultSansSerifFontName()
        || medium.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        std::cerr << "zorva_art: cannot load the Be Vietnam Pro fonts from " << fonts.getFullPathName() << "\n";
        return 1;
    }

    if (! out.createDirectory())
    {
        std::cerr << "zorva_art: cannot create " << out.getFullPathName() << "\n";
        return 1;
    }

    const struct
    {
        const char* name;
        juce::Image image;
    } images[] = {
        { "zorva_icon.png", paint (512, 512, paintIcon) },
        { "zorva_dial_logo.png", paint (512, 512, paintDialLogo) },
        { "zorva_banner.png", paint (800, 200, [&] (juce::Graphics& g, Rectangle<float> r) { paintBanner (g, r, bold, medium); }) },
    };

    for (const auto& item : images)
    {
        const auto file = out.getChildFile (item.name);
        if (! writePng (item.image, file))
        {
            std::cerr << "zorva_art: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << " (" << item.image.getWidth() << " x " << item.image.getHeight() << ")\n";
    }
    return 0;
}
