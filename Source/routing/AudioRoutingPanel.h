#pragma once
// The routing screen of the application: on one page the microphone and its input
// channels, the source of the backing music (a playing application, the whole system,
// a playback device, or DAW mode through a virtual cable), the headphones or speakers
// and the livestream output, with live levels, plain sentences about what is wrong,
// the measured latencies and JUCE's full device selector behind a disclosure row.
//
// The panel decides nothing about devices: every choice goes out through Actions and
// the panel then reads its host and the device manager again. Message thread only.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "routing/RoutingPanelHost.h"
#include <functional>
#include <memory>
#include <vector>

class ModernLookAndFeel;

class AudioRoutingPanel : public juce::Component, public juce::Timer, public juce::ChangeListener
{
public:
    // What the user's choices do; an empty member only refreshes the lists.
    struct Actions
    {
        std::function<void (const juce::String&)> onMicDevice;
        std::function<void (int)> onChannelMode;                    // 0 automatic, 1 input 1, 2 input 2
        std::function<void (int)> onMusicDevice;                    // playback device index, -1 for none
        std::function<void (const juce::String&)> onOutputDevice;
        std::function<void (const juce::String&)> onLivestreamOutput;   // empty for off
        std::function<void (const juce::String&)> onDawCable;
        std::function<void (const juce::String&)> onMusicApp;       // empty key for the whole system
    };

    struct AppRow
    {
        juce::String key, displayName;
        bool runningOutput = false;
    };

    AudioRoutingPanel (std::unique_ptr<RoutingPanelHost> host, juce::AudioDeviceManager& manager, ModernLookAndFeel& laf,
                       Actions actions, std::unique_ptr<juce::Component> deviceSelector);
    ~AudioRoutingPanel() override;

    void refreshApps();
    void refreshLists (bool force);

    // The sentence about the music source; severity 0 fine, 1 warning, 2 error. The second
    // form describes a capture state the caller has read itself (the main window's timer).
    static juce::String describeMusicSource (const RoutingPanelHost& host, int& severity);
    static juce::String describeMusicSource (const RoutingPanelHost& host, int captureStatus, int& severity);
    // The device that streaming software must record for a livestream output: the
    // "Output" end of a cable whose ends are named "Input" and "Output", else the
    // output's monitor ("Monitor of …") as the sound server lists it, else the name.
    static juce::String obsDeviceFor (const juce::String& livestreamDevice);
    // The monitor sentence for these flags.
    static juce::String monitorSentence (const RoutingPanelHost::State& state);
    // The slug of the help guide on setting up a virtual cable for streaming.
    static const char* const cableGuideSlug;

    juce::String obsHintText() const;
    juce::String statusText (juce::Colour& colour, int& icon) const;
    juce::String layoutKey() const;
    juce::String latencyText (bool& warn) const;

    // Lines of the text in that font wrapped at the width; at least 1.
    static int textLines (const juce::String& text, const juce::Font& font, int width);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // The rectangles of the last layout (for painting, repaints and hit-testing).
    struct Layout
    {
        juce::Rectangle<int> leftCard, rightCard;
        juce::Rectangle<int> micLabel, musicLabel, headphonesLabel, livestreamLabel;
        juce::Rectangle<int> micVolumeLabel, musicVolumeLabel, monitorLevelLabel;
        juce::Rectangle<int> appList, musicStatus, monitorText, livestreamHint, livestreamDeviceBox;
        juce::Rectangle<int> inputMeter, musicMeter, outputMeter, streamMeter;
        juce::Rectangle<int> banner, latencyLine, advancedRow;
    };
    const Layout& getLayout() const noexcept { return layout; }
    const std::vector<AppRow>& getAppRows() const noexcept { return appRows; }
    RoutingPanelHost& getHost() noexcept { return *host; }
    juce::Component* getDeviceSelector() const noexcept { return deviceSelector.get(); }
    bool isDeviceSelectorShown() const noexcept { return showDeviceSelector; }
    bool hasNoVirtualCable() const noexcept { return noVirtualCable; }

    // The children, reachable by tests and the gallery.
    juce::ComboBox inputBox, musicDeviceBox, outputBox, livestreamBox;
    juce::TextButton channelButtons[3];
    juce::Slider micVolumeSlider, musicVolumeSlider, monitorLevelSlider;
    juce::TextButton copyButton;

private:
    void onBoxChanged (juce::ComboBox& box);
    void copyLivestreamDevice();
    void rowClicked (int row);
    void toggleDeviceSelector();
    const juce::AudioIODeviceType* currentType() const;

    std::unique_ptr<RoutingPanelHost> host;
    juce::AudioDeviceManager& manager;
    ModernLookAndFeel& lookAndFeel;
    Actions actions;
    std::unique_ptr<juce::Component> deviceSelector;
    bool showDeviceSelector = false;

    using Attachment = juce::SliderParameterAttachment;
    std::unique_ptr<Attachment> micVolumeAttachment, musicVolumeAttachment, monitorLevelAttachment;

    juce::StringArray inputNames, musicDeviceNames, outputNames, livestreamNames;
    std::vector<AppRow> appRows;
    juce::String listsSignature, layoutKeyCache;
    int tickCount = 0;
    bool updatingLists = false, layingOut = false, noVirtualCable = false;
    Layout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRoutingPanel)
};
