// Karaoke scoring sheets: the score pill of the karaoke window's title bar, off and on,
// and the score strip under the video before the first phrase, with the record to beat,
// with a live score, combo, voice trail and remark, and narrow; light and dark.
#include "SheetKit.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/ScorePill.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/ScoreStrip.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
using gallery::utf8;

// A sung melody in the pitch history, with pauses between phrases.
void singMelody (CalvaneAudioProcessor& proc)
{
    // The whole history is filled, one value per slot, so nothing from an earlier drawing is left
    // in the pitch column.
    const int size = CalvaneAudioProcessor::tuneScopeSize;
    static const float degrees[] = { 0, 2, 4, 5, 7, 5, 4, 2 };
    for (int i = 0; i < size; ++i)
    {
        // The melody moves to its next degree every 48 slots, and slots 225 to 255 of each 256 are
        // silent.
        const int step = i / 48;
        const bool pause = i % 256 > 224;
        // A small waver throughout, plus 0.45 on every fifth step so that the trail also has notes
        // off their degree. Slot 150 is step 3: 60 + 5 + 0.45 and a waver of about -0.04 give
        // 65.41.
        const float wobble = 0.12f * std::sin ((float) i * 0.4f) + (step % 5 == 3 ? 0.45f : 0.0f);
        proc.tuneScope[(size_t) i][0] = pause ? 0.0f : 60.0f + degrees[step % 8] + wobble;
    }
    // Slots were filled from 0 upwards, so the position goes back to 0 as it would after one full
    // pass.
    proc.tuneScopeWrite = 0;
}
}

namespace gallery
{
void renderKaraokeScoreSheets (const juce::File& out)
{
    ScratchSettings scratch ("vi");
    CalvaneAudioProcessor proc;

    renderThemedSheets (out, "karaoke_score_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        const auto& p = preset.palette;
        const int width = 960;
        // Taller than needed and cropped at the end. The pill and four strips bring y to 438; a
        // fifth strip would add 88 and overrun the 520.
        juce::Image sheet (juce::Image::ARGB, width, 520, true);
        juce::Graphics g (sheet);
        g.fillAll (p.windowBgBottom);
        int y = 14;
        auto caption = [&] (const juce::String& text)
        {
            g.setColour (p.textMuted);
            g.setFont (juce::FontOptions (12.0f, juce::Font::bold));
            g.drawText (text, 16, y, width - 32, 18, juce::Justification::centredLeft);
            y += 22;
        };

        // The pill, off and on, as the title bar shows it.
        caption ("Score pill: off, on");
        karaokescore::ScorePill pill (laf);
        pill.setSize (pill.preferredWidth(), 38);
        int x = 16;
        for (bool on : { false, true })
        {
            // The flag is captured by value and the snapshot is taken at once, so one pill can
            // serve for both states.
            pill.isOn = [on] { return on; };
            g.drawImageAt (pill.createComponentSnapshot (pill.getLocalBounds(), true, 1.0f), x, y);
            x += pill.getWidth() + 24;
        }
        y += 50;

        const auto host = makeKaraokeHost (proc);
        karaokescore::ScoreSession session (*host);
        session.demo = false;
        session.clockMs = [] { return 1000.0; };
        auto strip = [&] (const juce::String& text, int stripWidth)
        {
            caption (text);
            // Stamped with the fixed clock's own time, so the live score is 0 ms old in each
            // strip.
            session.lastLiveMs = 1000.0;
            karaokescore::paintScoreStrip (g, { 16, y, stripWidth, 52 }, laf, session, *host);
            y += 66;
        };

        // The processor is shared by all themes, so the melody sung for the previous one is wiped
        // here; otherwise it would show up before the first phrase.
        proc.getKeyStatus().state = 0;
        for (auto& entry : proc.tuneScope)
            entry[0] = 0.0f;
        strip ("Score strip before the first phrase", width - 32);
        // Stays set for the strips that follow; the next theme starts without it because its
        // session is new.
        session.challengeText = utf8 ("Kỷ lục của Linh là 92 điểm, vượt qua nhé!");
        strip ("Score strip with the record to beat", width - 32);

        singMelody (proc);
        proc.getKeyStatus().key = 0;
        proc.getKeyStatus().scale = 0;
        proc.getKeyStatus().state = 2;
        session.liveResult.phrases = 7;
        session.liveResult.total = 90.6f;
        session.liveResult.grade = 3;
        session.combo = 6;
        session.lastText = utf8 ("Giọng hát ngọt như mía lùi, cứ thế mà hát tiếp nhé!");
        strip ("Score strip with a live score, combo, voice trail over the key's lanes, and a remark", width - 32);
        strip ("Score strip, narrow", 520);
        proc.getKeyStatus().state = 0;
        return sheet.getClippedImage ({ 0, 0, width, y });
    });
}
}
