// Sheets of the take editor ("Edit & export") over a take recorded through the real
// processor (festival sings a small song when it is installed, else the tests' sung line),
// and of its on-air strip:
//   "takeeditor_<language>_<theme key>.png": each tab at its natural size, as painted and
//     with every layout rectangle outlined and named, and at its minimum size, outlined;
//   "takeeditor_failed_<language>_<theme key>.png": the editor and its export row after
//     failed renders of the edit, and the editor on a take open in another instance;
//   "takeeditor_strip_<language>_<theme key>.png": the on-air strip stopped, playing with
//     its pills (also hovered), with the mic and the music off, while recording, and at
//     260 and 261 px, where the pills appear.
// English and Vietnamese, light and dark.
#include "SheetKit.h"
#include "TakeSheetKit.h"
#include "app/PluginProcessor.h"
#include "app/hosts/TakesHost.h"
#include "support/MakeTake.h"
#include "takes/OnAirStrip.h"
#include "takes/SessionRecorder.h"
#include "takes/editor/TakeEditor.h"
#include "ui/DialogSizing.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Pumps the message loop until the condition holds or `ms` have passed.
bool pumpUntil (const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 20)
    {
        if (done())
            return true;
        pump (20);
    }
    return done();
}

const char* const tabNames[4] = { "Waveform", "Pitch", "Voice", "Song colour" };

// The editor's layout rectangles by member name (the empty ones are left out).
std::vector<std::pair<juce::String, juce::Rectangle<int>>> namedRects (const TakeEditor& e)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> r = {
        { "backButton", e.backButton },       { "titleArea", e.titleArea },           { "undoButton", e.undoButton },
        { "redoButton", e.redoButton },       { "cleanNoiseButton", e.cleanNoiseButton }, { "autoTidyButton", e.autoTidyButton },
        { "resetButton", e.resetButton },     { "zoomOutButton", e.zoomOutButton },   { "zoomInButton", e.zoomInButton },
        { "zoomFitButton", e.zoomFitButton }, { "waveArea", e.waveArea },             { "pitchArea", e.pitchArea },
        { "voiceArea", e.voiceArea },         { "masterArea", e.masterArea },         { "overviewStrip", e.overviewStrip },
        { "playButton", e.playButton },       { "timeArea", e.timeArea },             { "statusArea", e.statusArea },
        { "volumeArea", e.volumeArea },       { "normalizeButton", e.normalizeButton }, { "targetButton", e.targetButton },
        { "fileLoudnessArea", e.fileLoudnessArea }, { "formatButton", e.formatButton }, { "sizeArea", e.sizeArea },
        { "videoButton", e.videoButton },     { "exportButton", e.exportButton },
    };
    for (int i = 0; i < 4; ++i)
        r.push_back ({ "tabRects[" + juce::String (i) + "]", e.tabRects[(size_t) i] });
    for (int i = 0; i < 2; ++i)
    {
        r.push_back ({ "lineRows[" + juce::String (i) + "]", e.lineRows[(size_t) i] });
        r.push_back ({ "muteButtons[" + juce::String (i) + "]", e.muteButtons[(size_t) i] });
    }
    r.erase (std::remove_if (r.begin(), r.end(), [] (const auto& n) { return n.second.isEmpty(); }), r.end());
    return r;
}

// The editor painted on the dialog's card, optionally with its rectangles outlined in
// colours that follow one another and named in small text in their top left corners
// (the rows that hold other rectangles are named at their bottom left).
juce::Image shootEditor (TakeEditor& editor, const StudioThemePalette& p, bool outlined)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    gallery::paintCard (g, p, image.getBounds().toFloat(), {});
    editor.paintEntireComponent (g, true);
    if (! outlined)
        return image;

    const juce::Colour colours[] = { juce::Colour (0xffe11d48), juce::Colour (0xff2563eb), juce::Colour (0xff16a34a),
                                     juce::Colour (0xffd97706), juce::Colour (0xff9333ea), juce::Colour (0xff0891b2) };
    const juce::Font small (9.5f, juce::Font::bold);
    g.setFont (small);
    int n = 0;
    std::vector<juce::Rectangle<int>> tags;
    for (const auto& [name, r] : namedRects (editor))
    {
        const auto c = colours[n++ % (int) std::size (colours)];
        g.setColour (c);
        g.drawRect (r, 1);
        const bool holder = name.startsWith ("lineRows") || name == "normalizeButton";
        const int w = ModernLookAndFeel::textWidth (small, name) + 4;
        // A name wider than its rectangle may run into a neighbour's: it moves down a line
        // until it is clear of the names already written.
        juce::Rectangle<int> tag (r.getX() + 1, holder ? r.getBottom() - 13 : r.getY() + 1, w, 12);
        tag.setX (juce::jmax (0, juce::jmin (tag.getX(), image.getWidth() - w)));
        for (int tries = 0; tries < 8 && std::any_of (tags.begin(), tags.end(), [&tag] (const auto& t) { return t.intersects (tag); }); ++tries)
            tag.translate (0, 13);
        tags.push_back (tag);
        g.setColour (c.withAlpha (0.85f));
        g.fillRect (tag);
        g.setColour (juce::Colours::white);
        g.drawText (name, tag, juce::Justification::centred, false);
    }
    return image;
}

// Two pictures side by side with a gap.
juce::Image besideEachOther (const juce::Image& a, const juce::Image& b)
{
    juce::Image image (juce::Image::ARGB, a.getWidth() + 24 + b.getWidth(), std::max (a.getHeight(), b.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.drawImageAt (a, 0, 0);
    g.drawImageAt (b, a.getWidth() + 24, 0);
    return image;
}

std::vector<std::pair<juce::String, juce::Image>> editorShots (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf,
                                                               const StudioThemePalette& p, const juce::File& take)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    TakeEditor editor (makeTakesHost (processor), laf, take);
    // The editor paints its waveforms once the take is measured. When that never happens
    // the later sheets do not wait for it again.
    static bool analysisArrives = true;
    if (analysisArrives && ! pumpUntil ([&editor] { return editor.analysis != nullptr; }, 30000))
    {
        std::cerr << "zorva_gallery: the take editor's analysis did not arrive; painting without it\n";
        analysisArrives = false;
    }
    for (int t = 0; t < 4; ++t)
    {
        editor.selectTab (t);
        if (editor.tab != t)
        {
            editor.tab = t;
            editor.resized();
        }
        editor.setSize (0, 0);   // the natural size is the editor's own choice
        editor.layoutSize();
        pump (50);
        if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        {
            std::cerr << "zorva_gallery: the take editor gave no natural size; painting it at 830 x 558\n";
            editor.setSize (830, 558);
        }
        const juce::String size = juce::String (editor.getWidth()) + " x " + juce::String (editor.getHeight());
        shots.emplace_back (juce::String (tabNames[t]) + " tab, natural size " + size + ", as painted and with its rectangles",
                            besideEachOther (shootEditor (editor, p, false), shootEditor (editor, p, true)));

        if (t > 0)
        {
            // A laptop's 768 lines: the editor fits the dialog's body and its tab scrolls inside.
            dialogsizing::setDisplaysForTests ({ { { 0, 0, 1366, 768 }, { 0, 27, 1366, 741 }, true } });
            editor.setSize (0, 0);
            editor.layoutSize();
            pump (50);
            shots.emplace_back (juce::String (tabNames[t]) + " tab on a 1366 x 768 screen, " + juce::String (editor.getWidth()) + " x "
                                    + juce::String (editor.getHeight()) + ": the export row in sight",
                                besideEachOther (shootEditor (editor, p, false), shootEditor (editor, p, true)));
            dialogsizing::setDisplaysForTests ({});
        }

        auto least = editor.minimumContentSize();
        if (least.x <= 0 || least.y <= 0)
        {
            std::cerr << "zorva_gallery: the take editor gave no minimum size; painting it at 638 x 380\n";
            least = { 638, 380 };
        }
        editor.setSize (least.x, least.y);
        shots.emplace_back (juce::String (tabNames[t]) + " tab, minimum size " + juce::String (least.x) + " x "
                                + juce::String (least.y) + ", as painted and with its rectangles",
                            besideEachOther (shootEditor (editor, p, false), shootEditor (editor, p, true)));
    }
    processor.getTakePlayer().unload();
    return shots;
}

// The editor after renders of the edit failed: the reason at the export row, where the
// file is made; Export and Make a video still pressable (they ask first). The failed keys
// are set as the render jobs set them, so no render is due.
std::vector<std::pair<juce::String, juce::Image>> failedRenderShots (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf,
                                                                     const StudioThemePalette& p, const juce::File& take)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    TakeEditor editor (makeTakesHost (processor), laf, take);
    pumpUntil ([&editor] { return editor.analysis != nullptr; }, 30000);
    editor.selectTab (0);
    editor.setSize (0, 0);
    editor.layoutSize();
    if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
        editor.setSize (830, 558);
    auto* chain = new juce::DynamicObject();
    chain->setProperty ("AUTOTUNE_AMOUNT", 70.0);
    editor.edit.chain = juce::var (chain);
    editor.editChanged();
    editor.renderFailedKey = editor.edit.proRenderKey();
    editor.renderError = TRANS ("Can't write the edited vocal");
    editor.repaint();
    shots.emplace_back ("Waveform tab after a failed voice render: the failure shown at Export", shootEditor (editor, p, false));
    auto* music = new juce::DynamicObject();
    music->setProperty ("levelLufs", -16.0);
    editor.edit.music = juce::var (music);
    editor.editChanged();
    editor.musicKeyFailed = editor.musicKey();
    editor.musicError = TRANS ("There is not enough memory to render the backing");
    editor.hoverTarget = TakeEditor::Export;
    const auto row = editor.formatButton.getUnion (editor.exportButton).expanded (8, 10).getIntersection (editor.getLocalBounds());
    const auto whole = shootEditor (editor, p, false);
    if (! row.isEmpty())
        shots.emplace_back ("The export row after failed voice and backing renders, Export hovered", whole.getClippedImage (row));
    editor.hoverTarget = 0;
    editor.edit = editor.savedEdit;
    processor.getTakePlayer().unload();
    return shots;
}

// The editor on a take that another instance of the program has open: its lock is held
// here by an open file of the sheet's own, as that instance holds it.
std::vector<std::pair<juce::String, juce::Image>> openElsewhereShots (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf,
                                                                      const StudioThemePalette& p, const juce::File& take)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    const int other = ::open (take.getChildFile (".take.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (other >= 0 && ::flock (other, LOCK_EX | LOCK_NB) == 0)
    {
        TakeEditor editor (makeTakesHost (processor), laf, take);
        editor.setSize (0, 0);
        editor.layoutSize();
        if (editor.getWidth() <= 0 || editor.getHeight() <= 0)
            editor.setSize (830, 558);
        shots.emplace_back ("The take open in another Zorva Studio window: nothing is read or written here",
                            shootEditor (editor, p, false));
    }
    else
    {
        std::cerr << "zorva_gallery: cannot lock the take for the sheet of a take open elsewhere\n";
    }
    if (other >= 0)
        ::close (other);
    processor.getTakePlayer().unload();
    return shots;
}


// The strip on the transport bar's colours, in each of its states.
std::vector<std::pair<juce::String, juce::Image>> stripShots (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf,
                                                              const StudioThemePalette& p, const juce::File& take,
                                                              const juce::File& recordings)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    OnAirStrip strip (makeTakesHost (processor), laf);
    auto shoot = [&] (const juce::String& caption, int width)
    {
        strip.setSize (width, 40);
        juce::Image image (juce::Image::ARGB, width + 24, 56, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        gallery::paintCard (g, p, image.getBounds().toFloat(), {});
        g.setOrigin (12, 8);
        strip.paintEntireComponent (g, true);
        g.setColour (p.textMuted.withAlpha (0.35f));
        g.drawRect (strip.getLocalBounds(), 1);   // the strip's own bounds, for its width
        shots.emplace_back (caption + ", " + juce::String (width) + " px", image);
    };

    processor.micMuted.store (false);
    processor.musicMuted.store (false);
    processor.getTakePlayer().load (take.getChildFile ("Mix.wav"));
    shoot ("stopped", 400);
    processor.getTakePlayer().play();
    shoot ("playing, mic and music on", 400);
    strip.setHot (1);
    shoot ("playing, the Mic pill hovered", 400);
    strip.setHot (0);
    processor.micMuted.store (true);
    shoot ("playing, mic off", 400);
    processor.musicMuted.store (true);
    shoot ("playing, mic and music off", 400);
    processor.micMuted.store (false);
    processor.musicMuted.store (false);
    shoot ("playing, no room for the pills", 260);
    shoot ("playing, the pills appear", 261);
    processor.getTakePlayer().pause();
    juce::String error;
    if (processor.getSessionRecorder().start (48000.0, recordings, error, 1))
    {
        shoot ("recording", 400);
        processor.getSessionRecorder().stop();
    }
    else
    {
        std::cerr << "zorva_gallery: cannot record for the strip sheet: " << error << "\n";
    }
    processor.getTakePlayer().unload();
    return shots;
}
} // namespace

namespace gallery
{
void renderTakeEditorSheets (const juce::File& outputFolder)
{
    forEachTakeSheet ({}, "take editor",
                      [&] (const juce::File& take, const juce::File& recordings, ModernLookAndFeel& laf, const theme::Preset& preset,
                           const juce::String& name)
                      {
                          CalvaneAudioProcessor processor;
                          writeCaptionedSheet (editorShots (processor, laf, preset.palette, take), preset.palette, "Take editor",
                                               outputFolder.getChildFile ("takeeditor_" + name + ".png"));
                          writeCaptionedSheet (stripShots (processor, laf, preset.palette, take, recordings), preset.palette,
                                               "On-air strip", outputFolder.getChildFile ("takeeditor_strip_" + name + ".png"));
                          auto failed = failedRenderShots (processor, laf, preset.palette, take);
                          for (auto& shot : openElsewhereShots (processor, laf, preset.palette, take))
                              failed.push_back (std::move (shot));
                          writeCaptionedSheet (failed, preset.palette,
                                               "Take editor after a failed render, and on a take open elsewhere",
                                               outputFolder.getChildFile ("takeeditor_failed_" + name + ".png"));
                      });
}
}
