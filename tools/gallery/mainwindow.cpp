// Sheets of the main window, the real editor painted as the program shows it:
// - in Vietnamese, one sheet per theme (light and dark), text size and width (760, 920,
//   1440), plain, with the speaker notice and with the Livestream tab:
//   "mainwindow_<theme key>_<text size in percent>_<width>.png";
// - one English set with every layout region outlined and named:
//   "mainwindow_en_<theme key>_100_<width>.png";
// - state sheets at 920 and 760 px: each notice kind, recording (the pulse frozen), AI Key
//   on, the key advice banner, an update available, the Livestream tab with a stand-in
//   page: "mainwindow_states_<theme key>_<width>.png".
#include "SheetKit.h"
#include "live/LivePageBase.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "ui/I18n.h"
#include "ui/TextSize.h"
#include "ui/UiClock.h"
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
// The pulse and the banner's fade are frozen at a fixed time, so sheets do not change
// from run to run.
double frozenNow = 1.0e6 + 250.0;
double frozenClock() { return frozenNow; }

enum class Variant { plain, notice, liveTab };

const char* titleOf (Variant v)
{
    return v == Variant::plain ? "plain" : v == Variant::notice ? "speaker notice" : "Livestream tab";
}

juce::Colour bandColour (const juce::String& band)
{
    static const std::map<juce::String, juce::uint32> colours {
        { "header", 0xffe11d48 }, { "tabs", 0xfff97316 }, { "notice", 0xffeab308 }, { "noticeButtons", 0xffca8a04 },
        { "presetRow", 0xff16a34a }, { "keyChips", 0xff0d9488 }, { "quickStrip", 0xff0284c7 }, { "drawer", 0xff4f46e5 },
        { "knobCards", 0xff9333ea }, { "knobSlots", 0xffc026d3 }, { "knobLabels", 0xffdb2777 },
        { "voiceFxLabels", 0xff65a30d }, { "voiceTiles", 0xff059669 }, { "footer", 0xff2563eb }, { "status", 0xff7c3aed },
    };
    auto it = colours.find (band);
    return juce::Colour (it != colours.end() ? it->second : 0xff64748b);
}

// The editor's picture at the text size's scale, with the regions drawn over it.
juce::Image shoot (CalvaneAudioProcessorEditor& editor, float scale, bool outlined)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    if (! outlined)
        return image;
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    for (const auto& region : editor.layoutRegions())
    {
        const auto colour = bandColour (region.band);
        g.setColour (colour.withAlpha (0.9f));
        g.drawRect (region.area, 1);
        g.setColour (colour.withAlpha (0.85f));
        g.fillRect (region.area.getX() + 1, region.area.getY() + 1,
                    juce::jmin (region.area.getWidth() - 2, juce::roundToInt (ModernLookAndFeel::textWidth (region.name, 9.0f) + 4.0f)), 11);
        g.setColour (juce::Colours::white);
        g.drawText (region.name, region.area.getX() + 3, region.area.getY() + 1, region.area.getWidth() - 4, 11,
                    juce::Justification::centredLeft, false);
    }
    return image;
}
}

namespace
{
using Shots = std::vector<std::pair<juce::String, juce::Image>>;

// The sheets' stand-in for the Livestream page: the page's background with a caption,
// and a camera pill that is on air or off.
struct SheetLivePage : zvlive::LivePageBase
{
    explicit SheetLivePage (bool pillOnAir) : onAir (pillOnAir) {}
    zvlive::CameraPill cameraPill() const override { return onAir ? zvlive::CameraPill { 1, "On air", "On air" } : zvlive::idlePill(); }
    void paint (juce::Graphics& g) override
    {
        const auto& p = theme::presetFor (theme::current()).palette;
        g.fillAll (p.windowBgTop);
        g.setColour (p.textMuted);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("Livestream page (stand-in)", getLocalBounds(), juce::Justification::centred);
    }
    bool onAir;
};

void setLiveFactory (bool on)
{
    if (on)
        zvlive::livePageFactory() = [] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&) {
            return std::unique_ptr<zvlive::LivePageBase> (std::make_unique<SheetLivePage> (true));
        };
    else
        zvlive::livePageFactory() = nullptr;
}

// The Livestream tab with its page shown, as opening the tab does.
void showLiveTab (CalvaneAudioProcessorEditor& editor)
{
    editor.makeLivePageForTests();
    editor.showLiveTabForTests (true);
    for (auto* child : editor.getChildren())
        if (dynamic_cast<zvlive::LivePageBase*> (child) != nullptr)
            child->setVisible (true);
}

std::unique_ptr<CalvaneAudioProcessorEditor> editorFor (CalvaneAudioProcessor& processor)
{
    return std::unique_ptr<CalvaneAudioProcessorEditor> (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
}

// The editor at its width after the deferred layout work (the notice's second measure).
void settle (CalvaneAudioProcessorEditor& editor, int width)
{
    editor.setSize (width, editor.getClassicWindowHeight());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    editor.setSize (width, editor.getHeight());
}

Shots variantShots (float scale, int width, bool outlined)
{
    Shots shots;
    for (auto variant : { Variant::plain, Variant::notice, Variant::liveTab })
    {
        setLiveFactory (variant == Variant::liveTab);
        {
            CalvaneAudioProcessor processor;
            auto editor = editorFor (processor);
            if (variant == Variant::notice)
            {
                editor->setOutputForTests ("Laptop Speakers", "PulseAudio");
                editor->updateTopNotice();
            }
            if (variant == Variant::liveTab)
                showLiveTab (*editor);
            settle (*editor, width);
            shots.emplace_back (titleOf (variant), shoot (*editor, scale, outlined));
        }
        setLiveFactory (false);
    }
    return shots;
}

// One state per picture, each set up through the window's test switches and stand-ins.
Shots stateShots (int width)
{
    Shots shots;
    auto take = [&] (const juce::String& title, const std::function<void (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor&)>& setUp,
                     bool liveTab = false)
    {
        setLiveFactory (liveTab);
        {
            CalvaneAudioProcessor processor;
            auto editor = editorFor (processor);
            // Set up again after the layout settled: the processor's own timer may have
            // moved a value meanwhile.
            setUp (processor, *editor);
            settle (*editor, width);
            setUp (processor, *editor);
            // A first paint starts the fades (the key advice fades in); the frozen clock
            // then moves on by whole seconds, so the recording pulse keeps its phase.
            shoot (*editor, 1.0f, false);
            frozenNow += 5000.0;
            shots.emplace_back (title, shoot (*editor, 1.0f, false));
        }
        setLiveFactory (false);
    };
    // The guard only needs a manager to hold on to: one without device types, so that
    // nothing probes the sound system (JUCE's JACK type prints when no server runs).
    struct NoDevicesManager : juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
    };
    NoDevicesManager manager;
    auto guardWith = [&manager] (CalvaneAudioProcessor& processor, std::function<void (DeviceGuardian&)> set)
    {
        auto guard = std::make_unique<DeviceGuardian> (manager, processor);
        set (*guard);
        return guard;
    };

    take ("first start notice (kind 1)", [] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        sharedsettings::setValue ("audioSetup", "");
        e.updateTopNotice();
    });
    sharedsettings::setValue ("audioSetup", "done");
    take ("speaker notice (kind 2)", [] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        e.setOutputForTests ("Laptop Speakers", "PulseAudio");
        e.updateTopNotice();
    });
    take ("no input sound (kind 3)", [&] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        e.setDeviceGuardian (guardWith (p, [] (DeviceGuardian& g) { g.noAudio = true; }));
        e.updateTopNotice();
    });
    take ("device lost (kind 4)", [&] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        e.setDeviceGuardian (guardWith (p, [] (DeviceGuardian& g) { g.state = 1; g.missingDisplayName = "Scarlett 2i2"; }));
        e.updateTopNotice();
    });
    take ("recording, 2 stems, pulse frozen", [] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        p.setRecordStems (0b0101);
        p.recordingSampleRate = 48000.0;
        p.getSessionRecorder().samplesWritten = (juce::int64) 65 * 48000;
        e.setFooterRecordingForTests (true);
        p.voiceMeter = 0.74f;
        p.voiceMeterAlt = 0.6f;
        p.outputMeterLeft = 1.0f;
        p.outputMeterRight = 0.9f;
        p.streamReductionDb = 3.2f;
    });
    take ("AI Key on, key found", [] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        p.getKeyStatus().state = 2;
        p.getKeyStatus().key = 9;
        p.getKeyStatus().scale = 1;
        p.getKeyStatus().confidence = 0.82f;
        if (auto* t = p.parameters.getParameter ("AI_KEY"))
            t->setValueNotifyingHost (1.0f);
        e.setAiToneEnabled (true);
        e.setAiKeyPulsePhaseForTests (0.3f);
    });
    take ("key advice banner, music through the program, +2 transpose", [] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        voiceprofiles::Profile singer;
        singer.id = "s1";
        singer.name = "Lan Anh";
        p.getSingers().singers.push_back (singer);
        p.activeSinger = "s1";
        p.getKeyAdvice().shown = true;
        p.getKeyAdvice().shift = -3;
        for (auto [id, value] : { std::pair<const char*, float> { "MUSIC_TRANSPOSE", 2.0f }, { "KEY", 9.0f }, { "SCALE", 0.0f } })
            if (auto* t = p.parameters.getParameter (id))
                t->setValueNotifyingHost (t->convertTo0to1 (value));
        e.setMusicThroughChainForTests (true);
        e.setPaintStateForTests (19, -1, 1);
    });
    take ("update available (required), 12 unread", [] (CalvaneAudioProcessor& p, CalvaneAudioProcessorEditor& e) {
        if (p.getUpdateManager() != nullptr)
            p.getUpdateManager()->applyServerUpdatePayload (juce::JSON::parse (R"({"latest_version": "9.9.9", "is_mandatory": true})"), false);
        e.setPaintStateForTests (-1, 12, 0);
        e.resized();
    });
    take ("Livestream tab, stand-in page on air", [] (CalvaneAudioProcessor&, CalvaneAudioProcessorEditor& e) {
        showLiveTab (e);
    }, true);
    return shots;
}
}

namespace gallery
{
void renderMainWindowSheets (const juce::File& outputFolder)
{
    // Painted as the program shows it: running as the application (its buttons, the
    // Livestream tab) without starting one.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    uiclock::setForTests (&frozenClock);

    for (const char* language : { "vi", "en" })
    {
        gallery::ScratchSettings settings (language);
        const bool english = juce::String (language) == "en";
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, true);   // saved (in the scratch settings), so the legacy switch does not choose
            for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
            {
                if (english && level != textsize::normal)
                    continue;
                const float scale = textsize::scaleOf (level);
                const juce::String percent (juce::roundToInt (scale * 100));
                for (int width : { 760, 920, 1440 })
                {
                    if (english && id != theme::obsidian)
                        continue;
                    const auto name = "mainwindow_" + juce::String (english ? "en_" : "") + preset.key + "_" + percent + "_" + juce::String (width) + ".png";
                    gallery::writeCaptionedSheet (variantShots (scale, width, english), preset.palette,
                                preset.name + ", " + percent + " %, " + juce::String (width) + " px" + (english ? ", English" : ""),
                                outputFolder.getChildFile (name));
                }
            }
            if (! english)
                for (int width : { 920, 760 })
                    gallery::writeCaptionedSheet (stateShots (width), preset.palette, preset.name + ", " + juce::String (width) + " px",
                                outputFolder.getChildFile ("mainwindow_states_" + preset.key + "_" + juce::String (width) + ".png"));
        }
    }
    uiclock::setForTests (nullptr);
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
