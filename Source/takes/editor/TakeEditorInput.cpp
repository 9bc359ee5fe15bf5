// The take editor's mouse and keys: one hit test over the rectangles it draws itself,
// the press of each target, the drags that follow a press, the double-click on a
// silenced stretch, the wheel, the trackpad pinch and the keyboard.
#include "takes/editor/TakeEditor.h"
#include "ui/StudioToast.h"

#include <cmath>

namespace
{
// Moves a zoomed view to a new start, keeping its span within the take's limits.
void slideView (TakeEditor& editor, double newStart)
{
    const double len = editor.length();
    if (len <= 0.0)
        return;
    double span = 0.0;
    if (editor.viewSpan > 0.0)
    {
        span = juce::jlimit (juce::jmin (0.25, len), len, editor.viewSpan);
        if (std::abs (span - len) <= 1.0e-9)
            span = 0.0;
    }
    editor.viewSpan = span;
    editor.viewStart = span > 0.0 ? juce::jlimit (0.0, len - span, newStart) : 0.0;
    editor.repaint();
}

// After the kept range changed, the fades are kept inside it, the fade-in first.
void clampFadesToKept (TakeEditor& editor)
{
    const double range = editor.keptOut() - editor.keptIn();
    editor.edit.fadeIn = juce::jmin (editor.edit.fadeIn, range);
    editor.edit.fadeOut = juce::jmin (editor.edit.fadeOut, range - editor.edit.fadeIn);
}

// The in point moved to `t`, never closer than the shortest kept range to the out
// point; an open end becomes the explicit end it stood for.
void moveInPoint (TakeEditor& editor, double t)
{
    const double out = editor.keptOut();
    editor.edit.in = t < 0.0 ? 0.0 : juce::jmax (0.0, juce::jmin (t, out - TakeEditor::minKept));
    editor.edit.out = out;
}

// The out point moved to `t`, at least the shortest kept range after the in point and
// never past the end of the take.
void moveOutPoint (TakeEditor& editor, double t)
{
    editor.edit.out = juce::jmin (editor.length(), juce::jmax (editor.keptIn() + TakeEditor::minKept, t));
}

void seekPlayer (TakeEditor& editor, double seconds)
{
    editor.processor.player().setPosition (seconds);
}

bool playerHasTake (TakeEditor& editor)
{
    return editor.processor.player().loadedPath.isNotEmpty();
}
} // namespace

//==============================================================================
// Hit testing and hover

int TakeEditor::hitAt (juce::Point<int> point) const
{
    const double len = length();

    // The header, the tabs, the transport and the view controls answer at any time.
    if (backButton.contains (point))
        return Back;
    for (int i = 0; i < (int) tabRects.size(); ++i)
        if (tabRects[(size_t) i].contains (point))
            return TabWaveform + i;
    const std::pair<const juce::Rectangle<int>*, int> header[] = {
        { &autoTidyButton, AutoTidy }, { &cleanNoiseButton, CleanNoise }, { &resetButton, Reset }, { &playButton, Play },
        { &undoButton, Undo },         { &redoButton, Redo },             { &zoomInButton, ZoomIn }, { &zoomOutButton, ZoomOut },
        { &zoomFitButton, ZoomFit }
    };
    for (const auto& [rect, target] : header)
        if (rect->contains (point))
            return target;
    if (len > 0.0 && overviewStrip.contains (point))
        return Overview;

    // While an export runs only its Cancel button answers below the header.
    if (exporting)
        return cancelExportButton.contains (point) ? CancelExport : None;

    if (exportButton.contains (point))
        return Export;
    if (videoButton.contains (point))
        return Video;
    if (formatButton.contains (point))
        return Format;

    // The loudness row, the line rows and the waveform belong to the Waveform tab.
    if (tab != 0)
        return None;
    if (targetButton.contains (point))
        return Target;
    if (normalizeButton.contains (point))
        return Normalize;
    // A mute button counts only for a line the take has on disk now, whatever is laid out.
    for (int i = 0; i < 2; ++i)
        if (muteButtons[(size_t) i].contains (point) && stems.line (i).existsAsFile())
            return MuteLine0 + i;

    if (! waveArea.contains (point) || len <= 0.0)
        return None;

    // The handles are found by distance; the fade knobs sit on the in and out lines'
    // tops and come first so that a short fade can still be grabbed.
    const auto x = (float) point.x;
    const auto knobY = (float) (waveArea.getY() + 10);
    const auto nearKnob = [&] (double seconds)
    {
        return juce::Point<float> (secondsToX (seconds), knobY).getDistanceFrom (point.toFloat()) <= 9.0f;
    };
    const double in = keptIn(), out = keptOut();
    if (nearKnob (in + edit.fadeIn))
        return FadeInHandle;
    if (nearKnob (out - edit.fadeOut))
        return FadeOutHandle;
    if (std::abs (x - secondsToX (in)) <= 8.0f)
        return InHandle;
    if (std::abs (x - secondsToX (out)) <= 8.0f)
        return OutHandle;
    if (silenceActionRect().contains (point))
        return SilenceAction;
    if (regionActionRect().contains (point))
        return RegionAction;
    if (compActionRect().contains (point))
        return CompAction;
    if (hasSelection())
    {
        if (std::abs (x - secondsToX (selStart)) <= 5.0f)
            return SelStartEdge;
        if (std::abs (x - secondsToX (selEnd)) <= 5.0f)
            return SelEndEdge;
    }
    return Wave;
}

juce::MouseCursor TakeEditor::cursorFor (int target)
{
    switch (target)
    {
        case InHandle:
        case OutHandle:
        case FadeInHandle:
        case FadeOutHandle:
        case SelStartEdge:
        case SelEndEdge:
            return juce::MouseCursor::LeftRightResizeCursor;
        case Wave:
            return juce::MouseCursor::IBeamCursor;
        case Overview:
            return juce::MouseCursor::DraggingHandCursor;
        default:
            break;
    }
    return target > None && target <= RegionAction ? juce::MouseCursor (juce::MouseCursor::PointingHandCursor)
                                                   : juce::MouseCursor();
}

void TakeEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto point = e.getEventRelativeTo (this).getPosition();
    const int target = hitAt (point);
    const int x = target == Wave ? point.x : -1;
    if (target == hoverTarget && x == hoverX)
        return;
    hoverTarget = target;
    hoverX = x;
    setMouseCursor (cursorFor (target));
    // The whole editor: the waveform's time readout follows the mouse.
    repaint();
}

void TakeEditor::mouseExit (const juce::MouseEvent&)
{
    hoverTarget = None;
    hoverX = -1;
    repaint();
}

//==============================================================================
// Presses

void TakeEditor::mouseDown (const juce::MouseEvent& e)
{
    // The keys work after any click, whatever was focused before.
    if (isShowing())
        grabKeyboardFocus();

    const auto point = e.getEventRelativeTo (this).getPosition();
    // A toast shown over the editor takes the press first.
    if (StudioToast::handleMouseDown (point, this))
    {
        repaint();
        return;
    }
    const int target = hitAt (point);
    switch (target)
    {
        case Back: backToList(); break;
        case AutoTidy: autoTidy(); break;
        case Reset: resetEdit(); break;
        case Play: togglePlay(); break;
        case Wave:
            dragMode = Wave;
            dragStartTime = timeAtX (point.x);
            dragStartX = point.x;
            dragMoved = false;
            break;
        case InHandle:
        case OutHandle:
        case FadeInHandle:
        case FadeOutHandle:
            // One undo step covers the whole drag.
            pushUndo();
            dragMode = target;
            break;
        case SelStartEdge:
        case SelEndEdge:
            // The selection is not part of the edit: no undo step.
            dragMode = target;
            break;
        case MuteLine0:
        case MuteLine1:
        {
            pushUndo();
            auto& muted = edit.lineMuted[target == MuteLine0 ? 0 : 1];
            muted = ! muted;
            editChanged();
            break;
        }
        case Normalize:
            pushUndo();
            edit.normalize = ! edit.normalize;
            editChanged();
            break;
        case Target: showTargetMenu(); break;
        case Format: showFormatMenu(); break;
        case Export:
            if (proBusy())
                toast (0, TRANS ("Edited voice"), TRANS ("The edited voice is still being rendered. Export once it is ready."), 3500);
            else if (voiceRenderFailed() || musicRenderFailed())
                showRenderFailedMenu (false);
            else
                exportTake();
            break;
        case Video:
            if (proBusy())
                toast (0, TRANS ("Edited voice"),
                       TRANS ("The edited voice is still being rendered. Make the video once it is ready."), 3500);
            else if (voiceRenderFailed() || musicRenderFailed())
                showRenderFailedMenu (true);
            else
                openVideoMaker();
            break;
        case CancelExport:
            if (jobCancel != nullptr)
                jobCancel->store (true);
            break;
        case SilenceAction: toggleSilence(); break;
        case CompAction: showCompMenu(); break;
        case CleanNoise: cleanNoise(); break;
        case Overview:
        {
            const double len = length();
            const double t = (double) (point.x - overviewStrip.getX()) / (double) juce::jmax (1, overviewStrip.getWidth()) * len;
            if (viewSpan > 0.0)
            {
                // A press outside the shown stretch brings it there first; the drag
                // then moves the view with the press point held under the mouse.
                if (t < viewStart || t > viewStart + viewSpan)
                    setView (t - viewSpan / 2.0, viewSpan);
                dragOffset = t - viewStart;
                dragMode = Overview;
            }
            else
            {
                seekPlayer (*this, t);
                repaint();
            }
            break;
        }
        case ZoomIn: zoomAround (viewStart + visibleSpan() / 2.0, 2.0); break;
        case ZoomOut: zoomAround (viewStart + visibleSpan() / 2.0, 0.5); break;
        case ZoomFit:
            if (length() > 0.0)
            {
                viewSpan = 0.0;
                viewStart = 0.0;
                repaint();
            }
            break;
        case Undo: undo(); break;
        case Redo: redo(); break;
        case TabWaveform:
        case TabPitch:
        case TabVoice:
        case TabSongColour: selectTab (target - TabWaveform); break;
        case RegionAction: openRegionEditor(); break;
        default: break;
    }
}

void TakeEditor::selectTab (int newTab)
{
    if (newTab == tab || newTab < 0 || newTab > 3)
        return;
    tab = newTab;
    stopAtSelectionEnd = false;
    selStart = selEnd = 0.0;
    repaint();
    hoverTarget = None;
    hoverX = -1;
    // The frame may give the new tab another size; the content is laid out again either way.
    layoutSize();
    resized();
    if (tab == 1)
    {
        startPitchAnalysis();
        if (pitchView != nullptr && pitchView->isShowing())
            pitchView->grabKeyboardFocus();
    }
    repaint();
}

//==============================================================================
// Drags and the release

void TakeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == None)
        return;
    const int x = e.getEventRelativeTo (this).getPosition().x;
    const double t = timeAtX (x);
    const double in = keptIn(), out = keptOut(), range = out - in;

    switch (dragMode)
    {
        case Wave:
            // A little jitter keeps a click a click.
            if (! dragMoved && std::abs (x - dragStartX) < 4)
                return;
            dragMoved = true;
            stopAtSelectionEnd = false;
            selStart = juce::jmin (t, dragStartTime);
            selEnd = juce::jmax (t, dragStartTime);
            repaint();
            return;
        case InHandle: moveInPoint (*this, t); break;
        case OutHandle: moveOutPoint (*this, t); break;
        case FadeInHandle: edit.fadeIn = juce::jlimit (0.0, juce::jmax (0.0, range - edit.fadeOut), t - in); break;
        case FadeOutHandle: edit.fadeOut = juce::jlimit (0.0, juce::jmax (0.0, range - edit.fadeIn), out - t); break;
        case SelStartEdge:
        case SelEndEdge:
        {
            // An edge dragged past the other one becomes that one.
            const double fixed = dragMode == SelStartEdge ? selEnd : selStart;
            selStart = juce::jmin (t, fixed);
            selEnd = juce::jmax (t, fixed);
            dragMode = t < fixed ? SelStartEdge : SelEndEdge;
            repaint();
            return;
        }
        case Overview:
            if (length() > 0.0)
                slideView (*this, (double) (x - overviewStrip.getX()) / (double) juce::jmax (1, overviewStrip.getWidth())
                                          * length()
                                      - dragOffset);
            return;
        default:
            return;
    }

    // The kept range or a fade changed: keep the fades inside the range and let the
    // player hear the new range at once.
    clampFadesToKept (*this);
    editChanged();
}

void TakeEditor::mouseUp (const juce::MouseEvent& e)
{
    if (dragMode == InHandle)
    {
        // Playback starts at the new beginning.
        seekPlayer (*this, juce::jlimit (0.0, juce::jmax (0.0, length()), edit.in));
    }
    else if (dragMode == Wave)
    {
        if (dragMoved && hasSelection())
        {
            seekPlayer (*this, selStart);
        }
        else
        {
            stopAtSelectionEnd = false;
            selStart = selEnd = 0.0;
            if (! dragMoved)
            {
                repaint();
                if (playerHasTake (*this))
                    seekPlayer (*this, timeAtX (e.getEventRelativeTo (this).getPosition().x));
            }
        }
    }
    dragMode = None;
    repaint();
}

void TakeEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto point = e.getEventRelativeTo (this).getPosition();
    if (hitAt (point) != Wave)
        return;
    const double t = timeAtX (point.x);
    const double len = length();
    for (const auto& span : edit.silences)
    {
        // The end of a silenced stretch belongs to what follows it.
        if (span.start <= t && t < span.end)
        {
            selStart = juce::jlimit (0.0, len, juce::jmin (span.start, span.end));
            selEnd = juce::jlimit (0.0, len, juce::jmax (span.start, span.end));
            stopAtSelectionEnd = false;
            if (playerHasTake (*this))
                seekPlayer (*this, selStart);
            repaint();
            return;
        }
    }
}

//==============================================================================
// Wheel and pinch

void TakeEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto point = e.getEventRelativeTo (this).position.roundToInt();
    const bool overWave = waveArea.contains (point);
    if (length() <= 0.0 || (! overWave && ! overviewStrip.contains (point)))
    {
        // Not ours: the enclosing view may scroll.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        const double d = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
        const double anchor = overWave ? timeAtX (point.x) : viewStart + visibleSpan() / 2.0;
        zoomAround (anchor, std::pow (2.0, 2.0 * d));
        return;
    }

    // An unzoomed view has nothing to scroll, and the event stays here so that the
    // dialog around the editor does not scroll either.
    if (viewSpan <= 0.0)
        return;
    const double d = std::abs (wheel.deltaY) < std::abs (wheel.deltaX) ? wheel.deltaX : wheel.deltaY;
    // Trackpad momentum scrolls half as far.
    const double k = wheel.isInertial ? 0.5 : 1.0;
    slideView (*this, viewStart - viewSpan * d * k);
}

void TakeEditor::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    if (! (scaleFactor > 0.0f) || ! std::isfinite (scaleFactor) || length() <= 0.0)
        return;
    const auto point = e.getEventRelativeTo (this).position.roundToInt();
    const double anchor = waveArea.contains (point) ? timeAtX (point.x) : viewStart + visibleSpan() / 2.0;
    zoomAround (anchor, scaleFactor);
}

//==============================================================================
// Keys

bool TakeEditor::keyPressed (const juce::KeyPress& key)
{
    const int mods = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    const bool noModifier = mods == 0;
    // Ctrl on Linux: the command modifier alone, or with Shift for redo.
    const bool commandOnly = mods == juce::ModifierKeys::commandModifier;
    const bool commandShift = mods == (juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    const int code = key.getKeyCode();
    const int letter = code >= 0 && code <= 255 ? (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) : code;

    if (code == juce::KeyPress::spaceKey && noModifier)
    {
        togglePlay();
        return true;
    }
    if (letter == 'z' && commandOnly)
    {
        undo();
        return true;
    }
    if ((letter == 'z' && commandShift) || (letter == 'y' && commandOnly))
    {
        redo();
        return true;
    }
    if (code == juce::KeyPress::escapeKey && noModifier && hasSelection())
    {
        selStart = selEnd = 0.0;
        stopAtSelectionEnd = false;
        repaint();
        return true;
    }
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) && noModifier && hasSelection())
    {
        unsilenceSelection();
        return true;
    }

    // The rest go by the character typed, whatever modifiers are held. With Ctrl held
    // X11 gives a control character (Ctrl+I is a tab), so the key code stands in.
    auto c = (int) key.getTextCharacter();
    if (c < 0x20)
        c = code;
    if (c >= 0 && c <= 255)
        c = (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c);

    switch (c)
    {
        case '+':
        case '=':
            zoomAround (playhead(), 2.0);
            return true;
        case '-':
            zoomAround (playhead(), 0.5);
            return true;
        case '0':
            setView (0.0, length());
            return true;
        case 'i':
        case 'o':
            if (analysis == nullptr)
                return false;
            pushUndo();
            if (c == 'i')
                moveInPoint (*this, playhead());
            else
                moveOutPoint (*this, playhead());
            clampFadesToKept (*this);
            editChanged();
            return true;
        case 'm':
            if (key.getModifiers().isCommandDown())
                return false;
            toggleSilence();
            return true;
        default:
            return false;
    }
}
