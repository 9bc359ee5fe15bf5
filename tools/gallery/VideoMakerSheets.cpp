// Sheets of the "Make a video" window over a take recorded through the processor (festival
// sings when it is installed, else the tests' sung line), tidied on the way in:
//   "videomaker_<width>x<height>_<language>_<theme key>.png": reading the take; ready in each
//     shape; playing; exporting at 50 %; done; failed; the singer hint; the panel and the
//     gallery scrolled; and full screen.
// 1000 x 720, 1240 x 880 and 1240 x 701 (where it opens on a 1366 x 768 screen), English
// and Vietnamese, light and dark.
#include "SheetKit.h"
#include "TakeSheetKit.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "support/MakeTake.h"
#include "takes/OnAirStrip.h"
#include "takes/SessionRecorder.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/OverlayDialog.h"
#include "video/VideoMakerWindow.h"

#include <iostream>

namespace
{
using P = video::VideoProject;
using S = VideoMakerWindow::ExportState;

// The sheets are painted without returning to the message loop, so posted messages and timers are
// delivered only while this runs it.
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The callers change the window's fields directly, which triggers no layout, so resized is called
// by hand before each picture. The true given to paintEntireComponent ignores the window's own
// alpha.
juce::Image shoot (VideoMakerWindow& w)
{
    w.resized();
    juce::Image image (juce::Image::ARGB, w.getWidth(), w.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    w.paintEntireComponent (g, true);
    return image;
}

// Drives one window through its states by setting its fields and takes a picture after each.
// Fields keep their values from shot to shot, so moving a step changes the pictures after it. The
// list is empty when no window opened.
std::vector<std::pair<juce::String, juce::Image>> windowShots (TakesHost& host, ModernLookAndFeel& laf, const juce::File& take,
                                                               juce::Point<int> size, bool withFullScreen)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    take.getChildFile ("take.json").deleteFile();   // tidied again on the way in
    take.getChildFile ("video.json").deleteFile();
    VideoMakerWindow::openForTake (host, laf, take, nullptr, [] (const juce::File&) {}, false);
    auto* w = VideoMakerWindow::current();
    if (w == nullptr)
        return shots;
    // With the window's timer stopped, its ticks cannot move the hand-set states on while pump
    // runs the loop.
    w->stopTimer();
    w->setSize (size.x, size.y);
    // Taken before the loop is pumped for the first time, while the window still waits for its
    // analysis.
    shots.emplace_back ("reading the take", shoot (*w));
    // At most 1500 rounds of 20 ms, about 30 s; the loop ends as soon as the analysis is there.
    for (int i = 0; i < 1500 && w->analysis == nullptr; ++i)
        pump (20);

    w->titleEditor.setText (gallery::utf8 ("Mùa thu cho em"), true);
    w->performerEditor.setText (gallery::utf8 ("Lan Anh"), true);
    w->introEditor.setText (gallery::utf8 ("Hát tặng mẹ nhân ngày của mẹ"), true);
    // JUCE posts a text editor's change message instead of calling the listeners at once, so the
    // loop has to run before the new texts reach the window.
    pump (50);
    w->scoreText = gallery::utf8 ("Hạng S · 88 điểm");
    const char* const shapes[] = { "9:16", "4:5", "1:1", "16:9" };
    // r is both the enum value and the index of the caption, so `shapes` has to keep the order of
    // P::Ratio.
    for (int r = 0; r < 4; ++r)
    {
        w->project.ratio = (P::Ratio) r;
        w->previewDirty = true;
        shots.emplace_back (juce::String ("ready, ") + shapes[r] + (w->tidied ? ", with the tidy note" : ""), shoot (*w));
    }
    w->project.ratio = P::Ratio::ratio16x9;
    w->project.spectrum = P::SpectrumStyle::ring;
    w->project.vinyl = true;
    w->project.range = P::Range::thirtySeconds;
    w->previewDirty = true;
    w->playing = true;   // painted as playing; the player itself stays still
    w->playhead = 12.0;
    // The lambda is called on the spot: the hover is set for this one picture and cleared before
    // the next.
    shots.emplace_back ("playing, 16:9 with the ring and record, 30 seconds, hovering the time line", [&] {
        w->hover = { w->findArea (VideoMakerWindow::Hit::timeline)->bounds, VideoMakerWindow::Hit::timeline, 0 };
        auto image = shoot (*w);
        w->hover = { {}, VideoMakerWindow::Hit::none, -1 };
        return image;
    }());
    w->playing = false;

    // The export states are only painted: the fields are set here and no export is started. A
    // stored progress of 0.5 is the 50 % of the caption.
    w->exportState = S::exporting;
    w->exportProgress->store (0.5f);
    shots.emplace_back ("exporting at 50 %", shoot (*w));
    // A dialog over the window, shot once faded in, then closed.
    const auto dialogShot = [&] (const char* caption, juce::Component::SafePointer<juce::Component> VideoMakerWindow::* dialog)
    {
        pump (250);
        shots.emplace_back (caption, shoot (*w));
        // A SafePointer becomes null when its component is deleted, and the cast of null is null,
        // so a dialog that never came or has already gone is simply not closed.
        if (auto* shown = dynamic_cast<OverlayDialog*> (((*w).*dialog).getComponent()))
            shown->close();
        (*w).*dialog = nullptr;
        // Lets the closing finish, so that the dialog is not in the next picture.
        pump (50);
    };
    // Asked while the state is still `exporting`, which is what brings up the question.
    w->requestClose();
    dialogShot ("closing while it exports: the question", &VideoMakerWindow::closeQuestion);
    w->exportState = S::done;
    // Just a path for the window to show; getChildFile creates nothing on disk.
    w->exportedFile = take.getChildFile ("Exports").getChildFile (gallery::utf8 ("Mùa thu cho em - Zorva 2026-12-19.mp4"));
    shots.emplace_back ("done", shoot (*w));
    w->showNoFileManagerNote();
    dialogShot ("done, \"Open folder\" on a desktop without a file manager: the note over the window", &VideoMakerWindow::noteDialog);
    w->exportedFile = take.getChildFile ("Exports").getChildFile (
        gallery::utf8 ("Mùa thu cho em (bản hát mộc tặng mẹ nhân ngày của mẹ) - Lan Anh - Zorva 2026-12-19 21-45-07.mp4"));
    shots.emplace_back ("done, a long file name", shoot (*w));
    w->exportState = S::failed;
    w->exportError = TRANS ("The video could not be written.") + " " + TRANS ("Input/output error");
    shots.emplace_back ("failed", shoot (*w));
    w->exportState = S::idle;

    w->performerEditor.setText ({}, true);
    pump (50);
    // Set after the pump has delivered the emptied name, so whatever the window does on a text
    // change comes first and cannot undo it.
    w->singerHint = true;
    shots.emplace_back ("the singer hint", shoot (*w));
    w->performerEditor.setText (gallery::utf8 ("Lan Anh"), true);
    pump (50);
    w->singerHint = false;

    // The furthest scroll is the content's height less the visible height: 900 px in a 600 px
    // viewport gives 300. Content that fits gives 0, not a negative offset.
    w->panelScroll = std::max (0, w->panelContentHeight - w->panelViewport.getHeight());
    w->sceneScroll = 100;
    shots.emplace_back ("the panel scrolled to its end, the gallery by 100 px (tiles cut at the grid)", shoot (*w));
    w->panelScroll = 0;
    w->sceneScroll = 0;

    if (withFullScreen)
    {
        w->setFullScreen (true);
        pump (100);
        shots.emplace_back ("full screen", shoot (*w));
        w->setFullScreen (false);
        pump (50);
    }
    // The window uses the caller's host and look and feel, so it is deleted here, before either
    // can go; `w` must not be used after this.
    VideoMakerWindow::deleteCurrent();
    return shots;
}
} // namespace

namespace gallery
{
void renderVideoMakerSheets (const juce::File& outputFolder)
{
    maketake::Request request;
    // Longer than the 30 second range that the playing shot selects.
    request.seconds = 40.0;
    request.offset = 2.0;
    forEachTakeSheet (request, "video maker",
                      [&] (const juce::File& take, const juce::File&, ModernLookAndFeel& laf, const theme::Preset& preset,
                           const juce::String& name)
                      {
                          // A new processor for each language and theme. It is declared before the
                          // host made from it, so it is destroyed after it.
                          CalvaneAudioProcessor processor;
                          processor.getTakePlayer().prepare (48000.0, 256);
                          const auto host = makeTakesHost (processor);
                          // The third: the size it opens at on a 1366 x 768 screen with a 27-px panel.
                          const auto laptop = VideoMakerWindow::openingFor ({}, { juce::Rectangle<int> (0, 0, 1366, 741) }, 0).bounds;
                          // Three sizes in four passes make twelve files, such as
                          // "videomaker_1000x720_" followed by the pass's name. Only the size 880
                          // high adds the full screen shot.
                          for (const auto size : { juce::Point<int> (1000, 720), juce::Point<int> (1240, 880), juce::Point<int> (laptop.getWidth(), laptop.getHeight()) })
                              writeCaptionedSheet (windowShots (*host, laf, take, size, size.y == 880), preset.palette, "Make a video",
                                                   outputFolder.getChildFile ("videomaker_" + juce::String (size.x) + "x"
                                                                              + juce::String (size.y) + "_" + name + ".png"));
                      });
}
}
