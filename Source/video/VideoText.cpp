/*
 * Makes the fonts of the video's texts from embedded typefaces and turns text into paths that can
 * be filled later. A block of text takes two steps, `wrapped` and then `outline`, while the
 * single-line and fitted variants go straight to a path. The clock is split differently: `prepare`
 * measures its characters once and `compose` afterwards only moves the stored outlines into place.
 * The typefaces are shared by the whole process behind one mutex, which `prepareFaces` takes
 * itself and the other functions leave to their caller.
 */
#include "video/VideoText.h"
#include "BinaryData.h"

#include <cmath>

namespace video
{
namespace
{
// The typefaces of the video texts, made once from the embedded fonts and kept for the
// life of the process.
struct Faces
{
    // The initialiser in faces() fills these by position, so the order here and there must match.
    // One that could not be made is null, which withFace handles.
    juce::Typeface::Ptr regular, bold, serif;
};

const Faces& faces()
{
    static const Faces made {
        juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProMedium_ttf, (size_t) BinaryData::BeVietnamProMedium_ttfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProSemiBold_ttf, (size_t) BinaryData::BeVietnamProSemiBold_ttfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSerifBoldItalic_ttf, (size_t) BinaryData::DejaVuSerifBoldItalic_ttfSize),
    };
    return made;
}

// `fallbackStyle` and `serif` count only when the embedded face is null; otherwise the face itself
// already carries its weight and slant.
juce::Font withFace (const juce::Typeface::Ptr& face, float height, int fallbackStyle, bool serif)
{
    if (face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (serif ? juce::Font::getDefaultSerifFontName() : juce::Font::getDefaultSansSerifFontName(), height,
                       fallbackStyle);
}
}

std::mutex& textLock()
{
    static std::mutex lock;
    return lock;
}

// Loads the faces ahead of the first text. The mutex is not recursive, so a thread that already
// holds textLock() must not call this.
void VideoFrame::prepareFaces()
{
    const std::lock_guard<std::mutex> hold (textLock());
    faces();
}

juce::Font videoFont (float height, bool bold)
{
    const auto& f = faces();
    return withFace (bold ? f.bold : f.regular, height, bold ? juce::Font::bold : juce::Font::plain, false);
}

juce::Font titleFont (bool serif, float height)
{
    if (! serif)
        return videoFont (height, true);
    return withFace (faces().serif, height, juce::Font::bold | juce::Font::italic, true);
}

namespace text
{
juce::TextLayout wrapped (const juce::String& content, const juce::Font& font, float width, bool leftAligned, float lineHeight)
{
    juce::AttributedString s;
    // The colour has no effect on paths made by `outline`, which takes only glyph shapes and
    // positions.
    s.append (content.trim(), font, juce::Colours::white);
    s.setJustification (leftAligned ? juce::Justification::topLeft : juce::Justification::centredTop);
    s.setWordWrap (juce::AttributedString::byWord);
    // Line spacing is the extra gap between lines, not their distance: a lineHeight of 50 with a
    // font 40 high gives 10, and a lineHeight of 30 gives 0.
    s.setLineSpacing (std::max (0.0f, lineHeight - font.getHeight()));
    juce::TextLayout layout;
    layout.createLayout (s, std::max (width, 1.0f));
    return layout;
}

juce::Path outline (const juce::TextLayout& layout, juce::Rectangle<float> area, bool leftAligned)
{
    // Where TextLayout::draw puts the block: its justification applied within the area.
    const juce::Justification justification (leftAligned ? juce::Justification::topLeft : juce::Justification::centredTop);
    // The block is moved, not scaled: centred, a layout 300 wide in an area 400 wide starts 50 in
    // from the left.
    const auto origin = justification.appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), area).getPosition();

    juce::GlyphArrangement glyphs;
    for (const auto& line : layout)
    {
        // A glyph's place is the sum of three offsets: the block's origin, the line's origin
        // within it and the glyph's anchor within the line.
        const auto lineOrigin = origin + line.lineOrigin;
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
                glyphs.addGlyph (juce::PositionedGlyph (run->font, 0, glyph.glyphCode, lineOrigin.x + glyph.anchor.x,
                                                        lineOrigin.y + glyph.anchor.y, glyph.width, false));
    }
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path lineOutline (const juce::Font& font, const juce::String& content, juce::Rectangle<float> area, juce::Justification justification)
{
    juce::Path path;
    if (content.isEmpty())
        return path;
    juce::GlyphArrangement glyphs;
    // The line is first laid out at the origin, using the area's width just for the cut;
    // justifyGlyphs then moves it into the area.
    glyphs.addCurtailedLineOfText (font, content, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);
    glyphs.createPath (path);
    return path;
}

juce::Path fittedOutline (const juce::Font& font, const juce::String& content, juce::Rectangle<float> area,
                          juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    juce::Path path;
    if (content.isEmpty() || area.isEmpty())
        return path;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, content, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification,
                          maximumLines, minimumHorizontalScale);
    glyphs.createPath (path);
    return path;
}

void ClockGlyphs::prepare (const juce::Font& font)
{
    ascent = font.getAscent();
    height = font.getHeight();
    for (int c = 0; c < count; ++c)
    {
        const auto one = juce::String::charToString ((juce::juce_wchar) characters[c]);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, one, 0.0f, 0.0f);
        // Cleared first because createPath adds to a path, so preparing again with another font
        // leaves no old outline behind.
        glyph[c].clear();
        glyphs.createPath (glyph[c]);
        // The extra round, n == count, measures the character alone, for when it ends the text.
        for (int n = 0; n <= count; ++n)
        {
            const auto pair = n < count ? one + juce::String::charToString ((juce::juce_wchar) characters[n]) : one;
            juce::Array<int> numbers;
            juce::Array<float> offsets;
            font.getGlyphPositions (pair, numbers, offsets);
            // The distance from the first glyph to the next position holds the kerning of a pair;
            // for a single character that next position is its end.
            advance[c][n] = offsets.size() > 1 ? offsets[1] - offsets[0] : 0.0f;
        }
    }
}

// Needs prepare() first: until then the outlines are empty and the advances 0.
juce::Path ClockGlyphs::compose (const juce::String& clock, juce::Rectangle<float> area, bool rightAligned) const
{
    const auto indexOf = [] (juce::juce_wchar c) {
        for (int i = 0; i < count; ++i)
            if ((juce::juce_wchar) characters[i] == c)
                return i;
        return -1;
    };
    juce::Array<int> chars;
    // The pointer moves on inside the condition, so a character outside the table is skipped and
    // the loop still ends: "1:05 h" is composed as "1:05".
    for (auto p = clock.getCharPointer(); ! p.isEmpty();)
        if (const int i = indexOf (p.getAndAdvance()); i >= 0)
            chars.add (i);

    float total = 0.0f;
    // Sums the same advances that the drawing loop below steps by, so right-aligned text ends at
    // the area's right edge. For "1:05" they are '1' before ':', ':' before '0', '0' before '5',
    // and '5' with nothing after it.
    for (int k = 0; k < chars.size(); ++k)
        total += advance[chars[k]][k + 1 < chars.size() ? chars[k + 1] : count];

    float x = rightAligned ? area.getRight() - total : area.getX();
    // Centres the font's height, not the digits' own outlines, so the baseline stays put as the
    // time changes. An area at y = 100, 40 high, with a font height of 30 and ascent of 24, gives
    // 100 + 5 + 24 = 129.
    const float baseline = area.getY() + (area.getHeight() - height) * 0.5f + ascent;
    juce::Path path;
    for (int k = 0; k < chars.size(); ++k)
    {
        path.addPath (glyph[chars[k]], juce::AffineTransform::translation (x, baseline));
        x += advance[chars[k]][k + 1 < chars.size() ? chars[k + 1] : count];
    }
    return path;
}
}
}
