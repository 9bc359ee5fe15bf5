// The score pill, the score strip and the voice trail: their widths, the pill's click
// split, the trail's range and colours by pixel probes, and the remark block's hysteresis.
#include <gtest/gtest.h>
#include "karaoke/ScorePill.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/ScoreStrip.h"
#include "karaoke/ScoreResultView.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "support/TestHome.h"

using namespace karaokescore;

namespace
{
// A left click without movement: the press and the release share one place and one time. The
// position is relative to the component, which must outlive the event.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at.toFloat(), now, 1, false);
}

// Whether two colours agree within a few steps per channel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    // Alpha is left out; the pictures probed here are opaque RGB.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

struct Painting : testing::Test
{
    Painting() { zorvatest::ensurePrivateHome(); }

    // The processor's pitch history filled with one value, as the trail reads it.
    void sung (float pitch)
    {
        // Only the first value of an entry is written. As each entry gets the same pitch, the
        // trail comes out as one flat line, whatever position the history is read from.
        for (auto& entry : processor.tuneScope)
            entry[0] = pitch;
    }

    // The trail painted into an opaque image of the given size.
    juce::Image trail (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        // The background is a known colour, so a probe can tell drawn from untouched pixels and
        // work out what a translucent colour becomes over it.
        g.fillAll (background);
        paintVoiceTrail (g, { 0.0f, 0.0f, (float) width, (float) height }, lookAndFeel, session, *host);
        return image;
    }

    // The order of these members matters: the host is made from the processor and the session from
    // the host, and they are destroyed the other way round.
    CalvaneAudioProcessor processor;
    std::unique_ptr<KaraokeHost> host = makeKaraokeHost (processor);
    ModernLookAndFeel lookAndFeel;
    ScoreSession session { *host };
    juce::Colour background { juce::Colours::black };
};
}

TEST (ScoreColours, ShoutKindsAndGrades)
{
    struct Case { const char* kind; juce::uint32 fill, text; };
    for (const auto& c : { Case { "perfect", 0xFFFBBF24, 0xFF1F1300 }, Case { "good", 0xFF34D399, 0xFF022C1C },
                           Case { "miss", 0xFFF43F5E, 0xFFFFFFFF }, Case { "combo", 0xFFFB923C, 0xFF2A1000 },
                           Case { "high", 0xFFA78BFA, 0xFF1B0B3A }, Case { "challenge", 0xFFFDE68A, 0xFF2A1700 },
                           Case { "ok", 0xFF38BDF8, 0xFF04223A }, Case { "", 0xFF38BDF8, 0xFF04223A } })
    {
        EXPECT_EQ (shoutColours (c.kind).first, juce::Colour (c.fill)) << c.kind;
        EXPECT_EQ (shoutColours (c.kind).second, juce::Colour (c.text)) << c.kind;
    }
}

TEST (VoiceTrail, RangeHasRoomAndAtLeastAnOctave)
{
    struct Case { std::vector<float> values; float lo, hi; };
    // Zeros are unsung moments and don't count. The others are rounded outwards and given 2
    // semitones on both sides: 50.5 and 70.2 give 50 - 2 = 48 and 71 + 2 = 73. A span under 12 is
    // widened to an octave: 58..64 has its middle at 61 and becomes 55..67. With nothing usable
    // the range is 55..71.
    const Case cases[] = {
        { {}, 55.0f, 71.0f },
        { { 0.0f, 0.0f }, 55.0f, 71.0f },
        { { 60.0f, 0.0f, 60.0f }, 55.0f, 71.0f },        // one pitch only: lo is not below hi
        { { 60.2f, 0.0f, 61.8f }, 55.0f, 67.0f },        // 58..64 widened around its middle
        { { 50.5f, 70.2f }, 48.0f, 73.0f },
        { { 64.0f, 66.0f, 76.0f }, 62.0f, 78.0f },
    };
    for (const auto& c : cases)
    {
        const auto [lo, hi] = voiceTrailRange (c.values);
        EXPECT_EQ (lo, c.lo);
        EXPECT_EQ (hi, c.hi);
    }
}

TEST_F (Painting, TrailSegmentsAreCyanOnANoteAndAmberOffIt)
{
    const auto& p = lookAndFeel.getPalette();
    // One steady pitch (so the range is 55..71) in a 240 x 120 area: the line lies at
    // y = 120 - (v - 55) / 16 * 120.
    struct Case { float pitch; bool onNote; };
    // The pitches lie just inside and just outside 0.3 of a semitone from note 60, above and below
    // it: 60.29 and 59.72 are 0.29 and 0.28 away, 60.31 and 59.69 are 0.31 away.
    for (const auto& c : { Case { 60.29f, true }, Case { 60.31f, false }, Case { 59.72f, true }, Case { 59.69f, false } })
    {
        sung (c.pitch);
        const auto image = trail (240, 120);
        // For 60.29 this is 120 - 5.29 / 16 * 120 = 80.3, so row 80.
        const int y = (int) std::floor (120.0f - (c.pitch - 55.0f) / 16.0f * 120.0f);
        const auto pixel = image.getPixelAt (120, y);
        EXPECT_TRUE (near (pixel, c.onNote ? p.accentCyan : p.accentAmber)) << c.pitch << " " << pixel.toDisplayString (false);
        // 12 px up is 1.6 semitones higher, which shows that the colour comes from a thin line and
        // not from a filled area.
        EXPECT_TRUE (near (image.getPixelAt (120, y - 12), background)) << c.pitch;
    }

    // Nothing sung: no segment. A narrow area draws nothing at all.
    sung (0.0f);
    auto empty = trail (240, 120);
    for (int y = 0; y < 120; y += 3)
        EXPECT_TRUE (near (empty.getPixelAt (120, y), background)) << y;
    // Pitch 62 lies inside the range and would cross the middle of the picture, so an empty result
    // comes from the width alone.
    sung (62.0f);
    auto narrow = trail (60, 120);
    for (int y = 0; y < 120; ++y)
        ASSERT_TRUE (near (narrow.getPixelAt (30, y), background)) << y;
}

TEST_F (Painting, KeyLanesShowOnlyWithADetectedKey)
{
    // Nothing sung: 55..71 over 160 px, 10 px a semitone; note i's lane fills row
    // 160 - (i - 55) * 10 - 1.
    const auto border = background.overlaidWith (lookAndFeel.getPalette().cardBorder);
    sung (0.0f);
    auto plain = trail (200, 160);
    // Row 109 belongs to note 60, the first one that must have a lane below. It is empty here
    // because no key is detected yet.
    EXPECT_TRUE (near (plain.getPixelAt (100, 109), background));

    processor.getKeyStatus().key = 0;
    processor.getKeyStatus().scale = 0;
    processor.getKeyStatus().state = 2;   // C major
    auto lanes = trail (200, 160);
    struct Case { int note; bool lane; };
    // Notes 60, 62 and 67 are C, D and G, which belong to C major; 61 and 66 are sharps outside
    // it. Note 67 is probed at row 160 - 120 - 1 = 39.
    for (const auto& c : { Case { 60, true }, Case { 61, false }, Case { 62, true }, Case { 66, false }, Case { 67, true } })
        EXPECT_TRUE (near (lanes.getPixelAt (100, 160 - (c.note - 55) * 10 - 1), c.lane ? border : background)) << c.note;
}

TEST_F (Painting, StripAreasShareTheWidthAndNeverLeaveTheFrame)
{
    const int scoreWidth = ModernLookAndFeel::textWidth ("100", 26.0f, true) + 4;
    const juce::Rectangle<int> bounds (12, 30, 900, 52);
    // The layout both reads and writes this width, so it is cleared to keep an earlier remark from
    // widening the block.
    session.stripWidth = 0;
    const auto l = layoutScoreStrip (bounds, session, "Hay qua");
    // The content starts 14 px inside the frame: 12 + 14 = 26.
    EXPECT_EQ (l.score, juce::Rectangle<int> (26, 30, scoreWidth, 52));
    EXPECT_EQ (l.outOf.getWidth(), 34);
    EXPECT_EQ (l.badgeArea.getX(), l.outOf.getRight() + 6);
    EXPECT_EQ (l.badge, l.badgeArea.withSizeKeepingCentre (44, 24));
    EXPECT_EQ (l.trail.getX(), l.badgeArea.getRight() + 14);
    EXPECT_EQ (l.trail.getRight() + 16, l.block.getX());
    EXPECT_EQ (l.trail.getY(), 38);
    // The trail keeps 8 px free above and below: 52 - 16 = 36, starting at 30 + 8 = 38.
    EXPECT_EQ (l.trail.getHeight(), 36);
    EXPECT_EQ (l.block.getRight(), bounds.getRight() - 14);
    // 52 px before the remark and at least 60 for its text make 112.
    EXPECT_EQ (l.block.getWidth(), 112);   // a short remark: the block's least width
    EXPECT_EQ (l.comboIcon.getWidth(), 16);
    EXPECT_EQ (l.comboText.getWidth(), 32);
    EXPECT_EQ (l.remark.getX(), l.block.getX() + 52);

    // Narrow strips: parts shrink to nothing inside the frame, never past it.
    for (int width : { 28, 20, 0, 60, 120 })
    {
        const juce::Rectangle<int> small (0, 0, width, 52);
        const auto s = layoutScoreStrip (small, session, "Hay qua");
        for (const auto& r : { s.score, s.outOf, s.badgeArea, s.badge, s.trail, s.block, s.comboIcon, s.comboText, s.remark })
        {
            EXPECT_GE (r.getWidth(), 0) << width;
            if (width <= 28)
            {
                EXPECT_EQ (r.getWidth(), 0) << width;
            }
            // The place of an empty area doesn't matter, as nothing is drawn in it.
            if (! r.isEmpty())
            {
                EXPECT_TRUE (small.reduced (14, 0).contains (r)) << width << " " << r.toString();
            }
        }
    }
}

TEST_F (Painting, TheRemarkBlockGrowsAtOnceAndShrinksOnlyByLargeSteps)
{
    const juce::Rectangle<int> bounds (0, 0, 1400, 52);
    const juce::String remark ("Giọng hát ngọt ngào quá, cứ thế mà hát tiếp nhé");
    const int measured = ModernLookAndFeel::textWidth (remark, 12.5f, false) + 4;
    // The remark must be wider than the least width of 60, or that minimum would decide the
    // results instead of the stored width.
    ASSERT_GT (measured, 60);

    struct Case { int stored, kept; };
    // A stored width that is too small grows to the measured one at once. One that is too large is
    // kept up to 80 px of surplus and dropped at 81, so the strip doesn't jitter as remarks
    // change.
    for (const auto& c : { Case { 0, measured }, Case { measured - 1, measured }, Case { measured + 80, measured + 80 },
                           Case { measured + 81, measured } })
    {
        // Set anew for each row, because the layout overwrites it.
        session.stripWidth = c.stored;
        const auto l = layoutScoreStrip (bounds, session, remark);
        EXPECT_EQ (session.stripWidth, c.kept) << c.stored;
        EXPECT_EQ (l.block.getWidth(), c.kept + 52) << c.stored;
    }
}

TEST_F (Painting, StripBadgeIsEmptyBeforeTheFirstPhraseAndGradedAfter)
{
    const auto& p = lookAndFeel.getPalette();
    session.clockMs = [] { return 1000.0; };
    session.lastLiveMs = 1000.0;   // the live figures stay as set here
    const juce::Rectangle<int> bounds (0, 0, 700, 52);

    // Paints into a fresh picture with the session as it is at the time of the call, so each probe
    // below sees the state set just before it.
    auto paintStrip = [&]
    {
        juce::Image image (juce::Image::RGB, 700, 52, true);
        juce::Graphics g (image);
        g.fillAll (background);
        paintScoreStrip (g, bounds, lookAndFeel, session, *host);
        return image;
    };
    const auto l = layoutScoreStrip (bounds, session, scoreStripRemark (session));
    // 3 px inside the badge's left edge at half its height, where the fill shows and the letter in
    // the middle is out of the way.
    const juce::Point<int> probe (l.badge.getX() + 3, l.badge.getCentreY());

    session.liveResult = {};
    EXPECT_EQ (scoreStripRemark (session), TRANS ("Sing along, Zorva is listening"));
    // Two translucent layers lie on top of each other, the strip's own fill and then the badge's,
    // and their order changes the result.
    EXPECT_TRUE (near (paintStrip().getPixelAt (probe.x, probe.y), background.overlaidWith (p.cardBgTop).overlaidWith (p.comboBg)));

    session.liveResult.phrases = 4;
    session.liveResult.total = 90.6f;
    session.liveResult.grade = 3;
    const auto [start, end, letter] = gradeColours (3);
    juce::ignoreUnused (letter);
    // Along the gradient from the top-left to the bottom-right corner.
    const float t = (3.0f * 44.0f + 12.0f * 24.0f) / (44.0f * 44.0f + 24.0f * 24.0f);
    const auto pixel = paintStrip().getPixelAt (probe.x, probe.y);
    // A wider tolerance than elsewhere, as a gradient is rounded and sampled at pixel centres.
    EXPECT_TRUE (near (pixel, start.interpolatedWith (end, t), 8)) << pixel.toDisplayString (false);

    session.challengeText = "Record";
    EXPECT_EQ (scoreStripRemark (session), "Record");
    // The challenge text is still set here, so a shout goes before it.
    session.lastText = "Shout";
    EXPECT_EQ (scoreStripRemark (session), "Shout");
}

//==============================================================================
TEST (ScorePill, WidthClickSplitAndLook)
{
    zorvatest::ensurePrivateHome();
    ModernLookAndFeel lookAndFeel;
    ScorePill pill (lookAndFeel);
    EXPECT_EQ (pill.preferredWidth(), ModernLookAndFeel::textWidth (TRANS ("Score"), 12.0f, true) + 65);

    // At 60 px wide the right 22 px open the settings and the rest toggles.
    pill.setSize (60, 38);
    int toggles = 0, settings = 0;
    pill.mouseUp (mouseAt (pill, { 38, 19 }));   // empty actions do nothing
    pill.onToggle = [&] { ++toggles; };
    pill.onSettings = [&] { ++settings; };
    struct Case { int x, toggles, settings; };
    // The counts add up from row to row. 38 is the first pixel of the settings part and 37 the
    // last of the toggle; a release at 60 or -3 is outside the pill and leaves both counts alone.
    for (const auto& c : { Case { 38, 0, 1 }, Case { 37, 1, 1 }, Case { 59, 1, 2 }, Case { 0, 2, 2 }, Case { 60, 2, 2 }, Case { -3, 2, 2 } })
    {
        pill.mouseUp (mouseAt (pill, { c.x, 19 }));
        EXPECT_EQ (toggles, c.toggles) << c.x;
        EXPECT_EQ (settings, c.settings) << c.x;
    }

    // On: an amber tint; off (or no isOn at all): the control colour.
    const auto& p = lookAndFeel.getPalette();
    auto fillAt = [&] (bool set, bool on)
    {
        // The value is captured by copy because the pill keeps the function after this call has
        // returned. Without set the function stays empty, which the pill has to take as off.
        pill.isOn = set ? std::function<bool()> ([on] { return on; }) : std::function<bool()>();
        juce::Image image (juce::Image::RGB, 60, 38, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        pill.paint (g);
        return image.getPixelAt (6, 19);
    };
    EXPECT_TRUE (near (fillAt (true, true), juce::Colours::black.overlaidWith (p.accentAmber.withAlpha ((juce::uint8) 0x24))));
    EXPECT_TRUE (near (fillAt (true, false), juce::Colours::black.overlaidWith (p.comboBg)));
    EXPECT_TRUE (near (fillAt (false, false), juce::Colours::black.overlaidWith (p.comboBg)));
    EXPECT_TRUE (pill.getTooltip().contains ("\n"));
}
