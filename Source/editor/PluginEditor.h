#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/ModernLookAndFeel.h"
#include "ui/ConfirmDialog.h"
// The windows and services the main window holds, each from its own area.
#include "assistant/AssistantController.h"   // the assistant's controller and chat panel
#include "assistant/ChangeGlow.h"            // the glow over what the assistant changed
#include "editor/EdgeBar.h"                  // the compact-mode bar
#include "karaoke/KaraokeWindow.h"           // the Sing Karaoke window
#include "karaoke/ScoreHub.h"                // the score hub behind the "Score" button
#include "pads/QuickControlsPanel.h"         // the quick controls strip
#include "pads/SoundEffectsWindow.h"         // the PK Sound Effects window
#include "pages/SettingsPanel.h"             // the Settings dialog's frame
#include "presets/CommunityPage.h"
#include "presets/PresetPicker.h"            // the preset picker and star
#include "routing/CalibrationOverlay.h"      // the Auto Mic Setup wizard
#include "routing/DeviceGuardian.h"
#include "takes/FloatingRecorder.h"          // the floating record pill
#include "takes/RecordingsBrowser.h"         // the recordings browser
#include "ui/HeaderPopover.h"
#include "updates/NotificationCenter.h"
#include "updates/NotificationPanel.h"       // the bell list
#include "updates/UpdateModal.h"             // the update dialog
#include "updates/UpdatePopover.h"           // the update card under the version chip
#include "live/LivePageBase.h"
#include "pages/SupportReport.h"
#include "presets/CommunityStore.h"
#include "presets/StudioPresetCatalog.h"
#include "presets/UserPresets.h"
#include "updates/UpdateManager.h"
#include "ui/FilePicker.h"
#include "ui/I18n.h"
#include "ui/ModalComboBox.h"
#include "ui/ScaledTooltipWindow.h"
#include "ui/PaintedControls.h"
#include "ui/StudioIcons.h"
#include "ui/TextField.h"
#include "editor/EditorPaintRules.h"
#include "editor/MainKnobs.h"             // the knob section's table
#include "ui/StudioModal.h"
#include "ui/Theme.h"

class CalvaneAudioProcessor;
namespace juce { class StandalonePluginHolder; }

// A transposition in tones: "0", else the sign, the whole tones and ".5" for an odd
// number of semitones (+0.5, +1, -2.5).
juce::String formatToneSteps (int semitones);

// The main window's content: the processor's one editor. It paints almost everything
// itself over rectangles that resized() computes (one member per painted region); the
// standard controls it holds carry the parameter attachments and anchor dropdowns. It is
// the only theme and language listener and restyles every other window on a change.
//
// Bodies live in one file per concern:
//   PluginEditor.cpp       construction, teardown, keys, quitting
//   EditorPaint*.cpp       painting, one file per band of the window (EditorPaintRules
//                          holds the decisions painting and tests share)
//   EditorLayout.cpp       resized(): every region's rectangle, the layout region list
//   EditorRestyle.cpp      theme and language restyling, the native title bar, pinning
//   EditorNotices.cpp      the top notice and the knobs' availability
//   MainKnobs.h            the knob section's knobs, which all of the above walk
//   EditorSizing.cpp       window height and the Livestream tab's sizing
//   EditorTooltips.cpp     tooltips and the idle camera pill
//   EditorRouting.cpp, EditorPresets.cpp, EditorRecording.cpp, EditorAssistant.cpp,
//   EditorSettings.cpp     the window's operations that other subsystems own
//   EditorSupportReport.cpp  the support report's text and the support page's wiring
class CalvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::TooltipClient,
                                    public juce::Timer,
                                    public i18n::Listener,
                                    public theme::Listener,
                                    public PaintedControls
{
public:
    explicit CalvaneAudioProcessorEditor (CalvaneAudioProcessor& processor);
    ~CalvaneAudioProcessorEditor() override;

    //==============================================================================
    // Component, timer, tooltip and listener overrides
    void mouseMove (const juce::MouseEvent&) override;
    // The buttons, tiles and chips this window paints itself (EditorControlAreas.cpp).
    std::vector<juce::Rectangle<int>> paintedControlAreas() const override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;
    juce::String getTooltip() override;
    void languageChanged() override;
    void themeChanged() override;

    //==============================================================================
    // Layout
    juce::Rectangle<int> knobEqChipRect (int knobIndex) const;
    int statusSegmentAt (juce::Point<int> point) const;

    // The named painted regions of the last layout, for tools and tests. band groups
    // regions that lie side by side in one strip of the window.
    struct Region
    {
        juce::String name;
        juce::Rectangle<int> area;
        juce::String band;
    };
    std::vector<Region> layoutRegions() const;

    //==============================================================================
    // Restyling, title bar, pinning
    void restyleForTheme();
    void applyTheme (theme::ThemeId id);
    void updateNativeTitleBar();
    void setWindowPinned (bool pinned);
    void setAiToneEnabled (bool on);
    static void updateAiKeyComboStyle (bool on, const StudioThemePalette& palette, juce::ComboBox& box);

    //==============================================================================
    // Top notices and knob availability
    struct NoticeCopy
    {
        juce::String message, label1, label2, label3;
    };
    void updateTopNotice();
    NoticeCopy noticeCopy() const;
    juce::String deviceLostText() const;
    int noticeHeightFor (int width) const;
    void handleTopNoticeClick (juce::Point<int> position);
    void syncKnobEnablement();

    //==============================================================================
    // Sizing
    bool hasLiveTab() const;
    void updateWindowHeightForToggles();
    void applyLiveSizing (bool showing);
    // The user area the Livestream sizing fits into; empty = ask the desktop's displays.
    std::function<juce::Rectangle<int>()> userAreaProvider;

    //==============================================================================
    // Update card and notification actions (EditorUpdates.cpp), compact mode with the
    // screen-edge bar (EditorCompact.cpp), the karaoke and sound-effects windows
    // (EditorWindows.cpp)
    void toggleUpdatePopover();
    void toggleNotificationPanel();
    void runNotificationAction (const NotificationCenter::Item& item, const juce::String& action);
    void enterEdgeBar();
    void exitEdgeBar();
    void openFromEdgeBar (std::function<void()> action);
    void openEdgeBarSettings();
    void toggleSoundEffectsWindow();
    // The folder the bar's last-take button opens: the recorder's last take, else the
    // last take stopped from the karaoke window or the floating recorder; empty when
    // neither exists any more.
    juce::File edgeBarTakeFolder() const;
    // The take the karaoke window's video button opens: empty without an existing one.
    juce::File karaokeVideoFolder() const;
    bool isCompactMode() const noexcept { return compactMode; }
    EdgeBar* getEdgeBar() const noexcept { return edgeBar.get(); }
    KaraokeWindow* getKaraokeWindow() const noexcept { return karaokeWindow.get(); }
    SoundEffectsWindow* getSoundEffectsWindow() const noexcept { return soundEffectsWindow.get(); }
    FloatingRecorder* getFloatingRecorder() const noexcept { return floatingRecorder.get(); }
    UpdatePopover* getUpdatePopover() const noexcept { return updatePopover.get(); }
    NotificationPanel* getNotificationPanel() const noexcept { return notificationPanel.get(); }
    UpdateModal* getUpdateDialog() const noexcept { return updateDialog.get(); }
    zvlive::LivePageBase* livePageForTests() const noexcept { return livePage.get(); }
    void setLastTakeFolderForTests (const juce::File& folder) { lastTakeFolder = folder; }
    void setSpeakerPauseForTests (bool active) { speakerPauseActive = active; }

    // The recording panel: built hidden, over the footer, it watches every take.
    RecordingPanel* getRecordingPanel() const noexcept { return recordingPanel.get(); }
    std::unique_ptr<RecordingPanel> recordingPanel;

    //==============================================================================
    // Quitting (Ctrl+Q and the close button ask first)
    // Asks before a factory reset. Reached from the Settings dialog, the tab to go back to
    // when the user says no (Cancel, Escape, the close button); -1 closes the dialog.
    void confirmFactoryReset (int backToSettingsTab = -1);
    // -- Quitting and the File menu (EditorQuit.cpp, EditorFileMenu.cpp).
    // What the quit question names as running, read when it is built.
    struct QuitStops
    {
        bool recording = false, live = false, karaoke = false;
    };
    // Ctrl+Q, the close button and the compact bar's quit item ask here first: the app
    // dialog says what will stop, and `quit` runs only when the user confirms.
    void askBeforeQuitting (std::function<void()> quit);
    // The same question naming the given things as running (tools).
    void askBeforeQuitting (QuitStops stops, std::function<void()> quit);
    // The quit the window's close button and the compact bar ask for: the question,
    // then the plug-in state saved and the application ended.
    void requestQuit();
    bool isQuitQuestionShowing() const;
    QuitStops whatQuitStops() const;
    static ConfirmDialog::Spec quitQuestion (QuitStops stops);
    // How long a confirmed quit waits for a stopped take to reach the disk before the
    // waiting window also offers to quit anyway (tests shorten it).
    static inline int quitAnywayAfterMs = 10000;
    // What the waiting window asks once that time has passed.
    static ConfirmDialog::Spec quitAnywayQuestion();
    // The app dialog as the waiting window: the plain note while the wait is short, the
    // question with "Quit anyway" (running `quitAnyway`) once it is offered.
    void showSavingTake (bool offerQuitAnyway, std::function<void()> quitAnyway);
    // The File button's menu, shown under the button; its choice is acted on later.
    void showFileMenu();
    void showFileMenu (bool sessionItems);
    // The menu's items: the recordings, and with session items the whole saved state.
    static juce::PopupMenu fileMenu (bool sessionItems);
    // For the save and load items, onFileChosen runs once the chooser has given a file,
    // before the file is used; a cancelled chooser runs nothing.
    void fileMenuChosen (int itemId, std::function<void()> onFileChosen = {});
    // Restores the plug-in state from a file made by "Save current state...". On a file
    // that is not such a state nothing changes and an error toast says why; the result is
    // that reason, empty on success.
    juce::String loadStateFile (const juce::File& file);
    // Writes the whole plug-in state to the file ("Save current state..."). A write that
    // fails leaves the file as it was and an error toast says so; the result is that
    // message, empty on success.
    juce::String saveStateFile (const juce::File& file);
    // Asks the user for a state file to load and calls back with it, or with an empty file
    // when the user cancels. Empty: the file chooser; tests put their own answer here.
    std::function<void (std::function<void (const juce::File&)>)> chooseStateFile;
    // The ending of saved state files, and the chooser asked for to save (or load) one,
    // given the state file used last (a full path, or empty).
    static constexpr const char* stateFileExtension = ".state";
    static FilePicker::Request stateFileRequest (bool save, const juce::String& lastFile);
    // True while the chooser of a state file to save or load is open.
    bool stateFileChooserOpen() const;
    // -- End of quitting and the File menu.

    //==============================================================================
    // Operations owned by the audio routing subsystem (EditorRouting.cpp)
    void refreshAudioDeviceState();
    void listenForDeviceChanges();
    void autoConfigureFocusriteIfNeeded();
    void setupComboModal (juce::ComboBox& box, std::function<juce::String (int index)> describe,
                          std::function<void (int id)> choose);
    void openAudioDeviceSettingsModal();
    void showInputDevicePopup();
    void showMusicCardPopup();
    void showDriverAndSoundCardPopup();
    void showSystemAudioHealthModal();
    void askSpeakerMode();
    void askCameraOff();
    void applyBalanceFix();
    juce::String balanceChipText (float balance) const;
    // The start-up device choice and the livestream output (EditorRouting.cpp).
    void migrateVirtualHeadphoneOutput();
    void releaseMusicSourceThatLoops (const juce::String& output);
    bool blockOutputThatLoopsIntoMic (const juce::String& output);
    void applyLivestreamOutput (const juce::String& device);
    juce::String hostOutputName;           // the output the program really plays to
    bool outputIsVirtual = false;          // that output is a virtual cable or an application's device
    bool migrationPending = false;         // a migration step is posted and has not run yet
    juce::StringArray migratedOutputs;     // virtual outputs the migration step has handled
    // -- Device popups, the audio status list and the audio settings page (EditorRouting.cpp).
    void showMenuModal (const juce::String& title, const juce::PopupMenu& menu, std::function<void (int)> callback);
    bool enableMacAutoLoopbackWithPinning (bool enable);
    juce::Rectangle<int> popupAnchor;      // screen area the next popup opens under; used once
    // "128 samples (~2.7 ms)"; an unknown rate (0 or less) shows 2.6 ms.
    static juce::String bufferSizeText (int samples, double sampleRate);
    // When set, showMenuModal hands the finished menu and its callback here instead of showing it.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuShownForTests;
    // -- End of the device popups.

    // The prompt that removes every blocked feedback frequency (EditorRouting.cpp)
    void askClearFeedbackNotches();

    // Operations owned by the presets subsystem (EditorPresets.cpp)
    void reloadUserPresets (bool force);
    void fillPresetCombo();
    void syncPresetCombo();
    void populateTranslatedComboItems();
    void layoutPresetBox();
    void showPresetMenu();
    std::vector<PresetPicker::Entry> presetPickerEntries() const;
    void applyPresetChoice (int itemId);
    juce::String presetFavouriteKey (int itemId) const;
    void showSavePresetDialog (const juce::String& proposedName);
    void showThemeMenu();
    void showToneMenu();
    void showSingerMenu (juce::Rectangle<int> under);
    void applyKeySuggestion();
    void setMusicTranspose (int semitones);
    juce::String toneLabelFor (int key, int scale) const;
    // -- Added with the preset box, its dialogs and the header menus (EditorPresets.cpp).
    void showRenamePresetDialog (const juce::String& suggestedText, const juce::String& presetName);
    void confirmDeleteUserPreset (const juce::String& presetName);
    void askToReplacePreset (const juce::String& storedName, std::function<void()> onReplace,
                             std::function<void()> onOtherName);
    void savePresetAs (const juce::String& name, bool replace);
    void renameActivePreset (const juce::String& newName, bool replace, const juce::String& oldName);
    void presetTimerTick();                        // every timer tick: sync, and reload once a second
    void showSingerRenameDialog (const juce::String& singerId);
    void confirmRemoveSinger (const juce::String& singerId);
    void applySingerMenuChoice (int id, const juce::String& singerId);
    void applyThemeMenuChoice (int result, const juce::Array<theme::ThemeId>& list);
    void applyToneMenuChoice (int id);
    juce::PopupMenu buildToneMenu() const;
    // Opens "Presets & sharing" on a tab, as a page of the Settings dialog (EditorPages.cpp).
    void openCommunityPage (CommunityPage::Tab tab);
    PresetPicker* getPresetPicker() const noexcept { return presetPicker.get(); }
    PresetStarButton* getPresetStarButton() const noexcept { return presetStarButton.get(); }
    juce::Rectangle<int> getSavePresetButtonArea() const noexcept { return savePresetButtonArea; }
    const std::vector<userpresets::Preset>& getUserPresets() const noexcept { return userPresets; }
    // Set by the karaoke window while it plays a library song without an advertisement:
    // takes the advised transpose for that song and returns true. Unset or false: the
    // suggestion moves the music transpose.
    std::function<bool (int semitones)> songTransposeForSuggestion;
    // The last toast the preset actions showed (type, title, body), for tests.
    struct PresetToast
    {
        int type = 0;
        juce::String title, body;
    };
    PresetToast lastPresetToast;
    int presetReloadTick = 0;
    juce::int64 restyleCount = 0;                  // restyles asked for by the theme menu
    // -- End of the preset additions.

    // Operations owned by the takes subsystem (EditorRecording.cpp)
    void toggleSessionRecording();
    void toggleRecordingFromKaraoke();
    void toggleRecordingFromFloating();
    void showRecordingModal();
    void showRecordingsBrowser (const juce::File& folder, bool justRecorded);
    void openVideoMaker (const juce::File& takeFolder, juce::Component* beside);
    // -- The Audio Rec menu, the file guide, naming takes and the saved-take popup (EditorRecording.cpp, EditorSavedTake.cpp).
    void showRecordTracksGuide (int stemMask);
    // Renames a karaoke take's folder after the song on the karaoke page; the folder to use from now on.
    juce::File nameTakeAfterSong (const juce::File& takeFolder);
    void openTakeEditor (const juce::File& takeFolder);
    // After a take: an armed punch-in goes into its take, else the saved-take popup shows.
    void showSavedTakePopup (const juce::File& takeFolder, double seconds, bool fromKaraoke);
    // The popup's subtitle: the take's WAV files and their size, the lost-audio warning,
    // or while the take is still being written out, a line that says so.
    juce::String savedTakeSubtitle (const juce::File& takeFolder) const;
    // True when the recorder's last stopped take is all on the disk, and the caller goes
    // on. Otherwise false: `action` runs once the disk-writer thread has finished the take
    // (a toast says so meanwhile). What opens the take's files waits this way; the window
    // never waits.
    bool afterLastTakeIsWritten (std::function<void()> action);
    // The file guide's text for a stem mask at a sample rate.
    static juce::AttributedString recordTracksGuideText (int stemMask, double sampleRate, const StudioThemePalette& palette);
    // Bytes a take with the stem mask writes per sample frame (6 for the mix alone).
    static int takeBytesPerFrame (int stemMask);
    // The Audio Rec menu's free-space line for the recordings folder's volume.
    juce::String recordingSpaceLine() const;
    juce::File getLastTakeFolder() const noexcept { return lastTakeFolder; }
    // -- End of the Audio Rec menu and the saved-take popup.

    // Operations owned by the assistant and settings subsystems (EditorAssistant.cpp):
    // the controller made on the first opening, the side panel, the studio's snapshot
    // for a turn and the glow of the controls an assistant change touched.
    void ensureAssistant();
    void setAssistantOpen (bool open);
    assistant::AppState assistantState() const;
    juce::Array<juce::Rectangle<int>> assistantGlowAreas (const juce::StringArray& ids) const;
    void highlightAssistantIds (const juce::StringArray& ids);
    void openAssistantPage (const juce::String& pageId);
    // The assistant's settings page, shown on the Settings dialog's AI Assistant tab.
    void openAssistantSettings();
    // The 17 studio preset keys in choice order, a key's display name, the music profile ids.
    static juce::StringArray assistantStudioPresetKeys();
    static juce::String assistantStudioPresetName (const juce::String& key);
    static juce::StringArray assistantProfileIds();
    assistant::ui::AssistantController* getAssistant() const noexcept { return assistant.get(); }
    assistant::UiHost* getAssistantUiHost() const noexcept { return assistantUiHost.get(); }
    assistant::ui::ChangeGlow* getChangeGlow() const noexcept { return assistantGlowOverlay.get(); }
    // Where the status bar's CPU figure is drawn: its right end, left of a docked assistant panel.
    juce::Rectangle<int> cpuFigureArea() const noexcept
    {
        return { statusBarArea.getRight() - 76, statusBarArea.getY(), 64, statusBarArea.getHeight() };
    }
    bool isAssistantWidened() const noexcept { return assistantDocked; }
    int getAssistantShift() const noexcept { return assistantShift; }
    // -- The Settings dialog (EditorSettings.cpp): the tab builder and its row callbacks.
    void showSettingsMenu();
    // Every tab with its rows, read afresh; changes nothing but the two tab indexes.
    std::vector<SettingsPanel::Tab> settingsTabs();
    void settingsRowClicked (int rowId, juce::Rectangle<int> screenArea);
    void settingsChoice (int rowId, int index);
    void settingsSlider (int rowId, float value);
    // "38%": the value rounded to a whole number, halves to the even neighbour.
    static juce::String percentText (float value);
    // The Blocked frequencies row's hint for the active notches, those of them the
    // feedback test set, and the feedback caught this session.
    static juce::String blockedFrequenciesHint (int active, int fixed, int caught);
    // The About page's update status: the new version when one is available, else by
    // the check's status (1 checking, 2 up to date, anything else nothing).
    static juce::String updateStatusLine (bool available, int status, const juce::String& latestVersion);
    // The application's standalone holder, null in a plug-in host. Tests replace the
    // source (an empty one asks JUCE).
    static juce::StandalonePluginHolder* standaloneHolder();
    static std::function<juce::StandalonePluginHolder*()>& standaloneHolderSource();
    int getCompactModeTabIndex() const noexcept { return compactModeTabIndex; }
    int getAboutTabIndex() const noexcept { return aboutTabIndex; }
    // -- End of the Settings dialog.
    // Opens the support page as a sub-page of the Settings dialog's About tab; with a
    // support code, the page asks for a sample for that code (EditorSupportReport.cpp).
    void openSupportReport (const juce::String& supportCode);
    // The support report's text for the page's input: the program's state now, private
    // data taken out, at most 64 KiB.
    juce::String buildSupportJson (const support::UserInput& input, bool includeLastTake, const juce::var& sample);
    // The "recording.json" of the newest take changed in the last 24 hours, or none.
    static juce::File latestTakeInfo();

    // Pages and windows (filled by the pages issue)
    void toggleKaraokeWindow();
    void bringMainWindowToFront();
    void openVoiceRange (const juce::String& singerId);

    //==============================================================================
    // Pages in the app dialog and the Livestream tab (EditorPages.cpp)
    enum class EqTab : int { remembered = 0, voice = 1, music = 2, tools = 3 };
    void openEqPage (EqTab tab);
    void openTunePage();
    // Opens the Settings dialog on the tab (limited to its tabs) with the page under the
    // title; the dialog owns the page, or it is dropped when the dialog cannot open.
    void showSettingsPage (int tab, const juce::String& title, std::unique_ptr<juce::Component> page);
    void showLiveTab (bool show, bool openGoLive);
    bool isLiveTabShowing() const noexcept { return liveTabShowing; }
    bool isAssistantOpen() const noexcept { return assistantOpen; }
    zvlive::LivePageBase* getLivePage() const noexcept { return livePage.get(); }
    SettingsPanel* getSettingsPanel() const noexcept { return settingsPanel.getComponent(); }

    //==============================================================================
    // Test and tool access to state that is otherwise private
    DeviceGuardian* getDeviceGuardian() const noexcept { return deviceGuardian.get(); }
    const CommunityStore& getCommunityStore() const noexcept { return communityStore; }
    karaokescore::ScoreHub* getScoreHub() const noexcept { return scoreHub.get(); }
    void setDeviceGuardian (std::unique_ptr<DeviceGuardian> guard);
    CalibrationOverlay* getCalibrationOverlay() const noexcept { return calibrationOverlay.get(); }
    StudioModal* getAppDialog() const noexcept { return appDialog.get(); }
    QuickControlsPanel* getQuickControls() const noexcept { return quickControls.get(); }
    ModernLookAndFeel& getStudioLookAndFeel() noexcept { return lookAndFeel; }
    int getTopNoticeKind() const noexcept { return topNoticeKind; }
    bool isFirstRunAudioSetup() const noexcept { return firstRunAudioSetup; }
    bool isSpeakerPauseActive() const noexcept { return speakerPauseActive; }
    bool isWindowPinned() const noexcept { return windowPinned; }
    bool isAiToneEnabled() const noexcept { return aiToneEnabled; }
    bool isDarkTheme() const noexcept { return darkTheme; }
    int getClassicWindowHeight() const noexcept { return classicWindowHeight; }
    int getTopNoticeHeight() const noexcept { return topNoticeHeight; }
    juce::Slider& knob (int slot);   // a row of mainknobs::knobs (the slot), limited to the table
    juce::ComboBox& comboForTests (int index);   // preset, key, scale, tune mode, EQ, comp, reverb
    void setOutputForTests (const juce::String& outputName, const juce::String& typeName);   // as an open device
    void setAssistantStateForTests (bool open, bool docked);
    void setFooterRecordingForTests (bool recording);
    void showLiveTabForTests (bool showing);
    void dropQuickControlsForTests();
    void makeLivePageForTests();
    juce::Point<int> liveSizesForTests (bool beforeLive) const { return beforeLive ? sizeBeforeLive : liveWindowSize; }
    //==============================================================================
    // Hover, wheel and window drag (EditorPointer.cpp).
    void beginWindowDrag (juce::Point<int> screenPoint);
    // Repaints one area clipped to the window (nothing when the clip is empty); every hover
    // and timer repaint goes through here, so tests can see what was repainted.
    void repaintRegion (juce::Rectangle<int> area);
    std::function<void (juce::Rectangle<int>)> onRepaintRegionForTests;
    struct HoverState
    {
        int headerItem, voiceFxLabel, voiceTile, knob, eqChip, footerButton, statusSegment;
        bool micSetup, drawerHandle;
    };
    HoverState hoverStateForTests() const;
    bool isWindowDragActiveForTests() const { return windowDragActive; }
    // -- Window drag by the pointer's true place (EditorPointer.cpp).
    juce::Point<int> pointerOnScreen() const;
    // Stands in for the display's pointer when tests synthesise the drag's events.
    std::function<juce::Point<int>()> pointerOnScreenForTests;
    //==============================================================================
    // Inline knob editing (EditorInlineEdit.cpp): a typed value under one of the section's knobs.
    void beginInlineKnobEdit (int knobIndex);
    void commitInlineKnobEdit();
    void cancelInlineKnobEdit();
    juce::TextEditor& inlineKnobFieldForTests() { return inlineKnobEditor; }
    int inlineEditKnobForTests() const { return inlineEditKnob; }
    //==============================================================================
    // -- Presses on the painted controls (EditorClicks.cpp) and the voice tiles (EditorVoiceTiles.cpp).
    // Runs the action of the first control whose rectangle holds the point; false when
    // none does (the status line and the bare background are handled by mouseDown).
    bool handleRegionPress (juce::Point<int> point, bool secondary, juce::Point<int> screenPoint);
    void pressMusicTranspose (juce::Point<int> point);
    // The frameless window through the window manager, else JUCE's own minimise.
    void minimiseWindow();
    // Applies voice tile k of the shown page; a secondary press on some tiles opens their page.
    void triggerVoiceTile (int tile, bool secondary);
    // Sets a parameter to a plain value with host notification; unknown ids do nothing.
    void setParameterPlain (const char* id, int value);
    void setParameterPlain (const char* id, float value);
    int voiceFxPageForTests() const noexcept { return voiceFxPage; }
    // Shows the balance chip and a sung note as the timer would (tools; EditorClicks.cpp).
    void showLiveReadingsForTools (bool balanceChip, const juce::String& noteName);
    // -- End of presses and voice tiles.
    //==============================================================================
    // Painting (EditorPaint*.cpp): what painting reads and writes, for tools and tests.
    bool isVoiceTileActive (int tile) const;
    // The balance fix for the current measurement and volumes (ghosts and preview ticks).
    std::optional<editorpaint::BalanceFix> currentBalanceFix() const;
    std::pair<float, float> inputMeterLevels() const;
    editorpaint::HealthInputs healthInputs() const;
    // The status line's device segments as they are painted now, and their text joined
    // by " | " (the test report's "deviceline").
    editorpaint::DeviceLine deviceLine() const;
    juce::String deviceLineText() const;
    bool paintsOverlaysOverChildren() const;
    juce::String musicKeyChipLabel (const editorpaint::MusicKeyChip& chip) const;
    struct KeyAdviceAreas { juce::Rectangle<int> prefix, singer, suggestion; };
    KeyAdviceAreas keyAdviceAreas() const { return { keyAdvicePrefixArea, keyAdviceSingerArea, keyAdviceSuggestionArea }; }
    std::array<juce::Rectangle<int>, 4> getStatusSegmentAreas() const { return statusSegmentAreas; }
    juce::Rectangle<int> getMusicEqStatusArea() const { return musicEqStatusArea; }
    float getLimiterHold() const noexcept { return limiterHold; }
    juce::String recordLabelForTests() const { return recordLabel(); }
    const std::array<bool, 4>& getFooterLabelFlags() const noexcept { return footerLabelFlags; }
    // Painting states the behaviour work sets through the mouse and the timer.
    void setPaintStateForTests (int hoveredItem, int unreadCount, int voicePage);
    int unreadCountForTests() const { return currentUnreadCount(); }
    void setMusicThroughChainForTests (bool through) { musicThroughOverrideSet = true; musicThroughOverride = through; }
    std::function<void (editorpaint::HealthInputs&)> healthOverrideForTests;
    void setAiKeyPulsePhaseForTests (float phase) { aiKeyPulsePhase = phase; }
    int karaokeOpenings = 0;   // times toggleKaraokeWindow ran

    //==============================================================================
    // -- The 30 Hz timer (EditorTimer.cpp) and the control callbacks (EditorCallbacks.cpp).
    // The note name of a frequency: the nearest MIDI note, clamped to 24..108 ("A4" for 440).
    static juce::String hzToNoteName (float hz);
    // What a tick reads of the engine and the services. The timer takes them all at once,
    // so tests can put stand-in values in timerReadingsForTests.
    struct TimerReadings
    {
        int scoreRevision = 0;
        bool recording = false;
        int recordedSeconds = 0;
        float pitchHz = 0.0f;
        float inputLevel = 0.0f, inputPeak = 0.0f, outputLevel = 0.0f, outputPeak = 0.0f;
        float limiterReductionDb = 0.0f;
        bool balanceValid = false;
        float balance = 0.0f;
        float cpuPercent = 0.0f;
        int keyState = 0, key = 0, scale = 0, inputChannelMode = 0;
        float keyConfidence = 0.0f, keyProgress = 0.0f;
        int musicCapture = -1;   // the capture's state (0 receiving, 2 refused, ...); -1 no capture
    };
    TimerReadings timerReadings() const;
    std::function<void (TimerReadings&)> timerReadingsForTests;
    // The system's playback devices for the one-time DAW music cable step (tests: a stand-in list).
    std::function<juce::StringArray()> playbackDevicesForTests;
    // Every toast the timer and the callbacks show passes here too.
    // type as StudioToast::Type: 0 info, 1 success, 2 warning, 3 error.
    std::function<void (int type, const juce::String& title, const juce::String& body,
                        juce::Component* anchor)> onToastForTests;
    juce::String shownNoteForTests() const { return shownNoteName; }
    std::array<juce::Rectangle<int>, 2> levelMeterAreasForTests() const { return levelMeterAreas; }
    // The actions of the callbacks with an algorithm of their own.
    juce::PopupMenu presetContextMenu() const;
    void cycleRecordStems();
    void openLastTake();
    void reopenFromDock();
    void showDeviceRestored (const juce::String& deviceName);
    // -- End of the timer and the callbacks.

private:
    void showWindowToast (int type, const juce::String& title, const juce::String& body, int ms,
                          juce::Component* anchor = nullptr);
    void repaintGrown (juce::Rectangle<int> area, int dx, int dy);
    int fullFingerprint (const TimerReadings& now) const;
    void runNotificationDuties();
    void runDawMusicCableCheck();
    void runMusicCaptureCheck (const TimerReadings& now);
    void followLiveNote (float pitchHz);
    void followBalanceChip (const TimerReadings& now);

    using Rect = juce::Rectangle<int>;

    // Steps of the constructor and of the layout.
    void setUpKnob (juce::Slider& knob);
    void layoutHeader (int W, bool standalone, bool liveTab);
    void layoutTabs (int mode);
    void layoutNoticeButtons();
    void layoutFooter (int H, int U, bool standalone);
    void layoutKnobSection (int U, int stripBottom, int footerY);
    void layoutBalanceChip();
    juce::String cameraPillLabel() const;
    bool knobsShown() const;
    bool isStandalone() const;
    // The Settings dialog's tabs and pages (EditorSettings.cpp).
    std::vector<SettingsPanel::Row> audioSettingsRows();
    std::vector<SettingsPanel::Row> appearanceRows (bool application);
    std::vector<SettingsPanel::Row> recordingRows();
    std::vector<SettingsPanel::Row> compactModeRows();
    std::unique_ptr<juce::Component> makeAssistantSettingsPage();
    std::unique_ptr<juce::Component> makeAboutSettingsPage();
    bool processorRecording() const;
    juce::String recordLabel() const;
    std::unique_ptr<juce::PropertiesFile> openAppSettings() const;
    juce::StringArray speakerSafeOutputs() const;
    bool parameterOn (const char* id) const;
    // Update card, compact mode and the feature windows (EditorUpdates.cpp,
    // EditorCompact.cpp, EditorWindows.cpp).
    void repaintAround (juce::Rectangle<int> area, int margin);
    void showUpdateDialog();
    void raiseMainWindow();
    void wireEdgeBar (EdgeBar& bar);
    void wireKaraokeWindow (KaraokeWindow& window);
    void setSpeakerModeFromEdgeBar (bool on);
    void toggleScoring (juce::Component* announceOn);
    bool scoringShownOn() const;
    // The update manager's latest release (the installed version alone without a manager).
    UpdateManager::ReleaseInfo releaseInfo() const;
    void applyClassicLimits();

    // Pages and the Livestream tab (EditorPages.cpp).
    void selectCustomEqPreset();
    void repaintHeaderAndTabs();
    void openTuneDialog (std::unique_ptr<juce::Component> page);
    void installLivePageCallbacks();

    //==============================================================================
    // Members, in construction order.
    juce::Component::SafePointer<SettingsPanel> settingsPanel;
    bool loopbackWarningShown = false;
    bool playbackDevicesSeen = false;
    juce::StringArray handledOutputNames;
    CalvaneAudioProcessor& audioProcessor;
    ModernLookAndFeel lookAndFeel;
    bool darkTheme = true;
    bool aiToneEnabled = false;
    float aiKeyPulsePhase = 0.22f;
    int classicWindowHeight = 480;
    bool windowDragActive = false;
    juce::Point<int> windowDragStartPos;
    juce::Point<int> windowDragStartScreen;
    int timerTick = 0;
    bool startingShown = false;   // the header says the program is starting (startupmarks::starting)
    bool musicCaptureChecked = false;
    int musicCaptureTicks = 0;
    // Device state: neutral until the first device refresh.
    juce::String deviceTypeName;
    juce::String inputLabel;
    juce::String outputLabel;
    juce::String virtualCableName;
    juce::String virtualCableOutputName;
    double deviceSampleRate = 48000.0;
    int deviceBufferSize = 128;
    bool virtualCableFound = false;
    bool deviceOpen = false;
    // Fills the device state again each time the device manager changes (its devices
    // opening behind the first frame among them); the manager it listens to.
    std::unique_ptr<juce::ChangeListener> deviceChanges;
    juce::AudioDeviceManager* deviceChangesFrom = nullptr;
    Rect headerArea;
    Rect tabStripArea;
    Rect versionChipArea;
    Rect notificationsButtonArea;
    Rect aiKeyChipArea;
    Rect fileButtonArea;
    Rect audioButtonArea;
    Rect settingsButtonArea;
    Rect compactButtonArea;
    Rect pinButtonArea;
    bool windowPinned = false;
    Rect minimiseButtonArea;
    Rect closeButtonArea;
    Rect themeButtonArea;
    Rect studioTabArea;
    Rect liveTabArea;
    Rect cameraPillArea;
    bool audioButtonCompact = false;
    int tabLabelMode = 2;
    std::unique_ptr<zvlive::LivePageBase> livePage;
    bool liveTabShowing = false;
    juce::Point<int> sizeBeforeLive;
    juce::Point<int> liveWindowSize;
    std::unique_ptr<juce::Component> liveBorder;
    std::unique_ptr<assistant::ui::AssistantController> assistant;
    std::unique_ptr<assistant::UiHost> assistantUiHost;
    Rect aiAssistantButtonArea;
    bool assistantOpen = false;
    bool assistantDocked = false;
    int assistantAnimState = 0;
    juce::int64 assistantAnimStart = 0;
    std::unique_ptr<assistant::ui::ChangeGlow> assistantGlowOverlay;
    int assistantShift = 0;                 // pixels the window moved left when the panel opened
    juce::Point<int> assistantShiftedAt;    // where that move left the top-level window
    Rect presetRowArea;
    int topNoticeKind = 0;
    bool topNoticeSuppressed = false;
    Rect topNoticeArea;
    Rect topNoticePrimaryButtonArea;
    Rect topNoticeSecondaryButtonArea;
    Rect topNoticeThirdButtonArea;
    juce::String monitoredOutputName;
    bool speakerPauseActive = false;
    bool speakerPauseDismissed = false;
    bool firstRunAudioSetup = false;
    int noticeTick = 0;
    int topNoticeHeight = 0;
    Rect tunePillArea;
    Rect keyDownArea;
    Rect keyUpArea;
    Rect majorMinorArea;
    Rect keyChipArea;
    Rect transposeDownArea;
    Rect transposeValueArea;
    Rect transposeUpArea;
    Rect keyAdvicePrefixArea;
    Rect keyAdviceSingerArea;
    Rect keyAdviceSuggestionArea;
    Rect voiceRangeButtonArea;
    double keySuggestionShownAt = 0.0;
    double keySuggestionChangedAt = 0.0;
    int lastSuggestedSteps = 32767;
    int lastSuggestionSerial = 2;
    Rect presetCardArea;
    Rect keyCardArea;
    Rect musicCardArea;
    Rect savePresetButtonArea;
    std::vector<userpresets::Preset> userPresets;
    juce::int64 userPresetsFileTime = 0;
    bool presetEdited = false;
    juce::Component::SafePointer<juce::Component> quitConfirmHolder;
    std::unique_ptr<FilePicker> stateFileChooser;   // the File menu's load dialog while open
    std::unique_ptr<PresetPicker> presetPicker;
    std::unique_ptr<PresetStarButton> presetStarButton;
    juce::StringArray favouritePresetKeys;
    juce::int64 favouritesFileTime = 0;
    std::vector<serverpresets::Online> onlinePresets;
    int onlinePresetsRevision = -1;
    bool onlinePresetsVietnamese = true;
    Rect quickStripArea;
    Rect knobSectionArea;
    std::array<Rect, mainknobs::cardCount> knobCardAreas;
    std::array<Rect, mainknobs::count> knobSlotAreas;
    std::array<Rect, mainknobs::count> knobValueLabelAreas;
    std::array<Rect, 2> levelMeterAreas;
    Rect knobDrawerHandleArea;
    int voiceFxPage = 0;
    Rect voiceFxStripArea;
    Rect voiceColorLabelArea;
    Rect pkVoiceFxLabelArea;
    std::array<Rect, 6> voiceTileAreas;
    Rect footerArea;
    Rect recordButtonArea;
    Rect takesButtonArea;
    Rect recordOptionsButtonArea;
    Rect makeVideoButtonArea;
    std::array<bool, 4> footerLabelFlags { true, false, true, true };   // 0 video and takes, 1 unused, 2 score, 3 PK effects
    Rect micSetupButtonArea;
    Rect eqButtonArea;
    Rect tuneButtonArea;
    Rect soundEffectsButtonArea;
    Rect karaokeButtonArea;
    Rect scoreButtonArea;
    Rect scoreArrowRect;
    Rect communityButtonArea;
    Rect statusBarArea;
    Rect statusTextArea;
    Rect limiterIndicatorArea;
    Rect healthButtonArea;
    bool outputIsSpeakers = false;
    Rect aiKeyStatusArea;
    Rect musicEqStatusArea;
    Rect balanceChipArea;
    bool balanceChipVisible = false;
    int balanceChipTenths = 0;
    std::array<Rect, 4> statusSegmentAreas;
    int hoveredStatusSegment = -1;
    int hoveredHeaderItem = -1;
    bool updateAvailable = false;
    bool updateRequired = false;
    int unreadNotificationCount = -1;
    bool unreadCountFromTests = false;   // a test or the gallery set the count; the timer leaves it
    juce::String updateStateKey;
    int notificationTick = 0;
    int hoveredVoiceFxLabel = -1;
    int hoveredVoiceTile = -1;
    int hoveredKnob = -1;
    int hoveredEqChip = -1;
    int hoveredFooterButton = -1;
    bool micSetupHover = false;
    bool drawerHandleHover = false;
    float themeBlend = 1.0f;
    void* nativeWindowHandle = nullptr;
    float limiterHold = 0.0f;
    ModalComboBox presetCombo;
    juce::String presetComboText;
    ModalComboBox keyCombo;
    ModalComboBox scaleCombo;
    ModalComboBox tuneModeCombo;
    ModalComboBox eqPresetCombo;
    ModalComboBox compModeCombo;
    ModalComboBox reverbModeCombo;
    std::array<juce::Slider, mainknobs::count> knobSliders;   // the knob section, in table order
    juce::Slider retuneSpeedKnob;                              // hidden; no knob of the section
    TextField inlineKnobEditor;
    int inlineEditKnob = -1;
    juce::Slider gainSlider;
    juce::Slider monitorLevelSlider;
    juce::TextButton advancedButton;
    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<ComboAttachment> keyAttachment, scaleAttachment, tuneModeAttachment,
                                     eqPresetAttachment, compModeAttachment, reverbModeAttachment;
    std::array<std::unique_ptr<SliderAttachment>, mainknobs::count> knobAttachments;
    std::unique_ptr<SliderAttachment> retuneSpeedAttachment, gainAttachment, monitorLevelAttachment;
    juce::String shownNoteName;
    juce::String candidateNoteName;
    int candidateNoteCount = 0;
    bool voiceDetected = false;
    float inputMeterKey = -1.0f;
    float outputMeterKey = -1.0f;
    int repaintFingerprint = 0;
    int shownCpuPercent = -1;
    int statusFingerprint = 0;
    int unchangedTicks = 0;
    CommunityStore communityStore;
    std::unique_ptr<CalibrationOverlay> calibrationOverlay;
    std::unique_ptr<StudioModal> appDialog;
    std::unique_ptr<FloatingRecorder> floatingRecorder;
    std::unique_ptr<EdgeBar> edgeBar;
    bool compactMode = false;
    int compactModeTabIndex = -1;
    int aboutTabIndex = -1;
    std::unique_ptr<SoundEffectsWindow> soundEffectsWindow;
    std::unique_ptr<KaraokeWindow> karaokeWindow;
    std::unique_ptr<karaokescore::ScoreHub> scoreHub;
    int seenScoreSettingsRevision = -1;
    std::unique_ptr<ScaledTooltipWindow> tooltipWindow;
    juce::File lastTakeFolder;
    std::unique_ptr<DeviceGuardian> deviceGuardian;
    std::unique_ptr<UpdateModal> updateDialog;
    std::unique_ptr<UpdatePopover> updatePopover;
    std::unique_ptr<NotificationPanel> notificationPanel;
    std::unique_ptr<QuickControlsPanel> quickControls;

    //==============================================================================
    // Painting (EditorPaint*.cpp): the shared painters and one routine per band.
    struct UtilPart
    {
        Rect bounds;
        StudioIcons::Id icon = StudioIcons::record;
        juce::String label;          // empty = icon only
        bool hovered = false;
        bool active = false;
        juce::Colour tint;           // alpha 0 = the group colour
        int menuArrowWidth = 0;      // dropdown-arrow zone at the right end; 0 = none
        bool customContent = false;  // background (and arrow) only
    };
    const StudioThemePalette& palette() const noexcept;
    void drawSectionContainer (juce::Graphics&, Rect area, const juce::String& title);
    void drawTitledCard (juce::Graphics&, Rect area, StudioIcons::Id icon, juce::Colour colour, const juce::String& title);
    void drawChipButton (juce::Graphics&, Rect area, StudioIcons::Id icon, const juce::String& label);
    void drawHeaderButton (juce::Graphics&, Rect area, StudioIcons::Id icon, const juce::String& label,
                           bool active, bool hovered, juce::Colour colour, bool tinted);
    void drawPageTab (juce::Graphics&, Rect area, StudioIcons::Id icon, const juce::String& label,
                      bool selected, bool hovered, bool newBadge);
    void drawUtilGroup (juce::Graphics&, std::initializer_list<UtilPart> parts, juce::Colour groupColour);
    void drawSlimVerticalMeter (juce::Graphics&, Rect area, float left, float right, juce::Colour colour);
    void paintBackgroundAndHeader (juce::Graphics&);
    void drawLiveHeader (juce::Graphics&);
    void paintNoticeAndPresetRow (juce::Graphics&);
    void paintKeyAdviceBanner (juce::Graphics&, bool singerKnown, const juce::String& singerName);
    void paintKnobSection (juce::Graphics&);
    void paintVoiceFxStrip (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    void paintStatusBar (juce::Graphics&);
    void paintKeyChipGlow (juce::Graphics&);
    void paintDrawerHandle (juce::Graphics&);
    void paintBalanceChip (juce::Graphics&);
    // Values of subsystems that are wired in at one place each.
    int currentUnreadCount() const;
    bool musicThroughChain() const;
    bool hasStoredMicCalibration() const;
    juce::String mainSingerName (bool& known) const;
    bool musicThroughOverride = false, musicThroughOverrideSet = false;

    // Layout inputs that the painting of later issues reads too.
    bool footerLaidOutRecording = false;
    bool recordingOverrideForTests = false, recordingOverrideSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CalvaneAudioProcessorEditor)
};

// The update card's change lines: the release's own lines (trimmed, blank ones skipped),
// else the bullets of its notes, else their first paragraph; at most three.
juce::StringArray updateChanges (const UpdateManager::ReleaseInfo& release);
