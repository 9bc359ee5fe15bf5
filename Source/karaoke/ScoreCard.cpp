/*
 * Draws score cards and moment cards as images and forms their file names. renderScoreCard works
 * in a fixed 1080-wide coordinate space with a 72 margin on both sides; a transform scales it to
 * the wanted size. A running y goes down the card through figure, song, date and remark, and the
 * pitch chart gets the space left above the tiles or the bottom margin. layoutFor supplies the
 * sizes that differ between formats, accentFor the colours, and cardtext the fonts and line
 * breaking.
 */
#include "karaoke/ScoreCard.h"
#include "BinaryData.h"
#include "core/NoteNames.h"

// The maker's web address drawn in every card's header; a build setting.
#ifndef ZORVA_MAKER_WEB_ADDRESS
 #define ZORVA_MAKER_WEB_ADDRESS "zorva.studio"
#endif

namespace karaoke
{
namespace
{
struct Faces
{
    juce::Typeface::Ptr medium, semiBold;
};

// Declared ahead because cardtext::font needs it, while the definition comes further down.
const Faces& faces();
}

namespace cardtext
{
juce::Font font (float height, bool semiBold)
{
    // A face that could not be created is null; the default font in bold or plain then takes its
    // place, so text is still drawn.
    const auto& f = faces();
    auto face = semiBold ? f.semiBold : f.medium;
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

// Builds lines word by word and measures each candidate with the font. A line feed counts as a
// space and forces no break; runs of separators give empty words, which are skipped.
juce::StringArray wrap (const juce::String& text, const juce::Font& f, float maxWidth, int maxLines)
{
    juce::StringArray words;
    words.addTokens (text, " \n", {});
    juce::StringArray lines;
    juce::String current;
    for (const auto& word : words)
    {
        if (word.trim().isEmpty())
            continue;
        const auto candidate = current.isEmpty() ? word : current + " " + word;
        // The second test keeps an overlong first word from adding an empty line before it.
        if (f.getStringWidthFloat (candidate) > maxWidth && current.isNotEmpty())
        {
            lines.add (current);
            current = word;
        }
        else
            current = candidate;
    }
    if (current.isNotEmpty())
        lines.add (current);

    if (lines.size() <= maxLines)
        return lines;
    // The second argument is a count; it may reach past the end, and the array clips it.
    lines.removeRange (maxLines, lines.size());
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    auto last = lines[maxLines - 1];
    // The ellipsis is measured along with the text, so letters are dropped until both fit
    // together. It is added even when nothing had to be dropped, because later lines were cut.
    while (last.isNotEmpty() && f.getStringWidthFloat (last + ellipsis) > maxWidth)
        last = last.length() < 2 ? juce::String() : last.dropLastCharacters (1);
    lines.set (maxLines - 1, last.trimEnd() + ellipsis);
    return lines;
}
}

namespace
{
using cardtext::font;
using cardtext::wrap;

const Faces& faces()
{
    // Created at the first call and shared from then on, so the font data is not parsed again for
    // each text.
    static const Faces f {
        juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProMedium_ttf, (size_t) BinaryData::BeVietnamProMedium_ttfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::BeVietnamProSemiBold_ttf, (size_t) BinaryData::BeVietnamProSemiBold_ttfSize),
    };
    return f;
}

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

const char* gradeText (int grade)
{
    static const char* const names[] = { "C", "B", "A", "S", "SS", "SSS" };
    return names[juce::jlimit (0, 5, grade)];
}

struct Accent
{
    juce::Colour light, accent;
};

Accent accentFor (const ScoreCardData& card)
{
    if (card.kind == ScoreCardData::comboMoment)
        return { juce::Colour (0xfffed7aa), juce::Colour (0xfff97316) };
    if (card.kind == ScoreCardData::highNoteMoment)
        return { juce::Colour (0xffddd6fe), juce::Colour (0xff8b5cf6) };
    // Rows follow the grades from C to SSS, light colour first. The clamp below gives a grade of 7
    // the last row.
    static const juce::uint32 table[6][2] = { { 0xfffecdd3, 0xffe11d48 }, { 0xffe2e8f0, 0xff64748b }, { 0xffbae6fd, 0xff0ea5e9 },
                                              { 0xff99f6e4, 0xff14b8a6 }, { 0xfffbcfe8, 0xffec4899 }, { 0xfffde68a, 0xfff59e0b } };
    const auto& row = table[juce::jlimit (0, 5, card.grade)];
    return { juce::Colour (row[0]), juce::Colour (row[1]) };
}

// Fills the glyph outlines instead of drawing text, so that the gradient runs from the top to the
// bottom of the visible shapes, not of the line height.
void gradientText (juce::Graphics& g, const juce::String& text, const juce::Font& f, float x, float baseline,
                   juce::Colour top, juce::Colour bottom)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, x, baseline);
    juce::Path path;
    glyphs.createPath (path);
    const auto bounds = path.getBounds();
    g.setGradientFill (juce::ColourGradient (top, 0.0f, bounds.getY(), bottom, 0.0f, bounds.getBottom(), false));
    g.fillPath (path);
}

// Sizes on the 1080-wide canvas. The rows in layoutFor are filled by position, so a field added or
// moved here has to be added or moved in all three of them.
struct Layout
{
    float height, top, bigResult, bigMoment, gapResult, gapMoment, gapDate, remarkFont, remarkLine;
    int remarkLines;
    float gapRemark, chartMax;
};

const Layout& layoutFor (CardFormat format)
{
    static const Layout portrait { 1350, 238, 330, 250, 10, 30, 36, 40, 54, 4, 34, 170 };
    static const Layout square { 1080, 208, 250, 190, 10, 30, 36, 40, 54, 2, 34, 170 };
    static const Layout story { 1920, 318, 420, 300, 40, 60, 60, 48, 64, 6, 60, 300 };
    return format == CardFormat::Square ? square : format == CardFormat::Story ? story : portrait;
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour, float x, float baseline)
{
    g.setFont (f);
    g.setColour (colour);
    g.drawSingleLineText (text, juce::roundToInt (x), juce::roundToInt (baseline));
}

// Text ending at 1008, the right margin (1080 - 72). The start is found from the measured width.
void drawRight (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Colour colour, float baseline)
{
    drawText (g, text, f, colour, (float) juce::roundToInt (1008.0f - f.getStringWidthFloat (text)), baseline);
}
} // namespace

juce::String noteName (float midiNote)
{
    return notenames::withOctave (midiNote);
}

juce::String cardFileName (const ScoreCardData& card)
{
    // The two strings run in parallel: a letter's index here is the index of its plain form in the
    // next one. A letter added to one needs its counterpart at the same place in the other.
    static const juce::String from = utf8 ("àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ");
    static const juce::String to = "aaaaaaaaaaaaaaaaaeeeeeeeeeeeiiiiiooooooooooooooooouuuuuuuuuuuyyyyyd";
    juce::String slug;
    // "Đêm Nhớ!" becomes "dem-nho-" in this loop: lower case first, since the table holds small
    // letters, then one dash for a run of other characters.
    for (auto c : card.song.toLowerCase())
    {
        const int at = from.indexOfChar (c);
        if (at >= 0)
            c = to[at];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            slug += juce::String::charToString (c);
        else if (! slug.endsWithChar ('-'))
            slug += "-";
    }
    // Trimmed again after the cut, because the 40th character may itself be a dash. A title
    // without usable characters gives an empty slug, and the name then ends after the kind part.
    slug = slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-").substring (0, 40).trimCharactersAtEnd ("-");

    juce::String kindPart;
    if (card.kind == ScoreCardData::comboMoment)
        kindPart = "combo-x" + juce::String (card.combo);
    else if (card.kind == ScoreCardData::highNoteMoment)
        kindPart = "not-cao-" + card.note.replace ("#", "s");
    else
        kindPart = juce::String (juce::roundToInt (card.total)) + "-" + gradeText (card.grade);
    return "zorva-" + kindPart + (slug.isNotEmpty() ? "-" + slug : juce::String()) + ".png";
}

juce::Image renderScoreCard (const ScoreCardData& card, CardFormat format, float scale)
{
    const auto& L = layoutFor (format);
    const float H = L.height;
    // A scale of 0.5 gives a portrait image of 540 x 675 pixels. From the transform on,
    // coordinates are canvas units whatever the scale.
    const float s = juce::jlimit (0.05f, 1.0f, scale);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (1080.0f * s)), juce::jmax (1, juce::roundToInt (H * s)), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (s));

    const auto [light, accent] = accentFor (card);
    const bool isResult = card.kind != ScoreCardData::comboMoment && card.kind != ScoreCardData::highNoteMoment;
    const auto white = juce::Colours::white;

    // Background: a dark diagonal gradient lit by the accent at the top right and teal at the bottom left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0b1020), 0, 0, juce::Colour (0xff170b2b), 1080, H, false));
    g.fillRect (0.0f, 0.0f, 1080.0f, H);
    // The last argument makes this gradient radial: the first point is the centre, and the
    // distance to the second, 918, is the radius. The colour fades to the same hue with zero
    // alpha, so the glow has no visible edge.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0xa8), 885.6f, 0.16f * H,
                                             accent.withAlpha ((juce::uint8) 0), 885.6f + 918.0f, 0.16f * H, true));
    g.fillRect (0.0f, 0.0f, 1080.0f, H);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x5414b8a6), 108.0f, 0.95f * H,
                                             juce::Colour (0x0014b8a6), 108.0f + 756.0f, 0.95f * H, true));
    g.fillRect (0.0f, 0.0f, 1080.0f, H);

    // Header: icon, the maker's address, the badge.
    const auto icon = juce::ImageCache::getFromMemory (BinaryData::zorva_icon_png, BinaryData::zorva_icon_pngSize);
    if (icon.isValid())
    {
        // Limits the rounded clip to this block; without the saved state, the rest of the card
        // would be clipped to the icon.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (72.0f, 72.0f, 96.0f, 96.0f, 24.0f);
        g.reduceClipRegion (clip);
        g.drawImage (icon, juce::Rectangle<float> (72.0f, 72.0f, 96.0f, 96.0f), juce::RectanglePlacement::stretchToFit);
    }
    drawText (g, juce::String (ZORVA_MAKER_WEB_ADDRESS).toUpperCase(), font (46, true), white, 192, 136);

    const auto badge = utf8 (isResult ? "THẺ ĐIỂM" : "KHOẢNH KHẮC");
    const auto badgeFont = font (26, true);
    const float w = badgeFont.getStringWidthFloat (badge);
    g.setColour (accent);
    // The badge grows leftwards from the right margin, with 24 units on either side of its text.
    g.fillRoundedRectangle (1008.0f - (w + 48.0f), 96.0f, w + 48.0f, 52.0f, 26.0f);
    drawText (g, badge, badgeFont, white, 1008.0f - (w + 48.0f) + 24.0f, 131.0f);

    // The figure block.
    float blockHeight;
    // Baselines are fractions of the figure's size, so the block keeps its proportions across
    // formats. blockHeight is what the block takes up, including the gap below it.
    if (isResult)
    {
        const float big = L.bigResult;
        gradientText (g, gradeText (card.grade), font (big, true), 62.0f, L.top + 0.82f * big, light, accent);
        drawRight (g, juce::String (juce::roundToInt (card.total)), font (0.58f * big, true), white, L.top + 0.62f * big);
        drawRight (g, utf8 ("/ 100 điểm"), font (44, true), juce::Colour (0x99ffffff), L.top + 0.82f * big);
        blockHeight = big + L.gapResult;
    }
    else
    {
        const float big = L.bigMoment;
        const bool combo = card.kind == ScoreCardData::comboMoment;
        drawText (g, utf8 (combo ? "COMBO" : "NỐT CAO"), font (0.36f * big, true), light, 72.0f, L.top + 0.32f * big);
        gradientText (g, combo ? "x" + juce::String (card.combo) : card.note, font (big, true), 66.0f, L.top + 1.12f * big, white, light);
        if (card.time.isNotEmpty())
            drawRight (g, utf8 ("lúc ") + card.time, font (38, true), juce::Colour (0xa6ffffff), L.top + 1.1f * big);
        blockHeight = 1.12f * big + L.gapMoment;
    }

    // For a portrait result y starts at 238 + 330 + 10 = 578. One song line puts its baseline at
    // 634 and the date's at 684, and the next block starts at 720.
    float y = L.top + blockHeight;
    for (const auto& line : wrap (card.song, font (46, true), 936.0f, 2))
    {
        y += 56.0f;
        drawText (g, line, font (46, true), white, 72.0f, y);
    }

    y += 50.0f;
    drawText (g, (card.singer.isNotEmpty() ? card.singer + utf8 (" · ") : juce::String()) + card.date,
              font (32, false), juce::Colour (0x9effffff), 72.0f, y);
    y += L.gapDate;

    if (card.remark.isNotEmpty())
    {
        const auto remarkFont = font (L.remarkFont, true);
        const auto lines = wrap (card.remark, remarkFont, 864.0f, L.remarkLines);
        // Two lines in portrait make a box of 2 * 54 + 62 = 170, which moves y from 720 to 720 +
        // 170 + 34 = 924.
        const float box = (float) lines.size() * L.remarkLine + 62.0f;
        g.setColour (juce::Colour (0x14ffffff));
        g.fillRoundedRectangle (72.0f, y, 936.0f, box, 32.0f);
        g.setColour (juce::Colour (0x29ffffff));
        g.drawRoundedRectangle (73.0f, y + 1.0f, 934.0f, juce::jmax (0.0f, box - 2.0f), 32.0f, 2.0f);
        for (int i = 0; i < lines.size(); ++i)
            drawText (g, lines[i], remarkFont, white, 108.0f, y + 36.0f + (float) (i + 1) * L.remarkLine - 14.0f);
        y += box + L.gapRemark;
    }

    // The pitch chart, in the band left free.
    const float bandEnd = isResult ? H - 72.0f - 116.0f : H - 72.0f;
    const float available = bandEnd - y - (isResult ? 40.0f : 0.0f);
    // Starting values chosen so that a trail without voice leaves highest below lowest, which
    // skips the chart. Zeros mean silence and must not count as the lowest pitch.
    float lowest = 1000.0f, highest = 0.0f;
    for (auto v : card.trail)
        if (v > 0.0f)
        {
            lowest = juce::jmin (lowest, v);
            highest = juce::jmax (highest, v);
        }
    // Text comes before the chart: a square result card with a two-line remark has 38 units left,
    // so it gets none. A trail on one unchanging pitch gets none either.
    if (! card.trail.empty() && available > 120.0f && highest > lowest)
    {
        // Whole semitones with one to spare: pitches from 60.3 to 67.8 give 59 to 69 and eleven
        // grid lines. The span is at least 3, so yOf doesn't divide by zero.
        const float low = std::floor (lowest) - 1.0f, high = std::ceil (highest) + 1.0f;
        // With 198 available the chart is 158 high, centred in the band with its bottom at 924 +
        // 20 + 158 = 1102.
        const float chart = juce::jmin (L.chartMax, available - 40.0f);
        const float bottom = y + (available - chart) / 2.0f + chart;
        auto yOf = [&] (float v) { return bottom - (v - low) / (high - low) * chart; };
        g.setColour (juce::Colour (0x14ffffff));
        for (float n = low; n <= high; n += 1.0f)
            g.fillRect (72.0f, yOf (n) - 1.0f, 936.0f, 2.0f);

        juce::Path path;
        bool inRun = false;
        const auto count = card.trail.size();
        for (size_t i = 0; i < count; ++i)
        {
            const float v = card.trail[i];
            // Silence ends the run, and the next voiced value starts a new piece of the path, so
            // no line is drawn across a pause.
            if (v <= 0.0f)
            {
                inRun = false;
                continue;
            }
            // The index includes silent entries, so pauses keep their width on the time axis.
            const juce::Point<float> p (72.0f + (float) i * 936.0f / (float) juce::jmax<size_t> (count - 1, 1), yOf (v));
            if (inRun)
                path.lineTo (p);
            else
                path.startNewSubPath (p);
            inRun = true;
        }
        g.setColour (light);
        g.strokePath (path, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The figure tiles of a result card.
    if (isResult && H - 188.0f > y)
    {
        const float top = H - 188.0f;
        const juce::String tiles[4][2] = {
            { utf8 ("Cao độ"), card.pitch < 0.0f ? "-" : juce::String (juce::roundToInt (card.pitch)) },
            { utf8 ("Giữ nốt"), card.stability < 0.0f ? "-" : juce::String (juce::roundToInt (card.stability)) },
            { "Combo", "x" + juce::String (card.combo) },
            { "Autotune", "+" + juce::String (juce::jmax (0, card.gain)) },
        };
        for (int i = 0; i < 4; ++i)
        {
            // Four tiles of 220.5 with gaps of 18 fill the 936 between the margins.
            const float x = 72.0f + 238.5f * (float) i;
            g.setColour (juce::Colour (0x12ffffff));
            g.fillRoundedRectangle (x, top, 220.5f, 116.0f, 22.0f);
            drawText (g, tiles[i][0], font (24, false), juce::Colour (0x99ffffff), x + 24.0f, top + 42.0f);
            drawText (g, tiles[i][1], font (46, true), white, x + 24.0f, top + 96.0f);
        }
    }
    return image;
}
}
