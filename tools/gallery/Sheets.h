#pragma once
// What the gallery's sheet files share: the entry point of each group of sheets and the
// small painting and file helpers they all use.
#include "live/LivePageBase.h"
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class ModernLookAndFeel;
class CalvaneAudioProcessor;
class CalvaneAudioProcessorEditor;

namespace maketake { struct Request; }
namespace zvcam { struct FrameRef; }
namespace zvlive { struct LiveContextSeams; class LiveHost; }

namespace gallery
{
void renderControlSheets (const juce::File& outputFolder);
void renderOverlaySheets (const juce::File& outputFolder);
void renderDialogSheets (const juce::File& outputFolder);
void renderScoreSheets (const juce::File& outputFolder);
void renderMainWindowSheets (const juce::File& outputFolder);
void renderDeviceToastSheets (const juce::File& outputFolder);
void renderMicSetupSheets (const juce::File& outputFolder);
void renderPresetSheets (const juce::File& outputFolder);
void renderUpdateSheets (const juce::File& outputFolder);
void renderQuitFileSheets (const juce::File& outputFolder);
void renderPageSheets (const juce::File& outputFolder);
void renderEqSheets (const juce::File& outputFolder);
void renderTuneSheets (const juce::File& outputFolder);
void renderInteractionSheets (const juce::File& outputFolder);
void renderBrowserSheets (const juce::File& outputFolder);
void renderSavedTakeSheets (const juce::File& outputFolder);   // saved.cpp
void renderProgramSheets (const juce::File& outputFolder);

// While it lives, the settings and data the sheets are painted with are in a scratch
// folder (the developer's own are neither read nor changed). With a language, that
// language is in force and the audio set-up is done.
struct ScratchSettings
{
    explicit ScratchSettings (const char* language = nullptr);
    ~ScratchSettings();
    juce::File root;
    bool translated = false;
    std::vector<std::pair<const char*, std::optional<juce::String>>> saved;
};

// The windows on the desktop now, and those of them that are visible.
std::set<juce::Component*> desktopWindows();
std::set<juce::Component*> visibleWindows();

// Opens a menu or dropdown through `show`, waits `waitMs`, takes a picture of the window
// that appeared and closes it again; nothing when no window appeared. Without a
// compositing window manager JUCE makes menu windows opaque, with white corners; the
// picture shows them as a compositing desktop does.
struct MenuShot
{
    juce::Image image;
    juce::Point<int> position;   // on the screen
};
std::optional<MenuShot> photographMenu (const std::function<void()>& show, int waitMs = 200);

// The Livestream page as the sheets show it: the page's background with a caption, and
// a camera pill that is on air or off.
struct StandInLivePage : zvlive::LivePageBase
{
    explicit StandInLivePage (bool pillOnAir) : onAir (pillOnAir) {}
    zvlive::CameraPill cameraPill() const override { return onAir ? zvlive::CameraPill { 1, "On air", "On air" } : zvlive::idlePill(); }
    void paint (juce::Graphics& g) override
    {
        const auto& p = theme::presetFor (theme::current()).palette;
        g.fillAll (p.windowBgTop);
        g.setColour (p.textMuted);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("Livestream page (stand-in)", getLocalBounds(), juce::Justification::centred);
    }
    bool onAir;
};
void renderEdgeBarSheets (const juce::File& outputFolder);
void renderAssistantSheets (const juce::File& outputFolder);   // assistant.cpp
void renderKaraokeSheets (const juce::File& outputFolder);
void renderKaraokeScoreSheets (const juce::File& outputFolder);
void renderPadSheets (const juce::File& outputFolder);
void renderRoutingSheets (const juce::File& outputFolder);
void renderKaraokeResultSheets (const juce::File& outputFolder);   // kresult.cpp
void renderHubSheets (const juce::File& outputFolder);
void renderKaraokeScreenShots (const juce::File& outputFolder);
void renderRecordingSheets (const juce::File& outputFolder);   // rec.cpp
void renderTakeEditorSheets (const juce::File& outputFolder);   // takeeditor.cpp
void renderCameraSheets (const juce::File& outputFolder);   // CameraSheets.cpp
void renderCameraEffectSheets (const juce::File& outputFolder);   // CameraEffectSheets.cpp, from renderCameraSheets
void renderCompositorSheets (const juce::File& outputFolder);     // CompositorSheets.cpp, from renderCameraSheets
void renderVirtualCameraCards (const juce::File& outputFolder);   // CameraCardSheets.cpp, from renderCameraSheets
void renderOutputWindowSheets (const juce::File& outputFolder, const zvcam::FrameRef& camera,
                               const zvcam::FrameRef& background);   // OutputWindowSheets.cpp, from renderCompositorSheets
void renderVideoSheets (const juce::File& outputFolder);   // VideoSheets.cpp
void renderExportSheets (const juce::File& outputFolder);   // ExportSheets.cpp
void renderVideoMakerSheets (const juce::File& outputFolder);   // VideoMakerSheets.cpp
void renderTakeEditorWaveSheets (const juce::File& outputFolder);   // takeeditorwave.cpp
void renderTakeEditorTabSheets (const juce::File& outputFolder);   // takeeditortabs.cpp
// The take editor's sheets (takeeditor.cpp): the recordings folder they record into, in
// the scratch settings (the recorder's folder while they run), and their song in the
// request: festival's when it is installed, else the tests' sung line (said on stderr).
juce::File takeSheetRecordings (const ScratchSettings& settings, maketake::Request& request);
// Records a take as `request` asks (festival's song when it is installed), then calls
// `paint` once per language and theme ("en" and "vi", light and dark) with that language
// and the theme's palette in force, and `name` "<language>_<theme key>". `what` names the
// sheet in the message printed when the take cannot be recorded.
using TakeSheetPainter = std::function<void (const juce::File& take, const juce::File& recordings, ModernLookAndFeel& laf,
                                             const theme::Preset& preset, const juce::String& name)>;
void forEachTakeSheet (maketake::Request request, const char* what, const TakeSheetPainter& paint);
// Writes one captioned sheet of the take editor per theme, the light one then the dark
// one, in Vietnamese: "<prefix><theme key>.png", with the shots `shots` takes for the look
// and feel (the theme's palette in force) and that palette.
void writeTakeEditorSheets (const juce::File& outputFolder, const juce::String& prefix,
                            const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, const StudioThemePalette&)>& shots);
// Gives the window the input focus (menus close at once unless a window of the program has it).
void takeInputFocus (juce::Component& window);
void renderSupportSheets (const juce::File& outputFolder);   // support.cpp
void renderSettingsSheets (const juce::File& outputFolder);   // settings.cpp
void renderNoCompositorSheets (const juce::File& outputFolder);   // nocompositor.cpp
void renderLiveKitSheets (const juce::File& outputFolder);   // livekit.cpp
void renderLivePageSheets (const juce::File& outputFolder);   // livepage.cpp
void renderLiveNoServerSheets (const juce::File& outputFolder);   // livenoserver.cpp
void renderLiveHeaderSheets (const juce::File& outputFolder);   // liveheader.cpp
void renderLiveInspectorSheets (const juce::File& outputFolder);   // liveinspector.cpp
void renderLiveEffectsSheets (const juce::File& outputFolder);   // liveeffects.cpp
void renderLiveStripSheets (const juce::File& outputFolder);    // livestrip.cpp
void renderLiveEditSheets (const juce::File& outputFolder);     // liveedit.cpp
void renderLiveStageSheets (const juce::File& outputFolder);    // livestage.cpp
void renderLiveMaskSheets (const juce::File& outputFolder);   // livemask.cpp
void renderLiveGoLiveSheets (const juce::File& outputFolder);   // livegolive.cpp
void renderLiveWindowSheets (const juce::File& outputFolder);   // livewindow.cpp

// What the Livestream sheets share (livesheets.cpp).
namespace livesheets
{
// A live context's seams for a sheet: the test back end's synthetic camera at 640 x 360,
// the camera granted and listed, no virtual camera, no notices, the camera folder given.
zvlive::LiveContextSeams seams (const juce::File& cameraFolder);
// The studio's host for a sheet: no sound link, no notification centre, no maker's server.
std::unique_ptr<zvlive::LiveHost> host();
// Runs the message loop for about that long.
void pump (int ms);
// The component painted (children included) over the palette's window background.
juce::Image shotOf (juce::Component& component, const StudioThemePalette& palette);
// A mouse event at `at` of a gesture pressed at `down`, as JUCE hands it to the component.
juce::MouseEvent mouse (juce::Component& component, juce::Point<int> down, juce::Point<int> at);
// A stand-in photo: a diagonal gradient with a pale sun.
juce::Image picture (juce::Colour top, juce::Colour bottom, int width, int height);
// One captioned sheet per language and theme (English and Vietnamese, light and dark),
// "<prefix>_<language>_<theme key>.png", with the language's texts and the theme's
// palette in force while `shots` paints them.
void renderInLanguagesAndThemes (const juce::File& outputFolder, const juce::String& prefix, const char* headingEn, const char* headingVi,
                                 const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, bool vietnamese)>& shots);
}

// While it lives, the main window is painted as the program shows it: running as the
// application without starting one, on one fixed 1440 x 900 screen. Without an X display
// `ready` is false and the reason is printed for the sheets named (pages.cpp).
struct ProgramScreen
{
    explicit ProgramScreen (const char* sheets);
    ~ProgramScreen();
    bool ready = false;
    juce::JUCEApplicationBase* (*savedCreateInstance)() = nullptr;
};
// The main window's editor shown on the desktop at (60, 60) (pages.cpp).
std::unique_ptr<CalvaneAudioProcessorEditor> editorOnScreen (CalvaneAudioProcessor& processor);

// The sheets' texts are written in UTF-8 source.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Paints one sheet per theme, the light one then the dark one, with the program's
// Vietnamese texts and the theme's palette in force, and writes each to
// "<prefix><theme key>.png" in the folder.
void renderThemedSheets (const juce::File& outputFolder, const juce::String& prefix,
                         const std::function<juce::Image (ModernLookAndFeel&, const theme::Preset&)>& paintSheet);

// Writes the image as a PNG file; false when it cannot.
bool writePng (const juce::Image& image, const juce::File& file);

// The pictures one under another, each under "<heading>, <caption>", on the sheet
// background of the palette's light or dark side; and the same written to a file, whose
// name is printed.
juce::Image captionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                            const juce::String& heading);
void writeCaptionedSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const StudioThemePalette& palette,
                          const juce::String& heading, const juce::File& file);

// A page card of the main window as the sheets show it behind their subjects: the
// palette's card gradient and border, and its title in the top left corner.
void paintCard (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<float> card, const juce::String& title);
}
