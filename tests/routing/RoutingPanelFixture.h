#pragma once
// What the routing screen's tests share: a stand-in for the processor whose state the
// test sets field by field, a device manager over the test's own device type, and a
// one-line-per-item picture of a menu (a combo box's list or a popup).
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "routing/AudioRoutingPanel.h"
#include "support/BareProcessor.h"
#include "support/FakeDeviceType.h"
#include "ui/ModernLookAndFeel.h"
#include <map>

namespace routingtest
{
// The processor as the routing screen sees it.
class FakeRoutingHost : public RoutingPanelHost
{
public:
    FakeRoutingHost()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout params;
        for (auto* id : { paramid::micVolume, paramid::musicVolume, paramid::monitorLevel })
            params.add (std::make_unique<juce::AudioParameterFloat> (id, id, juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 80.0f));
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "Parameters", std::move (params));
        view = ParameterView::whole (*tree);
    }

    const ParameterView& parameters() const override { return view; }
    Strings copyStrings() const override { return strings; }
    MixOut mixOut() const override { return mix; }
    bool hasCapture() const override { return capture; }
    int selectedDevice() const override { return capture ? device : -1; }
    State state() const override { return st; }
    Meters meters() const override { return levels; }
    std::vector<App> refreshMusicApps() override
    {
        ++appRefreshes;
        metering = true;
        return apps;
    }
    float musicAppLevel (const juce::String& key) const override
    {
        auto it = appLevels.find (key);
        return metering && it != appLevels.end() ? it->second : 0.0f;
    }
    void releaseAppMeters() override { metering = false; ++releases; }
    juce::StringArray playbackDeviceNames() const override { return playback; }
    juce::String detectedSystemAudioName() const override { return detected; }
    juce::String musicCaptureDiagnostics() const override { return diagnostics; }
    bool micHearsOwnOutput (const juce::String& mic) const override { return micsHearingOutput.contains (mic); }
    bool musicSourceCapturesOwnOutput (const juce::String& d) const override { return sourcesCapturingOutput.contains (d); }
    juce::StringArray livestreamDevices() const override { return livestream; }

    zorvatest::BareProcessor processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    ParameterView view;
    Strings strings;
    MixOut mix;
    bool capture = true;
    int device = -1;
    State st { 0 };
    Meters levels;
    std::vector<App> apps;
    std::map<juce::String, float> appLevels;
    bool metering = false;
    int appRefreshes = 0, releases = 0;
    juce::StringArray playback, livestream, micsHearingOutput, sourcesCapturingOutput;
    juce::String detected { "All applications" }, diagnostics { "tap ok" };
};

// A device manager over a device type of the test's own, named like the program's first.
struct Devices
{
    explicit Devices (const juce::String& typeName = "PulseAudio") : type (new zorvatest::FakeDeviceType (typeName))
    {
        manager.addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (type));
    }
    ~Devices() { manager.closeAudioDevice(); }

    void open (const juce::String& input, const juce::String& output)
    {
        manager.initialise (2, 2, nullptr, false);
        choose (input, output);
    }

    void choose (const juce::String& input, const juce::String& output)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.inputDeviceName = input;
        setup.outputDeviceName = output;
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), juce::String());
    }

    zorvatest::FakeDeviceType* type;
    juce::AudioDeviceManager manager;
};

// One line per entry of a menu: "---" a separator, "# text" a header, else
// "id text", with " (off)" when disabled and " [x]" when ticked.
inline juce::StringArray linesOf (const juce::PopupMenu& menu, bool withTicks = true)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else if (item.isSectionHeader)
            lines.add ("# " + item.text);
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)")
                       + (withTicks && item.isTicked ? " [x]" : ""));
    }
    return lines;
}

inline juce::StringArray linesOf (juce::ComboBox& box)
{
    return linesOf (*box.getRootMenu(), false);
}
}
