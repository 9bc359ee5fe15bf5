// The routing screen against a private PulseAudio server with two null sinks and a
// `pacat` player: the player shows as a row with a moving level and clicking it makes it
// the music source; the livestream output on the second sink carries the stream bus and
// Copy names its monitor; DAW mode routes the system output into a cable.
#include "ProcessorOnAServer.h"
#include "../../routing/RoutingPanelFixture.h"
#include "app/hosts/RoutingHosts.h"
#include "app/SystemAudioLoopbackCapture.h"

#include <cmath>

class RoutingPanelOnAServer : public ProcessorOnAServer
{
protected:
    void SetUp() override
    {
        ProcessorOnAServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        playThrough ("Test Output A");
    }

    void TearDown() override
    {
        panel.reset();
        ProcessorOnAServer::TearDown();
    }

    // The screen with actions that do what the main window's do, in short.
    AudioRoutingPanel& makePanel()
    {
        AudioRoutingPanel::Actions actions;
        actions.onMusicApp = [this] (const juce::String& key) { processor->setMusicApp (key); };
        actions.onLivestreamOutput = [this] (const juce::String& name)
        {
            juce::String error;
            EXPECT_TRUE (processor->setMixOutDevice (name, error)) << error;
        };
        actions.onDawCable = [this] (const juce::String& name)
        {
            juce::String error;
            EXPECT_TRUE (processor->setDawMusicCable (name, error)) << error;
        };
        actions.onMusicDevice = [this] (int)
        {
            juce::String error;
            processor->setDawMusicCable ({}, error);
        };
        panel = std::make_unique<AudioRoutingPanel> (makeRoutingPanelHost (*processor), *manager, laf, std::move (actions), nullptr);
        return *panel;
    }

    juce::String defaultSink() const { return server->pactl ({ "get-default-sink" }).trim(); }

    static bool select (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return true;
            }
        return false;
    }

    ModernLookAndFeel laf;
    std::unique_ptr<AudioRoutingPanel> panel;
};

TEST_F (RoutingPanelOnAServer, APlayingApplicationIsARowWithALevelAndBecomesTheMusicSource)
{
    auto tone = server->playTone ("zorva_test_a", 440.0, 0.5f, "Tone Player", 60.0);
    ASSERT_GE (server->streamOfProcess (tone->pid()), 0);
    auto& screen = makePanel();

    int row = -1;
    ASSERT_TRUE (pumpUntil ([&]
    {
        const auto& rows = screen.getAppRows();
        for (size_t i = 1; i < rows.size(); ++i)
            if (rows[i].runningOutput)
                row = (int) i;
        return row > 0;
    }, 20000));
    const auto key = screen.getAppRows()[(size_t) row].key;
    EXPECT_TRUE (pumpUntil ([&] { return processor->getMusicAppLevel (key) > 0.05f; }, 20000)) << key;

    const auto list = screen.getLayout().appList;
    const juce::Point<float> at ((float) list.getCentreX(), (float) (list.getY() + 28 * row + 14));
    const auto now = juce::Time::getCurrentTime();
    screen.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &screen, &screen, now, at, now, 1, false));
    EXPECT_EQ (processor->getMusicApp(), key);

    // The meters go with the screen.
    panel.reset();
    EXPECT_EQ (processor->getMusicAppLevel (key), 0.0f);
}

TEST_F (RoutingPanelOnAServer, TheLivestreamOutputCarriesTheStreamBusAndCopyNamesItsMonitor)
{
    auto tone = server->playTone ("zorva_test_a", 440.0, 0.5f, "Tone Player", 60.0);
    auto& screen = makePanel();
    ASSERT_TRUE (pumpUntil ([&] { return screen.livestreamBox.indexOfItemId (2) >= 0 || screen.livestreamBox.getNumItems() > 1; }, 10000));
    ASSERT_TRUE (select (screen.livestreamBox, "Test Output B"));
    ASSERT_EQ (processor->getMixOutDeviceName(), "Test Output B");
    screen.refreshLists (true);
    EXPECT_TRUE (screen.copyButton.isEnabled());

    // The whole system's audio (the player) is the music, and the music goes to the stream.
    float peak = 0.0f;
    soundserver::RecordOptions options;
    options.source = "zorva_test_b.monitor";
    auto record = pulse->record (options, [&peak] (const float* data, int frames, int channels, double)
    {
        for (int i = 0; i < frames * channels; ++i)
            peak = juce::jmax (peak, std::abs (data[i]));
    });
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return peak > 0.01f; }, 30000)) << processor->getMusicCaptureDiagnostics();

    // The display's clipboard is shared with other programs: copy again until this one holds it.
    EXPECT_TRUE (pumpUntil ([&]
    {
        screen.copyButton.triggerClick();
        zorvatest::pumpMessages (50);
        return juce::SystemClipboard::getTextFromClipboard() == "Monitor of Test Output B";
    }, 10000)) << juce::SystemClipboard::getTextFromClipboard();
}

TEST_F (RoutingPanelOnAServer, DawModeRoutesTheSystemOutputIntoTheCable)
{
    ASSERT_EQ (defaultSink(), "zorva_test_a");
    auto& screen = makePanel();
    const auto entry = juce::translate ("Route system audio into %name%").replace ("%name%", "Monitor of Test Output B");
    ASSERT_TRUE (pumpUntil ([&]
    {
        screen.refreshLists (true);
        for (int i = 0; i < screen.musicDeviceBox.getNumItems(); ++i)
            if (screen.musicDeviceBox.getItemText (i) == entry)
                return true;
        return false;
    }, 20000)) << routingtest::linesOf (screen.musicDeviceBox).joinIntoString ("\n");
    ASSERT_TRUE (select (screen.musicDeviceBox, entry));
    EXPECT_EQ (processor->getDawMusicCable(), "Monitor of Test Output B");
    EXPECT_TRUE (pumpUntil ([&] { return defaultSink() == "zorva_test_b"; }, 10000));

    // Leaving DAW mode: this server has null sinks only, and a cable is never remembered as
    // the output to go back to, so the system output stays where it is and the capture
    // follows the applications again.
    ASSERT_TRUE (select (screen.musicDeviceBox, juce::translate ("No device (use the app list above)")));
    EXPECT_EQ (processor->getDawMusicCable(), juce::String());
    EXPECT_EQ (processor->getLoopbackCapture()->selectedDevice.load(), -1);
    EXPECT_TRUE (processor->getLoopbackCapture()->routeOffLeftOutputAlone());
}
