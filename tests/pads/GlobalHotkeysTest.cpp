// System-wide hot keys: key texts, the system-wide form of key presses, and real
// grabs on a private X display, with key presses sent by another client through XTest.
#include <gtest/gtest.h>
#include "pads/GlobalHotkeys.h"
#include "../ui/X11TestServer.h"
#include "support/TestHome.h"
#include "support/XTestKeys.h"
#include "ui/linux/X11Session.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress
#include <cstdlib>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
// Short names for JUCE's modifier flags. On Linux JUCE's commandModifier is the same flag as
// ctrlModifier, which is why rows below that use it expect Ctrl.
constexpr int ctrl = ModifierKeys::ctrlModifier, alt = ModifierKeys::altModifier, shift = ModifierKeys::shiftModifier;
}

TEST (HotkeyTexts, DescribeUsesTheLinuxNames)
{
    // Modifiers without a key give no text. JUCE's function key codes run on from F1Key, so F1Key
    // + 12 is F13 and F1Key + 23 is F24. F24 has a text here although toKey refuses keys above
    // F20.
    const std::pair<KeyPress, const char*> cases[] = {
        { KeyPress(), "" },
        { KeyPress (0, ModifierKeys::commandModifier, 0), "" },
        { KeyPress (KeyPress::F5Key, ctrl | shift, 0), "Ctrl+Shift+F5" },
        { KeyPress (KeyPress::F1Key + 12, ModifierKeys::commandModifier, 0), "Ctrl+F13" },
        { KeyPress (KeyPress::F1Key + 23, 0, 0), "F24" },
        { KeyPress (KeyPress::numberPad0, 0, 0), "Num0" },
        { KeyPress (KeyPress::numberPad3, alt, 0), "Alt+Num3" },
        { KeyPress ('a', shift, 0), "Shift+A" },
        { KeyPress (KeyPress::spaceKey, ctrl, 0), "Ctrl+Space" },
        { KeyPress ('n', ctrl | alt, 0), "Ctrl+Alt+N" },
        { KeyPress ('k', ModifierKeys::commandModifier, 0), "Ctrl+K" },
    };
    for (auto& [press, text] : cases)
        EXPECT_EQ (GlobalHotkeys::describe (press), juce::String (text)) << text;
    EXPECT_EQ (GlobalHotkeys::describeModifiers (ModifierKeys (ctrl | alt | shift)), "Ctrl+Alt+Shift");
    EXPECT_EQ (GlobalHotkeys::describeModifiers (ModifierKeys()), "");
}

// The system-wide form carries its modifiers as bits: Ctrl is 1, Alt is 2 and Shift is 4. Ctrl+Alt
// is therefore 3 and Ctrl+Shift is 5.
TEST (HotkeyTexts, ToKeyGivesTheSystemWideForm)
{
    struct Case
    {
        KeyPress press;
        bool ok;
        // A key is named by one of three members, and the others keep their "none" values: 0 for
        // functionKey and character, -1 for numpadDigit, where 0 is a real digit.
        int functionKey, numpadDigit;
        char32_t character;
        int modifiers;
    };
    // The character keeps the case it was given in: 'x' with Shift stays U'x' and 'N' without
    // Shift stays U'N'. Shift is told by its modifier bit alone.
    const Case cases[] = {
        { KeyPress (KeyPress::F1Key + 19, 0, 0), true, 20, -1, 0, 0 },
        { KeyPress (KeyPress::F1Key + 20, 0, 0), false, 0, -1, 0, 0 },   // F21
        { KeyPress (KeyPress::numberPad7, ctrl, 0), true, 0, 7, 0, 1 },
        { KeyPress ('~', 0, 0), true, 0, -1, U'~', 0 },
        { KeyPress ('N', ctrl | alt, 0), true, 0, -1, U'N', 3 },
        { KeyPress ('x', ModifierKeys::commandModifier | shift, 0), true, 0, -1, U'x', 5 },
        { KeyPress (KeyPress::returnKey, 0, 0), false, 0, -1, 0, 0 },
        { KeyPress (KeyPress::leftKey, ctrl, 0), false, 0, -1, 0, 0 },
        { KeyPress (0x00e9, 0, 0), false, 0, -1, 0, 0 },   // é
        // Ctrl+Alt+F1..F12 switch the X server's console; other modifiers leave F-keys free.
        { KeyPress (KeyPress::F1Key, ctrl | alt, 0), false, 0, -1, 0, 0 },
        { KeyPress (KeyPress::F12Key, ModifierKeys::commandModifier | alt, 0), false, 0, -1, 0, 0 },
        { KeyPress (KeyPress::F1Key, ctrl, 0), true, 1, -1, 0, 1 },
        { KeyPress (KeyPress::F5Key, alt, 0), true, 5, -1, 0, 2 },
        { KeyPress (KeyPress::F3Key, ctrl | alt | shift, 0), true, 3, -1, 0, 7 },
        { KeyPress (KeyPress::F1Key + 12, ctrl | alt, 0), true, 13, -1, 0, 3 },   // F13
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (GlobalHotkeys::describe (c.press).toStdString());
        MacHotkeys::Key key;
        // Starts at a value that no row expects, so an accepted key whose modifiers were not
        // written fails the comparison.
        int modifiers = -1;
        ASSERT_EQ (GlobalHotkeys::toKey (c.press, key, modifiers), c.ok);
        // For a refused press just the return value counts; the contents of key and modifiers are
        // not looked at.
        if (! c.ok)
            continue;
        EXPECT_EQ (key.functionKey, c.functionKey);
        EXPECT_EQ (key.numpadDigit, c.numpadDigit);
        EXPECT_EQ (key.character, c.character);
        EXPECT_EQ (modifiers, c.modifiers);
    }
}

//==============================================================================
namespace
{
// Another X client on the private display: grabs keys of its own and presses keys
// through XTest.
class OtherClient : public zorvatest::XTestKeys
{
public:
    using XTestKeys::XTestKeys;
    bool grab (KeySym sym, unsigned int mask)
    {
        // The grab is for exactly this modifier mask on the root window. XSync waits until the
        // server has handled the request, so a later attempt by the studio meets a grab that is
        // already in place.
        XGrabKey (d, code (sym), mask, DefaultRootWindow (d), False, GrabModeAsync, GrabModeAsync);
        XSync (d, False);
        return true;
    }
};

// Each test gets its own X server, so grabs and key presses do not reach the desktop of whoever
// runs the tests. The server is declared first and so outlives the other client.
struct Hotkeys : ::testing::Test
{
    x11test::PrivateServer server;
    std::unique_ptr<OtherClient> other;

    void SetUp() override
    {
        if (server.name().isEmpty())
            GTEST_SKIP() << "Xvfb could not be started";
        // The display name is set before grabbing is enabled and before a test creates its
        // GlobalHotkeys, so their grabs go to the private server.
        x11session::setDisplayNameForTests (server.name());
        GlobalHotkeys::setGrabbingEnabled (true);
        other = std::make_unique<OtherClient> (server.name());
        if (! other->ok())
            GTEST_SKIP() << "XTest (libxtst6) is not available";
    }

    // GoogleTest also runs this after a skip in SetUp, when other may still be empty; reset()
    // allows that. The client closes first, then the process-wide settings go back to no grabbing
    // and the default display.
    void TearDown() override
    {
        other.reset();
        GlobalHotkeys::setGrabbingEnabled (false);
        x11session::setDisplayNameForTests ({});
    }

    // Key presses travel through the X server and the message loop. The fixed wait also gives an
    // unwanted event time to arrive before a test asserts that nothing fired.
    static void settle() { zorvatest::pumpMessages (300); }
};

MacHotkeys::Key character (char32_t c)
{
    MacHotkeys::Key k;
    k.character = c;
    return k;
}
}

TEST_F (Hotkeys, APressFiresOnceAlsoWhileHeldAndWithNumLock)
{
    GlobalHotkeys keys;
    std::vector<int> fired;
    keys.onHotkey = [&] (int id) { fired.push_back (id); };
    ASSERT_TRUE (GlobalHotkeys::available());
    // Modifier value 3 is Ctrl+Alt. The key is given as a capital K but pressed without Shift
    // below, so the letter's case does not ask for Shift.
    ASSERT_TRUE (keys.add (5, character (U'K'), 3));

    other->press ({ XK_Control_L, XK_Alt_L }, XK_k);
    settle();
    EXPECT_EQ (fired, std::vector<int> { 5 });

    // Four repeats of a held key add one call, which takes the total from 1 to 2.
    other->press ({ XK_Control_L, XK_Alt_L }, XK_k, 4);   // held: repeats
    settle();
    EXPECT_EQ (fired.size(), 2u);

    // Down and up switch Num Lock on. X matches a grab against the exact modifier state, and Num
    // Lock adds a bit to it, so the combination has to be recognised with that bit as well.
    other->key (XK_Num_Lock, true);
    other->key (XK_Num_Lock, false);
    other->press ({ XK_Control_L, XK_Alt_L }, XK_k);
    settle();
    EXPECT_EQ (fired.size(), 3u);

    // Other modifiers, or the key alone, are not the combination.
    other->press ({ XK_Control_L }, XK_k);
    other->press ({}, XK_k);
    settle();
    EXPECT_EQ (fired.size(), 3u);

    keys.removeAll();
    other->press ({ XK_Control_L, XK_Alt_L }, XK_k);
    settle();
    EXPECT_EQ (fired.size(), 3u);
}

TEST_F (Hotkeys, KeysThatCannotBeGrabbedAreRefusedAndLeaveNothingBehind)
{
    // The other client takes Ctrl+Alt+J first. X lets one client hold a given combination, so the
    // studio's attempt on it is refused.
    other->grab (XK_j, ControlMask | Mod1Mask);
    GlobalHotkeys keys;
    EXPECT_FALSE (keys.add (1, character (U'j'), 3));
    EXPECT_EQ (keys.registeredCount(), 0);
    EXPECT_FALSE (keys.add (2, character (U'!'), 3));   // typed with Shift only
    MacHotkeys::Key f21;
    f21.functionKey = 21;
    EXPECT_FALSE (keys.add (3, f21, 1));

    // A refused add releases the id's earlier key.
    ASSERT_TRUE (keys.add (4, character (U'q'), 3));
    // Id 4 held Ctrl+Alt+Q until now. The refused J leaves it with neither key, so the count falls
    // from 1 to 0.
    EXPECT_FALSE (keys.add (4, character (U'j'), 3));
    EXPECT_EQ (keys.registeredCount(), 0);

    // Ctrl+Alt+F1..F12 switch consoles: refused, also with Super.
    MacHotkeys::Key f1;
    f1.functionKey = 1;
    EXPECT_FALSE (keys.add (5, f1, 3));
    EXPECT_FALSE (keys.add (5, f1, 3 | 8));
    EXPECT_EQ (keys.registeredCount(), 0);

    // Function keys and keypad digits work by their symbols; re-adding keeps one.
    MacHotkeys::Key f7, pad3;
    f7.functionKey = 7;
    pad3.numpadDigit = 3;
    EXPECT_TRUE (keys.add (6, f7, 0));
    // The same id and key again replaces the first registration, so F7 counts once and the keypad
    // digit makes two.
    EXPECT_TRUE (keys.add (6, f7, 0));
    EXPECT_TRUE (keys.add (7, pad3, 1));
    EXPECT_EQ (keys.registeredCount(), 2);
}

TEST_F (Hotkeys, EachOwnerGetsOnlyItsOwnPresses)
{
    GlobalHotkeys a, b;
    std::vector<int> gotA, gotB;
    a.onHotkey = [&] (int id) { gotA.push_back (id); };
    b.onHotkey = [&] (int id) { gotB.push_back (id); };
    // Ids belong to their owner: both objects use id 1, and each callback must report just the
    // presses of its own combination.
    ASSERT_TRUE (a.add (1, character (U'a'), 3));
    ASSERT_TRUE (b.add (1, character (U'b'), 3));
    // A combination another owner here holds is refused.
    EXPECT_FALSE (b.add (2, character (U'a'), 3));

    other->press ({ XK_Control_L, XK_Alt_L }, XK_a);
    other->press ({ XK_Control_L, XK_Alt_L }, XK_b);
    other->press ({ XK_Control_L, XK_Alt_L }, XK_b);
    settle();
    EXPECT_EQ (gotA, std::vector<int> { 1 });
    EXPECT_EQ (gotB, (std::vector<int> { 1, 1 }));
}

TEST_F (Hotkeys, WaylandSessionsGrabNothing)
{
    ::setenv ("WAYLAND_DISPLAY", "wayland-0", 1);
    GlobalHotkeys keys;
    EXPECT_FALSE (GlobalHotkeys::available());
    // The refusal is not remembered. Once the variable is gone, the same object accepts the same
    // id and combination, so the session type is looked up again for each add.
    EXPECT_FALSE (keys.add (1, character (U'k'), 3));
    ::unsetenv ("WAYLAND_DISPLAY");
    // The combination is still free for anyone.
    EXPECT_TRUE (keys.add (1, character (U'k'), 3));
}
