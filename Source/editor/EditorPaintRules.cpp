/*
 * Turns the main window's state into colours, texts and boxes to paint. The functions take their
 * whole input as arguments and keep no state between calls; what must last from one paint to the
 * next, the limiter's hold and the banner's clock, goes back to the caller, who passes it in
 * again. The status bar texts are built in layers: deviceLineTexts picks the segments, and
 * fitStatusLine decides from their measured widths how many show. Rounding for display goes
 * through roundHalfAway, so labels, balance targets and knob steps agree on halves.
 */
#include "editor/EditorPaintRules.h"
#include "dsp/Scales.h"
#include "presets/MusicEqProfiles.h"
#include <cmath>

namespace editorpaint
{
int roundHalfAway (double value) noexcept
{
    // In single precision, where 0.49999997 lifts a half to the next whole number but
    // leaves anything below a half where it is.
    const auto v = (float) value;
    // The cast cuts towards zero, so the offset takes the sign of the value. The narrowing to
    // float also absorbs tiny division errors: 3.4999999999 becomes 3.5 and rounds to 4. The
    // result must fit an int.
    return (int) (v + (v >= 0.0f ? 0.49999997f : -0.49999997f));
}

juce::Colour atAlpha (juce::Colour colour, float alpha) noexcept
{
    if (alpha <= 0.0f)
        return colour.withAlpha ((juce::uint8) 0);
    if (alpha >= 1.0f)
        return colour.withAlpha ((juce::uint8) 255);
    // The two tests above keep the byte from wrapping. An alpha of 0.5 gives 127.5, which rounds
    // to 128.
    return colour.withAlpha ((juce::uint8) roundHalfAway (255.0 * alpha));
}

//==============================================================================
int meterLitCount (float level) noexcept
{
    // Written as a negated comparison so that a NaN level also lights nothing.
    if (! (level > 0.0f))
        return 0;
    // Rounding up lets the faintest positive level light one segment; 0.51 gives 10.2 and lights
    // 11.
    return (int) std::ceil (juce::jmin (level, 1.0f) * 20.0f);
}

juce::Colour meterSegmentColour (const StudioThemePalette& p, int segment, int lit, juce::Colour meterColour) noexcept
{
    // Tested first, so an unlit segment is never tinted by its zone. Segments count from 0: with
    // 16 lit, segments 0 to 15 are on and 15 is the only green one.
    if (segment >= lit)
        return p.meterOff;
    if (segment >= 18)
        return p.accentAmber;
    if (segment >= 15)
        return p.accentGreen;
    return meterColour;
}

//==============================================================================
juce::Colour versionChipColour (const StudioThemePalette& p, bool updateRequired, bool darkTheme) noexcept
{
    if (updateRequired)
        return p.hue.rose;
    return darkTheme ? p.hue.amber : p.cautionDeep;
}

VersionChipBoxes versionChipBoxes (juce::Rectangle<int> chip, bool updateAvailable) noexcept
{
    const int x = chip.getX() + 5;
    int tw = juce::jmax (chip.getWidth() - 10, 0);
    VersionChipBoxes boxes;
    if (updateAvailable)
    {
        // On a narrow chip the text gives up only the width it has, and the 12 px icon is centred
        // on that strip. A chip at x 0, 16 wide, leaves 6 px from x 5: the icon starts at 2 and
        // the text box is 0 wide. At 60 wide the icon starts at 43 and the text keeps 38.
        const int s = juce::jmin (tw, 12);
        boxes.icon = { x + tw - s - (12 - s) / 2, chip.getY() + (chip.getHeight() - 12) / 2, 12, 12 };
        tw -= s;
    }
    boxes.text = { x, chip.getY(), tw, chip.getHeight() };
    return boxes;
}

juce::String unreadBadgeText (int count)
{
    if (count <= 0)
        return {};
    return count >= 10 ? juce::String ("9+") : juce::String (count);
}

juce::String headerButtonLabel (int areaWidth, const juce::String& label)
{
    return areaWidth >= 29 ? label : juce::String();
}

//==============================================================================
juce::Colour healthDotColour (const StudioThemePalette& p, const HealthInputs& in) noexcept
{
    // The order of the tests is the priority, so moving one changes which problem the dot reports.
    if (! in.deviceOpen)
        return in.starting ? p.accentAmber : p.accentRed;
    if (in.musicSeverity == 2)
        return p.accentRed;
    // A warning counts only while the capture state is 1; with another state it falls through to
    // the rules below.
    if (in.musicSeverity == 1 && in.musicCaptureState == 1)
        return p.accentAmber;
    if (in.selfCaptureGuard)
        return p.accentAmber;
    if (in.mixOutNamed && ! in.mixOutRunning)
        return p.accentRed;
    if (in.outputIsSpeakers)
        return p.accentAmber;
    return p.accentGreen;
}

juce::String sampleRateText (double sampleRate)
{
    return juce::String (roundHalfAway (sampleRate / 1000.0)) + " kHz";
}

juce::String bufferText (int bufferSize, double sampleRate)
{
    // The test avoids a division by zero. 256 samples at 48000 Hz give 5.33, shown as 5.3.
    const juce::String latency = sampleRate > 0.0 ? juce::String ((double) bufferSize * 1000.0 / sampleRate, 1)
                                                  : juce::String ("2.6");
    return juce::String (bufferSize) + " spls (~" + latency + " ms)";
}

juce::String inputText (int channelMode, int detectedInput)
{
    if (channelMode == 1)
        return "In 1";
    if (channelMode == 2)
        return "In 2";
    // Both inputs carry a voice (1), or the same signal arrives on both (4).
    const char* detected = (detectedInput == 1 || detectedInput == 4) ? "In 1+2" : detectedInput == 3 ? "In 2" : "In 1";
    return juce::String ("Auto: ") + detected;
}

// The order matters to fitStatusLine, which drops segments from the end and squeezes only the
// first.
std::array<juce::String, 4> statusSegmentTexts (const juce::String& typeName, const juce::String& inputName,
                                                double sampleRate, int bufferSize, int channelMode, int detectedInput)
{
    // Before a device is open there is no type to name: the input alone, with no stray colon.
    return { typeName.isEmpty() ? inputName : typeName + ": " + inputName, sampleRateText (sampleRate), bufferText (bufferSize, sampleRate),
             inputText (channelMode, detectedInput) };
}

DeviceLine deviceLineTexts (bool open, bool starting, const juce::String& typeName, const juce::String& inputName,
                            double sampleRate, int bufferSize, int channelMode, int detectedInput)
{
    if (open)
        return { statusSegmentTexts (typeName, inputName, sampleRate, bufferSize, channelMode, detectedInput), 4 };
    return { { starting ? TRANS ("Starting the sound...") : TRANS ("No sound device is open"), {}, {}, {} }, 1 };
}

juce::String musicEqText (bool on, const juce::String& profileId, bool edited)
{
    juce::String state;
    // The edited mark is added only to a profile that was found; an unknown id reads as custom
    // whether edited or not.
    if (! on)
        state = TRANS ("Off");
    else if (const auto* profile = vocaldsp::musiceqprofiles::find (profileId))
        state = juce::translate (juce::String (profile->name)) + (edited ? juce::String::fromUTF8 (" \xc2\xb7 ") + TRANS ("edited") : juce::String());
    else
        state = TRANS ("Custom");
    return TRANS ("Music EQ") + ": " + state;
}

int musicEqChoice (int avail, int fullWidth, int shortWidth, int need) noexcept
{
    // 46 px are set aside besides the text. With avail 400, widths 120 and 60 and a need of 250,
    // the full text leaves 234, too little, while the short one leaves 294, so the result is 1.
    if (avail - 46 - fullWidth >= need)
        return 0;
    if (avail - 46 - shortWidth >= need)
        return 1;
    return -1;
}

StatusLineFit fitStatusLine (int room, const std::array<int, 4>& widths, const std::function<int (int)>& linesAt, int maxCount)
{
    // Tries the largest count first, and for each count one row before two, so squeezing segment 0
    // is preferred to losing a segment. Limiting the start to 1 to 4 keeps the index inside
    // widths.
    for (int n = juce::jlimit (1, 4, maxCount); n >= 1; --n)
    {
        int rest = 0;
        for (int i = 1; i < n; ++i)
            rest += widths[(size_t) i];
        // What is left for segment 0 after the others and 17 px per gap. Room 300 with widths 120,
        // 60, 110, 50 leaves 35 for four segments, too little; three leave 102, which is used on
        // two rows if the text wraps into 90 px; otherwise two leave 229 and segment 0 gets its
        // full 120 on one row.
        const int s0 = room + 6 - rest - 17 * (n - 1);
        if (s0 >= widths[0])
            return { n, widths[0], 20 };
        // Subtracts the 12 px that widths include beyond the text, so linesAt gets the bare text
        // width. Without a linesAt function the two-row form is not tried here.
        if (s0 >= 53 && linesAt != nullptr && linesAt (s0 - 12) <= 2)
            return { n, s0, 28 };
    }
    // Not even one segment fits by the rules above: segment 0 takes whatever is left, never a
    // negative width.
    return { 1, juce::jmax (room + 6, 0), 28 };
}

LimiterFace limiterStep (float previousHold, float reductionDb)
{
    LimiterFace face;
    // The caller must pass this hold back as previousHold at the next paint. A hold of 4 with a
    // reduction of 1 becomes 3.4: strength is capped at 1, the fill alpha is 0.52 and the text
    // reads "-3.4 dB".
    face.hold = juce::jmax (reductionDb, previousHold * 0.85f);
    face.strength = juce::jlimit (0.0f, 1.0f, (face.hold - 0.2f) / 3.0f);
    if (face.strength > 0.0f)
    {
        face.fillAlpha = 0.22f + 0.3f * face.strength;
        face.text = "-" + juce::String (face.hold, 1) + " dB";
    }
    else
    {
        face.text = "LIMIT";
    }
    return face;
}

juce::String keyAndScaleName (int key, int scale)
{
    juce::String scaleName;
    // Numbered from 0, one below the scale ids musicKeyChip takes; 5 is the custom scale and 6
    // harmonic minor. An unknown number leaves the note name alone.
    switch (scale)
    {
        case 0: scaleName = TRANS ("Major"); break;
        case 1: scaleName = TRANS ("Minor"); break;
        case 2: scaleName = TRANS ("Chromatic"); break;
        case 3: scaleName = TRANS ("Major Pentatonic"); break;
        case 4: scaleName = TRANS ("Minor Pentatonic"); break;
        case 5: scaleName = TRANS ("Custom"); break;
        case 6: scaleName = TRANS ("Harmonic Minor"); break;
        default: break;
    }
    const juce::String note (vocaldsp::scales::keyName (key));
    return scaleName.isEmpty() ? note : note + " " + scaleName;
}

juce::String aiKeyStatusText (bool found, int key, int scale, float confidence, float progress)
{
    // Confidence and progress are fractions, so 0.87 shows as 87%. Until a key is found, key,
    // scale and confidence are ignored.
    if (found)
        return "AI: " + keyAndScaleName (key, scale) + "  " + juce::String (roundHalfAway (100.0 * confidence)) + "%";
    return TRANS ("AI: listening...") + " " + juce::String (roundHalfAway (100.0 * progress)) + "%";
}

//==============================================================================
int stemCount (int stemMask) noexcept
{
    int n = 1;
    // Bit 0 is skipped because the starting 1 already counts the mix. A mask with bits 0, 1 and 3
    // set gives 3.
    for (int bit = 1; bit <= 3; ++bit)
        if ((stemMask >> bit) & 1)
            ++n;
    return n;
}

PulseFace recordPulse (double seconds) noexcept
{
    // The phase within the current second, from 0 up to 1. At 2.25 s it is 0.25 and s is 0.5,
    // giving a ring radius of 5.75 and a core radius of 3.3. The cosine returns to its start at
    // the wrap, so the core does not jump.
    const double p = seconds - std::floor (seconds);
    const double s = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * p);
    PulseFace face;
    face.ringRadius = (float) (4.0 + 7.0 * p);
    face.ringAlpha = (float) ((1.0 - p) * 0.55);
    face.glowAlpha = (float) (0.18 + 0.22 * s);
    face.coreRadius = (float) (2.6 + 1.4 * s);
    face.coreBrighten = (float) (0.25 * s);
    return face;
}

//==============================================================================
MusicKeyChip musicKeyChip (int keyId, int scaleId, int transpose, bool present) noexcept
{
    MusicKeyChip chip;
    // Scale ids start at 1: 3 is chromatic and 6 custom in keyAndScaleName's numbering plus one.
    chip.originalKey = scaleId == 3 || scaleId == 6;
    chip.highlighted = transpose != 0 && present;
    // Takes a heard transpose back out to name the key before it. The result is not wrapped to
    // 0..11: key id 1 with a transpose of 2 gives -2.
    chip.key = keyId - 1 - (present ? transpose : 0);
    chip.scale = scaleId - 1;
    chip.suffixSteps = transpose;
    return chip;
}

BannerParts keyAdviceBanner (juce::Rectangle<int> card, int suggestionWidth, int prefixTextWidth, int nameWidth) noexcept
{
    const int c0 = suggestionWidth > 0 ? suggestionWidth + 33 : 0;
    const int room = card.getWidth() - 24;
    // 69 is the name's 44 px of padding plus the prefix's 25, so the name stays only if the full
    // prefix fits too. With a card 300 wide and texts of 60, 80 and 70, the sum is 312 against a
    // room of 276: the name shrinks to 38, and the prefix then fits exactly at 236 and keeps its
    // text.
    const int nw = nameWidth + prefixTextWidth + c0 + 69 <= room ? nameWidth + 44 : 38;
    const int pw = prefixTextWidth + c0 + nw + 25 <= room ? prefixTextWidth + 25 : 21;
    const int total = pw + nw + c0;
    const int bx = card.getX() + card.getWidth() / 2 - total / 2;
    const int by = card.getY() - 7;
    BannerParts parts;
    parts.prefix = { bx, by, pw, 14 };
    parts.singer = { bx + pw, by, nw, 14 };
    if (c0 > 0)
        parts.suggestion = { bx + pw + nw, by, c0, 14 };
    return parts;
}

void advanceBannerClock (BannerClock& clock, bool available, int steps, int serial, double now) noexcept
{
    if (! available)
    {
        // 32767 marks that no advice is showing, so the next advice fades in as new instead of
        // pulsing as a change. A real step count must never equal it.
        clock.lastSteps = 32767;
        return;
    }
    if (clock.lastSteps == 32767)
    {
        clock.lastSteps = steps;
        clock.lastSerial = serial;
        clock.shownAt = now;
    }
    else if (clock.lastSteps != steps || clock.lastSerial != serial)
    {
        clock.lastSteps = steps;
        clock.lastSerial = serial;
        clock.changedAt = now;
    }
}

//==============================================================================
std::optional<BalanceFix> balanceFixPreview (float balance, float musicVolume, float micVolume) noexcept
{
    // The negated tests also turn away NaN, and the positive volumes keep the logarithms below
    // defined.
    if (! (balance > 9.0f || balance < 3.0f) || ! (musicVolume > 0.0f) || ! (micVolume > 0.0f))
        return std::nullopt;
    const double m = musicVolume, c = micVolume;
    // Aims at a balance of 6, moving at most 6 dB.
    const double needed = juce::jlimit (-6.0, 6.0, 6.0 - (double) balance);
    double music, mic;
    if (needed < 0.0)
    {
        // Raises the music first, up to 100, and takes only the remainder off the mic. Balance 12,
        // music 80, mic 100: 6 dB are needed, 1.94 bring the music to 100, and the other 4.06
        // lower the mic to 63.
        const double up = juce::jmin (juce::jmax (20.0 * std::log10 (100.0 / m), 0.0), -needed);
        music = m * std::pow (10.0, up / 20.0);
        mic = juce::jmax (c * std::pow (10.0, (needed + up) / 20.0), 10.0);
    }
    else
    {
        // The mirror case: the mic rises first, up to 150, and the music gives way by the rest.
        const double up = juce::jmin (juce::jmax (20.0 * std::log10 (150.0 / c), 0.0), needed);
        mic = c * std::pow (10.0, up / 20.0);
        music = m * std::pow (10.0, -(needed - up) / 20.0);
    }
    return BalanceFix { juce::jlimit (1, 100, roundHalfAway (music)), juce::jlimit (1, 150, roundHalfAway (mic)) };
}

KnobValue knobValueLabel (const StudioThemePalette& p, bool enabled, bool hovered, double value,
                          std::optional<int> ghost, juce::Colour knobColour, const char* unit, double step)
{
    if (! enabled)
        return { TRANS ("Off"), p.textMuted };
    const int current = roundHalfAway (value);
    // The target is whole, so it is compared with the value rounded to a whole number; a target of
    // 38 on 37.6 shows no arrow.
    if (ghost.has_value() && *ghost != current)
        return { juce::String::fromUTF8 ("\xe2\x86\x92 ") + juce::String (*ghost) + unit,
                 *ghost > current ? p.accentGreen : p.accentRed };
    return { inlineKnobText (value, step) + unit, hovered ? knobColour.brighter (0.25f) : p.textPrimary };
}

//==============================================================================
TileContent tileContent (juce::Rectangle<int> tile, int nameWidth) noexcept
{
    const float w = (float) tile.getWidth(), h = (float) tile.getHeight();
    const float cx = (float) tile.getX() + w / 2.0f;
    const float ay = (float) tile.getY() + 10.5f, ah = h - 10.5f;
    // The name gets the width left beside the icon, at least 16 px but no more than it needs. A
    // tile at x 0, 100 wide, with a 40 px name has a group of 59: the icon starts at 21 and the
    // name at 40. The name box is 4 px wider than the measured text.
    const int tw = juce::jmin (juce::jmax ((int) std::floor (w - 31.0f), 16), nameWidth);
    const float x0 = (float) roundHalfAway (cx - ((float) tw + 19.0f) / 2.0f);
    TileContent content;
    content.icon = { x0, ay + ah / 2.0f - 6.75f, 13.5f, 13.5f };
    content.name = { roundHalfAway (x0 + 19.0f), roundHalfAway (ay), tw + 4, roundHalfAway (ah) };
    return content;
}

TileContent pageLabelContent (juce::Rectangle<int> label, int textWidth) noexcept
{
    const float w = (float) label.getWidth();
    const float cy = (float) label.getY() + (float) label.getHeight() / 2.0f;
    const int tw = juce::jmin (juce::jmax ((int) std::floor (w - 25.5f), 16), textWidth);
    const float x0 = (float) roundHalfAway ((float) label.getX() + w / 2.0f - ((float) tw + 15.5f) / 2.0f);
    TileContent content;
    content.icon = { x0, cy - 5.5f, 11.0f, 11.0f };
    content.name = { roundHalfAway (x0 + 15.5f), label.getY(), tw + 4, label.getHeight() };
    return content;
}
}

namespace editorpaint
{
bool voiceTileLit (int page, int tile, int mode, int eqPreset) noexcept
{
    // Without this, a tile past the end could match a mode, as tile 6 would match mode 11 on page
    // 1.
    if (tile < 0 || tile > 5)
        return false;
    // Here tiles 1 to 5 stand for modes 6 to 10, and tile 0 lights for mode 0 whatever the EQ
    // preset.
    if (page == 1)
        return tile == 0 ? mode == 0 : mode == tile + 5;
    if (tile == 0)
        return mode == 0 && eqPreset == 0;
    // The EQ preset counts only in mode 0: preset 2 lights tile 2 then, but in mode 4 only tile 4
    // is lit.
    if (tile <= 3)
        return mode == tile || (mode == 0 && eqPreset == tile);
    return mode == tile;
}
}

namespace editorpaint
{
namespace
{
// The decimals a step is written with: none for a whole step, else up to three.
int decimalsOf (double step)
{
    int decimals = 0;
    // The tolerance accepts products that miss a whole number by a rounding error. A step of 0.25
    // goes to 2.5 and 25, so two decimals.
    for (double s = step; decimals < 3 && std::abs (s - std::round (s)) > 1.0e-9; s *= 10.0)
        ++decimals;
    return decimals;
}

double steps (double value, double step)
{
    return step > 0.0 ? value / step : value;
}
} // namespace

juce::String inlineKnobText (double value, double step)
{
    if (! (step > 0.0) || step == 1.0)
        return juce::String (roundHalfAway (value));
    // Rounds the count of steps, not the value: 2.46 in steps of 0.5 is 4.92, so 5 steps and 2.5.
    const double rounded = roundHalfAway (steps (value, step)) * step;
    // A value rounded to zero reads "0", never "-0".
    return rounded == 0.0 ? juce::String ("0") : juce::String (rounded, decimalsOf (step));
}

double wheelKnobValue (double value, int notches, double step)
{
    const double unit = step > 0.0 ? step : 1.0;
    // Snapping first puts an off-step value back on the grid: 37.6 turned by 2 whole steps gives
    // 40, not 39.6.
    return (roundHalfAway (steps (value, unit)) + notches) * unit;
}

double typedKnobValue (const juce::String& text)
{
    auto p = text.getCharPointer();
    const double v = juce::CharacterFunctions::readDoubleValue (p);
    // An infinite or NaN reading becomes 0, so the caller gets a finite number.
    return std::isfinite (v) ? v : 0.0;
}
}
