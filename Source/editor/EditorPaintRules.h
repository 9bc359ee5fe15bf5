#pragma once
// The decisions the main window's painting takes: colours that follow a state, texts
// built from engine values, and the few pieces of geometry that depend on text widths.
// Painting and the tests call the same functions, so what the tests judge is what the
// user sees. Everything here is pure and cheap; message thread or any thread.
#include <juce_graphics/juce_graphics.h>
#include <array>
#include <functional>
#include <optional>

#include "ui/Theme.h"

namespace editorpaint
{
//==============================================================================
// Numbers and colours

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3).
int roundHalfAway (double value) noexcept;

// The colour with its alpha byte set from a fraction: round(255 a), 0 at or below 0,
// 255 at or above 1; red, green and blue kept.
juce::Colour atAlpha (juce::Colour colour, float alpha) noexcept;

// The colour with its alpha byte replaced (0..255).
inline juce::Colour alphaByte (juce::Colour colour, int alpha) noexcept { return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha)); }

//==============================================================================
// Level meters: 20 segments per bar.

// Segments lit by a level: ceil(min(level, 1) x 20); none for a negative level.
int meterLitCount (float level) noexcept;

// The colour of segment i (0 = bottom) with n segments lit: off above n, the top two
// amber, the three below green, the rest in the meter's own colour.
juce::Colour meterSegmentColour (const StudioThemePalette& p, int segment, int lit, juce::Colour meterColour) noexcept;

//==============================================================================
// Header

// The version chip's colour: rose when the update is required, amber on a dark theme,
// the deep caution colour on a light one.
juce::Colour versionChipColour (const StudioThemePalette& p, bool updateRequired, bool darkTheme) noexcept;

// The version chip's text box and, while an update is available, its 12 px arrow icon
// at the right end: the text box gives up the icon's width.
struct VersionChipBoxes
{
    juce::Rectangle<int> text;
    juce::Rectangle<int> icon;   // empty without an update
};
VersionChipBoxes versionChipBoxes (juce::Rectangle<int> chip, bool updateAvailable) noexcept;

// The unread badge: the count for 1 to 9, "9+" from 10 on, nothing for 0 or less.
juce::String unreadBadgeText (int count);

// A header button's label: the label when its area is at least 29 px wide, else none.
juce::String headerButtonLabel (int areaWidth, const juce::String& label);

//==============================================================================
// Status bar

// What the health dot sums up.
struct HealthInputs
{
    bool deviceOpen = false;
    bool starting = false;        // the program is starting: its devices are still to open
    int musicSeverity = 0;        // 0 fine, 1 warning, 2 failure
    int musicCaptureState = 0;    // 0 running, 1 starting, other values failures
    bool selfCaptureGuard = false;
    bool mixOutNamed = false;     // a Mix Out device is chosen
    bool mixOutRunning = false;   // its sink exists and runs
    bool outputIsSpeakers = false;
};

// The health dot's colour: the first rule that applies, a closed device first (amber
// while the program is starting, red after).
juce::Colour healthDotColour (const StudioThemePalette& p, const HealthInputs& in) noexcept;

// "44 kHz" for 44100 Hz (rounded half away from zero).
juce::String sampleRateText (double sampleRate);
// "256 spls (~5.3 ms)"; the latency reads 2.6 while the rate is not positive.
juce::String bufferText (int bufferSize, double sampleRate);
// "In 1" / "In 2" in the fixed modes; "Auto: " + "In 1+2" (both inputs, or the same
// signal on both), "In 2" or "In 1" for the detected input in automatic mode.
juce::String inputText (int channelMode, int detectedInput);

// The four status line segments: device and input, rate, buffer and latency, input.
std::array<juce::String, 4> statusSegmentTexts (const juce::String& typeName, const juce::String& inputName,
                                                double sampleRate, int bufferSize, int channelMode, int detectedInput);

// What the status line's device segments say: with a device open, the four segments of
// statusSegmentTexts; with none, one segment that names no device (a closed device's
// stored names and figures are not what is in use): that the sound is starting while the
// program starts, else that no sound device is open.
struct DeviceLine
{
    std::array<juce::String, 4> texts;
    int count = 4;   // segments that may show: 4, or 1 without a device
};
DeviceLine deviceLineTexts (bool open, bool starting, const juce::String& typeName, const juce::String& inputName,
                            double sampleRate, int bufferSize, int channelMode, int detectedInput);

// The "Music EQ" item's text: translated "Music EQ: Off" while off; otherwise the
// profile's translated name, " · edited" after an edited one, "Custom" for an id no
// profile has.
juce::String musicEqText (bool on, const juce::String& profileId, bool edited);

// Which "Music EQ" text fits in the status line's room: 0 the full text, 1 the short
// one, -1 none. need is the room the status line's segments ask for.
int musicEqChoice (int avail, int fullWidth, int shortWidth, int need) noexcept;

// How many of the four status segments are shown and how segment 0 is sized.
struct StatusLineFit
{
    int count = 1;          // segments 0 .. count - 1
    int firstWidth = 0;     // width of segment 0
    int firstHeight = 20;   // 20 on one row, 28 on two
};

// Fits the status line in room px. widths[i] = ceil(text width of segment i) + 12;
// linesAt (w) is the number of lines segment 0's text takes wrapped at w px. Segments
// are given up from the end; segment 0 squeezes down to 53 px on two rows first. At most
// maxCount segments are shown.
StatusLineFit fitStatusLine (int room, const std::array<int, 4>& widths, const std::function<int (int)>& linesAt, int maxCount = 4);

// The limiter indicator: the held reduction decays by 0.85 per paint and never drops
// below the current reduction; strength is 0 up to 0.2 dB and 1 from 3.2 dB.
struct LimiterFace
{
    float hold = 0.0f;
    float strength = 0.0f;
    float fillAlpha = 0.0f;   // 0.22 + 0.3 x strength while strength > 0
    juce::String text;        // "LIMIT" while neutral, else "-3.2 dB"
};
LimiterFace limiterStep (float previousHold, float reductionDb);

// The AI key chip's text in the status bar.
juce::String aiKeyStatusText (bool found, int key, int scale, float confidence, float progress);

// The display name of a key (0..11, C first) and a scale (0 "Major", 1 "Minor", 6 "Custom", ...).
juce::String keyAndScaleName (int key, int scale);

//==============================================================================
// Footer

// The number of stems a take records: the mix always, plus one per set bit among
// bits 1 to 3 of the stem mask; 1 to 4.
int stemCount (int stemMask) noexcept;

// The recording pulse at time t seconds: a ring that widens and fades once a second and
// a core that breathes.
struct PulseFace
{
    float ringRadius = 4.0f, ringAlpha = 0.55f;
    float glowAlpha = 0.4f;
    float coreRadius = 4.0f, coreBrighten = 0.25f;
};
PulseFace recordPulse (double seconds) noexcept;

//==============================================================================
// Preset row

// The voice counts as heard above 75 Hz.
inline bool voiceHeard (float pitchHz) noexcept { return pitchHz > 75.0f; }

// The music key chip: the key it names (or "Original key"), the suffix and the tint.
struct MusicKeyChip
{
    bool originalKey = false;   // "Original key" (chromatic or custom scale)
    int key = 0, scale = 0;     // key and scale to name otherwise
    bool highlighted = false;   // a transpose is heard: caution tint and suffix
    int suffixSteps = 0;        // the transpose shown as a suffix when highlighted
};
// keyId 1..12, scaleId 1..7 (the combo ids); transpose T in semitones; present = the
// music passes through the program, so the transpose is heard.
MusicKeyChip musicKeyChip (int keyId, int scaleId, int transpose, bool present) noexcept;

// The key advice banner on the music card's top edge: three parts 14 px high, the singer's
// name dropped first, then the prefix text; the suggestion keeps its width.
struct BannerParts
{
    juce::Rectangle<int> prefix, singer, suggestion;
};
// suggestionWidth = ceil(width of the suggestion text), 0 without advice; prefixTextWidth
// and nameWidth the ceil widths of the prefix text and the singer's name.
BannerParts keyAdviceBanner (juce::Rectangle<int> card, int suggestionWidth, int prefixTextWidth, int nameWidth) noexcept;

// The banner's animation: a new suggestion fades in over 300 ms, a changed one pulses for
// 1200 ms. The fields are the editor members of the same meaning.
struct BannerClock
{
    double shownAt = 0.0, changedAt = 0.0;
    int lastSteps = 32767, lastSerial = 2;
};
// Takes the current advice at time now (ms) into the clock.
void advanceBannerClock (BannerClock& clock, bool available, int steps, int serial, double now) noexcept;
inline float bannerFade (const BannerClock& c, double now) noexcept { return (float) juce::jlimit (0.0, 1.0, (now - c.shownAt) / 300.0); }
inline float bannerPulse (const BannerClock& c, double now) noexcept { return (float) juce::jlimit (0.0, 1.0, (now - c.changedAt) / 1200.0); }

//==============================================================================
// Knob section and balance

// What the balance fix would set: whole-number targets for "Music" (1..100) and "Mic"
// (1..150). None while the balance is within 3..9 dB or either volume is 0.
struct BalanceFix
{
    int music = 0, mic = 0;
};
std::optional<BalanceFix> balanceFixPreview (float balance, float musicVolume, float micVolume) noexcept;

// A knob's value label.
struct KnobValue
{
    juce::String text;
    juce::Colour colour;
};
// ghost: the balance preview's target for this knob, if any. The value is rounded to the
// knob's step and followed by its unit.
KnobValue knobValueLabel (const StudioThemePalette& p, bool enabled, bool hovered, double value,
                          std::optional<int> ghost, juce::Colour knobColour, const char* unit = "%", double step = 1.0);

//==============================================================================
// Voice FX strip

// A tile's icon box and name box: the icon and the name centred as one group under the
// LED, the name keeping at least 16 px.
struct TileContent
{
    juce::Rectangle<float> icon;
    juce::Rectangle<int> name;
};
TileContent tileContent (juce::Rectangle<int> tile, int nameWidth) noexcept;
// The same for a page label (icon 11 px, 15.5 px from icon to text).
TileContent pageLabelContent (juce::Rectangle<int> label, int textWidth) noexcept;
}

namespace editorpaint
{
// Whether voice tile k of the page is lit for the voice effect mode m and the EQ preset e
// (both rounded raw parameter values). Page 0 also lights the EQ-only tiles 1 to 3.
bool voiceTileLit (int page, int tile, int mode, int eqPreset) noexcept;
}

namespace editorpaint
{
// The text an inline knob field opens with: the value rounded to the knob's step, halves
// away from zero, with as many decimals as the step has ("38" for 37.6 and -3 for -2.5 in
// whole steps, "2.5" for 2.46 in steps of 0.5, "-0.4" for -0.35 in steps of 0.1).
juce::String inlineKnobText (double value, double step = 1.0);
// Where a wheel turn of `notches` steps takes the value: the value rounded to the step, then
// that many steps on. Not limited to the knob's range.
double wheelKnobValue (double value, int notches, double step = 1.0);
// The number a typed knob value starts with (sign, digits, point, exponent; the rest is
// ignored); a text that does not start with a number, such as "-" or ".", reads as 0.
double typedKnobValue (const juce::String& text);
}
