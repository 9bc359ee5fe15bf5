#pragma once
// The video maker window over a scratch recordings folder: fixture takes written here,
// the application's processor without a sound card, a thread that plays the audio
// thread's part for the take player, and input sent through the window's peer at the
// centres of its areas. The window's timer is stopped; tests step it by hand.
#include "../takes/editor/EditorFixture.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"
#include "takes/OnAirStrip.h"
#include "takes/SessionRecorder.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "video/VideoMakerWindow.h"

namespace makertest
{
using Hit = VideoMakerWindow::Hit;

// A stereo "Mix.wav" of silence, a 440 Hz tone and silence again (seconds each), at 48 kHz.
inline juce::File toneTake (const juce::File& recordings, const juce::String& name, double before = 2.0, double tone = 3.0,
                            double after = 4.0, double amplitude = 0.3)
{
    const auto folder = recordings.getChildFile (name);
    folder.createDirectory();
    const double rate = 48000.0;
    const auto a = (long long) (before * rate), b = (long long) ((before + tone) * rate);
    const auto sine = taketest::sineWave (440.0, amplitude, rate);
    EXPECT_TRUE (taketest::writeWav (folder.getChildFile ("Mix.wav"), rate, 2, (long long) ((before + tone + after) * rate),
                                     [&] (int ch, long long i) { return i >= a && i < b ? sine (ch, i) : 0.0f; }, 16));
    return folder;
}

// Runs the processor's blocks on a thread of their own, as the sound card's callback
// would, and keeps the loudest sample it put out.
struct Device
{
    explicit Device (CalvaneAudioProcessor& p) : processor (p)
    {
        worker = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (! quit.load())
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
                loudest.store (std::max (loudest.load(), buffer.getMagnitude (0, 0, 256)));
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
            }
        });
    }
    ~Device()
    {
        quit.store (true);
        worker.join();
    }
    CalvaneAudioProcessor& processor;
    std::atomic<bool> quit { false };
    std::atomic<float> loudest { 0.0f };
    std::thread worker;
};

// The desktop's lists of programs for file types, kept in the scratch folder: with
// `fileManager` one program is named for folders and installed.
struct Desktop
{
    Desktop (const juce::File& root, bool fileManager)
    {
        const auto data = root.getChildFile ("data"), config = root.getChildFile ("config");
        config.createDirectory();
        data.getChildFile ("applications").createDirectory();
        if (fileManager)
        {
            data.getChildFile ("applications/mimeapps.list")
                .replaceWithText ("[Default Applications]\ninode/directory=files.desktop;\n");
            data.getChildFile ("applications/files.desktop").replaceWithText ("[Desktop Entry]\nType=Application\nExec=files %U\n");
        }
        for (auto* v : { &dataHome, &dataDirs })
            v->set (data.getFullPathName());
        for (auto* v : { &configHome, &configDirs })
            v->set (config.getFullPathName());
    }
    zorvatest::ScopedVariable dataHome { "XDG_DATA_HOME" }, dataDirs { "XDG_DATA_DIRS" }, configHome { "XDG_CONFIG_HOME" },
        configDirs { "XDG_CONFIG_DIRS" };
};

struct MakerTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File recordings = scratch.folder.getChildFile ("Recordings");
    CalvaneAudioProcessor processor;
    std::unique_ptr<TakesHost> ownHost = makeTakesHost (processor);
    TakesHost& host = *ownHost;
    ModernLookAndFeel laf;
    std::unique_ptr<editortest::AudioThread> audio;

    MakerTest()
    {
        i18n::setLanguage (i18n::en, false);
        SessionRecorder::setRecordingsFolderOverride (recordings);
        recordings.createDirectory();
        processor.getTakePlayer().prepare (48000.0, 256);
    }

    ~MakerTest() override
    {
        VideoMakerWindow::deleteCurrent();
        zorvatest::pumpMessages (20);
        audio.reset();
        SessionRecorder::setRecordingsFolderOverride ({});
    }

    // The processor as the program runs it, stereo in and out at 48 kHz in blocks of 256.
    void prepareProcessor()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (48000.0, 256);
    }

    void startAudio()
    {
        if (audio == nullptr)
            audio = std::make_unique<editortest::AudioThread> (processor.getTakePlayer());
    }

    // Opens the window for the folder from nowhere (no caller) and, unless told not to,
    // waits for its analysis.
    VideoMakerWindow& open (const juce::File& folder, bool waitForAnalysis = true, juce::Component* caller = nullptr,
                            std::function<void (const juce::File&)> editSound = {}, bool hideCaller = false)
    {
        VideoMakerWindow::openForTake (host, laf, folder, caller, std::move (editSound), hideCaller);
        auto* w = VideoMakerWindow::current();
        EXPECT_NE (w, nullptr);
        w->stopTimer();
        if (waitForAnalysis)
        {
            EXPECT_TRUE (zorvatest::pumpUntil ([w] { return w->analysis != nullptr; }, 60000));
        }
        return *w;
    }

    static void mouse (VideoMakerWindow& w, juce::Point<int> at, int buttons)
    {
        if (auto* peer = w.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }
    static void press (VideoMakerWindow& w, juce::Point<int> at) { mouse (w, at, juce::ModifierKeys::leftButtonModifier); }
    static void release (VideoMakerWindow& w, juce::Point<int> at) { mouse (w, at, 0); }
    static void clickAt (VideoMakerWindow& w, juce::Point<int> at)
    {
        mouse (w, at, 0);   // the pointer arrives first, as a real one does
        press (w, at);
        release (w, at);
    }

    // Clicks the centre of the control; false when the layout made no such area.
    static bool click (VideoMakerWindow& w, Hit hit, int index = 0)
    {
        const auto* a = w.findArea (hit, index);
        if (a == nullptr)
            return false;
        clickAt (w, a->bounds.getCentre());
        return true;
    }

    static void wheel (VideoMakerWindow& w, juce::Point<int> at, float deltaY)
    {
        if (auto* peer = w.getPeer())
            peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), juce::Time::currentTimeMillis(),
                                    { 0.0f, deltaY, false, false, false });
    }

    static bool key (VideoMakerWindow& w, const juce::KeyPress& k) { return w.getPeer() != nullptr && w.getPeer()->handleKeyPress (k); }

    // Types into a text field: the field tells its listener through the message loop.
    static void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, true);
        zorvatest::pumpMessages (30);
    }

    // Steps the window's timer.
    static void tick (VideoMakerWindow& w, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            w.timerCallback();
    }
};
}
