// The painting of the recordings browser: the take panel, the list header, the empty
// states, every list row, and the text formats of lengths, dates and stem names.
#include "takes/RecordingsBrowser.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

#include <cmath>

namespace
{
// Replaces the alpha of the colour, whatever it was, with a value of 0 to 255. The cast selects
// the 8-bit overload of withAlpha; the float one expects 0 to 1.
juce::Colour atAlpha (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// Each colour channel c becomes 255 - (255 - c) / (1 + k), truncated; the alpha is kept.
juce::Colour brightened (juce::Colour c, float k)
{
    // A channel moves towards 255 and cannot pass it: with k = 0.3, 100 becomes 255 - 155 / 1.3 =
    // 135.8, stored as 135, while 255 stays 255. A k of 0 changes nothing.
    auto channel = [k] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / (1.0f + k)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// The height and weight given here must be those the text is drawn with afterwards, or the widths
// of buttons and tabs computed from the result will not fit their labels.
int widthOf (const juce::String& text, float height, bool bold)
{
    return ModernLookAndFeel::textWidth (text, height, bold);
}

// Takes the id as a plain int so that callers can pass it through the button lambda or an array of
// ids; the cast back to the enum happens in this one place.
void icon (juce::Graphics& g, int id, juce::Rectangle<float> r, juce::Colour c, float line)
{
    StudioIcons::draw (g, (StudioIcons::Id) id, r, c, line);
}
}

//==============================================================================
// Text formats

juce::String RecordingsBrowser::formatTime (double seconds)
{
    // Infinite and NaN lengths are replaced before the cast to int, which is undefined for them,
    // and negative ones are raised to 0. Fractions are dropped, so 59.9 seconds reads 00:59.
    const int t = std::isfinite (seconds) ? juce::jmax (0, (int) seconds) : 0;
    if (t < 3600)
        return juce::String::formatted ("%02d:%02d", t / 60, t % 60);
    // From one hour on, the hours come first without padding: 3725 seconds gives 1:02:05, while
    // 3599 still takes the short form, 59:59.
    return juce::String::formatted ("%d:%02d:%02d", t / 3600, (t / 60) % 60, t % 60);
}

juce::String RecordingsBrowser::formatCreated (juce::Time created)
{
    const auto now = juce::Time::getCurrentTime();
    auto sameDay = [] (juce::Time a, juce::Time b)
    {
        // Year, month and day are all compared, because the same day number recurs in other months
        // and years.
        return a.getYear() == b.getYear() && a.getMonth() == b.getMonth() && a.getDayOfMonth() == b.getDayOfMonth();
    };
    const auto clock = created.formatted ("%H:%M");
    if (sameDay (created, now))
        return TRANS ("Today") + " " + clock;
    // Calendar dates decide, not elapsed hours: at 00:10, a take made at 23:50 is twenty minutes
    // old and already reads as yesterday's.
    if (sameDay (created, now - juce::RelativeTime::hours (24)))
        return TRANS ("Yesterday") + " " + clock;
    return created.formatted ("%d/%m/%Y") + " " + clock;
}

juce::String RecordingsBrowser::trackLabel (const juce::File& file)
{
    // Matches exact file names, case included, and any other name falls through to the mix. The
    // paint method tests two of these names again to choose its hint, so a renamed stem has to be
    // changed in both places.
    const auto name = file.getFileName();
    if (name == "Vocal (processed).wav")
        return TRANS ("Vocal (processed)");
    if (name == "Vocal (dry).wav")
        return TRANS ("Vocal (dry)");
    if (name == "Backing.wav")
        return TRANS ("Backing");
    return TRANS ("Mix");
}

juce::String RecordingsBrowser::gainText (float gainDb)
{
    // The limit lies slightly above -40 so that a float just over that value still reads as off.
    if (gainDb <= -39.99f)
        return TRANS ("off");
    // The plus sign starts at 0.05, where one decimal begins to show 0.1; a gain of 0.04 therefore
    // reads 0.0 dB without a sign.
    return (gainDb >= 0.05f ? "+" : "") + juce::String (gainDb, 1) + " dB";
}

//==============================================================================
// The browser

void RecordingsBrowser::paint (juce::Graphics& g)
{
    // Painting also does part of the layout. The rename button, the "Copy preset" button and the
    // stem tabs depend on text widths, so their member rectangles are computed and stored here,
    // while the other areas are only read.
    const auto& p = lookAndFeel.getPalette();
    const int zone = hoverZone;

    auto button = [&] (juce::Rectangle<int> r, int iconId, const juce::String& label, bool hovered, juce::Colour tint, bool filled)
    {
        const auto rf = r.toFloat();
        g.setColour (filled ? atAlpha (tint, hovered ? 0xF2 : 0xD9) : hovered ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (rf, 7.0f);
        g.setColour (filled ? tint : hovered ? atAlpha (tint, 0xB2) : p.comboBorder);
        // The half pixel inset puts the one pixel outline on whole pixels, which keeps it crisp;
        // the limits stop a tiny button from giving a negative size.
        g.drawRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, juce::jmax (0.0f, rf.getWidth() - 1.0f),
                                juce::jmax (0.0f, rf.getHeight() - 1.0f), 7.0f, 1.0f);
        const auto content = filled ? p.onAccent : hovered ? tint : p.textPrimary;
        const int t = widthOf (label, 12.5f, true);
        // The content is a 14 pixel icon, a 7 pixel gap and the label, centred as one block with
        // at least 10 pixels kept free on both sides. A label 60 wide in a 140 wide button gives
        // 81, starting 29 pixels in.
        const int c = juce::jmin (t + 21, r.getWidth() - 20);
        const int s = r.getX() + (r.getWidth() - c) / 2;
        const int i = juce::jmin (c, 14);
        icon (g, iconId, { (float) s + (float) (i - 14) / 2.0f, (float) r.getY() + (float) (r.getHeight() - 14) / 2.0f, 14.0f, 14.0f },
              content, 1.9f);
        // When space is short the icon is served first, then the gap, and the label gets what is
        // left. The scale of 1.0 in the text call below shortens a long label with an ellipsis
        // instead of squeezing its letters.
        const int gap = juce::jmin (c - i, 7);
        g.setColour (content);
        g.setFont (font (12.5f, true));
        g.drawFittedText (label, { s + i + gap, r.getY(), c - i - gap, r.getHeight() }, juce::Justification::centredLeft, 1, 1.0f);
    };

    // 1. The take panel.
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (takePanel.toFloat(), 12.0f);
    g.setColour (p.sectionBorder);
    g.drawRoundedRectangle (takePanel.toFloat().getX() + 0.5f, takePanel.toFloat().getY() + 0.5f,
                            juce::jmax (0.0f, (float) takePanel.getWidth() - 1.0f),
                            juce::jmax (0.0f, (float) takePanel.getHeight() - 1.0f), 12.0f, 1.0f);

    // A null selection has no name, files or times to show, so everything that reads the take or
    // the player stays in the else branch.
    const auto* take = selectedEntry();
    if (take == nullptr)
    {
        g.setColour (p.textSecondary);
        g.setFont (font (14.0f, false));
        g.drawFittedText (TRANS ("No recordings yet. Press Audio Rec to record your first take."), takePanel.reduced (24),
                          juce::Justification::centred, 2);
    }
    else
    {
        auto& player = host->player();
        // 3. Title and the rename button.
        if (renameEditor.isVisible())
        {
            // An empty rectangle contains no point, so the button has no area while the name is
            // being edited.
            renameButton = {};
        }
        else
        {
            const int t = widthOf (take->name, 16.0f, true);
            // The title is at least 60 wide and otherwise its text plus 2, capped to leave 38
            // pixels for the gap and the button. In a row 400 wide, a text of 120 gives 122 and
            // one of 500 gives 362, so the pencil follows short names and stays inside the row for
            // long ones.
            const int titleW = t < 58 ? 60 : juce::jmin (juce::jmax (titleRow.getWidth(), 98) - 38, t + 2);
            g.setColour (p.textPrimary);
            g.setFont (font (16.0f, true));
            g.drawFittedText (take->name, { titleRow.getX(), titleRow.getY(), titleW, titleRow.getHeight() },
                              juce::Justification::centredLeft, 1, 1.0f);
            renameButton = { titleRow.getX() + titleW + 6, titleRow.getY() + titleRow.getHeight() / 2 - 12, 24, 24 };
            const bool hovered = zone == renameZone;
            if (hovered)
            {
                g.setColour (p.controlHover);
                g.fillRoundedRectangle (renameButton.toFloat(), 6.0f);
            }
            icon (g, StudioIcons::pencil, renameButton.toFloat().withSizeKeepingCentre (14.0f, 14.0f),
                  hovered ? p.accentBlue : p.textMuted, 1.8f);
        }

        // 4. Details line.
        {
            const int x = titleRow.getX(), y = titleRow.getY() + 22, w = titleRow.getWidth();
            icon (g, StudioIcons::clock, { (float) x + (float) (juce::jmin (w, 13) - 12) / 2.0f, (float) y + 3.0f, 12.0f, 12.0f },
                  p.textMuted, 1.8f);
            const int gap = juce::jmin (w - 13, 6);
            g.setColour (p.textSecondary);
            g.setFont (font (12.0f, false));
            g.drawFittedText (formatCreated (take->created) + "   " + formatTime (take->seconds),
                              { x + 13 + gap, y, w - 13 - gap, 18 }, juce::Justification::centredLeft, 1);
        }

        // 5. Actions row: "Copy preset", "Listen to", the hint.
        const auto A = actionsRow;
        // Width of the row not yet handed out. "Copy preset" takes its share from the right end
        // first; the label, the tabs and the hint then divide the rest from the left.
        int free = A.getWidth();
        if (take->hasInfo)
        {
            // The 49 is the 21 pixels the button lambda needs for icon and gap plus 14 of padding
            // on either side, so the label is not cut.
            const int b = widthOf (TRANS ("Copy preset"), 12.5f, true) + 49;
            const int s = juce::jmin (b, free);
            const int slotX = A.getX() + free - s;
            // If the slot is narrower than the button, the button keeps its full width and
            // overhangs the slot about equally at both ends.
            copyPresetButton = { slotX + (s - b) / 2, A.getY() + (A.getHeight() - 24) / 2, b, 24 };
            free -= s;
            // The spacing is capped at what remains, so the free width cannot drop below 0.
            free -= juce::jmin (10, free);
        }
        else
        {
            // Cleared for a take without saved settings, so no position is left over from an
            // earlier take; the drawing step further down tests for this.
            copyPresetButton = {};
        }
        const auto listenTo = TRANS ("Listen to");
        const int labelW = juce::jmin (widthOf (listenTo, 12.0f, false) + 10, free);
        g.setColour (p.textMuted);
        g.setFont (font (12.0f, false));
        g.drawText (listenTo, A.getX(), A.getY(), labelW, A.getHeight(), juce::Justification::centredLeft, true);
        const int tabsStart = A.getX() + labelW;
        const int R = A.getX() + free;
        bool hasProcessed = false, hasBacking = false;
        // Where the tabs would end if all of them fitted, gaps of 6 included: widths of 60 and 90
        // put it 156 after the start. The hint begins 10 pixels beyond it.
        int e = tabsStart;
        std::array<int, 4> tabW {};
        for (int i = 0; i < take->files.size(); ++i)
        {
            hasProcessed = hasProcessed || take->files[i].getFileName() == "Vocal (processed).wav";
            hasBacking = hasBacking || take->files[i].getFileName() == "Backing.wav";
            // The name tests above cover every file, but widths are kept for the first four only,
            // the size of the array.
            if (i < 4)
            {
                // The extra 22 is 11 on each side, the radius of the rounded ends, so the text
                // stays on the straight part of the tab.
                tabW[(size_t) i] = widthOf (trackLabel (take->files[i]), 11.5f, true) + 22;
                e += tabW[(size_t) i] + (i > 0 ? 6 : 0);
            }
        }
        const auto hint = hasProcessed && hasBacking
                              ? TRANS ("Edit & export works on Vocal (processed) + Backing")
                              : TRANS ("Edit & export works on the Mix (record with mode [3] or [4] for voice and music apart)");
        g.setFont (font (12.0f, false));
        // With no room left the width becomes 0 and nothing is drawn. The area is 8 pixels taller
        // than the row to make room for two lines.
        g.drawFittedText (hint, { e + 10, A.getY() - 4, juce::jmax (0, R - e - 10), A.getHeight() + 8 },
                          juce::Justification::centredRight, 2, 1.0f);

        // 6. Action buttons and the stem tabs.
        button (videoButton, StudioIcons::video, TRANS ("Make a video"), zone == videoZone, p.accentCyan, false);
        button (editButton, StudioIcons::slidersHorizontal, TRANS ("Edit & export"), zone == editZone, p.accentRed, true);
        button (downloadButton, StudioIcons::download, TRANS ("Download"), zone == downloadZone, p.accentBlue, false);
        button (openFolderButton, StudioIcons::folderOpen, TRANS ("Open folder"), zone == openFolderZone, p.accentBlue, false);
        if (! copyPresetButton.isEmpty())
            button (copyPresetButton, StudioIcons::copy, TRANS ("Copy preset"), zone == copyPresetZone, p.accentBlue, false);

        int x = tabsStart;
        for (int i = 0; i < 4; ++i)
        {
            // Cleared before the fit test, so a tab that is not drawn keeps no rectangle from an
            // earlier paint.
            stemTabs[(size_t) i] = {};
            // Goes on instead of stopping: the remaining tabs still have to be cleared, and a
            // narrower one may fit. With 80 pixels left, a tab of 120 is skipped and a following
            // one of 70 takes its place, since x has not moved.
            if (i >= take->files.size() || x + tabW[(size_t) i] > R)
                continue;
            const juce::Rectangle<int> tab (x, A.getY() + A.getHeight() / 2 - 11, tabW[(size_t) i], 22);
            stemTabs[(size_t) i] = tab;
            const bool active = i == activeTrack;
            // The tabs use the zone codes 10 to 13, one per index, so a new zone must not be given
            // a number in that range.
            g.setColour (active ? atAlpha (p.accentRed, 0x29) : zone == firstStemTabZone + i ? p.controlHover : p.comboBg);
            g.fillRoundedRectangle (tab.toFloat(), 11.0f);
            g.setColour (active ? atAlpha (p.accentRed, 0xD9) : p.comboBorder);
            g.drawRoundedRectangle ((float) tab.getX() + 0.5f, (float) tab.getY() + 0.5f, (float) tab.getWidth() - 1.0f, 21.0f,
                                    11.0f, 1.0f);
            g.setColour (active ? brightened (p.accentRed, 0.3f) : p.textSecondary);
            g.setFont (font (11.5f, true));
            g.drawText (trackLabel (take->files[i]), tab, juce::Justification::centred, true);
            x += tab.getWidth() + 6;
        }

        // 7. Waveform.
        const auto WF = waveform;
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (WF.toFloat(), 8.0f);
        const double rate = player.getSampleRate();
        // A sample rate of 0 is treated as nothing loaded: position and length are then taken as 0
        // without asking the player.
        const double position = rate > 0.0 ? player.getPositionSeconds() : 0.0;
        const double playerLength = rate > 0.0 ? player.getLengthSeconds() : 0.0;
        const double T = thumbnail.getTotalLength();
        // The longer of the two lengths spans the full width, and the playhead and the hover time
        // both use it, so they agree. Position 30 of 120 seconds in an area 600 wide lies 150
        // pixels in. A length of 0 keeps the playhead at the left edge and avoids the division.
        const double L = juce::jmax (T, playerLength);
        const float P = L > 0.0 ? (float) WF.getX() + (float) (position / L) * (float) WF.getWidth() : (float) WF.getX();
        if (T > 0.0)
        {
            const juce::Rectangle<int> inner (WF.getX() + 6, WF.getY() + 6, juce::jmax (0, WF.getWidth() - 12),
                                              juce::jmax (0, WF.getHeight() - 12));
            const int px = juce::jmin ((int) P, WF.getRight());
            {
                // The same waveform is drawn twice under complementary clips, muted after the
                // playhead and red before it. Each pass needs its own saved state: clips only
                // shrink, so without the restore the second region would be cut by the first and
                // come out empty.
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (px, WF.getY(), WF.getRight() - px, WF.getHeight());
                g.setColour (atAlpha (p.textMuted, 0xA6));
                thumbnail.drawChannel (g, inner, 0.0, T, 0, 1.0f);
            }
            {
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (WF.getX(), WF.getY(), px - WF.getX(), WF.getHeight());
                g.setColour (p.accentRed);
                thumbnail.drawChannel (g, inner, 0.0, T, 0, 1.0f);
            }
        }
        else
        {
            g.setColour (p.textMuted);
            g.setFont (font (12.0f, false));
            g.drawText (TRANS ("Loading waveform..."), WF, juce::Justification::centred, false);
        }
        if (zone == waveformZone && L > 0.0 && hoverX >= 0)
        {
            const int h = WF.getHeight();
            if (h - 6 > 0)
            {
                g.setColour (atAlpha (p.textSecondary, 0x80));
                g.fillRect (hoverX, WF.getY() + 3, 1, h - 6);
            }
            // The bubble is 52 wide and stands 6 pixels to the right of the pointer, or to its
            // left when it would pass the edge. With the edge at 600, a pointer at 542 gives 548
            // to 600, and one at 543 gives 485 to 537.
            const int bx = hoverX + 58 <= WF.getRight() ? hoverX + 6 : hoverX - 58;
            const juce::Rectangle<int> bubble (bx, WF.getY() + 4, 52, 18);
            g.setColour (atAlpha (p.popupBg, 0xEB));
            g.fillRoundedRectangle (bubble.toFloat(), 4.0f);
            g.setColour (p.textPrimary);
            g.setFont (font (11.0f, true));
            const double at = WF.getWidth() > 0 ? (double) (hoverX - WF.getX()) / (double) WF.getWidth() * L : 0.0;
            g.drawText (formatTime (at), bubble, juce::Justification::centred, false);
        }
        g.setColour (p.textPrimary);
        g.fillRect (P - 1.0f, (float) WF.getY() + 2.0f, 2.0f, (float) WF.getHeight() - 4.0f);

        // 8. Play button.
        const bool playing = player.isPlaying();
        g.setColour (zone == playZone ? brightened (p.accentRed, 0.15f) : p.accentRed);
        g.fillEllipse (playButton.toFloat());
        auto glyph = playButton.toFloat().withSizeKeepingCentre (16.0f, 16.0f);
        // The triangle of the play glyph looks off centre when centred exactly, so it is moved one
        // pixel to the right.
        if (! playing)
            glyph = glyph.translated (1.0f, 0.0f);
        icon (g, playing ? StudioIcons::pause : StudioIcons::play, glyph, p.onAccent, 2.0f);

        // 9. Time readout.
        g.setColour (p.textPrimary);
        g.setFont (font (13.0f, true));
        // Using the longer of the two lengths shows the take's own length even while the player
        // reports 0.
        g.drawText (formatTime (position) + " / " + formatTime (juce::jmax (take->seconds, playerLength)), timeReadout,
                    juce::Justification::centredLeft, true);

        // 10. Volume row.
        const auto V = volumeRow;
        icon (g, StudioIcons::headphones, { (float) V.getX() + 1.0f, (float) V.getY() + (float) (V.getHeight() - 16) / 2.0f, 16.0f, 16.0f },
              p.accentBlue, 1.9f);
        g.setColour (p.textPrimary);
        g.setFont (font (12.5f, true));
        g.drawText (gainText (player.volumeDb.load()), V.getRight() - 54, V.getY(), 54, V.getHeight(),
                    juce::Justification::centredRight, false);
    }

    // 11. List header.
    juce::int64 total = 0;
    // Summed in 64 bits, since the sizes of many audio folders together can exceed the range of an
    // int.
    for (const auto& entry : entries)
        total += entry.bytes;
    auto header = TRANS ("RECENT RECORDINGS") + "  (" + juce::String ((int) entries.size()) + ")";
    if (! entries.empty())
        header << juce::String::fromUTF8 ("  \xc2\xb7  ") << juce::File::descriptionOfSizeInBytes (total);
    g.setColour (p.textMuted);
    g.setFont (font (11.5f, true));
    // Keeps the right 210 pixels of the header row free of text; a narrower row gives a width of
    // 0, not a negative one.
    g.drawText (header, listHeaderRow.withWidth (juce::jmax (listHeaderRow.getWidth(), 210) - 210),
                juce::Justification::centredLeft, true);

    // 12. The recordings folder button.
    button (folderButton, StudioIcons::folderOpen, TRANS ("Recordings folder"), zone == recordingsFolderZone, p.accentBlue, false);

    // 13. The empty list.
    if (entries.empty())
    {
        g.setColour (p.textMuted);
        g.setFont (font (12.5f, false));
        g.drawText (TRANS ("Your takes will appear here, newest first."), list.getBounds(), juce::Justification::centred, false);
    }
}

//==============================================================================
// One row of the list

void RecordingsBrowser::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool rowIsSelected)
{
    // Must stay ahead of the indexing below; a row number outside the list draws nothing.
    if (row < 0 || row >= (int) entries.size())
        return;
    const auto& p = lookAndFeel.getPalette();
    const auto& take = entries[(size_t) row];

    // 1. Card.
    const juce::Rectangle<float> card (2.0f, 3.0f, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h - 6));
    g.setColour (rowIsSelected ? atAlpha (p.accentRed, 0x1F) : atAlpha (p.comboBg, 0x8C));
    g.fillRoundedRectangle (card, 8.0f);
    if (rowIsSelected)
    {
        g.setColour (atAlpha (p.accentRed, 0xB2));
        g.drawRoundedRectangle (2.5f, 3.5f, (float) juce::jmax (0, w - 5), (float) juce::jmax (0, h - 7), 8.0f, 1.0f);
    }

    // 2. Marker.
    const int m = juce::jmin (juce::jmax (w - 4, 24) - 24, 18);
    // Only the selected row can show the playing icon, as the player is tied to the selected take
    // and not to a row.
    const bool playingHere = rowIsSelected && host->player().isPlaying();
    icon (g, playingHere ? StudioIcons::audioLines : StudioIcons::record,
          { 14.0f + (float) (m - 16) / 2.0f, 3.0f + (float) (h - 6 - 16) / 2.0f, 16.0f, 16.0f },
          rowIsSelected ? p.accentRed : p.textSecondary, 1.8f);

    // 3. Row buttons: Download, then Delete, at the right end.
    const int by = 3 + (h - 34) / 2;
    const bool hoveredRow = row == hoverRow;
    const int ids[2] = { StudioIcons::download, StudioIcons::trash };
    const juce::Colour tints[2] = { p.accentBlue, p.accentRed };
    for (int b = 0; b < 2; ++b)
    {
        // Download covers w - 68 to w - 40 and Delete w - 38 to w - 10. The index b equals the
        // code rowButtonAt gives for the same button, so positions and order must change there as
        // well.
        const int bx = b == 0 ? w - 68 : w - 38;
        juce::Colour colour = rowIsSelected ? p.textSecondary : atAlpha (p.textMuted, 0xB2);
        if (hoveredRow)
        {
            colour = p.textSecondary;
            if (hoverRowButton == b)
            {
                g.setColour (atAlpha (tints[b], 0x24));
                g.fillRoundedRectangle ((float) bx, (float) by, 28.0f, 28.0f, 7.0f);
                colour = tints[b];
            }
        }
        icon (g, ids[b], { (float) bx + 6.5f, (float) by + 6.5f, 15.0f, 15.0f }, colour, 1.8f);
    }

    // 4. The middle, cut from its right end.
    int left = juce::jmax (0, w - 76 - 42);
    int right = 42 + left;
    const int top = 3, height = juce::jmax (0, h - 6);
    // Cuts n pixels, or what is left, from the right end of the middle, so the order of the calls
    // is the layout from right to left. For a row 600 wide, the badge gets 494 to 524, the length
    // 424 to 494, the size 340 to 412 and the date 178 to 328.
    auto piece = [&] (int n)
    {
        const int taken = juce::jmin (n, left);
        left -= taken;
        right -= taken;
        return juce::Rectangle<int> (right, top, taken, height);
    };
    {
        const auto r = piece (30);
        const auto badge = r.withSizeKeepingCentre (24, 18);
        g.setColour (atAlpha (p.textMuted, 0x2E));
        g.fillRoundedRectangle (badge.toFloat(), 5.0f);
        g.setColour (p.textSecondary);
        g.setFont (font (10.5f, true));
        g.drawText (juce::String (take.files.size()), badge, juce::Justification::centred, true);
    }
    g.setColour (p.textSecondary);
    g.setFont (font (12.5f, true));
    g.drawText (formatTime (take.seconds), piece (70), juce::Justification::centredRight, true);
    // Called only for its effect on the remaining width; the discarded piece is the gap between
    // two columns.
    piece (12);
    g.setFont (font (12.0f, false));
    g.drawText (juce::File::descriptionOfSizeInBytes (take.bytes), piece (72), juce::Justification::centredRight, true);
    piece (12);
    g.drawText (formatCreated (take.created), piece (150), juce::Justification::centredRight, true);
    g.setColour (p.textPrimary);
    g.setFont (font (13.5f, rowIsSelected));
    // Has to come after the last cut, because the name gets whatever remains: 136 pixels in a row
    // 600 wide, and none at 464 or less.
    g.drawFittedText (take.name, { 42, top, left, height }, juce::Justification::centredLeft, 1, 1.0f);
}
