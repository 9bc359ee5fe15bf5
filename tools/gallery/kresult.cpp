// Karaoke result sheets: the result screen at the end of a song (a high grade with moments
// and a next song counting down; a low grade without moments and nothing queued) and the
// share screen in its three card sizes, each in a light and a dark theme, over a still of
// the karaoke window.
#include "SheetKit.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
using gallery::utf8;
using View = karaokescore::ScoreResultView;

// The karaoke window behind the view: a still of a music video.
juce::Image windowStill (int width, int height)
{
    // The gradient is opaque and covers the whole image, so a view painted on top with see-through
    // parts shows the song scene through them.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1035), 0, 0, juce::Colour (0xff04121c), (float) width, (float) height, false));
    g.fillAll();
    g.setColour (juce::Colour (0xfffde047));
    g.setFont (juce::FontOptions (30.0f, juce::Font::bold));
    g.drawText (utf8 ("Chiều nay mưa rơi trên phố vắng"), 0, height - 90, width, 40, juce::Justification::centred);
    return image;
}

// Makes 140 values in a cycle of 23: the first three of each cycle are 0, a gap in the voice, and
// the rest swing at most 3 either side of centre. With centre 67, entries 0 to 2 are 0 and entry 3
// is 67 + 3 * sin (0.63), about 68.8.
std::vector<float> trail (float centre)
{
    std::vector<float> t;
    for (int i = 0; i < 140; ++i)
        t.push_back (i % 23 < 3 ? 0.0f : centre + 3.0f * std::sin ((float) i * 0.21f));
    return t;
}

// Fills in one card; song, singer, date and trail are the same for each. Only remark goes through
// utf8(), so the callers keep note and time to plain ASCII such as "A5" and "0:48".
karaoke::ScoreCardData moment (karaoke::ScoreCardData::Kind kind, int combo, const char* note, const char* time, const char* remark)
{
    karaoke::ScoreCardData card;
    card.kind = kind;
    card.combo = combo;
    card.note = note;
    card.time = time;
    card.song = utf8 ("Mưa Chiều Phố Cũ");
    card.singer = "Linh";
    card.date = "16/12/2026";
    card.remark = utf8 (remark);
    card.trail = trail (67.0f);
    // Only a high note card carries a pitch. The combo cards get -1, which can't be mistaken for a
    // sung value.
    card.pitch = kind == karaoke::ScoreCardData::highNoteMoment ? 93.0f : -1.0f;
    return card;
}

View::Input highInput()
{
    View::Input in;
    auto& r = in.result;
    r.valid = true;
    r.total = 93.6f;
    r.grade = 4;
    r.pitch = 95.0f;
    r.melody = 88.0f;
    r.stability = 91.0f;
    r.expression = 82.0f;
    r.coverage = 97.0f;
    r.timing = 76.0f;
    r.tunedTotal = 95.8f;
    r.inTuneShare = 0.94f;
    r.highestNote = 81.0f;
    r.longestNote = 5.6f;
    r.vibratoNotes = 9;
    r.bestCombo = 14;
    in.vars = { "Linh", utf8 ("Mưa Chiều Phố Cũ - Karaoke Tone Nữ") };
    in.singerName = "Linh";
    in.isNewBest = true;
    in.best = 89.0f;
    in.hasNext = true;
    in.style = "tinh_nghich";
    return in;
}

// The counterpart of highInput(). What is not set here, such as isNewBest, hasNext and singerName,
// stays at its default, and the best of 74.0 lies above the total of 67.8, so this is no record.
View::Input lowInput()
{
    View::Input in;
    auto& r = in.result;
    r.valid = true;
    r.total = 67.8f;
    r.grade = 1;
    r.pitch = 71.0f;
    r.stability = 64.0f;
    r.expression = 58.0f;
    r.coverage = 80.0f;
    r.tunedTotal = 68.1f;
    r.inTuneShare = 0.62f;
    r.longestNote = 2.1f;
    r.bestCombo = 3;
    in.vars = { "", utf8 ("Hà Nội Mùa Thu - Beat Chuẩn") };
    in.best = 74.0f;
    in.style = "tinh_nghich";
    return in;
}

// One view painted as it looks once its animations have run, over the window still.
juce::Image shot (View& view, int width, int height)
{
    view.setSize (width, height);
    // The clock stands still at 10001 and the view counts as shown at 1, so exactly 10000 ms have
    // passed whenever the sheet is drawn. A real clock would catch animations at a different point
    // on each run.
    view.shownAtMs = 1.0;
    view.clockMs = [] { return 10001.0; };
    auto image = windowStill (width, height);
    juce::Graphics g (image);
    // Calling paint() directly draws the view's own content over the still, but no child
    // components; those would need paintEntireComponent().
    view.paint (g);
    return image;
}
}

namespace gallery
{
void renderKaraokeResultSheets (const juce::File& out)
{
    // Declared first so that the settings are in place before the processor is built and outlive
    // both it and the host made from it.
    ScratchSettings settings ("vi");
    CalvaneAudioProcessor processor;
    const auto host = makeKaraokeHost (processor);

    // The result screen: two grades, with moments and a next song, and without.
    renderThemedSheets (out, "kresult_result_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        // A new session for each theme, so the moments cleared further down are back when the next
        // theme is drawn.
        karaokescore::ScoreSession session (*host);
        session.demo = false;
        session.moments = { moment (karaoke::ScoreCardData::comboMoment, 5, "", "0:48", "Năm câu liền không trượt!"),
                            moment (karaoke::ScoreCardData::highNoteMoment, 0, "A5", "1:52", "Nốt cao chạm trần!"),
                            moment (karaoke::ScoreCardData::comboMoment, 10, "", "2:37", "Mười câu liền, đỉnh quá!") };
        std::vector<std::pair<juce::String, juce::Image>> shots;
        {
            View view (laf, session, highInput());
            view.remark = utf8 ("Linh hát bài này như ca sĩ thật, giữ hơi thêm chút nữa là lên SSS!");
            view.countdown = 9.4;
            shots.push_back ({ "SS, moments, next song counting down", shot (view, 900, 860) });
        }
        // The first view ended with its block and its picture is already stored, so emptying the
        // list affects only the low grade view.
        session.moments.clear();
        {
            View view (laf, session, lowInput());
            view.remark = utf8 ("Khởi động vậy là ổn, bài sau bung hết sức nhé!");
            shots.push_back ({ "B, no moments, nothing queued", shot (view, 900, 860) });
        }
        // Two shots of 900 with 16 before, between and after them make 1848, which is why the
        // columns below step by 916. The height leaves 44 above a shot for its caption and 16
        // below it.
        juce::Image sheet (juce::Image::ARGB, 2 * 900 + 48, 860 + 60, true);
        juce::Graphics g (sheet);
        g.fillAll (preset.palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
        for (size_t i = 0; i < shots.size(); ++i)
        {
            g.setColour (preset.palette.textPrimary);
            g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
            g.drawText (shots[i].first, 16 + (int) i * 916, 12, 900, 22, juce::Justification::centredLeft);
            g.drawImageAt (shots[i].second, 16 + (int) i * 916, 44);
        }
        return sheet;
    });

    // The share screen in its three sizes (a notice under the actions in the second).
    renderThemedSheets (out, "kresult_share_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        karaokescore::ScoreSession session (*host);
        session.demo = false;
        // Both arrays are read by the same index, and the loop also ties the notice to index 1 and
        // the hidden name to index 2, so reordering the sizes means changing all of these
        // together.
        const karaoke::CardFormat formats[] = { karaoke::CardFormat::Portrait, karaoke::CardFormat::Square, karaoke::CardFormat::Story };
        const char* const names[] = { "portrait 4:5", "square 1:1, after Copy", "story 9:16, without the name" };
        juce::Image sheet (juce::Image::ARGB, 3 * 1000 + 64, 700 + 60, true);
        juce::Graphics g (sheet);
        g.fillAll (preset.palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
        for (int i = 0; i < 3; ++i)
        {
            // A view for each size, so the notice raised on the second doesn't carry over to the
            // third.
            View view (laf, session, highInput());
            view.remark = utf8 ("Linh hát bài này như ca sĩ thật, giữ hơi thêm chút nữa là lên SSS!");
            view.input.showName = i != 2;
            view.cardFormat = formats[i];
            // Called once the remark, the name choice and the card size are set, so the share
            // screen opens with them already in place.
            view.shareScoreCard();
            if (i == 1)
            {
                view.notice = TRANS ("Copied. Paste it into Zalo, Messenger or Facebook.");
                // One millisecond before the fixed clock in shot(), so the notice is painted as
                // just raised. Change the two times together.
                view.noticeAtMs = 10000.0;
            }
            const auto image = shot (view, 1000, 700);
            g.setColour (preset.palette.textPrimary);
            g.setFont (juce::FontOptions (15.0f, juce::Font::bold));
            g.drawText (names[i], 16 + i * 1016, 12, 1000, 22, juce::Justification::centredLeft);
            g.drawImageAt (image, 16 + i * 1016, 44);
        }
        return sheet;
    });
}
}
