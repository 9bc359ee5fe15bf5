#pragma once
// The take editor over a scratch recordings folder: take folders with short synthetic
// stems, the application's processor without a sound card, a thread that plays the part
// of the audio thread for the take player, and the editor's toasts recorded.
#include "../../../takes/TakeFixtures.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "support/TestHome.h"
#include "takes/SessionRecorder.h"
#include "takes/editor/TakeEditor.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

namespace editortest
{
struct Toast
{
    int type = 0;
    juce::String title, body;
    int ms = 0;
};

// Calls TakePlayer::render every 2 ms the way the audio thread does, so that play and
// pause are answered at once without a sound card.
class AudioThread
{
public:
    explicit AudioThread (TakePlayer& p, int block = 256) : player (p), blockSize (block)
    {
        worker = std::thread ([this]
        {
            std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
            while (! quit.load())
            {
                player.render (left.data(), right.data(), blockSize, true);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }
    ~AudioThread()
    {
        quit.store (true);
        worker.join();
    }
    std::atomic<long> blocks { 0 };

private:
    TakePlayer& player;
    const int blockSize;
    std::atomic<bool> quit { false };
    std::thread worker;
};

// A take folder under `recordings` with the named stems ("Mix.wav", "Vocal (processed).wav",
// "Backing.wav", "Vocal (dry).wav"), each `seconds` long at `rate`, a sine per stem.
inline juce::File makeTake (const juce::File& recordings, const juce::String& name, const juce::StringArray& stemNames,
                            double seconds = 4.0, double rate = 48000.0)
{
    const auto folder = recordings.getChildFile (name);
    folder.createDirectory();
    double hz = 220.0;
    for (const auto& stem : stemNames)
    {
        EXPECT_TRUE (taketest::writeWav (folder.getChildFile (stem), rate, stem.startsWith ("Vocal") ? 1 : 2,
                                         (long long) (seconds * rate), taketest::sineWave (hz, 0.3, rate), 16));
        hz *= 1.5;
    }
    return folder;
}

// Files may grow no larger than `bytes` (and the signal for that is ignored) while it lives.
struct NoFileGrowth
{
    explicit NoFileGrowth (rlim_t bytes = 0)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tight { bytes, saved.rlim_max };
        setrlimit (RLIMIT_FSIZE, &tight);
    }
    ~NoFileGrowth()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previous);
    }
    NoFileGrowth (const NoFileGrowth&) = delete;
    NoFileGrowth& operator= (const NoFileGrowth&) = delete;
    rlimit saved {};
    void (*previous) (int) = nullptr;
};

// A mouse event on `c` at `p`, for a gesture pressed at `down`.
inline juce::MouseEvent pointerAt (juce::Component& c, juce::Point<int> p, juce::Point<int> down, juce::ModifierKeys mods = {},
                                 int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down.toFloat(),
                             now, clicks, p != down);
}
inline juce::MouseEvent pointerAt (juce::Component& c, juce::Point<int> p) { return pointerAt (c, p, p); }

// A host for a panel alone: the processor's, with the main window's music EQ profile set
// by the test.
struct PanelHost final : TakesHost
{
    explicit PanelHost (CalvaneAudioProcessor& p) : inner (makeTakesHost (p)) {}
    TakePlayer& player() override { return inner->player(); }
    SessionRecorder& recorder() override { return inner->recorder(); }
    const ParameterView& parameters() const override { return inner->parameters(); }
    bool micMuted() const override { return inner->micMuted(); }
    bool musicMuted() const override { return inner->musicMuted(); }
    void setOn (QuickActions::Toggle t, bool on) override { inner->setOn (t, on); }
    juce::String musicEqProfileId() override { return profileId; }
    bool musicEqProfileEdited() override { return profileEdited; }
    std::unique_ptr<TakesHost> clone() const override { return inner->clone(); }

    std::unique_ptr<TakesHost> inner;
    juce::String profileId;
    bool profileEdited = false;
};

// Sets a parameter of the processor's tree in its own units.
inline void setParameter (CalvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline const juce::StringArray twoLines { "Mix.wav", "Vocal (processed).wav", "Backing.wav" };
inline const juce::StringArray mixOnly { "Mix.wav" };

struct EditorTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File recordings = scratch.folder.getChildFile ("Recordings");
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    std::vector<Toast> toasts;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<TakeEditor> editor;

    EditorTest()
    {
        // The texts are checked in English (a first start without settings is Vietnamese).
        i18n::setLanguage (i18n::en, false);
        SessionRecorder::setRecordingsFolderOverride (recordings);
        recordings.createDirectory();
        processor.getTakePlayer().prepare (48000.0, 256);
    }

    ~EditorTest() override
    {
        editor.reset();
        audio.reset();
        SessionRecorder::setRecordingsFolderOverride ({});
    }

    void startAudio()
    {
        if (audio == nullptr)
            audio = std::make_unique<AudioThread> (processor.getTakePlayer());
    }

    // Builds the editor for the folder (not on screen), records its toasts and, unless
    // told not to, waits until its analysis arrived and the player holds the take.
    TakeEditor& open (const juce::File& folder, bool waitForAnalysis = true)
    {
        editor = std::make_unique<TakeEditor> (makeTakesHost (processor), laf, folder);
        editor->showToast = [this] (int type, const juce::String& title, const juce::String& body, int ms)
        {
            toasts.push_back ({ type, title, body, ms });
        };
        if (waitForAnalysis)
        {
            EXPECT_TRUE (zorvatest::pumpUntil ([this] { return editor->analysis != nullptr
                                                                && processor.getTakePlayer().loadedPath.isNotEmpty(); },
                                               20000));
        }
        return *editor;
    }
};
} // namespace editortest
