#pragma once
// juce::FontOptions, which JUCE 8 has and 7.0.5 lacks: a small value describing a font
// (family, style, height, scale, kerning, underline) that converts to a juce::Font, so
// that `juce::Font (juce::FontOptions (13.0f).withStyle ("Bold"))` and
// `g.setFont (juce::FontOptions (12.0f))` work on both.
#include <juce_graphics/juce_graphics.h>

#if JUCE_MAJOR_VERSION < 8
namespace juce
{
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float fontHeight) : height (fontHeight) {}
    FontOptions (float fontHeight, int styleFlags)
        : style (styleName (styleFlags)), height (fontHeight), underline ((styleFlags & Font::underlined) != 0) {}
    FontOptions (const String& typefaceName, float fontHeight, int styleFlags)
        : FontOptions (fontHeight, styleFlags) { name = typefaceName; }
    FontOptions (const String& typefaceName, const String& typefaceStyle, float fontHeight)
        : name (typefaceName), style (typefaceStyle), height (fontHeight) {}

    [[nodiscard]] FontOptions withName (const String& x) const            { auto o = *this; o.name = x; return o; }
    [[nodiscard]] FontOptions withStyle (const String& x) const           { auto o = *this; o.style = x; return o; }
    [[nodiscard]] FontOptions withHeight (float x) const                  { auto o = *this; o.height = x; return o; }
    [[nodiscard]] FontOptions withHorizontalScale (float x) const         { auto o = *this; o.horizontalScale = x; return o; }
    [[nodiscard]] FontOptions withKerningFactor (float x) const           { auto o = *this; o.kerning = x; return o; }
    [[nodiscard]] FontOptions withUnderline (bool x = true) const         { auto o = *this; o.underline = x; return o; }

    const String& getName() const noexcept   { return name; }
    const String& getStyle() const noexcept  { return style; }
    float getHeight() const noexcept         { return height; }

    // An empty family is the default sans-serif placeholder, which the look and feel
    // resolves to the application's own typeface.
    operator Font() const
    {
        Font font (name.isEmpty() ? Font::getDefaultSansSerifFontName() : name,
                   style.isEmpty() ? String ("Regular") : style, height);
        font.setHorizontalScale (horizontalScale);
        font.setExtraKerningFactor (kerning);
        font.setUnderline (underline);
        return font;
    }

private:
    static String styleName (int flags)
    {
        const bool bold = (flags & Font::bold) != 0, italic = (flags & Font::italic) != 0;
        return bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
    }

    String name, style;
    float height = 14.0f;
    float horizontalScale = 1.0f, kerning = 0.0f;
    bool underline = false;
};
}
#endif
