// Frames painted on many threads at once come out as on one thread: texts are laid
// out under the shared lock while another thread keeps loading new glyphs into the same
// typefaces, and painting touches no typeface at all.
#include <gtest/gtest.h>
#include "video/VideoFrame.h"
#include "VideoTestKit.h"

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using video::VideoFrame;
using video::VideoProject;

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// The result depends on nothing but i, so the reference and each thread build equal projects
// without sharing one. For i = 5 that is a serif title, the scene "starry-sky", the spectrum style
// with value 2 and vinyl on.
VideoProject song (int i)
{
    static const char* const titles[] = { "Mưa trên phố Huế", "Chiều nay em về", "Đêm trăng quê hương", "Nỗi nhớ mùa đông",
                                          "Giọt sương đầu ngõ", "Thương về miền Trung", "Bến xưa lặng lẽ", "Khúc hát ru ầu ơ" };
    static const char* const scenes[] = { "night-drive", "sea", "fireworks", "city-rain", "lotus-pond", "starry-sky", "rice-field", "violet-glow" };
    VideoProject p;
    p.title = utf8 (titles[i % 8]) + "\n" + utf8 ("Ước mơ ngày ấy");
    p.performer = utf8 ("Nguyễn Thị Ánh Tuyết");
    p.intro = utf8 ("Bản phối mới, hát mộc với đàn bầu và sáo trúc.");
    p.serifTitle = i % 2 == 1;
    p.scene = scenes[i % 8];
    // The cast counts on the values 0, 1 and 2 being styles.
    p.spectrum = (VideoProject::SpectrumStyle) (i % 3);
    p.vinyl = i % 3 == 2;
    p.introSeconds = 8.0;
    return p;
}

// Prepares a new frame on every call, so text layout as well as painting runs on the calling
// thread. The frame is local, which leaves the typefaces as what the threads share.
juce::Image paintSong (int i, double t, const float* bands)
{
    VideoFrame frame;
    frame.badgeAddress = "example.org";
    frame.prepare (song (i), 270, 480, utf8 ("92 điểm · SS"), 95.0);
    return videotest::paint (270, 480, [&] (juce::Graphics& g) { frame.drawFrame (g, t, bands); });
}

// Titles whose letters the typefaces have not loaded yet: a new stretch of Unicode each time.
juce::String freshTitle (int n)
{
    // Gives 24 characters from U+0100 to U+1FFF: n = 0 starts at U+0100, n = 1 at U+0118. After
    // 0x1f00 characters, during n = 330, it wraps round to U+0100.
    juce::String s;
    for (int k = 0; k < 24; ++k)
        s << juce::String::charToString ((juce::juce_wchar) (0x100 + (n * 24 + k) % 0x1f00));
    return s;
}
}

TEST (VideoThreads, EightPaintersAndAPreparerMatchOneThread)
{
    // Done once on this thread before any other is started.
    VideoFrame::prepareFaces();
    std::array<float, 48> bands {};
    for (int b = 0; b < 48; ++b)
        bands[(size_t) b] = (float) (b % 7) / 7.0f;
    constexpr int painters = 8, rounds = 6;
    std::vector<juce::Image> reference;
    // Painted before any thread exists, so these are the single-thread pictures. The times run
    // from 1.3 to 8.3: painters 0 to 6 lie before the introSeconds of 8, painter 7 after it.
    for (int i = 0; i < painters; ++i)
        reference.push_back (paintSong (i, 1.3 + i, bands.data()));

    std::atomic<bool> stop { false };
    std::atomic<int> prepared { 0 };
    std::thread preparer ([&] {
        for (int n = 0; ! stop.load(); ++n)
        {
            VideoProject p;
            p.title = freshTitle (n);
            p.intro = freshTitle (n + 1000);
            p.serifTitle = n % 2 == 0;
            VideoFrame frame;
            frame.prepare (p, 200, 360, freshTitle (n + 2000), 30.0);
            // The result is not needed; the call adds one more text measurement that competes with
            // the painters.
            VideoFrame::titleScaleForOneLine (p, 200, 360);
            prepared.fetch_add (1);
        }
    });

    // Each painter adds to its own slot and the vector is not resized, so no lock is needed; the
    // sums are read after the joins.
    std::vector<int> mismatches (painters, 0);
    std::vector<std::thread> threads;
    // The index is captured by value, because the loop variable moves on while the thread runs.
    for (int i = 0; i < painters; ++i)
        threads.emplace_back ([&, i] {
            for (int r = 0; r < rounds; ++r)
                mismatches[(size_t) i] += videotest::differingPixels (paintSong (i, 1.3 + i, bands.data()), reference[(size_t) i]);
        });
    for (auto& t : threads)
        t.join();
    // Set after the painters are joined, so that the preparer keeps running for as long as anyone
    // paints.
    stop.store (true);
    preparer.join();

    for (int i = 0; i < painters; ++i)
        EXPECT_EQ (mismatches[(size_t) i], 0) << "painter " << i;
    // Without this the test could pass with no frame ever prepared alongside the painters.
    EXPECT_GT (prepared.load(), 0);
}

// Here layout happens once, up front, and the threads share its result; the test above lays out
// anew for every picture.
TEST (VideoThreads, OnePreparedFramePaintedEverywhereAtOnce)
{
    VideoFrame frame;
    auto p = song (3);
    p.background = VideoProject::Background::scene;
    p.blur = true;   // a still, blurred scene shared by every copy
    frame.prepare (p, 270, 480, "Score", 95.0);
    // Time and bands must be the same here and in the threads, as every copy is compared with this
    // one picture.
    const auto reference = videotest::paint (270, 480, [&] (juce::Graphics& g) { frame.drawFrame (g, 4.2, nullptr); });

    std::vector<int> mismatches (8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&, i] {
            // Copied inside the thread, so eight copies may be taken from the same frame at once;
            // nothing changes that frame after prepare.
            const VideoFrame copy (frame);
            for (int r = 0; r < 4; ++r)
                mismatches[(size_t) i] += videotest::differingPixels (
                    videotest::paint (270, 480, [&] (juce::Graphics& g) { copy.drawFrame (g, 4.2, nullptr); }), reference);
        });
    for (auto& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ (m, 0);
}
