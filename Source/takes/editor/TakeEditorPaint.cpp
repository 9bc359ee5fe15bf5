// The take editor's painting: the order of the whole window, the header, the tabs, the
// transport row, the mixing-line rows, the loudness row and the export row, with the two
// button looks they share. The waveform view and the overview strip are in
// TakeEditorPaintWave.cpp. Everything here only reads the editor's state.
#include "takes/editor/TakeEditor.h"
#include "ui/StudioToast.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "takes/AudioExporter.h"

using namespace takeeditorpaint;

namespace
{

// A chooser's face (the loudness target, the file type): filled, outlined in the accent
// when hovered.
void chooserFrame (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r, bool hovered)
{
    // The stroke below is drawn half a pixel inside the rectangle, so its one-pixel line stays
    // within the bounds and lands on whole pixels. Hovering changes both fill and outline; 0xB2
    // gives the accent about 70% opacity (178 of 255).
    g.setColour (hovered ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (r.toFloat(), 7.0f);
    g.setColour (hovered ? withAlphaByte (p.accentBlue, 0xB2) : p.comboBorder);
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 7.0f, 1.0f);
}

// The label and icon of each tab, in tab order.
struct TabLook
{
    // Kept as the untranslated key; paintTabs passes it through TRANS at each paint.
    const char* label;
    int icon;
};
// The index here is the tab number: paintTabs pairs tabLooks[i] with tabRects[i] and compares i
// with the open tab. A reordered or added entry has to be matched there, including its loop bound
// of 4.
constexpr TabLook tabLooks[4] = { { "Waveform", 59 }, { "Pitch (fix notes)", 155 }, { "Voice (change preset)", 36 },
                                  { "Song colour & music", 84 } };
} // namespace

//==============================================================================
// The order of the window

juce::Rectangle<int> TakeEditor::toastArea() const
{
    // The first area that is not empty wins, so the order of this list decides the place whenever
    // more than one of them has a size.
    for (const auto& area : { waveArea, pitchArea, voiceArea, masterArea })
        if (! area.isEmpty())
            return area;
    // With all four areas empty, as before any layout, the toast gets the whole component.
    return getLocalBounds();
}

// JUCE calls this after the child components have painted, so the toast lies on top of them; drawn
// from paint() it would end up underneath.
void TakeEditor::paintOverChildren (juce::Graphics& g)
{
    StudioToast::paint (g, toastArea(), this);
}

// Later calls draw over earlier ones, so the order matters wherever areas touch. The header, tabs,
// transport and export row are painted on every tab; the waveform, the mixing lines and the
// loudness row only on tab 0.
void TakeEditor::paint (juce::Graphics& g)
{
    paintHeader (g);
    paintTabs (g);
    if (tab == 0)
        paintWaveView (g);
    // This depends on the length alone, not on the tab: a take with no length yet simply has no
    // strip.
    if (length() > 0.0)
        paintOverview (g);
    paintTransport (g);
    if (tab == 0)
    {
        paintLineRows (g);
        paintLoudnessRow (g);
    }
    paintExportRow (g);
}

//==============================================================================
// The two button looks

void TakeEditor::drawActionButton (juce::Graphics& g, juce::Rectangle<int> area, int iconId, const juce::String& label,
                                   bool hovered, juce::Colour accent, bool primary, bool enabled) const
{
    // The enabled flag only changes the look. The disabled test comes first in the fill, so
    // hovering never brightens a disabled primary button: 0x59 is about 35% opacity, against 85%
    // at rest (0xD9) and 95% under the mouse (0xF2).
    const auto& p = lookAndFeel.getPalette();
    const auto r = area.toFloat();
    if (primary)
        g.setColour (withAlphaByte (accent, ! enabled ? 0x59 : hovered ? 0xF2 : 0xD9));
    else
        g.setColour (hovered && enabled ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (r, 7.0f);

    if (primary)
        g.setColour (withAlphaFraction (accent, enabled ? 1.0 : 0.4));
    else
        g.setColour (hovered && enabled ? withAlphaByte (accent, 0xB2) : p.comboBorder);
    // The rectangle is moved in by half a pixel and made one pixel smaller for a crisp outline.
    // The max calls stop an empty area from giving a size of -1.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), 7.0f, 1.0f);

    // Picked as if the button were enabled, then faded to 45% (0x73) below, so one dimming step
    // serves primary, hovered and plain content alike.
    auto content = primary ? p.onAccent : hovered ? accent : p.textPrimary;
    if (! enabled)
        content = withAlphaByte (content, 0x73);
    // The label is measured at 12.5 bold, the same font it is drawn with below. Change the two
    // together, or the icon and label group will no longer fit its text.
    const auto group = buttonGroup (area, ModernLookAndFeel::textWidth (label, 12.5f, true), true);
    icon (g, iconId, group.icon.toFloat(), content);
    g.setColour (content);
    g.setFont (font (12.5f, true));
    // One line at a minimum scale of 1.0: a label that is too long is cut short, not squeezed.
    g.drawFittedText (label, group.label, juce::Justification::centredLeft, 1, 1.0f);
}

// The icon-only counterpart of drawActionButton, with the same frame but always blue as its hover
// accent.
void TakeEditor::drawIconButton (juce::Graphics& g, juce::Rectangle<int> area, int iconId, bool hovered, bool enabled) const
{
    const auto& p = lookAndFeel.getPalette();
    const auto r = area.toFloat();
    g.setColour (hovered && enabled ? p.controlHover : p.comboBg);
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (hovered && enabled ? withAlphaByte (p.accentBlue, 0xB2) : p.comboBorder);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (r.getWidth() - 1.0f, 0.0f),
                            std::max (r.getHeight() - 1.0f, 0.0f), 7.0f, 1.0f);
    const auto colour = withAlphaFraction (hovered ? p.accentBlue : p.textPrimary, enabled ? 1.0 : 0.35);
    // Centres a 15-pixel icon: in a button 35 wide it starts 10 pixels from the left edge.
    icon (g, iconId, { r.getX() + (r.getWidth() - 15.0f) / 2.0f, r.getY() + (r.getHeight() - 15.0f) / 2.0f, 15.0f, 15.0f },
          colour);
}

//==============================================================================
// Header and tabs

void TakeEditor::paintHeader (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    drawActionButton (g, backButton, StudioIcons::arrowLeft, TRANS ("Recordings"), hoverTarget == Back, p.accentBlue, false, true);

    g.setColour (p.textPrimary);
    g.setFont (font (16.0f, true));
    g.drawFittedText (takeName, titleArea, juce::Justification::centredLeft, 1, 1.0f);

    // Noise cleaning is offered only when the vocal and the backing both exist as files. The disk
    // is asked at each paint, so the button follows files that appear or vanish at the next
    // repaint.
    const bool separateLines = stems.vocal.existsAsFile() && stems.backing.existsAsFile();
    drawActionButton (g, cleanNoiseButton, StudioIcons::volumeMute, TRANS ("Clean noise"), hoverTarget == CleanNoise,
                      p.accentRed, false, analysis != nullptr && separateLines);
    // Needs only the analysis, so it is also available for a take without separate lines.
    drawActionButton (g, autoTidyButton, StudioIcons::wand, TRANS ("Auto tidy"), hoverTarget == AutoTidy, p.accentAmber,
                      false, analysis != nullptr);
    drawActionButton (g, resetButton, StudioIcons::refresh, TRANS ("Reset"), hoverTarget == Reset, p.accentBlue, false, true);
    // Undo and redo turn pale as soon as their stack is empty, so a change to either stack needs a
    // repaint to show.
    drawIconButton (g, undoButton, StudioIcons::undo, hoverTarget == Undo, ! undoStack.empty());
    drawIconButton (g, redoButton, StudioIcons::redo, hoverTarget == Redo, ! redoStack.empty());
}

void TakeEditor::paintTabs (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    for (int i = 0; i < 4; ++i)
    {
        const auto r = tabRects[(size_t) i];
        // Relies on the four tab hover targets being consecutive values in tab order: the tab at i
        // = 2 is hovered when hoverTarget is TabWaveform + 2.
        const bool active = tab == i, hovered = hoverTarget == TabWaveform + i;
        if (active || hovered)
        {
            // The open tab keeps its blue tint (0x29, about 16%) even under the mouse; the hover
            // fill is for the other tabs.
            g.setColour (active ? withAlphaByte (p.accentBlue, 0x29) : p.controlHover);
            g.fillRoundedRectangle (r.toFloat(), 7.0f);
        }
        const auto content = active ? p.accentBlue : hovered ? p.textPrimary : p.textSecondary;
        const auto label = TRANS (tabLooks[i].label);
        // A label wider than its tab is not squeezed: the group spills over both edges.
        const auto group = buttonGroup (r, ModernLookAndFeel::textWidth (label, 12.5f, true), false);
        icon (g, tabLooks[i].icon, group.icon.toFloat(), content);
        g.setColour (content);
        g.setFont (font (12.5f, true));
        g.drawFittedText (label, group.label, juce::Justification::centredLeft, 1, 1.0f);
        if (active)
        {
            g.setColour (p.accentBlue);
            // The underline is two pixels high and stops 10 pixels short of each side: a tab 120
            // wide gets a line of 100.
            g.fillRect (r.getX() + 10, r.getBottom() - 2, r.getWidth() - 20, 2);
        }
    }
}

//==============================================================================
// The transport row

juce::String TakeEditor::statusText (bool& aboutSelection) const
{
    // Reports through the reference whether the text is about the selection, so paintTransport can
    // choose the colour without asking again. A selection replaces the kept-range text entirely.
    aboutSelection = hasSelection();
    if (aboutSelection)
        return TRANS ("Selected %from% - %to% (%length% s)   Space: play it, M: silence, Esc: clear")
            .replace ("%from%", formatTime (selStart, true))
            .replace ("%to%", formatTime (selEnd, true))
            .replace ("%length%", juce::String (selEnd - selStart, 1));

    const double in = keptIn(), out = keptOut();
    auto info = TRANS ("Keeps %from% - %to% (%length%)")
                    .replace ("%from%", formatTime (in, true))
                    .replace ("%to%", formatTime (out, true))
                    .replace ("%length%", formatTime (out - in, false));
    // One fade is enough to show both figures: 0.5 in with no fade out reads "fade 0.5 s / 0.0 s".
    if (edit.fadeIn > 0.0 || edit.fadeOut > 0.0)
        info += "   " + TRANS ("fade %in% s / %out% s")
                            .replace ("%in%", juce::String (edit.fadeIn, 1))
                            .replace ("%out%", juce::String (edit.fadeOut, 1));
    // The hint speaks of dragging on the waveform, so it is given only on the tab that paints one.
    const auto hint = tab == 0 ? TRANS ("Drag on the waveform to select. I / O: start / end at the playhead") : juce::String();
    return info + "   " + hint;
}

void TakeEditor::paintTransport (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    auto& player = processor.player();
    // Read once, so the icon and the status text agree within one paint even if playback stops
    // meanwhile.
    const bool playing = player.isPlaying();

    // Play: red, a little brighter under the mouse, pale until the take is measured.
    auto colour = hoverTarget == Play ? p.accentRed.brighter (0.15f) : p.accentRed;
    // Scales the colour's own alpha: an opaque 255 becomes 102.
    if (analysis == nullptr)
        colour = withAlphaByte (colour, std::min (255, juce::roundToInt (colour.getAlpha() * 0.4f)));
    g.setColour (colour);
    g.fillEllipse (playButton.toFloat());
    // A 16-pixel icon is centred in the circle, with the play icon moved one pixel right and the
    // pause icon left exact. In a button 44 wide they start at 15 and 14.
    const auto b = playButton.toFloat();
    icon (g, playing ? StudioIcons::pause : StudioIcons::play,
          { b.getX() + (b.getWidth() - 16.0f) / 2.0f + (playing ? 0.0f : 1.0f), b.getY() + (b.getHeight() - 16.0f) / 2.0f,
            16.0f, 16.0f },
          p.onAccent, 2.0f);

    // With nothing loaded the player has no position to show, so the clock stands at the start of
    // the kept range.
    const double position = player.loadedPath.isNotEmpty() ? player.getPositionSeconds() : keptIn();
    g.setColour (p.textPrimary);
    g.setFont (font (13.0f, true));
    g.drawText (formatTime (position, false) + " / " + formatTime (length(), false), timeArea,
                juce::Justification::centredLeft, true);

    // While the take plays the on-air strip stands here instead.
    if (! playing)
    {
        // statusText must run before the colour is chosen, because it is what sets this flag.
        bool aboutSelection = false;
        const auto text = statusText (aboutSelection);
        g.setColour (aboutSelection ? p.accentBlue : p.textSecondary);
        g.setFont (font (12.5f, false));
        // Two lines are allowed here, as the selection text and the range with fades and hint can
        // both be long.
        g.drawFittedText (text, statusArea, juce::Justification::centredLeft, 2, 1.0f);
    }

    // Only the two ends are painted: the headphones at the left and the figure in the last 58
    // pixels. The stretch between them is left alone.
    const auto v = volumeArea;
    icon (g, StudioIcons::headphones, { (float) v.getX() + 1.0f, (float) v.getY() + (float) (v.getHeight() - 16) / 2.0f, 16.0f, 16.0f },
          p.accentBlue);
    g.setColour (p.textPrimary);
    g.setFont (font (12.5f, true));
    g.drawText (volumeText (player.volumeDb.load()), juce::Rectangle<int> (v.getRight() - 58, v.getY(), 58, v.getHeight()),
                juce::Justification::centredRight, true);
}

//==============================================================================
// The mixing lines and the loudness row (Waveform tab)

juce::String TakeEditor::lineName (int line) const
{
    // Two lines always mean vocal at 0 and backing at 1; any other count is treated as a single
    // mix. lineColour and lineIcon make the same test, so a new kind of line has to be added to
    // all three.
    if (lineCount() == 2)
        return line == 0 ? (stems.vocalEdited ? TRANS ("Vocal (edited)") : TRANS ("Vocal (processed)")) : TRANS ("Backing");
    return TRANS ("Mix");
}

juce::Colour TakeEditor::lineColour (int line) const
{
    const auto& p = lookAndFeel.getPalette();
    if (lineCount() == 2)
        return line == 0 ? p.accentCyan : p.accentAmber;
    return p.accentRed;
}

int TakeEditor::lineIcon (int line) const
{
    if (lineCount() == 2)
        return line == 0 ? StudioIcons::mic : StudioIcons::music;
    return StudioIcons::audioLines;
}

// Row i uses entry i of lineRows, muteButtons, edit.lineMuted and edit.lineGainDb, so each of them
// must hold at least lineCount() entries.
void TakeEditor::paintLineRows (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    const int lines = lineCount();
    for (int i = 0; i < lines; ++i)
    {
        const auto r = lineRows[(size_t) i], m = muteButtons[(size_t) i];
        // A row without a size is skipped whole, so its name, gain and button are not drawn at
        // stray positions.
        if (r.isEmpty())
            continue;
        const bool muted = edit.lineMuted[i];
        g.setColour (p.sectionBg);
        // Three pixels are left free above and below, so a row 40 high gets a panel of 34 and rows
        // that touch show a gap of six.
        g.fillRoundedRectangle ((float) r.getX(), (float) r.getY() + 3.0f, (float) std::max (r.getWidth(), 0),
                                (float) std::max (r.getHeight() - 6, 0), 8.0f);

        // Widths are handed out from the left and cut to what remains, so none goes negative. A
        // row 600 wide has 576 inside its padding, a name column of 170, an icon cell of 18 and a
        // gap of 8, leaving 144 for the name. At 50 wide the icon and gap use up all 26, and the
        // name gets 0.
        const int iw = std::max (r.getWidth() - 24, 0), tw = std::min (iw, 170), s = std::min (iw, 18);
        icon (g, lineIcon (i), { (float) (r.getX() + 12 + (s - 16) / 2), (float) (r.getY() + (r.getHeight() - 16) / 2), 16.0f, 16.0f },
              lineColour (i));
        const int gap = std::min (tw - s, 8);
        g.setColour (p.textPrimary);
        g.setFont (font (13.0f, true));
        g.drawFittedText (lineName (i), { r.getX() + 12 + s + gap, r.getY(), std::max (0, tw - s - gap), r.getHeight() },
                          juce::Justification::centredLeft, 1);

        g.setColour (muted ? p.textMuted : p.textPrimary);
        g.setFont (font (12.5f, true));
        // The box is 76 wide and starts 86 left of the mute button, so the figure ends 10 pixels
        // before it. A muted line still shows its gain, only in the muted colour.
        g.drawText (formatDb (edit.lineGainDb[i]), juce::Rectangle<int> (m.getX() - 86, m.getY(), 76, m.getHeight()),
                    juce::Justification::centredRight, true);

        // The muted state is also passed as the primary flag, which turns the button solid red.
        // The hover test needs the mute targets to be consecutive from MuteLine0.
        drawActionButton (g, m, muted ? StudioIcons::micOff : StudioIcons::volume, muted ? TRANS ("Muted") : TRANS ("Mute"),
                          hoverTarget == MuteLine0 + i, muted ? p.accentRed : p.accentBlue, muted, true);
    }
}

void TakeEditor::paintLoudnessRow (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    const auto l = normalizeButton;
    // An empty switch area drops the whole row, including the target chooser and the file's
    // loudness.
    if (l.isEmpty())
        return;

    // The switch and its label.
    const int iw = std::max (l.getWidth() - 24, 0), sw = std::min (iw, 38);
    // The track is always 38 wide and stays centred on its cell when the cell is narrower: with a
    // cell of 20 it starts 9 pixels further left, and both middles still meet.
    const juce::Rectangle<float> track ((float) (l.getX() + 12 - (38 - sw) / 2), (float) (l.getY() + (std::max (l.getHeight(), 0) - 22) / 2),
                                        38.0f, 22.0f);
    g.setColour (edit.normalize ? p.accentGreen : p.knobTrack);
    g.fillRoundedRectangle (track, 11.0f);
    g.setColour (p.onAccent);
    // The 16-pixel knob keeps a margin of 3 at either end: it starts at 3 when off and at 19 when
    // on, and 19 + 16 + 3 = 38.
    g.fillEllipse (track.getX() + (edit.normalize ? 19.0f : 3.0f), track.getY() + 3.0f, 16.0f, 16.0f);
    const int gap = std::min (iw - sw, 10);
    g.setColour (hoverTarget == Normalize ? p.textPrimary : withAlphaByte (p.textPrimary, 0xEB));
    g.setFont (font (13.0f, true));
    g.drawFittedText (TRANS ("Even out the loudness to"),
                      { l.getX() + 12 + sw + gap, l.getY(), std::max (0, iw - sw - gap), std::max (l.getHeight(), 0) },
                      juce::Justification::centredLeft, 1);

    // The target chooser.
    const auto t = targetButton;
    chooserFrame (g, p, t, hoverTarget == Target);
    // The arrow takes the last 12 pixels inside the padding and the text gets the rest. For a
    // chooser 120 wide, tiw is 100, the arrow starts at 98 and the text runs 88 pixels from 10.
    const int tiw = std::max (t.getWidth() - 20, 0), c = std::min (tiw, 12);
    icon (g, StudioIcons::chevronDown, { (float) (t.getX() + 10 + tiw - c + (c - 12) / 2), (float) (t.getY() + (t.getHeight() - 12) / 2), 12.0f, 12.0f },
          p.textSecondary);
    // With evening out switched off the target stays readable but muted, since it has no effect on
    // the switch's own state.
    g.setColour (edit.normalize ? p.textPrimary : p.textMuted);
    g.setFont (font (12.5f, true));
    g.drawFittedText (targetText (edit.targetLufs), { t.getX() + 10, t.getY(), std::max (0, tiw - c), t.getHeight() },
                      juce::Justification::centredLeft, 1);

    // The loudness the file will have.
    if (analysis != nullptr)
    {
        // Shows the figure stored by updateFileLoudness; nothing is measured while painting.
        g.setColour (p.textSecondary);
        g.setFont (font (12.0f, false));
        g.drawFittedText (fileLoudnessText (fileLoudnessLufs), fileLoudnessArea, juce::Justification::centredRight, 1);
    }
}

// Stores the figure that paintLoudnessRow shows, so it has to run again after the edit or the
// analysis changes, before the repaint; otherwise the row shows an old value. Without an analysis
// it stores -200.0, which that row does not draw because it tests the analysis first.
void TakeEditor::updateFileLoudness()
{
    const auto* measured = analysis.get();
    // The lambda lets fileLoudness ask for the measured loudness of whichever edit it passes in.
    // It holds a bare pointer, valid only while analysis keeps the object alive.
    fileLoudnessLufs = measured != nullptr ? fileLoudness (edit, [measured] (const TakeEdit& e) { return measured->lufsFor (e); })
                                           : -200.0;
}

//==============================================================================
// The export row (every tab)

void TakeEditor::paintExportRow (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.getPalette();
    const auto f = formatButton;
    // During an export the progress bar and Cancel take the place of the whole row, and the return
    // below keeps the chooser and both file buttons from being drawn over them.
    if (exporting)
    {
        // There may be no progress counter yet; the bar then starts at zero.
        const float progress = jobProgress != nullptr ? jobProgress->load() : 0.0f;
        const float clamped = juce::jlimit (0.0f, 1.0f, progress);
        // The bar runs from the chooser's left edge to 14 pixels before Cancel. With those at 20
        // and 500 it is 466 wide, and a progress of 0.25 fills 116.5.
        const int w = cancelExportButton.getX() - 14 - f.getX();
        const juce::Rectangle<float> bar ((float) f.getX(), (float) (f.getY() + (f.getHeight() - 10) / 2), (float) std::max (w, 0), 10.0f);
        g.setColour (p.knobTrack);
        g.fillRoundedRectangle (bar, 5.0f);
        g.setColour (p.accentGreen);
        g.fillRoundedRectangle (bar.withWidth (std::max ((float) w * clamped, 0.0f)), 5.0f);
        g.setColour (p.textSecondary);
        g.setFont (font (12.0f, false));
        // Replacing %pct% leaves the last percent sign as text. The cast drops the fraction, so
        // 0.429 reads 42%.
        g.drawText (TRANS ("Exporting... %pct%%").replace ("%pct%", juce::String ((int) (progress * 100.0f))),
                    juce::Rectangle<float> (bar.getX(), bar.getY() - 18.0f, (float) std::max (w, 0), 16.0f),
                    juce::Justification::centredLeft, true);
        drawActionButton (g, cancelExportButton, StudioIcons::close, TRANS ("Cancel"), hoverTarget == CancelExport, p.accentRed,
                          false, true);
        return;
    }

    // The file type chooser.
    chooserFrame (g, p, f, hoverTarget == Format);
    // Space is taken from both ends, arrow first, then icon and gap, and the label gets what is
    // left. A chooser 180 wide has 156 inside, 142 after the arrow cell, and 120 for the label,
    // starting 34 from the left.
    const int iw = std::max (f.getWidth() - 24, 0), c = std::min (iw, 14);
    icon (g, StudioIcons::chevronDown, { (float) (f.getX() + 12 + iw - c + (c - 12) / 2), (float) (f.getY() + (f.getHeight() - 12) / 2), 12.0f, 12.0f },
          p.textSecondary);
    const int rest = iw - c, s = std::min (rest, 14);
    icon (g, StudioIcons::audioLines, { (float) (f.getX() + 12 + (s - 14) / 2), (float) (f.getY() + (f.getHeight() - 14) / 2), 14.0f, 14.0f },
          p.accentBlue);
    const int gap = std::min (rest - s, 8);
    g.setColour (p.textPrimary);
    g.setFont (font (12.5f, true));
    g.drawFittedText (AudioExporter::labelFor (exportFormat), { f.getX() + 12 + s + gap, f.getY(), std::max (0, rest - s - gap), f.getHeight() },
                      juce::Justification::centredLeft, 1);

    // A render of the edit that failed shows here, where the file is made: the buttons
    // still answer, with the choice of a retry or the file without those edits.
    const auto failure = proBusy() ? juce::String() : renderFailureText();
    // The failure text is left empty while proBusy() holds, so an earlier failure is not shown
    // during that time; the size takes its place.
    if (analysis != nullptr && failure.isNotEmpty())
    {
        const auto area = sizeArea.reduced (0, 2);
        const int s = std::min (14, area.getWidth());
        icon (g, StudioIcons::triangleAlert, { (float) area.getX(), (float) (area.getCentreY() - s / 2), (float) s, (float) s },
              p.errorText);
        g.setColour (p.errorText);
        g.setFont (font (11.5f, false));
        // Up to three lines, squeezed to no less than 90%, because a failure message needs more
        // room than the one-line size it replaces.
        g.drawFittedText (failure, area.withTrimmedLeft (s + 6), juce::Justification::centredLeft, 3, 0.9f);
    }
    else if (analysis != nullptr)
    {
        g.setColour (p.textSecondary);
        g.setFont (font (12.5f, false));
        // The size is worked out from the kept range, not the full take: keeping 5.0 to 65.0
        // passes 60 seconds.
        g.drawFittedText (sizeText (exportFormat, keptOut() - keptIn(), analysis->sampleRate), sizeArea,
                          juce::Justification::centredLeft, 1);
    }

    // Both buttons share this one condition: the take must be measured and proBusy() false. The
    // chooser above is drawn the same either way.
    const bool ready = analysis != nullptr && ! proBusy();
    drawActionButton (g, videoButton, StudioIcons::play, TRANS ("Make a video"), hoverTarget == Video, p.accentCyan, false, ready);
    drawActionButton (g, exportButton, StudioIcons::download, TRANS ("Export"), hoverTarget == Export, p.accentRed, true, ready);
}
