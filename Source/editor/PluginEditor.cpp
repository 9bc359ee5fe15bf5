#include "editor/PluginEditor.h"
#include "app/hosts/KaraokeHost.h"
#include "app/hosts/LiveHost.h"
#include "app/hosts/PadsHost.h"
#include "app/hosts/RoutingHosts.h"
#include "dsp/ParameterTable.h"
#include "editor/FactoryResetConfirm.h"
#include "app/AudioDeviceAccess.h"
#include "app/PluginProcessor.h"
#include "core/NoteNames.h"
#include "core/SharedSettings.h"
#include "core/StartupMarks.h"
#include "karaoke/KaraokeHost.h"
#include "app/compat/StandaloneHolder.h"
#include "pads/PadsHost.h"
#include "pads/QuickActions.h"
#include "presets/PresetFavourites.h"
#include "updates/NotificationCenter.h"
#include "updates/UpdateManager.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioToast.h"
#include "video/VideoMakerWindow.h"

namespace
{

// The plug-in state mark of the one-time reverb migration below.
const juce::Identifier reverbMigrationMark ("reverbSendsV1");
}

//==============================================================================
// Construction: the steps run in this order because each relies on the ones before it
// (the look and feel before any child, the attachments before the reverb migration,
// every control before the restyle, the quick strip before the window height, the
// device guard before the first notice, the timer last).
CalvaneAudioProcessorEditor::CalvaneAudioProcessorEditor (CalvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    auto& params = audioProcessor.parameters;

    // The local community library, built-in presets first; a first start has no file.
    communityStore.populateBuiltInCommunityPresets();
    communityStore.loadFromDisk();

    // Languages and themes: this window is their one listener.
    i18n::initialise();
    i18n::addListener (this);
    theme::initialise();
    theme::addListener (this);

    setLookAndFeel (&lookAndFeel);
    ModernLookAndFeel::install (lookAndFeel);
    // The take editor's and the recordings browser's "Make a video" open the video maker.
    VideoMakerWindow::serveTakes();

    presetStarButton = std::make_unique<PresetStarButton>();
    presetStarButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetStarButton->onClick = [this]
    {
        if (const auto key = presetFavouriteKey (presetCombo.getSelectedId()); key.isNotEmpty())
        {
            presetfavs::toggle (key, presetfavs::defaultFile());
            reloadUserPresets (true);
        }
    };
    addChildComponent (*presetStarButton);

    reloadUserPresets (true);
    fillPresetCombo();
    syncPresetCombo();

    presetCombo.onChange = [this] { applyPresetChoice (presetCombo.getSelectedId()); };
    presetCombo.onShowPopup = [this] { showPresetMenu(); };
    presetCombo.onContextClick = [this] (const juce::MouseEvent&)
    {
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        StudioModal::showDropdown (presetContextMenu(), &presetCombo, {}, [self] (int id)
        {
            if (self != nullptr)
                self->applyPresetChoice (id);
        });
    };
    addAndMakeVisible (presetCombo);

    for (int i = 0; i < 12; ++i)
        keyCombo.addItem (notenames::sharps[i], i + 1);
    addChildComponent (keyCombo);
    addChildComponent (scaleCombo);
    populateTranslatedComboItems();
    for (auto* box : { &tuneModeCombo, &eqPresetCombo, &compModeCombo, &reverbModeCombo })
        addChildComponent (*box);

    for (auto& k : knobSliders)
    {
        setUpKnob (k);
        addAndMakeVisible (k);
    }
    retuneSpeedKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    retuneSpeedKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addChildComponent (retuneSpeedKnob);

    inlineKnobEditor.setJustification (juce::Justification::centred);
    inlineKnobEditor.setFont (juce::Font (11.5f, juce::Font::bold));
    inlineKnobEditor.setInputRestrictions (5, "0123456789.-");
    inlineKnobEditor.setSelectAllWhenFocused (true);
    inlineKnobEditor.onReturnKey = [this] { commitInlineKnobEdit(); };
    inlineKnobEditor.onEscapeKey = [this] { cancelInlineKnobEdit(); };
    inlineKnobEditor.onFocusLost = [this] { commitInlineKnobEdit(); };
    addChildComponent (inlineKnobEditor);

    gainSlider.setSliderStyle (juce::Slider::LinearVertical);
    gainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    monitorLevelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    monitorLevelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addChildComponent (gainSlider);
    addChildComponent (monitorLevelSlider);

    advancedButton.onClick = [this] { openAudioDeviceSettingsModal(); };
    addChildComponent (advancedButton);

    auto combo = [&params] (const char* id, juce::ComboBox& box) { return std::make_unique<ComboAttachment> (params, id, box); };
    auto slider = [&params] (const char* id, juce::Slider& s) { return std::make_unique<SliderAttachment> (params, id, s); };
    keyAttachment = combo (paramid::key, keyCombo);
    scaleAttachment = combo (paramid::scale, scaleCombo);
    tuneModeAttachment = combo (paramid::autotuneMode, tuneModeCombo);
    eqPresetAttachment = combo (paramid::eqPreset, eqPresetCombo);
    compModeAttachment = combo (paramid::compMode, compModeCombo);
    reverbModeAttachment = combo (paramid::reverbMode, reverbModeCombo);
    for (int i = 0; i < mainknobs::count; ++i)
        knobAttachments[(size_t) i] = slider (mainknobs::knobs[i].id, knobSliders[(size_t) i]);
    retuneSpeedAttachment = slider (paramid::retuneSpeed, retuneSpeedKnob);
    gainAttachment = slider (paramid::masterGain, gainSlider);
    monitorLevelAttachment = slider (paramid::monitorLevel, monitorLevelSlider);

    // Older versions kept the reverb as one send at 35 with no short reverb and no echo.
    // Such a state gets the newer 15 short reverb and 20 echo once; the mark keeps a
    // user's own later choice of the same values from being changed again.
    if (! params.state.hasProperty (reverbMigrationMark))
    {
        static_assert (mainknobs::slotOf (paramid::reverbShortMix) >= 0 && mainknobs::slotOf (paramid::echoMix) >= 0
                       && mainknobs::slotOf (paramid::reverbMix) >= 0);
        auto& shortReverb = knob (mainknobs::slotOf (paramid::reverbShortMix));
        auto& echo = knob (mainknobs::slotOf (paramid::echoMix));
        if (shortReverb.getValue() <= 0.01 && echo.getValue() <= 0.01
            && std::abs (knob (mainknobs::slotOf (paramid::reverbMix)).getValue() - 35.0) <= 0.5)
        {
            shortReverb.setValue (15.0, juce::sendNotificationSync);
            echo.setValue (20.0, juce::sendNotificationSync);
        }
        params.state.setProperty (reverbMigrationMark, true, nullptr);
    }

    // The legacy "THEME" switch chooses the theme only while no choice was saved.
    if (! theme::hasSavedChoice())
        if (auto* legacy = params.getRawParameterValue (paramid::theme))
            theme::setTheme (legacy->load() > 0.5f ? theme::obsidian : theme::studioLight, false);
    restyleForTheme();
    themeBlend = darkTheme ? 1.0f : 0.0f;

    // Where a sound server runs, the application opens no device until the server's type
    // is in front, which happens after this window is made; the start-up devices are then
    // the server's. Choosing among another type's devices now would open them first.
    if (auto* manager = appaudio::deviceManager(); manager == nullptr || manager->getCurrentAudioDevice() != nullptr)
        autoConfigureFocusriteIfNeeded();
    refreshAudioDeviceState();
    listenForDeviceChanges();

    StudioToast::setMainWindow (this);

    if (isStandalone())
        scoreHub = std::make_unique<karaokescore::ScoreHub> (makeKaraokeHost (audioProcessor), lookAndFeel, *this);

    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

    calibrationOverlay = std::make_unique<CalibrationOverlay> (makeMicSetupHost (audioProcessor), lookAndFeel);
    calibrationOverlay->mainWindow = this;
    calibrationOverlay->onClosed = [this]
    {
        firstRunAudioSetup = false;
        updateTopNotice();
        repaint();
    };
    // The measure belongs to the main singer, named by id; none when no stored singer is main.
    calibrationOverlay->onVoiceRange = [this]
    {
        juce::String id;
        for (const auto& singer : audioProcessor.getSingers().singers)
            if (singer.id == audioProcessor.getSingers().main)
                id = singer.id;
        openVoiceRange (id);
    };

    appDialog = std::make_unique<StudioModal> (lookAndFeel);
    appDialog->anchor = this;
    appDialog->onClose = [this]
    {
        refreshAudioDeviceState();
        repaint();
    };

    tooltipWindow = std::make_unique<ScaledTooltipWindow> (nullptr, 60);

    if (auto* quick = audioProcessor.getQuickActions())
    {
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        quick->onRecordToggle = [self]
        {
            if (self == nullptr)
                return;
            if (self->karaokeWindow != nullptr && self->karaokeWindow->isVisible())
                self->toggleRecordingFromKaraoke();
            else
                self->toggleSessionRecording();
        };
    }

    // The footer's record controls stand for the panel; hidden, it still stops a take
    // when the disk is nearly full or the recorder can no longer write.
    recordingPanel = std::make_unique<RecordingPanel> (audioProcessor, lookAndFeel);
    addChildComponent (*recordingPanel);

    if (juce::StandalonePluginHolder::getInstance() != nullptr)
    {
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        floatingRecorder = std::make_unique<FloatingRecorder> (audioProcessor, lookAndFeel);
        floatingRecorder->onToggleRecording = [self] { if (self != nullptr) self->toggleRecordingFromFloating(); };
        floatingRecorder->onCycleTracks = [self] { if (self != nullptr) self->cycleRecordStems(); };
        floatingRecorder->onShowMainWindow = [self] { if (self != nullptr) self->bringMainWindowToFront(); };
        floatingRecorder->onOpenTake = [self] { if (self != nullptr) self->openLastTake(); };
        NativeWindowStyle::setDockReopenHandler ([self] { if (self != nullptr) self->reopenFromDock(); });
        NativeWindowStyle::setDockMenuItem (TRANS ("Open the full window").toRawUTF8(),
                                            [self] { if (self != nullptr) self->bringMainWindowToFront(); });
    }

    if (audioProcessor.getUpdateManager() != nullptr)
    {
        updateDialog = std::make_unique<UpdateModal> (*audioProcessor.getUpdateManager(), lookAndFeel);
        updateDialog->host = this;
        updateDialog->onStateChanged = [this] { resized(); repaint(); };
        updateDialog->onClosed = [this] { repaint(); };
    }

    quickControls = std::make_unique<QuickControlsPanel> (makePadsHost (audioProcessor), lookAndFeel, *appDialog);
    quickControls->onStateChanged = [this]
    {
        syncKnobEnablement();
        updateWindowHeightForToggles();
    };
    quickControls->onDeviceMenu = [this] (QuickActions::Toggle toggle)
    {
        if (toggle == QuickActions::Toggle::Mic)
            showInputDevicePopup();
        else if (toggle == QuickActions::Toggle::Music)
            showMusicCardPopup();
    };
    quickControls->onOpenEq = [this] (bool music) { openEqPage (music ? EqTab::music : EqTab::voice); };
    // The strip's bare background drags the window like the header does.
    quickControls->onBackgroundMouseDown = [this] (const juce::MouseEvent& e) { beginWindowDrag (e.getScreenPosition()); };
    quickControls->onBackgroundMouseDrag = [this] (const juce::MouseEvent& e) { mouseDrag (e); };
    addAndMakeVisible (*quickControls, 0);

    setWantsKeyboardFocus (true);
    for (auto* box : { &presetCombo, &keyCombo, &scaleCombo })
        box->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    auto describeBy = [] (std::initializer_list<const char*> texts)
    {
        std::vector<juce::String> list;
        for (auto* t : texts)
            list.push_back (t);
        return [list] (int index) { return juce::isPositiveAndBelow (index, (int) list.size()) ? TRANS (list[(size_t) index]) : juce::String(); };
    };
    setupComboModal (tuneModeCombo,
                     describeBy ({ "Balanced correction for most songs", "Gentle, transparent - keeps natural slides",
                                   "Instant snap - the robotic trap / Korvex effect", "Bypass pitch correction",
                                   "Your own Retune / Humanize / Flex-Tune / Vibrato from the Tune page" }),
                     [this] (int id) { audioProcessor.applyTuneModeDefaults (id - 1); });
    setupComboModal (eqPresetCombo,
                     describeBy ({ "Your own curve from the EQ graph", "More air and presence, less low rumble",
                                   "Fuller low-mids for thin voices or mics", "Cuts boxy 200-400 Hz muddiness" }),
                     [this] (int id) { audioProcessor.applyEqPreset (id - 1); });
    setupComboModal (compModeCombo,
                     describeBy ({ "All-round vocal leveling", "Light touch, keeps dynamics",
                                   "Forward and energetic for upbeat songs", "Dense and consistent, radio / podcast style" }),
                     {});
    setupComboModal (reverbModeCombo,
                     describeBy ({ "Small, natural ambience", "Big, smooth concert-hall tail",
                                   "Bright, dense classic vocal plate", "Long reverb with echo for ballads" }),
                     {});
    syncKnobEnablement();

    // The classic height; no notice is chosen yet.
    topNoticeHeight = 0;
    classicWindowHeight = (hasLiveTab() ? 74 : 38)
                          + (quickControls != nullptr ? 298 + (quickControls->isKnobDrawerOpen() ? 140 : 4) : 278 + 140);
    setResizable (true, true);
    setResizeLimits (760, classicWindowHeight, 1440, classicWindowHeight);
    setSize (920, classicWindowHeight);

    firstRunAudioSetup = ! sharedsettings::open()->containsKey ("audioSetup");

    windowPinned = isStandalone() && sharedsettings::open()->getBoolValue ("windowAlwaysOnTop", false);

    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        deviceGuardian = std::make_unique<DeviceGuardian> (holder->deviceManager, audioProcessor);
        deviceGuardian->onStateChanged = [self]
        {
            if (self == nullptr)
                return;
            self->updateTopNotice();
            self->resized();
            self->repaint();
        };
        deviceGuardian->onDeviceRestored = [self] (const juce::String& name)
        {
            if (self != nullptr)
                self->showDeviceRestored (name);
        };
    }

    updateTopNotice();
    startingShown = startupmarks::starting();
    startTimerHz (30);

    // ZORVA_OPEN_KARAOKE=1 opens the karaoke window once, after construction.
    if (isStandalone() && juce::SystemStats::getEnvironmentVariable ("ZORVA_OPEN_KARAOKE", {}) == "1")
    {
        juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
        juce::MessageManager::callAsync ([self]
        {
            if (self != nullptr)
                self->toggleKaraokeWindow();
        });
    }
}

void CalvaneAudioProcessorEditor::setUpKnob (juce::Slider& k)
{
    k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    k.setRotaryParameters (1.22f * juce::MathConstants<float>::pi, 2.78f * juce::MathConstants<float>::pi, true);
    k.setScrollWheelEnabled (true);
    k.setColour (juce::Slider::rotarySliderFillColourId, lookAndFeel.getPalette().accentCyan);
}

//==============================================================================
// Teardown: the assistant first, then everything that points back at this window,
// then the members in reverse order with the look and feel last among the things
// that use it.
CalvaneAudioProcessorEditor::~CalvaneAudioProcessorEditor()
{
    // The video maker plays through the processor: it goes with the main window.
    VideoMakerWindow::deleteCurrent();
    assistant.reset();
    if (auto* quick = audioProcessor.getQuickActions())
        quick->onRecordToggle = nullptr;
    floatingRecorder.reset();
    recordingPanel.reset();
    edgeBar.reset();
    if (juce::StandalonePluginHolder::getInstance() != nullptr)
    {
        NativeWindowStyle::setDockReopenHandler ({});
        NativeWindowStyle::setDockMenuItem (nullptr, {});
    }
    stopTimer();
    if (deviceChangesFrom != nullptr)
        deviceChangesFrom->removeChangeListener (deviceChanges.get());
    deviceGuardian.reset();
    StudioToast::setMainWindow (nullptr);
    i18n::removeListener (this);
    theme::removeListener (this);

    // Windows and panels that use the look and feel go before it stops being the default.
    quickControls.reset();
    notificationPanel.reset();
    updatePopover.reset();
    updateDialog.reset();
    tooltipWindow.reset();
    scoreHub.reset();
    karaokeWindow.reset();
    soundEffectsWindow.reset();
    appDialog.reset();
    calibrationOverlay.reset();
    presetPicker.reset();
    presetStarButton.reset();
    assistantGlowOverlay.reset();
    assistantUiHost.reset();
    liveBorder.reset();
    livePage.reset();

    ModernLookAndFeel::uninstall (lookAndFeel);
    setLookAndFeel (nullptr);
}

//==============================================================================
bool CalvaneAudioProcessorEditor::isStandalone() const
{
    return juce::JUCEApplicationBase::createInstance != nullptr;
}

bool CalvaneAudioProcessorEditor::parameterOn (const char* id) const
{
    auto* value = audioProcessor.parameters.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}

UpdateManager::ReleaseInfo CalvaneAudioProcessorEditor::releaseInfo() const
{
    if (audioProcessor.getUpdateManager() != nullptr)
        return audioProcessor.getUpdateManager()->getReleaseInfo();
    UpdateManager::ReleaseInfo none;
    return none;
}

bool CalvaneAudioProcessorEditor::processorRecording() const
{
    if (recordingOverrideSet)
        return recordingOverrideForTests;
    return audioProcessor.getSessionRecorder().isRecording();
}

void CalvaneAudioProcessorEditor::setPaintStateForTests (int hoveredItem, int unreadCount, int voicePage)
{
    hoveredHeaderItem = hoveredItem;
    unreadNotificationCount = unreadCount;
    unreadCountFromTests = true;
    voiceFxPage = voicePage;
}

void CalvaneAudioProcessorEditor::setFooterRecordingForTests (bool recording)
{
    recordingOverrideSet = true;
    recordingOverrideForTests = recording;
    resized();
}

void CalvaneAudioProcessorEditor::setDeviceGuardian (std::unique_ptr<DeviceGuardian> guard)
{
    deviceGuardian = std::move (guard);
}

juce::Slider& CalvaneAudioProcessorEditor::knob (int slot)
{
    return knobSliders[(size_t) juce::jlimit (0, mainknobs::count - 1, slot)];
}

juce::ComboBox& CalvaneAudioProcessorEditor::comboForTests (int index)
{
    juce::ComboBox* boxes[] = { &presetCombo, &keyCombo, &scaleCombo, &tuneModeCombo, &eqPresetCombo, &compModeCombo, &reverbModeCombo };
    return *boxes[juce::jlimit (0, 6, index)];
}

void CalvaneAudioProcessorEditor::setOutputForTests (const juce::String& outputName, const juce::String& typeName)
{
    monitoredOutputName = outputName;
    outputLabel = outputName;
    deviceTypeName = typeName;
    // As a device of that type open on that output: the device line shows all its parts.
    deviceOpen = true;
}

void CalvaneAudioProcessorEditor::setAssistantStateForTests (bool open, bool docked)
{
    assistantOpen = open;
    assistantDocked = docked;
    resized();
}

void CalvaneAudioProcessorEditor::dropQuickControlsForTests()
{
    quickControls.reset();
    updateWindowHeightForToggles();
}

void CalvaneAudioProcessorEditor::makeLivePageForTests()
{
    if (livePage == nullptr && zvlive::livePageFactory() != nullptr)
    {
        livePage = zvlive::livePageFactory() (makeLiveHost (audioProcessor), lookAndFeel);
        addChildComponent (*livePage);
        resized();
    }
}

void CalvaneAudioProcessorEditor::showLiveTabForTests (bool showing)
{
    if (liveTabShowing == showing)
        return;
    liveTabShowing = showing;
    applyLiveSizing (showing);
}

//==============================================================================
void CalvaneAudioProcessorEditor::confirmFactoryReset (int backToSettingsTab)
{
    if (standaloneHolder() == nullptr || appDialog == nullptr)
        return;
    auto content = std::make_unique<FactoryResetConfirm> (lookAndFeel);
    content->backToDefault = { TRANS ("Sound card, microphone and headphones"), TRANS ("Mix Out and the music source"),
                               TRANS ("The vocal sound (tune, EQ, effects)"), TRANS ("Colour theme and window position") };
    content->kept = { TRANS ("Recordings and My presets"), TRANS ("Singers and karaoke songs"),
                      TRANS ("Sound pads and livestream scenes"), TRANS ("Interface language") };
    // The quit request never runs inside the dialog's own mouse handling. The dialog stays
    // open: the program quits without asking once the request is set.
    content->onConfirm = []
    {
        juce::MessageManager::callAsync ([]
        {
            factoryreset::pendingFlag().store (true);
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    };
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    // No goes back to where the question was asked: the Settings tab it came from, else
    // nowhere. Reopening replaces the question, which is the caller here, so it is posted.
    auto cancel = [self, backToSettingsTab]
    {
        if (self == nullptr || self->appDialog == nullptr)
            return;
        if (backToSettingsTab < 0)
        {
            self->appDialog->close();
            return;
        }
        juce::MessageManager::callAsync ([self, backToSettingsTab]
        {
            if (self == nullptr)
                return;
            SettingsPanel::lastTab = backToSettingsTab;
            self->showSettingsMenu();
        });
    };
    content->onCancel = cancel;
    content->setSize (520, 1);
    appDialog->begin (TRANS ("Restore factory settings?"), TRANS ("Use this when a setting seems stuck and nothing else helps"),
                      StudioModal::settingsIcon, 600);
    appDialog->dimBehind = true;
    appDialog->onDismiss = nullptr;
    appDialog->attachContent (std::move (content));
    // begin() clears the dismiss handler; Escape and the close button say no as Cancel does.
    if (backToSettingsTab >= 0)
        appDialog->onDismiss = cancel;
}

//==============================================================================
