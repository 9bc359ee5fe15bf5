/*
 * Draws the live score strip from the session's current figures. paintScoreStrip picks the remark,
 * has layoutScoreStrip divide the bounds around it, and then draws each part, leaving the pitch
 * curve to paintVoiceTrail. The trail samples come from the session, while the note lanes and the
 * on-note test use the key the host has detected. Painting is not purely reading: the layout step
 * updates the session's remembered remark width, which carries over to the next paint. Parts are
 * shortened as the strip gets narrower, down to zero width.
 */
#include "karaoke/ScoreStrip.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/KaraokeHost.h"
#include "dsp/Scales.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"
#include "core/compat/FontOptions.h"

#include <algorithm>
#include <cmath>

namespace karaokescore
{
// The kind must match a table entry exactly, including case; anything else gets the last pair of
// colours. Colours are written as alpha, red, green, blue.
std::pair<juce::Colour, juce::Colour> shoutColours (const juce::String& kind)
{
    struct Entry { const char* kind; juce::uint32 fill, text; };
    static const Entry table[] = {
        { "perfect", 0xFFFBBF24, 0xFF1F1300 },
        { "good", 0xFF34D399, 0xFF022C1C },
        { "miss", 0xFFF43F5E, 0xFFFFFFFF },
        { "combo", 0xFFFB923C, 0xFF2A1000 },
        { "high", 0xFFA78BFA, 0xFF1B0B3A },
        { "challenge", 0xFFFDE68A, 0xFF2A1700 },
    };
    for (const auto& e : table)
        if (kind == e.kind)
            return { juce::Colour (e.fill), juce::Colour (e.text) };
    return { juce::Colour (0xFF38BDF8), juce::Colour (0xFF04223A) };
}

// Values of 0 or less mean no voice and are skipped. For 0, 60.4 and 63.2 the range is first 60 -
// 2 = 58 to 64 + 2 = 66; that spans only 8, so it is widened around its middle, 62, to 56..68.
std::pair<float, float> voiceTrailRange (const std::vector<float>& values)
{
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    for (float v : values)
        if (v > 0.0f)
        {
            lo = any ? std::min (lo, v) : v;
            hi = any ? std::max (hi, v) : v;
            any = true;
        }
    // A trail holding just one distinct pitch also ends up here, because lo and hi are then equal.
    if (! any || ! (lo < hi))
    {
        lo = 55.0f;
        hi = 71.0f;
    }
    else
    {
        lo = std::floor (lo) - 2.0f;
        hi = std::ceil (hi) + 2.0f;
    }
    // The minimum span of 12 stops small wavers from filling the whole height, and it keeps the
    // division by hi - lo in paintVoiceTrail away from zero.
    if (hi - lo < 12.0f)
    {
        const float middle = (lo + hi) / 2.0f;
        lo = middle - 6.0f;
        hi = middle + 6.0f;
    }
    return { lo, hi };
}

void paintVoiceTrail (juce::Graphics& g, juce::Rectangle<float> area, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      KaraokeHost& host)
{
    const float w = area.getWidth(), h = area.getHeight();
    if (w <= 60.0f)
        return;
    // About one sample for every two pixels, within 60..240: a width of 100 asks for 60, 300 for
    // 150 and 600 for 240.
    const int n = w < 120.0f ? 60 : std::min ((int) std::floor (w) / 2, 240);
    const auto values = session.trail (n);
    const auto [lo, hi] = voiceTrailRange (values);
    const auto& p = lookAndFeel.getPalette();
    const float x = area.getX(), y = area.getY();
    // Maps lo to the bottom edge and hi to the top. The structured bindings are captured through
    // initialisers, which also works for compilers that refuse to capture them directly.
    auto yFor = [&, lo = lo, hi = hi] (float v) { return y + h - (v - lo) / (hi - lo) * h; };

    // One bit per semitone of the octave. With all twelve set, each semitone counts as a note
    // until a key is found, so the colours then show only how well the voice hits semitones.
    int mask = 0x0FFF;
    const auto detected = host.detectedKey();
    const bool keyFound = detected.state == 2;
    if (keyFound)
    {
        mask = vocaldsp::scales::maskFor (detected.key, detected.scale, 0);
        g.setColour (p.cardBorder);
        // The double modulo keeps the bit index in 0..11 for negative notes as well: 61 gives 1,
        // and -1 gives 11 where a plain % would give -1.
        for (int i = (int) std::trunc (lo); i <= (int) std::trunc (hi); ++i)
            if ((mask & (1 << (((i % 12) + 12) % 12))) != 0)
            {
                const float lane = yFor ((float) i) - 0.5f;
                g.drawLine (x, lane, x + w, lane, 1.0f);
            }
    }

    const int count = (int) values.size();
    // Spreads the samples from the left edge to the right edge. Counting at least two avoids
    // dividing by zero for an empty or single-value trail.
    const float dx = w / (float) (std::max (count, 2) - 1);
    for (int j = 1; j < count; ++j)
    {
        const float a = values[(size_t) j - 1], b = values[(size_t) j];
        // A line needs voice at both ends, so silence leaves a gap instead of a drop to the
        // bottom.
        if (a <= 0.0f || b <= 0.0f)
            continue;
        // The newer end of the segment decides its colour: within 0.3 semitone of the target note
        // it counts as on the note.
        const bool onNote = std::abs (b - (float) vocaldsp::SingScore::targetNote (b, mask)) < 0.3f;
        g.setColour (onNote ? p.accentCyan : p.accentAmber);
        g.drawLine (x + (float) (j - 1) * dx, yFor (a), x + (float) j * dx, yFor (b), 2.2f);
    }
}

juce::String scoreStripRemark (const ScoreSession& session)
{
    if (session.lastText.isNotEmpty())
        return session.lastText;
    if (session.challengeText.isNotEmpty())
        return session.challengeText;
    return TRANS ("Sing along, Zorva is listening");
}

// The score parts are taken from the left, the combo and remark block is set against the right
// end, and the trail gets what remains between them.
ScoreStripLayout layoutScoreStrip (juce::Rectangle<int> bounds, ScoreSession& session, const juce::String& remark)
{
    ScoreStripLayout l;
    const int y = bounds.getY(), h = bounds.getHeight();
    const int inner = std::max (bounds.getWidth() - 28, 0);
    int x = bounds.getX() + 14, rest = inner;
    // Each part takes what it wants of the width still free, never more.
    auto take = [&] (int wanted)
    {
        const int got = std::clamp (wanted, 0, rest);
        const juce::Rectangle<int> part (x, y, got, h);
        x += got;
        rest -= got;
        return part;
    };

    l.score = take (ModernLookAndFeel::textWidth ("100", 26.0f, true) + 4);
    l.outOf = take (34);
    take (6);
    l.badgeArea = take (44);
    l.badge = l.badgeArea.withSizeKeepingCentre (std::min (44, l.badgeArea.getWidth()), std::min (24, h));
    take (14);

    const int half = std::max (rest / 2, 60);
    const int measured = ModernLookAndFeel::textWidth (remark, 12.5f, false) + 4;
    // With 200 px remembered, a remark of 150 px keeps the 200, while one of 119 px is 81 shorter
    // and replaces it.
    if (session.stripWidth < measured || session.stripWidth - measured >= 81)
        session.stripWidth = measured;
    // The remark may use half of the free width, plus 52 px for the flame and combo. With 500 px
    // free and 180 remembered that is 180 + 52 = 232; a remembered width under 60 gives 60 + 52 =
    // 112.
    const int blockWidth = std::min (session.stripWidth >= 60 ? std::min (half, session.stripWidth) + 52 : 112, rest);
    l.block = { bounds.getX() + 14 + inner - blockWidth, y, blockWidth, h };

    const int trailGap = std::min (16, rest - blockWidth);
    // In the same example the trail gets 500 - 232 - 16 = 252 px. It keeps 8 px clear above and
    // below.
    l.trail = { x, y + 8, std::max (0, rest - blockWidth - trailGap), std::max (h, 16) - 16 };

    auto block = l.block;
    // The 52 px are 16 for the flame, 4 of gap and 32 for the combo count.
    const int lead = std::min (blockWidth, 52);
    auto leadArea = block.removeFromLeft (lead);
    l.comboIcon = leadArea.removeFromLeft (std::min (lead, 16));
    leadArea.removeFromLeft (std::min (4, leadArea.getWidth()));
    l.comboText = leadArea;
    l.remark = block;
    return l;
}

void paintScoreStrip (juce::Graphics& g, juce::Rectangle<int> bounds, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      KaraokeHost& host)
{
    const auto& p = lookAndFeel.getPalette();
    const auto box = bounds.toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (box, 12.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, std::max (box.getWidth() - 1.0f, 0.0f),
                              std::max (box.getHeight() - 1.0f, 0.0f) }, 12.0f, 1.0f);

    // Fetched once so that the text measured by the layout is the same text drawn at the end.
    const auto remark = scoreStripRemark (session);
    const auto l = layoutScoreStrip (bounds, session, remark);
    const auto& live = session.live();
    // Until a first phrase has been scored, dashes and a blank badge stand in for the figures, so
    // the singer does not see a 0 or a grade.
    const bool scored = live.phrases > 0;

    g.setColour (p.textPrimary);
    g.setFont (juce::FontOptions (26.0f, juce::Font::bold));
    // Rounds halves to the even number under the default rounding mode: 84.5 shows 84 and 85.5
    // shows 86.
    g.drawText (scored ? juce::String ((int) std::nearbyint (live.total)) : juce::String ("--"), l.score,
                juce::Justification::centredLeft, false);
    g.setColour (p.textMuted);
    g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
    g.drawText ("/100", l.outOf, juce::Justification::centredLeft, false);

    if (! l.badge.isEmpty())
    {
        const auto badge = l.badge.toFloat();
        if (! scored)
        {
            g.setColour (p.comboBg);
            g.fillRoundedRectangle (badge, 7.0f);
        }
        else
        {
            // Clamped here because gradeName gets the index too, not just gradeColours.
            const int grade = std::clamp (live.grade, 0, 5);
            const auto [start, end, letter] = gradeColours (grade);
            g.setGradientFill (juce::ColourGradient (start, badge.getTopLeft(), end, badge.getBottomRight(), false));
            g.fillRoundedRectangle (badge, 7.0f);
            g.setColour (letter);
            g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
            g.drawText (vocaldsp::SingScore::gradeName (grade), l.badge, juce::Justification::centred, false);
        }
    }

    paintVoiceTrail (g, l.trail.toFloat(), lookAndFeel, session, host);

    if (! l.comboIcon.isEmpty())
        StudioIcons::draw (g, StudioIcons::flame,
                           l.comboIcon.toFloat().withSizeKeepingCentre (std::min (14.0f, (float) l.comboIcon.getWidth()), 14.0f),
                           p.accentAmber, 2.0f);
    g.setColour (p.accentAmber);
    g.setFont (juce::FontOptions (12.5f, juce::Font::bold));
    g.drawText ("x" + juce::String (session.combo), l.comboText, juce::Justification::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (juce::FontOptions (12.5f, juce::Font::plain));
    g.drawText (remark, l.remark, juce::Justification::centredLeft, true);
}
}
