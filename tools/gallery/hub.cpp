// Score hub sheets: the floating score card before the first phrase, live with a shout,
// and as a result card (with a long remark, then a short one with the pointer on it), in
// a light and a dark theme; the score pop-out window while its page helper starts.
#include "SheetKit.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/ScoreSession.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/KaraokePage.h"
#include "karaoke/ScoreWindows.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
using gallery::utf8;

constexpr double sheetClock = 1.0e9;

juce::Image snapshot (karaokescore::FloatingScoreWindow& card)
{
    // The card is not opaque: it is shown over a neutral desktop backdrop.
    juce::Image image (juce::Image::ARGB, card.getWidth() + 32, card.getHeight() + 32, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff6b7280));
    g.drawImageAt (card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f), 16, 16);
    return image;
}

vocaldsp::SingScore::Result sampleResult (float total, int grade)
{
    vocaldsp::SingScore::Result r;
    r.valid = true;
    r.total = total;
    r.grade = grade;
    r.tunedTotal = total + 4.0f;
    r.bestCombo = 12;
    return r;
}
}

namespace gallery
{
void renderHubSheets (const juce::File& out)
{
    CalvaneAudioProcessor processor;
    const auto host = makeKaraokeHost (processor);
    renderThemedSheets (out, "hub_card_", [&] (ModernLookAndFeel& laf, const theme::Preset& preset)
    {
        karaokescore::ScoreSession session (*host);
        session.demo = true;   // the demo voice trail
        session.clockMs = [] { return sheetClock; };
        karaokescore::FloatingScoreWindow card (laf, session, *host);
        card.clockMs = [] { return sheetClock; };
        card.stopTimer();
        card.songTitle = utf8 ("Bài hát lúc 20:15");
        std::vector<std::pair<juce::String, juce::Image>> shots;

        session.lastLiveMs = sheetClock;   // live() keeps the figures set here
        shots.push_back ({ utf8 ("Trước câu đầu tiên"), snapshot (card) });

        session.liveResult.phrases = 6;
        session.liveResult.total = 87.4f;
        session.liveResult.grade = 2;
        session.combo = 7;
        card.shoutKind = "perfect";
        card.shoutLabel = utf8 ("Hoàn hảo");
        card.shoutText = utf8 ("Ngân dài vậy ai chịu nổi!");
        card.shoutAtMs = sheetClock - 1000.0;
        shots.push_back ({ utf8 ("Đang hát, có lời khen"), snapshot (card) });

        card.shoutKind = "miss";
        card.shoutLabel = utf8 ("Lệch");
        card.shoutText = utf8 ("Câu này hơi chênh, câu sau lấy lại nhé");
        card.shoutAtMs = sheetClock - 4500.0;
        shots.push_back ({ utf8 ("Lời nhắc đang mờ dần"), snapshot (card) });

        card.showResult (sampleResult (91.4f, 3),
                         utf8 ("Hạng S, 91 điểm! Hát như đạp xe: vững, thỉnh thoảng lạng lách. Ngân 5.2 giây liền, "
                               "phổi này chắc là phổi thép. Khán giả nín thở theo luôn, máy chấm cũng phải gật gù, "
                               "hàng xóm gõ cửa xin thêm một bài nữa."),
                         sheetClock - 2000.0);
        card.resultSecondsLeft = 17.3;
        shots.push_back ({ utf8 ("Kết quả, lời nhận xét dài"), snapshot (card) });

        card.showResult (sampleResult (98.0f, 5), utf8 ("Tuyệt đỉnh!"), sheetClock - 2000.0);
        const juce::Point<float> onShare (60.0f, (float) card.getHeight() - 25.0f);
        card.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), onShare, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &card, &card, juce::Time(), onShare, juce::Time(), 1, false));
        shots.push_back ({ utf8 ("Kết quả SSS, con trỏ trên nút Chia sẻ"), snapshot (card) });

        card.showResult (sampleResult (64.0f, 0), {}, sheetClock - 300.0);
        card.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, &card, &card, juce::Time(), {}, juce::Time(), 1, false));
        shots.push_back ({ utf8 ("Kết quả C đang đếm lên, không có lời nhận xét"), snapshot (card) });

        const auto file = out.getChildFile ("hub_card_" + preset.key + ".png");
        writeCaptionedSheet (shots, preset.palette, utf8 ("Thẻ điểm nổi"), file);
        return juce::PNGImageFormat::loadFrom (file);
    });

    // The score pop-out window while its page helper starts: a stand-in helper that never
    // becomes ready keeps the window in that state.
    const auto scratch = juce::File::createTempFile ("zorva-gallery-score");
    scratch.createDirectory();
    const auto helper = scratch.getChildFile ("never-ready");
    helper.replaceWithText ("#!/bin/sh\nexec sleep 60\n", false, false, "\n");
    helper.setExecutePermission (true);
    auto& factory = karaokescore::ScorePopoutWindow::pageViewFactory();
    const auto usual = factory;
    factory = [helper] { return karaokescore::ScorePopoutWindow::helperPage (helper); };
    renderThemedSheets (out, "score_window_opening_", [&] (ModernLookAndFeel&, const theme::Preset& preset)
    {
        karaokescore::ScorePopoutWindow window ("http://127.0.0.1:9/theme");
        // The whole window: the page paints its text over the window's own background.
        std::vector<std::pair<juce::String, juce::Image>> shots;
        shots.push_back ({ utf8 ("Khung điểm đang mở"), window.createComponentSnapshot (window.getLocalBounds(), true, 0.75f) });
        const auto file = out.getChildFile ("score_window_opening_" + preset.key + ".png");
        writeCaptionedSheet (shots, preset.palette, utf8 ("Cửa sổ điểm riêng"), file);
        return juce::PNGImageFormat::loadFrom (file);
    });
    factory = usual;
    scratch.deleteRecursively();
}
}
