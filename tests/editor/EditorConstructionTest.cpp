// Building and tearing down the main window: the first-run notice, the karaoke
// switch, the one-time reverb migration, the legacy theme switch, a hosted build and
// what is left pointing at a destroyed window.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "updates/UpdateManager.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// A processor's settings in the binary form a host would store, so that saveWith can take them
// from one processor and reverbAfterEditor can restore them into another, as a restart does.
struct SavedState
{
    juce::MemoryBlock bytes;
};

// Without an edit the bytes stay exactly as the processor wrote them. With one they are decoded to
// XML and a ValueTree, changed and encoded again, which lets a test imitate a state that lacks a
// property.
SavedState saveWith (CalvaneAudioProcessor& processor, std::function<void (juce::ValueTree&)> edit = {})
{
    SavedState saved;
    processor.getStateInformation (saved.bytes);
    if (edit)
    {
        auto xml = CalvaneAudioProcessor::getXmlFromBinary (saved.bytes.getData(), (int) saved.bytes.getSize());
        auto tree = juce::ValueTree::fromXml (*xml);
        edit (tree);
        saved.bytes.reset();
        CalvaneAudioProcessor::copyXmlToBinary (*tree.createXml(), saved.bytes);
    }
    return saved;
}

// Takes the value in the parameter's own units, such as 35 for the reverb mix, and converts it
// because setValueNotifyingHost expects 0 to 1. The id must exist: the pointer is used unchecked.
void setPlain (CalvaneAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The counterpart of setPlain: the raw value is already in the parameter's own units, so no
// conversion back is needed.
float plain (CalvaneAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// The reverb values a state holds after an editor was built on it.
struct Reverb
{
    float shortMix, echo, mix;
};

// Each call is one simulated restart: a new processor, the state restored, then an editor built on
// it. The state has to go in before the editor, whose construction does the migration. The three
// values are read while the editor still lives.
Reverb reverbAfterEditor (const SavedState& state)
{
    CalvaneAudioProcessor processor;
    processor.setStateInformation (state.bytes.getData(), (int) state.bytes.getSize());
    auto editor = makeEditor (processor);
    return { plain (processor, paramid::reverbShortMix), plain (processor, paramid::echoMix), plain (processor, paramid::reverbMix) };
}
}

TEST (EditorConstruction, AFreshHomeChoosesTheFirstRunNoticeAndASetUpOneNone)
{
    {
        FreshSettings settings (true);
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_TRUE (editor->isFirstRunAudioSetup());
        EXPECT_EQ (editor->getTopNoticeKind(), 1);
        EXPECT_EQ (editor->getWidth(), 920);
        EXPECT_GT (editor->getHeight(), 476);   // the notice adds its height
    }
    {
        // The default marks the audio setup as done in the settings, which is the only difference
        // from the block above.
        FreshSettings settings;
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_FALSE (editor->isFirstRunAudioSetup());
        EXPECT_EQ (editor->getTopNoticeKind(), 0);
        EXPECT_EQ (editor->getHeight(), 476);
    }
}

TEST (EditorConstruction, OnlyZorvaOpenKaraokeExactlyOneOpensKaraokeOnceAfterTheConstructor)
{
    FreshSettings settings;
    struct Row
    {
        const char* value;
        int openings;
    };
    // Only the exact text "1" counts: "true" and "01" would pass a looser truth or number test,
    // and an empty value is set but still not a yes.
    for (auto row : { Row { "1", 1 }, Row { "true", 0 }, Row { "01", 0 }, Row { "", 0 } })
    {
        SCOPED_TRACE (row.value);
        ::setenv ("ZORVA_OPEN_KARAOKE", row.value, 1);
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_EQ (editor->karaokeOpenings, 0);   // never inside the constructor
        zorvatest::pumpMessages (60);
        EXPECT_EQ (editor->karaokeOpenings, row.openings);
        // A second round of messages shows that the opening is not repeated.
        zorvatest::pumpMessages (60);
        EXPECT_EQ (editor->karaokeOpenings, row.openings);
    }

    // An editor destroyed before the posted call runs: nothing happens, nothing crashes.
    ::setenv ("ZORVA_OPEN_KARAOKE", "1", 1);
    {
        CalvaneAudioProcessor processor;
        makeEditor (processor).reset();
        zorvatest::pumpMessages (60);
    }
    ::unsetenv ("ZORVA_OPEN_KARAOKE");
}

TEST (EditorConstruction, TheOldReverbSettingMovesOnceAndAChoiceMadeLaterSurvivesARestart)
{
    FreshSettings settings;

    // A state from before the short reverb and echo existed: 0 / 0 / 35 becomes 15 / 20 / 35.
    CalvaneAudioProcessor old;
    setPlain (old, paramid::reverbShortMix, 0.0f);
    setPlain (old, paramid::echoMix, 0.0f);
    setPlain (old, paramid::reverbMix, 35.0f);
    // Without the reverbSendsV1 property the state counts as not yet migrated; the values alone
    // could not tell an old state from a deliberate choice.
    const auto oldState = saveWith (old, [] (juce::ValueTree& tree) { tree.removeProperty ("reverbSendsV1", nullptr); });
    const auto migrated = reverbAfterEditor (oldState);
    EXPECT_FLOAT_EQ (migrated.shortMix, 15.0f);
    EXPECT_FLOAT_EQ (migrated.echo, 20.0f);
    EXPECT_FLOAT_EQ (migrated.mix, 35.0f);

    // The user then sets 0 / 0 / 35 on purpose: the next start keeps it.
    {
        CalvaneAudioProcessor processor;
        processor.setStateInformation (oldState.bytes.getData(), (int) oldState.bytes.getSize());
        auto editor = makeEditor (processor);
        // The migration has just made this 15 / 20 / 35, so zeroing two values restores the old
        // pattern exactly. Only the marker kept in the saved state can stop a second migration.
        setPlain (processor, paramid::reverbShortMix, 0.0f);
        setPlain (processor, paramid::echoMix, 0.0f);
        editor.reset();
        const auto chosen = reverbAfterEditor (saveWith (processor));
        EXPECT_FLOAT_EQ (chosen.shortMix, 0.0f);
        EXPECT_FLOAT_EQ (chosen.echo, 0.0f);
    }

    // Anything but the exact old values is left alone.
    setPlain (old, paramid::reverbShortMix, 0.02f);
    const auto near = reverbAfterEditor (saveWith (old, [] (juce::ValueTree& tree) { tree.removeProperty ("reverbSendsV1", nullptr); }));
    EXPECT_NEAR (near.shortMix, 0.02f, 1.0e-4f);
    EXPECT_FLOAT_EQ (near.echo, 0.0f);
}

TEST (EditorConstruction, TheLegacyThemeSwitchCountsOnlyWithoutASavedTheme)
{
    struct Row
    {
        bool savedChoice;
        float legacy;
        bool dark;
    };
    // Unsaved, the legacy value decides: 1 gives dark, 0 gives light. With obsidian saved the
    // result is dark either way, and the row with legacy 0 is the one that proves the saved theme
    // wins.
    for (auto row : { Row { false, 1.0f, true }, Row { false, 0.0f, false }, Row { true, 0.0f, true }, Row { true, 1.0f, true } })
    {
        SCOPED_TRACE (juce::String (row.savedChoice ? "saved " : "unsaved ") + juce::String (row.legacy));
        FreshSettings settings;
        if (row.savedChoice)
            sharedsettings::setValue ("theme", "obsidian");
        // FreshSettings reset the theme before the choice above was written, so it is reset again
        // to be read from the settings.
        theme::resetForTests();
        CalvaneAudioProcessor processor;
        setPlain (processor, paramid::theme, row.legacy);
        auto editor = makeEditor (processor);
        EXPECT_EQ (editor->isDarkTheme(), row.dark);
        EXPECT_EQ (theme::current(), row.dark ? theme::obsidian : theme::studioLight);
    }
}

TEST (EditorConstruction, AHostedBuildHasNoPinNoGuardAndNoApplicationButtons)
{
    FreshSettings settings;
    // Pinning is asked for, so an unpinned window below comes from being hosted and not from a
    // default.
    sharedsettings::setValue ("windowAlwaysOnTop", true);
    edtest::ScopedHosted hosted;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    EXPECT_FALSE (editor->isWindowPinned());
    EXPECT_EQ (editor->getDeviceGuardian(), nullptr);

    juce::StringArray names;
    for (const auto& region : editor->layoutRegions())
        names.add (region.name);
    for (auto* applicationOnly : { "pin", "compact", "assistant", "karaoke", "score" })
        EXPECT_FALSE (names.contains (applicationOnly)) << applicationOnly;
    // These two show that the layout was filled, so the missing names above are not just an empty
    // list.
    EXPECT_TRUE (names.contains ("close"));
    EXPECT_TRUE (names.contains ("file"));
}

TEST (EditorConstruction, AfterTeardownNothingPointsAtTheWindow)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    // Kept for its address only: once the editor is gone the pointer is compared but never
    // dereferenced.
    auto* lookAndFeel = &editor->getStudioLookAndFeel();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
    EXPECT_TRUE (processor.getQuickActions()->onRecordToggle != nullptr);

    editor.reset();
    EXPECT_FALSE (ModernLookAndFeel::liveInstances.contains (lookAndFeel));
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), lookAndFeel);
    // The processor and its quick actions outlive the window, so a callback left here would reach
    // a destroyed editor.
    EXPECT_TRUE (processor.getQuickActions()->onRecordToggle == nullptr);
}

TEST (EditorConstruction, TheRecordHotKeyActionReachesTheWindowOnlyWhileItLives)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    auto& quick = *processor.getQuickActions();
    // A copy of the callback keeps its own captures, so clearing the original at teardown does not
    // disarm it; it has to notice by itself that the window is gone.
    auto action = quick.onRecordToggle;
    ASSERT_TRUE (action != nullptr);
    quick.runAction (QuickActions::recordAction);   // the hot key's path into the window
    editor.reset();
    action();             // a copy kept past the window does nothing
    // The callback is empty by now, and runAction has to cope with that. Neither this call nor the
    // one above has an expectation: returning without a crash is the check.
    quick.runAction (QuickActions::recordAction);
}
