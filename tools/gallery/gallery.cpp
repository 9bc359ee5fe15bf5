// zorva_gallery: paints contact sheets of the interface's building blocks into PNG files,
// headless, for a developer to look over after changing a drawing.
//
//   zorva_gallery [OUTPUT_FOLDER [SHEET...]]
//
// OUTPUT_FOLDER defaults to the current folder; without SHEET names every sheet is
// painted. Each sheet is one function that returns an image; to add a sheet, write its
// function and add a row to `sheets` in main.
//
// Sheets:
//   icons   every line icon at 48 px (stroke 2, on a faint outline of its 24-unit box)
//           and at 16 px (stroke 1.7, as menus draw them), with its number and name

#include "SheetGroups.h"
#include "SheetKit.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioIcons.h"
#include "BinaryData.h"
#include "StudioIconData.h"
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace
{
using juce::Colour;
using juce::Rectangle;

// The typefaces the application ships, so sheets look the same on every machine.
struct Fonts
{
    juce::Font medium, bold;
};

Fonts loadFonts()
{
    auto load = [] (const char* data, int size) {
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return typeface != nullptr ? juce::Font (typeface) : juce::Font();
    };
    return { load (BinaryData::BeVietnamProMedium_ttf, BinaryData::BeVietnamProMedium_ttfSize),
             load (BinaryData::BeVietnamProSemiBold_ttf, BinaryData::BeVietnamProSemiBold_ttfSize) };
}

//==============================================================================
// Sheet: icons

juce::Image paintIconSheet (const Fonts& fonts)
{
    constexpr int columns = 10, cellW = 132, cellH = 96, margin = 24, header = 56;
    constexpr int rows = (StudioIconData::numIcons + columns - 1) / columns;

    const Colour paper { 0xfff8fafc }, ink { 0xff0f172a }, muted { 0xff64748b }, box { 0xffe2e8f0 };

    juce::Image image (juce::Image::ARGB, margin * 2 + columns * cellW, header + margin + rows * cellH,
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (paper);

    g.setColour (ink);
    g.setFont (fonts.bold.withHeight (20.0f));
    g.drawText ("Line icons", margin, 14, 400, 26, juce::Justification::centredLeft);
    g.setColour (muted);
    g.setFont (fonts.medium.withHeight (13.0f));
    g.drawText ("48 px, stroke 2 (24-unit box outlined)  |  16 px, stroke 1.7", margin + 140, 14, 600, 26,
                juce::Justification::centredLeft);

    for (int i = 0; i < StudioIconData::numIcons; ++i)
    {
        const int x = margin + (i % columns) * cellW, y = header + (i / columns) * cellH;
        const auto id = static_cast<StudioIcons::Id> (i);

        const Rectangle<float> big ((float) x + 20.0f, (float) y + 6.0f, 48.0f, 48.0f);
        g.setColour (box);
        g.drawRect (big, 1.0f);
        StudioIcons::draw (g, id, big, ink, 2.0f);
        StudioIcons::draw (g, id, { (float) x + 86.0f, (float) y + 22.0f, 16.0f, 16.0f }, ink, 1.7f);

        const auto& drawing = StudioIconData::drawings[i];
        g.setColour (ink);
        g.setFont (fonts.medium.withHeight (12.0f));
        g.drawText (juce::String (i) + " " + drawing.enumerator, x, y + 58, cellW - 4, 16,
                    juce::Justification::centred, true);
        g.setColour (muted);
        g.setFont (fonts.medium.withHeight (10.5f));
        g.drawText (drawing.source != nullptr ? juce::String (drawing.source) : juce::String ("(drawn in code)"),
                    x, y + 74, cellW - 4, 14, juce::Justification::centred, true);
    }
    return image;
}

//==============================================================================

} // namespace

using gallery::writePng;

int main (int argc, char** argv)
{
    struct Sheet
    {
        const char* name;
        std::function<juce::Image (const Fonts&)> paint;
    };
    const Sheet sheets[] = {
        { "icons", paintIconSheet },
    };

    juce::ScopedJuceInitialiser_GUI juceInit;
    // The sheets show the windows as a compositing desktop does (the virtual display has no
    // compositing manager); the "nocompositor" sheet shows both.
    NativeWindowStyle::setCompositingManagerForTests (true);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto out = argc > 1 ? cwd.getChildFile (juce::String::fromUTF8 (argv[1])) : cwd;

    juce::StringArray wanted;
    for (int i = 2; i < argc; ++i)
        wanted.add (juce::String::fromUTF8 (argv[i]));
    // Groups of sheets that can also be painted on their own, by name.
    const juce::StringArray groups { "mainwindow", "micsetup", "presets", "updates", "quitfile", "pages", "edgebar", "karaoke", "kscore", "pads", "routing", "eq", "tune", "interaction", "browser", "kresult", "hub", "saved", "karaokeshots", "rec", "takeeditor", "takeeditorwave", "takeeditortabs", "camera", "video", "export", "videomaker", "support", "settings", "nocompositor", "program", "assistant", "livekit", "livepage", "livesmall", "livenoserver", "liveheader", "liveeffects", "livestrip", "liveedit", "liveinspector", "livestage", "livemask", "livegolive", "livewindow", "smallscreen" };
    const auto wants = [&wanted] (const char* group) { return wanted.isEmpty() || wanted.contains (group); };
    for (const auto& name : wanted)
        if (! groups.contains (name) && std::none_of (std::begin (sheets), std::end (sheets), [&] (const Sheet& s) { return name == s.name; }))
        {
            std::cerr << "zorva_gallery: no sheet named \"" << name << "\"; sheets:";
            for (const auto& s : sheets)
                std::cerr << " " << s.name;
            std::cerr << "\n";
            return 2;
        }

    if (! out.createDirectory())
    {
        std::cerr << "zorva_gallery: cannot create " << out.getFullPathName() << "\n";
        return 1;
    }

    if (wanted.isEmpty()) gallery::renderDialogSheets (out);   // dialogs.cpp (first: it sets up X11 as the program does): the app dialog, its menus and backdrop
    if (wanted.isEmpty())
        gallery::renderControlSheets (out);   // controls.cpp: the shared controls, one sheet per theme and text size
    if (wanted.isEmpty()) gallery::renderOverlaySheets (out);   // overlays.cpp: overlay dialogs, popovers and toasts, light and dark
    if (wanted.isEmpty()) gallery::renderDeviceToastSheets (out);   // devicetoasts.cpp: the sound-card and device-choice toasts, light and dark
    if (wanted.isEmpty()) gallery::renderScoreSheets (out);     // score.cpp: score and moment cards, the overlay theme pages, light and dark
    if (wants ("mainwindow"))
        gallery::renderMainWindowSheets (out);   // mainwindow.cpp: the main window at three widths, in its states
    if (wants ("micsetup"))
        gallery::renderMicSetupSheets (out);     // micsetup.cpp: Auto Mic Setup, the howl test, pills, help footer, the audio questions
    if (wants ("presets"))
        gallery::renderPresetSheets (out);       // presets.cpp: the preset picker, preset box, theme, key and singer menus, the community page
    if (wants ("updates"))
        gallery::renderUpdateSheets (out);       // updates.cpp: the update card and the notification list over the main window
    if (wants ("quitfile"))
        gallery::renderQuitFileSheets (out);     // quitfile.cpp: the quit question and the File menu over the main window
    if (wants ("pages"))
        gallery::renderPageSheets (out);         // pages.cpp: the EQ page in the app dialog, the Livestream tab
    if (wants ("edgebar"))
        gallery::renderEdgeBarSheets (out);      // edgebar.cpp: the compact edge bar, its flyouts, drop guide and menu
    if (wants ("karaoke"))
        gallery::renderKaraokeSheets (out);      // karaoke.cpp: the Sing Karaoke window, its lists, close question, status pills and "Try again"
    if (wants ("kscore")) gallery::renderKaraokeScoreSheets (out);   // kscore.cpp: the karaoke score pill and score strip
    if (wants ("pads"))
        gallery::renderPadSheets (out);          // pads.cpp: the quick controls strip, its options and shortcut dialog, the sound pad window
    if (wants ("routing"))
        gallery::renderRoutingSheets (out);      // routing.cpp: the routing screen, the device popups and the audio status list
    if (wants ("eq"))
        gallery::renderEqSheets (out);           // eq.cpp: the EQ window on each tab and the compact graph
    if (wants ("tune"))
        gallery::renderTuneSheets (out);         // tune.cpp: the Voice Tune page in each state of its range strip
    if (wants ("interaction"))
        gallery::renderInteractionSheets (out);  // interaction.cpp: hovered controls, the typed knob value, the lit tile
    if (wants ("browser")) gallery::renderBrowserSheets (out);   // browser.cpp: the recordings browser, empty and with takes
    if (wants ("kresult"))
        gallery::renderKaraokeResultSheets (out);  // kresult.cpp: the karaoke result screen and its share screen
    if (wants ("hub")) gallery::renderHubSheets (out);   // hub.cpp: the floating score card, live and as a result
    if (wants ("saved")) gallery::renderSavedTakeSheets (out);   // saved.cpp: the Audio Rec menu, the file guide, the saved-take popup
    if (wants ("karaokeshots")) gallery::renderKaraokeScreenShots (out);   // karaokeshots.cpp: the real karaoke window and page, from the X server
    if (wants ("rec")) gallery::renderRecordingSheets (out);   // rec.cpp: the recording panel and the floating record pill
    if (wants ("takeeditor")) gallery::renderTakeEditorSheets (out);   // takeeditor.cpp: the take editor's tabs with their rectangles named, the on-air strip
    if (wants ("assistant")) gallery::renderAssistantSheets (out);   // assistant.cpp: the chat panel, the patch cards, the settings page and the change glow
    if (wants ("camera"))
    {
        gallery::renderCameraSheets (out);         // CameraSheets.cpp: the drawn mask at the preview's and the output's width
        gallery::renderCameraEffectSheets (out);   // CameraEffectSheets.cpp: the camera's ambient effects and stage frames
        gallery::renderCompositorSheets (out);     // CompositorSheets.cpp: the CPU compositor's scenes and its ambient sheet
        gallery::renderOutputWindowSheets (out);   // OutputWindowSheets.cpp: the output window, taken from the screen
        gallery::renderVirtualCameraCards (out);   // CameraCardSheets.cpp: the zorva-camera helper's cards
    }
    if (wants ("video")) gallery::renderVideoSheets (out);   // VideoSheets.cpp: the music video's scenes, shapes, spectra, texts and pictures
    if (wants ("export")) gallery::renderExportSheets (out);   // ExportSheets.cpp: a take exported, ffmpeg's pictures beside the painter's
    if (wants ("videomaker")) gallery::renderVideoMakerSheets (out);   // VideoMakerSheets.cpp: the "Make a video" window in its states
    if (wants ("takeeditorwave")) gallery::renderTakeEditorWaveSheets (out);   // takeeditorwave.cpp: the Waveform tab in its states, its menus
    if (wants ("takeeditortabs")) gallery::renderTakeEditorTabSheets (out);   // takeeditortabs.cpp: the Pitch, Voice and Song colour tabs, regions and the region panel
    if (wants ("support")) gallery::renderSupportSheets (out);   // support.cpp: the About page, the support page in its states
    if (wants ("settings")) gallery::renderSettingsSheets (out);   // settings.cpp: the Settings dialog's tabs, rows, sub-page and questions
    if (wants ("nocompositor")) gallery::renderNoCompositorSheets (out);   // nocompositor.cpp: a menu and a call-out with and without a compositing manager
    if (wants ("livekit")) gallery::renderLiveKitSheets (out);   // livekit.cpp: the Livestream widget kit and the inspector's pickers in their states
    if (wants ("livepage")) gallery::renderLivePageSheets (out);
    if (wants ("livesmall")) gallery::renderLiveSmallSheets (out);   // livepage.cpp: each screen in a small window with the checklist
    if (wants ("livenoserver")) gallery::renderLiveNoServerSheets (out);   // livenoserver.cpp: no maker's server, the built-in scenes   // livepage.cpp: the Livestream page, the Scenes screen's library bar and grid
    if (wants ("livegolive")) gallery::renderLiveGoLiveSheets (out);   // livegolive.cpp: the Go live screen, its card states, warnings, meters and guides
    if (wants ("liveheader")) gallery::renderLiveHeaderSheets (out);   // liveheader.cpp: the main window's header in each camera pill state
    if (wants ("liveinspector")) gallery::renderLiveInspectorSheets (out);   // liveinspector.cpp: the scene editor's inspector panels
    if (wants ("liveeffects")) gallery::renderLiveEffectsSheets (out);   // liveeffects.cpp: the inspector's ambient-effects and spectrum panels
    if (wants ("livestrip")) gallery::renderLiveStripSheets (out);   // livestrip.cpp: the scene editor's scene strip, rename box and layer list
    if (wants ("liveedit")) gallery::renderLiveEditSheets (out);   // liveedit.cpp: the scene editor and its stage canvas
    if (wants ("livestage")) gallery::renderLiveStageSheets (out);   // livestage.cpp: the Stage screen with its presets, stage, gifts and log
    if (wants ("livemask")) gallery::renderLiveMaskSheets (out);   // livemask.cpp: the Mask screen's views, chips, notes, setups and column
    if (wants ("livewindow")) gallery::renderLiveWindowSheets (out);   // livewindow.cpp: the detached Livestream window, the checklist's steps, the set-up help
    if (wants ("smallscreen")) gallery::renderSmallScreenSheets (out);   // smallscreen.cpp: Go live with the output window placed, the record pill, on 1366 x 768
    if (wants ("program"))
        gallery::renderProgramSheets (out);      // program.cpp: the running program on a display of its own, a value typed, EQ hovered
    const bool onlyGroups = ! wanted.isEmpty()
                            && std::all_of (wanted.begin(), wanted.end(), [&groups] (const juce::String& n) { return groups.contains (n); });
    for (const auto& group : groups)
        wanted.removeString (group);
    if (onlyGroups)
        return 0;
    const auto fonts = loadFonts();
    for (const auto& sheet : sheets)
    {
        if (! wanted.isEmpty() && ! wanted.contains (sheet.name))
            continue;
        const auto image = sheet.paint (fonts);
        const auto file = out.getChildFile (juce::String (sheet.name) + ".png");
        if (! writePng (image, file))
        {
            std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    }
    return 0;
}
