#pragma once
// The recordings browser over a scratch recordings folder: take folders with short WAV
// stems, the application's processor, and the browser's toasts and launches recorded.
#include "../../takes/TakeFixtures.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "core/linux/Launcher.h"
#include "support/TestHome.h"
#include "takes/RecordingsBrowser.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "ui/Theme.h"

#include <chrono>
#include <thread>

namespace browsertest
{
struct Toast
{
    StudioToast::Type type;
    juce::String title, text;
};

// A take folder under `recordings` with the named stems, each `seconds` long at 8 kHz.
inline juce::File makeTake (const juce::File& recordings, const juce::String& name, const juce::StringArray& stems,
                            double seconds = 1.0)
{
    const auto folder = recordings.getChildFile (name);
    folder.createDirectory();
    for (const auto& stem : stems)
        EXPECT_TRUE (taketest::writeWav (folder.getChildFile (stem), 8000.0, 1, (long long) (seconds * 8000.0),
                                         taketest::sineWave (220.0, 0.5, 8000.0), 16));
    return folder;
}

// Birth times are kept to the nanosecond, but a coarse clock may give two folders the
// same one: takes made one after another are kept a little apart.
inline void nextTakeTime()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (15));
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p.toFloat(),
                             now, 1, false);
}

struct BrowserTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    juce::File recordings = scratch.folder.getChildFile ("Recordings");
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;
    std::vector<Toast> toasts;
    std::vector<juce::StringArray> launched;
    std::unique_ptr<RecordingsBrowser> browser;

    BrowserTest()
    {
        SessionRecorder::setRecordingsFolderOverride (recordings);
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launched.push_back (argv); return true; });
    }

    ~BrowserTest() override
    {
        browser.reset();
        platform::setRunnerForTests ({});
        SessionRecorder::setRecordingsFolderOverride ({});
    }

    RecordingsBrowser& open (const juce::File& select = {}, int width = 800, int height = 590)
    {
        browser = std::make_unique<RecordingsBrowser> (makeTakesHost (processor), laf, select);
        browser->showToast = [this] (StudioToast::Type t, const juce::String& title, const juce::String& text)
        {
            toasts.push_back ({ t, title, text });
        };
        browser->setSize (width, height);
        paintOnce();
        return *browser;
    }

    // Paints the browser into an image, as the screen would (the drawing writes the
    // rectangles of the rename button, the "Copy preset" button and the stem tabs).
    juce::Image paintOnce()
    {
        return browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f);
    }

    void press (juce::Point<int> p)
    {
        browser->mouseDown (mouseAt (*browser, p));
        browser->mouseUp (mouseAt (*browser, p));
    }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& e : browser->entries)
            names.add (e.name);
        return names;
    }
};
}
