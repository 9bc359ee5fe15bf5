#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The application's one toast: a short notice card (icon, title, optional body) that
// fades in at the top of a window and dismisses itself, or is dismissed by a click. A new
// toast replaces the current one at once. Windows that can show toasts (hosts) paint it
// last over their content and offer it their mouse presses first.
//
// A toast belongs to a window: its anchor's top-level window while the anchor is alive
// and showing, otherwise the main window. A host shows it only when the host's window is
// that window.
//
// show() may be called from any thread; everything else runs on the message thread.
class StudioToast
{
public:
    // Any value other than 1 to 3 counts as info.
    enum class Type : int
    {
        info = 0,
        success = 1,
        warning = 2,
        error = 3
    };

    // Replaces the current toast. An empty title gives the type's default title in the
    // interface language; the body is shown as given. Durations below 1200 ms are raised
    // to 1200 ms. With an anchor in a window other than the main window, that window is
    // repainted while the toast shows.
    static void show (Type type, const juce::String& title, const juce::String& body, int durationMs = 3600,
                      juce::Component* anchor = nullptr);

    // The main window registers itself when it is built and passes null when it goes.
    static void setMainWindow (juce::Component* mainWindow);

    // Paints the toast centred at the top of `area` when it belongs to the host's window;
    // a null host stands for the main window.
    static void paint (juce::Graphics& g, juce::Rectangle<int> area, juce::Component* host);

    // True when the press (in the coordinates of the area the host paints the toast into)
    // landed on this host's toast, which then fades out. The host repaints and handles the
    // press no further.
    static bool handleMouseDown (juce::Point<int> position, juce::Component* host);

    // Ends the current toast at once, without its fade-out: no window shows it afterwards
    // and a press goes to the window again. Message thread.
    static void dismiss();

    // True while a toast is shown and not expired.
    static bool hasActiveToast();
    // The title of the toast shown now; empty when none shows.
    static juce::String activeTitle();

    ~StudioToast();

private:
    StudioToast();
    static StudioToast& getInstance();

    struct Item;        // one toast: type, texts, start, duration, anchor
    class Repainter;    // repaints an anchored toast's own window while it shows
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (StudioToast)
};
