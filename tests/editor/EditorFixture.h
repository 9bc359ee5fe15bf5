#pragma once
// What the main window's tests share: a private settings folder per test, the
// processor and its editor, and switches for the conditions the window tests for
// (running as the application, a registered Livestream page).
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/Theme.h"
#include <cstdlib>

namespace edtest
{
// A data folder (XDG_DATA_HOME) of the test's own, so that files saved by earlier tests
// (or an earlier repetition) do not stand in for a fresh start's.
struct ScopedDataHome
{
    ScopedDataHome()
    {
        const char* old = std::getenv ("XDG_DATA_HOME");
        saved = old != nullptr ? juce::String (old) : juce::String();
        ::setenv ("XDG_DATA_HOME", scratch.folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedDataHome() { ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1); }

    zorvatest::ScratchFolder scratch;
    juce::String saved;
};

// A fresh settings folder (XDG_CONFIG_HOME) for one test, with English texts (or the
// language given) and, unless asked for a first start, a finished audio setup. Themes and
// language are read anew.
class FreshSettings
{
public:
    explicit FreshSettings (bool firstStart = false, const char* language = "en")
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        saved = old != nullptr ? juce::String (old) : juce::String();
        ::setenv ("XDG_CONFIG_HOME", scratch.folder.getFullPathName().toRawUTF8(), 1);
        sharedsettings::setValue ("language", language);
        if (! firstStart)
            sharedsettings::setValue ("audioSetup", "done");
        i18n::resetForTests();
        theme::resetForTests();
        i18n::initialise();
    }

    ~FreshSettings()
    {
        ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
        i18n::resetForTests();
        theme::resetForTests();
    }

private:
    zorvatest::ScratchFolder scratch;
    juce::String saved;
};

// The application's long-lived settings copy, installed while it lives; save() is the
// application's own periodic save, which must keep what the windows wrote meanwhile.
struct AppSettingsCopy
{
    AppSettingsCopy() : file (sharedsettings::open()) { sharedsettings::appCopy() = file.get(); }
    ~AppSettingsCopy() { sharedsettings::appCopy() = nullptr; }
    bool save() { return file->save(); }
    std::unique_ptr<sharedsettings::SettingsFile> file;
};

inline std::unique_ptr<CalvaneAudioProcessorEditor> makeEditor (CalvaneAudioProcessor& processor)
{
    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    EXPECT_NE (editor, nullptr);
    return editor;
}

// A region of the last layout by name; empty when the layout has none.
inline juce::Rectangle<int> regionNamed (const CalvaneAudioProcessorEditor& editor, const juce::String& name)
{
    for (const auto& region : editor.layoutRegions())
        if (region.name == name)
            return region.area;
    return {};
}

// Runs the window as a hosted plug-in: no application.
struct ScopedHosted
{
    ScopedHosted() : saved (juce::JUCEApplicationBase::createInstance) { juce::JUCEApplicationBase::createInstance = nullptr; }
    ~ScopedHosted() { juce::JUCEApplicationBase::createInstance = saved; }
    juce::JUCEApplicationBase::CreateInstanceFunction saved;
};

// A Livestream page whose camera pill carries the given label and state.
class TestLivePage : public zvlive::LivePageBase
{
public:
    TestLivePage (juce::String label, int state) : pillLabel (std::move (label)), pillState (state) {}
    zvlive::CameraPill cameraPill() const override { return { pillState, "Camera status " + pillLabel, pillLabel }; }

private:
    juce::String pillLabel;
    int pillState;
};

// Registers a Livestream page factory while it lives, so the window offers the tab.
struct ScopedLiveFactory
{
    explicit ScopedLiveFactory (juce::String label = "Off", int state = 0)
    {
        zvlive::livePageFactory() = [label, state] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&) {
            return std::unique_ptr<zvlive::LivePageBase> (std::make_unique<TestLivePage> (label, state));
        };
    }
    ~ScopedLiveFactory() { zvlive::livePageFactory() = nullptr; }
};
}
