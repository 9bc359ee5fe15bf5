// The decisions the main window's painting takes: meter segments, header badges and
// chips, status texts and their fit, the health dot, the limiter, the music key chip,
// the key advice banner and its clock, the balance fix, footer badges and the pulse,
// and the voice tiles.
#include <gtest/gtest.h>
#include "editor/EditorPaintRules.h"
#include "presets/MusicEqProfiles.h"
#include "ui/Theme.h"

using namespace editorpaint;

namespace
{
const StudioThemePalette& darkPalette()
{
    static const auto p = theme::factoryPalette (true);
    return p;
}

const StudioThemePalette& lightPalette()
{
    static const auto p = theme::factoryPalette (false);
    return p;
}
}

TEST (PaintRules, MeterLightsSegmentsByLevelWithAmberTopAndGreenBelow)
{
    const auto& p = darkPalette();
    const auto own = juce::Colour (0xff123456);
    struct Row { float level; int lit; };
    for (auto row : { Row { 1.0f, 20 }, Row { 1.7f, 20 }, Row { 0.74f, 15 }, Row { 0.05f, 1 }, Row { 0.0f, 0 }, Row { -0.3f, 0 } })
    {
        SCOPED_TRACE (row.level);
        EXPECT_EQ (meterLitCount (row.level), row.lit);
    }

    // Full level: the top two amber, the three below green, the rest the meter's colour.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (meterSegmentColour (p, i, 20, own), i >= 18 ? p.accentAmber : i >= 15 ? p.accentGreen : own) << i;
    // 0.74: fifteen lit, all in the meter's colour; the rest off.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (meterSegmentColour (p, i, meterLitCount (0.74f), own), i < 15 ? own : p.meterOff) << i;
    // Nothing lit for a negative level.
    EXPECT_EQ (meterSegmentColour (p, 0, meterLitCount (-1.0f), own), p.meterOff);
}

TEST (PaintRules, HeaderBadgeVersionChipAndButtonLabels)
{
    struct Badge { int count; const char* text; };
    for (auto row : { Badge { -1, "" }, Badge { 0, "" }, Badge { 1, "1" }, Badge { 9, "9" }, Badge { 10, "9+" }, Badge { 12, "9+" } })
        EXPECT_EQ (unreadBadgeText (row.count), juce::String (row.text)) << row.count;

    for (const auto* p : { &darkPalette(), &lightPalette() })
    {
        EXPECT_EQ (versionChipColour (*p, true, true), p->hue.rose);
        EXPECT_EQ (versionChipColour (*p, true, false), p->hue.rose);
        EXPECT_EQ (versionChipColour (*p, false, true), p->hue.amber);
        EXPECT_EQ (versionChipColour (*p, false, false), p->cautionDeep);
    }

    // The arrow takes its 12 px from the right end of the text box.
    const juce::Rectangle<int> chip (200, 9, 70, 20);
    const auto plain = versionChipBoxes (chip, false), update = versionChipBoxes (chip, true);
    EXPECT_TRUE (plain.icon.isEmpty());
    EXPECT_EQ (plain.text, juce::Rectangle<int> (205, 9, 60, 20));
    EXPECT_EQ (update.text, juce::Rectangle<int> (205, 9, 48, 20));
    EXPECT_EQ (update.icon, juce::Rectangle<int> (253, 13, 12, 12));
    // A chip too narrow for the arrow gives it what there is, centred on the 12 px box.
    const auto tiny = versionChipBoxes ({ 0, 0, 16, 20 }, true);
    EXPECT_EQ (tiny.text.getWidth(), 0);
    EXPECT_EQ (tiny.icon.getX(), 5 + 6 - 6 - 3);

    EXPECT_EQ (headerButtonLabel (28, "Audio"), juce::String());
    EXPECT_EQ (headerButtonLabel (29, "Audio"), "Audio");
}

TEST (PaintRules, StatusSegmentTexts)
{
    struct Rate { double rate; int buffer; const char* rateText; const char* bufferText; };
    for (auto row : { Rate { 44100.0, 256, "44 kHz", "256 spls (~5.8 ms)" },
                      Rate { 48000.0, 256, "48 kHz", "256 spls (~5.3 ms)" },
                      Rate { 96000.0, 128, "96 kHz", "128 spls (~1.3 ms)" },
                      Rate { 0.0, 128, "0 kHz", "128 spls (~2.6 ms)" },
                      Rate { -1.0, 64, "0 kHz", "64 spls (~2.6 ms)" } })
    {
        SCOPED_TRACE (row.rate);
        EXPECT_EQ (sampleRateText (row.rate), row.rateText);
        EXPECT_EQ (bufferText (row.buffer, row.rate), row.bufferText);
    }

    struct Input { int mode, detected; const char* text; };
    for (auto row : { Input { 1, 1, "In 1" }, Input { 2, 0, "In 2" }, Input { 0, 0, "Auto: In 1" }, Input { 0, 1, "Auto: In 1+2" },
                      Input { 0, 2, "Auto: In 1" }, Input { 0, 3, "Auto: In 2" }, Input { 0, 4, "Auto: In 1+2" } })
        EXPECT_EQ (inputText (row.mode, row.detected), row.text) << row.mode << "/" << row.detected;

    const auto texts = statusSegmentTexts ("ALSA", "USB Mic", 48000.0, 256, 0, 4);
    EXPECT_EQ (texts[0], "ALSA: USB Mic");
    EXPECT_EQ (texts[3], "Auto: In 1+2");
    EXPECT_EQ (statusSegmentTexts ({}, "Default mic", 48000.0, 128, 0, 0)[0], "Default mic");
}

TEST (PaintRules, TheDeviceLineNamesNoDeviceThatIsNotOpen)
{
    // A closed device's stored type, names and figures are not what is in use: one
    // segment says the sound is starting, or after the start that no device is open.
    struct Row { bool open, starting; std::array<juce::String, 4> texts; int count; };
    for (const auto& row : { Row { true, true, { "ALSA: USB Mic", "48 kHz", "256 spls (~5.3 ms)", "Auto: In 1+2" }, 4 },
                             Row { true, false, { "ALSA: USB Mic", "48 kHz", "256 spls (~5.3 ms)", "Auto: In 1+2" }, 4 },
                             Row { false, true, { "Starting the sound...", {}, {}, {} }, 1 },
                             Row { false, false, { "No sound device is open", {}, {}, {} }, 1 } })
    {
        SCOPED_TRACE (juce::String (row.open ? "open" : "closed") + (row.starting ? ", starting" : ""));
        const auto line = deviceLineTexts (row.open, row.starting, "ALSA", "USB Mic", 48000.0, 256, 0, 4);
        EXPECT_EQ (line.count, row.count);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (line.texts[i], row.texts[i]) << i;
    }
}

TEST (PaintRules, HealthDotTakesTheFirstRuleThatApplies)
{
    const auto& p = darkPalette();
    HealthInputs healthy;
    healthy.deviceOpen = true;
    healthy.mixOutRunning = true;

    struct Row { const char* what; std::function<void (HealthInputs&)> change; juce::Colour expected; };
    const std::vector<Row> rows {
        { "all healthy", [] (HealthInputs&) {}, p.accentGreen },
        { "loudspeakers", [] (HealthInputs& h) { h.outputIsSpeakers = true; }, p.accentAmber },
        { "closed device beats everything",
          [] (HealthInputs& h) { h.deviceOpen = false; h.outputIsSpeakers = true; h.selfCaptureGuard = true; h.musicSeverity = 1; h.musicCaptureState = 1; },
          p.accentRed },
        { "closed device alone", [] (HealthInputs& h) { h.deviceOpen = false; }, p.accentRed },
        { "closed while the program starts: not yet a fault", [] (HealthInputs& h) { h.deviceOpen = false; h.starting = true; }, p.accentAmber },
        { "the start over, a healthy rest", [] (HealthInputs& h) { h.starting = true; }, p.accentGreen },
        { "music failure", [] (HealthInputs& h) { h.musicSeverity = 2; h.outputIsSpeakers = true; }, p.accentRed },
        { "music starting", [] (HealthInputs& h) { h.musicSeverity = 1; h.musicCaptureState = 1; h.mixOutNamed = true; h.mixOutRunning = false; }, p.accentAmber },
        { "music warning, capture running", [] (HealthInputs& h) { h.musicSeverity = 1; h.musicCaptureState = 0; }, p.accentGreen },
        { "self capture", [] (HealthInputs& h) { h.selfCaptureGuard = true; h.mixOutNamed = true; h.mixOutRunning = false; }, p.accentAmber },
        { "mix out chosen, not running", [] (HealthInputs& h) { h.mixOutNamed = true; h.mixOutRunning = false; h.outputIsSpeakers = true; }, p.accentRed },
        { "mix out running", [] (HealthInputs& h) { h.mixOutNamed = true; h.mixOutRunning = true; }, p.accentGreen },
    };
    for (const auto& row : rows)
    {
        auto in = healthy;
        row.change (in);
        EXPECT_EQ (healthDotColour (p, in), row.expected) << row.what;
    }
}

TEST (PaintRules, LimiterHoldsDecaysAndFadesIn)
{
    struct Row { float hold, reduction; float expectHold; const char* text; float alpha; };
    for (auto row : { Row { 0.0f, 0.1f, 0.1f, "LIMIT", 0.0f },
                      Row { 0.0f, 0.2f, 0.2f, "LIMIT", 0.0f },
                      Row { 0.0f, 3.2f, 3.2f, "-3.2 dB", 0.52f },
                      Row { 0.0f, 9.0f, 9.0f, "-9.0 dB", 0.52f },
                      Row { 4.0f, 0.0f, 3.4f, "-3.4 dB", 0.52f },      // decays by 0.85 per paint
                      Row { 1.0f, 2.0f, 2.0f, "-2.0 dB", 0.22f + 0.3f * 0.6f } })   // never below the current reduction
    {
        SCOPED_TRACE (juce::String (row.hold) + " / " + juce::String (row.reduction));
        const auto face = limiterStep (row.hold, row.reduction);
        EXPECT_NEAR (face.hold, row.expectHold, 1.0e-5f);
        EXPECT_EQ (face.text, row.text);
        EXPECT_NEAR (face.fillAlpha, row.alpha, 1.0e-5f);
    }

    // A limiter event fades back to the neutral face within a few dozen paints.
    float hold = 6.0f;
    int paints = 0;
    while (limiterStep (hold, 0.0f).strength > 0.0f && paints < 100)
        hold = limiterStep (hold, 0.0f).hold, ++paints;
    EXPECT_GT (paints, 5);
    EXPECT_LT (paints, 40);
}

TEST (PaintRules, MusicEqItemTextAndRoom)
{
    const auto& profile = vocaldsp::musiceqprofiles::kProfiles[0];
    const juce::String name (profile.name);
    EXPECT_EQ (musicEqText (false, profile.id, true), "Music EQ: Off");
    EXPECT_EQ (musicEqText (true, profile.id, false), "Music EQ: " + name);
    EXPECT_EQ (musicEqText (true, profile.id, true), "Music EQ: " + name + juce::String::fromUTF8 (" \xc2\xb7 ") + "edited");
    EXPECT_EQ (musicEqText (true, "no-such-profile", true), "Music EQ: Custom");
    EXPECT_EQ (musicEqText (true, {}, false), "Music EQ: Custom");

    // Full text while it fits, then the short text, then nothing.
    const int need = 300, full = 140, shortW = 60;
    EXPECT_EQ (musicEqChoice (need + 46 + full, full, shortW, need), 0);
    EXPECT_EQ (musicEqChoice (need + 46 + full - 1, full, shortW, need), 1);
    EXPECT_EQ (musicEqChoice (need + 46 + shortW, full, shortW, need), 1);
    EXPECT_EQ (musicEqChoice (need + 46 + shortW - 1, full, shortW, need), -1);
}

TEST (PaintRules, StatusLineSqueezesTheFirstSegmentThenDropsSegmentsFromTheEnd)
{
    // Segment 0 wraps onto a line per 60 px of text; the others stay on one row.
    const std::array<int, 4> widths { 200, 60, 120, 90 };
    const auto lines = [] (int width) { return width <= 0 ? 99 : (188 + width - 1) / width; };
    const int all = 200 + 60 + 120 + 90 + 3 * 17 - 6;

    struct Row { int room, count, firstWidth, firstHeight; };
    for (auto row : { Row { all + 50, 4, 200, 20 },          // everything on one row
                      Row { all, 4, 200, 20 },
                      Row { all - 1, 4, 199, 28 },            // squeezed onto two rows
                      Row { all - 94, 4, 106, 28 },           // the narrowest two-row fit of this text
                      Row { all - 95, 3, 200, 20 },           // the last segment goes; segment 0 whole again
                      Row { 194, 2, 123, 28 },                // two segments, segment 0 squeezed again
                      Row { 150, 1, 156, 28 },                // segment 0 alone, wrapped
                      Row { 60, 1, 66, 28 },                  // too narrow even for two rows: all the room anyway
                      Row { -10, 1, 0, 28 } })
    {
        SCOPED_TRACE (row.room);
        const auto fit = fitStatusLine (row.room, widths, lines);
        EXPECT_EQ (fit.count, row.count);
        EXPECT_EQ (fit.firstWidth, row.firstWidth);
        EXPECT_EQ (fit.firstHeight, row.firstHeight);
    }

    // Never below 53 px on two rows, however short the text.
    const std::array<int, 4> longOthers { 100, 60, 60, 60 };
    const auto one = [] (int) { return 1; };
    EXPECT_EQ (fitStatusLine (52 + 3 * 77 - 6, longOthers, one).count, 3);
    const auto squeezed = fitStatusLine (53 + 3 * 77 - 6, longOthers, one);
    EXPECT_EQ (squeezed.count, 4);
    EXPECT_EQ (squeezed.firstWidth, 53);

    // A line of one segment (no device open) takes the whole room for it.
    const auto alone = fitStatusLine (150, widths, lines, 1);
    EXPECT_EQ (alone.count, 1);
    EXPECT_EQ (alone.firstWidth, 156);
    EXPECT_EQ (fitStatusLine (all + 50, widths, lines, 1).count, 1);
}

TEST (PaintRules, MusicKeyChipNamesTheKeyTheMusicIsIn)
{
    // The live pitch counts as a voice only above 75 Hz.
    for (auto [hz, heard] : { std::pair<float, bool> { 0.0f, false }, { 75.0f, false }, { 75.01f, true }, { 220.0f, true } })
        EXPECT_EQ (voiceHeard (hz), heard) << hz;

    struct Row { int keyId, scaleId, transpose; bool present; bool original; int key; bool highlighted; };
    for (auto row : { Row { 10, 1, 2, true, false, 7, true },     // A major +2, heard: G major with the +2 suffix
                      Row { 10, 1, 2, false, false, 9, false },   // music not through the program: the tuning key itself
                      Row { 10, 1, 0, true, false, 9, false },
                      Row { 1, 2, -3, true, false, 3, true },     // C minor -3 -> D# minor
                      Row { 10, 3, 2, true, true, 7, true },      // chromatic
                      Row { 10, 6, 5, true, true, 4, true } })    // custom
    {
        SCOPED_TRACE (juce::String (row.keyId) + "/" + juce::String (row.scaleId) + "/" + juce::String (row.transpose));
        const auto chip = musicKeyChip (row.keyId, row.scaleId, row.transpose, row.present);
        EXPECT_EQ (chip.originalKey, row.original);
        EXPECT_EQ (chip.key, row.key);
        EXPECT_EQ (chip.scale, row.scaleId - 1);
        EXPECT_EQ (chip.highlighted, row.highlighted);
        EXPECT_EQ (chip.suffixSteps, row.transpose);
    }
}

TEST (PaintRules, KeyAdviceBannerDropsTheNameThenThePrefixButNeverTheSuggestion)
{
    const int sug = 70, prefix = 120, name = 60;
    const int c0 = sug + 33;
    struct Row { int cardWidth, prefixWidth, singerWidth; };
    for (auto row : { Row { name + prefix + c0 + 69 + 24, prefix + 25, name + 44 },   // everything
                      Row { name + prefix + c0 + 69 + 23, prefix + 25, 38 },          // the name goes first
                      Row { prefix + c0 + 38 + 25 + 24, prefix + 25, 38 },
                      Row { prefix + c0 + 38 + 25 + 23, 21, 38 },                     // then the prefix text
                      Row { 60, 21, 38 } })
    {
        SCOPED_TRACE (row.cardWidth);
        const juce::Rectangle<int> card (300, 100, row.cardWidth, 46);
        const auto parts = keyAdviceBanner (card, sug, prefix, name);
        EXPECT_EQ (parts.prefix.getWidth(), row.prefixWidth);
        EXPECT_EQ (parts.singer.getWidth(), row.singerWidth);
        EXPECT_EQ (parts.suggestion.getWidth(), c0);
        // One strip of 14 px centred on the card's top edge, the parts side by side.
        EXPECT_EQ (parts.prefix.getY(), 93);
        EXPECT_EQ (parts.singer.getX(), parts.prefix.getRight());
        EXPECT_EQ (parts.suggestion.getX(), parts.singer.getRight());
        const int total = parts.suggestion.getRight() - parts.prefix.getX();
        EXPECT_EQ (parts.prefix.getX(), 300 + row.cardWidth / 2 - total / 2);
    }

    // Without advice there is no suggestion part.
    EXPECT_TRUE (keyAdviceBanner ({ 0, 20, 400, 46 }, 0, prefix, name).suggestion.isEmpty());
}

TEST (PaintRules, BannerClockFadesANewSuggestionAndPulsesAChangedOne)
{
    BannerClock clock;
    const double t0 = 100000.0;

    advanceBannerClock (clock, false, 0, 0, t0);
    EXPECT_EQ (clock.lastSteps, 32767);

    // Appears: fades in over 300 ms, no ring (the pulse is long over).
    advanceBannerClock (clock, true, 2, 5, t0);
    EXPECT_EQ (clock.shownAt, t0);
    struct Step { double dt; float fade; };
    for (auto step : { Step { 0.0, 0.0f }, Step { 150.0, 0.5f }, Step { 300.0, 1.0f }, Step { 900.0, 1.0f } })
    {
        advanceBannerClock (clock, true, 2, 5, t0 + step.dt);
        EXPECT_NEAR (bannerFade (clock, t0 + step.dt), step.fade, 1.0e-6f) << step.dt;
        EXPECT_EQ (bannerPulse (clock, t0 + step.dt), 1.0f) << step.dt;
    }

    // Changes while shown (new steps, or the same steps with a new serial): pulses for 1200 ms.
    for (auto change : { std::pair<int, int> { 3, 5 }, std::pair<int, int> { 3, 6 } })
    {
        const double t1 = clock.changedAt + 5000.0 + t0;
        advanceBannerClock (clock, true, change.first, change.second, t1);
        EXPECT_EQ (clock.changedAt, t1);
        EXPECT_EQ (clock.shownAt, t0);
        EXPECT_NEAR (bannerPulse (clock, t1 + 600.0), 0.5f, 1.0e-6f);
        EXPECT_EQ (bannerPulse (clock, t1 + 1200.0), 1.0f);
    }

    // Gone and back: a new appearance fades in again.
    advanceBannerClock (clock, false, 0, 0, t0 + 20000.0);
    advanceBannerClock (clock, true, 3, 6, t0 + 21000.0);
    EXPECT_EQ (clock.shownAt, t0 + 21000.0);
}

TEST (PaintRules, BalanceFixGhostsAndTicks)
{
    const auto& p = darkPalette();
    const auto musicColour = p.catMusic, micColour = p.catVoice;
    struct Row { float balance, music, mic; const char* musicText; const char* micText; };
    const juce::String arrow = juce::String::fromUTF8 ("\xe2\x86\x92 ");
    for (auto row : { Row { 10.0f, 100.0f, 100.0f, "100%", "\xe2\x86\x92 63%" },   // voice too loud, no music headroom
                      Row { 1.0f, 80.0f, 100.0f, "\xe2\x86\x92 67%", "\xe2\x86\x92 150%" },   // too quiet: mic up 3.5 dB, music down
                      Row { 5.0f, 80.0f, 100.0f, "80%", "100%" },                 // fine balance
                      Row { 3.0f, 80.0f, 100.0f, "80%", "100%" },
                      Row { 9.0f, 80.0f, 100.0f, "80%", "100%" },
                      Row { 10.0f, 0.0f, 100.0f, "0%", "100%" },                   // a volume at 0: nothing
                      Row { 1.0f, 80.0f, 0.0f, "80%", "0%" } })
    {
        SCOPED_TRACE (juce::String (row.balance) + " " + juce::String (row.music) + " " + juce::String (row.mic));
        const auto fix = balanceFixPreview (row.balance, row.music, row.mic);
        const auto music = knobValueLabel (p, true, false, row.music, fix ? std::optional<int> (fix->music) : std::nullopt, musicColour);
        const auto mic = knobValueLabel (p, true, false, row.mic, fix ? std::optional<int> (fix->mic) : std::nullopt, micColour);
        EXPECT_EQ (music.text, juce::String::fromUTF8 (row.musicText));
        EXPECT_EQ (mic.text, juce::String::fromUTF8 (row.micText));
        for (const auto* label : { &music, &mic })
            if (label->text.startsWith (arrow))
            {
                const int ghost = label->text.fromFirstOccurrenceOf (arrow, false, false).getIntValue();
                const int current = label == &music ? (int) row.music : (int) row.mic;
                EXPECT_EQ (label->colour, ghost > current ? p.accentGreen : p.accentRed);
            }
            else
            {
                EXPECT_EQ (label->colour, p.textPrimary);
            }
    }

    // Too loud, with music headroom: the music goes up first.
    const auto up = balanceFixPreview (12.0f, 50.0f, 100.0f);
    ASSERT_TRUE (up.has_value());
    EXPECT_EQ (up->music, 100);
    EXPECT_EQ (up->mic, 100);

    // A disabled knob reads "Off" in the muted colour, with no hover colour and no ghost.
    const auto off = knobValueLabel (p, false, true, 80.0, 67, musicColour);
    EXPECT_EQ (off.text, "Off");
    EXPECT_EQ (off.colour, p.textMuted);
    // Hovered and enabled: the plain value in the knob's brightened colour.
    EXPECT_EQ (knobValueLabel (p, true, true, 79.5, std::nullopt, musicColour).text, "80%");
    EXPECT_EQ (knobValueLabel (p, true, true, 79.5, std::nullopt, musicColour).colour, musicColour.brighter (0.25f));
    // A ghost equal to the rounded value shows the plain value.
    EXPECT_EQ (knobValueLabel (p, true, false, 62.6, 63, musicColour).text, "63%");
    // A knob's own unit and step: a level in dB in half steps, a count with no unit.
    EXPECT_EQ (knobValueLabel (p, true, false, -3.26, std::nullopt, musicColour, " dB", 0.5).text, "-3.5 dB");
    EXPECT_EQ (knobValueLabel (p, true, false, 4.2, std::nullopt, musicColour, "", 1.0).text, "4");
}

TEST (PaintRules, StemBadgeAndRecordingPulse)
{
    struct Row { int mask, count; };
    for (auto row : { Row { 1, 1 }, Row { 0, 1 }, Row { 3, 2 }, Row { 7, 3 }, Row { 15, 4 }, Row { 14, 4 }, Row { 9, 2 } })
        EXPECT_EQ (stemCount (row.mask), row.count) << row.mask;

    // The ring widens and fades once a second; the core breathes.
    const auto start = recordPulse (10.0);
    EXPECT_NEAR (start.ringRadius, 4.0f, 1.0e-4f);
    EXPECT_NEAR (start.ringAlpha, 0.55f, 1.0e-4f);
    EXPECT_NEAR (start.coreRadius, 4.0f, 1.0e-4f);
    EXPECT_NEAR (start.glowAlpha, 0.4f, 1.0e-4f);
    const auto half = recordPulse (10.5);
    EXPECT_NEAR (half.ringRadius, 7.5f, 1.0e-4f);
    EXPECT_NEAR (half.ringAlpha, 0.275f, 1.0e-4f);
    EXPECT_NEAR (half.coreRadius, 2.6f, 1.0e-4f);
    EXPECT_NEAR (half.coreBrighten, 0.0f, 1.0e-4f);
    const auto a = recordPulse (3.25), b = recordPulse (1234.25);
    EXPECT_NEAR (a.ringRadius, b.ringRadius, 1.0e-3f);
    EXPECT_NEAR (a.coreRadius, b.coreRadius, 1.0e-3f);
}

TEST (PaintRules, TileContentStaysCentredAndKeepsRoomForTheName)
{
    struct Row { int width, nameWidth, expectTextWidth; };
    for (auto row : { Row { 120, 50, 50 }, Row { 60, 50, 29 }, Row { 40, 50, 16 }, Row { 20, 50, 16 } })
    {
        SCOPED_TRACE (row.width);
        const juce::Rectangle<int> tile (100, 200, row.width, 42);
        const auto content = tileContent (tile, row.nameWidth);
        EXPECT_EQ (content.name.getWidth(), row.expectTextWidth + 4);
        EXPECT_EQ (content.name.getX(), roundHalfAway (content.icon.getX() + 19.0f));
        // Icon and name form one group centred on the tile.
        const float groupCentre = content.icon.getX() + (row.expectTextWidth + 19) / 2.0f;
        EXPECT_NEAR (groupCentre, 100.0f + row.width / 2.0f, 0.51f);
        // Under the LED bar, vertically centred in the rest of the tile.
        EXPECT_NEAR (content.icon.getCentreY(), 210.5f + (42.0f - 10.5f) / 2.0f, 1.0e-4f);
    }
    const auto label = pageLabelContent ({ 18, 10, 116, 19 }, 60);
    EXPECT_EQ (label.name.getWidth(), 64);
    EXPECT_NEAR (label.icon.getX() + (60 + 15.5f) / 2.0f, 18 + 58.0f, 0.51f);
}

TEST (PaintRules, VoiceTilesLightFromModeAndEqPreset)
{
    struct Row { int page, mode, eq; int lit; };   // lit: bit k = tile k lit
    for (auto row : { Row { 0, 0, 0, 0b000001 }, Row { 0, 0, 2, 0b000100 }, Row { 0, 2, 2, 0b000100 }, Row { 0, 1, 3, 0b000010 },
                      Row { 0, 4, 0, 0b010000 }, Row { 0, 5, 1, 0b100000 }, Row { 0, 8, 2, 0 },
                      Row { 1, 0, 2, 0b000001 }, Row { 1, 6, 1, 0b000010 }, Row { 1, 10, 0, 0b100000 }, Row { 1, 3, 3, 0 } })
        for (int k = -1; k <= 6; ++k)
            EXPECT_EQ (voiceTileLit (row.page, k, row.mode, row.eq), k >= 0 && k < 6 && ((row.lit >> k) & 1) != 0)
                << "page " << row.page << " mode " << row.mode << " eq " << row.eq << " tile " << k;
}

TEST (PaintRules, RoundingAndAlpha)
{
    EXPECT_EQ (roundHalfAway (2.5), 3);
    EXPECT_EQ (roundHalfAway (-2.5), -3);
    EXPECT_EQ (roundHalfAway (2.4999), 2);
    EXPECT_EQ (roundHalfAway (0.49999997), 0);
    EXPECT_EQ (roundHalfAway (79.5), 80);
    EXPECT_EQ (atAlpha (juce::Colours::red, 0.52f).getAlpha(), 133);
    EXPECT_EQ (atAlpha (juce::Colours::red, -1.0f).getAlpha(), 0);
    EXPECT_EQ (atAlpha (juce::Colours::red, 2.0f).getAlpha(), 255);
    EXPECT_EQ (atAlpha (juce::Colours::red, 0.5f).getRed(), 255);
}
