#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

// The key of a system-wide hot key: a function key (1..20), a keypad digit (0..9) or
// the character of an ordinary key. Only one is meant to be set; a function key wins
// over a keypad digit, a keypad digit over a character.
struct MacHotkeys
{
    struct Key
    {
        int functionKey = 0;
        int numpadDigit = -1;
        char32_t character = 0;
    };
};

// System-wide hot keys: key combinations that reach the program while another
// application is in front. On X11 each combination is grabbed on the root window
// through a connection of its own (pads/linux/X11Hotkeys); every owner gets only the
// presses of the combinations it registered. Where the desktop offers no such keys
// (Wayland, no X display) available() is false and add() refuses every key.
//
// Modifier sets are four bits: 1 Control, 2 Alt, 4 Shift, 8 Super.
// Message thread only.
class GlobalHotkeys
{
public:
    GlobalHotkeys();
    ~GlobalHotkeys();

    // Called with the action id of each press of a registered combination; may be
    // set or replaced at any time.
    std::function<void (int actionId)> onHotkey;

    // Registers one combination for an action id, replacing the id's earlier one
    // (which is released first, also when this one then fails). False when the key
    // has no system-wide form, another client or another owner here holds the
    // combination, or hot keys are unavailable.
    bool add (int actionId, const MacHotkeys::Key& key, int modifiers);
    void removeAll();
    int registeredCount() const;

    // The system-wide form of a key press; false when it has none (F21..F24, arrows,
    // Return, Escape, Tab, Delete, non-ASCII characters, and Ctrl+Alt+F1..F12, which
    // the X server keeps for switching consoles).
    static bool toKey (const juce::KeyPress& press, MacHotkeys::Key& key, int& modifiers);

    // Whether the key of the combination exists on the current keyboard layout as a key
    // of its own, pressed without Shift ("!" is Shift+1 on most layouts and so has no
    // system-wide form). False for keys without a system-wide form; true when no display
    // can tell.
    static bool onKeyboardLayout (const juce::KeyPress& press);

    // Display texts, e.g. "Ctrl+Shift+F5", "Alt+Num3", "Space".
    static juce::String describe (const juce::KeyPress& press);
    static juce::String describeModifiers (const juce::ModifierKeys& modifiers);

    // Whether system-wide keys can work in this session: false on Wayland
    // (WAYLAND_DISPLAY set or XDG_SESSION_TYPE "wayland"), without an X display, and
    // while grabbing is switched off.
    static bool available();

    // Test programs share one display and run in parallel, so grabbing is off in them
    // (ZORVA_TEST_HOME is set) unless a test switches it on for its private display.
    static void setGrabbingEnabled (bool enabled);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (GlobalHotkeys)
};
