#pragma once
// The "Make a video" window: one take becomes a music video. The user picks a background
// (an animated scene or their own pictures), a one-tap look, the spectrum, the texts, the
// shape, the quality and the stretch of the song, watches the preview play with the take's
// sound, and exports an MP4 into the take's "Exports" folder.
//
// A frameless desktop window that draws itself: every button, chip and swatch is painted
// and found again through `areas`; only the three text fields and two sliders are child
// components. At most one exists in the process. Its analysis and export jobs run on its
// own one-thread pool "Video maker"; everything else runs on the message thread. The
// processor is reached through a TakesHost.
//
// The code is split by concern: opening, controls and playback (VideoMakerWindow.cpp),
// the layout (VideoMakerLayout.cpp), the jobs (VideoMakerJobs.cpp) and the painting
// (VideoMakerPaint.cpp).
#include "core/compat/SerialPool.h"
#include "takes/OnAirStrip.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeEdit.h"
#include "ui/FilePicker.h"
#include "video/Spectrum.h"
#include "video/VideoFrame.h"
#include "video/VideoProject.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ModernLookAndFeel;
struct StudioThemePalette;

class VideoMakerWindow : public juce::Component, public juce::Timer, public juce::TextEditor::Listener
{
public:
    // The clickable controls.
    enum class Hit
    {
        none = 0, close, fullScreen, editSound, changeTake, tidiedNote, scene, yourPictures, ratio, safeArea, play,
        look, spectrumStyle, spectrumPlace, spectrumColour, fitTitle, showScore, watermark, playerBar, introOnly,
        movingBackground, slowZoom, blurBackground, timeline, range, quality, exportVideo, cancelExport, openFolder,
        exportAgain
    };

    // A control's rectangle (window coordinates) with its Hit and index (which chip,
    // tile or swatch; 0 for single controls).
    struct Area
    {
        juce::Rectangle<int> bounds;
        Hit hit = Hit::none;
        int index = 0;
    };

    // The window's reading of its take, made by the analysis job and read only afterwards.
    struct Analysis
    {
        double duration = 0.0;   // seconds of the rendered edit
        double offset = 0.0;     // where the rendered edit starts in the take
        std::shared_ptr<TakeAnalysis> takeAnalysis;   // null when reading or rendering failed
        TakeEdit edit;           // the edit the job used, after the automatic tidy
        video::Spectrum::Frames spectrum;             // 30 rows per second of the rendered edit
        std::vector<float> loudness;                  // dB per 100 ms
        juce::String error;      // empty on success, else shown in place of the preview
    };

    enum class ExportState { idle = 0, exporting = 1, done = 2, failed = 3 };

    // The six spectrum swatches (ARGB; 0 is automatic: the scene's accent colour) and the
    // one-tap looks, in the order of their controls.
    static constexpr juce::uint32 spectrumColours[6] = { 0x00000000, 0xffffffff, 0xfffbbf24, 0xfff472b6, 0xff38bdf8, 0xff34d399 };
    static constexpr const char* lookNames[4] = { "minimal", "bolero", "neon", "vinyl" };

    // Opened by the take editor with the edit in hand (saved first): the caller's window
    // hides while the video maker is open.
    static void open (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, const TakeEdit& edit,
                      juce::Component* caller);
    // Opened for a take folder. `editSound` opens the take editor for a folder; with
    // `hideCaller` the caller's window hides while the video maker is open.
    static void openForTake (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder,
                             juce::Component* caller, std::function<void (const juce::File&)> editSound, bool hideCaller);


    // Makes the take editor's and the recordings browser's "Make a video" open this window
    // (the takes library reaches it through takes/VideoMakerDoor.h). Message thread.
    static void serveTakes();

    // Builds the window on the desktop near `callerBounds` (screen coordinates; empty:
    // the primary display), deleting the current one first.
    static VideoMakerWindow* create (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder,
                                     const TakeEdit& edit, bool autoTidy, juce::Rectangle<int> callerBounds);

    // The open window, or null.
    static VideoMakerWindow* current();
    // Deletes the open window at once (the program's main window does so as it goes).
    static void deleteCurrent();

    // What each open or openForTake asked for, for tests of the callers. With `recordOnly`
    // the request is only noted and no window opens.
    struct Request
    {
        juce::File takeFolder;
        juce::Component::SafePointer<juce::Component> caller;
        std::function<void (const juce::File&)> editTake;
        bool hideCaller = false;
        int count = 0;
        bool recordOnly = false;
    };
    static Request& lastRequest();

    ~VideoMakerWindow() override;

    void close();
    // Closes at once when no export runs; during one, asks first whether to stop it.
    // `then` runs after the window was closed (not when the user keeps it).
    void requestClose (std::function<void()> then = {});
    // Shows the exported video in the file manager, or says why it can't and where it is.
    void openExportFolder();
    // The note over the window that no program shows folders, with the video's path.
    void showNoFileManagerNote();
    void editSound();
    void pickTake();
    void chooseFiles();
    void togglePlay();
    void seekTo (double seconds);

    // The chosen stretch (start, end) in seconds of the rendered edit.
    std::pair<double, double> stretchFor (video::VideoProject::Range range) const;
    // The time under an x position of the level strip.
    double xToTime (float x) const;

    // The area under a point, or null: the last area added that contains it.
    const Area* areaAt (juce::Point<int> p) const;
    // The first area of this Hit and index, or null.
    const Area* findArea (Hit hit, int index = 0) const;
    // Acts on a click of a control (as mouseDown does).
    void click (Hit hit, int index);
    bool isFullScreen() const;
    void setFullScreen (bool on);
    // The scale of the display that holds most of the window: 1 to 2.
    float displayScale() const;

    // The picture chooser's answer.
    void picturesChosen (const juce::Array<juce::File>& files);
    // Applies a "Change the take" choice of the take folder.
    void changeTakeTo (const juce::File& folder);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;
    void textEditorTextChanged (juce::TextEditor&) override;

    // The preview frame's size in pixels for a display scale (even, at least 2).
    juce::Point<int> previewCacheSize (float scale) const;
    // The estimate of the idle status line: "MP4 720x1280 · 30 fps · 1:00 · ~37 MB".
    juce::String estimateText() const;
    // The text drawn in place of the preview: the waiting text, the analysis's error, or
    // empty once the preview can be painted.
    juce::String previewText() const;
    // The progress line while exporting: "Making the video... 50%".
    juce::String progressText() const;

    // Draws a chip or small button; a settings row with a switch.
    static void paintChip (juce::Graphics&, const StudioThemePalette&, juce::Rectangle<int>, const juce::String& label,
                           bool selected, bool hovered);
    static void paintToggleRow (juce::Graphics&, const StudioThemePalette&, juce::Rectangle<int>, const juce::String& label,
                                bool on, bool enabled);

    std::unique_ptr<TakesHost> host;
    ModernLookAndFeel& lookAndFeel;
    juce::File takeFolder;
    juce::Component::SafePointer<juce::Component> hiddenCaller;
    TakeEdit edit;
    bool autoTidy = false;
    bool tidied = false;
    std::function<void (const juce::File&)> onEditSound;
    video::VideoProject project;
    // Where a damaged "video.json" was moved when the window opened; empty when none was.
    juce::File projectKeptAside;
    juce::String scoreText;
    std::shared_ptr<const Analysis> analysis;
    bool analysing = true;
    video::VideoFrame previewFrame;
    juce::Image previewImage;
    bool previewDirty = true;
    int previewPrepares = 0;   // how often the preview was prepared (a costly step)
    bool playing = false;
    bool showSafeArea = false;
    double playhead = 0.0;
    int saveCountdown = 0;
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<float>> exportProgress = std::make_shared<std::atomic<float>> (0.0f);
    ExportState exportState = ExportState::idle;
    juce::File exportedFile;
    juce::String exportError;
    // The question asked before an export is stopped by closing the window, while it shows.
    juce::Component::SafePointer<juce::Component> closeQuestion;
    // The note shown over the window (no file manager to open the export's folder), while
    // it shows; showNote, when set (tests), is told each note's texts as well.
    juce::Component::SafePointer<juce::Component> noteDialog;
    std::function<void (const juce::String& title, const juce::String& body)> showNote;
    bool singerHint = false;
    juce::TextEditor titleEditor, performerEditor, introEditor;
    juce::Slider dimSlider, titleSizeSlider;
    std::unique_ptr<FilePicker> chooser;
    std::vector<juce::Image> sceneThumbs;
    int sceneScroll = 0, panelScroll = 0;

    juce::Rectangle<int> closeButtonArea, fullScreenButtonArea, editSoundButtonArea, changeTakeButtonArea;
    juce::Rectangle<int> galleryArea, stageArea, panelArea, bottomArea, panelViewport;
    juce::Rectangle<int> galleryGrid;   // where scene tiles show; they are clipped to it
    std::vector<juce::Rectangle<int>> sceneTiles;   // each scene's whole tile; empty when not shown
    juce::Rectangle<int> looksTitleArea, spectrumTitleArea, backgroundTitleArea, songTitleTitleArea, aboutTitleArea;
    juce::Rectangle<int> dimLabelArea, titleSizeLabelArea, performerLabelArea, singerHintArea;
    juce::Rectangle<int> timelineArea, waveStrip, laneArea, tidiedNoteArea, statusArea;
    int panelContentHeight = 0;
    bool editSoundShown = false;
    std::vector<Area> areas;
    Area hover { {}, Hit::none, -1 };

    double rangeGrab = 0.0;
    bool rangeDragging = false, rangeMoved = false;
    juce::Point<int> pressPoint;
    bool windowDragging = false;
    std::optional<bool> keptAbove;   // what the window manager was last told
    // Overrides the display scale when above 0 (tests).
    float scaleForTests = 0.0f;

    // The time line's time text: minutes, a colon and two-digit seconds ("0:05", "12:00").
    static juce::String fmtTime (double seconds);
    // Where the window opens: centred on the caller (or on the primary display when the
    // caller's bounds are empty), 40 px less than the display's user area up to 1280 x 920,
    // kept on that display. `userAreas[primary]` is the primary display's.
    static juce::Rectangle<int> placementFor (juce::Rectangle<int> callerBounds,
                                              const juce::Array<juce::Rectangle<int>>& userAreas, int primary);
    // The smallest size a resize keeps where the screen holds it.
    static constexpr juce::Point<int> preferredMinimum { 1000, 720 };
    // The window's bounds when it opens (placementFor) and the smallest size a resize
    // keeps: neither is ever larger than the display's user area.
    struct Opening
    {
        juce::Rectangle<int> bounds;
        juce::Point<int> minimum;
    };
    static Opening openingFor (juce::Rectangle<int> callerBounds, const juce::Array<juce::Rectangle<int>>& userAreas, int primary);

    // The preview rectangle of the stage for the project's shape.
    juce::Rectangle<int> previewRect() const;
    // The frame size (width, height) of the preview for the project's shape.
    static juce::Point<int> frameSize (video::VideoProject::Ratio ratio);

private:
    class EdgeResizer : public juce::ResizableBorderComponent
    {
    public:
        using juce::ResizableBorderComponent::ResizableBorderComponent;
        void paint (juce::Graphics&) override {}
    };

    VideoMakerWindow (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, const TakeEdit& edit,
                      bool autoTidy);
    void markChanged();
    void relayoutAndRepaint();
    void stopPreview();
    bool exporting() const { return exportState == ExportState::exporting; }
    void placeOnScreen (juce::Rectangle<int> callerBounds);
    void followForeground();
    void setupTextField (juce::TextEditor&, bool multiLine, const juce::String& text, const juce::String& placeholder);
    void addArea (juce::Rectangle<int> r, Hit hit, int index);
    void placeChild (juce::Component& c, juce::Rectangle<int> r);
    void timelinePressed (juce::Point<int> p);
    void timelineDragged (juce::Point<int> p);
    void timelineReleased (juce::Point<int> p);
    void startAnalysis();
    void startExport();
    void analysisArrived (std::shared_ptr<const Analysis>);
    void exportEnded (bool ok, bool cancelled, const juce::String& error, const juce::File& output);
    void paintGallery (juce::Graphics&, const StudioThemePalette&);
    void paintStage (juce::Graphics&, const StudioThemePalette&);
    void paintPanel (juce::Graphics&, const StudioThemePalette&);
    void paintTimeline (juce::Graphics&, const StudioThemePalette&);
    void paintExportRow (juce::Graphics&, const StudioThemePalette&);
    void paintStatus (juce::Graphics&, const StudioThemePalette&);
    bool hovered (Hit hit, int index = 0) const { return hover.hit == hit && hover.index == index; }

    compat::SerialPool pool { "Video maker" };
    juce::ComponentBoundsConstrainer constrainer;
    EdgeResizer resizer { this, &constrainer };
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoMakerWindow)
};

