// The take's length and kept range, play and pause through the take player, the end of
// playback at the out point or the selection's end, the zoomed view with its paging, the
// mapping between time and x, and the time texts.
#include "takes/editor/TakeEditor.h"

#include <cmath>

namespace
{
// The smallest zoomed span (the whole take when it is shorter).
constexpr double minViewSpan = 0.25;
// A start this close to the end of the kept range goes back to its beginning.
constexpr double restartMargin = 0.05;
// Paging puts the playhead this far into the new view.
constexpr double pageLead = 0.05;

// The span clamped to what a view of a take of `len` seconds may show.
double clampSpan (double span, double len)
{
    return juce::jlimit (juce::jmin (len, minViewSpan), len, span);
}
} // namespace

juce::String formatTime (double seconds, bool tenths)
{
    const double t = std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
    const auto whole = (juce::int64) std::floor (t);
    const int hours = (int) (whole / 3600), minutes = (int) ((whole / 60) % 60), secs = (int) (whole % 60);

    auto text = whole >= 3600 ? juce::String::formatted ("%d:%02d:%02d", hours, minutes, secs)
                              : juce::String::formatted ("%02d:%02d", (int) (whole / 60), secs);
    if (tenths)
    {
        // A hair added so that a time such as 2.3 s, stored as 2.2999…, still reads ".3".
        const int digit = juce::jlimit (0, 9, (int) ((t - (double) whole) * 10.0 + 1.0e-6));
        text << "." << digit;
    }
    return text;
}

double TakeEditor::length() const
{
    if (analysis != nullptr)
        return analysis->sampleRate > 0.0 ? (double) analysis->lengthSamples / analysis->sampleRate : 0.0;
    if (! thumbnails.isEmpty())
        return juce::jmax (0.0, thumbnails.getFirst()->getTotalLength());
    return 0.0;
}

double TakeEditor::keptIn() const
{
    return juce::jlimit (0.0, length(), edit.in);
}

double TakeEditor::keptOut() const
{
    const double len = length();
    return edit.out > edit.in ? juce::jlimit (keptIn(), len, edit.out) : len;
}

double TakeEditor::visibleSpan() const
{
    const double len = length();
    return viewSpan > 0.0 && viewSpan < len ? viewSpan : len;
}

double TakeEditor::playhead() const
{
    auto& player = processor.player();
    return player.loadedPath.isNotEmpty() ? player.getPositionSeconds() : 0.0;
}

void TakeEditor::togglePlay()
{
    auto& player = processor.player();
    if (analysis == nullptr || player.loadedPath.isEmpty() || exporting)
        return;

    const bool playing = player.isPlaying();
    if (! playing && processor.recorder().isRecording())
    {
        toast (0, TRANS ("Recording"), TRANS ("Recording: stop it to listen to a take"), 3000);
        return;
    }

    if (playing || playWhenRendered)
    {
        // A press while a play waits for the render cancels that play.
        if (playing)
            player.pause();
        playWhenRendered = false;
    }
    else
    {
        if (hasSelection())
        {
            player.setPosition (selStart);
            stopAtSelectionEnd = true;
        }
        else
        {
            stopAtSelectionEnd = false;
            const double p = player.getPositionSeconds();
            if (p < keptIn() || p >= keptOut() - restartMargin)
                player.setPosition (keptIn());
        }

        if (! deferPlayUntilRendered())
            player.play();
    }
    repaint();
}

bool TakeEditor::deferPlayUntilRendered()
{
    if (! proBusy())
        return false;
    playWhenRendered = true;
    renderNow = true;
    updateProRender();
    return proBusy();
}

bool TakeEditor::proBusy() const
{
    if (hasDry())
    {
        const auto key = renderKey();
        if (key != renderedKey && key != renderFailedKey)
            return true;
    }
    return musicBusy();
}

void TakeEditor::setView (double start, double span)
{
    const double len = length();
    if (! (len > 0.0) || ! std::isfinite (start) || ! std::isfinite (span))
        return;

    const double s = clampSpan (span, len);
    viewSpan = s >= len - 1.0e-9 ? 0.0 : s;
    viewStart = viewSpan > 0.0 ? juce::jlimit (0.0, len - viewSpan, start) : 0.0;
    repaint();
}

void TakeEditor::zoomAround (double time, double factor)
{
    const double s = visibleSpan();
    if (! (s > 0.0) || ! std::isfinite (time) || ! std::isfinite (factor) || ! (factor > 0.0))
        return;

    const double len = length();
    const double newSpan = clampSpan (s / factor, len);
    const double oldStart = viewStart;
    viewSpan = newSpan >= len - 1.0e-9 ? 0.0 : newSpan;
    // The time under the anchor keeps its place on screen.
    viewStart = viewSpan > 0.0 ? juce::jlimit (0.0, len - newSpan, time - (time - oldStart) / s * newSpan) : 0.0;
    repaint();
}

float TakeEditor::secondsToX (double seconds) const
{
    const double len = length();
    if (! (len > 0.0))
        return (float) waveArea.getX();
    return (float) (waveArea.getX() + waveArea.getWidth() * (seconds - viewStart) / visibleSpan());
}

double TakeEditor::timeAtX (int x) const
{
    const double len = length();
    if (! (len > 0.0) || waveArea.getWidth() < 1)
        return 0.0;
    const double span = viewSpan > 0.0 && viewSpan < len ? viewSpan : len;
    return juce::jlimit (0.0, len, viewStart + (double) (x - waveArea.getX()) / waveArea.getWidth() * span);
}

void TakeEditor::followPlayback()
{
    auto& player = processor.player();
    if (analysis == nullptr || ! player.isPlaying())
        return;

    const double p = player.getPositionSeconds();
    if (stopAtSelectionEnd && hasSelection() && p >= selEnd)
    {
        player.pause();
        player.setPosition (selStart);
    }
    else if (p >= keptOut())
    {
        player.pause();
        player.setPosition (keptIn());
    }

    // Page the view to where the playhead is now (after a stop above, where it went back to).
    if (viewSpan > 0.0 && dragMode == None)
    {
        const double now = playhead();
        if (now < viewStart || now > viewStart + viewSpan)
            setView (now - pageLead * viewSpan, viewSpan);
    }
}
