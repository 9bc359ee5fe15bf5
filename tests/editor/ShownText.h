#pragma once
// What a component shows in words, for judging a surface by what the user reads rather
// than by its members: the component and its visible children are painted into an image
// through the software renderer, which also notes every glyph it draws; the glyphs are
// read back as characters of their typeface. Runs of text are kept apart by a line break
// where the baseline changes or the text goes back to the left.
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

namespace edtest
{
class GlyphNotingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphNotingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        const auto& font = getFont();
        const auto at = juce::Point<float>().transformedBy (transform);
        if (! text.isEmpty() && (std::abs (at.y - last.y) > 1.0f || at.x < last.x))
            text << "\n";
        text << juce::String::charToString (characterOf (font, glyph));
        last = at;
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

    juce::String text;

private:
    // The characters of a typeface by glyph number, for the printable ASCII range and the
    // few signs the interface uses beyond it.
    juce::juce_wchar characterOf (const juce::Font& font, int glyph)
    {
        auto typeface = font.getTypefacePtr();
        if (typeface == nullptr)
            return '?';
        auto& map = characters[typeface.get()];
        if (map.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 33; c < 127; ++c)
                all += juce::String::charToString (c);
            all += juce::String (juce::CharPointer_UTF8 ("\xc2\xb7\xe2\x80\xa6\xe2\x80\x93\xe2\x80\x94"));   // · … – —
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (all, glyphs, offsets);
            for (int i = 0; i < juce::jmin (glyphs.size(), all.length()); ++i)
                map.emplace (glyphs[i], all[i]);
        }
        const auto found = map.find (glyph);
        return found != map.end() ? found->second : (juce::juce_wchar) '?';
    }

    std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> characters;
    juce::Point<float> last;
};

// A component as painted now: the picture and the words in it.
struct Shown
{
    juce::Image image;
    juce::String text;

    // Whether the words appear in one run, spaces aside (the renderer draws no glyph for
    // a space).
    bool has (const juce::String& words) const
    {
        return text.removeCharacters (" ").contains (words.removeCharacters (" "));
    }
};

inline Shown shownBy (juce::Component& component)
{
    Shown shown { juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true), {} };
    GlyphNotingRenderer renderer (shown.image);
    {
        juce::Graphics g (renderer);
        component.paintEntireComponent (g, true);
    }
    shown.text = renderer.text;
    return shown;
}
}
