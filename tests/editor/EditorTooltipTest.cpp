// Tooltips of the painted controls, with the real pointer moved over them on the X
// display (the window reads the pointer's position from the desktop, as it does when
// the tooltip window asks).
#include "EditorFixture.h"
#include "pads/QuickActions.h"
#include "updates/UpdateManager.h"

using edtest::FreshSettings;
using edtest::makeEditor;
using edtest::regionNamed;

namespace
{
// The tooltip with the pointer at the centre of the named region.
juce::String tipAt (CalvaneAudioProcessorEditor& editor, const juce::String& region)
{
    const auto area = regionNamed (editor, region);
    if (area.isEmpty())
        return "<no " + region + ">";
    const auto target = editor.localPointToGlobal (area.getCentre());
    juce::Desktop::setMousePosition (target);
    for (int i = 0; i < 100 && juce::Desktop::getMousePosition() != target; ++i)
        zorvatest::pumpMessages (10);
    return editor.getTooltip();
}

struct ShownEditor
{
    explicit ShownEditor (int width = 920)
    {
        editor = makeEditor (processor);
        editor->setSize (width, editor->getClassicWindowHeight());
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        zorvatest::pumpMessages (50);
    }
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};
}

TEST (EditorTooltips, RecordNamesItsHotKeyOnlyWhenOneIsBound)
{
    FreshSettings settings;
    ShownEditor shown;
    auto& quick = *shown.processor.getQuickActions();
    quick.globalHotkeys = false;   // bindings inside the program only: nothing is grabbed on the display

    // A fresh start binds Ctrl+Alt+R; the tip follows whatever the quick actions hold.
    const struct { juce::KeyPress key; const char* tip; } cases[] = {
        { quick.getRecordHotkey(), "Record (Ctrl+Alt+R)" },
        { {}, "Record" },
        { juce::KeyPress (juce::KeyPress::F1Key + 8, juce::ModifierKeys::shiftModifier, 0), "Record (Shift+F9)" },
        { juce::KeyPress ('m', juce::ModifierKeys::ctrlModifier, 0), "Record (Ctrl+M)" },
    };
    for (const auto& c : cases)
    {
        quick.setRecordHotkey (c.key);
        EXPECT_EQ (tipAt (*shown.editor, "record"), c.tip);
    }
    EXPECT_EQ (tipAt (*shown.editor, "eq"), "Edit EQ");
    EXPECT_EQ (tipAt (*shown.editor, "pin"), "Keep the window on top");
    shown.editor->setWindowPinned (true);
    EXPECT_EQ (tipAt (*shown.editor, "pin"), "Unpin the window");
    EXPECT_EQ (tipAt (*shown.editor, "keyChip"), "");   // other painted controls have none
}

TEST (EditorTooltips, TheVersionChipHasATipOnlyWithAnUpdate)
{
    FreshSettings settings;
    ShownEditor shown;
    EXPECT_EQ (tipAt (*shown.editor, "version"), "");

    auto& updates = *shown.processor.updateManager;
    UpdateManager::ReleaseInfo latest;
    latest.latestVersion = "1.14.0";
    const auto plainChip = regionNamed (*shown.editor, "version");

    // An answer without a version is no update.
    updates.setLatestRelease ({}, true, true);
    shown.editor->resized();
    EXPECT_EQ (tipAt (*shown.editor, "version"), "");

    updates.setLatestRelease (latest, true, false);
    shown.editor->resized();
    EXPECT_EQ (tipAt (*shown.editor, "version"), "A new version is available");
    EXPECT_GT (regionNamed (*shown.editor, "version").getWidth(), plainChip.getWidth());   // room for the dot
    EXPECT_EQ (updates.getReleaseInfo().installedVersion, ZORVA_VERSION);

    updates.setLatestRelease (latest, true, true);
    shown.editor->resized();
    EXPECT_EQ (tipAt (*shown.editor, "version"), "Update required");
}

TEST (EditorTooltips, ScoreAndPkEffectsHaveTipsOnlyWithoutTheirLabels)
{
    {
        FreshSettings settings;
        ShownEditor wide (1440);
        EXPECT_EQ (tipAt (*wide.editor, "score"), "");
        EXPECT_EQ (tipAt (*wide.editor, "soundEffects"), "");
    }
    {
        // Narrower than the window ever gets, so that every footer label gives way.
        FreshSettings settings;
        ShownEditor narrow (560);
        ASSERT_EQ (regionNamed (*narrow.editor, "score").getWidth(), 52);
        ASSERT_EQ (regionNamed (*narrow.editor, "soundEffects").getWidth(), 34);
        EXPECT_EQ (tipAt (*narrow.editor, "score"), "Score");
        EXPECT_EQ (tipAt (*narrow.editor, "soundEffects"), "PK Effects");
    }
}

TEST (EditorTooltips, TheIdleCameraPillSaysTheCameraIsOff)
{
    FreshSettings settings;
    edtest::ScopedLiveFactory live;
    ShownEditor shown;
    EXPECT_EQ (tipAt (*shown.editor, "cameraPill"), "Zorva Camera: off - click to turn it on");
    const auto idle = zvlive::idlePill();
    EXPECT_EQ (idle.state, 0);
    EXPECT_EQ (idle.label, "Off");
}
