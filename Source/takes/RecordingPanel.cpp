/*
 * Drives the recording panel: a press starts or stops a take through the engine, and a timer at 30
 * Hz polls the recorder, watches the disk and repaints. Clicks and the timer both set the notice
 * with its text and end time, and paintStatus() turns it into the two status lines. resized()
 * places the fixed areas, but the "Open folder" link is placed by paintStatus(), because only some
 * notices show it. zoneAt() reads both kinds of area for hovering and clicks. `wasRecording` is
 * what the timer compares with the recorder, so code here that starts or stops a take updates it
 * too.
 */
#include "takes/RecordingPanel.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include <algorithm>
#include <cmath>

namespace
{
using Rect = juce::Rectangle<int>;

juce::Font fontOf (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// Takes the alpha as a byte from 0 to 255. The cast wraps a value outside that range, while
// recdraw::atAlpha() takes a fraction and clamps it.
juce::Colour alphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

// Draws one line of text left-aligned and vertically centred, with an ellipsis when it
// does not fit.
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Colour colour,
               float height, bool bold)
{
    g.setColour (colour);
    g.setFont (fontOf (height, bold));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void drawLine (juce::Graphics& g, const juce::String& text, Rect area, juce::Colour colour, float height, bool bold)
{
    drawLine (g, text, area.toFloat(), colour, height, bold);
}
}

// Divides each channel's distance from white by 1 + k, so for k of 0 or more a channel never
// passes 255. With k = 0.15 a channel of 100 is 155 from white, which becomes 134, and the result
// is 121. Alpha is kept.
juce::Colour recdraw::brightened (juce::Colour c, float k)
{
    auto lift = [k] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((float) (255 - v) / (1.0f + k))); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// Takes a fraction and clamps it, so a computed fade may go a little past either end: 0.2 gives
// 51, anything from 1 up gives 255.
juce::Colour recdraw::atAlpha (juce::Colour c, float a)
{
    const int byte = a <= 0.0f ? 0 : a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f);
    return c.withAlpha ((juce::uint8) byte);
}

//==============================================================================
// Formatters

juce::String RecordingPanel::formatBytes (juce::int64 bytes)
{
    // Units are powers of 1024 although the labels read GB and MB. 150.4 units print as "150 GB"
    // and 1.5 as "1.5 GB". A size just under one unit rounds up to "1024 MB".
    const double gib = (double) bytes / 1073741824.0;
    if (gib >= 100.0)
        return juce::String (juce::roundToInt (gib)) + " GB";
    if (gib >= 1.0)
        return juce::String (gib, 1) + " GB";
    return juce::String ((juce::int64) std::llround ((double) bytes / 1048576.0)) + " MB";
}

juce::String RecordingPanel::formatDuration (double seconds, bool showHours)
{
    // Held inside a range the integer arithmetic below can take (over 100 years); a
    // negative or NaN duration is none.
    constexpr double longest = 4.0e9;
    const auto whole = seconds > 0.0 ? (long long) std::min (seconds, longest) : 0LL;
    // Fractions of a second were cut, not rounded: 59.9 s shows "00:59". 3725 s is 1 h, 2 min and
    // 5 s and shows "01:02:05" even without `showHours`, since hours appear once there are any.
    const auto hours = whole / 3600, minutes = (whole % 3600) / 60, secs = whole % 60;

    if (showHours || hours > 0)
        return juce::String::formatted ("%02lld:%02lld:%02lld", hours, minutes, secs);
    return juce::String::formatted ("%02lld:%02lld", minutes, secs);
}

juce::String RecordingPanel::formatTimeLeft (double seconds)
{
    // The limit is 99 hours in seconds. Below it whole hours are rounded, so 5400 s reads "2 h";
    // below one hour it counts in minutes, so 3599 s reads "60 min".
    if (seconds >= 356400.0)
        return "99+ h";
    if (seconds >= 3600.0)
        return juce::String (std::llround (seconds / 3600.0)) + " h";
    const auto minutes = seconds > 0.0 ? std::llround (seconds / 60.0) : 0LL;   // NaN counts as none
    // Never less than one minute, so a full disk reads "1 min" here as well.
    return juce::String (std::max (1LL, minutes)) + " min";
}

//==============================================================================
RecordingPanel::RecordingPanel (std::unique_ptr<RecordingEngine> e, ModernLookAndFeel& laf)
    : engine (std::move (e)), lookAndFeel (laf), levelScratch (1024, 0.0f)
{
    // Starts from the recorder's real state, so that a take already running isn't seen as a change
    // by the first tick.
    wasRecording = engine->recorder().isRecording();
    // Measured before the timer starts, because a tick compares `freeBytes` with the limit that
    // stops a take.
    refreshDiskSpace();
    startTimerHz (30);
}

RecordingPanel::~RecordingPanel()
{
    stopTimer();
}

// Shares the width out from the left while the folder button keeps the right end; each piece takes
// at most what is left, so `rest` never goes below zero. With W = 500 the record slot ends at 100,
// the info area runs from 110 to 274, the levels from 282 to 460 and the folder button starts at
// 469.
void RecordingPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int slot = std::min (W, 100);
    recordButton = { (slot - 98) / 2, (H - 36) / 2, 98, 36 };
    int left = slot, rest = std::max (W - slot, 0);

    const int gap = std::min (rest, 10);
    left += gap;
    rest -= gap;

    const int folderSlot = std::min (rest, 32);
    // The right edge is taken before `rest` shrinks, as the folder button is placed back from it.
    const int right = left + rest;
    folderButton = { right - folderSlot + (folderSlot - 30) / 2, (H - 30) / 2, 30, 30 };
    rest -= folderSlot;
    rest -= std::min (rest, 8);

    // The status text gets at most half of what is left, so on a narrow panel the levels keep a
    // share.
    const int infoW = std::min (rest / 2, 164);
    infoArea = { left, 0, infoW, H };
    left += infoW;
    rest -= infoW;

    const int gap2 = std::min (rest, 8);
    left += gap2;
    rest -= gap2;
    levelArea = { left, 8, std::max (rest, 0), std::max (H - 16, 0) };
    // The old link place belongs to the old layout; it stays unclickable until paintStatus()
    // places it again.
    folderLink = {};
}

void RecordingPanel::refreshDiskSpace()
{
    freeBytes = engine->recorder().freeBytesFor (SessionRecorder::getDefaultRecordingsFolder());
    // Every query restarts the one-second wait in timerCallback(), including those made by a click
    // or a change of state.
    diskCheckedAtMs = uiclock::nowMs();
}

// Ends the take for a reason the user must read, so the notice stays 18 s, twice as long as the
// others. `text` may be empty for the disk-full notice, which paintStatus() words itself.
void RecordingPanel::stopForNotice (int kind, const juce::String& text, double now)
{
    engine->recorder().stop();
    // Set here so that the next tick doesn't handle this stop as a change made elsewhere.
    wasRecording = false;
    changedAtMs = now;
    notice = kind;
    noticeText = text;
    noticeUntilMs = now + 18000.0;
}

void RecordingPanel::timerCallback()
{
    const double now = uiclock::nowMs();
    auto& recorder = engine->recorder();
    const bool rec = recorder.isRecording();

    // Catches a take started or stopped by other code; mouseDown() and stopForNotice() update
    // `wasRecording` themselves.
    if (rec != wasRecording)
    {
        // The saved notice only fills an empty place, so it can't cover a message that is already
        // set.
        if (! rec && notice == noNotice)
        {
            notice = savedNotice;
            noticeUntilMs = now + 9000.0;
        }
        wasRecording = rec;
        changedAtMs = now;
        refreshDiskSpace();
    }
    if (now - diskCheckedAtMs > 1000.0)
        refreshDiskSpace();

    // A volume that cannot be queried reads as 0 bytes free and stops the take too.
    if (rec && freeBytes < stopBelowBytes)
        stopForNotice (diskFullNotice, {}, now);
    else if (rec)
        if (const auto error = recorder.getWriteError(); error.isNotEmpty())
            stopForNotice (writeFailedNotice, error, now);

    // Asks the recorder again, because `rec` was read before the checks above and they may have
    // stopped the take. A notice doesn't expire while a take runs.
    if (notice != noNotice && ! recorder.isRecording() && now > noticeUntilMs)
        notice = noNotice;
    // Repaints on every tick, changed or not: the pulse, the running time and the level bars all
    // move between ticks.
    repaint();
}

//==============================================================================
// Pointer

int RecordingPanel::zoneAt (juce::Point<int> p) const
{
    if (recordButton.contains (p))
        return 1;
    if (folderButton.contains (p))
        return 2;
    if (! folderLink.isEmpty() && folderLink.contains (p))
        return 3;
    return 0;
}

void RecordingPanel::mouseMove (const juce::MouseEvent& e)
{
    const int zone = zoneAt (e.getPosition());
    if (zone == hoverZone)
        return;
    hoverZone = zone;
    setMouseCursor (zone != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void RecordingPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone == 0)
        return;
    hoverZone = 0;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

// Acts on the press, not the release, so a take starts or stops without waiting for the button to
// come up.
void RecordingPanel::mouseDown (const juce::MouseEvent& e)
{
    const int zone = zoneAt (e.getPosition());
    if (zone == 1)
    {
        const double now = uiclock::nowMs();
        auto& recorder = engine->recorder();
        if (recorder.isRecording())
        {
            recorder.stop();
            notice = savedNotice;
        }
        else
        {
            juce::String error;
            // On failure `error` becomes the notice's text, which paintStatus() shows on the
            // second line and getTooltip() in full.
            if (engine->startRecording (error, SessionRecorder::getDefaultRecordingsFolder(), -1))
            {
                notice = noNotice;
            }
            else
            {
                notice = startFailedNotice;
                noticeText = error;
            }
        }
        // Read back from the recorder rather than assumed, so that it is right after a failed
        // start too and the next tick sees no change.
        wasRecording = recorder.isRecording();
        changedAtMs = now;
        // Set on every path; after a successful start there is no notice and the time has no
        // effect.
        noticeUntilMs = now + 9000.0;
        refreshDiskSpace();
        repaint();
    }
    else if (zone == 2 || zone == 3)
    {
        openFolder();
    }
}

void RecordingPanel::openFolder()
{
    const auto take = engine->recorder().getLastTake();
    // False when the last take names no file or its mix has since been moved or deleted; then the
    // recordings folder is opened instead.
    if (take.mix.existsAsFile())
    {
        platform::revealFile (take.mix);
        return;
    }
    const auto folder = SessionRecorder::getDefaultRecordingsFolder();
    // Before the first take the folder may not exist yet. It is tested again below, so if it can't
    // be made nothing is opened.
    if (! folder.isDirectory())
        folder.createDirectory();
    if (folder.isDirectory())
        platform::openFolder (folder);
}

juce::String RecordingPanel::getTooltip()
{
    // The error texts are longer than their line: the whole text shows over the status.
    const auto pointer = getMouseXYRelative();
    // Only these two notices carry a text from the recorder or engine. While a take runs the same
    // area shows its progress, so there is no tooltip then.
    const bool showing = notice == startFailedNotice || notice == writeFailedNotice;
    if (showing && ! engine->recorder().isRecording() && infoArea.contains (pointer))
        return noticeText;
    return {};
}

//==============================================================================
// Painting

void RecordingPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const double now = uiclock::nowMs();
    const bool rec = engine->recorder().isRecording();
    // Swings between 0 and 1 about every 1.4 s (2 pi / 0.0045 ms). The remainder is taken before
    // the sine, so the argument stays below one turn however large the clock value is.
    const double pulse = 0.5 + 0.5 * std::sin (std::fmod (0.0045 * now, juce::MathConstants<double>::twoPi));
    const float pf = (float) pulse;

    // The glow around a recording panel fades in over 260 ms.
    if (rec)
    {
        const double t = (now - changedAtMs) / 260.0;
        // An ease-out curve: after 130 ms t and u are 0.5 and e is 1 - 0.125 = 0.875, so most of
        // the glow comes early. A start time ahead of the clock counts as not begun.
        const double u = t < 0.0 ? 1.0 : 1.0 - std::min (t, 1.0);
        const float e = (float) (1.0 - u * u * u);
        const auto area = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (recdraw::atAlpha (p.accentRed, (p.dark ? 0.10f : 0.06f) * e));
        g.fillRoundedRectangle (area, 10.0f);
        g.setColour (recdraw::atAlpha (p.accentRed, (0.25f + 0.35f * pf) * e));
        g.drawRoundedRectangle (area, 10.0f, 1.2f);
    }

    // The record button.
    {
        const auto b = recordButton.toFloat();
        const float r = b.getHeight() / 2.0f, cy = b.getCentreY();
        const bool hot = hoverZone == 1;
        if (rec)
        {
            // The halo breathes between 3 and 5 px outside the button in step with its alpha. It
            // is drawn first so that the button covers its middle.
            const float grow = 3.0f + 2.0f * pf;
            g.setColour (recdraw::atAlpha (p.accentRed, 0.18f + 0.18f * pf));
            g.fillRoundedRectangle (b.expanded (grow), r + 3.0f);
            g.setColour (hot ? recdraw::brightened (p.accentRed, 0.15f) : p.accentRed);
            g.fillRoundedRectangle (b, r);
            g.setColour (p.onAccent);
            g.fillRoundedRectangle (b.getX() + 16.0f, cy - 5.5f, 11.0f, 11.0f, 2.0f);
        }
        else
        {
            g.setColour (hot ? alphaByte (p.accentRed, 0x24) : p.comboBg);
            g.fillRoundedRectangle (b, r);
            g.setColour (alphaByte (p.accentRed, hot ? 0xE6 : 0x8C));
            g.drawRoundedRectangle (b.reduced (0.6f), r, 1.4f);
            g.setColour (p.accentRed);
            g.fillEllipse (b.getX() + 15.0f, cy - 6.0f, 12.0f, 12.0f);
        }
        // The square (16 + 11) and the dot (15 + 12) both end 27 px in, so a label at 34 px keeps
        // the same gap and doesn't shift when the button changes state.
        const Rect label (recordButton.getX() + 34, recordButton.getY(), std::max (recordButton.getWidth() - 34, 0),
                          recordButton.getHeight());
        drawLine (g, rec ? TRANS ("Stop") : TRANS ("Record"), label, rec ? p.onAccent : p.textPrimary, 13.0f, true);
    }

    paintStatus (g, rec, pulse);
    paintLevels (g, rec);

    // The folder button.
    {
        const bool hot = hoverZone == 2;
        const auto b = folderButton.toFloat();
        g.setColour (hot ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (b, 8.0f);
        g.setColour (hot ? alphaByte (p.accentBlue, 0x99) : p.comboBorder);
        g.drawRoundedRectangle (b.reduced (0.5f), 8.0f, 1.0f);

        const auto c = b.getCentre();
        juce::Path folder;
        // The points are offsets from the button's centre: the raised tab is at the top left and
        // the whole outline is 16 by 11 px.
        folder.startNewSubPath (c + juce::Point<float> (-8.0f, -5.0f));
        for (auto [dx, dy] : { std::pair (-3.0f, -5.0f), std::pair (-1.5f, -3.0f), std::pair (8.0f, -3.0f),
                               std::pair (8.0f, 6.0f), std::pair (-8.0f, 6.0f) })
            folder.lineTo (c + juce::Point<float> (dx, dy));
        folder.closeSubPath();
        g.setColour (hot ? p.accentBlue : p.textSecondary);
        g.strokePath (folder, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Besides drawing, this sets `folderLink`, which zoneAt() uses for clicks, so what is clickable
// follows the last paint.
void RecordingPanel::paintStatus (juce::Graphics& g, bool rec, double pulse)
{
    const auto& p = lookAndFeel.getPalette();
    auto& recorder = engine->recorder();
    const int x = infoArea.getX(), y = infoArea.getY(), w = infoArea.getWidth(), h = infoArea.getHeight();
    const Rect line1 (x, y + 3, w, std::max (h / 2 - 3, 0));
    // Takes the odd pixel of an odd height, so the two lines meet without a gap or overlap.
    const Rect line2 (x, y + h / 2, w, std::max (h - h / 2 - 3, 0));
    const float cy1 = line1.toFloat().getCentreY();

    const juce::int64 free = std::max<juce::int64> (freeBytes, 0);
    const double rate = engine->sampleRate();
    // An estimate of 15 bytes for each sample frame, at 48000 Hz when the engine gives no rate.
    // That is 720000 bytes a second, so 1073741824 free bytes read "25 min".
    const double bytesPerSecond = (rate > 0.0 ? rate : 48000.0) * 3.0 * 5.0;
    const auto size = formatBytes (free);
    const auto timeLeft = formatTimeLeft ((double) free / bytesPerSecond);
    // Emptied on every paint, so the link can be clicked only while one of the notices below draws
    // it.
    folderLink = {};

    // Unlike drawLine(), this may squeeze the letters a little before it cuts the text, which
    // suits the longer second lines.
    auto fitted = [&g] (const juce::String& text, Rect area, juce::Colour colour, float height, bool bold)
    {
        g.setColour (colour);
        g.setFont (fontOf (height, bold));
        g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
    };
    auto link = [&]
    {
        const auto text = TRANS ("Open folder");
        const int tw = ModernLookAndFeel::textWidth (text, 10.5f, true);
        // 2 px wider than the text so that rounding doesn't cut it, but never wider than the line.
        folderLink = { line2.getX(), line2.getY(), std::max (std::min (tw + 2, line2.getWidth()), 0), line2.getHeight() };
        const auto colour = hoverZone == 3 ? p.accentBlue : p.accentCyan;
        drawLine (g, text, folderLink, colour, 10.5f, true);
        g.setColour (colour);
        g.fillRect ((float) folderLink.getX(), (float) (folderLink.getY() + folderLink.getHeight() / 2 + 6), (float) tw, 1.0f);
    };

    if (rec)
    {
        g.setColour (recdraw::atAlpha (p.accentRed, 0.35f + 0.65f * (float) pulse));
        g.fillEllipse ((float) x, cy1 - 4.5f, 9.0f, 9.0f);
        const auto label = TRANS ("Recording");
        drawLine (g, label, line1.withTrimmedLeft (15), p.accentRed, 12.5f, true);
        const auto seconds = std::max (0.0, recorder.getRecordedSeconds());
        // Starts 7 px after the label: 15 px of indent for the dot, the label's measured width,
        // then the gap. A translated label therefore moves the time along.
        drawLine (g, formatDuration (seconds, true), line1.withTrimmedLeft (22 + ModernLookAndFeel::textWidth (label, 12.5f, true)),
                  p.textPrimary, 14.5f, true);

        // Lost audio outranks low space, as only one message fits. The space limit lies one byte
        // below 2147483648, so exactly that much is not yet low, the same boundary as in the ready
        // state below.
        if (recorder.getDroppedSamples() > 0)
            fitted (TRANS ("Disk too slow - some audio was lost"), line2, p.accentAmber, 10.5f, true);
        else if (freeBytes <= 2147483647)
            fitted (TRANS ("Low disk space: %size% left").replace ("%size%", size), line2, p.accentAmber, 10.5f, true);
        else
            fitted (TRANS ("%size% free - about %time% left").replace ("%size%", size).replace ("%time%", timeLeft),
                    line2, p.textSecondary, 10.5f, false);
        // Returns before the notices, so a running take hides any that is still set and leaves the
        // link empty.
        return;
    }

    switch (notice)
    {
        case diskFullNotice:
            drawLine (g, TRANS ("Stopped: disk almost full"), line1, p.accentAmber, 12.5f, true);
            link();
            break;
        case writeFailedNotice:
            drawLine (g, noticeText, line1, p.accentAmber, 12.5f, true);
            link();
            break;
        case startFailedNotice:
            drawLine (g, TRANS ("Can't start recording"), line1, p.accentRed, 12.5f, true);
            // The second line holds the reason here, so this notice has no room for the link.
            fitted (noticeText, line2, p.textSecondary, 10.5f, false);
            break;
        case savedNotice:
        {
            const float cx = (float) x + 6.0f;
            g.setColour (p.accentGreen);
            g.fillEllipse ((float) x, cy1 - 6.0f, 12.0f, 12.0f);
            juce::Path tick;
            tick.startNewSubPath (cx - 3.0f, cy1 + 0.2f);
            tick.lineTo (cx - 0.8f, cy1 + 2.4f);
            tick.lineTo (cx + 3.2f, cy1 - 2.4f);
            g.setColour (p.onAccent);
            g.strokePath (tick, juce::PathStrokeType (1.6f));
            // The length is read from the recorder at each paint, not kept with the notice. Hours
            // show only when there are some: 205 s reads "Saved 03:25".
            const auto text = TRANS ("Saved %duration%").replace ("%duration%", formatDuration (recorder.getLastTake().seconds, false));
            drawLine (g, text, line1.withTrimmedLeft (18), p.textPrimary, 12.5f, true);
            link();
            break;
        }
        default:
            drawLine (g, TRANS ("Ready to record"), line1, p.textPrimary, 12.5f, true);
            fitted (TRANS ("%size% free - about %time% of recording").replace ("%size%", size).replace ("%time%", timeLeft),
                    line2, freeBytes >= 2147483648LL ? p.textSecondary : p.accentAmber, 10.5f, false);
            break;
    }
}

void RecordingPanel::paintLevels (juce::Graphics& g, bool rec)
{
    // Too narrow for even a few bars, so not even the frame is drawn.
    if (levelArea.getWidth() < 20)
        return;
    const auto& p = lookAndFeel.getPalette();
    const int x = levelArea.getX(), y = levelArea.getY(), w = levelArea.getWidth(), h = levelArea.getHeight();
    const auto area = levelArea.toFloat();
    g.setColour (p.cardBgBottom);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    const int iw = std::max (w - 12, 0);
    const int n = std::max (1, iw / 3);
    // Each bar covers 3 values and 3 px. A width of 200 gives iw = 188, n = 62 and k = m = 186. A
    // width of 1200 needs k = 1188 values but `m` stops at the 1024 that the scratch buffer holds.
    const int k = 3 * n, m = std::min (k, 1024);
    const float half = (float) (std::max (h - 8, 0) / 2);
    const float c = (float) (y + 4) + half;
    engine->copyLevels (levelScratch.data(), m);

    g.setColour (p.cardBorder);
    g.fillRect ((float) (x + 6), c - 0.5f, (float) iw, 1.0f);

    for (int j = 0; j < n; ++j)
    {
        float peak = 0.0f;
        // Lines the values up at the right: the last bar always ends at index m - 1. When k is
        // larger than m the first indexes are negative and skipped, so with k = 1188 the 54
        // leftmost bars stay empty.
        for (int i = m - k + 3 * j; i <= m - k + 3 * j + 2; ++i)
            if (i >= 0)
                peak = std::max (peak, levelScratch[(size_t) i]);
        // Maps -48 dB to 0 and 0 dB to 1: a peak of 0.1 is -20 dB and gives 28 / 48, about 0.58.
        // Zero is handled apart because its logarithm has no finite value.
        const float level = peak <= 0.0f ? 0.0f
                                         : juce::jlimit (0.0f, 1.0f, (std::max (20.0f * std::log10 (peak), -60.0f) + 48.0f) / 48.0f);
        const float bh = level * half;
        // A bar under half a pixel is left out, so silence shows only the centre line.
        if (bh < 0.5f)
            continue;
        // Rises from 0 at the left towards 1 at the right, so the bars fade out to the left; when
        // idle they stay fainter throughout.
        const float share = (float) j / (float) n;
        const float alpha = rec ? 0.35f + 0.65f * share : 0.18f + 0.30f * share;
        // Amber marks a peak within about 0.3 dB of full scale, and only while recording.
        const auto colour = rec ? (peak > 0.97f ? p.accentAmber : p.accentRed) : p.textMuted;
        g.setColour (recdraw::atAlpha (colour, alpha));
        g.fillRoundedRectangle ((float) (x + 6 + 3 * j), c - bh, 2.0f, 2.0f * bh, 1.0f);
    }
}
