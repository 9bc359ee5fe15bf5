#pragma once
// The groups of sheets the gallery paints: one entry point a group, each defined in its own
// sheet file (named beside it) and called by gallery.cpp alone. A sheet file includes
// SheetKit.h (and the Livestream, take and program helpers it needs), never this header
// nor another sheet file's.
#include <juce_core/juce_core.h>

namespace gallery
{
void renderControlSheets (const juce::File& outputFolder);        // controls.cpp
void renderOverlaySheets (const juce::File& outputFolder);        // overlays.cpp
void renderDialogSheets (const juce::File& outputFolder);         // dialogs.cpp
void renderScoreSheets (const juce::File& outputFolder);          // score.cpp
void renderMainWindowSheets (const juce::File& outputFolder);     // mainwindow.cpp
void renderDeviceToastSheets (const juce::File& outputFolder);    // devicetoasts.cpp
void renderMicSetupSheets (const juce::File& outputFolder);       // micsetup.cpp
void renderPresetSheets (const juce::File& outputFolder);         // presets.cpp
void renderUpdateSheets (const juce::File& outputFolder);         // updates.cpp
void renderQuitFileSheets (const juce::File& outputFolder);       // quitfile.cpp
void renderPageSheets (const juce::File& outputFolder);           // pages.cpp
void renderEqSheets (const juce::File& outputFolder);             // eq.cpp
void renderTuneSheets (const juce::File& outputFolder);           // tune.cpp
void renderInteractionSheets (const juce::File& outputFolder);    // interaction.cpp
void renderBrowserSheets (const juce::File& outputFolder);        // browser.cpp
void renderSavedTakeSheets (const juce::File& outputFolder);      // saved.cpp
void renderProgramSheets (const juce::File& outputFolder);        // program.cpp
void renderEdgeBarSheets (const juce::File& outputFolder);        // edgebar.cpp
void renderAssistantSheets (const juce::File& outputFolder);      // assistant.cpp
void renderKaraokeSheets (const juce::File& outputFolder);        // karaoke.cpp
void renderKaraokeScoreSheets (const juce::File& outputFolder);   // kscore.cpp
void renderPadSheets (const juce::File& outputFolder);            // pads.cpp
void renderRoutingSheets (const juce::File& outputFolder);        // routing.cpp
void renderKaraokeResultSheets (const juce::File& outputFolder);  // kresult.cpp
void renderHubSheets (const juce::File& outputFolder);            // hub.cpp
void renderKaraokeScreenShots (const juce::File& outputFolder);   // karaokeshots.cpp
void renderRecordingSheets (const juce::File& outputFolder);      // rec.cpp
void renderTakeEditorSheets (const juce::File& outputFolder);     // takeeditor.cpp
void renderTakeEditorWaveSheets (const juce::File& outputFolder); // takeeditorwave.cpp
void renderTakeEditorTabSheets (const juce::File& outputFolder);  // takeeditortabs.cpp
// The "camera" group: the drawn mask, the camera's effects, the CPU compositor, the output
// window on the display and the virtual camera's cards.
void renderCameraSheets (const juce::File& outputFolder);         // CameraSheets.cpp
void renderCameraEffectSheets (const juce::File& outputFolder);   // CameraEffectSheets.cpp
void renderCompositorSheets (const juce::File& outputFolder);     // CompositorSheets.cpp
void renderOutputWindowSheets (const juce::File& outputFolder);   // OutputWindowSheets.cpp
void renderVirtualCameraCards (const juce::File& outputFolder);   // CameraCardSheets.cpp
void renderVideoSheets (const juce::File& outputFolder);          // VideoSheets.cpp
void renderExportSheets (const juce::File& outputFolder);         // ExportSheets.cpp
void renderVideoMakerSheets (const juce::File& outputFolder);     // VideoMakerSheets.cpp
void renderSupportSheets (const juce::File& outputFolder);        // support.cpp
void renderSettingsSheets (const juce::File& outputFolder);       // settings.cpp
void renderNoCompositorSheets (const juce::File& outputFolder);   // nocompositor.cpp
void renderLiveKitSheets (const juce::File& outputFolder);        // livekit.cpp
void renderLivePageSheets (const juce::File& outputFolder);       // livepage.cpp
void renderLiveSmallSheets (const juce::File& outputFolder);      // livepage.cpp
void renderLiveNoServerSheets (const juce::File& outputFolder);   // livenoserver.cpp
void renderLiveHeaderSheets (const juce::File& outputFolder);     // liveheader.cpp
void renderLiveInspectorSheets (const juce::File& outputFolder);  // liveinspector.cpp
void renderLiveEffectsSheets (const juce::File& outputFolder);    // liveeffects.cpp
void renderLiveStripSheets (const juce::File& outputFolder);      // livestrip.cpp
void renderLiveEditSheets (const juce::File& outputFolder);       // liveedit.cpp
void renderLiveStageSheets (const juce::File& outputFolder);      // livestage.cpp
void renderLiveMaskSheets (const juce::File& outputFolder);       // livemask.cpp
void renderLiveGoLiveSheets (const juce::File& outputFolder);     // livegolive.cpp
void renderLiveWindowSheets (const juce::File& outputFolder);     // livewindow.cpp
void renderSmallScreenSheets (const juce::File& outputFolder);    // smallscreen.cpp
}
