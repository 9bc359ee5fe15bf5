// The karaoke window's sound, end to end: the real window with its embedded WebKit page
// (our helper) on a fixture site of the test's own, under a private PulseAudio server.
// The site's watch page plays a sox-made tone; WebKit's web process plays it like any
// other application, the program's system-audio capture takes it into the music ring,
// and the title bar's pill says the music is system audio. Real time, judged robustly.
#include "KaraokeSiteFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "support/ToneJudge.h"

using karaoketest::waitFor;

namespace
{
// Copies what the capture writes into the processor's music ring, as it comes (the
// ring holds about a second; the test reads it every few tens of milliseconds).
struct RingReader
{
    explicit RingReader (CalvaneAudioProcessor& p) : processor (p), read (p.musicWriteIndex.load()) {}

    void take()
    {
        constexpr int size = CalvaneAudioProcessor::musicRingSize;
        const int w = processor.musicWriteIndex.load (std::memory_order_acquire);
        int fresh = (w - read + size) & (size - 1);
        if (fresh > size / 2)   // fell behind: keep the newest half
            read = (w - size / 2 + size) & (size - 1), fresh = size / 2;
        for (int i = 0; i < fresh; ++i)
            samples.push_back (processor.musicRingLeft[(size_t) ((read + i) & (size - 1))]);
        read = w;
    }

    CalvaneAudioProcessor& processor;
    int read;
    std::vector<float> samples;
};
}

class KaraokeSound : public karaoketest::SiteWindowTest
{
};

TEST_F (KaraokeSound, TheSitesToneReachesTheMusicRingThroughSystemAudio)
{
    window = std::make_unique<KaraokeWindow> (makeKaraokeHost (*processor), lookAndFeel);
    window->open (nullptr);
    auto& content = *window->content;
    const auto& song = site->videos().front();

    // The home page reports in; then the song plays in its watch page.
    ASSERT_TRUE (waitFor ([&] { return content.pagePath == "/"; })) << "the site's home page never reported";
    content.playVideo (song.id);
    ASSERT_TRUE (waitFor ([&] { return content.pageVideoId == song.id && content.pagePlaying && content.pageTime > 0.2; }))
        << "the watch page never played: video '" << content.pageVideoId << "', playing " << content.pagePlaying << ", error '"
        << content.pageError << "'\ncapture: " << processor->getMusicCaptureDiagnostics() << "\nplayback streams:\n"
        << server->pactl ({ "list", "sink-inputs" }) << "\nsinks:\n" << server->pactl ({ "list", "sinks", "short" });
    EXPECT_EQ (content.pageTitle, song.title);
    EXPECT_FALSE (processor->karaokeWindow.load());   // the page tap is off on this platform

    // The tone arrives in the music ring: wait for sound, then keep three seconds of it.
    RingReader ring (*processor);
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    size_t soundFrom = 0;
    bool heard = false;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        zorvatest::pumpMessages (20);
        ring.take();
        if (! heard)
        {
            for (size_t i = soundFrom; i < ring.samples.size(); ++i)
                if (std::abs (ring.samples[i]) > 0.01f)
                {
                    heard = true;
                    soundFrom = i;
                    break;
                }
            if (! heard)
                soundFrom = ring.samples.size();
        }
        const double rate = processor->musicSourceRate.load();
        if (heard && (double) (ring.samples.size() - soundFrom) > 3.0 * rate)
            break;
    }
    ASSERT_TRUE (heard) << "no sound reached the music ring; capture: " << processor->getMusicCaptureDiagnostics();
    const double rate = processor->musicSourceRate.load();
    const std::vector<float> sound (ring.samples.begin() + (long) soundFrom, ring.samples.end());
    const auto judged = zorvatest::judgeTone (sound, rate);
    EXPECT_GE (judged.seconds (rate), 1.0) << judged.describe (rate);
    EXPECT_NEAR (judged.frequency, song.frequency, song.frequency * 0.02) << judged.describe (rate);
    EXPECT_GT (judged.amplitude, 0.05) << judged.describe (rate);
    EXPECT_EQ (processor->musicCaptureStatus.load(), 0);

    // The title bar's pill names the music source.
    ASSERT_NE (window->statusPill, nullptr);
    EXPECT_TRUE (waitFor ([&] { return window->statusPill->text == TRANS ("System audio"); }, 10000))
        << "the pill says '" << window->statusPill->text << "'";
    EXPECT_TRUE (window->statusPill->isVisible());
}
