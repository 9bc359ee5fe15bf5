#pragma once
// What the Livestream benchmarks share: the scope they run in, a host without a server or
// audio, the message loop run for a while, a studio context over the test back end's
// synthetic camera in the scratch home's camera folder, and their result.
#include "camera/linux/TestVideoBackend.h"
#include "live/LiveContext.h"
#include "ui/ModernLookAndFeel.h"
#include "Bench.h"
#include "BenchHome.h"
#include <memory>
#include <string>

namespace bench
{
// While it lives: JUCE's GUI running, a scratch home, and the studio's look and feel
// installed (uninstalled before the home goes).
struct LiveBenchScope
{
    LiveBenchScope() { ModernLookAndFeel::install (laf); }
    ~LiveBenchScope() { ModernLookAndFeel::uninstall (laf); }

    const juce::ScopedJuceInitialiser_GUI juceRunning;
    const ScratchHome home;
    ModernLookAndFeel laf;
};

// A Livestream bench's result from its two main figures in milliseconds: the speed column
// reads one second over their sum, the worst block the larger of them (or `worstMs`), and
// the note is printed under it.
inline Result liveResult (double firstMs, double secondMs, std::string note, double worstMs = -1.0)
{
    Result result;
    result.audioSeconds = 1.0;
    result.wallSeconds = (firstMs + secondMs) / 1000.0;
    result.worstBlockMs = worstMs >= 0.0 ? worstMs : std::max (firstMs, secondMs);
    result.note = std::move (note);
    return result;
}

struct LiveBenchHost final : zvlive::LiveHost
{
    zvcam::AudioLatencySource* audioLink() override { return nullptr; }
    NotificationCenter* notifications() override { return nullptr; }
    juce::String apiBase() const override { return {}; }
};

inline void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Milliseconds per software paint of the component with its children, after one paint
// that warms the glyph caches and scaled pictures.
inline double paintMs (juce::Component& c, int frames)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);   // warm-up: glyph caches and scaled pictures
        c.paintEntireComponent (g, true);
    }
    const double seconds = bench::timeSeconds ([&] {
        for (int f = 0; f < frames; ++f)
        {
            juce::Graphics g (image);
            c.paintEntireComponent (g, true);
        }
    });
    return 1000.0 * seconds / frames;
}

// A 1280 x 720 synthetic camera, the permission granted; the camera folder is
// "Camera" in the (scratch) home.
inline std::unique_ptr<zvlive::LiveContext> makeLiveContext (ModernLookAndFeel& laf)
{
    zvlive::LiveContextSeams seams;
    seams.engine.makeBackend = [] {
        zvcam::TestVideoBackend::Options options;
        options.width = 1280;
        options.height = 720;
        return zvcam::makeTestVideoBackend (options);
    };
    seams.cameraPermission = [] { return 0; };
    seams.cameraDevices = [] { return juce::StringArray { zvcam::TestVideoBackend::cameraName }; };
    seams.queryVirtualCamera = [] (std::function<void (zvcam::VirtualCameraState)> r) { r (zvcam::VirtualCameraState::notInstalled); };
    seams.toast = [] (StudioToast::Type, const juce::String&, const juce::String&) {};
    seams.cameraFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Camera");
    auto live = std::make_unique<zvlive::LiveContext> (std::make_unique<LiveBenchHost>(), laf, std::move (seams));
    live->settings.camera = zvcam::TestVideoBackend::cameraName;
    return live;
}
}
