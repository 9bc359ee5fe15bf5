// What the main window's controls, child windows and services call back into: the stems
// cycle of the floating recorder, the preset box's context menu, the mode boxes'
// dropdowns, the tray icon during compact mode, the window drag from the quick strip and
// the sound card's return.
#include "StandaloneWindowFixture.h"
#include "dsp/ParameterTable.h"
#include "ui/UiClock.h"

using namespace edtest;

namespace
{
// A clock that stands still, so that times worked out from it can be checked exactly.
double fixedNow() { return 50000.0; }

// Reads a parameter in its own units, not as 0 to 1, and gives -1 for an id that doesn't exist.
float plain (CalvaneAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : -1.0f;
}

// Picks the item at the given position (1 = first) of the dropdown that is open, with the
// keys a user would press, and waits for the pick to arrive.
bool pickFromOpenDropdown (int position, const std::function<bool()>& arrived)
{
    // The open dropdown is found as the current modal component, which may take a moment to
    // appear. False means that it never came or, at the end, that the pick didn't arrive in time.
    if (! pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }))
        return false;
    auto* menu = juce::Component::getCurrentlyModalComponent();
    // The first press lands on the first item, so the third takes three presses.
    for (int i = 0; i < position; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The choice is delivered after the key press has returned, so the caller says what to wait
    // for.
    return pumpUntil (arrived);
}

// Builds a single press on the component. The press position equals the present one, so the event
// itself carries no drag distance.
juce::MouseEvent pressOn (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, p.toFloat(), now, 1, false);
}
}

TEST (EditorCallbacks, TheStemsCycleMixVoiceBackingAllAndNeverDuringATake)
{
    PlainEditor w;
    // A stored 7 reads back as all four stems (an older file's choice), so it goes to 1 too.
    const std::pair<int, int> steps[] = { { 1, 3 }, { 3, 11 }, { 11, 15 }, { 15, 1 }, { 5, 1 }, { 7, 1 }, { 9, 1 }, { 13, 1 } };
    for (const auto& [from, to] : steps)
    {
        w.processor.setRecordStems (from);
        w.editor->cycleRecordStems();
        EXPECT_EQ (w.processor.getRecordStems(), to) << from;
    }

    // Outside a take 3 would go on to 11, so a 3 that stays shows that the call was refused.
    w.processor.setRecordStems (3);
    w.editor->setFooterRecordingForTests (true);
    w.editor->cycleRecordStems();
    EXPECT_EQ (w.processor.getRecordStems(), 3);
}

TEST (EditorCallbacks, ThePresetMenuOffersRenameAndDeleteOnlyForUserPresets)
{
    PlainEditor w;
    auto& box = w.editor->comboForTests (0);
    // The menu is built anew at each call because its items depend on what the box has selected at
    // that moment.
    auto ids = [&]
    {
        std::vector<int> out;
        // Kept in a local because the iterator walks this menu and needs it alive.
        const auto menu = w.editor->presetContextMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            out.push_back (it.getItem().itemID);
        return out;
    };
    // A built-in preset. Only the selection matters here, so nobody is notified and no preset is
    // loaded.
    box.setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (ids(), std::vector<int> ({ 900 }));
    // Put straight into the box under an id of the user's range, without a saved preset behind it.
    // It adds items 901 and 902 to the menu.
    box.addItem ("Mine", 1001);
    box.setSelectedId (1001, juce::dontSendNotification);
    EXPECT_EQ (ids(), std::vector<int> ({ 900, 901, 902 }));
}

TEST (EditorCallbacks, TheModeDropdownsApplyTheirChoice)
{
    PlainEditor w;
    w.editor->addToDesktop (0);
    auto& processor = w.processor;
    juce::StringArray bandIds;
    // Six bands with five fields each give thirty ids, such as EQ1_FREQ.
    for (int band = 1; band <= 6; ++band)
        for (const char* field : { "ON", "TYPE", "FREQ", "Q", "GAIN" })
            bandIds.add ("EQ" + juce::String (band) + "_" + field);
    processor.applyEqCurve ({ 1.0f, -2.0f, 3.0f, -4.0f });
    std::vector<float> before;
    for (const auto& id : bandIds)
        before.push_back (plain (processor, id));

    // "Custom" keeps the bands; "Warm Body" lays its own curve.
    auto& eq = w.editor->comboForTests (4);
    // Moves off the first item, as picking the one already selected would be no change. The box's
    // ids are one above the parameter's values: the first item gives 0 and the third gives 2.
    eq.setSelectedId (2, juce::sendNotificationSync);
    eq.showPopup();
    ASSERT_TRUE (pickFromOpenDropdown (1, [&] { return juce::roundToInt (plain (processor, paramid::eqPreset)) == 0; }));
    for (int i = 0; i < bandIds.size(); ++i)
        EXPECT_EQ (plain (processor, bandIds[i]), before[(size_t) i]) << bandIds[i];
    EXPECT_EQ (eq.getSelectedId(), 1);

    eq.showPopup();
    ASSERT_TRUE (pickFromOpenDropdown (3, [&] { return juce::roundToInt (plain (processor, paramid::eqPreset)) == 2; }));
    // One changed value is enough, since the new curve may share some settings with the old one.
    int changed = 0;
    for (int i = 0; i < bandIds.size(); ++i)
        changed += plain (processor, bandIds[i]) != before[(size_t) i] ? 1 : 0;
    EXPECT_GT (changed, 0);

    // A tune mode brings its tuning amounts with it.
    auto& tune = w.editor->comboForTests (3);
    // Lays down the amounts of mode 0 first, so the retune speed has a known start to differ from.
    processor.applyTuneModeDefaults (0);
    const float classic = plain (processor, paramid::retuneSpeed);
    tune.showPopup();
    ASSERT_TRUE (pickFromOpenDropdown (3, [&] { return juce::roundToInt (plain (processor, paramid::autotuneMode)) == 2; }));
    EXPECT_NE (plain (processor, paramid::retuneSpeed), classic);
    w.editor->removeFromDesktop();
}

TEST (EditorCallbacks, TheTrayIconInCompactModeShowsTheBarOrDrawsAttentionToIt)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    // With the clock held at 50000, the end of the attention signal is exact: 51600 is 1600 ms
    // later.
    uiclock::setForTests (&fixedNow);

    auto* bar = fixture.enterCompactMode();
    ASSERT_NE (bar, nullptr);
    // Hidden by hand, so the first call has to show the bar and must not draw attention to it as
    // well. The second finds it visible and only sets the attention time.
    bar->setVisible (false);
    editor->reopenFromDock();
    EXPECT_TRUE (bar->isVisible());
    EXPECT_TRUE (editor->isCompactMode());
    EXPECT_EQ (bar->attentionUntilMs, 0);

    editor->reopenFromDock();
    EXPECT_EQ (bar->attentionUntilMs, 51600.0);
    EXPECT_TRUE (editor->isCompactMode());
    EXPECT_FALSE (fixture.window->isVisible());

    // Outside compact mode the window itself comes back.
    editor->exitEdgeBar();
    editor->reopenFromDock();
    EXPECT_TRUE (fixture.window->isVisible());
    // The clock is shared by the whole program, so the real one is put back for later tests.
    uiclock::setForTests (nullptr);
}

TEST (EditorCallbacks, TheQuickStripsBackgroundDragsTheWindowAndKeepsItsSize)
{
    StandaloneFixture fixture;
    auto* editor = fixture.window->editor();
    ASSERT_NE (editor, nullptr);
    auto* strip = editor->getQuickControls();
    ASSERT_NE (strip, nullptr);
    fixture.window->setBounds (100, 100, fixture.window->getWidth(), fixture.window->getHeight());
    // Read back from the window, so the comparison starts from the bounds it really took.
    const auto start = fixture.window->getBounds();

    const juce::Point<int> at (4, strip->getHeight() / 2);
    // The display's pointer follows the synthesised presses.
    const auto pointer = strip->localPointToGlobal (at + juce::Point<int> (30, 20));
    editor->pointerOnScreenForTests = [pointer] { return pointer; };
    strip->onBackgroundMouseDown (pressOn (*strip, at));
    ASSERT_TRUE (editor->isWindowDragActiveForTests());
    strip->onBackgroundMouseDrag (pressOn (*strip, at + juce::Point<int> (30, 20)));
    // Compares the whole rectangle, so the window must go from 100, 100 to 130, 120 without
    // changing size.
    EXPECT_EQ (fixture.window->getBounds(), start.translated (30, 20));
}

TEST (EditorCallbacks, TheSoundCardsReturnIsToldOverAnOpenDialog)
{
    PlainEditor w;
    // A component counts as showing only inside a window on the desktop, and the wait for the
    // dialog below relies on that.
    w.editor->addToDesktop (0);
    juce::Component* anchor = nullptr;
    juce::String body;
    // Catches the message in place of a look at the screen, keeping its text and the component it
    // is placed over.
    w.editor->onToastForTests = [&] (int type, const juce::String&, const juce::String& text, juce::Component* a)
    {
        EXPECT_EQ (type, 1);
        anchor = a;
        body = text;
    };

    w.editor->showDeviceRestored ("Scarlett 2i2");
    EXPECT_EQ (anchor, w.editor.get());
    EXPECT_EQ (body, "Scarlett 2i2 is back with your settings. Carry on singing.");

    auto* dialog = w.editor->getAppDialog();
    dialog->begin ("Test", {}, StudioModal::listIcon, 400);
    // An empty component will do, as only the open dialog matters.
    dialog->attachContent (std::make_unique<juce::Component>());
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }));
    w.editor->showDeviceRestored ("Scarlett 2i2");
    // With a dialog open the message must belong to the dialog, or it would sit on the editor
    // behind it.
    EXPECT_EQ (anchor, dialog);
    dialog->close();
    w.editor->removeFromDesktop();
}
