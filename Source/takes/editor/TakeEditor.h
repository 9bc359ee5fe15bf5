#pragma once
// "Edit & export": the window content in which the singer edits one recorded take. It
// owns the take's files, the edit and its last saved copy, undo and redo, one waveform
// thumbnail per mixing line, the view and the selection, three one-thread job pools and
// the tab views. It draws its buttons, lanes and handles itself and finds them with one
// hit test (hitAt); only the sliders, the on-air strip and the tab views are children.
// It reaches the processor through a TakesHost. Message thread only.
//
// The pieces live in their own files:
//   TakeEditor.cpp           opening, construction, destruction, back to the list, timer
//   TakeEditorEdits.cpp      edit actions, undo and redo, silences, autosave
//   TakeEditorLayout.cpp     geometry, natural and minimum sizes
//   TakeEditorPaint*.cpp     painting (the decisions in TakeEditorPaintRules)
//   TakeEditorTransport.cpp  length, play and pause, the view, time texts
//   TakeEditorInput.cpp      hit testing, presses, drags, wheel, pinch and keys
//   TakeEditorJobs.cpp       the take and pitch analyses, the voice render, the tab views' hooks
//   TakeEditorMenus.cpp      the three menus, Auto tidy, Clean noise, comping and punch-in
//   TakeEditorExport.cpp     the save dialog and the export job
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "core/compat/SerialPool.h"
#include "takes/OnAirStrip.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeEdit.h"
#include "takes/TakeStems.h"
#include "takes/editor/MasterPanel.h"
#include "takes/editor/PitchEditorView.h"
#include "takes/editor/RegionPanel.h"
#include "takes/editor/TakeVoicePanel.h"
#include "ui/FilePicker.h"
#include "ui/StudioModal.h"
#include "takes/AudioExporter.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ModernLookAndFeel;
class OverlayDialog;
namespace pitchanalysis { struct Result; }
namespace timestretch { struct Beats; }
namespace takecomp { struct Alignment; }

// The time as "mm:ss" (or "h:mm:ss" from an hour on), with ".t" tenths on request;
// negative times count as 0.
juce::String formatTime (double seconds, bool tenths);

class TakeEditor : public juce::Component,
                   public StudioModal::Maximisable,
                   public StudioModal::Resizable,
                   public StudioModal::ShowsToasts,
                   public juce::Timer,
                   public juce::ChangeListener
{
public:
    // What lies under a point (hitAt), the target under the mouse and the one dragged.
    enum HitTarget : int
    {
        None = 0, Back, AutoTidy, Reset, Play, Wave, InHandle, OutHandle, FadeInHandle, FadeOutHandle,
        MuteLine0, MuteLine1, Normalize, Target, Format, Export, Video, CancelExport, SelStartEdge, SelEndEdge,
        SilenceAction, CompAction, CleanNoise, Overview, ZoomIn, ZoomOut, ZoomFit, Undo, Redo,
        TabWaveform, TabPitch, TabVoice, TabSongColour, RegionAction
    };

    static constexpr int maxUndo = 100;
    // The dialog's width for the editor: its natural 830 pixels and the frame's side margins.
    static constexpr int dialogWidth = 870;
    static constexpr double autosaveDelayMs = 600.0, minSelection = 0.02, minKept = 0.5;

    // Owns its host (the application's makeTakesHost, or a test's).
    TakeEditor (std::unique_ptr<TakesHost> host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder);
    ~TakeEditor() override;

    // Shows the editor for the take in the app dialog that encloses `from`, on a later
    // turn of the message loop; nothing without such a dialog.
    static void open (juce::Component* from, TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder);
    // Replaces the editor by the recordings list in the same dialog, this take selected.
    void backToList();

    //==========================================================================
    // The dialog frame
    juce::String sizeSettingKey() const override;
    juce::String maximiseSettingKey() const override;
    void restoreNaturalSize() override;
    juce::Point<int> minimumContentSize() const override;

    //==========================================================================
    // Layout (TakeEditorLayout.cpp)
    void resized() override;
    void layoutSize();
    // The mixing lines on disk now: 2 with voice and music files, 1 with a mix, else 0.
    int lineCount() const;

    //==========================================================================
    // Painting (TakeEditorPaint.cpp, TakeEditorPaintWave.cpp). It only reads the state;
    // whatever changes it repaints. The decisions are in TakeEditorPaintRules.h.
    void paint (juce::Graphics&) override;
    // The toasts of the editor's window, over the tab's main area: the header's buttons stay in view.
    void paintOverChildren (juce::Graphics&) override;
    juce::Rectangle<int> toastArea() const;
    // A labelled button with an icon: filled in the accent when primary, else outlined.
    void drawActionButton (juce::Graphics&, juce::Rectangle<int> area, int icon, const juce::String& label, bool hovered,
                           juce::Colour accent, bool primary, bool enabled) const;
    // A square button with an icon only (undo, redo, zoom).
    void drawIconButton (juce::Graphics&, juce::Rectangle<int> area, int icon, bool hovered, bool enabled) const;
    void paintHeader (juce::Graphics&) const;
    void paintTabs (juce::Graphics&) const;
    void paintWaveView (juce::Graphics&);
    void paintOverview (juce::Graphics&) const;
    void paintTransport (juce::Graphics&) const;
    void paintLineRows (juce::Graphics&) const;
    void paintLoudnessRow (juce::Graphics&) const;
    void paintExportRow (juce::Graphics&) const;
    // A mixing line's name (without the muted note), colour and row icon.
    juce::String lineName (int line) const;
    juce::Colour lineColour (int line) const;
    int lineIcon (int line) const;
    // The transport's status line, and whether it speaks of the selection.
    juce::String statusText (bool& aboutSelection) const;
    // A silenced stretch holds the whole selection (to a microsecond at either end).
    bool selectionInSilence() const;
    // The loudness the exported file will have, as the loudness row shows it: measured
    // when the edit or the analysis changes, so that a repaint (every pixel of mouse
    // movement over the waveform) does not measure it again.
    void updateFileLoudness();
    double fileLoudnessLufs = -200.0;

    //==========================================================================
    // Transport and view (TakeEditorTransport.cpp)
    double length() const;
    double keptIn() const;
    double keptOut() const;
    bool hasSelection() const { return selEnd - selStart >= minSelection; }
    // The seconds shown: viewSpan when zoomed, else the whole take.
    double visibleSpan() const;
    void togglePlay();
    bool deferPlayUntilRendered();
    bool proBusy() const;
    void setView (double start, double span);
    void zoomAround (double time, double factor);
    float secondsToX (double seconds) const;
    double timeAtX (int x) const;
    // The take player's position in seconds (0 while it has no rate).
    double playhead() const;
    // The end of playback at the kept range or the selection, then the paging of the
    // view; run by the timer while the take plays and an analysis exists.
    void followPlayback();

    //==========================================================================
    // Edits, undo and autosave (TakeEditorEdits.cpp)
    void editChanged();
    void pushUndo();
    void undo();
    void redo();
    void toggleSilence();
    void unsilenceSelection();
    juce::Rectangle<int> silenceActionRect() const;
    juce::Rectangle<int> compActionRect() const;
    bool hasDry() const;
    void syncVoicePanel();
    void useStems (const TakeStems& newStems);
    // Back to a default edit (the Reset button).
    void resetEdit();
    // After the edit was replaced whole (undo, redo, reset): the sliders and the pitch view
    // follow it, then the update step.
    void editReplacedWhole();
    // A tab view's callback that stores its new value in a field of the edit.
    std::function<void (const juce::var&)> storeInEdit (juce::var TakeEdit::*field);
    // Writes the edit when it differs from the saved one. A failure is shown once as a
    // toast (over the main window when the editor is going, and every time when `tell`);
    // true when nothing is unsaved. False, writing nothing, while another instance of the
    // program owns the take (editOwnership is null).
    bool saveNow (bool closing = false, bool tell = false);
    // The autosave rule of the timer: a changed edit, 600 ms since the last change, no
    // drag held, and (after a failure) a new change or a second since the last try.
    void autosaveTick();
    // A punch-in's comp handed to the editor that owns the take: one undo step, saved at once.
    void takeInPunch (const TakeEdit::Comp& comp);
    // The notice of a comp refused because the take holds the most it can.
    void tellCompRefused();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    //==========================================================================
    // Mouse and keys (TakeEditorInput.cpp)
    int hitAt (juce::Point<int> point) const;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    bool keyPressed (const juce::KeyPress&) override;
    // The cursor of a target.
    static juce::MouseCursor cursorFor (int target);
    void selectTab (int newTab);

    //==========================================================================
    // Background jobs and the tab views' hooks (TakeEditorJobs.cpp)
    // Measures the take on the job pool, then loads the player at the in point (or,
    // with keepPosition, where it was, playing on, or starting a play that waited for
    // the voice render).
    void startAnalysis (bool keepPosition);
    // Reads the pitch of the dry voice (comps applied) for the Pitch tab, once.
    void startPitchAnalysis();
    // A beat grid the pitch view can use: four beats or more and a tempo.
    static bool usableGrid (const timestretch::Beats& beats);
    // Starts, cancels and takes in the render of the edited voice; shows on the Pitch and
    // Voice tabs what is heard. Every timer tick, and at once when a play waits for it.
    void updateProRender();
    //==========================================================================
    // The backing-music and song-colour jobs and the regions (TakeEditorE7.cpp)
    // Builds the Song colour tab's panel and wires it to the edit.
    void setupE7();
    void syncMasterPanel();
    // Separate voice and backing files: only then can the backing be rendered again.
    bool stemsMode() const;
    // The key of the backing the music settings ask for (empty: the unedited Backing.wav).
    juce::String musicKey() const;
    // A backing render is due or running.
    bool musicBusy() const;
    // No edit for 450 ms, no drag and no mouse button held: the jobs may start.
    bool jobsIdle() const;
    // Every timer tick: starts, supersedes or cancels the backing render and the loudness
    // measurement of the song colour, and refreshes the tab's two status lines.
    void updateE7Jobs();
    void updateMusicJob();
    void updateMasterJob();
    void updateE7Status();
    // The measurement's key: the edit, the analysis' generation and every stem line's file
    // and modification time.
    juce::String masterTrimKey() const;
    // The preview mix with the current trim handed to the take player.
    void pushPreviewSettings();
    void paintRegions (juce::Graphics&, float top, float bottom);
    void paintRegionAction (juce::Graphics&);
    juce::Rectangle<int> regionActionRect() const;
    // The panel of the selected stretch in a call-out; it changes the take only when a
    // slider moves or "Clear region" is pressed.
    void openRegionEditor();
    // The panel for the selection (prefilled from the region holding its midpoint), wired
    // to the edit; `close` is what "Clear region" runs after the edit.
    std::unique_ptr<RegionPanel> makeRegionPanel (std::function<void()> close);

    // The backing render and the loudness measurement (musicrender::renderToCache and
    // TakeRenderer::measureMasterTrim unless a test puts others in).
    using RenderMusic = std::function<bool (const juce::File& folder, const juce::var& music, juce::String& error,
                                            std::function<bool()> cancel)>;
    using MeasureTrim = std::function<bool (const TakeStems&, const TakeEdit&, const TakeAnalysis&, float& trimDb,
                                            juce::String& error, std::function<bool()> cancel)>;
    RenderMusic renderMusic;
    MeasureTrim measureTrim;
    void openVideoMaker();
    // A new cancel flag for a job on the job pool: each job stops only for its own.
    std::shared_ptr<std::atomic<bool>> newJobCell();

    // The voice render (prorender::renderPatchToCache unless a test puts another in):
    // the take folder, the edit whose render the cache holds, the edit to render.
    using RenderVoice = std::function<bool (const juce::File& folder, const TakeEdit& rendered, const TakeEdit& edit,
                                            juce::String& error, std::function<bool()> cancel,
                                            std::function<void (double)> progress)>;
    RenderVoice renderVoice;

    //==========================================================================
    // Menus, tidy tools, comping and punch-in (TakeEditorMenus.cpp)
    void autoTidy();
    void cleanNoise();
    void showTargetMenu();
    void showFormatMenu();
    void showCompMenu();
    // The menus' contents, and what a choice does.
    StudioModal::Choices targetChoices() const;
    StudioModal::Choices formatChoices() const;
    StudioModal::Choices compChoices (const juce::Array<juce::File>& candidates) const;
    void chooseTarget (int id);
    void chooseFormat (int id);
    void chooseCompAction (int id, const juce::Array<juce::File>& candidates);
    // The render of the current edit failed: the voice's or the backing's (not while a
    // render is due or running), and why, one line each; empty when none failed.
    bool voiceRenderFailed() const;
    bool musicRenderFailed() const;
    juce::String renderFailureText() const;
    // Export and Make a video after a failed render: try the render again (1) or go on
    // without the edits that could not be rendered (2), asked under the button pressed.
    StudioModal::Choices renderFailedChoices (bool video) const;
    void showRenderFailedMenu (bool video);
    void chooseRenderFailed (int id, bool video);
    // The failed renders are started again.
    void retryRenders();
    // Takes the selected phrase from another take of the song (a job on the job pool).
    void compFrom (const juce::File& otherTake);
    // The phrase the comp job cut, put into the edit as one undo step, and how well the
    // music matched.
    void takeInComp (const TakeEdit::Comp& comp, const takecomp::Alignment& alignment, const juce::String& otherName);
    // Asks, then saves the edit, arms the punch-in of the selection and closes the editor.
    void armPunchIn();
    // The confirmed punch-in: false (an error toast, nothing armed, the editor open) when
    // the edit can't be saved first.
    bool confirmPunchIn (double start, double end);

    //==========================================================================
    // Export (TakeEditorExport.cpp)
    // Asks where to save the take (the file chooser), then exports it; with
    // `withoutFailedEdits`, the lines of a failed render as recorded (the user chose so).
    void exportTake (bool withoutFailedEdits = false);
    // What the file chooser's answer does: the extension added when missing, the edit
    // checked again (its render current and not failed, as the chooser may answer after
    // a change), a file of a take refused, the edit saved, the export started. Nothing
    // when it was cancelled or the editor is gone.
    static void exportChosen (juce::Component::SafePointer<TakeEditor> editor, const juce::String& extension,
                              const juce::File& chosen);
    // The take's "Exports" folder, where the chooser starts and the video maker writes.
    juce::File exportFolder() const;
    // The file the chooser proposes in the file type: the take's name in its Exports folder.
    juce::File proposedExportFile (int format) const;
    // True when the file is part of a take, symbolic links followed: anything in this
    // take's folder but under its own Exports folder, and anything in another take folder
    // beside it or in the recordings folder.
    bool insideTake (const juce::File& file) const;
    // A folder that holds a take: a stem, its edit or its recording notes.
    static bool isTakeFolder (const juce::File& folder);
    // Renders the edited take into the file on the job pool.
    void runExport (const juce::File& target);
    // How the export makes its writer (AudioExporter::create unless a test puts another in).
    using CreateWriter = std::function<std::unique_ptr<AudioExporter::Writer> (int format, const juce::File& target,
                                                                               double sampleRate,
                                                                               const AudioExporter::Metadata&,
                                                                               juce::String& error)>;
    CreateWriter createWriter;

    // Toasts go through this when set (tests), else to StudioToast over the editor.
    std::function<void (int type, const juce::String& title, const juce::String& body, int ms)> showToast;
    void toast (int type, const juce::String& title, const juce::String& body, int ms);

    //==========================================================================
    // Members, in the order they are built (and destroyed in reverse).
    std::unique_ptr<TakesHost> host;
    TakesHost& processor;
    ModernLookAndFeel& lookAndFeel;
    TakeStems stems;
    juce::String takeName;
    TakeEdit edit;
    TakeEdit savedEdit;
    // Changes of the edit, counted by editChanged(): the timer's checks (is the edit saved,
    // is its render due) compare counts, so an idle editor costs the same with thousands
    // of note edits as with none. `savedRevision` is the count the file on disk holds.
    juce::uint64 editRevision = 0, savedRevision = 0, failedRevision = 0;
    // The edit's TakeEdit::proRenderKey, made again only after a change.
    const juce::String& renderKey() const;
    std::shared_ptr<TakeAnalysis> analysis;
    juce::String loadError;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 4 };
    juce::OwnedArray<juce::AudioThumbnail> thumbnails;
    std::array<juce::Slider, 2> lineGainSliders;
    juce::Slider previewVolumeSlider;
    OnAirStrip onAirStrip;
    std::unique_ptr<FilePicker> exportChooser;
    compat::SerialPool jobPool { "Take Editor" };
    std::shared_ptr<std::atomic<bool>> jobCancel = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<float>> jobProgress = std::make_shared<std::atomic<float>> (0.0f);
    bool exporting = false;
    // The export asked for goes on without the edits whose render failed.
    bool exportWithoutFailed = false;
    int exportFormat = 0;
    int tab = 0;
    // The Voice and Song colour tabs scroll inside these when the window is lower than
    // their panels (a short screen): the export row below stays in sight.
    juce::Viewport voiceScroll, masterScroll;
    std::unique_ptr<PitchEditorView> pitchView;
    std::unique_ptr<TakeVoicePanel> voicePanel;
    std::unique_ptr<MasterPanel> masterPanel;
    juce::String musicKeyApplied, musicKeyRunning, musicKeyFailed, musicError, musicStatusText, masterKeyMeasured,
        masterKeyRunning;
    float masterTrimDb = 0.0f;
    // The failure of the last measurement, shown in the master line until the next one.
    juce::String masterError;
    // Counts the analyses the editor loaded: a new one (even at a reused address) asks for
    // a new measurement.
    juce::uint64 analysisGeneration = 0;
    // The region call-out while it is open; the destructor closes it.
    juce::Component::SafePointer<juce::CallOutBox> regionCallOut;
    juce::Component::SafePointer<RegionPanel> regionPanel;
    std::shared_ptr<std::atomic<bool>> musicCancel = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<bool>> masterCancel = std::make_shared<std::atomic<bool>> (false);
    compat::SerialPool musicPool { "Take music" };
    juce::var recordedParams;
    std::array<juce::Rectangle<int>, 4> tabRects;
    juce::Rectangle<int> pitchArea, voiceArea, masterArea;
    std::shared_ptr<const pitchanalysis::Result> pitchResult;
    bool pitchBusy = false;
    std::shared_ptr<const timestretch::Beats> beats;
    std::vector<TakeEdit::Comp> analysedComps;
    bool compBusy = false;
    juce::Component::SafePointer<OverlayDialog> punchDialog;
    std::shared_ptr<std::atomic<bool>> pitchCancel = std::make_shared<std::atomic<bool>> (false);
    juce::String pitchError;
    juce::String renderError, renderedKey, renderingKey, renderFailedKey;
    TakeEdit renderedEdit;
    bool playWhenRendered = false, renderNow = false;
    compat::SerialPool renderPool { "Take render" };
    std::shared_ptr<std::atomic<bool>> renderCancel = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<float>> renderProgress = std::make_shared<std::atomic<float>> (0.0f);
    juce::Rectangle<int> overviewStrip, zoomInButton, zoomOutButton, zoomFitButton, undoButton, redoButton, backButton,
        titleArea, autoTidyButton, cleanNoiseButton, resetButton, waveArea, playButton, timeArea, statusArea;
    std::array<juce::Rectangle<int>, 2> lineRows, muteButtons;
    juce::Rectangle<int> normalizeButton, fileLoudnessArea, formatButton, sizeArea, exportButton, videoButton,
        cancelExportButton, volumeArea, targetButton;
    int hoverTarget = 0;
    int dragMode = 0;
    int hoverX = -1;
    double lastChangeMs = 0.0;
    double viewStart = 0.0, viewSpan = 0.0;
    double selStart = 0.0, selEnd = 0.0;
    double dragStartTime = 0.0, dragOffset = 0.0;
    int dragStartX = 0;
    bool dragMoved = false;
    bool stopAtSelectionEnd = false;
    bool mixSilenceHintShown = false;
    std::vector<TakeEdit> undoStack, redoStack;
    bool wasPlaying = false;
    // The autosave after a failed write: the failure was shown, and when it was tried.
    bool saveFailed = false;
    double lastSaveTryMs = 0.0;
    // The render key of the edit as it was at keyRevision.
    mutable juce::uint64 keyRevision = ~(juce::uint64) 0;
    mutable juce::String keyOfRevision;
    // The cancel flags of the jobs queued on the job pool; the destructor raises them all.
    std::vector<std::weak_ptr<std::atomic<bool>>> jobCells;
    // Held while the editor is open: it is the one writer of the take's edit. Null when
    // another instance of the program had the take open first: nothing is read or written.
    std::shared_ptr<void> editOwnership;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeEditor)
};
