// The main window's Settings dialog: which tabs and rows the builder makes, what the rows
// do when the panel's callbacks carry a click, and the About and AI Assistant pages.
#include "StandaloneWindowFixture.h"
#include "SyntheticMouse.h"
#include "ChildRun.h"
#include "app/PluginProcessor.h"
#include "assistant/AssistantSettings.h"
#include "assistant/AssistantSettingsPage.h"
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "dsp/ParameterTable.h"
#include "editor/FactoryResetConfirm.h"
#include "pages/AboutPage.h"
#include "pages/SupportReportPage.h"
#include "routing/AudioRoutingPanel.h"
#include "support/PrivateDisplay.h"
#include "takes/FloatingRecorder.h"
#include "ui/I18n.h"
#include "ui/StudioToast.h"
#include "ui/TextSize.h"
#include <set>

using namespace edtest;

namespace
{
using Row = SettingsPanel::Row;

// Runs the message loop while it waits, so posted steps and timers can make the condition true. It
// gives false when the time runs out, so a test that depends on the condition has to check the
// result.
bool pump (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return zorvatest::pumpUntil (condition, timeoutMs, 10);
}

// Runs the messages posted so far.
void settle()
{
    // Posts a marker and waits for it. Messages run in the order they were posted, so everything
    // queued before the marker is done; a message posted by one of those may still be waiting
    // behind it.
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });
    pump ([&done] { return done; });
}

juce::StringArray titlesOf (const std::vector<SettingsPanel::Tab>& tabs)
{
    juce::StringArray titles;
    for (const auto& tab : tabs)
        titles.add (tab.title);
    return titles;
}

juce::Array<int> idsOf (const SettingsPanel::Tab& tab)
{
    juce::Array<int> ids;
    for (const auto& row : tab.rows)
        ids.add (row.id);
    return ids;
}

// Gives -1 when there is no such tab. The title has to be in the language the panel was built in,
// because the tabs hold translated text.
int tabIndex (const SettingsPanel& panel, const juce::String& title)
{
    return titlesOf (panel.tabs).indexOf (title);
}

// The row with the id on the panel's current tab, or null.
const Row* rowWithId (const SettingsPanel& panel, int id, int* index = nullptr)
{
    // The pointer goes into the panel's current rows and a rebuild replaces them, so the tests
    // look the row up again after a click instead of keeping it.
    const auto& rows = panel.tabs[(size_t) panel.currentTab].rows;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
        {
            if (index != nullptr)
                *index = (int) i;
            return &rows[i];
        }
    return nullptr;
}

// Clicks option j of a row, or the row itself for j = -1, through the panel's mouse handlers.
bool clickRow (SettingsPanel& panel, int id, int option = -1)
{
    // The result says whether the row was found, not whether the click did something: a dimmed row
    // gives true as well.
    int index = -1;
    const auto* row = rowWithId (panel, id, &index);
    if (row == nullptr)
        return false;
    const auto bounds = panel.rowBounds (index);
    juce::Point<int> at;
    // A row with a drop-down box is clicked on the box, other rows in the middle. With an option
    // given, the point is the centre of its swatch or segment.
    if (option < 0)
        at = row->kind == Row::select ? panel.controlBounds (*row, bounds).getCentre() : bounds.getCentre();
    else if (row->kind == Row::swatchGrid)
        at = panel.swatchCell (*row, bounds, option).getCentre();
    else
        at = panel.segmentBounds (*row, bounds, option).getCentre();
    // Press and release at the same point make up a click, and both go through the panel's own hit
    // testing.
    panel.mouseDown (mouseAt (panel, at));
    panel.mouseUp (mouseAt (panel, at));
    return true;
}

// The window the application builds, with its settings open on a tab.
struct SettingsWindow
{
    // Runs after the fixture member has been built. The text size and the last tab are
    // process-wide, so without this a value from an earlier test would carry over.
    SettingsWindow()
    {
        textsize::reloadForTests();
        SettingsPanel::lastTab = 0;
    }
    ~SettingsWindow() { textsize::reloadForTests(); }

    CalvaneAudioProcessorEditor& editor() { return *fixture.window->editor(); }
    CalvaneAudioProcessor& processor() { return fixture.window->processor(); }

    // Opens the dialog through the editor, as the menu does, and then moves to the tab. The
    // reference lasts until the dialog gets other content, so tests that reopen Settings have to
    // ask for the panel again.
    SettingsPanel& open (const juce::String& tab)
    {
        editor().showSettingsMenu();
        auto* panel = editor().getSettingsPanel();
        EXPECT_NE (panel, nullptr);
        panel->selectTab (tabIndex (*panel, tab));
        return *panel;
    }

    // setValueNotifyingHost expects a value from 0 to 1, so the plain value is converted through
    // the parameter's own range first.
    void setRaw (const char* id, float plain)
    {
        auto* parameter = processor().parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    StandaloneFixture fixture;
};

// The launcher records what it would start while it lives.
struct RecordedLaunches
{
    // Returning true tells the launcher that the program has started, so no real one is run. The
    // runner refers to this object, which is why the destructor has to remove it.
    RecordedLaunches()
    {
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { launches.add (argv.joinIntoString (" ")); return true; });
    }
    ~RecordedLaunches() { platform::setRunnerForTests (nullptr); }
    juce::StringArray launches;
};

// Replaces the standalone holder the window sees while it lives.
struct ScopedHolder
{
    // The source is a process-wide function; emptying it at the end gives later tests the usual
    // holder back.
    explicit ScopedHolder (std::function<juce::StandalonePluginHolder*()> source)
    {
        CalvaneAudioProcessorEditor::standaloneHolderSource() = std::move (source);
    }
    ~ScopedHolder() { CalvaneAudioProcessorEditor::standaloneHolderSource() = nullptr; }
};
}

//==============================================================================
// The tab builder

// The texts that send the user to a tab ("Settings > AI Assistant") name a tab that is
// there, in English and in Vietnamese.
TEST (SettingsTabs, TextsThatPointToATabNameOneThatIsThereInBothLanguages)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    const auto table = i18n::vietnameseTable();
    const juce::LocalisedStrings vi (table, false);
    const auto english = titlesOf (panel.tabs);
    // Built in the same order as the English titles, by translating each of them with the table
    // under test.
    juce::StringArray vietnamese;
    for (const auto& title : english)
        vietnamese.add (vi.translate (title));
    // Takes the text after the first "Settings > " and asks whether a tab title starts it. For
    // "Settings > AI Assistant" the rest is "AI Assistant", which is a tab. Without the marker the
    // rest is empty and nothing matches.
    auto namesATab = [] (const juce::String& text, const juce::String& settings, const juce::StringArray& titles)
    {
        const auto after = text.fromFirstOccurrenceOf (settings + " > ", false, false);
        return std::any_of (titles.begin(), titles.end(), [&] (const juce::String& t) { return after.startsWith (t); });
    };
    int pointers = 0;
    for (const auto& line : juce::StringArray::fromLines (table))
    {
        // A line of the table has the form "key" = "value". The key runs from the first quote to
        // the quoted equals sign, and the value from there to the last quote, so quotes inside the
        // value are kept.
        const auto key = line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\" = \"", false, false);
        const auto value = line.fromFirstOccurrenceOf ("\" = \"", false, false).upToLastOccurrenceOf ("\"", false, false);
        const juce::String viSettings (juce::CharPointer_UTF8 ("C\xc3\xa0i \xc4\x91\xe1\xba\xb7t"));
        // Both halves have to contain the marker, each in its own language, for the line to count
        // as a pointer to this dialog.
        if (! key.contains ("Settings > ") || ! value.contains (viSettings + " > "))
            continue;   // the Livestream page's own settings, not this dialog's
        ++pointers;
        EXPECT_TRUE (namesATab (key, "Settings", english)) << key;
        EXPECT_TRUE (namesATab (value, viSettings, vietnamese)) << value;
    }
    // Without a lower bound the test would also pass if the parsing above matched no line at all.
    EXPECT_GE (pointers, 6);
}

TEST (SettingsTabs, TheApplicationHasEightTabsInOrderAndTheIndexesOfTwo)
{
    SettingsWindow w;
    // The tab for the floating button depends on the recorder being there, so this is settled
    // before the list is compared.
    ASSERT_NE (w.editor().getFloatingRecorder(), nullptr);
    auto& panel = w.open ("Audio");
    EXPECT_EQ (titlesOf (panel.tabs), juce::StringArray ({ "Audio", "Appearance", "Community", "AI Assistant", "Floating recording button",
                                                            "Compact mode", "Session", "About" }));
    // The two indexes are positions in the list above, counted from 0: "Compact mode" is 5 and
    // "About" is 7.
    EXPECT_EQ (w.editor().getCompactModeTabIndex(), 5);
    EXPECT_EQ (w.editor().getAboutTabIndex(), 7);
    std::vector<int> icons;
    for (const auto& tab : panel.tabs)
        icons.push_back (tab.icon);
    EXPECT_EQ (icons, (std::vector<int> { 40, 27, 44, 1, 34, 152, 2, 57 }));
    // A tab has either rows or a page of its own. The AI Assistant and About tabs are pages, so
    // their row lists stay empty.
    EXPECT_TRUE (panel.tabs[3].rows.empty() && panel.tabs[3].content != nullptr);
    EXPECT_TRUE (panel.tabs[7].rows.empty() && panel.tabs[7].content != nullptr);
    EXPECT_EQ (idsOf (panel.tabs[6]), juce::Array<int> ({ 20, 21, 22 }));
    // The last row of the Session tab is the factory reset, and it is marked as dangerous.
    EXPECT_TRUE (panel.tabs[6].rows[2].danger);
    EXPECT_EQ (panel.tabs[2].rows[1].detail, "Copy or paste a ZV2:... preset code");
}

TEST (SettingsTabs, InAPluginHostOnlyFourTabsAndNoTextSize)
{
    // Has to come before the editor is built, because the hosted state decides which parts the
    // editor creates.
    ScopedHosted hosted;
    PlainEditor plain;
    ASSERT_EQ (plain.editor->getFloatingRecorder(), nullptr);
    const auto tabs = plain.editor->settingsTabs();
    EXPECT_EQ (titlesOf (tabs), juce::StringArray ({ "Audio", "Appearance", "Community", "About" }));
    // Row 31, the text size, is missing here; the theme and language rows remain.
    EXPECT_EQ (idsOf (tabs[1]), juce::Array<int> ({ 10, 30 }));
    // The tab does not exist in a host, which is reported as -1, and "About" moves up to index 3.
    EXPECT_EQ (plain.editor->getCompactModeTabIndex(), -1);
    EXPECT_EQ (plain.editor->getAboutTabIndex(), 3);
}

TEST (SettingsTabs, WithoutAHolderThereIsNoSessionTab)
{
    SettingsWindow w;
    // Without a holder there is no session to save or load. The Session tab goes, and "About"
    // moves from index 7 to 6, so the index must be worked out from the tabs that are there.
    ScopedHolder none ([]() -> juce::StandalonePluginHolder* { return nullptr; });
    const auto tabs = w.editor().settingsTabs();
    EXPECT_EQ (titlesOf (tabs).indexOf ("Session"), -1);
    EXPECT_EQ (w.editor().getAboutTabIndex(), 6);
}

TEST (SettingsTabs, RowIdsAreUniqueAcrossEveryTab)
{
    SettingsWindow w;
    // The extra rows have to be present for their ids to take part in the comparison.
    w.setRaw (paramid::speakerMode, 1.0f);   // the speaker rows appear
    std::set<int> seen;
    int rows = 0;
    for (const auto& tab : w.editor().settingsTabs())
        for (const auto& row : tab.rows)
        {
            ++rows;
            // A click handler gets just the id and not the tab, so two rows with one id could not
            // be told apart. insert reports false in second when the id was there already.
            EXPECT_TRUE (seen.insert (row.id).second) << "row " << row.id << " in " << tab.title;
        }
    // The sum comes to 45 and has to be changed when a row is added. The Audio tab gives 10, its
    // seven usual rows and three for speaker mode; the two page tabs add nothing.
    EXPECT_EQ (rows, 10 + 3 + 3 + 4 + 22 + 3);
}

TEST (SettingsTabs, AfterTheWindowIsGoneCallbacksAndPostedStepsDoNothing)
{
    FreshSettings settings (false, "vi");
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->showSettingsMenu();
    auto* panel = editor->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    // Copied, because the originals are destroyed together with the panel and the test calls them
    // after that.
    auto onChoice = panel->onChoice;
    auto onRowClick = panel->onRowClick;
    auto onSlider = panel->onSlider;

    // A language choice posts the dialog's reopening; the window goes before it runs.
    panel->onChoice (30, 1);
    // The language itself changes at once; just the reopening of the dialog is posted.
    ASSERT_EQ (i18n::current(), i18n::en);
    panel->onRowClick (22, {});   // posts the factory reset question
    // Two posted steps are waiting at this point. settle() then runs them without a window, and
    // each has to notice that the editor is gone.
    editor.reset();
    settle();

    // Here the callbacks start after the window has gone, unlike the steps above, which were
    // posted while it was there. The language staying English shows that the choice had no effect.
    onChoice (30, 0);
    onRowClick (88, {});
    onSlider (71, 50.0f);
    settle();
    EXPECT_EQ (i18n::current(), i18n::en);
}

//==============================================================================
// Appearance rows

TEST (SettingsRows, EnglishReopensTheDialogInEnglishOnTheSameTab)
{
    SettingsWindow w;
    // The window starts in Vietnamese, so the tab has to be asked for by its translated title.
    i18n::setLanguage (i18n::vi, true);
    auto& panel = w.open (TRANS ("Appearance"));
    ASSERT_EQ (panel.currentTab, 1);
    // Marks this panel. A new panel does not carry the property, which tells the two apart more
    // surely than the address, since a new object may get the old one's address.
    panel.getProperties().set ("first", true);
    ASSERT_TRUE (clickRow (panel, 30, 1));
    EXPECT_EQ (i18n::current(), i18n::en);
    // The dialog is rebuilt by a posted message, so the test waits for a panel without the mark.
    ASSERT_TRUE (pump ([&] {
        auto* now = w.editor().getSettingsPanel();
        return now != nullptr && ! now->getProperties().contains ("first");
    }));
    auto* again = w.editor().getSettingsPanel();
    EXPECT_EQ (again->tabs[1].title, "Appearance");
    EXPECT_EQ (again->currentTab, 1);
    // The row is looked up in the new panel, where option 1, English, has to be the selected one.
    EXPECT_EQ (rowWithId (*again, 30)->selected, 1);
    EXPECT_TRUE (w.editor().getAppDialog()->isShowing());
}

TEST (SettingsRows, TheStoredTextSizeDoesNotReopenAnotherKeepsTheWindowWidth)
{
    SettingsWindow w;
    auto& panel = w.open ("Appearance");
    const int chosen = (int) textsize::chosen();
    ASSERT_EQ (rowWithId (panel, 31)->selected, chosen);
    panel.getProperties().set ("first", true);
    const int width = w.editor().getWidth();

    // Choosing the size already stored must leave the dialog alone. settle() gives a wrongly
    // posted reopening the chance to run before the mark is checked.
    ASSERT_TRUE (clickRow (panel, 31, chosen));
    settle();
    ASSERT_EQ (w.editor().getSettingsPanel(), &panel);
    EXPECT_TRUE (panel.getProperties().contains ("first"));

    // Picks a size that differs from the stored one, whichever that is, so the second click is a
    // real change.
    const int other = chosen == 0 ? 1 : 0;
    ASSERT_TRUE (clickRow (panel, 31, other));
    ASSERT_TRUE (pump ([&] {
        auto* now = w.editor().getSettingsPanel();
        return now != nullptr && ! now->getProperties().contains ("first");
    }));
    EXPECT_EQ ((int) textsize::chosen(), other);
    // The shared settings keep the size as its number in text form.
    EXPECT_EQ (sharedsettings::getValue ("textSize"), juce::String (other));
    EXPECT_EQ (w.editor().getWidth(), width);
    EXPECT_EQ (w.editor().getSettingsPanel()->currentTab, 1);
}

TEST (SettingsRows, AThemeSwatchSwitchesTheThemeAndTheCurrentOneRestyles)
{
    SettingsWindow w;
    auto& panel = w.open ("Appearance");
    const auto* grid = rowWithId (panel, 10);
    ASSERT_NE (grid, nullptr);
    const auto all = theme::all();
    // The swatches stand in the order of the theme list, so one index serves for both.
    ASSERT_EQ ((int) grid->swatches.size(), all.size());
    EXPECT_EQ (grid->selected, all.indexOf (theme::current()));
    EXPECT_EQ (grid->swatchRows, 3);

    // The next theme, going round at the end: from the last index the remainder is 0, so the
    // target stays in the list and differs from the current one.
    const int target = (grid->selected + 1) % all.size();
    ASSERT_TRUE (clickRow (panel, 10, target));
    EXPECT_EQ (theme::current(), all[target]);
    EXPECT_EQ (rowWithId (panel, 10)->selected, target);   // rebuilt after the click
    // What is saved is the key of the theme's preset, not its position in the list.
    EXPECT_EQ (sharedsettings::getValue ("theme"), theme::presetFor (all[target]).key);
    panel.onChoice (10, 99);   // outside the list: ignored
    EXPECT_EQ (theme::current(), all[target]);
}

// A screen too small for the chosen size: the row keeps the choice and says which size is
// in use. The check needs the program's application object and a display of its own, so it
// runs in a child on a 640 x 480 Xvfb.
TEST (SettingsRows, AScreenTooSmallForTheChosenSizeSaysWhichSizeIsInUse)
{
    // The test runs twice. The parent finds the variable empty, starts the program again with it
    // set, and the child takes this branch on the small display.
    if (juce::SystemStats::getEnvironmentVariable ("ZORVA_TEST_CHILD", {}) == "smallscreen")
    {
        struct Application : juce::JUCEApplication
        {
            const juce::String getApplicationName() override { return "Zorva Studio"; }
            const juce::String getApplicationVersion() override { return "0"; }
            void initialise (const juce::String&) override {}
            void shutdown() override {}
        } application;
        SettingsWindow w;
        // The stored value is written past the settings row, so the text size has to be read again
        // before the panel is built.
        sharedsettings::setValue ("textSize", 1);
        textsize::reloadForTests();
        // Chosen and used size differ here: the setting says 1, while the screen allows just the
        // normal size. The row has to show the first as selected and explain the second.
        ASSERT_EQ (textsize::effective(), textsize::normal);
        auto& panel = w.open ("Appearance");
        const auto* size = rowWithId (panel, 31);
        ASSERT_NE (size, nullptr);
        EXPECT_EQ (size->selected, 1);
        EXPECT_EQ (size->detail, "This screen has no room for a larger size: Normal text is in use");
        w.editor().getAppDialog()->close();
        return;
    }
    // A child started for another test may also reach this line; it must not start children of its
    // own.
    if (juce::SystemStats::getEnvironmentVariable ("ZORVA_TEST_CHILD", {}).isNotEmpty())
        return;
    x11test::PrivateServer server ("640x480x24");
    if (server.name().isEmpty())
        GTEST_SKIP() << "Xvfb could not be started";
    // The filter names this one test, and the child gets the private server as its display.
    const auto result = runChildTests ("SettingsRows.AScreenTooSmallForTheChosenSizeSaysWhichSizeIsInUse", "smallscreen",
                                       { { "DISPLAY", server.name() } });
    ASSERT_TRUE (result.finished) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;
    // The exit code alone is not enough, because a filter that matches no test also ends with 0.
    EXPECT_TRUE (result.output.contains ("[  PASSED  ] 1 test")) << result.output;
}

//==============================================================================
// Audio rows

TEST (SettingsRows, SpeakerModeAddsThreeRowsAndTheSensitivityReadsAsAWholePercent)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    // With speaker mode off the list ends with its switch, row 70. The order is the order on
    // screen and does not follow the numbers.
    EXPECT_EQ (idsOf (panel.tabs[0]), juce::Array<int> ({ 1, 3, 4, 2, 6, 5, 70 }));
    EXPECT_EQ (rowWithId (panel, 70)->selected, 0);

    w.setRaw (paramid::speakerMode, 1.0f);
    struct Case { float raw; const char* text; };
    // Halves go to the even neighbour: 32.5 reads 32% and 37.5 reads 38%. Other values go to the
    // nearest whole number, so 33.4 reads 33%.
    for (const auto c : { Case { 32.5f, "32%" }, Case { 37.5f, "38%" }, Case { 33.4f, "33%" }, Case { 100.0f, "100%" } })
    {
        w.setRaw (paramid::afsSens, c.raw);
        // The parameter was changed outside the panel, so the rows are built again before they are
        // read.
        panel.rebuild();
        EXPECT_EQ (idsOf (panel.tabs[0]), juce::Array<int> ({ 1, 3, 4, 2, 6, 5, 70, 71, 72, 73 }));
        const auto* sensitivity = rowWithId (panel, 71);
        ASSERT_NE (sensitivity, nullptr);
        EXPECT_EQ (sensitivity->valueText, c.text) << c.raw;
    }
    EXPECT_EQ (rowWithId (panel, 70)->selected, 1);
    // No notch is active: the row is dimmed and says so.
    EXPECT_FALSE (rowWithId (panel, 73)->enabled);
    EXPECT_EQ (rowWithId (panel, 73)->detail, "None yet");

    // The slider sets the parameter on its own scale.
    panel.onSlider (71, 60.0f);
    // Read back on the plain scale, so 60 on the slider has to be 60 in the parameter, with a
    // small tolerance for the conversion in both directions.
    EXPECT_NEAR (w.processor().parameters.getRawParameterValue (paramid::afsSens)->load(), 60.0f, 0.01f);
}

TEST (SettingsRows, TheBlockedFrequenciesHintCountsNotchesAndCatches)
{
    // Without a notch the catches are left out: 0 notches and 4 catches still read "None yet".
    EXPECT_EQ (CalvaneAudioProcessorEditor::blockedFrequenciesHint (0, 0, 4), "None yet");
    EXPECT_EQ (CalvaneAudioProcessorEditor::blockedFrequenciesHint (3, 2, 5),
               "3 frequencies (2 from the feedback test), feedback caught 5 times this session. Click to remove them");
}

TEST (SettingsRows, OnThenCancelLeavesSpeakerModeOff)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    // Switching on asks for confirmation first. The click just posts the question, so the row
    // still shows option 0 straight after it.
    ASSERT_TRUE (clickRow (panel, 70, 1));
    EXPECT_EQ (rowWithId (panel, 70)->selected, 0);   // the question comes first
    ConfirmDialog* question = nullptr;
    // The question takes the place of the panel as the dialog's content, so the wait looks at the
    // type of that content.
    ASSERT_TRUE (pump ([&] { return (question = dynamic_cast<ConfirmDialog*> (w.editor().getAppDialog()->getContent())) != nullptr; }));
    question->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    EXPECT_LT (w.processor().parameters.getRawParameterValue (paramid::speakerMode)->load(), 0.5f);
    // The tabs are built fresh from the editor, as the old panel may be gone. Row 70 being the
    // last one shows that the three speaker rows were not added.
    const auto tabs = w.editor().settingsTabs();
    EXPECT_EQ (tabs[0].rows.back().id, 70);
    EXPECT_EQ (tabs[0].rows.back().selected, 0);
}

TEST (SettingsRows, TheRoutingScreenAndAutoMicSetupOpenFromTheAudioTab)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    ASSERT_TRUE (clickRow (panel, 1));
    // The routing screen opens as a page inside the same panel, so the panel must not have been
    // replaced.
    ASSERT_EQ (w.editor().getSettingsPanel(), &panel);
    EXPECT_EQ (panel.pageTitle, "Audio Routing");
    EXPECT_NE (dynamic_cast<AudioRoutingPanel*> (panel.page.get()), nullptr);
    EXPECT_EQ (panel.currentTab, 0);
    // The page has to be closed before row 2 can be clicked on the tab below it.
    panel.closePage();

    auto* wizard = w.editor().getCalibrationOverlay();
    ASSERT_NE (wizard, nullptr);
    ASSERT_TRUE (clickRow (panel, 2));
    // The wizard is an overlay of the main window, so the dialog has to get out of its way.
    EXPECT_TRUE (wizard->isVisible());
    EXPECT_FALSE (w.editor().getAppDialog()->isVisible());
}

TEST (SettingsRows, TheMicrophoneRowOpensItsPopupUnderTheBox)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    juce::PopupMenu shown;
    // Catches the menu before it is shown. The callback is left out because this test looks at the
    // place of the popup and not at a choice.
    w.editor().menuShownForTests = [&shown] (const juce::PopupMenu& menu, std::function<void (int)>) { shown = menu; };
    juce::Rectangle<int> anchorSeen;
    int index = -1;
    const auto* mic = rowWithId (panel, 3, &index);
    ASSERT_NE (mic, nullptr);
    // Replaces the panel's callback with one that notes the area and then calls the same editor
    // method, so the click still opens the popup.
    panel.onRowClick = [&] (int id, juce::Rectangle<int> area)
    {
        anchorSeen = area;
        w.editor().settingsRowClicked (id, area);
    };
    clickRow (panel, 3);
    // The area is that of the row's box in screen coordinates, which is what a menu needs to open
    // under it.
    EXPECT_EQ (anchorSeen, panel.localAreaToGlobal (panel.controlBounds (*mic, panel.rowBounds (index))));
    EXPECT_GT (shown.getNumItems(), 0);
    EXPECT_TRUE (w.editor().popupAnchor.isEmpty());   // used once
}

//==============================================================================
// Recording and compact mode rows

// The row takes the button out and appends it when shown; the bar's store keeps its
// buttons in their fixed order, so a button shown again stands where it stood, once.
TEST (SettingsRows, HidingABarButtonAndShowingItAgainPutsItBackOnce)
{
    SettingsWindow w;
    auto& panel = w.open ("Compact mode");
    const auto buttons = EdgeBar::buttonsOf (w.processor());
    ASSERT_GE (buttons.size(), 2u);
    const auto first = buttons.front();
    // The row's id is 90 plus the number of the button, so it follows the enumeration and not the
    // button's place in the bar.
    const int id = 90 + (int) first;
    EXPECT_EQ (rowWithId (panel, id)->selected, 1);
    EXPECT_EQ (rowWithId (panel, id)->title, "Button: " + EdgeBar::buttonName (first));

    ASSERT_TRUE (clickRow (panel, id, 0));
    auto now = EdgeBar::buttonsOf (w.processor());
    EXPECT_EQ (std::count (now.begin(), now.end(), first), 0);
    EXPECT_EQ (now.size(), buttons.size() - 1);
    EXPECT_EQ (rowWithId (panel, id)->selected, 0);
    ASSERT_TRUE (clickRow (panel, id, 1));
    // Compares the whole list, so the button has to be back in its old place and not at the end.
    EXPECT_EQ (EdgeBar::buttonsOf (w.processor()), buttons);
    EXPECT_EQ (rowWithId (panel, id)->selected, 1);

    // A button the bar did not show joins it.
    const auto rec = std::find (buttons.begin(), buttons.end(), edgebar::Button::Score) == buttons.end() ? edgebar::Button::Score
                                                                                                          : edgebar::Button::Speakers;
    // Takes the score button if the bar does not show it, otherwise the one for speakers. One
    // click has to add it exactly once.
    ASSERT_TRUE (clickRow (panel, 90 + (int) rec, 1));
    now = EdgeBar::buttonsOf (w.processor());
    EXPECT_EQ (now.size(), buttons.size() + 1);
    EXPECT_EQ (std::count (now.begin(), now.end(), rec), 1);
}

TEST (SettingsRows, FreePositionDimsThePointAndEnablesTheDirection)
{
    SettingsWindow w;
    auto& panel = w.open ("Compact mode");
    // Position 4 is the free one: the point along an edge means nothing there, while the direction
    // does. At an edge, as with 0 and 2, it is the other way round.
    struct Case { int position; bool pointOn, directionOn; };
    for (const auto c : { Case { 4, false, true }, Case { 0, true, false }, Case { 2, true, false } })
    {
        SCOPED_TRACE (c.position);
        ASSERT_TRUE (clickRow (panel, 80, c.position));
        EXPECT_EQ ((int) EdgeBar::placementOf (w.processor()).edge, c.position);
        EXPECT_EQ (rowWithId (panel, 81)->enabled, c.pointOn);
        EXPECT_EQ (rowWithId (panel, 82)->enabled, c.directionOn);
    }
    // The dimmed row ignores clicks.
    const auto align = EdgeBar::placementOf (w.processor()).align;
    // The last round left the position at 2, so row 82 is dimmed. The assertion shows that the row
    // was found; the two checks after it show that the click changed nothing.
    ASSERT_TRUE (clickRow (panel, 82, 1));
    EXPECT_TRUE (EdgeBar::placementOf (w.processor()).freeVertical);
    EXPECT_EQ (EdgeBar::placementOf (w.processor()).align, align);
    EXPECT_EQ (rowWithId (panel, 85)->options[1], "With Ctrl held");
}

TEST (SettingsRows, TheOpacitySliderLeavesABusyPillAlone)
{
    SettingsWindow w;
    auto* pill = w.editor().getFloatingRecorder();
    ASSERT_NE (pill, nullptr);
    auto& panel = w.open ("Floating recording button");
    ASSERT_NE (rowWithId (panel, 63), nullptr);

    // The view is set directly to stand for a running recording. The slider's value has to be
    // stored all the same, but the pill stays fully opaque.
    pill->view = FloatingRecorder::recordingView;
    pill->opacity = 1.0f;
    panel.onSlider (63, 0.4f);
    EXPECT_NEAR (FloatingRecorder::idleOpacityOf (w.processor()), 0.4f, 0.001f);
    EXPECT_EQ (pill->opacity, 1.0f);

    pill->view = FloatingRecorder::idleView;
    // An idle pill under the mouse is opaque too, so moving the slider must not dim it while the
    // pointer rests on it.
    pill->hovered = true;
    panel.onSlider (63, 0.5f);
    EXPECT_EQ (pill->opacity, 1.0f);

    pill->hovered = false;
    panel.onSlider (63, 0.55f);
    // 0.55 * 255 is 140.25, which becomes 140, so the pill has 140 / 255 = 0.549. The row still
    // reads 55%, because it rounds to a whole percent.
    EXPECT_NEAR (pill->opacity, 140.0f / 255.0f, 0.0001f);   // 0.55 in 1/255 steps
    panel.rebuild();
    EXPECT_EQ (rowWithId (panel, 63)->valueText, "55%");
}

//==============================================================================
// Session rows

TEST (SettingsRows, LoadingAFileThatIsNoStateShowsAnErrorAndKeepsTheState)
{
    SettingsWindow w;
    zorvatest::ScratchFolder scratch;
    const auto junk = scratch.folder.getChildFile ("notes.state");
    junk.replaceWithText ("not a state");
    juce::File offered = junk;
    // Takes the place of the file dialog and answers at once. It refers to the variable, so a
    // later change of the file is picked up without setting a new chooser.
    w.editor().chooseStateFile = [&offered] (std::function<void (const juce::File&)> done) { done (offered); };
    auto* gain = w.processor().parameters.getParameter (paramid::micVolume);
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.3f);
    // The whole state is kept as text, so a change to a parameter other than the volume would be
    // found as well.
    const auto before = w.processor().parameters.copyState().toXmlString();

    auto& panel = w.open ("Session");
    ASSERT_TRUE (clickRow (panel, 21));
    // The dialog has closed, so the error is shown as a toast over the main window.
    EXPECT_FALSE (w.editor().getAppDialog()->isVisible());
    EXPECT_TRUE (StudioToast::hasActiveToast());
    EXPECT_EQ (w.processor().parameters.copyState().toXmlString(), before);

    // A state that is one loads.
    juce::MemoryBlock saved;
    // Saved while the volume is still at 0.3. It is then moved to 0.8, so that 0.3 afterwards can
    // just have come from the file.
    w.processor().getStateInformation (saved);
    offered = scratch.folder.getChildFile ("good.state");
    offered.replaceWithData (saved.getData(), saved.getSize());
    gain->setValueNotifyingHost (0.8f);
    // The failed load closed the dialog, so Settings is opened again for the second attempt.
    auto& again = w.open ("Session");
    ASSERT_TRUE (clickRow (again, 21));
    EXPECT_NEAR (gain->getValue(), 0.3f, 0.01f);
}

TEST (SettingsRows, ACancelledStateChooserComesBackToTheSessionTab)
{
    SettingsWindow w;
    int asked = 0;
    // An empty file is how the chooser reports a cancel.
    w.editor().chooseStateFile = [&asked] (std::function<void (const juce::File&)> done) { ++asked; done ({}); };
    const auto before = w.processor().parameters.copyState().toXmlString();

    auto& panel = w.open ("Session");
    const int session = panel.currentTab;
    ASSERT_TRUE (clickRow (panel, 21));
    EXPECT_EQ (asked, 1);
    // A cancel differs from a failed load: the dialog comes back with the same panel on the same
    // tab, so the user can go on from there.
    ASSERT_TRUE (w.editor().getAppDialog()->isVisible()) << "the cancel closed Settings";
    ASSERT_EQ (w.editor().getSettingsPanel(), &panel);
    EXPECT_EQ (panel.currentTab, session);
    EXPECT_EQ (w.processor().parameters.copyState().toXmlString(), before);
}

TEST (SettingsRows, TheStateChoosersListSavedStatesAndStartOnTheLastOne)
{
    using Editor = CalvaneAudioProcessorEditor;
    const juce::StringArray states { "*.state" };
    const auto last = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("evening.state");
    // The last path decides the folder and the name. Without one, or with one that is not a full
    // path, both fall back to defaults; loading then has an empty name, since there is no file to
    // suggest.
    struct Case { bool save; juce::String last; FilePicker::Mode mode; juce::String fileName; juce::File folder; };
    for (const auto& c : { Case { false, last.getFullPathName(), FilePicker::Mode::openFile, "evening.state", last.getParentDirectory() },
                           Case { true, last.getFullPathName(), FilePicker::Mode::saveFile, "evening.state", last.getParentDirectory() },
                           Case { false, {}, FilePicker::Mode::openFile, {}, paths::documentsFolder() },
                           Case { true, {}, FilePicker::Mode::saveFile, "Zorva Studio.state", paths::documentsFolder() },
                           Case { true, "not/a/full/path", FilePicker::Mode::saveFile, "Zorva Studio.state", paths::documentsFolder() } })
    {
        // Names the case in the output, as the checks below are the same for each of them.
        SCOPED_TRACE (juce::String (c.save ? "save " : "load ") + c.last);
        const auto request = Editor::stateFileRequest (c.save, c.last);
        EXPECT_EQ (request.mode, c.mode);
        EXPECT_EQ (request.patterns, states);
        EXPECT_EQ (request.fileName, c.fileName);
        EXPECT_EQ (request.folder, c.folder);
    }
}

//==============================================================================
// Scrolling

namespace
{
// Turns the wheel one notch down over a point of the panel, as the desktop delivers it: to
// the component under the point, which passes on what it does not use.
void wheelDown (SettingsPanel& panel, juce::Point<int> at)
{
    // Finds the innermost component at the point and hands it the event in its own coordinates. In
    // JUCE a component that does not handle the wheel passes it on to its parent, so the dialog's
    // viewport could get it too.
    auto* target = panel.getComponentAt (at);
    ASSERT_NE (target, nullptr);
    const auto local = target->getLocalPoint (&panel, at);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    target->mouseWheelMove (mouseAt (*target, local), wheel);
}
}

TEST (SettingsDialog, TheWheelScrollsOnlyTheRowsOfATallTabAndNoFurtherThanItsLastRow)
{
    SettingsWindow w;
    auto& panel = w.open ("Audio");
    auto* body = panel.findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (body, nullptr);
    // The dialog's body holds the whole panel: the dialog itself has nothing to scroll.
    EXPECT_LE (panel.getHeight(), body->getHeight());

    // The tabs are picked by measured height, not by name, so the test goes on working when rows
    // are added. -1 means that none was found yet, and tabs with a page are passed over because
    // they have no rows.
    int shortest = -1, tallest = -1;
    for (int i = 0; i < (int) panel.tabs.size(); ++i)
    {
        if (panel.tabs[(size_t) i].content != nullptr)
            continue;
        const int h = panel.rowsHeight (panel.tabs[(size_t) i]);
        if (shortest < 0 || h < panel.rowsHeight (panel.tabs[(size_t) shortest]))
            shortest = i;
        if (tallest < 0 || h > panel.rowsHeight (panel.tabs[(size_t) tallest]))
            tallest = i;
    }
    ASSERT_GE (shortest, 0);
    // The loop below tells its two branches apart by the index, so the two tabs must not be the
    // same.
    ASSERT_NE (shortest, tallest);

    for (const int tab : { shortest, tallest })
    {
        panel.selectTab (tab);
        // Taken before the scrolling, to find out afterwards whether the dialog moved the panel as
        // a whole.
        const auto panelOnScreen = panel.getScreenPosition();
        const juce::Point<int> overTheRows (400, panel.getHeight() / 2);
        // Far more turns than the rows need, so that the end is reached and an overrun past it
        // would show.
        for (int i = 0; i < 60; ++i)
            wheelDown (panel, overTheRows);
        settle();

        const auto& title = panel.tabs[(size_t) tab].title;
        EXPECT_EQ (body->getViewPositionY(), 0) << title << ": the dialog scrolled the tab strip away";
        EXPECT_EQ (panel.getScreenPosition(), panelOnScreen) << title;
        // The first tab still answers at its usual place, so the strip has not been scrolled away.
        EXPECT_EQ (panel.hitAt ({ 60, 20 }), (SettingsPanel::Hit { SettingsPanel::Hit::Kind::tab, 0, -1 })) << title;

        const int last = (int) panel.tabs[(size_t) tab].rows.size() - 1;
        if (tab == shortest)
        {
            EXPECT_EQ (panel.rowScroll, 0) << title << " fits and must not scroll";
            // 47 is where the first row starts when nothing is scrolled.
            EXPECT_EQ (panel.rowBounds (0).getY(), 47) << title;
        }
        else
        {
            ASSERT_GT (panel.maxRowScroll(), 0) << title << " should be taller than the dialog";
            EXPECT_EQ (panel.rowScroll, panel.maxRowScroll()) << title;
            // Scrolled to its end: the last row shows whole, with at most a small margin under it.
            EXPECT_LE (panel.rowBounds (last).getBottom(), panel.getHeight()) << title;
            EXPECT_GE (panel.rowBounds (last).getBottom(), panel.getHeight() - 16) << title;
            // A row scrolled under the header is out of reach.
            ASSERT_LT (panel.rowBounds (0).getY(), 30) << title;
            // The row's area now reaches up behind the tab strip. A click at that height must not
            // find it, although the point may lie within its bounds.
            EXPECT_EQ (panel.hitAt ({ panel.rowBounds (0).getCentreX(), 30 }).kind, SettingsPanel::Hit::Kind::none) << title;

            // Another tab starts at its top again.
            panel.selectTab (shortest);
            // The scroll position belongs to the panel and not to a tab, so changing tabs has to
            // set it back to 0.
            EXPECT_EQ (panel.rowScroll, 0);
        }
    }
}

//==============================================================================
// Factory reset question

TEST (SettingsRows, TheResetRowAsksFirstAndChangesNothing)
{
    SettingsWindow w;
    auto& panel = w.open ("Session");
    const int session = panel.currentTab;   // the question replaces the panel
    ASSERT_TRUE (clickRow (panel, 22));
    FactoryResetConfirm* question = nullptr;
    ASSERT_TRUE (pump ([&] { return (question = dynamic_cast<FactoryResetConfirm*> (w.editor().getAppDialog()->getContent())) != nullptr; }));
    // The flag marks a reset that is due. Asking must not set it, and it is read again at the end,
    // after the cancels.
    EXPECT_FALSE (factoryreset::pendingFlag().load());
    EXPECT_EQ (question->getWidth(), w.editor().getAppDialog()->getContent()->getWidth());
    // The question is as tall as its text needs at the given width, so no line is cut off.
    EXPECT_EQ (question->getHeight(), question->naturalHeight (question->getWidth()));
    EXPECT_EQ (question->backToDefault.size(), 4);
    EXPECT_EQ (question->kept[3], "Interface language");
    EXPECT_TRUE (w.editor().getAppDialog()->dimBehind);

    // Cancel goes back to the Session tab the question was asked from.
    question->onCancel();
    settle();
    // The content is fetched again because Settings is built anew; the pointer from the start of
    // the test must not be used any more.
    auto* back = dynamic_cast<SettingsPanel*> (w.editor().getAppDialog()->getContent());
    ASSERT_NE (back, nullptr) << "Cancel left the Settings dialog";
    EXPECT_TRUE (w.editor().getAppDialog()->isVisible());
    EXPECT_EQ (back->currentTab, session);

    // Escape (the dialog's dismiss) says no the same way.
    ASSERT_TRUE (clickRow (*back, 22));
    ASSERT_TRUE (pump ([&] { return dynamic_cast<FactoryResetConfirm*> (w.editor().getAppDialog()->getContent()) != nullptr; }));
    // This time the key goes to the dialog itself and not to the question, which covers the
    // dialog's own way of closing.
    w.editor().getAppDialog()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    settle();
    back = dynamic_cast<SettingsPanel*> (w.editor().getAppDialog()->getContent());
    ASSERT_NE (back, nullptr) << "Escape left the Settings dialog";
    EXPECT_EQ (back->currentTab, session);
    EXPECT_TRUE (w.editor().getAppDialog()->isVisible());

    // Asked from the File menu, Cancel closes the dialog; after the window has gone it does nothing.
    w.editor().confirmFactoryReset();
    question = dynamic_cast<FactoryResetConfirm*> (w.editor().getAppDialog()->getContent());
    ASSERT_NE (question, nullptr);
    // Copied because the question is destroyed with the window, and the callback is called once
    // more after that.
    auto cancel = question->onCancel;
    cancel();
    EXPECT_FALSE (w.editor().getAppDialog()->isVisible());
    w.fixture.window.reset();
    cancel();
    settle();
    EXPECT_FALSE (factoryreset::pendingFlag().load());
}

TEST (SettingsRows, InAPluginHostTheResetQuestionShowsNothing)
{
    // The hosted state has to be set before the editor is built. A plug-in then ignores the
    // request and the dialog stays without content.
    ScopedHosted hosted;
    PlainEditor plain;
    plain.editor->confirmFactoryReset();
    EXPECT_EQ (plain.editor->getAppDialog()->getContent(), nullptr);
}

//==============================================================================
// About and AI Assistant pages

TEST (SettingsAbout, TheStatusLineForEachUpdateState)
{
    // An available update wins over the status, so status 1 reads "New version" instead of
    // "Checking...". A number without a text, such as 7, gives an empty line.
    struct Case { bool available; int status; const char* line; };
    const Case cases[] = {
        { true, 0, "New version v1.14.0" }, { true, 1, "New version v1.14.0" }, { false, 1, "Checking..." },
        { false, 2, "Latest version installed" }, { false, 0, "" }, { false, 7, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CalvaneAudioProcessorEditor::updateStatusLine (c.available, c.status, "1.14.0"), c.line)
            << c.available << " " << c.status;
}

TEST (SettingsAbout, ThePageReadsTheUpdateManagerAndChecksForUpdatesInItsDialog)
{
    SettingsWindow w;
    auto& panel = w.open ("About");
    auto* page = dynamic_cast<AboutPage*> (panel.content.get());
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->subtitle().contains ("New version"));
    EXPECT_TRUE (page->subtitle().contains ("Linux"));

    auto& manager = *w.processor().getUpdateManager();
    // The manager's fields are set directly. The page reads them each time subtitle() is called,
    // so no refresh is needed between the steps.
    manager.status = UpdateManager::upToDate;
    EXPECT_TRUE (page->subtitle().endsWith ("Latest version installed")) << page->subtitle();
    {
        // The release data is shared and guarded by the manager's lock, so it is changed with the
        // lock held, in a block that lets go of it at once.
        const juce::ScopedLock sl (manager.lock);
        manager.release.latestVersion = "9.1.0";
    }
    manager.updateAvailable = true;
    EXPECT_TRUE (page->subtitle().endsWith ("New version v9.1.0")) << page->subtitle();
    // Put back to the idle state, so that the check started below begins from there and not from
    // the values made up above.
    manager.updateAvailable = false;
    manager.status = UpdateManager::idle;

    // "Check for updates" closes the Settings dialog and opens the update dialog, which checks.
    auto* updates = w.editor().getUpdateDialog();
    ASSERT_NE (updates, nullptr);
    page->onCheckForUpdates();
    EXPECT_FALSE (w.editor().getAppDialog()->isVisible());
    EXPECT_TRUE (updates->isVisible());
    // Closed by hand, so the update dialog is not left open when the window is taken down.
    updates->close();
}

TEST (SettingsAbout, LinksGoToTheLauncherAndTheSupportLinkOpensTheSupportPage)
{
    SettingsWindow w;
    // Fixes the base of the links before the page is built, so the test knows the targets to look
    // for. It is cleared again at the end.
    sharedsettings::setValue ("webBase", "https://zorva.example");
    RecordedLaunches launcher;
    auto& panel = w.open ("About");
    auto* page = dynamic_cast<AboutPage*> (panel.content.get());
    ASSERT_NE (page, nullptr);
    // The layout step works out where the links are, and it returns the height the page needs.
    // Without it the bounds used for the clicks might not be set.
    page->setSize (page->getWidth(), page->layoutForWidth (page->getWidth()));

    // Looks a link up by its target and moves the mouse there before the release, as a real click
    // would. False means that the page has no such link.
    auto clickLink = [&] (const juce::String& target)
    {
        for (const auto& link : page->links)
            if (link.target == target)
            {
                page->mouseMove (mouseAt (*page, link.bounds.getCentre()));
                page->mouseUp (mouseAt (*page, link.bounds.getCentre()));
                return true;
            }
        return false;
    };
    ASSERT_TRUE (clickLink ("https://zorva.example/"));
    ASSERT_EQ (launcher.launches.size(), 1);
    // The opener comes first in the command and the target last; what stands between them is left
    // open.
    EXPECT_TRUE (launcher.launches[0].startsWith ("xdg-open ")) << launcher.launches[0];
    EXPECT_TRUE (launcher.launches[0].endsWith ("https://zorva.example/"));

    ASSERT_TRUE (clickLink (AboutPage::kSupportUrl));
    EXPECT_EQ (launcher.launches.size(), 1);   // never the browser
    // Fetched again, because the support page may have opened in a new settings panel. The panel
    // has to be on the About tab, with the report as its page.
    auto* settings = w.editor().getSettingsPanel();
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (dynamic_cast<SupportReportPage*> (settings->page.get()), nullptr);
    EXPECT_EQ (settings->currentTab, w.editor().getAboutTabIndex());
    EXPECT_EQ (settings->pageTitle, "Report a problem to support");
    sharedsettings::setValue ("webBase", juce::String());
}

TEST (SettingsAbout, ASavedAssistantChangeReloadsOnlyAnAssistantThatExists)
{
    SettingsWindow w;
    auto& panel = w.open ("AI Assistant");
    auto* page = dynamic_cast<assistant::ui::AssistantSettingsPage*> (panel.content.get());
    ASSERT_NE (page, nullptr);
    // Checks that the editor has connected the callback, since calling an empty function would
    // throw.
    ASSERT_TRUE (page->onSettingsChanged);
    page->onSettingsChanged();   // no assistant yet: nothing to reload
    EXPECT_EQ (w.editor().getAssistant(), nullptr);

    // Opening the assistant is what creates it; until then the editor has none.
    w.editor().setAssistantOpen (true);
    auto* assistant = w.editor().getAssistant();
    ASSERT_NE (assistant, nullptr);
    // Another service saved: the assistant takes it up only when the page says so.
    const auto other = assistant->getSettings().provider == "openai" ? "deepseek" : "openai";
    assistant::AssistantSettings::update ([other] (assistant::AssistantSettings& s) { s.provider = other; });
    // The stored settings have changed, but the assistant works on its own copy until the page
    // reports the change. This makes the next step the one that counts.
    EXPECT_NE (assistant->getSettings().provider, other);
    page->onSettingsChanged();
    EXPECT_EQ (assistant->getSettings().provider, other);
}
