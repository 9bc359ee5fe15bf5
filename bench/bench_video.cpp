// Music video pictures on one core: the paint time per frame of every procedural scene
// and of a whole frame (scene, darkening, bars, every text, player bar) at 720 x 1280 and
// 1080 x 1920, with the slowest scene named; the blur of a 1080 x 1920 still background;
// and the spectrum analysis of 5 minutes of sound. Speed is given as a multiple of real
// time at 30 frames a second (1x: a frame every 33.3 ms).
#include "Bench.h"
#include "video/ProceduralBackgrounds.h"
#include "video/Spectrum.h"
#include "video/VideoFrame.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double fps = 30.0;

// Milliseconds per frame of `paint` over `frames` consecutive frames (after one to warm up).
template <typename Paint>
double msPerFrame (int frames, Paint&& paint)
{
    paint (0);
    const double seconds = bench::timeSeconds ([&] { for (int i = 1; i <= frames; ++i) paint (i); });
    return seconds * 1000.0 / frames;
}

bench::Result framesResult (double ms, const std::string& note)
{
    bench::Result r;
    r.audioSeconds = 1.0 / fps;
    r.wallSeconds = ms / 1000.0;
    r.note = note;
    return r;
}

bench::Result scenes (int w, int h)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    std::string note;
    double total = 0.0, slowest = 0.0;
    std::string slowestId;
    char line[160];
    for (const auto& s : videobg::scenes())
    {
        const double ms = msPerFrame (30, [&] (int i) {
            juce::Graphics g (image);
            videobg::draw (s.id, g, { 0.0f, 0.0f, (float) w, (float) h }, 5.0 + i / fps);
        });
        std::snprintf (line, sizeof line, "%s%-15s %6.2f ms", note.empty() ? "" : "\n    ", s.id, ms);
        note += line;
        total += ms;
        if (ms > slowest)
        {
            slowest = ms;
            slowestId = s.id;
        }
    }
    std::snprintf (line, sizeof line, "\n    slowest: %s, %.2f ms a frame (%.1fx real time); mean of the 17: %.2f ms",
                   slowestId.c_str(), slowest, 1000.0 / fps / slowest, total / 17.0);
    note += line;
    return framesResult (slowest, note);
}

bench::Result wholeFrame (int w, int h)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    video::VideoProject p;
    p.title = juce::String::fromUTF8 ("Mưa trên phố Huế\nChiều nay em về");
    p.performer = juce::String::fromUTF8 ("Nguyễn Thuỳ Dương");
    p.intro = juce::String::fromUTF8 ("Bản thu đêm thứ bảy, phối khí mộc với guitar.");
    video::VideoFrame frame;
    frame.badgeAddress = "example.org";
    // The first prepare also makes the typefaces and loads their glyphs: the second is timed.
    frame.prepare (p, w, h, juce::String::fromUTF8 ("92 điểm · SS"), 187.0);
    const double prepareMs = bench::timeSeconds ([&] { frame.prepare (p, w, h, juce::String::fromUTF8 ("92 điểm · SS"), 187.0); }) * 1000.0;
    std::array<float, 48> bands {};
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    const double ms = msPerFrame (60, [&] (int i) {
        for (int b = 0; b < 48; ++b)
            bands[(size_t) b] = 0.5f + 0.45f * std::sin (0.3f * (float) (b + i));
        juce::Graphics g (image);
        frame.drawFrame (g, 5.0 + i / fps, bands.data());
    });
    char note[160];
    std::snprintf (note, sizeof note, "night-drive with bars and every text: %.2f ms a frame; prepare %.2f ms", ms, prepareMs);
    return framesResult (ms, note);
}

bench::Result blurStill (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::Image image (juce::Image::ARGB, 1080, 1920, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        videobg::draw ("lotus-pond", g, { 0.0f, 0.0f, 1080.0f, 1920.0f }, 0.0);
    }
    const double seconds = bench::timeSeconds ([&] { videobg::blur (image, 1080.0f / 90.0f); });
    bench::Result r;
    r.audioSeconds = 1.0 / fps;
    r.wallSeconds = seconds;
    char note[120];
    std::snprintf (note, sizeof note, "blur of a 1080 x 1920 still (radius 12): %.1f ms, once per prepare", seconds * 1000.0);
    r.note = note;
    return r;
}

bench::Result analyse (double rate)
{
    const auto n = (size_t) (300.0 * rate);
    std::vector<float> left (n), right (n);
    juce::Random random (7);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        left[i] = (float) (0.3 * std::sin (6.2831853 * 220.0 * t) + 0.1 * (random.nextFloat() - 0.5f));
        right[i] = (float) (0.3 * std::sin (6.2831853 * 330.0 * t) + 0.1 * (random.nextFloat() - 0.5f));
    }
    video::Spectrum::Frames rows;
    bench::Result r;
    r.audioSeconds = 300.0;
    r.wallSeconds = bench::timeSeconds ([&] { rows = video::Spectrum::analyse (left.data(), right.data(), (juce::int64) n, rate, 30); });
    char note[120];
    std::snprintf (note, sizeof note, "Spectrum::analyse of 5 minutes at 30 fps: %zu rows in %.0f ms", rows.size(), r.wallSeconds * 1000.0);
    r.note = note;
    return r;
}
}

ZORVA_BENCH ("Video/scenes 720x1280", { fps }, [] (double) { return scenes (720, 1280); });
ZORVA_BENCH ("Video/scenes 1080x1920", { fps }, [] (double) { return scenes (1080, 1920); });
ZORVA_BENCH ("Video/frame 720x1280", { fps }, [] (double) { return wholeFrame (720, 1280); });
ZORVA_BENCH ("Video/frame 1080x1920", { fps }, [] (double) { return wholeFrame (1080, 1920); });
ZORVA_BENCH ("Video/blur 1080x1920", { fps }, blurStill);
ZORVA_BENCH ("Video/Spectrum::analyse", { 48000.0 }, analyse);
