#pragma once
// Helpers for tests of windows, dialogs and notices that live on the desktop:
//   - SteppedClock: replaces the clock that fades run on, so a test steps time forward
//     instead of waiting;
//   - TestWindow: a top-level window on the desktop, with mouse presses and key presses
//     sent through its window peer, so they travel the same way as real input (hit
//     testing, global mouse listeners, key presses passed up from the focused component);
//   - FocusRecorder: remembers every component that had the keyboard.
//
// Test programs run side by side on one X display, so another program may take the input
// focus at any moment. Tests therefore look for a focus hand-over with a FocusRecorder,
// and key presses give the keyboard back to the component they are meant for first.
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/TestHome.h"
#include "ui/UiClock.h"
#include <atomic>
#include <functional>

namespace windowtestkit
{
class SteppedClock
{
public:
    SteppedClock()
    {
        value() = 1.0e6;
        uiclock::setForTests (&read);
    }
    ~SteppedClock() { uiclock::setForTests (nullptr); }

    void advance (double ms) { value() = value() + ms; }
    double now() const { return value(); }

private:
    static std::atomic<double>& value()
    {
        static std::atomic<double> ms { 0.0 };
        return ms;
    }
    static double read() { return value(); }
};

// Lets asynchronous calls and timers run.
inline void settle (int ms = 40) { zorvatest::pumpMessages (ms); }

// Pumps the message loop until the condition holds, for at most ten seconds (a busy
// machine can be that slow; a condition that holds ends the wait at once).
inline bool settleUntil (const std::function<bool()>& condition)
{
    return zorvatest::pumpUntil (condition, 10000, 10);
}

class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Rectangle<int> bounds)
    {
        setBounds (bounds);
        setWantsKeyboardFocus (true);
        addToDesktop (0);
        setVisible (true);
        settle();
        // Components take the keyboard only inside the window that has the input focus, and
        // X gives the focus only to a window that is already mapped: ask until it is. The
        // window takes the keyboard itself when it handles X's focus event; wait for that,
        // so the event cannot arrive later and take the keyboard from a dialog the test
        // opens. (Asking X whether the window has the focus can leave that event queued
        // inside Xlib unseen; painting brings traffic from the server that flushes it.)
        toFront (false);
        settleUntil ([this] {
            auto* peer = getPeer();
            if (peer != nullptr && ! peer->isFocused())
                peer->grabFocus();
            repaint();
            return hasKeyboardFocus (true);
        });
        settle();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        if (onPaint)
            onPaint (g);
    }

    // Press and release the left button at a point in this window's coordinates.
    void press (juce::Point<int> at) { mouse (at, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<int> at) { mouse (at, 0); }
    void click (juce::Point<int> at)
    {
        press (at);
        release (at);
    }

    // A key press delivered to the focused component and passed up its parents. With a
    // target, the target first takes the keyboard back if something else has it.
    bool key (const juce::KeyPress& keyPress, juce::Component* target = nullptr)
    {
        if (target != nullptr && ! target->hasKeyboardFocus (false))
            target->grabKeyboardFocus();
        return getPeer() != nullptr && getPeer()->handleKeyPress (keyPress);
    }

    std::function<void (juce::Graphics&)> onPaint;

private:
    void mouse (juce::Point<int> at, int buttons)
    {
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                                    juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
};

class FocusRecorder : private juce::FocusChangeListener
{
public:
    FocusRecorder() { juce::Desktop::getInstance().addFocusChangeListener (this); }
    ~FocusRecorder() override { juce::Desktop::getInstance().removeFocusChangeListener (this); }

    // True once `c` had the keyboard (compared by address only).
    bool saw (const juce::Component* c) const { return c != nullptr && seen.contains (c); }

private:
    void globalFocusChanged (juce::Component* focused) override
    {
        if (focused != nullptr)
            seen.addIfNotAlreadyThere (focused);
    }

    juce::Array<const juce::Component*> seen;
};

// A component that tells when it is deleted.
struct Watched : public juce::Component
{
    explicit Watched (bool& deletedFlag, int w = 200, int h = 60) : deleted (deletedFlag) { setSize (w, h); }
    ~Watched() override { deleted = true; }
    bool& deleted;
};
} // namespace windowtestkit
