// Tooltips of the painted controls, with the real pointer moved over them on the X
// display through XTest, as a user's mouse would: the server sends the window its
// motion events, JUCE follows them, and the tooltip window shows the editor's tip.
#include "EditorFixture.h"
#include "pads/QuickActions.h"
#include "updates/UpdateManager.h"

// Moves the pointer to a point of JUCE's desktop through the XTest extension
// (EditorTooltipsPointer.cpp, apart from Xlib's macros); false without XTest.
bool movePointerTo (juce::Point<int> logical);

using edtest::FreshSettings;
using edtest::makeEditor;
using edtest::regionNamed;

namespace
{
constexpr int deadlineMs = 20000;

// Pumps messages until the condition holds or the deadline passes.
bool waitFor (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        zorvatest::pumpMessages (10);
    }
    return true;
}

// The tooltip window on the desktop, when it is showing.
juce::TooltipWindow* shownTooltipWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); tip != nullptr && tip->isShowing())
            return tip;
    return nullptr;
}

// The tooltip with the pointer at the centre of the named region, once the window has
// seen the pointer arrive. A tip that is not empty must also come up in the tooltip
// window: it is sized for that text.
juce::String tipAt (CalvaneAudioProcessorEditor& editor, const juce::String& region)
{
    const auto area = regionNamed (editor, region);
    if (area.isEmpty())
        return "<no " + region + ">";
    const auto target = editor.localPointToGlobal (area.getCentre());
    if (! movePointerTo (target))
        return "<no XTest>";
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (! waitFor ([&] { return mouse.getScreenPosition().roundToInt() == target; }))
        return "<pointer did not arrive at " + region + ">";

    const auto tip = editor.getTooltip();
    if (tip.isNotEmpty())
    {
        // Tips show only while the program has the focus; a window of another program on
        // the shared test display may take it. Then the window is brought back to the
        // front and the pointer moved off and on again, as a user would.
        auto nextNudge = juce::Time::getMillisecondCounter() + 2000;
        if (! waitFor ([&]
            {
                if (juce::Time::getMillisecondCounter() > nextNudge)
                {
                    nextNudge = juce::Time::getMillisecondCounter() + 2000;
                    editor.toFront (true);
                    movePointerTo (target + juce::Point<int> (1, 0));
                    zorvatest::pumpMessages (50);
                    movePointerTo (target);
                }
                auto* window = shownTooltipWindow();
                auto* look = window != nullptr ? dynamic_cast<juce::TooltipWindow::LookAndFeelMethods*> (&window->getLookAndFeel()) : nullptr;
                if (look == nullptr)
                    return false;
                const auto expected = look->getTooltipBounds (tip, target, { 0, 0, 4000, 4000 });
                return window->getWidth() == expected.getWidth() && window->getHeight() == expected.getHeight();
            }))
            return "<tooltip window did not show \"" + tip + "\">";
    }
    return tip;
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
        // Tips show only while the program is the active one, as on a desktop.
        editor->toFront (true);
        editor->grabKeyboardFocus();
        zorvatest::pumpMessages (50);
    }
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};
}

TEST (EditorTooltips, RecordNamesItsHotKeyOnlyWhenOneIsBound)
{
    FreshSettings settings;
    edtest::ScopedDataHome data;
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

    auto& updates = *shown.processor.getUpdateManager();
    const auto plainChip = regionNamed (*shown.editor, "version");

    // An answer without a newer version is no update, even when it says "mandatory".
    updates.applyServerUpdatePayload (juce::JSON::parse (R"({"is_mandatory": true})"), false);
    shown.editor->resized();
    EXPECT_EQ (tipAt (*shown.editor, "version"), "");

    updates.applyServerUpdatePayload (juce::JSON::parse (R"({"latest_version": "1.14.0"})"), false);
    shown.editor->resized();
    EXPECT_EQ (tipAt (*shown.editor, "version"), "A new version is available");
    EXPECT_GT (regionNamed (*shown.editor, "version").getWidth(), plainChip.getWidth());   // room for the dot
    EXPECT_EQ (updates.getReleaseInfo().currentVersion, ZORVA_VERSION);

    updates.applyServerUpdatePayload (juce::JSON::parse (R"({"latest_version": "1.14.0", "is_mandatory": true})"), false);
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
