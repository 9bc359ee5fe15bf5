/*
 * Checks the score card's text helpers and the pictures that renderScoreCard() draws. Names, file
 * names and wrapped lines are compared directly, while pictures are judged by size and by sampled
 * pixels, because exact images would depend on font rendering. resultCard() supplies a full card,
 * textOfLines() finds texts of a known line count, and lightPixels() and hasTiles() then tell
 * whether the chart and the tiles were drawn. The sampled positions are in full-scale pixels, so
 * the pixel tests render at scale 1.
 */
#include <gtest/gtest.h>
#include "karaoke/ScoreCard.h"

using karaoke::CardFormat;
using karaoke::ScoreCardData;

namespace
{
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

// The trail holds 70 points at 60 and then 70 at 64, which gives the chart two long flat runs at
// known heights. Grade 3 fixes the light colour that the pixel tests search for.
ScoreCardData resultCard (const juce::String& title, const juce::String& remark)
{
    ScoreCardData c;
    c.kind = ScoreCardData::result;
    c.total = 91.2f;
    c.grade = 3; // S: light 0xff99f6e4
    c.combo = 7;
    c.song = title;
    c.singer = "Lan";
    c.date = "16/12/2026";
    c.remark = remark;
    c.pitch = 88.0f;
    c.stability = -1.0f;
    c.gain = 3;
    for (int i = 0; i < 140; ++i)
        c.trail.push_back (i < 70 ? 60.0f : 64.0f);
    return c;
}

// Pixels in a band of rows that carry the card's light colour (the chart's stroke).
int lightPixels (const juce::Image& image, int fromY, int toY, juce::Colour light)
{
    // Every second column from 72 to 1006 is sampled, so one row can give at most 468 hits. The
    // tolerance of 24 per channel also admits slightly blended pixels, and the rows are clamped to
    // the image.
    int count = 0;
    for (int y = juce::jmax (0, fromY); y < juce::jmin (image.getHeight(), toY); ++y)
        for (int x = 72; x < 1008; x += 2)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - light.getRed()) < 24 && std::abs (p.getGreen() - light.getGreen()) < 24
                && std::abs (p.getBlue() - light.getBlue()) < 24)
                ++count;
        }
    return count;
}

// A tile brightens the background: compare a point inside the first tile with one in the gap.
bool hasTiles (const juce::Image& image)
{
    // Both points lie in the same row, 12 below the top of the tiles, so a background that changes
    // from top to bottom affects them alike.
    const int top = image.getHeight() - 188;
    const auto inside = image.getPixelAt (262, top + 12);
    const auto gap = image.getPixelAt (301, top + 12);
    return inside.getBrightness() > gap.getBrightness() + 0.02f;
}

// A text that wraps to exactly n lines in the font and width.
juce::String textOfLines (int n, const juce::Font& font, float width)
{
    juce::String text;
    // Adding one word at a time returns the shortest such text that reaches n lines. The limit of
    // 100 lines keeps wrap() from cutting the text while it is being counted. If 399 words do not
    // get there, the result is empty, which callers can test.
    for (int words = 1; words < 400; ++words)
    {
        text << (words > 1 ? " " : "") << "karaoke";
        if (karaoke::cardtext::wrap (text, font, width, 100).size() == n)
            return text;
    }
    return {};
}
} // namespace

TEST (ScoreCards, NoteNames)
{
    // A note is rounded to the nearest semitone first: 61.4 becomes 61, C#4, and 71.6 becomes 72,
    // C5. The octave is the number divided by 12, less one, so 60 gives 4 and 11 gives -1.
    const std::pair<float, const char*> cases[] = { { 60.0f, "C4" }, { 61.4f, "C#4" }, { 0.4f, "C-1" }, { 69.0f, "A4" },
                                                    { 78.2f, "F#5" }, { 71.6f, "C5" }, { 11.0f, "B-1" }, { 127.0f, "G9" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (karaoke::noteName (note), name) << note;
}

TEST (ScoreCards, FileNames)
{
    auto card = [] (ScoreCardData::Kind kind, float total, int grade, int combo, const char* note, const char* title)
    {
        ScoreCardData c;
        c.kind = kind;
        c.total = total;
        c.grade = grade;
        c.combo = combo;
        c.note = note;
        c.song = juce::String::fromUTF8 (title);
        return c;
    };
    const juce::String sixty = juce::String::repeatedString ("a", 60);
    struct Case { ScoreCardData data; juce::String name; };
    // Scores are rounded (99.6 gives 100) and grades clamped (9 gives SSS, -4 gives C). Titles
    // lose their accents, and each run of other characters becomes one hyphen, with none at the
    // ends. The title part is cut to 40 characters: 39 letters plus " bcd" would end in a hyphen
    // there, so that hyphen goes too. In a note name # becomes s.
    const Case cases[] = {
        { card (ScoreCardData::result, 87.4f, 2, 0, "", "Bài Ca Số Một"), "zorva-87-A-bai-ca-so-mot.png" },
        { card (ScoreCardData::result, 87.4f, 2, 0, "", ""), "zorva-87-A.png" },
        { card (ScoreCardData::result, 99.6f, 9, 0, "", "!!! ??? ..."), "zorva-100-SSS.png" },
        { card (ScoreCardData::result, 12.0f, -4, 0, "", "  --Đường Về-- (Live)  "), "zorva-12-C-duong-ve-live.png" },
        { card (ScoreCardData::result, 50.0f, 1, 0, "", sixty.toRawUTF8()), "zorva-50-B-" + juce::String::repeatedString ("a", 40) + ".png" },
        { card (ScoreCardData::result, 50.0f, 1, 0, "", (juce::String::repeatedString ("a", 39) + " bcd").toRawUTF8()),
          "zorva-50-B-" + juce::String::repeatedString ("a", 39) + ".png" },
        { card (ScoreCardData::highNoteMoment, 0, 0, 0, "F#5", "Bài Ca"), "zorva-not-cao-Fs5-bai-ca.png" },
        { card (ScoreCardData::comboMoment, 0, 0, 12, "", "Bài Ca"), "zorva-combo-x12-bai-ca.png" },
        { card (ScoreCardData::result, 70.0f, 2, 0, "", "ĐÊM TRĂNG Ưu Tư Ỷ Lại"), "zorva-70-A-dem-trang-uu-tu-y-lai.png" },
        { card (ScoreCardData::result, 70.0f, 2, 0, "", "Ca 日本 khúc"), "zorva-70-A-ca-khuc.png" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (karaoke::cardFileName (c.data), c.name) << c.data.song;
}

TEST (ScoreCards, ImageSizesFollowFormatAndScale)
{
    const auto card = resultCard ("Song", "Remark");
    struct Case { CardFormat format; float scale; int w, h; };
    // The scale is held between 0.05 and 1: 2.0 still gives 1080 wide, while 0 and -3 give 54.
    // Heights are rounded, so 1350 * 0.05 = 67.5 becomes 68. An unknown format value is drawn as
    // Portrait.
    const Case cases[] = {
        { CardFormat::Portrait, 2.0f, 1080, 1350 }, { CardFormat::Portrait, 0.0f, 54, 68 }, { CardFormat::Square, 0.5f, 540, 540 },
        { CardFormat::Story, 1.0f, 1080, 1920 }, { (CardFormat) 7, 0.1f, 108, 135 }, { CardFormat::Story, -3.0f, 54, 96 },
    };
    for (const auto& c : cases)
    {
        const auto image = karaoke::renderScoreCard (card, c.format, c.scale);
        EXPECT_EQ (image.getWidth(), c.w);
        EXPECT_EQ (image.getHeight(), c.h);
    }
}

TEST (ScoreCards, WrappingKeepsToItsLinesWithAnEllipsis)
{
    const auto font = karaoke::cardtext::font (40, true);
    const auto five = textOfLines (5, font, 864.0f);
    ASSERT_TRUE (five.isNotEmpty());
    // Five lines squeezed into four must lose text, so the last line ends in an ellipsis, and the
    // width check covers the line with that ellipsis included.
    const auto lines = karaoke::cardtext::wrap (five, font, 864.0f, 4);
    ASSERT_EQ (lines.size(), 4);
    EXPECT_TRUE (lines[3].endsWith (u ("…")));
    EXPECT_LE (font.getStringWidthFloat (lines[3]), 864.0f);
    EXPECT_EQ (karaoke::cardtext::wrap (five, font, 864.0f, 2).size(), 2);
    EXPECT_EQ (karaoke::cardtext::wrap ("   \n  ", font, 864.0f, 4).size(), 0);
    // A single word is not broken over several lines, however long. When it has to be cut because
    // more text follows, the cut falls inside the word, as the next check shows.
    EXPECT_EQ (karaoke::cardtext::wrap (juce::String::repeatedString ("W", 80), font, 864.0f, 4).size(), 1);
    const auto cut = karaoke::cardtext::wrap (juce::String::repeatedString ("W", 80) + " a", font, 864.0f, 1);
    EXPECT_TRUE (cut[0].startsWith ("WWW") && cut[0].endsWith (u ("…")));
    EXPECT_LE (font.getStringWidthFloat (cut[0]), 864.0f);
}

TEST (ScoreCards, ChartAndTilesAppearOnlyWithRoom)
{
    const auto titleFont = karaoke::cardtext::font (46, true);
    const auto remarkFont = karaoke::cardtext::font (40, true);
    // These widths and fonts have to agree with the card's layout. If the title or remark wrapped
    // differently there, the chart bands in the cases below would sit at the wrong rows.
    const auto twoLineTitle = textOfLines (2, titleFont, 936.0f);
    const auto twoLineRemark = textOfLines (2, remarkFont, 864.0f);
    const auto fourLineRemark = textOfLines (4, remarkFont, 864.0f);
    const auto light = juce::Colour (0xff99f6e4);

    struct Case { CardFormat format; juce::String remark; bool chart, tiles; int chartTop, chartBottom; };
    // The first two cases leave bands of 22 and 74 rows, too low for a chart; 102 rows are enough.
    // The tiles are expected in all four, so a missing chart must not take them along.
    const Case cases[] = {
        { CardFormat::Square, twoLineRemark, false, true, 870, 892 },
        { CardFormat::Portrait, fourLineRemark, false, true, 1088, 1162 },
        { CardFormat::Portrait, twoLineRemark, true, true, 1000, 1102 },  // a chart 102 high
        { CardFormat::Story, fourLineRemark, true, true, 1200, 1732 },
    };
    for (const auto& c : cases)
    {
        const auto image = karaoke::renderScoreCard (resultCard (twoLineTitle, c.remark), c.format, 1.0f);
        // The band is widened by four rows on both sides for the stroke's thickness, and more than
        // 20 hits are required so that a few stray pixels do not count as a chart.
        const int found = lightPixels (image, c.chartTop - 4, c.chartBottom + 4, light);
        EXPECT_EQ (found > 20, c.chart) << (int) c.format << " " << found;
        EXPECT_EQ (hasTiles (image), c.tiles) << (int) c.format;
    }

    // Inside the 102-high chart the flat runs sit at their notes: 60 and 64 in a 59..65 range.
    const auto image = karaoke::renderScoreCard (resultCard (twoLineTitle, twoLineRemark), CardFormat::Portrait, 1.0f);
    // Height in the chart is (note - 59) / 6 of 102 rows, measured up from 1102. Note 60 lies 17
    // rows up, at 1085, and note 64 lies 85 rows up, at 1017.
    const int y60 = juce::roundToInt (1102.0f - 1.0f / 6.0f * 102.0f), y64 = juce::roundToInt (1102.0f - 5.0f / 6.0f * 102.0f);
    // Five rows around the expected height are searched. More than 50 hits need a long level
    // stroke; the steep step between the two notes could not supply them.
    EXPECT_GT (lightPixels (image, y60 - 2, y60 + 3, light), 50);
    EXPECT_GT (lightPixels (image, y64 - 2, y64 + 3, light), 50);

    // No chart from an empty, silent or flat trail.
    for (const auto& trail : { std::vector<float>(), std::vector<float> (140, 0.0f), std::vector<float> (140, 62.0f) })
    {
        auto card = resultCard (twoLineTitle, twoLineRemark);
        card.trail = trail;
        // Rows 996 to 1105 are the same widened band in which the full trail draws its chart, so
        // zero hits also shows that nothing else there has the light colour.
        EXPECT_EQ (lightPixels (karaoke::renderScoreCard (card, CardFormat::Portrait, 1.0f), 996, 1106, light), 0);
    }
}

TEST (ScoreCards, MomentCardsHaveNoTilesAndAnEmptyRemarkHasNoBox)
{
    ScoreCardData moment;
    moment.kind = ScoreCardData::highNoteMoment;
    moment.note = "A5";
    moment.time = "1:05";
    moment.song = "Song";
    moment.date = "16/12/2026";
    const auto noRemark = karaoke::renderScoreCard (moment, CardFormat::Portrait, 1.0f);
    EXPECT_FALSE (hasTiles (noRemark));

    // A remark of spaces still draws its (empty) box of height 62 where the remark goes.
    moment.remark = "   ";
    const auto spaces = karaoke::renderScoreCard (moment, CardFormat::Portrait, 1.0f);
    // top 238 + 1.12 * 250 + 30, one title line (56), the date line (50) and its gap (36).
    const int boxTop = juce::roundToInt (238 + 1.12f * 250 + 30 + 56 + 50 + 36);
    EXPECT_GT (spaces.getPixelAt (500, boxTop + 31).getBrightness(), noRemark.getPixelAt (500, boxTop + 31).getBrightness() + 0.02f);
    EXPECT_NEAR (spaces.getPixelAt (500, boxTop + 70).getBrightness(), noRemark.getPixelAt (500, boxTop + 70).getBrightness(), 0.01f);
}
