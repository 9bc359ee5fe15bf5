/*
 * Takes one key combination from the user and tries it out through the caller's handler.
 * Construction and destruction bracket a period in which actions.hotkeysSuspended is set, and
 * keyPressed() lifts that state just for the attempt. An accepted key ends in onDone; a refused
 * one suspends again and leaves a message that paint() shows under the key box.
 */
#include "pads/ShortcutCapture.h"
#include "pads/GlobalHotkeys.h"
#include "pads/QuickActions.h"
#include "ui/ModernLookAndFeel.h"

namespace QuickDialogs
{
ShortcutCapture::ShortcutCapture (ModernLookAndFeel& laf, QuickActions& a, juce::KeyPress current,
                                  std::function<bool (const juce::KeyPress&)> keyHandler, std::function<void()> doneHandler)
    : key (current), lookAndFeel (laf), actions (a), onKey (std::move (keyHandler)), onDone (std::move (doneHandler))
{
    setWantsKeyboardFocus (true);
    setSize (440, 156);
    suspend (true);
}

ShortcutCapture::~ShortcutCapture() { suspend (false); }

void ShortcutCapture::suspend (bool suspended)
{
    // Makes repeated calls harmless: after an accepted key the suspension is already lifted, so
    // the destructor's call returns here and does not register the keys a second time.
    if (actions.hotkeysSuspended == suspended)
        return;
    actions.hotkeysSuspended = suspended;
    actions.registerHotkeys();
}

bool ShortcutCapture::acceptedForm (const juce::KeyPress& k)
{
    // Code 0 is a default-constructed KeyPress, meaning no key at all.
    const int code = k.getKeyCode();
    if (code == 0)
        return false;
    // Only F1..F20 can be grabbed system-wide.
    if ((code >= juce::KeyPress::F1Key && code <= juce::KeyPress::F1Key + 19)
        || (code >= juce::KeyPress::numberPad0 && code <= juce::KeyPress::numberPad0 + 9))
        return true;
    // Shift alone does not count: Shift+A (code 65) fails, while Ctrl+A or Alt+Shift+A passes.
    const auto m = k.getModifiers();
    // JUCE reports the Command key as Ctrl here, so Ctrl covers both.
    return code >= 32 && code <= 126 && (m.isCtrlDown() || m.isCommandDown() || m.isAltDown());
}

void ShortcutCapture::mouseDown (const juce::MouseEvent&) { grabKeyboardFocus(); }

void ShortcutCapture::parentHierarchyChanged()
{
    // A component can take the focus only once it is on screen, which may not be so while its
    // parents are still being set, so the grab is posted. The weak reference covers deletion
    // before the message arrives.
    juce::WeakReference<ShortcutCapture> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr && self->isShowing())
            self->grabKeyboardFocus();
    });
}

bool ShortcutCapture::keyPressed (const juce::KeyPress& k)
{
    const auto m = k.getModifiers();
    const bool plain = ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
    if (k.getKeyCode() == juce::KeyPress::escapeKey && plain)
        return false;   // the host dialog closes; the destructor gives the keys back

    // Stored before the check, so the box shows a refused combination beside the message about it.
    key = k;
    if (! acceptedForm (k))
    {
        message = TRANS ("Hold Ctrl or Alt and press a letter or number, or use an F-key");
        repaint();
        return true;
    }

    // The setter registers the whole set, so the keys are back before it runs.
    suspend (false);
    // The handler may delete this component, so the reference is tested before a member is touched
    // again.
    juce::WeakReference<ShortcutCapture> self (this);
    const bool taken = onKey != nullptr && onKey (k);
    if (self == nullptr)
        return true;
    if (taken)
    {
        // This may close the dialog and destroy the component; nothing after it uses a member.
        if (onDone)
            onDone();
        return true;
    }
    suspend (true);
    // A character typed with Shift only ("!") has no key of its own to grab: that is
    // not another application's doing.
    message = GlobalHotkeys::onKeyboardLayout (k)
                  ? TRANS ("Another app already uses this shortcut - try another one")
                  : TRANS ("This key can't be a system-wide shortcut on this keyboard - try another one");
    repaint();
    return true;
}

void ShortcutCapture::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int W = getWidth(), H = getHeight();
    const auto box = juce::Rectangle<int> (2, 2, W - 4, juce::jmin (H, 64) - 4).toFloat();
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (hasKeyboardFocus (true) ? p.accentBlue : p.comboBorder);
    g.drawRoundedRectangle (box.reduced (0.75f), 10.0f, 1.5f);

    g.setFont (juce::Font (22.0f, juce::Font::bold));
    const auto text = GlobalHotkeys::describe (key);
    g.setColour (text.isNotEmpty() ? p.textPrimary : p.textMuted);
    g.drawFittedText (text.isNotEmpty() ? text : TRANS ("Press the keys now..."), box.toNearestInt().reduced (10, 0),
                      juce::Justification::centred, 1, 1.0f);

    g.setFont (juce::Font (12.0f));
    int y = 74;
    if (message.isNotEmpty())
    {
        // At the normal height of 156 the message takes 74..94 and the hint gets 60 pixels from
        // 96. Without a message the hint starts at 76. The jmax calls keep heights from going
        // negative in a small window.
        const int h = juce::jmin (20, H - 74);
        g.setColour (p.accentAmber);
        g.drawFittedText (message, 0, 74, W, juce::jmax (0, h), juce::Justification::centredLeft, 1, 1.0f);
        y += juce::jmax (0, h);
    }
    // Without system-wide keys (Wayland) shortcuts work only with the program in front.
    const auto hint = GlobalHotkeys::available() && actions.globalHotkeys
                          ? TRANS ("Shortcuts also work while TikTok Live Studio, OBS or a game is in front. Esc cancels.")
                          : TRANS ("Shortcuts work while Zorva Studio is in front. Esc cancels.");
    g.setColour (p.textSecondary);
    g.drawFittedText (hint, 0, y + 2, W, juce::jmax (0, H - y - 2), juce::Justification::topLeft, 3, 1.0f);
}
}
