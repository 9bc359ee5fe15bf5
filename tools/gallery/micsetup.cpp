// Sheets of Auto Mic Setup, in a light and a dark theme, with the program's Vietnamese
// texts: every stage of the wizard ("micsetup_<theme>_stages.png"), the howl test's
// screens with one to four blocked spots ("micsetup_<theme>_howl.png"), and the pill
// buttons, a help footer and the three one-click questions ("micsetup_<theme>_widgets.png").
// The wizard is painted off the desktop from a real processor with its state set by hand.
#include "SheetKit.h"
#include "app/hosts/RoutingHosts.h"
#include "app/PluginProcessor.h"
#include "routing/AudioPrompts.h"
#include "routing/CalibrationOverlay.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include "ui/WindowChrome.h"
#include <functional>
#include <iostream>

namespace
{
// Measures in pixels. A cell is as tall as the speaker mode window, the taller of the two sizes
// painted, and caption is the band of text above it.
constexpr int cellW = 720, cellH = 612, caption = 30, gap = 20, columns = 3;

// One picture of the wizard: its caption, the steps that bring a new overlay into the state, and
// whether speaker mode is on.
struct Cell
{
    // Inside this struct the name hides the constant caption, so paintCells uses cells[i].caption
    // for the text and plain caption for the height of the band.
    const char* caption;
    std::function<void (CalibrationOverlay&)> setUp;
    bool speakerMode = false;
};

// Called last, after setUp, so that start times stored by a change of stage are overwritten and
// the picture does not catch a fade half way.
void settle (CalibrationOverlay& o)
{
    // Fully faded in: the window and the stage opened a while ago.
    o.openedAtMs = o.stageStartMs = uiclock::nowMs() - 5000.0;
}

// A made-up measurement, either good or with things to improve. Nothing is worked out here:
// verdicts and texts are set beside the levels, so a changed level needs its verdict and text
// changed by hand.
MicCalibrator::Result sampleResult (bool advice)
{
    MicCalibrator::Result r;
    r.ok = true;
    r.noiseFloorDb = -68.0f;
    r.normalLowDb = advice ? -52.0f : -40.4f;
    r.normalVoiceDb = advice ? -46.0f : -31.2f;
    r.loudVoiceDb = advice ? -38.0f : -19.0f;
    r.peakDb = advice ? -1.2f : -9.5f;
    // Filled by position, so the seven values must stay in the order in which the settings type
    // declares its members. Both variants share them.
    r.settings = { 13.2f, -49.0f, -40.0f, -17.0f, 3.0f, 5.5f, 50.0f };
    // The verdicts rise with the trouble: 0 goes with the good texts, 1 with the mild remarks, and
    // 2 with the clipping below.
    r.noiseVerdict = advice ? 1 : 0;
    r.noiseText = advice ? "Some background noise" : "Quiet room";
    r.levelVerdict = advice ? 1 : 0;
    r.levelText = advice ? "A bit quiet - boosted digitally" : "Healthy level";
    r.clipVerdict = advice ? 2 : 0;
    r.clipText = advice ? "Clipping detected" : "Safe headroom";
    r.dynamicsText = "Natural dynamics";
    if (advice)
        r.adviceText = "Turn the GAIN knob on your audio interface DOWN a little, then run setup again. Clipping happens before the software and can't be repaired.";
    return r;
}

// Fills the first count spots of the howl test. count must be 0 to 4, the length of the two
// tables; a larger one would read past their end.
void setNotches (CalibrationOverlay& o, int count)
{
    // The running cells show the frequency of the last spot filled as the current howl: 412 Hz
    // with one spot, 5310 Hz with four. Change them together.
    const float hz[4] = { 412.0f, 1250.0f, 2480.0f, 5310.0f };
    const float depth[4] = { -9.0f, -15.0f, -12.0f, -18.0f };
    // Starts from the empty set, so the slots after count stay unused. With count 2, the spots at
    // 412 Hz and 1250 Hz are filled and the rest are left as they were.
    o.ringNotches = MicSetupHost::emptyNotches();
    for (int i = 0; i < count; ++i)
        o.ringNotches[(size_t) i] = { hz[i], depth[i], 0.1f, true, true };
}

// Paints the cells into a grid, row by row. The processor is shared, while each cell gets an
// overlay of its own, so wizard state set for one picture does not reach the next.
juce::Image paintCells (CalvaneAudioProcessor& processor, ModernLookAndFeel& laf, const std::vector<Cell>& cells)
{
    const auto& p = laf.getPalette();
    // Rounds up, so a last row that is not full still gets its space: 8 cells give (8 + 2) / 3 = 3
    // rows, with one place left blank.
    const int rows = ((int) cells.size() + columns - 1) / columns;
    // With 9 cells the sheet is 20 + 3 * 740 = 2240 wide and 20 + 3 * 662 = 2006 high.
    juce::Image sheet (juce::Image::ARGB, gap + columns * (cellW + gap), gap + rows * (cellH + caption + gap), true);
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);

    for (size_t i = 0; i < cells.size(); ++i)
    {
        auto* speaker = processor.parameters.getParameter ("SPEAKER_MODE");
        // Written for both values, because the processor keeps the parameter from the cell before.
        // It comes before the overlay is built, so the overlay starts in the right mode.
        speaker->setValueNotifyingHost (cells[i].speakerMode ? 1.0f : 0.0f);
        CalibrationOverlay overlay (makeMicSetupHost (processor), laf);
        // Without speaker mode the window is 60 px shorter, and that strip of the cell shows the
        // sheet's background.
        overlay.setSize (cellW, cells[i].speakerMode ? 612 : 552);
        overlay.setVisible (true);
        cells[i].setUp (overlay);
        // The buttons are brought up to date after setUp, since setUp changes the stage and the
        // results without going through the wizard's own flow.
        overlay.updateButtons();
        settle (overlay);

        // Cell 4, for example, is in column 1 of row 1: x = 20 + 740 = 760 and y = 20 + 662 = 682.
        const int x = gap + (int) (i % columns) * (cellW + gap);
        const int y = gap + (int) (i / columns) * (cellH + caption + gap);
        g.setColour (p.textPrimary);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (cells[i].caption, x, y, cellW, caption - 6, juce::Justification::centredLeft);
        g.drawImageAt (overlay.createComponentSnapshot (overlay.getLocalBounds()), x, y + caption);
    }
    return sheet;
}

// The stages in the order the wizard is used. capturePhase picks what is measured: 0 the room, 1
// the normal voice, 2 the loud voice.
std::vector<Cell> stageCells()
{
    using S = CalibrationOverlay;
    return {
        { "intro", [] (S& o) { o.setStage (S::intro); } },
        { "countdown: normal voice", [] (S& o) { o.capturePhase = 1; o.setStage (S::countdown); } },
        { "measuring: room noise, a sound picked up", [] (S& o) {
              // The phase is set before the stage and the live values after it, so nothing that
              // setStage() sets can overwrite those values.
              o.capturePhase = 0; o.setStage (S::measuring);
              o.calibrator.totalSamples = 48000 * 2; o.displayLevelDb = -36.0f; o.displayPeakDb = -30.0f; } },
        { "measuring: normal voice, can't hear you", [] (S& o) {
              // The level of -52 dB is just 3 dB above the noise floor of -55 dB, and the last
              // voice was 8 seconds ago: together they make the "can't hear you" case.
              o.capturePhase = 1; o.setStage (S::measuring); o.calibrator.liveNoiseFloorDb = -55.0f;
              o.calibrator.totalSamples = 48000 * 4; o.displayLevelDb = -52.0f; o.displayPeakDb = -48.0f;
              o.lastVoiceMs = uiclock::nowMs() - 8000.0; } },
        { "measuring: loud voice, too loud", [] (S& o) {
              // The opposite case: a level 54 dB above the floor, peaks within half a decibel of
              // full scale, and a voice heard just now.
              o.capturePhase = 2; o.setStage (S::measuring); o.calibrator.liveNoiseFloorDb = -58.0f;
              o.calibrator.totalSamples = 48000 * 3; o.displayLevelDb = -4.0f; o.displayPeakDb = -0.5f;
              o.calibrator.peakHoldDb = -0.4f; o.lastVoiceMs = uiclock::nowMs(); } },
        { "analysing", [] (S& o) { o.setStage (S::analysing); } },
        { "failed", [] (S& o) {
              o.result.title = "No audio from the microphone";
              o.result.detail = "The input device stopped sending audio. Open Settings, check your sound card and input channel, then try again.";
              o.setStage (S::failed); } },
        { "results, no advice", [] (S& o) { o.result = sampleResult (false); o.setStage (S::results); o.afterButton.setToggleState (true, juce::dontSendNotification); } },
        { "results, advice and howl card (speaker mode), Before", [] (S& o) {
              // The flag and the button are both set by hand, because dontSendNotification keeps
              // the button from telling the overlay about its change. The last value, true, turns
              // speaker mode on.
              o.result = sampleResult (true); o.showingAfter = false; o.setStage (S::results);
              o.beforeButton.setToggleState (true, juce::dontSendNotification); }, true },
    };
}

std::vector<Cell> howlCells()
{
    using S = CalibrationOverlay;
    // Stands for "no howl was heard" in firstRingGainDb, where 0 dB would be a real gain. NaN does
    // not compare equal even to itself, so code that reads it needs std::isnan.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        { "howl test: intro", [] (S& o) { o.setStage (S::ringIntro); }, true },
        { "howl test: running, 1 spot", [] (S& o) {
              o.setStage (S::ringRunning); setNotches (o, 1); o.ringGainDb = -4.0f; o.ringElapsed = 6.3;
              o.ringCount = 1; o.displayRingHz = 412.0f; }, true },
        { "howl test: running, 4 spots", [] (S& o) {
              o.setStage (S::ringRunning); setNotches (o, 4); o.ringGainDb = 3.0f; o.ringElapsed = 18.2;
              // More howls counted than spots in use: the count and the number of notches are
              // separate values.
              o.ringCount = 6; o.displayRingHz = 5310.0f; }, true },
        { "howl test: result, no howl", [nan] (S& o) {
              // ringEndReason selects the ending, and the captions of these cells name the codes:
              // 1 all spots used, 2 no howl, 3 several at once, 4 too loud, 5 stopped early.
              o.setStage (S::ringResult); o.ringEndReason = 2; o.firstRingGainDb = nan; o.maxRingGainDb = 12.0f; }, true },
        { "howl test: result, 2 spots, several at once", [] (S& o) {
              o.setStage (S::ringResult); setNotches (o, 2); o.ringEndReason = 3; o.firstRingGainDb = -6.0f; o.maxRingGainDb = 2.0f; }, true },
        { "howl test: result, 3 spots, too loud", [] (S& o) {
              // First howl and highest gain are both -5 dB: the test ended at the gain where the
              // first howl came. In the cell before, it went on 8 dB further, from -6 to 2.
              o.setStage (S::ringResult); setNotches (o, 3); o.ringEndReason = 4; o.firstRingGainDb = -5.0f; o.maxRingGainDb = -5.0f; }, true },
        { "howl test: result, 4 spots, all used", [] (S& o) {
              o.setStage (S::ringResult); setNotches (o, 4); o.ringEndReason = 1; o.firstRingGainDb = -2.0f; o.maxRingGainDb = 7.0f; }, true },
        { "howl test: stopped early", [nan] (S& o) {
              o.setStage (S::ringResult); o.ringEndReason = 5; o.firstRingGainDb = nan; o.maxRingGainDb = -3.0f; }, true },
    };
}

juce::Image widgetSheet (ModernLookAndFeel& laf)
{
    const auto& p = laf.getPalette();
    juce::Image sheet (juce::Image::ARGB, 1640, 760, true);
    juce::Graphics g (sheet);
    g.fillAll (p.windowBgBottom);
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("pill buttons (normal, hovered, pressed; toggle on/off) and a help footer", 20, 10, 900, 24, juce::Justification::centredLeft);

    int x = 20;
    // Nine pills, three styles in three states. They end at x = 20 + 6 * 160 + 3 * 102 = 1286,
    // inside the sheet's 1640.
    for (int style : { 0, 1, 2 })
        for (int state = 0; state < 3; ++state)
        {
            PillButton pill (laf, style, TRANS (style == 0 ? "Start setup" : style == 1 ? "Not now" : "After"));
            pill.setSize (style == 2 ? 82 : 140, 36);
            // Only the first "After" pill is switched on. Its hovered and pressed pictures show
            // the button switched off.
            pill.setToggleState (style == 2 && state == 0, juce::dontSendNotification);
            // 4 px of space on each side, matched by setOrigin below, so that drawing just outside
            // the button's bounds is not cut off.
            juce::Image img (juce::Image::ARGB, pill.getWidth() + 8, pill.getHeight() + 8, true);
            {
                juce::Graphics pg (img);
                pg.setOrigin (4, 4);
                // Hovered and pressed are passed in directly, so no mouse or window is needed.
                pill.paintButton (pg, state == 1, state == 2);
            }
            g.drawImageAt (img, x, 44);
            x += img.getWidth() + 12;
        }

    HelpFooter footer (laf);
    footer.note = "Stay quiet and keep away from the mic until the test ends";
    footer.links = { { "Auto Mic Setup guide", "a" }, { "Feedback test for speakers", "b" } };
    footer.topRule = true;
    footer.rowOffset = 20;
    footer.setSize (760, 50);
    // An index into links: the second one is painted as hovered.
    footer.hoveredLink = 1;
    {
        juce::Image img (juce::Image::ARGB, 760, 50, true);
        juce::Graphics fg (img);
        footer.paint (fg);
        g.drawImageAt (img, 20, 100);
    }

    int px = 20;
    for (auto prompt : { audioprompts::Prompt::speakerMode, audioprompts::Prompt::clearNotches, audioprompts::Prompt::cameraOff })
    {
        const auto frame = audioprompts::frameFor (prompt);
        ConfirmDialog dialog (laf, audioprompts::specFor (prompt), nullptr, nullptr);
        dialog.setSize (frame.width - 40, 500);
        dialog.resized();
        // The height is read back after the layout instead of being taken as 500, and the picture
        // of the frame is sized from it.
        const int h = dialog.getHeight();
        // The dialog is 40 px narrower than the frame, which leaves 20 px at each side. The 40
        // added here gives the same margin below the header and at the bottom.
        juce::Image img (juce::Image::ARGB, frame.width, h + WindowChrome::headerHeight + 40, true);
        {
            juce::Graphics dg (img);
            dg.setColour (p.sectionBg);
            dg.fillRoundedRectangle (img.getBounds().toFloat(), 12.0f);
            // Two icons are told apart here: a frame with an icon other than broadcast gets the
            // speaker.
            const auto icon = frame.icon == StudioModal::broadcastIcon ? StudioIcons::broadcast : StudioIcons::speaker;
            WindowChrome::paintHeader (dg, img.getBounds(), WindowChrome::fromPalette (p), icon, p.accentCyan,
                                       frame.title, {}, false);
            dg.drawImageAt (dialog.createComponentSnapshot (dialog.getLocalBounds()), 20, WindowChrome::headerHeight + 20);
        }
        g.drawImageAt (img, px, 180);
        px += frame.width + 30;
    }
    return sheet;
}
}

namespace gallery
{
void renderMicSetupSheets (const juce::File& outputFolder)
{
    // Declared before the processor and the overlays, so it is destroyed after them. It is
    // uninstalled by hand at the end, before it goes out of scope.
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    // JUCE takes ownership of the table, and setting nullptr at the end deletes it. It must be in
    // place before the sheets are painted, because texts are translated as they are used.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (i18n::vietnameseTable(), false));
    {
        // One processor serves both themes. The block around it ends its life while the texts and
        // the look and feel are still installed.
        CalvaneAudioProcessor processor;
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            // Must come before the array below, whose entries are painted as it is filled and take
            // their colours from this palette.
            laf.setPalette (preset.palette);
            const std::pair<const char*, juce::Image> sheets[] = {
                { "stages", paintCells (processor, laf, stageCells()) },
                { "howl", paintCells (processor, laf, howlCells()) },
                { "widgets", widgetSheet (laf) },
            };
            for (const auto& [name, image] : sheets)
            {
                const auto file = outputFolder.getChildFile ("micsetup_" + preset.key + "_" + name + ".png");
                // A file that cannot be written is reported and the loop goes on, so one failure
                // does not cost the other sheets.
                if (writePng (image, file))
                    std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
                else
                    std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
            }
        }
    }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ModernLookAndFeel::uninstall (laf);
}
}
