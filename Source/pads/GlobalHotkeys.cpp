/*
 * Decides whether a key combination can serve as a system-wide hot key and hands accepted ones to
 * x11hotkeys, which does the grabbing. The impl pointer is the token that identifies one owner
 * there, so grab, release, count and releaseAll must all be given the same one. A key press
 * becomes a key and modifier bits in toKey, add registers these, and later presses come back
 * through onHotkey. The grabbing switch is shared by all instances.
 */
#include "pads/GlobalHotkeys.h"
#include "pads/linux/X11Hotkeys.h"
#include <cstdlib>

namespace
{
int grabbingSwitch = -1;   // -1: decided by the environment

bool grabbingEnabled()
{
    // An explicit setting wins over the environment, so a test that switched grabbing on keeps it
    // although ZORVA_TEST_HOME is set. A variable that is set but empty counts as unset.
    if (grabbingSwitch >= 0)
        return grabbingSwitch == 1;
    const char* tests = std::getenv ("ZORVA_TEST_HOME");
    return tests == nullptr || *tests == 0;
}

// Ctrl+Alt+F1..F12 switch the X server to another console: a grab of them succeeds
// but never sees a press. The keyboard map ignores Super there, and with Shift added
// the keys are plain F-keys again.
bool switchesConsole (const MacHotkeys::Key& key, int modifiers)
{
    // The mask drops Super (8): Ctrl+Alt+Super+F3 gives 11 & 7 = 3 and matches, Ctrl+Alt+Shift+F3
    // gives 7 and does not.
    return key.functionKey >= 1 && key.functionKey <= 12 && (modifiers & 7) == (1 | 2);
}

bool waylandSession()
{
    const char* wayland = std::getenv ("WAYLAND_DISPLAY");
    const char* type = std::getenv ("XDG_SESSION_TYPE");
    return (wayland != nullptr && *wayland != 0) || (type != nullptr && juce::String (type).equalsIgnoreCase ("wayland"));
}
}

struct GlobalHotkeys::Impl
{
    explicit Impl (GlobalHotkeys& o) : owner (o) {}
    GlobalHotkeys& owner;
};

GlobalHotkeys::GlobalHotkeys() : impl (std::make_unique<Impl> (*this)) {}

// The forwarders hold a plain pointer to this object, so its grabs must be gone before it is.
GlobalHotkeys::~GlobalHotkeys() { removeAll(); }

bool GlobalHotkeys::add (int actionId, const MacHotkeys::Key& key, int modifiers)
{
    // Comes before the checks, so an id whose new key is refused ends up with no combination at
    // all.
    x11hotkeys::release (impl.get(), actionId);
    if (! available() || switchesConsole (key, modifiers))
        return false;
    // The forwarder looks at onHotkey at press time, so it may be replaced at any time.
    auto* self = this;
    return x11hotkeys::grab (impl.get(), actionId, key, modifiers, [self] (int id)
    {
        if (self->onHotkey)
            self->onHotkey (id);
    });
}

void GlobalHotkeys::removeAll() { x11hotkeys::releaseAll (impl.get()); }

int GlobalHotkeys::registeredCount() const { return x11hotkeys::count (impl.get()); }

bool GlobalHotkeys::available()
{
    return grabbingEnabled() && ! waylandSession() && x11hotkeys::displayOpens();
}

void GlobalHotkeys::setGrabbingEnabled (bool enabled) { grabbingSwitch = enabled ? 1 : 0; }

//==============================================================================
bool GlobalHotkeys::toKey (const juce::KeyPress& press, MacHotkeys::Key& key, int& modifiers)
{
    key = {};
    const int code = press.getKeyCode();
    // Offset 19 is F20; F21 and above match none of the three ranges and are refused.
    if (code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F1Key + 19)
        key.functionKey = code - juce::KeyPress::F1Key + 1;
    else if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad0 + 9)
        key.numpadDigit = code - juce::KeyPress::numberPad0;
    else if (code >= 32 && code <= 126)
        key.character = (char32_t) code;
    else
        return false;

    // JUCE on Linux reports the Command modifier as Control: both are bit 1.
    const auto m = press.getModifiers();
    modifiers = 0;
    if (m.isCtrlDown() || m.isCommandDown()) modifiers |= 1;
    if (m.isAltDown()) modifiers |= 2;
    if (m.isShiftDown()) modifiers |= 4;
    return ! switchesConsole (key, modifiers);
}

bool GlobalHotkeys::onKeyboardLayout (const juce::KeyPress& press)
{
    MacHotkeys::Key key;
    int modifiers = 0;
    // Compared with 0 rather than tested for 1, so an answer of "cannot tell" counts as present.
    return toKey (press, key, modifiers) && x11hotkeys::keyExists (key) != 0;
}

juce::String GlobalHotkeys::describeModifiers (const juce::ModifierKeys& m)
{
    juce::StringArray parts;
    if (m.isCtrlDown() || m.isCommandDown()) parts.add ("Ctrl");
    if (m.isAltDown()) parts.add ("Alt");
    if (m.isShiftDown()) parts.add ("Shift");
    return parts.joinIntoString ("+");
}

juce::String GlobalHotkeys::describe (const juce::KeyPress& press)
{
    const int code = press.getKeyCode();
    if (code == 0)
        return {};
    juce::String name;
    // Goes up to F24, beyond the F20 of toKey, so a key that cannot be registered still gets a
    // readable name.
    if (code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F1Key + 23)
        name = "F" + juce::String (code - juce::KeyPress::F1Key + 1);
    else if (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad0 + 9)
        name = "Num" + juce::String (code - juce::KeyPress::numberPad0);
    else if (code == juce::KeyPress::spaceKey)
        name = "Space";
    else
        name = juce::String::charToString ((juce::juce_wchar) code).toUpperCase();

    auto text = describeModifiers (press.getModifiers());
    if (name.isNotEmpty())
        text += (text.isNotEmpty() ? "+" : "") + name;
    return text;
}
