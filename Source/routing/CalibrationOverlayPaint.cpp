// Painting of the Auto Mic Setup wizard: the card frame, the step indicator and the
// screens of every stage, the results screen and the howl test screens.
#include "routing/CalibrationOverlay.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/UiClock.h"
#include "ui/WindowChrome.h"

#include <cmath>

namespace
{
using J = juce::Justification;

// Indexed by step number in paintStepIndicator. Entries 0 to 2 line up with capturePhase and entry
// 3 covers both analysing and results, so reordering the phases means reordering this list too.
const char* const kStepLabels[4] = { "Room noise", "Normal voice", "Loud voice", "Results" };
const char* const kRingStepLabels[3] = { "Get ready", "Howl test", "Result" };
// Titles and bodies share the capturePhase index, and both the countdown and the measuring screen
// read them. They stay plain literals here because TRANS has to look them up at draw time, in
// whatever language is then active.
const char* const kPhaseTitles[3] = { "Stay quiet", "Sing at your normal volume", "Now sing your loudest" };
const char* const kPhaseBodies[3] = {
    "We're measuring your room. Keep the mic where you normally sing and don't make a sound.",
    "Sing a verse the way you usually do on stream. Any song works - keep going until the ring fills.",
    "Belt out the biggest chorus line you'd ever sing live. Don't hold back."
};

// Title and subtitle are translation keys passed through TRANS when drawn, while duration is drawn
// exactly as written.
struct IntroRow { const char* title; const char* subtitle; const char* duration; };
const IntroRow kIntroRows[3] = {
    { "Stay quiet", "We measure the room noise your mic picks up", "5 s" },
    { "Sing normally", "A verse at the volume you usually sing on stream", "10 s" },
    { "Sing your loudest", "The biggest chorus line you'd ever sing live", "6 s" },
};

const char* const kRingIntroRows[3] = {
    "Put the mic where you will sing and set the speakers to the volume you will use",
    "If your sound card sends the mic straight to the speakers (direct monitor), turn that off",
    "Stay quiet and keep away from the mic until the test ends",
};

juce::Font bold (float h) { return juce::Font (h, juce::Font::bold); }
juce::Font plain (float h) { return juce::Font (h); }

// Replaces the colour's own alpha instead of scaling it. The clamp comes before the cast because a
// juce::uint8 wraps, so 256 would turn into fully transparent 0. The cast also selects the 0 to
// 255 overload of withAlpha rather than the float one.
juce::Colour alpha (juce::Colour c, int a) { return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, a)); }
// Takes opacity as a fraction: 0.25 becomes 63.75 and rounds to 64. The two end checks keep
// out-of-range fractions away from the multiplication.
juce::Colour alphaF (juce::Colour c, float a) { return alpha (c, a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (255.0f * a)); }

// Sine wave rescaled to run between 0 and 1. Callers pass t in milliseconds, so k sets the speed
// in radians per millisecond: k = 0.006 repeats about every 1047 ms and k = 0.008 about every 785
// ms.
double pulse (double k, double t) { return 0.5 + 0.5 * std::sin (k * t); }

// Cuts a strip off the top and shrinks the caller's rectangle by the same amount, which is how the
// screens stack their rows from top to bottom. A request larger than what is left yields the
// remainder, and after that strips of zero height, so content that runs out of room collapses
// instead of spilling past the area.
juce::Rectangle<int> take (juce::Rectangle<int>& area, int n) { return area.removeFromTop (juce::jmin (n, area.getHeight())); }

// Shared scale for the tile verdicts and for RingVerdict::colour: 0 is green, 1 is amber and every
// other value is red.
juce::Colour verdictColour (const StudioThemePalette& p, int verdict)
{
    return verdict == 0 ? p.accentGreen : verdict == 1 ? p.accentAmber : p.accentRed;
}

// With unsqueezed set, the minimum horizontal scale is 1.0, so glyphs keep their full width and
// long text has to wrap or be cut. Passing 0.0 selects JUCE's default minimum, which allows some
// squeezing before that happens.
void fitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, J j, int lines, bool unsqueezed)
{
    g.drawFittedText (text, r, j, lines, unsqueezed ? 1.0f : 0.0f);
}

// A card row of an intro list with its number in a tinted disc at the left.
void numberedRow (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> row, int number, float disc,
                  float fontHeight, juce::Colour accent)
{
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (row.toFloat(), 10.0f);
    g.setColour (p.cardBorder);
    // Pulling the outline in by half a pixel puts a 1 px stroke on pixel centres, so it stays
    // sharp and inside the filled card. The other cards and pills use the same inset.
    g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 10.0f, 1.0f);
    // The disc starts 14 px from the left edge and is centred vertically. Callers place their text
    // 14 px after it: a 28 px disc goes with text at 14 + 28 + 14 = 56, a 26 px disc with text at
    // 54. Changing the disc size means moving that text offset as well.
    const juce::Rectangle<float> badge ((float) row.getX() + 14.0f, (float) row.getCentreY() - disc / 2.0f, disc, disc);
    g.setColour (alpha (accent, 0x24));
    g.fillEllipse (badge);
    g.setColour (accent);
    g.setFont (bold (fontHeight));
    g.drawText (juce::String (number), badge, J::centred, false);
}

// Maps -60 to 0 dB linearly onto 0 to 1, so -12 dB lands at 0.8. Levels outside the range stick to
// the ends, which keeps bar fills and markers inside the meter.
float meterPos (float db) { return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f); }
}

//==============================================================================
juce::String CalibrationOverlay::minusSigns (juce::String text)
{
    // Swaps every hyphen for the typographic minus sign U+2212, so text passed in must hold
    // hyphens solely as minus signs. A hyphenated word would be altered too.
    return text.replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212));
}

juce::String CalibrationOverlay::formatDb (float value, int decimals, bool plusSign)
{
    // Without decimals the value goes through an integer, so -6.4 prints as -6 with no trailing
    // point. Otherwise it keeps the requested number of places.
    juce::String text = decimals <= 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
    // If nothing is left after removing the minus, zeros and points, the number was rounded to
    // zero. For example -0.04 at one decimal reads "-0.0" and loses its sign.
    if (text.startsWith ("-") && text.removeCharacters ("-0.").isEmpty())
        text = text.substring (1);   // no "-0.0"
    // The rounded text is tested as well as the value, so 0.04 at one decimal stays "0.0" without
    // a plus, while 3.0 becomes "+3.0".
    if (plusSign && value > 0.0f && ! text.removeCharacters ("0.").isEmpty())
        text = "+" + text;
    // Substituting the minus comes last because the zero test above looks for the ASCII hyphen.
    return minusSigns (text) + " dB";
}

juce::String CalibrationOverlay::formatHz (float hz)
{
    // Precision drops as the frequency rises: 440 gives "440 Hz", 2500 gives "2.5 kHz" and 12400
    // gives "12 kHz".
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    if (hz < 10000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (juce::roundToInt (hz / 1000.0f)) + " kHz";
}

void CalibrationOverlay::drawRing (juce::Graphics& g, juce::Point<float> c, float radius, float thickness,
                                   float fraction, juce::Colour colour) const
{
    const auto& p = lookAndFeel.getPalette();
    // The full circle is drawn first as the track, so an empty ring is still visible when the
    // progress arc is left out below.
    g.setColour (p.knobTrack);
    g.drawEllipse (c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f, thickness);
    // The arc has rounded ends, so even a tiny fraction would paint a dot at the top. Leaving
    // early keeps a ring at zero empty.
    if (fraction <= 0.001f)
        return;
    juce::Path arc;
    // JUCE measures these angles clockwise from twelve o'clock, so a fraction of 0.25 ends at
    // three o'clock. Capping at 1 stops the arc from running over its own start.
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, 0.0f,
                       juce::MathConstants<float>::twoPi * juce::jmin (1.0f, fraction), true);
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    // A wider translucent stroke goes down first and sticks out 3 px on each side of the arc as a
    // soft halo. The solid gradient stroke must follow it, or the halo would tint the arc.
    g.setColour (alpha (colour, 0x38));
    g.strokePath (arc, juce::PathStrokeType (thickness + 6.0f, joint, juce::PathStrokeType::rounded));
    g.setGradientFill (juce::ColourGradient (colour, c.x - radius, c.y + radius, p.accentCyan, c.x + radius, c.y - radius, false));
    g.strokePath (arc, juce::PathStrokeType (thickness, joint, juce::PathStrokeType::rounded));
}

//==============================================================================
void CalibrationOverlay::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // One reading of the clock drives both the window fade and the stage transition in this frame.
    // The stored start times are subtracted from it, so they have to come from the same
    // millisecond clock.
    const double now = uiclock::nowMs();

    // The window fades in on opening and out on closing.
    float windowAlpha = 1.0f;
    // Both directions follow a cubic curve over 200 ms. Halfway, at 100 ms, a closing window is
    // down to 0.5 cubed = 0.125 while an opening one has already reached 0.875. The clamp holds
    // the end value once the time is up.
    if (closing)
        windowAlpha = (float) std::pow (1.0 - juce::jlimit (0.0, 1.0, (now - closingAtMs) / 200.0), 3.0);
    else
        windowAlpha = (float) (1.0 - std::pow (1.0 - juce::jlimit (0.0, 1.0, (now - openedAtMs) / 200.0), 3.0));
    // Drawing into a layer fades the finished card as one image; fading each shape separately
    // would let overlapping shapes show through. The decision is stored so that the begin here and
    // the end at the bottom of the method stay paired. A fully opaque window skips the layer.
    const bool layered = windowAlpha < 0.999f;
    if (layered)
        g.beginTransparencyLayer (windowAlpha);

    const auto card = cardBounds.toFloat();
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (card, 12.0f);

    WindowChrome::Colours colours { p.sidebarBg, p.sectionBorder, p.textPrimary, p.textSecondary, p.comboBg,
                                    p.comboBorder, p.textSecondary, p.accentCyan, p.accentRed };
    WindowChrome::paintHeader (g, cardBounds, colours, StudioIcons::mic, p.accentCyan, TRANS ("Auto Mic Setup"),
                               TRANS ("Sets input gain, noise gate and compressor from a 30-second test"), closeHovered);

    paintStepIndicator (g);

    // Each stage eases in over 240 ms, counted from stageStartMs. At 120 ms, t is 0.5 and e is
    // 0.875, so the content is 87.5% opaque and 1.25 px below its final place. Code that changes
    // the stage has to reset stageStartMs for the effect to run.
    const double t = juce::jlimit (0.0, 1.0, (now - stageStartMs) / 240.0);
    const float e = (float) (1.0 - std::pow (1.0 - t, 3.0));
    {
        // The saved state undoes the slide offset, so the footer line and the border drawn
        // afterwards stay still. The layer has to be opened and closed inside this scope.
        juce::Graphics::ScopedSaveState save (g);
        g.beginTransparencyLayer (e);
        g.addTransform (juce::AffineTransform::translation (0.0f, 10.0f * (1.0f - e)));
        paintStage (g, contentBounds, now);
        g.endTransparencyLayer();
    }

    // Divider above the 72 px button row. It is inset by 1 px at each side to leave the card
    // border untouched, and the width check avoids a rectangle of zero or negative width.
    if (cardBounds.getWidth() > 2)
    {
        g.setColour (p.sectionBorder);
        g.fillRect (cardBounds.getX() + 1, cardBounds.getBottom() - 72, cardBounds.getWidth() - 2, 1);
    }
    auto border = p.sectionBorder;
    // Light themes get a border 1.4 times as opaque: an alpha of 100 becomes 140, and 200 would
    // become 280 but is held at 255, since the cast to 8 bits would otherwise wrap.
    if (! p.dark)
        border = border.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (border.getAlpha() * 1.4f)));
    g.setColour (border);
    // The outline is painted after the header and the stage content so that their fills can't
    // cover it.
    g.drawRoundedRectangle (card.reduced (0.5f), 12.0f, 1.0f);

    if (layered)
        g.endTransparencyLayer();
}

void CalibrationOverlay::paintStepIndicator (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The howl test has its own three steps, and this flag selects both the step count and the
    // label list. A new howl test stage has to be added here and in the switch below.
    const bool ring = stage == ringIntro || stage == ringRunning || stage == ringResult;
    const int steps = ring ? 3 : 4;
    // Stays at -1 for intro and failed, where no step counts as current or done and every
    // connector is empty.
    int current = -1;
    switch (stage)
    {
        case countdown: case measuring: current = capturePhase; break;
        case analysing: case results:   current = 3; break;
        case ringIntro:   current = 0; break;
        case ringRunning: current = 1; break;
        case ringResult:  current = 2; break;
        default: break;
    }
    // Describes just the connector that follows the current step. During a capture it comes from
    // the samples received: 240000 samples at 48 kHz are 5 s, which is half of a 10 s phase. A
    // countdown leaves it at 0, so the line starts filling when measuring begins.
    float progress = 0.0f;
    if (stage == measuring)
        progress = (float) juce::jlimit (0.0, 1.0, (double) calibrator.totalSamples / calibrator.sampleRate / kPhaseSeconds[capturePhase]);
    else if (stage == ringRunning)
        progress = (float) juce::jlimit (0.0, 1.0, ringElapsed / 20.0);

    const float left = (float) cardBounds.getX() + 40.0f;
    const float rowY = (float) cardBounds.getY() + 67.0f;
    // The first and last disc centres sit 40 px inside the card and the others are spread evenly
    // between them. A 700 px card leaves 620 px, so the gap is about 207 px with four steps and
    // 310 px with three.
    const float gap = (float) (cardBounds.getWidth() - 80) / (float) (steps - 1);
    auto xOf = [&] (int k) { return left + (float) k * gap; };

    for (int j = 0; j + 1 < steps; ++j)
    {
        // Each connector stops 13 px from the disc centres, which is the 9 px radius plus 4 px of
        // air. On a very narrow card the ends would cross, and the connector is skipped.
        const float x0 = xOf (j) + 13.0f, x1 = xOf (j + 1) - 13.0f;
        if (x1 <= x0)
            continue;
        g.setColour (p.knobTrack);
        g.fillRoundedRectangle (x0, rowY - 1.5f, x1 - x0, 3.0f, 1.5f);
        // Connectors before the current step are full, the one after it follows progress and later
        // ones are empty. Halfway through the normal voice phase (current = 1), the first is full,
        // the second half full and the third empty.
        const float f = j < current ? 1.0f : j == current ? progress : 0.0f;
        if (f > 0.0f)
        {
            // The gradient spans the whole connector and not just the filled part, so the colours
            // stay in place while the fill grows across them.
            g.setGradientFill (juce::ColourGradient (p.accentBlue, x0, rowY, p.accentCyan, x1, rowY, false));
            g.fillRoundedRectangle (x0, rowY - 1.5f, (x1 - x0) * f, 3.0f, 1.5f);
        }
    }

    const double t = uiclock::nowMs();
    for (int k = 0; k < steps; ++k)
    {
        const float x = xOf (k);
        // On the two result stages the last step is also the current one, so it needs its own test
        // to get a tick. While analysing, step 3 is current but not done and still shows as a
        // pulsing number.
        const bool done = k < current || (stage == results && k == 3) || (stage == ringResult && k == 2);
        const bool isCurrent = k == current && ! done;
        const juce::Rectangle<float> disc (x - 9.0f, rowY - 9.0f, 18.0f, 18.0f);
        if (done)
        {
            g.setColour (p.accentGreen);
            g.fillEllipse (disc);
            juce::Path tick;
            tick.startNewSubPath (x - 4.0f, rowY + 0.2f);
            tick.lineTo (x - 1.0f, rowY + 3.2f);
            tick.lineTo (x + 4.5f, rowY - 3.2f);
            g.setColour (p.onAccent);
            g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else
        {
            if (isCurrent)
            {
                // The opacity of the halo swings between 0.18 and 0.32, and paintStepIndicator
                // takes its own clock reading for it.
                g.setColour (alphaF (p.accentCyan, (float) (0.18 + 0.14 * pulse (0.006, t))));
                g.fillEllipse (x - 14.0f, rowY - 14.0f, 28.0f, 28.0f);
                g.setColour (p.accentBlue);
                g.fillEllipse (disc);
            }
            else
            {
                g.setColour (p.comboBg);
                g.fillEllipse (disc);
                g.setColour (p.comboBorder);
                g.drawEllipse (disc, 1.2f);
            }
            g.setColour (isCurrent ? p.onAccent : p.textMuted);
            g.setFont (bold (10.5f));
            g.drawText (juce::String (k + 1), disc, J::centred, false);
        }
        g.setFont (juce::Font (11.0f, isCurrent ? juce::Font::bold : juce::Font::plain));
        g.setColour (done || isCurrent ? p.textPrimary : p.textMuted);
        // The label box is 120 px wide and centred on the disc. Longer translations are shortened
        // with an ellipsis and don't run into the next label.
        g.drawText (TRANS (ring ? kRingStepLabels[k] : kStepLabels[k]),
                    juce::Rectangle<float> (x - 60.0f, rowY + 12.0f, 120.0f, 16.0f), J::centred, true);
    }
}

void CalibrationOverlay::paintStage (juce::Graphics& g, juce::Rectangle<int> r, double now)
{
    // Leaving out a default case lets compilers that check enum switches report a stage without a
    // screen. The time is passed to the screens that animate or compare against the clock, and the
    // others depend on state alone.
    switch (stage)
    {
        case intro:       paintIntro (g, r); break;
        case countdown:   paintCountdown (g, r, now); break;
        case measuring:   paintMeasuring (g, r, now); break;
        case analysing:   paintAnalysing (g, r, now); break;
        case results:     paintResults (g, r); break;
        case failed:      paintFailed (g, r); break;
        case ringIntro:   paintRingIntro (g, r); break;
        case ringRunning: paintRingRunning (g, r, now); break;
        case ringResult:  paintRingResult (g, r); break;
    }
}

void CalibrationOverlay::paintIntro (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& p = lookAndFeel.getPalette();
    // The rows use fixed heights: 24 + 12, three times 54 + 8, then 6 + 40 come to 268 px, or 284
    // px with the 8 px margins. In a shorter area the tips box at the bottom shrinks first.
    auto area = r.reduced (0, 8);
    g.setColour (p.textPrimary);
    g.setFont (bold (15.0f));
    g.drawText (TRANS ("Three short steps, about 30 seconds"), take (area, 24), J::centredLeft, true);
    take (area, 12);

    for (int n = 0; n < 3; ++n)
    {
        const auto row = take (area, 54);
        take (area, 8);
        numberedRow (g, p, row, n + 1, 28.0f, 13.0f, p.accentBlue);
        g.setColour (p.textPrimary);
        g.setFont (bold (13.5f));
        // The row is split at its middle, with the title in the upper half and the subtitle in the
        // lower. A 54 px row gives each of them 27 - 8 = 19 px.
        g.drawText (TRANS (kIntroRows[n].title), row.getX() + 56, row.getY() + 8, row.getWidth() - 56, row.getHeight() / 2 - 8, J::centredLeft, true);
        g.setColour (p.textSecondary);
        g.setFont (plain (12.0f));
        g.drawText (TRANS (kIntroRows[n].subtitle), row.getX() + 56, row.getCentreY(), row.getWidth() - 56, row.getHeight() / 2 - 8, J::centredLeft, true);
        g.setColour (p.textMuted);
        g.setFont (bold (12.0f));
        g.drawText (kIntroRows[n].duration, row.withTrimmedRight (16), J::centredRight, true);
    }

    take (area, 6);
    const auto tips = take (area, 40);
    g.setColour (alpha (p.accentBlue, p.dark ? 0x1F : 0x12));
    g.fillRoundedRectangle (tips.toFloat(), 10.0f);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.0f));
    // The tips may take two lines, and squeezing is allowed so that longer translations have a
    // better chance of fitting the 32 px of inner height.
    fitted (g, TRANS ("Tips: wear headphones, sit where you'll stream, and keep the interface GAIN knob where you normally use it. Background music is paused during the test."),
            tips.reduced (14, 4), J::centredLeft, 2, false);
}

void CalibrationOverlay::paintCountdown (juce::Graphics& g, juce::Rectangle<int> r, double now)
{
    const auto& p = lookAndFeel.getPalette();
    const double total = kCountdownSeconds[capturePhase];
    const double u = (now - stageStartMs) / 1000.0;
    const juce::Point<float> c ((float) r.getX() + (float) r.getWidth() / 2.0f,
                                (float) r.getY() + (float) juce::jmax (r.getHeight() - 40, 0) / 2.0f - 10.0f);
    // The ring drains as time passes: 0.75 s into a 3 s countdown it is three quarters full. A
    // start time slightly in the future gives a negative u and shows a full ring.
    drawRing (g, c, 58.0f, 7.0f, u < 0.0 ? 1.0f : (float) (1.0 - juce::jmin (u / total, 1.0)), p.accentBlue);

    // Rounding up shows each number for the whole second that leads to the next one: with a total
    // of 3, the display reads 3 at 0.2 s and 1 at 2.1 s. The minimum of 1 prevents a "0" if a
    // frame is painted after the time is up but before the stage changes.
    const int number = juce::jmax ((int) std::ceil (total - u), 1);
    // Each number pops in during the first third of a second. The font starts at 46 * 1.18, about
    // 54 px, shrinks back to 46 px and then rests until the next second begins.
    const double q = juce::jmin (3.0 * (u - std::floor (u)), 1.0);
    g.setColour (p.textPrimary);
    g.setFont (bold ((float) (46.0 * (1.0 + 0.18 * std::pow (1.0 - q, 3.0)))));
    g.drawText (juce::String (number), juce::Rectangle<float> (c.x - 60.0f, c.y - 32.0f, 120.0f, 64.0f), J::centred, false);

    g.setColour (p.textMuted);
    g.setFont (bold (12.0f));
    g.drawText (TRANS ("GET READY"), juce::Rectangle<float> (c.x - 100.0f, c.y + 72.0f, 200.0f, 16.0f), J::centred, true);
    g.setColour (p.textPrimary);
    g.setFont (bold (16.0f));
    // The phase title is translated separately and then put into the translated sentence, so each
    // language can place %step% where its grammar needs it.
    g.drawText (TRANS ("Next: %step%").replace ("%step%", TRANS (kPhaseTitles[capturePhase])),
                r.getX(), (int) (c.y + 94.0f), r.getWidth(), 22, J::centred, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.5f));
    fitted (g, TRANS (kPhaseBodies[capturePhase]), { r.getX() + 60, (int) (c.y + 118.0f), juce::jmax (r.getWidth() - 120, 0), 36 },
            J::centredTop, 2, false);
}

void CalibrationOverlay::paintMeasuring (juce::Graphics& g, juce::Rectangle<int> r, double now)
{
    const auto& p = lookAndFeel.getPalette();
    const juce::Colour phaseColour = capturePhase == 0 ? p.accentCyan : capturePhase == 1 ? p.accentBlue : p.catViolet;
    // Elapsed time is derived from the audio received and not from the clock, so the ring and the
    // seconds left pause if no samples arrive.
    const double s = (double) calibrator.totalSamples / calibrator.sampleRate;
    const int w = r.getWidth(), h = r.getHeight();
    // Phase 0 records the room, while phases 1 and 2 record the voice. The target zone, the noise
    // marker and the "can't hear you" warning depend on this.
    const bool singing = capturePhase > 0;

    const float level = meterPos (displayLevelDb);
    // At -89 dB or below, a dash replaces the number because there is practically no signal to
    // report.
    const juce::String levelText = displayLevelDb <= -89.0f ? juce::String::charToString ((juce::juce_wchar) 0x2014)
                                                            : minusSigns (juce::String (juce::roundToInt (displayLevelDb)));
    const int left = juce::jmax ((int) std::ceil (kPhaseSeconds[capturePhase] - s), 0);
    // The 92 px reserve at the bottom is for the meter drawn later. paintGauge returns the text
    // column beside the ring, and the pill, title, body and warning then use it up in that order.
    auto col = paintGauge (g, r, 92, 70, (float) juce::jlimit (0.0, 1.0, s / kPhaseSeconds[capturePhase]), level,
                           0.16f, phaseColour, levelText, "dBFS",
                           TRANS ("%n% s left").replace ("%n%", juce::String (left)), 100.0f);
    paintStatusPill (g, col, p.accentRed, TRANS ("LISTENING"), now);

    take (col, 10);
    g.setColour (p.textPrimary);
    g.setFont (bold (21.0f));
    g.drawText (TRANS (kPhaseTitles[capturePhase]), take (col, 30), J::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (13.0f));
    fitted (g, TRANS (kPhaseBodies[capturePhase]), take (col, 40), J::topLeft, 2, false);

    juce::String warning;
    juce::Colour warningColour;
    // At most one warning shows, and the order sets the priority: overload wins because it spoils
    // any capture. In the room phase a level above -40 dB triggers the reassurance.
    if (calibrator.peakHoldDb > -1.0f)
    {
        warning = TRANS ("Too loud for your interface - turn its GAIN knob down a little.");
        warningColour = p.accentRed;
    }
    else if (! singing && displayLevelDb > -40.0f)
    {
        warning = TRANS ("We picked up a sound - that's fine, just stay quiet.");
        warningColour = p.accentAmber;
    }
    else if (singing && s > 1.5 && now - lastVoiceMs > 1500.0)
    {
        warning = TRANS ("We can't hear you yet - sing closer to the mic.");
        warningColour = p.accentAmber;
    }
    if (warning.isNotEmpty())
    {
        // The box is the last item in the column, so its appearing and vanishing moves nothing
        // else on the screen.
        take (col, 8);
        const auto box = take (col, 30);
        g.setColour (alpha (warningColour, 0x21));
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        g.setColour (warningColour);
        g.setFont (bold (12.0f));
        fitted (g, warning, box.reduced (12, 2), J::centredLeft, 1, false);
    }

    // Meter with its target and danger zones.
    g.setColour (p.textMuted);
    g.setFont (bold (10.5f));
    g.drawText (TRANS ("INPUT LEVEL (RAW)"), r.getX(), r.getY() + h - 74, w, 16, J::centredLeft, true);
    // Placed from the bottom of the stage area instead of the text column, so the meter stays put
    // whatever the column holds.
    const juce::Rectangle<float> bar ((float) r.getX(), (float) (r.getY() + h - 58), (float) w, 16.0f);
    const float bx = bar.getX(), bw = bar.getWidth();
    g.setColour (p.meterOff);
    g.fillRoundedRectangle (bar, 5.0f);
    if (singing)
    {
        g.setColour (alpha (p.accentGreen, 0x29));
        // The green target zone runs from 0.5 to 52/60 of the bar, which on the meterPos scale is
        // -30 to -8 dB. On a 600 px bar it covers 300 to 520 px. If meterPos gets another range,
        // these fractions have to change with it.
        g.fillRect (juce::Rectangle<float> (bx + 0.5f * bw, bar.getY(), (52.0f / 60.0f - 0.5f) * bw, 16.0f));
    }
    g.setColour (alpha (p.accentRed, 0x2E));
    // The red zone starts at 0.95, which is -3 dB and matches the peak level at which the bar and
    // the peak marker turn red. It ends 3 px early so that its square corners stay within the
    // bar's rounded end.
    g.fillRect (juce::Rectangle<float> (bx + 0.95f * bw, bar.getY(), juce::jmax (0.0f, 0.05f * bw - 3.0f), 16.0f));
    const float endX = bx + level * bw;
    if (endX > bx + 1.0f)
    {
        // The gradient covers the full bar, so the colour at a given level doesn't shift as the
        // fill moves. The switch to red follows the peak and not the level that sets the length.
        g.setGradientFill (juce::ColourGradient (p.accentBlue, bx, 0.0f, displayPeakDb > -3.0f ? p.accentRed : p.accentCyan,
                                                 bx + bw, 0.0f, false));
        g.fillRoundedRectangle (bx, bar.getY(), endX - bx, 16.0f, 5.0f);
    }
    // A peak at or below the bottom of the scale gets no marker, since it would just sit on the
    // left edge.
    if (displayPeakDb > -60.0f)
    {
        g.setColour (displayPeakDb > -3.0f ? p.accentRed : p.textPrimary);
        g.fillRoundedRectangle (bx + meterPos (displayPeakDb) * bw - 1.5f, bar.getY() - 2.0f, 3.0f, 20.0f, 1.5f);
    }
    const float floorDb = calibrator.liveNoiseFloorDb;
    // The position is worked out once and used twice: for the triangle under the bar and, after
    // the scale numbers, for its caption. Both have the same condition, so the caption can't
    // appear without its triangle.
    const float nx = bx + meterPos (floorDb) * bw;
    if (singing && floorDb > -60.0f)
    {
        juce::Path tri;
        tri.addTriangle (nx, bar.getBottom() + 1.0f, nx - 4.0f, bar.getBottom() + 7.0f, nx + 4.0f, bar.getBottom() + 7.0f);
        g.setColour (p.accentAmber);
        g.fillPath (tri);
    }

    g.setColour (p.textMuted);
    g.setFont (plain (10.0f));
    for (int db : { -60, -48, -36, -24, -12, 0 })
    {
        const float x = bx + meterPos ((float) db) * bw;
        const auto just = db == -60 ? J::centredLeft : db == 0 ? J::centredRight : J::centred;
        g.drawText (minusSigns (juce::String (db)), juce::Rectangle<float> (x - 20.0f, bar.getBottom() + 8.0f, 40.0f, 14.0f), just, false);
    }
    if (singing && floorDb > -60.0f)
    {
        g.setColour (p.accentAmber);
        // The caption starts 22 px below the bar, exactly where the row of scale numbers ends (8 +
        // 14), so the two rows don't overlap.
        g.drawText (TRANS ("room noise"), juce::Rectangle<float> (nx - 40.0f, bar.getBottom() + 22.0f, 80.0f, 14.0f), J::centred, true);
    }
}

juce::Rectangle<int> CalibrationOverlay::paintGauge (juce::Graphics& g, juce::Rectangle<int> r, int reserve, int lift,
                                                     float fill, float glow, float glowSpan, juce::Colour colour,
                                                     const juce::String& value, const juce::String& unit,
                                                     const juce::String& caption, float captionWidth)
{
    const auto& p = lookAndFeel.getPalette();
    const int w = r.getWidth(), h = r.getHeight();
    const int ringW = juce::jmin (w, 220);
    const juce::Rectangle<int> ringBox (r.getX(), r.getY(), ringW, juce::jmax (0, h - reserve));
    const auto c = ringBox.getCentre().toFloat();
    // The radius follows the free height up to a limit of 78 px. With h = 300 and a reserve of 92,
    // 0.42 * 208 is about 87 and gets capped; with h = 200 it is about 45. If the reserve exceeds
    // the height the result is negative, and the ring and its glow are skipped.
    const float radius = juce::jmin (0.42f * (float) (h - reserve), 78.0f);
    if (radius > 0.0f)
    {
        // The glow value, 0 to 1, widens the disc from 6 to 16 px beyond the ring and also raises
        // its opacity by up to glowSpan. With a span of 0.16 the opacity runs from 0.06 to 0.22.
        const float glowRadius = radius + 6.0f + 10.0f * glow;
        g.setColour (alphaF (colour, 0.06f + glowSpan * glow));
        g.fillEllipse (c.x - glowRadius, c.y - glowRadius, glowRadius * 2.0f, glowRadius * 2.0f);
        drawRing (g, c, radius, 8.0f, fill, colour);
    }
    g.setColour (p.textPrimary);
    g.setFont (bold (30.0f));
    g.drawText (value, juce::Rectangle<float> (c.x - 70.0f, c.y - 24.0f, 140.0f, 36.0f), J::centred, false);
    g.setColour (p.textMuted);
    g.setFont (bold (11.0f));
    g.drawText (unit, juce::Rectangle<float> (c.x - 50.0f, c.y + 12.0f, 100.0f, 14.0f), J::centred, false);
    g.setFont (plain (11.0f));
    g.drawText (caption, juce::Rectangle<float> (c.x - captionWidth / 2.0f, c.y + 28.0f, captionWidth, 14.0f), J::centred, true);

    const int a = juce::jmax (h - reserve, 0);
    juce::Rectangle<int> col (r.getX() + ringW + 12, r.getY(), juce::jmax (w - ringW - 24, 0), a);
    // Skipping down to half the height minus lift centres a text block that is twice lift tall.
    // The measuring screen stacks 22 + 10 + 30 + 40 + 8 + 30 = 140 px, hence its lift of 70. In a
    // 208 px area that block starts 34 px down.
    take (col, juce::jmax (a / 2 - lift, 0));
    return col;
}

void CalibrationOverlay::paintStatusPill (juce::Graphics& g, juce::Rectangle<int>& col, juce::Colour colour,
                                          const juce::String& text, double now)
{
    // The whole row is removed from the caller's column although the pill itself is at most 110 px
    // wide, so whatever comes next starts below it.
    const auto row = take (col, 22);
    const juce::Rectangle<int> pill (row.getX(), row.getY(), juce::jmin (row.getWidth(), 110), row.getHeight());
    g.setColour (alpha (colour, 0x24));
    g.fillRoundedRectangle (pill.toFloat(), 11.0f);
    // The dot fades between 0.10 and 1.0 opacity and so stays faintly visible at its dimmest. The
    // pill and its text keep a steady colour.
    g.setColour (alphaF (colour, (float) (0.55 + 0.45 * pulse (0.008, now))));
    g.fillEllipse ((float) row.getX() + 10.0f, (float) pill.getCentreY() - 3.5f, 7.0f, 7.0f);
    g.setColour (colour);
    g.setFont (bold (10.5f));
    g.drawText (text, pill.withTrimmedLeft (24), J::centredLeft, true);
}

void CalibrationOverlay::paintAnalysing (juce::Graphics& g, juce::Rectangle<int> r, double now)
{
    const auto& p = lookAndFeel.getPalette();
    const juce::Point<float> c ((float) r.getX() + (float) r.getWidth() / 2.0f, (float) r.getY() + (float) r.getHeight() / 2.0f - 24.0f);
    g.setColour (p.knobTrack);
    g.drawEllipse (c.x - 30.0f, c.y - 30.0f, 60.0f, 60.0f, 5.0f);
    // The angle comes straight from the clock, so the spinner needs no state of its own and turns
    // once in about 1047 ms. Taking the remainder in double first keeps the float small; a large
    // millisecond count cast directly to float would lose precision and make the motion jerky.
    const float a = (float) std::fmod (0.006 * now, juce::MathConstants<double>::twoPi);
    juce::Path arc;
    // A fixed sweep of 1.9 radians, roughly 109 degrees, starting at the moving angle.
    arc.addCentredArc (c.x, c.y, 30.0f, 30.0f, 0.0f, a, a + 1.9f, true);
    g.setColour (p.accentBlue);
    g.strokePath (arc, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (p.textPrimary);
    g.setFont (bold (16.0f));
    g.drawText (TRANS ("Analysing your voice"), juce::Rectangle<float> (c.x - 200.0f, c.y + 48.0f, 400.0f, 22.0f), J::centred, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.5f));
    g.drawText (TRANS ("Balancing gain, gate and compression"), juce::Rectangle<float> (c.x - 200.0f, c.y + 72.0f, 400.0f, 18.0f), J::centred, true);
}

void CalibrationOverlay::paintFailed (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& p = lookAndFeel.getPalette();
    const juce::Point<float> c ((float) r.getX() + (float) r.getWidth() / 2.0f, (float) r.getY() + (float) r.getHeight() / 2.0f - 44.0f);
    g.setColour (alpha (p.accentAmber, 0x29));
    g.fillEllipse (c.x - 34.0f, c.y - 34.0f, 68.0f, 68.0f);
    g.setColour (p.accentAmber);
    g.fillEllipse (c.x - 22.0f, c.y - 22.0f, 44.0f, 44.0f);
    g.setColour (p.onAccent);
    g.setFont (bold (26.0f));
    g.drawText ("!", juce::Rectangle<float> (c.x - 22.0f, c.y - 22.0f, 44.0f, 44.0f), J::centred, false);
    g.setColour (p.textPrimary);
    g.setFont (bold (17.0f));
    // The result texts go through TRANS here, so result.title and result.detail have to hold the
    // untranslated keys.
    g.drawText (TRANS (result.title), r.getX(), (int) (c.y + 46.0f), r.getWidth(), 24, J::centred, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (13.0f));
    fitted (g, TRANS (result.detail), { r.getX() + 70, (int) (c.y + 76.0f), r.getWidth() - 140, 54 }, J::centredTop, 3, false);
}

//==============================================================================
// Results

juce::String CalibrationOverlay::roomTileText() const
{
    // Signal-to-noise is the low end of the normal voice minus the noise floor: -32 and -58 dB
    // give "26 dB SNR". If the room is louder than the voice the number is negative and gets the
    // proper minus sign.
    return minusSigns (juce::String (juce::roundToInt (result.normalLowDb - result.noiseFloorDb))) + " dB SNR";
}

juce::String CalibrationOverlay::settingsPanelText (int row) const
{
    const auto& s = result.settings;
    const juce::String dot = juce::String ("  ") + juce::String::charToString ((juce::juce_wchar) 0x00B7) + "  ";
    // Row 0 is the input trim, row 1 the gate, and any other index falls through to the
    // compressor. The order has to match the labels array in paintResults.
    if (row == 0)
        return formatDb (s.inputTrimDb, 1, true);
    if (row == 1)
        return formatDb (s.gateThreshDb, 1) + dot + TRANS ("range") + " " + formatDb (s.gateRangeDb, 0);
    // Reads as threshold, ratio and makeup gain, with a ratio of 3 printed as "3.0:1". Makeup
    // carries a plus sign because it is a change in level, while the threshold is an absolute
    // level and has none.
    return formatDb (s.compThreshDb, 1) + dot + juce::String (s.compRatio, 1) + ":1  "
           + juce::String::charToString ((juce::juce_wchar) 0x00B7) + "  " + TRANS ("makeup") + " "
           + formatDb (s.compMakeupDb, 1, true);
}

void CalibrationOverlay::paintLinkCard (juce::Graphics& g, juce::Rectangle<int> card, juce::Colour accent, int icon,
                                        const juce::String& title, const juce::String& description, bool badge,
                                        bool hovered, int descriptionLines)
{
    const auto& p = lookAndFeel.getPalette();
    const auto cf = card.toFloat();
    // Hovering tints the background 10% towards the accent on dark themes and 6% on light ones.
    // The outline and the chevron change with it, so the whole card reads as one clickable area.
    g.setColour (hovered ? p.cardBgTop.interpolatedWith (accent, p.dark ? 0.10f : 0.06f) : p.cardBgTop);
    g.fillRoundedRectangle (cf, 10.0f);
    g.setColour (hovered ? alpha (accent, 0xA6) : p.cardBorder);
    g.drawRoundedRectangle (cf.reduced (0.5f), 10.0f, 1.0f);
    const juce::Rectangle<float> circle (cf.getX() + 14.0f, cf.getCentreY() - 15.0f, 30.0f, 30.0f);
    g.setColour (alpha (accent, 0x24));
    g.fillEllipse (circle);
    // The icon arrives as an int and is cast back to the enum, so the compiler won't catch a wrong
    // number. Callers should pass StudioIcons values.
    StudioIcons::draw (g, (StudioIcons::Id) icon, circle.withSizeKeepingCentre (15.0f, 15.0f), accent, 1.9f);

    const int tx = card.getX() + 58;
    // The text column begins after the 30 px circle and its 14 px margins (58 in all) and ends 40
    // px before the right edge, which leaves room for the chevron. The width can't go below zero
    // on a narrow card.
    const int tw = juce::jmax (0, card.getRight() - 40 - tx);
    const int half = card.getHeight() / 2;
    g.setColour (p.textPrimary);
    g.setFont (bold (13.5f));
    const juce::Rectangle<int> titleBox (tx, card.getY() + 7, tw, half - 7);
    g.drawText (title, titleBox, J::centredLeft, true);
    if (badge)
    {
        const auto text = TRANS ("Optional");
        // The title is measured in the same bold 13.5 font it was drawn with, because the badge
        // sits 8 px after its end. If one font changes, the other must too. A title cut off at the
        // column width counts as that width.
        const int titleW = ModernLookAndFeel::textWidth (bold (13.5f), title);
        const int bw = ModernLookAndFeel::textWidth (bold (10.0f), text) + 14;
        const juce::Rectangle<float> pill ((float) (tx + juce::jmin (titleW, tw) + 8), (float) titleBox.getCentreY() - 8.0f, (float) bw, 16.0f);
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (pill, 8.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (pill.reduced (0.5f), 8.0f, 1.0f);
        g.setColour (p.textMuted);
        g.setFont (bold (10.0f));
        g.drawText (text, pill, J::centred, false);
    }
    g.setColour (p.textSecondary);
    g.setFont (plain (12.0f));
    fitted (g, description, { tx, card.getY() + half, tw, card.getHeight() - half - 2 }, J::topLeft, descriptionLines, true);

    StudioIcons::draw (g, StudioIcons::chevronRight,
                       { (float) card.getRight() - 30.0f, cf.getCentreY() - 8.0f, 16.0f, 16.0f },
                       hovered ? accent : p.textMuted, 2.0f);
}

void CalibrationOverlay::paintResults (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto& p = lookAndFeel.getPalette();
    auto rr = area;
    // Just a verdict of 2, the red one, changes the heading. Amber verdicts still count as a
    // usable result and show in their own tiles.
    const bool problem = result.noiseVerdict == 2 || result.levelVerdict == 2 || result.clipVerdict == 2;
    g.setColour (p.textPrimary);
    g.setFont (bold (17.0f));
    g.drawText (TRANS (problem ? "Almost there" : "You're all set"), take (rr, 24), J::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.5f));
    g.drawText (TRANS (showingAfter ? "New settings are live - sing now and compare with Before."
                                    : "Playing your previous settings - switch to After to compare."),
                take (rr, 18), J::centredLeft, true);
    take (rr, 12);

    auto tileRow = take (rr, 86);
    // Four tiles share the width that remains after three 10 px gaps, so a 630 px row gives 150 px
    // each.
    const int tileW = (tileRow.getWidth() - 30) / 4;
    // Label is a translation key, while value and detail are finished text. The colour is used for
    // both the stripe at the left and the detail line.
    struct Tile { const char* label; juce::String value; juce::String detail; juce::Colour colour; };
    const Tile tiles[4] = {
        { "ROOM", roomTileText(),
          TRANS (result.noiseText), verdictColour (p, result.noiseVerdict) },
        { "VOICE", formatDb (result.normalVoiceDb, 1) + "FS", TRANS (result.levelText), verdictColour (p, result.levelVerdict) },
        { "PEAK", formatDb (result.peakDb, 1) + "FS", TRANS (result.clipText), verdictColour (p, result.clipVerdict) },
        { "DYNAMICS", TRANS ("%n% dB range").replace ("%n%", juce::String (juce::roundToInt (juce::jmax (0.0f, result.loudVoiceDb - result.normalVoiceDb)))),
          TRANS (result.dynamicsText), p.accentBlue },
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto tile = tileRow.removeFromLeft (juce::jmin (tileW, tileRow.getWidth()));
        tileRow.removeFromLeft (juce::jmin (10, tileRow.getWidth()));
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (tile.toFloat(), 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (tile.toFloat().reduced (0.5f), 10.0f, 1.0f);
        g.setColour (tiles[i].colour);
        g.fillRoundedRectangle ((float) tile.getX(), (float) tile.getY() + 12.0f, 3.0f, (float) juce::jmax (0, tile.getHeight() - 24), 1.5f);
        auto inner = tile.reduced (14, 10);
        g.setColour (p.textMuted);
        g.setFont (bold (10.0f));
        g.drawText (TRANS (tiles[i].label), take (inner, 14), J::centredLeft, true);
        g.setColour (p.textPrimary);
        g.setFont (bold (15.5f));
        fitted (g, tiles[i].value, take (inner, 24), J::centredLeft, 1, false);
        g.setColour (tiles[i].colour);
        g.setFont (bold (11.0f));
        fitted (g, tiles[i].detail, inner, J::topLeft, 2, false);
    }

    take (rr, 12);
    const auto panel = take (rr, settingsPanelHeight());
    g.setColour (p.cardBgBottom);
    g.fillRoundedRectangle (panel.toFloat(), 10.0f);
    {
        auto inner = panel.reduced (16, 8);
        const int rowH = inner.getHeight() / 3;
        const char* labels[3] = { "Input trim", "Noise gate", "Compressor" };
        for (int i = 0; i < 3; ++i)
        {
            // The last row takes whatever is left, which absorbs the remainder of the integer
            // division: an inner height of 76 splits into 25, 25 and 26.
            const auto row = i < 2 ? inner.removeFromTop (rowH) : inner;
            g.setColour (p.textSecondary);
            g.setFont (plain (12.5f));
            g.drawText (TRANS (labels[i]), row, J::centredLeft, true);
            // The values are dimmed while the previous settings are playing, because the panel
            // shows the new settings in both cases.
            g.setColour (showingAfter ? p.textPrimary : p.textMuted);
            g.setFont (bold (12.5f));
            g.drawText (settingsPanelText (i), row, J::centredRight, true);
            if (i < 2)
            {
                g.setColour (p.sectionBorder);
                g.fillRect (row.getX(), row.getBottom() - 1, row.getWidth(), 1);
            }
        }
    }

    if (result.adviceText.isNotEmpty())
    {
        // Gap and box are taken out of the layout only when there is advice, so the link cards
        // below move down by 54 px when it shows.
        take (rr, 10);
        const auto box = take (rr, 44);
        g.setColour (alpha (p.accentAmber, 0x24));
        g.fillRoundedRectangle (box.toFloat(), 10.0f);
        const juce::Rectangle<float> dot ((float) box.getX() + 12.0f, (float) box.getCentreY() - 10.0f, 20.0f, 20.0f);
        g.setColour (p.accentAmber);
        g.fillEllipse (dot);
        g.setColour (p.onAccent);
        g.setFont (bold (13.0f));
        g.drawText ("!", dot, J::centred, false);
        g.setColour (p.textPrimary);
        g.setFont (plain (12.0f));
        fitted (g, TRANS (result.adviceText), box.withTrimmedLeft (46).reduced (0, 4), J::centredLeft, 2, false);
    }

    take (rr, 12);
    // The rectangle is kept in a member because the card's position depends on the layout above it
    // and is known only after that has been worked out. It is refreshed every time the results are
    // painted.
    voiceRangeLinkBounds = take (rr, 52);
    paintLinkCard (g, voiceRangeLinkBounds, p.accentGreen, StudioIcons::audioLines, TRANS ("Measure your voice range"),
                   TRANS ("Keeps these mic settings, then sing a few lines on the Tune page for a beat key that suits you"),
                   true, voiceRangeLinkHovered, 1);

    if (isSpeakerMode())
    {
        take (rr, 8);
        howlTestLinkBounds = take (rr, 52);
        paintLinkCard (g, howlTestLinkBounds, p.accentCyan, StudioIcons::speaker, TRANS ("Feedback test for speakers"),
                       TRANS ("Keeps these mic settings, then finds where your speakers start to howl and blocks those spots"),
                       false, howlTestLinkHovered, 2);
    }
    else
    {
        // Clearing the rectangle outside speaker mode keeps an old position from lingering for a
        // card that is no longer drawn.
        howlTestLinkBounds = {};
    }

    // Live gate and compressor readout beside Before/After (in wizard coordinates), kept
    // clear of the buttons on the right of the row.
    const auto after = afterButton.getBounds();
    // Saved before the clip is narrowed, so the restriction ends with this method and doesn't cut
    // off the footer line and the border that paint still has to draw.
    juce::Graphics::ScopedSaveState keepClip (g);
    if (secondaryButton.isVisible())
        g.reduceClipRegion (0, 0, juce::jmax (0, secondaryButton.getX() - 6), getHeight());
    const float x0 = (float) after.getRight();
    const float cy = (float) after.getCentreY();
    // Gate level and gain reduction are read from the host at paint time, so the readout is only
    // as current as the last repaint.
    const bool gateOpen = host->gateLevel() > 0.5f;
    g.setColour (gateOpen ? p.accentGreen : p.textMuted);
    g.fillEllipse (x0 + 16.0f, cy - 4.0f, 8.0f, 8.0f);
    g.setColour (p.textSecondary);
    g.setFont (bold (11.5f));
    g.drawText (TRANS (gateOpen ? "Gate open" : "Gate closed"), juce::Rectangle<float> (x0 + 30.0f, cy - 8.0f, 80.0f, 16.0f), J::centredLeft, true);
    const juce::Rectangle<float> meter (x0 + 112.0f, cy - 3.0f, 60.0f, 6.0f);
    g.setColour (p.knobTrack);
    g.fillRoundedRectangle (meter, 3.0f);
    const float reduction = host->compReductionDb();
    if (reduction > 0.0f)
    {
        g.setColour (p.accentAmber);
        // A reduction of 12 dB fills the 60 px meter, so 6 dB fills 30 px and anything above 12
        // stays full.
        g.fillRoundedRectangle (meter.withWidth (60.0f * juce::jmin (1.0f, reduction / 12.0f)), 3.0f);
    }
    g.setColour (p.textMuted);
    g.setFont (bold (10.5f));
    g.drawText ("GR", juce::Rectangle<float> (x0 + 178.0f, cy - 8.0f, 38.0f, 16.0f), J::centredLeft, false);
}

//==============================================================================
// Howl test screens

void CalibrationOverlay::paintChips (juce::Graphics& g, juce::Rectangle<int> row)
{
    const auto& p = lookAndFeel.getPalette();
    g.setFont (bold (11.5f));
    // Chips are laid out from left to right in the order of ringNotches, and each one takes its
    // width out of the row. Inactive entries use no space.
    for (const auto& n : ringNotches)
    {
        if (! n.active)
            continue;
        const auto text = formatHz (n.hz) + "  " + formatDb (n.depthDb, 0);
        // Ten pixels of padding on each side of the text, capped at what is left of the row. The
        // last chip that fits partly is therefore narrowed and its text shortened.
        const int cw = juce::jmin (row.getWidth(), ModernLookAndFeel::textWidth (bold (11.5f), text) + 20);
        const auto chip = row.removeFromLeft (cw);
        row.removeFromLeft (juce::jmin (row.getWidth(), 6));
        // Once the row is used up the remaining chips have zero width and are skipped.
        if (chip.getWidth() <= 0)
            continue;
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (chip.toFloat(), 13.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (chip.toFloat().reduced (0.5f), 13.0f, 1.0f);
        g.setColour (p.textPrimary);
        g.drawText (text, chip, J::centred, true);
    }
}

void CalibrationOverlay::paintRingIntro (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& p = lookAndFeel.getPalette();
    auto area = r.reduced (0, 8);
    g.setColour (p.textPrimary);
    g.setFont (bold (15.0f));
    g.drawText (TRANS ("Feedback test: about 20 seconds"), take (area, 24), J::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.5f));
    // Text on this screen is drawn without squeezing, so a long translation has to fit by wrapping
    // onto the second line.
    fitted (g, TRANS ("Zorva raises the voice level step by step until the speakers start to howl, blocks each spot it finds, and tells you how much room you have."),
            take (area, 36), J::topLeft, 2, true);
    take (area, 10);
    for (int n = 0; n < 3; ++n)
    {
        const auto row = take (area, 48);
        take (area, 8);
        numberedRow (g, p, row, n + 1, 26.0f, 12.5f, p.accentCyan);
        g.setColour (p.textPrimary);
        g.setFont (plain (12.5f));
        fitted (g, TRANS (kRingIntroRows[n]), { row.getX() + 54, row.getY() + 4, row.getWidth() - 68, row.getHeight() - 8 },
                J::centredLeft, 2, true);
    }
    take (area, 4);
    const auto box = take (area, 52);
    g.setColour (alpha (p.accentAmber, p.dark ? 0x24 : 0x1A));
    g.fillRoundedRectangle (box.toFloat(), 10.0f);
    StudioIcons::draw (g, StudioIcons::triangleAlert, { (float) box.getX() + 14.0f, (float) box.getCentreY() - 9.0f, 18.0f, 18.0f },
                       p.accentAmber, 1.8f);
    g.setColour (p.textPrimary);
    g.setFont (plain (12.0f));
    // The minus sign is replaced after translation, over the whole sentence. A translation with a
    // hyphenated word would have that hyphen changed as well.
    fitted (g, minusSigns (TRANS ("You will hear short howls, kept under -12 dBFS. Press Stop or Esc at any time. Background music is paused during the test.")),
            { box.getX() + 48, box.getY() + 4, box.getWidth() - 62, box.getHeight() - 8 }, J::centredLeft, 3, true);
}

juce::String CalibrationOverlay::remainingText() const
{
    // Rounded up, so 12.3 s into the test it says 8 s more. The 20 s limit also appears in the
    // step indicator and in the gauge of the running screen, and all three have to agree.
    return TRANS ("At most %n% s more").replace ("%n%", juce::String (juce::jmax ((int) std::ceil (20.0 - ringElapsed), 0)));
}

void CalibrationOverlay::paintRingRunning (juce::Graphics& g, juce::Rectangle<int> r, double now)
{
    const auto& p = lookAndFeel.getPalette();
    const int w = r.getWidth(), h = r.getHeight();
    // Scales a test gain of -12 to +12 dB onto 0 to 1, so 0 dB sits at 0.5. It drives the glow,
    // while the ring itself shows elapsed time.
    const float q = juce::jlimit (0.0f, 1.0f, (ringGainDb + 12.0f) / 24.0f);
    auto col = paintGauge (g, r, 70, 80, (float) juce::jlimit (0.0, 1.0, ringElapsed / 20.0), q, 0.14f, p.accentCyan,
                           formatDb (ringGainDb, 0, true).upToFirstOccurrenceOf (" ", false, false), "dB",
                           TRANS ("test gain"), 120.0f);
    paintStatusPill (g, col, p.accentCyan, TRANS ("MEASURING"), now);

    take (col, 10);
    g.setColour (p.textPrimary);
    g.setFont (bold (19.0f));
    g.drawText (TRANS ("Stay quiet"), take (col, 28), J::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (13.0f));
    // The message about a blocked howl needs both a frequency to name and at least one counted
    // howl. Until then the text describes the rising level.
    const auto line = displayRingHz > 0.0f && ringCount > 0
                          ? TRANS ("Blocked a howl at %hz%. Going on a little more quietly.").replace ("%hz%", formatHz (displayRingHz))
                          : TRANS ("Raising the voice level step by step.");
    fitted (g, line, take (col, 40), J::topLeft, 2, true);
    take (col, 8);
    g.setColour (p.textMuted);
    g.setFont (bold (10.5f));
    g.drawText (TRANS ("SPOTS BLOCKED: %n% OF 4").replace ("%n%", juce::String (usedNotchCount())), take (col, 16), J::centredLeft, true);
    paintChips (g, take (col, 26));

    g.setColour (p.textMuted);
    g.setFont (plain (11.5f));
    g.drawText (remainingText(), r.getX(), r.getY() + h - 54, w, 16, J::centredLeft, true);
}

CalibrationOverlay::RingVerdict CalibrationOverlay::ringVerdict() const
{
    const float f = firstRingGainDb, m = maxRingGainDb;
    RingVerdict v;
    // NaN marks a gain that was not measured. The highest gain reached is preferred; without it, 1
    // dB below the first howl is used, so a first howl at +5 dB gives 4 dB of room. With neither
    // value the room is 0.
    v.room = ! std::isnan (m) ? m : ! std::isnan (f) ? f - 1.0f : 0.0f;
    const auto n = juce::String (juce::roundToInt (v.room));
    // End reason 5 is an early stop. It is excluded because a run that was cut short says nothing
    // about the louder steps it did not reach. This test has to come before the thresholds below,
    // which look at the room alone.
    if (std::isnan (f) && ringEndReason != 5)
    {
        v.title = TRANS ("No howl at all");
        v.body = TRANS ("Even 12 dB louder the speakers did not howl. The current volume is safe.");
        v.colour = 0;
    }
    else if (v.room >= 6.0f)
    {
        v.title = TRANS ("Safe");
        v.body = TRANS ("About %n% dB of room before the speakers howl.").replace ("%n%", n);
        v.colour = 0;
    }
    else if (v.room >= 3.0f)
    {
        v.title = TRANS ("Fine, but at the limit");
        v.body = TRANS ("About %n% dB of room left. Don't turn the speakers up any further.").replace ("%n%", n);
        v.colour = 1;
    }
    else if (v.room >= 0.0f)
    {
        v.title = TRANS ("Close to howling");
        v.body = TRANS ("Turn the speakers down, put them in front of you and point them away from the mic, then measure again.");
        v.colour = 2;
    }
    else
    {
        v.title = TRANS ("The speakers are too loud");
        v.body = TRANS ("At today's level they howl. Turn them down by at least %n% dB, put them in front of you and point them away from the mic, then measure again.")
                     .replace ("%n%", juce::String (juce::roundToInt (-v.room)));
        // Negative room is turned around for the text, so -4 dB asks for the speakers to come down
        // by 4 dB. The colour is the index that verdictColour expects, not a colour value.
        v.colour = 2;
    }
    return v;
}

void CalibrationOverlay::paintRingResult (juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto& p = lookAndFeel.getPalette();
    const auto v = ringVerdict();
    const auto colour = verdictColour (p, v.colour);
    auto area = r;
    g.setColour (p.textPrimary);
    g.setFont (bold (17.0f));
    g.drawText (v.title, take (area, 24), J::centredLeft, true);
    g.setColour (p.textSecondary);
    g.setFont (plain (12.5f));
    fitted (g, v.body, take (area, 36), J::topLeft, 2, true);
    take (area, 8);

    const float f = firstRingGainDb, m = maxRingGainDb;
    // Stopping before any howl leaves no measured limit, so the first tile shows a dash instead of
    // a figure that would look like a result.
    const bool stoppedBeforeHowl = ringEndReason == 5 && std::isnan (f);
    struct Tile { const char* label; juce::String value; const char* caption; juce::Colour colour; };
    const Tile tiles[3] = {
        { "ROOM BEFORE HOWLING", stoppedBeforeHowl ? juce::String::charToString ((juce::juce_wchar) 0x2014) : formatDb (juce::jmin (12.0f, v.room), 0, true),
          "above today's level", colour },
        { "WON BY THE NOTCHES", formatDb (! std::isnan (m) && ! std::isnan (f) ? juce::jmax (m - f, 0.0f) : 0.0f, 0, true),
          "extra level before howling", p.accentCyan },
        { "SPOTS BLOCKED", juce::String (usedNotchCount()) + " / 4", "fixed notches, kept with the session", p.accentBlue },
    };
    auto row = take (area, 92);
    const int tileW = (r.getWidth() - 20) / 3;
    for (const auto& t : tiles)
    {
        const auto tile = row.removeFromLeft (juce::jmin (tileW, row.getWidth()));
        row.removeFromLeft (juce::jmin (10, row.getWidth()));
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (tile.toFloat(), 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (tile.toFloat().reduced (0.5f), 10.0f, 1.0f);
        auto inner = tile.reduced (14, 0).withTrimmedTop (10).withTrimmedBottom (10);
        g.setColour (p.textMuted);
        g.setFont (bold (10.0f));
        fitted (g, TRANS (t.label), take (inner, 14), J::centredLeft, 1, true);
        g.setColour (t.colour);
        g.setFont (bold (19.0f));
        g.drawText (t.value, take (inner, 28), J::centredLeft, true);
        g.setColour (p.textSecondary);
        g.setFont (plain (11.0f));
        fitted (g, TRANS (t.caption), inner, J::topLeft, 2, true);
    }

    take (area, 12);
    // The heading, the chips and the gap after them take up space only when a notch is in use, so
    // the note below moves up otherwise.
    if (usedNotchCount() > 0)
    {
        g.setColour (p.textMuted);
        g.setFont (bold (10.5f));
        g.drawText (TRANS ("BLOCKED SPOTS"), take (area, 16), J::centredLeft, true);
        paintChips (g, take (area, 26));
        take (area, 12);
    }

    // Reasons 1, 3 and 5 have an explanation. Any other reason leaves the pointer null and no box
    // is drawn.
    const char* note = ringEndReason == 1 ? "All 4 spots are used and a new one started to howl: this is as far as blocking goes."
                     : ringEndReason == 3 ? "Several spots howled at once: where the speakers and mic stand matters more than blocking spots."
                     : ringEndReason == 5 ? "Stopped early: the result covers what was measured so far."
                                          : nullptr;
    if (note != nullptr)
    {
        const auto box = take (area, 48);
        g.setColour (alpha (p.accentAmber, p.dark ? 0x24 : 0x1A));
        g.fillRoundedRectangle (box.toFloat(), 10.0f);
        StudioIcons::draw (g, StudioIcons::circleInfo, { (float) box.getX() + 14.0f, (float) box.getCentreY() - 9.0f, 18.0f, 18.0f },
                           p.accentAmber, 1.8f);
        g.setColour (p.textPrimary);
        g.setFont (plain (12.0f));
        fitted (g, TRANS (note), { box.getX() + 48, box.getY() + 4, box.getWidth() - 62, box.getHeight() - 8 }, J::centredLeft, 2, true);
    }
}
