// The pages the main window opens in its app dialog (EQ, Voice Tune, the Settings
// dialog's sub-pages) and the switch between the "Sing & Record" and "Livestream" tabs.
// Every page is built anew on each opening; the dialog owns it and frees it when it
// closes or shows something else. The Livestream page is built on first use and
// afterwards only hidden and shown.
#include "editor/PluginEditor.h"
#include "app/hosts/LiveHost.h"
#include "app/hosts/PagesHost.h"
#include "app/hosts/PresetsHost.h"
#include "app/PluginProcessor.h"
#include "pages/EqWindow.h"
#include "pages/PagesHost.h"
#include "pages/TunePage.h"

namespace
{
using SafeEditor = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;

// The remembered EQ tab: a property of the plug-in state, so it is saved and loaded with it.
const juce::Identifier eqLastTab ("eqLastTab");
// The keys stored under it, in tab order.
const char* const eqTabNames[] = { "voice", "music", "tools" };

const char* eqTabName (EqWindow::Tab tab)
{
    return eqTabNames[(size_t) juce::jlimit (0, 2, (int) tab)];
}
}

//==============================================================================
// Pages in the app dialog

void CalvaneAudioProcessorEditor::selectCustomEqPreset()
{
    // Synchronous, so the preset box's attachment moves the parameter at once.
    if (eqPresetCombo.getSelectedId() != 1)
        eqPresetCombo.setSelectedId (1, juce::sendNotificationSync);
}

void CalvaneAudioProcessorEditor::openEqPage (EqTab tab)
{
    auto& state = audioProcessor.parameters.state;
    EqWindow::Tab resolved = EqWindow::voice;
    if (tab == EqTab::remembered)
    {
        const auto last = state.getProperty (eqLastTab).toString();
        resolved = last == "music" ? EqWindow::music : last == "tools" ? EqWindow::tools : EqWindow::voice;
    }
    else if (tab == EqTab::music || tab == EqTab::tools)
    {
        resolved = tab == EqTab::music ? EqWindow::music : EqWindow::tools;
    }

    auto window = std::make_unique<EqWindow> (makePagesHost (audioProcessor), lookAndFeel, resolved);
    SafeEditor self (this);
    window->onVoiceEqEdited = [self]
    {
        if (self != nullptr)
            self->selectCustomEqPreset();
    };
    window->onTabChanged = [self] (EqWindow::Tab shown)
    {
        if (self != nullptr)
            self->audioProcessor.parameters.state.setProperty (eqLastTab, eqTabName (shown), nullptr);
    };
    // Stored at once (no undo), so an explicit tab is remembered too.
    state.setProperty (eqLastTab, eqTabName (resolved), nullptr);

    appDialog->begin (TRANS ("EQ"), TRANS ("Shape your voice and the music: drag, scroll and switch"), StudioModal::slidersIcon, 900);
    appDialog->attachContent (std::move (window));
}

void CalvaneAudioProcessorEditor::openTuneDialog (std::unique_ptr<juce::Component> page)
{
    appDialog->begin (TRANS ("Voice Tune"), TRANS ("See how Tune pulls your voice onto the notes, shape it and measure your range"),
                      StudioModal::slidersIcon, 900);
    appDialog->attachContent (std::move (page));
}

void CalvaneAudioProcessorEditor::openTunePage()
{
    openTuneDialog (std::make_unique<TunePage> (makePagesHost (audioProcessor), lookAndFeel));
}

void CalvaneAudioProcessorEditor::openVoiceRange (const juce::String& singerId)
{
    // The new page owns the measure before the page it replaces is freed.
    auto page = std::make_unique<TunePage> (makePagesHost (audioProcessor), lookAndFeel);
    page->startVoiceMeasure (singerId);
    openTuneDialog (std::move (page));
}

void CalvaneAudioProcessorEditor::openCommunityPage (CommunityPage::Tab tab)
{
    auto page = std::make_unique<CommunityPage> (makeCommunityHost (audioProcessor), lookAndFeel, communityStore, tab);
    SafeEditor self (this);
    page->onPresetApplied = [self]
    {
        if (self == nullptr)
            return;
        self->selectCustomEqPreset();
        self->repaint();
    };
    showSettingsPage (2, TRANS ("Presets & sharing"), std::move (page));
}

void CalvaneAudioProcessorEditor::showSettingsPage (int tab, const juce::String& title, std::unique_ptr<juce::Component> page)
{
    if (settingsPanel == nullptr || ! settingsPanel->isShowing())
    {
        SettingsPanel::lastTab = tab;
        showSettingsMenu();
    }
    if (settingsPanel == nullptr)
        return;   // no Settings dialog: the page goes with this call
    settingsPanel->selectTab (tab);
    settingsPanel->showPage (title, std::move (page));
}

//==============================================================================
// The Livestream tab

void CalvaneAudioProcessorEditor::repaintHeaderAndTabs()
{
    const auto band = tabStripArea.isEmpty() ? headerArea : headerArea.getUnion (tabStripArea);
    const auto clipped = band.getIntersection (getLocalBounds());
    if (! clipped.isEmpty())
        repaint (clipped);
}

void CalvaneAudioProcessorEditor::installLivePageCallbacks()
{
    // The window owns the page, so the page never calls into a window that is gone.
    livePage->onLayoutChanged = [this]
    {
        resized();
        repaintHeaderAndTabs();
    };
    livePage->onDetachedChanged = [this] (bool detached)
    {
        if (detached)
        {
            if (liveTabShowing)
            {
                liveTabShowing = false;
                applyLiveSizing (false);
            }
            resized();
            repaint();
            return;
        }
        if (livePage == nullptr)
            return;   // the page docks back while the window lets it go
        livePage->setVisible (false);
        addChildComponent (*livePage);
        showLiveTab (true, false);
    };
    // Also un-minimises the main window, leaves the edge bar and activates the window.
    livePage->onBringMainWindowToFront = [this] { bringMainWindowToFront(); };
}

void CalvaneAudioProcessorEditor::showLiveTab (bool show, bool openGoLive)
{
    if (show && livePage == nullptr && zvlive::livePageFactory() == nullptr)
        return;   // no Livestream studio registered: there is no page to show

    if (show != liveTabShowing && assistantOpen)
        setAssistantOpen (false);

    if (show && livePage == nullptr)
    {
        livePage = zvlive::livePageFactory() (makeLiveHost (audioProcessor), lookAndFeel);
        if (livePage == nullptr)
            return;
        livePage->setOpaque (true);
        installLivePageCallbacks();
        addChildComponent (*livePage);
    }

    if (livePage != nullptr && livePage->isDetached())
    {
        // The page lives in its own window: that window comes forward, this one stays as it is.
        if (show)
        {
            if (openGoLive)
                livePage->showScreen (zvlive::goLive);
            livePage->bringWindowToFront();
        }
    }
    else
    {
        const bool wasShowing = liveTabShowing;
        liveTabShowing = show;
        if (livePage != nullptr)
        {
            if (show && openGoLive)
                livePage->showScreen (zvlive::goLive);
            livePage->setVisible (show);
            if (show)
                livePage->toFront (false);
        }
        if (wasShowing != show)
            applyLiveSizing (show);
        resized();
    }
    repaintHeaderAndTabs();
}
