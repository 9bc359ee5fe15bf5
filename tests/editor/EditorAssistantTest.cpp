// The main window as the assistant's host: opening and closing the side panel inside a
// top-level window (widen, move left, overlay, move back), the studio's snapshot field by
// field, the Host's preset, page and name callbacks, and a window that goes while its
// callbacks are still held.
#include "EditorFixture.h"
#include "assistant/AssistantController.h"
#include "assistant/AssistantSession.h"
#include "core/Version.h"
#include "dsp/ParameterTable.h"
#include "routing/CalibrationOverlay.h"
#include "ui/TextSize.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// The editor's window with the studio behind it. Members are destroyed in reverse order, so the
// editor goes before the processor it was made from, and the settings and data home, declared
// first, outlast both. The destructor body runs before any of that.
struct AssistantWindow
{
    AssistantWindow()
    {
        textsize::setChosen (textsize::normal);   // the level is program-wide; earlier tests may have changed it
        editor = makeEditor (processor);
        top.addAndMakeVisible (*editor);
        // Gives the editor a fixed area, so the expected positions don't depend on the display the
        // tests run on. The area is read at each call, so a test may change userArea after
        // construction. The lambda holds this, so the struct must stay where it was built.
        editor->userAreaProvider = [this] { return userArea; };
    }
    ~AssistantWindow()
    {
        // The top component only refers to its child and doesn't own it, so the editor is detached
        // here and deleted through its own pointer.
        top.removeAllChildren();
        editor.reset();
        // Waits up to ten seconds for workers that outlive the editor. It has to come after the
        // reset and inside the destructor body, while the processor and the data home still exist.
        assistant::AssistantSession::waitForKeptWorkers (10000);
    }

    // The top-level window at a place with the editor as its whole content.
    void placeAt (int x, int y, int width)
    {
        // Only the width is chosen; the height stays as the editor laid itself out, and the top
        // component takes the same size so that the editor fills it.
        editor->setBounds (0, 0, width, editor->getHeight());
        top.setBounds (x, y, width, editor->getHeight());
    }

    FreshSettings settings;
    edtest::ScopedDataHome data;
    CalvaneAudioProcessor processor;
    juce::Component top;   // stands for the standalone window around the editor
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
    juce::Rectangle<int> userArea { 0, 0, 1920, 1080 };
};

// Sets a parameter from a value in its own units, such as 3 for the fourth studio preset, because
// setValueNotifyingHost takes 0 to 1. An unknown id fails the test, but the assertion returns only
// from this helper and the caller runs on.
void setRaw (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
}

TEST (EditorAssistant, OpeningAndClosingMoveAndSizeTheWindow)
{
    // Where the window stands, its width, whether the user moves it while open; then
    // the width and left edge while open and after closing.
    const struct
    {
        const char* name;
        int areaWidth, x, width;
        bool userMoves;
        // The panel is 360 wide. From 100 the window ends at 100 + 1360 = 1460, inside 1920, and
        // stays put. From 820 it would end at 2180, 260 too far, so it moves to 560 and closing
        // returns it to 820. Moved by the user to 500, it stays at 500 and the 260 is not added. A
        // window of 1440 on a display of 1440 can't grow, so the panel overlays it.
        int openX, openWidth, closedX, closedWidth;
    } cases[] = {
        { "room on the right", 1920, 100, 1000, false, 100, 1360, 100, 1000 },
        { "100 px from the edge", 1920, 820, 1000, false, 560, 1360, 820, 1000 },
        { "moved by the user meanwhile", 1920, 820, 1000, true, 560, 1360, 500, 1000 },
        { "fills the display from its left edge", 1440, 0, 1440, false, 0, 1440, 0, 1440 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AssistantWindow w;
        w.userArea = { 0, 0, c.areaWidth, 1080 };
        w.placeAt (c.x, 40, c.width);
        w.editor->setAssistantOpen (true);
        ASSERT_TRUE (w.editor->isAssistantOpen());
        EXPECT_EQ (w.top.getX(), c.openX);
        EXPECT_EQ (w.editor->getWidth(), c.openWidth);
        // Only the overlay case keeps its width, and there the editor must not report itself as
        // widened, or closing would have 360 to take off.
        EXPECT_EQ (w.editor->isAssistantWidened(), c.openWidth != c.width);
        // The same pointer is read again after closing: the panel is hidden then, not deleted.
        auto* panel = w.editor->getAssistant()->panel.get();
        EXPECT_TRUE (panel->isVisible());
        // The panel takes the rightmost 360 either way: from 1000 in a widened 1360, from 1080
        // when it overlays 1440.
        EXPECT_EQ (panel->getX(), w.editor->getWidth() - 360);
        EXPECT_EQ (panel->getWidth(), 360);
        EXPECT_EQ (panel->getBottom(), w.editor->getHeight());

        w.editor->setAssistantOpen (true);   // a second opening does nothing
        EXPECT_EQ (w.editor->getWidth(), c.openWidth);
        // Stands for a drag by the user. The place chosen last wins over the one remembered at
        // opening.
        if (c.userMoves)
            w.top.setTopLeftPosition (500, 60);

        w.editor->setAssistantOpen (false);
        EXPECT_FALSE (panel->isVisible());
        EXPECT_EQ (w.top.getX(), c.closedX);
        EXPECT_EQ (w.editor->getWidth(), c.closedWidth);
        // No shift may be left over, even where the user's move meant that it was not undone.
        EXPECT_EQ (w.editor->getAssistantShift(), 0);
    }
}

TEST (EditorAssistant, SizeLimitsFollowThePanel)
{
    AssistantWindow w;
    w.placeAt (100, 40, 1000);
    w.editor->setAssistantOpen (true);
    // The pointer is used again after closing, so the editor must change the limits on this object
    // and not swap it for another.
    auto* limits = w.editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Both limits rise by the panel's 360: 760 becomes 1120 and 1440 becomes 1800.
    EXPECT_EQ (limits->getMinimumWidth(), 1120);
    EXPECT_EQ (limits->getMaximumWidth(), 1800);
    EXPECT_EQ (limits->getMinimumHeight(), limits->getMaximumHeight()) << "only the width can be dragged";
    // Widens the window to its limit while the panel is open. Closing takes 360 off the present
    // width, giving 1440, and doesn't go back to the 1000 it had at opening.
    w.editor->setBounds (0, 0, 1800, w.editor->getHeight());
    w.editor->setAssistantOpen (false);
    EXPECT_EQ (w.editor->getWidth(), 1440);
    EXPECT_EQ (limits->getMinimumWidth(), 760);
    EXPECT_EQ (limits->getMaximumWidth(), 1440);
}

TEST (EditorAssistant, NoWindowOfItsOwnOverlaysAndTheGlowStopsAtThePanel)
{
    // Built by hand without AssistantWindow, because here the editor must have no parent window
    // that could be widened.
    FreshSettings settings;
    edtest::ScopedDataHome data;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    const int width = editor->getWidth();
    editor->setAssistantOpen (true);
    EXPECT_FALSE (editor->isAssistantWidened());
    EXPECT_EQ (editor->getWidth(), width) << "the panel covers the right of the content";
    // The status bar's CPU figure stays in view, left of the panel.
    const auto cpu = editor->cpuFigureArea();
    EXPECT_FALSE (cpu.isEmpty());
    EXPECT_LE (cpu.getRight(), editor->getAssistant()->panel->getX());
    // Being left of the panel is not enough: the figure must start within 100 px of the panel's
    // edge, so it has to follow the panel and not just happen to be clear of it.
    EXPECT_GT (cpu.getX(), editor->getWidth() - 360 - 100);
    EXPECT_LE (edtest::regionNamed (*editor, "community").getRight(), cpu.getX()) << "the status bar's buttons move with it";

    // One id is given twice and masterGain has no area to light, so the count below covers
    // duplicates and ids without a control together.
    editor->highlightAssistantIds ({ paramid::micVolume, paramid::micVolume, paramid::eqPreset, paramid::studioPreset, paramid::masterGain });
    auto* glow = editor->getChangeGlow();
    ASSERT_NE (glow, nullptr);
    EXPECT_EQ (glow->getBounds(), juce::Rectangle<int> (0, 0, width - 360, editor->getHeight()));
    EXPECT_TRUE (glow->isVisible());
    // Asked for the microphone alone, the editor gives two areas. The glow above must then hold 2
    // + 2 = 4.
    const auto areas = editor->assistantGlowAreas ({ paramid::micVolume, paramid::micVolume });
    EXPECT_EQ (glow->areas.size(), areas.size() + 2) << "EQ button and preset box once each, GAIN nothing";
    EXPECT_EQ (areas.size(), 2) << "the knob and the microphone toggle, not four";

    editor->highlightAssistantIds ({ paramid::masterGain });
    EXPECT_FALSE (glow->isVisible()) << "nothing known: hidden at once";
    editor->setAssistantOpen (false);
    // The glow gets the full width back on closing although it is hidden at that moment.
    EXPECT_EQ (glow->getWidth(), width);
    // The editor must be gone before the wait, and the processor, a local declared earlier, is
    // still there during it.
    editor.reset();
    assistant::AssistantSession::waitForKeptWorkers (10000);
}

TEST (EditorAssistant, TheStudioSnapshotFieldByField)
{
    AssistantWindow w;
    auto& tree = w.processor.parameters;
    setRaw (tree, paramid::studioPreset, 3.0f);
    setRaw (tree, paramid::key, 2.0f);
    setRaw (tree, paramid::scale, 1.0f);
    setRaw (tree, paramid::aiKey, 1.0f);
    tree.state.setProperty ("userPreset", "My warm voice", nullptr);
    voiceprofiles::Profile singer;
    singer.id = "s-1";
    singer.name = "Lan";
    // Both ends lie on a half to pin the rounding: 60.5 gives 60 and 72.5 gives 72, where rounding
    // halves up would give 61 and 73.
    singer.range = { 60.5f, 72.5f };
    w.processor.getSingers().singers.push_back (singer);
    // The range in the snapshot is that of the singer whose id is set here, so it must match the
    // id above.
    w.processor.activeSinger = "s-1";

    auto s = w.editor->assistantState();
    EXPECT_EQ (s.version, appversion::text);
    EXPECT_EQ (s.language, "en");
    EXPECT_EQ (s.theme, theme::presetFor (theme::current()).key);
    EXPECT_EQ (s.textSize, "normal");
    EXPECT_FALSE (s.live);
    EXPECT_EQ (s.studioPreset, "Trap / Hard Tune");
    EXPECT_TRUE (s.userPresetShown);
    EXPECT_EQ (s.changedSincePreset, w.processor.presetValuesChanged());
    EXPECT_EQ (s.values.size(), 0) << "the controller fills the values";
    EXPECT_EQ (s.rangeLow, 60) << "halves to even";
    EXPECT_EQ (s.rangeHigh, 72);
    // The key's name is taken from the parameter's own text, so the test fixes only how key and
    // scale are joined.
    EXPECT_EQ (s.songKey, tree.getParameter (paramid::key)->getCurrentValueAsText() + " Minor");
    EXPECT_TRUE (s.keyAuto);
    EXPECT_EQ (s.musicProfile, w.processor.getMusicEqProfileId());
    EXPECT_EQ (s.profileEdited, w.processor.musicEqProfileEdited());
    // Like the values, these lists are left empty by the editor.
    EXPECT_EQ (s.presetNames.size(), 0);
    EXPECT_EQ (s.profileNames.size(), 0);

    setRaw (tree, paramid::scale, 2.0f);   // Chromatic
    setRaw (tree, paramid::studioPreset, 16.0f);
    // Low 70 and high 60 are the wrong way round. Both ends then read -1, so a caller never sees
    // half a range.
    w.processor.getSingers().singers[0].range = { 70.0f, 60.0f };
    // The snapshot is a copy, so the changes above show only in a new one.
    s = w.editor->assistantState();
    EXPECT_EQ (s.songKey, "") << "no key with the chromatic scale";
    EXPECT_EQ (s.studioPreset, "Southern Folk (Ly, Ho)");
    EXPECT_EQ (s.rangeLow, -1) << "a range whose high note is not above its low one";
    EXPECT_EQ (s.rangeHigh, -1);
}

TEST (EditorAssistant, TheHostsPresetPageAndNameCallbacks)
{
    AssistantWindow w;
    w.placeAt (100, 40, 1000);
    w.editor->ensureAssistant();
    auto* controller = w.editor->getAssistant();
    ASSERT_NE (controller, nullptr);
    const auto& host = controller->getHost();
    auto& tree = w.processor.parameters;
    auto presetIndex = [&] { return (int) tree.getParameter (paramid::studioPreset)->convertFrom0to1 (tree.getParameter (paramid::studioPreset)->getValue()); };

    // Index given, then the studio preset afterwards (-1: unchanged).
    const std::pair<int, int> loads[] = { { 16, 16 }, { 3, 3 }, { 17, 3 }, { -1, 3 }, { 0, 0 } };
    for (const auto& [index, after] : loads)
    {
        host.loadStudioPreset (index);
        EXPECT_EQ (presetIndex(), after) << index;
    }

    // The preset's key goes in and the name to show comes out. A key that isn't known comes back
    // as it was given.
    const std::pair<const char*, const char*> names[] = {
        { "Ca Hue", "Ca Huế" }, { "Southern Folk (Ly, Ho)", "Dân ca Nam Bộ (Lý, Hò)" }, { "Bolero", "Bolero" }, { "No Such Preset", "No Such Preset" },
    };
    for (const auto& [key, name] : names)
        EXPECT_EQ (host.studioPresetName (key), juce::String::fromUTF8 (name)) << key;
    i18n::setLanguage (i18n::vi, false);
    EXPECT_EQ (host.studioPresetName ("Ca Hue"), juce::String::fromUTF8 ("Ca Huế")) << "whatever the language";
    // Bolero has no fixed name of its own here, so it follows the language, unlike the folk
    // presets.
    EXPECT_EQ (host.studioPresetName ("Bolero"), juce::translate ("Bolero"));
    // The language is shared by the whole program, so English is put back for the checks below.
    i18n::setLanguage (i18n::en, false);

    // Seventeen keys match the valid indices 0 to 16 used above, with the last one at 16.
    EXPECT_EQ (controller->getPolicy().lists.presetKeys.size(), 17);
    EXPECT_EQ (controller->getPolicy().lists.presetKeys[16], "Southern Folk (Ly, Ho)");
    EXPECT_EQ (host.musicProfileIds.size(), 21);
    EXPECT_EQ (host.musicProfileIds[0], "flat");
    EXPECT_EQ (host.musicProfileName ("no-such-profile"), "no-such-profile");
    EXPECT_EQ (host.themeName ("no-such-theme"), "no-such-theme");

    // "mic_setup": opens the calibration wizard unless it is open and not closing.
    auto* overlay = w.editor->getCalibrationOverlay();
    ASSERT_NE (overlay, nullptr);
    // Hidden first, so that the next call has to be the one that shows it.
    overlay->setVisible (false);
    host.openPage ("mic_setup");
    EXPECT_TRUE (overlay->isVisible());
    // The opening time serves as a marker: it would change if a second request started the wizard
    // again.
    const auto opened = overlay->openedAtMs;
    host.openPage ("mic_setup");
    EXPECT_EQ (overlay->openedAtMs, opened) << "already open: nothing";
    // Set by hand to stand for a fade that is under way while the overlay is still visible.
    overlay->closing = true;
    host.openPage ("mic_setup");
    EXPECT_FALSE (overlay->closing) << "fading out: opens again";
    host.openPage ("no-such-page");

    // Text size: the width the user gave comes back after the new size lays out.
    auto* ui = w.editor->getAssistantUiHost();
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getTextSize(), "normal");
    ui->setTextSize ("large");
    EXPECT_EQ (ui->getTextSize(), "large");
    // The width is restored by a posted message, so the loop must run before it is read.
    zorvatest::pumpMessages (100);
    // The wanted 1000 is held to the present limits, as these may differ at the larger text size.
    EXPECT_EQ (w.editor->getWidth(), juce::jlimit (w.editor->getConstrainer()->getMinimumWidth(), w.editor->getConstrainer()->getMaximumWidth(), 1000));
    ui->setTextSize ("huge");
    EXPECT_EQ (ui->getTextSize(), "extraLarge") << "an unknown word is the largest";
    ui->setTextSize ("normal");
    ui->setLanguage ("fr");
    EXPECT_EQ (ui->getLanguage(), "en");
    ui->setLanguage ("vi");
    EXPECT_EQ (ui->getLanguage(), "vi");
    ui->setLanguage ("en");
    const auto before = ui->getTheme();
    // An unknown theme leaves the present one in place.
    ui->setTheme ("no-such-theme");
    EXPECT_EQ (ui->getTheme(), before);
    // Lets posted work arrive while the window still exists.
    zorvatest::pumpMessages (50);
}

TEST (EditorAssistant, CallbacksHeldPastTheWindowDoNothing)
{
    // Declared outside the block so that it outlives the window.
    assistant::ui::AssistantController::Host host;
    {
        AssistantWindow w;
        w.placeAt (100, 40, 1000);
        w.editor->setAssistantOpen (true);
        // Assigned by value: the callbacks are copied, and the copies stay callable after the
        // controller is deleted.
        host = w.editor->getAssistant()->getHost();
        auto* ui = w.editor->getAssistantUiHost();
        ui->setTextSize ("large");   // its width restore is posted and outlives the window
        ui->setTextSize ("normal");
    }
    // The window is gone now, and the width restore posted above arrives here. It must notice that
    // and do nothing.
    zorvatest::pumpMessages (100);
    const auto state = host.getAppState();
    EXPECT_TRUE (state.version.isEmpty()) << "a default snapshot";
    // Nothing opens for a window that is gone: no new window, no Settings tab remembered.
    const int windows = juce::Desktop::getInstance().getNumComponents();
    const int tab = SettingsPanel::lastTab;
    host.openPage ("eq");
    host.loadStudioPreset (3);
    host.closePanel();
    host.openSettings();
    host.highlightIds ({ paramid::micVolume });
    host.savePreset();
    // A window opened through a message would appear only now, so the counts are compared after
    // this.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
    EXPECT_EQ (SettingsPanel::lastTab, tab);
}
