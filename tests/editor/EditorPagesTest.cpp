// The pages the main window opens in its app dialog (EQ with its remembered tab, Voice
// Tune and the voice-range measure, sub-pages of the Settings dialog) and the switch to
// the Livestream tab with a page made by a test factory.
#include "EditorFixture.h"
#include "pages/EqWindow.h"
#include "pages/TunePage.h"
#include "ui/WindowTestKit.h"

using edtest::FreshSettings;
using edtest::makeEditor;
using EqTab = CalvaneAudioProcessorEditor::EqTab;

namespace
{
// A window with settings, data folder and processor of its own, plus short cuts into whichever
// page its dialog holds.
struct PagesWindow
{
    // Assigned in the body, when all members exist. The order of the members matters: settings and
    // data folder come before the processor, and the processor before the editor that uses it.
    PagesWindow() { editor = makeEditor (processor); }
    // The dialog closes while the editor still exists, then the editor goes. Settling last lets
    // pending messages run while the processor, the data folder and the settings are still alive,
    // since members are destroyed only after this body.
    ~PagesWindow()
    {
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
        editor.reset();
        windowtestkit::settle();
    }

    // Needs a dialog that is open, as the pointer is not checked. The two casts below give null
    // when the dialog holds another kind of page, so tests assert on them before use.
    juce::Component* content() const { return editor->getAppDialog()->getContent(); }
    EqWindow* eqWindow() const { return dynamic_cast<EqWindow*> (content()); }
    TunePage* tunePage() const { return dynamic_cast<TunePage*> (content()); }
    // Reads the property straight from the parameter state; when it is absent, the result is an
    // empty string.
    juce::String lastTab() const { return processor.parameters.state.getProperty ("eqLastTab").toString(); }
    juce::ComboBox& eqPresetBox() { return editor->comboForTests (4); }

    // A click on the dialog's window at a point of one of its components, through the peer.
    void click (juce::Component& target, juce::Point<int> at)
    {
        auto* dialog = editor->getAppDialog();
        // A component has a peer only while it is on the desktop, so a test waits for the dialog
        // to show before it clicks. A failed ASSERT here leaves just this helper, and the test
        // itself runs on.
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to its own window, so the point is converted from
        // the page's coordinates first.
        const auto where = dialog->getLocalPoint (&target, at).toFloat();
        // Two events at the same place, first with the left button down and then with none, which
        // make a press and a release. With only the first, the button would stay down for later
        // events.
        for (int buttons : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys (buttons),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

    FreshSettings settings;
    edtest::ScopedDataHome data;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};

// Counts the change notifications of a combo box.
struct ChangeCounter : juce::ComboBox::Listener
{
    // Registers itself on the box and takes itself off again when destroyed, so the box has to
    // outlive the counter. Changes made with dontSendNotification are not counted.
    explicit ChangeCounter (juce::ComboBox& b) : box (b) { box.addListener (this); }
    ~ChangeCounter() override { box.removeListener (this); }
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    juce::ComboBox& box;
    int changes = 0;
};
}

//==============================================================================
// EQ

TEST (EditorPages, TheEqOpensOnTheAskedOrRememberedTabAndStoresIt)
{
    // One way of opening the page: what the state remembered, which tab was asked for, which
    // opens, and what is remembered afterwards.
    struct Row
    {
        const char* stored;   // nullptr: no property
        EqTab asked;
        EqWindow::Tab opens;
        const char* storedAfter;
    };
    // An explicit tab wins over the stored one. A missing or unknown name falls back to the voice
    // tab, and the tab that opened is written back, so "bogus" becomes "voice".
    const Row rows[] = {
        { nullptr, EqTab::remembered, EqWindow::voice, "voice" },
        { "music", EqTab::remembered, EqWindow::music, "music" },
        { "tools", EqTab::remembered, EqWindow::tools, "tools" },
        { "bogus", EqTab::remembered, EqWindow::voice, "voice" },
        { "music", EqTab::voice, EqWindow::voice, "voice" },
        { nullptr, EqTab::music, EqWindow::music, "music" },
        { "voice", EqTab::tools, EqWindow::tools, "tools" },
    };
    // One window serves all rows, and each opening leaves its tab stored. That is why every row
    // sets or removes the property first, or it would inherit the tab of the row before.
    PagesWindow w;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.stored != nullptr ? row.stored : "(none)") + " / " + juce::String ((int) row.asked));
        if (row.stored != nullptr)
            w.processor.parameters.state.setProperty ("eqLastTab", row.stored, nullptr);
        else
            w.processor.parameters.state.removeProperty ("eqLastTab", nullptr);

        w.editor->openEqPage (row.asked);
        auto* eq = w.eqWindow();
        ASSERT_NE (eq, nullptr);
        EXPECT_EQ (eq->getCurrentTab(), row.opens);
        EXPECT_EQ (eq->getWidth(), 860);
        EXPECT_EQ (w.lastTab(), row.storedAfter);
    }

    // The remembered tab follows the explicit one into the next opening.
    w.editor->openEqPage (EqTab::tools);
    // Nothing sets the property by hand here: the tools tab can come only from what the previous
    // opening stored.
    w.editor->openEqPage (EqTab::remembered);
    ASSERT_NE (w.eqWindow(), nullptr);
    EXPECT_EQ (w.eqWindow()->getCurrentTab(), EqWindow::tools);
}

TEST (EditorPages, ClickingATabOfTheEqIsRememberedAndTravelsWithTheSavedState)
{
    PagesWindow w;
    w.editor->openEqPage (EqTab::voice);
    // The clicks below go through the dialog's peer, which is there only once the window is really
    // showing.
    ASSERT_TRUE (windowtestkit::settleUntil ([&] { return w.editor->getAppDialog()->isShowing(); }));
    auto* eq = w.eqWindow();
    ASSERT_NE (eq, nullptr);

    // The bounds are in the page's own coordinates, so the page is passed along as the component
    // to convert from.
    w.click (*eq, eq->getTabBounds (EqWindow::tools).getCentre());
    EXPECT_EQ (eq->getCurrentTab(), EqWindow::tools);
    EXPECT_EQ (w.lastTab(), "tools");
    w.click (*eq, eq->getTabBounds (EqWindow::music).getCentre());
    EXPECT_EQ (w.lastTab(), "music");

    // Saved with the plug-in state, and back after loading it elsewhere.
    juce::MemoryBlock saved;
    w.processor.getStateInformation (saved);
    // A second processor that never opened the EQ: the tab can reach it only through the saved
    // state.
    CalvaneAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (other.parameters.state.getProperty ("eqLastTab").toString(), "music");
}

TEST (EditorPages, AHandEditOfTheVoiceEqSelectsCustomOnlyWhenItIsNotSelected)
{
    PagesWindow w;
    auto& box = w.eqPresetBox();
    // The box must really offer id 2; selecting an id it lacks would leave nothing selected and
    // make the later checks meaningless.
    ASSERT_GE (box.indexOfItemId (2), 0);
    // Silent, as this is only the starting point. Id 2 stands for any preset other than "Custom",
    // which has id 1.
    box.setSelectedId (2, juce::dontSendNotification);

    w.editor->openEqPage (EqTab::voice);
    ASSERT_NE (w.eqWindow(), nullptr);
    auto* page = w.eqWindow()->getPage();
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (page->onEdited);
    {
        // Counts only inside this block; the listener is gone before the box is used again for the
        // Music tab.
        ChangeCounter counter (box);
        page->onEdited();
        EXPECT_EQ (box.getSelectedId(), 1);
        EXPECT_EQ (counter.changes, 1);   // synchronous, so the attachment follows at once
        page->onEdited();
        EXPECT_EQ (counter.changes, 1);   // already "Custom": nothing more
    }

    // Edits on the Music tab are not the voice EQ's.
    box.setSelectedId (2, juce::dontSendNotification);
    w.editor->openEqPage (EqTab::music);
    ASSERT_NE (w.eqWindow(), nullptr);
    // The same callback, fired from the Music page, must leave the selected voice preset alone, so
    // the box stays on id 2.
    w.eqWindow()->getPage()->onEdited();
    EXPECT_EQ (box.getSelectedId(), 2);
}

//==============================================================================
// Voice Tune

TEST (EditorPages, TheVoiceRangeMeasureBelongsToTheLastTunePageThatStartedIt)
{
    // The measure is a flag on the processor that outlives any single page. The test checks who
    // may switch it off: opening the page alone leaves it off, openVoiceRange switches it on, and
    // the page that started it last ends it.
    PagesWindow w;
    w.editor->openTunePage();
    ASSERT_NE (w.tunePage(), nullptr);
    EXPECT_EQ (w.tunePage()->getVoiceState(), TunePage::VoiceState::idle);
    EXPECT_FALSE (w.processor.voiceMeasureOn.load());

    // Leftovers of an earlier measure are planted, so the zeros checked after the start prove that
    // it clears both the bin and the total.
    w.processor.measureHistogram[40] = 3.0f;
    w.processor.measureTotal = 3.0f;
    w.editor->openVoiceRange ("singer-1");
    ASSERT_NE (w.tunePage(), nullptr);
    EXPECT_EQ (w.tunePage()->getVoiceState(), TunePage::VoiceState::listening);
    EXPECT_EQ (w.tunePage()->getMeasureSingerId(), "singer-1");
    EXPECT_TRUE (w.processor.voiceMeasureOn.load());
    EXPECT_EQ (w.processor.measureTotal, 0.0f);
    EXPECT_EQ (w.processor.measureHistogram[40], 0.0f);

    // A second measure replaces the page; the page it replaces does not stop the new one.
    w.editor->openVoiceRange ({});
    // Settling gives a late destruction of the first page its chance to run. If that page cleared
    // the flag without checking whose measure it is, the new one would stop here.
    windowtestkit::settle();
    EXPECT_TRUE (w.processor.voiceMeasureOn.load());
    EXPECT_EQ (w.tunePage()->getMeasureSingerId(), "");

    // Another page in the dialog ends the measure with the tune page.
    w.editor->openEqPage (EqTab::remembered);
    // The tune page goes away for good this time, and with no successor its measure has to end.
    windowtestkit::settle();
    EXPECT_FALSE (w.processor.voiceMeasureOn.load());
}

TEST (EditorPages, TheCalibrationOverlaysVoiceRangeMeasuresTheMainSingerById)
{
    PagesWindow w;
    auto& singers = w.processor.getSingers();
    // The list is cut down to one singer whose id and name differ, so the check below can tell
    // which of the two is handed on: "singer-7" and not "Lan".
    singers.singers.clear();
    singers.singers.push_back ({});
    singers.singers.back().id = "singer-7";
    singers.singers.back().name = "Lan";
    singers.main = "singer-7";

    auto* overlay = w.editor->getCalibrationOverlay();
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (overlay->onVoiceRange != nullptr);
    // Fires the overlay's own callback, so the wiring made by the editor is tested and not just
    // the page behind it.
    overlay->onVoiceRange();
    ASSERT_NE (w.tunePage(), nullptr);
    EXPECT_EQ (w.tunePage()->getMeasureSingerId(), "singer-7");
}

//==============================================================================
// Settings sub-pages

TEST (EditorPages, ASettingsPageOpensOnALimitedTabAndReplacesTheLastWhileTheDialogStaysOpen)
{
    PagesWindow w;
    bool firstGone = false, secondGone = false;
    // Each watched page sets its flag when it is destroyed. The index 99 is past the end on
    // purpose and has to land on the last tab.
    w.editor->showSettingsPage (99, "First", std::make_unique<windowtestkit::Watched> (firstGone));
    ASSERT_TRUE (windowtestkit::settleUntil ([&] { return w.editor->getAppDialog()->isShowing(); }));
    auto* panel = w.editor->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    // At least three tabs are needed, because the hover planted below points at index 2.
    ASSERT_GT (panel->tabs.size(), 2u);
    const int last = (int) panel->tabs.size() - 1;
    EXPECT_EQ (panel->currentTab, last);
    // The tab is kept in a static member as well as in the panel, so a later panel can find it;
    // both must hold the limited index and not the 99 that was asked for.
    EXPECT_EQ (SettingsPanel::lastTab, last);
    EXPECT_EQ (panel->pageTitle, "First");
    ASSERT_NE (panel->page, nullptr);
    EXPECT_TRUE (panel->page->isShowing());

    // A hover left from the old page is planted here. Showing the next page has to reset it, or it
    // would still point at a tab the mouse may no longer be over.
    panel->hover = { SettingsPanel::Hit::Kind::tab, 2, -1 };
    w.editor->showSettingsPage (-4, "Second", std::make_unique<windowtestkit::Watched> (secondGone));
    EXPECT_EQ (w.editor->getSettingsPanel(), panel);   // the same dialog, still open
    // Checked without settling: the old page must be gone by the time the call returns, while the
    // new one lives on. The index -4 is limited to 0.
    EXPECT_TRUE (firstGone);
    EXPECT_FALSE (secondGone);
    EXPECT_EQ (panel->currentTab, 0);
    EXPECT_EQ (SettingsPanel::lastTab, 0);
    EXPECT_EQ (panel->hover.kind, SettingsPanel::Hit::Kind::none);
    EXPECT_EQ (panel->pageTitle, "Second");

    // Closing the dialog frees the panel with its page.
    w.editor->getAppDialog()->close();
    // Closing may free the panel only later, through the message loop, so the test waits for the
    // page's flag before it asks for the panel.
    ASSERT_TRUE (windowtestkit::settleUntil ([&] { return secondGone; }));
    EXPECT_EQ (w.editor->getSettingsPanel(), nullptr);
}

TEST (EditorPages, TheCommunityPageIsASettingsPageAndAnAppliedPresetMakesTheEqCustom)
{
    PagesWindow w;
    auto& box = w.eqPresetBox();
    // Any preset other than "Custom" will do as a start; it is set silently so that nothing reacts
    // to it.
    box.setSelectedId (3, juce::dontSendNotification);
    w.editor->openCommunityPage (CommunityPage::Tab::quickShare);
    auto* panel = w.editor->getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->currentTab, 2);
    EXPECT_EQ (panel->pageTitle, "Presets & sharing");
    auto* page = dynamic_cast<CommunityPage*> (panel->page.get());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getCurrentTab(), CommunityPage::Tab::quickShare);
    ASSERT_TRUE (page->onPresetApplied);
    // Stands in for a preset applied on the page. The EQ no longer matches the preset selected in
    // the window, so the box must move to id 1.
    page->onPresetApplied();
    EXPECT_EQ (box.getSelectedId(), 1);
}

//==============================================================================
// The Livestream tab

namespace
{
// A page that records what the main window asks of it.
class RecordingLivePage : public zvlive::LivePageBase
{
public:
    // Keeps the requests in order, so a test can check both which screens were asked for and that
    // none was.
    void showScreen (zvlive::Screen screen) override { screens.push_back ((int) screen); }
    bool isDetached() const override { return detached; }
    void bringWindowToFront() override { ++broughtToFront; }

    // Set by the tests; the page never changes it by itself. Detaching therefore takes two steps,
    // this flag and then the onDetachedChanged callback.
    bool detached = false;
    std::vector<int> screens;
    int broughtToFront = 0;
};

// Puts a factory into the program-wide slot for the length of a test. It has to be declared before
// the window, so that the slot is still filled for as long as the window lives.
struct ScopedRecordingFactory
{
    ScopedRecordingFactory()
    {
        // The lambda holds this object's address, so the slot must be emptied before the object
        // goes, which the destructor does. The host passed in is not used and is destroyed when
        // the call returns.
        zvlive::livePageFactory() = [this] (std::unique_ptr<zvlive::LiveHost>, ModernLookAndFeel&) {
            ++made;
            auto page = std::make_unique<RecordingLivePage>();
            // A plain pointer for looking at the page; the window that asked for the page owns it,
            // so the pointer is good only as long as that window keeps it.
            last = page.get();
            return std::unique_ptr<zvlive::LivePageBase> (std::move (page));
        };
    }
    ~ScopedRecordingFactory() { zvlive::livePageFactory() = nullptr; }
    int made = 0;
    RecordingLivePage* last = nullptr;
};

struct LiveWindow : PagesWindow
{
    // A fixed user area of 1440 by 875 replaces that of the real screen, so the exact window sizes
    // expected below do not depend on the test machine.
    LiveWindow() { editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 25, 1440, 875); }; }
    juce::Point<int> size() const { return { editor->getWidth(), editor->getHeight() }; }
};
}

TEST (EditorPages, TheLivestreamTabBuildsItsPageOnceAndResizesTheWindowBothWays)
{
    ScopedRecordingFactory factory;
    LiveWindow w;
    const auto classic = w.size();

    // "Sing & Record" before the page exists only lays the window out again.
    w.editor->showLiveTab (false, false);
    // Going to the tab that is already shown must not build the Livestream page as a side effect.
    EXPECT_EQ (factory.made, 0);
    EXPECT_FALSE (w.editor->isLiveTabShowing());
    EXPECT_EQ (w.size(), classic);

    w.editor->showLiveTab (true, false);
    ASSERT_EQ (factory.made, 1);
    auto* page = factory.last;
    EXPECT_EQ (w.editor->getLivePage(), page);
    EXPECT_TRUE (w.editor->isLiveTabShowing());
    EXPECT_EQ (page->getParentComponent(), w.editor.get());
    EXPECT_TRUE (page->isVisible());
    EXPECT_TRUE (page->isOpaque());
    // Showing the tab without asking for go-live sends no screen request, so the page stays on
    // whatever screen it has.
    EXPECT_TRUE (page->screens.empty());
    EXPECT_EQ (w.size(), juce::Point<int> (1240, 820));

    w.editor->showLiveTab (false, false);
    EXPECT_FALSE (page->isVisible());
    // Leaving the tab restores the size measured at the start, and the page is only hidden, not
    // destroyed.
    EXPECT_EQ (w.size(), classic);

    // The go-live screen on a page in the window: shown, on its go-live screen.
    w.editor->showLiveTab (true, true);
    // Still one page made in all: the hidden one is shown again. Only a detached page is brought
    // to the front, so that count stays 0.
    EXPECT_EQ (factory.made, 1);
    EXPECT_EQ (page->screens, std::vector<int> { (int) zvlive::goLive });
    EXPECT_TRUE (page->isVisible());
    EXPECT_EQ (page->broughtToFront, 0);
    EXPECT_EQ (w.size(), juce::Point<int> (1240, 820));
}

TEST (EditorPages, ADetachedPageComesToTheFrontOnItsGoLiveScreenAndTheWindowStaysAsItIs)
{
    ScopedRecordingFactory factory;
    LiveWindow w;
    w.editor->showLiveTab (true, false);
    auto* page = factory.last;
    ASSERT_NE (page, nullptr);

    // The page moves into its own window while its tab shows: the window takes its classic size.
    page->detached = true;
    // The flag is set before the callback, so the window already gets the new answer if it asks
    // the page while handling it.
    page->onDetachedChanged (true);
    EXPECT_FALSE (w.editor->isLiveTabShowing());
    EXPECT_EQ (w.editor->getHeight(), w.editor->getClassicWindowHeight());
    // Taken after the detach, since the window has just gone back to its classic size; from here
    // on neither it nor the page may move.
    const auto before = w.size();
    const auto pageBounds = page->getBounds();

    for (bool goLive : { true, false })
    {
        SCOPED_TRACE (goLive);
        // Requests of the previous round are dropped, so the second round can show that without
        // go-live no screen is asked for.
        page->screens.clear();
        const int fronted = page->broughtToFront;
        w.editor->showLiveTab (true, goLive);
        EXPECT_EQ (page->screens, goLive ? std::vector<int> { (int) zvlive::goLive } : std::vector<int> {});
        // The counter runs on across both rounds, so each is compared with its own start. The two
        // rounds make the total of 2 checked after the loop.
        EXPECT_EQ (page->broughtToFront, fronted + 1);
        EXPECT_FALSE (w.editor->isLiveTabShowing());
        EXPECT_EQ (w.size(), before);
        EXPECT_EQ (page->getBounds(), pageBounds);
    }
    // "Sing & Record" leaves the detached window alone.
    w.editor->showLiveTab (false, false);
    EXPECT_EQ (page->broughtToFront, 2);

    // Docking back shows the tab again with the page inside the window.
    page->detached = false;
    // Docking needs no further call to showLiveTab: the callback alone puts the page back, shows
    // its tab and gives the window its larger size.
    page->onDetachedChanged (false);
    EXPECT_TRUE (w.editor->isLiveTabShowing());
    EXPECT_EQ (page->getParentComponent(), w.editor.get());
    EXPECT_TRUE (page->isVisible());
    EXPECT_EQ (w.size(), juce::Point<int> (1240, 820));
    EXPECT_EQ (factory.made, 1);
}

TEST (EditorPages, SwitchingTabsClosesTheAssistantButShowingTheSameTabDoesNot)
{
    ScopedRecordingFactory factory;
    LiveWindow w;
    w.editor->setAssistantOpen (true);
    // The assistant is opened first and must survive this call; only a real change of tab closes
    // it.
    w.editor->showLiveTab (false, false);   // already shown
    EXPECT_TRUE (w.editor->isAssistantOpen());
    w.editor->showLiveTab (true, false);
    EXPECT_FALSE (w.editor->isAssistantOpen());

    w.editor->setAssistantOpen (true);
    // Asking for go-live while the Livestream tab already shows sends the page to a screen but is
    // no change of tab, so the assistant stays open.
    w.editor->showLiveTab (true, true);
    EXPECT_TRUE (w.editor->isAssistantOpen());
    w.editor->showLiveTab (false, false);
    EXPECT_FALSE (w.editor->isAssistantOpen());
}

TEST (EditorPages, WithoutAPageFactoryTheLivestreamTabDoesNothing)
{
    // No recording factory is declared in this test, so there is nothing that could make a page.
    LiveWindow w;
    w.editor->setAssistantOpen (true);
    const auto before = w.size();
    // Both ways of asking must be harmless without a page. The assistant was opened beforehand to
    // show that the call gives up before it closes anything or resizes the window.
    for (bool goLive : { false, true })
        w.editor->showLiveTab (true, goLive);
    EXPECT_EQ (w.editor->getLivePage(), nullptr);
    EXPECT_FALSE (w.editor->isLiveTabShowing());
    EXPECT_TRUE (w.editor->isAssistantOpen());
    EXPECT_EQ (w.size(), before);
}
