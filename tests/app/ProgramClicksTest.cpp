// The real program under the test display, used as a user uses it (XTest): header buttons,
// chips, knob labels, voice tiles, footer buttons and status items each do their job, judged
// by what the user gets (a window of the program's that opens) or by what the program keeps
// (its parameters, its settings file); the wheel turns a knob, a typed value lands in its
// knob, and dragging the bare header puts the frameless window where the pointer is.
// The program tells where it painted its controls through its test report
// (ZORVA_TEST_REPORT), so the clicks hit what they aim at whatever notice the program shows.
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "support/TestHome.h"
#include "ProgramSession.h"
#include <set>

using zorvatest::waitFor;

namespace
{
// The program started for one test in the test's scratch folder.
struct Program : zorvatest::ProgramDisplay, zorvatest::ScratchFolder, zorvatest::ProgramSession
{
    Program() : zorvatest::ProgramSession (folder) {}
    ~Program()
    {
        if (::testing::Test::HasFailure() && pressLog.isNotEmpty())
            ADD_FAILURE() << "presses that changed nothing:" << pressLog;
        if (! stop())
            ADD_FAILURE() << "the program did not end";
    }
};

#define START_PROGRAM(program)                                                        \
    if (std::getenv ("DISPLAY") == nullptr)                                           \
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";             \
    if (! program.input.hasXTest())                                                   \
        GTEST_SKIP() << "the display has no XTest extension";                         \
    if (const auto problem = program.start(); problem.isNotEmpty())                   \
        FAIL() << problem;
}

// Each control opens its own window of the program; Escape closes it again.
TEST (ProgramClicks, ControlsOpenTheirWindows)
{
    Program program;
    START_PROGRAM (program)

    struct Row { const char* region; const char* title; int button; };
    // Last: the karaoke window closes only by its own painted button, and not by a window
    // manager's close request either.
    const Row rows[] = {
        // header
        { "settings", "Settings", 1 },       { "version", "Settings", 1 },      { "file", "menu", 1 },
        { "theme", "menu", 1 },              { "close", "Quit Zorva Studio?", 1 },
        // chips
        { "keyChip", "menu", 1 },            { "tunePill", "Voice Tune", 1 },   { "eqChip1", "EQ", 1 },
        { "voiceRange", "Voice Tune", 1 },
        // voice tiles, secondary press: the page that shapes the tile
        { "voiceTile1", "EQ", 3 },           { "voiceTile5", "Voice Tune", 3 },
        // footer ("Mic Setup" is a window without a title)
        { "eq", "EQ", 1 },                   { "tune", "Voice Tune", 1 },       { "micSetup", "", 1 },
        { "soundEffects", "PK Sound Effects", 1 },
        // status line
        // (no sound device is open under the test display: the device line is its first part
        // alone, which opens the driver menu and, with a secondary press, the input menu)
        { "community", "Settings", 1 },      { "statusSegment0", "menu", 1 },   { "statusSegment0", "menu", 3 },
        { "health", "menu", 1 },             { "audio", "Settings", 1 },   // the routing screen is a page of Settings
        { "karaoke", "Zorva Studio - Sing Karaoke", 1 },
    };
    // Judged by the windows that the press brings: one the program showed before by itself (a
    // toast on a busy machine) neither counts nor has to be closed.
    const auto ids = [] (const std::vector<zorvatest::DesktopWindows::TopWindow>& list)
    {
        std::set<unsigned long> set;
        for (auto& w : list)
            set.insert (w.id);
        return set;
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.region);
        EXPECT_FALSE (program.report().region (row.region).isEmpty()) << "the program reports no such control";
        program.closeOthers();
        const auto before = ids (program.others());
        std::vector<zorvatest::DesktopWindows::TopWindow> opened;
        const bool ok = program.pressUntil (row.region, [&]
        {
            // (A tooltip of the pointed control may come as well: the titled window is awaited.)
            opened.clear();
            bool titled = juce::String (row.title).isEmpty();
            for (auto& w : program.others())
                if (before.count (w.id) == 0)
                {
                    opened.push_back (w);
                    titled = titled || w.name == row.title;
                }
            return ! opened.empty() && titled;
        }, row.button);
        EXPECT_TRUE (ok) << "no window opened";
        if (ok && juce::String (row.title).isNotEmpty())
        {
            bool titled = false;
            juce::StringArray names;
            for (auto& w : opened)
            {
                titled = titled || w.name == row.title;
                names.add (w.name);
            }
            EXPECT_TRUE (titled) << "the windows are named " << names.joinIntoString (", ");
        }
        if (juce::String (row.region) != "karaoke")
        {
            program.closeOthers();
            const auto still = ids (program.others());
            EXPECT_TRUE (std::none_of (opened.begin(), opened.end(), [&still] (auto& w) { return still.count (w.id) > 0; }))
                << "the window could not be closed";
        }
        juce::Thread::sleep (300);
    }
}

// Chips, knob labels, tiles and header buttons change what the program keeps; the wheel turns
// a knob and a typed value lands in it.
TEST (ProgramClicks, ControlsChangeTheSettingsAndTheParameters)
{
    Program program;
    START_PROGRAM (program)
    const auto param = [&program] (const char* id) { return program.report().param (id); };
    const auto paramBecomes = [&program] (const char* id, double value)
    {
        return [&program, id, value] { return std::abs (program.report().param (id) - value) < 0.01; };
    };

    // The key chips: one up, one down, the scale between major and minor.
    const double key = param (paramid::key);
    ASSERT_FALSE (std::isnan (key)) << "the program reports no KEY";
    EXPECT_TRUE (program.pressUntil ("keyUp", paramBecomes (paramid::key, std::fmod (key + 1.0, 12.0)))) << "KEY is " << param (paramid::key) << ", was " << key;
    EXPECT_TRUE (program.pressUntil ("keyDown", paramBecomes (paramid::key, key))) << "KEY is " << param (paramid::key) << ", was " << key;
    const double scale = param (paramid::scale);
    EXPECT_TRUE (program.pressUntil ("majorMinor", [&] { return param (paramid::scale) != scale; })) << "SCALE stayed " << scale;
    // The AI key chip switches the key detection.
    const double aiKey = param (paramid::aiKey);
    EXPECT_TRUE (program.pressUntil ("aiKeyChip", paramBecomes (paramid::aiKey, aiKey > 0.5 ? 0.0 : 1.0))) << "AI_KEY stayed " << aiKey;

    // The pin keeps the window above the others, and says so in the settings.
    const bool pinned = program.setting ("windowAlwaysOnTop").getIntValue() != 0;
    const auto pinnedNow = [&program] { return program.setting ("windowAlwaysOnTop").getIntValue() != 0; };
    EXPECT_TRUE (program.pressUntil ("pin", [&] { return pinnedNow() != pinned; }));
    EXPECT_TRUE (program.pressUntil ("pin", [&] { return pinnedNow() == pinned; }));

    // The voice tiles: a colour with its EQ curve, an effect on and off, a tile of the PK page.
    const auto mode = [&] { return "VOICE_FX_MODE is " + juce::String (param (paramid::voiceFxMode)); };
    EXPECT_TRUE (program.pressUntil ("voiceTile2", paramBecomes (paramid::voiceFxMode, 2))) << mode();
    EXPECT_NEAR (param (paramid::eqPreset), 2.0, 0.01);
    EXPECT_TRUE (program.pressUntil ("voiceTile4", paramBecomes (paramid::voiceFxMode, 4))) << mode();
    EXPECT_TRUE (program.pressUntil ("voiceTile4", paramBecomes (paramid::voiceFxMode, 0))) << mode();
    program.pressUntil ("pkVoiceFxLabel", [] { return true; });
    juce::Thread::sleep (500);
    EXPECT_TRUE (program.pressUntil ("voiceTile1", paramBecomes (paramid::voiceFxMode, 6))) << mode();

    // The wheel over the compressor's knob turns it up.
    const double comp = param (paramid::compAmount);
    const auto slot = program.report().region ("knobSlot2");
    ASSERT_FALSE (slot.isEmpty()) << "the program reports no knobSlot2";
    bool turned = false;
    for (int attempt = 0; attempt < 3 && ! turned; ++attempt)
    {
        program.raise();
        program.input.moveTo (program.onScreen (slot.getCentre()));
        program.input.wheel (true);
        turned = waitFor ([&] { return param (paramid::compAmount) > comp; }, 8000);
    }
    EXPECT_TRUE (turned) << "the compressor stayed at " << comp;

    // A click on the de-esser's value opens its field; the typed value lands in the knob.
    ASSERT_TRUE (program.pressUntil ("knobLabel3", [&] { return program.report().inlineKnob == 3; })) << "no field opened";
    bool typed = false;
    juce::StringArray keyboard;
    for (int attempt = 0; attempt < 3 && ! typed; ++attempt)
    {
        program.type ({ XK_End, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_4, XK_2, XK_Return });
        typed = waitFor (paramBecomes (paramid::deessAmount, 42), 8000);
        if (! typed)
        {
            keyboard.add (program.describeKeyboard());
            // A click on the field (or on the label, when it closed) gives it the keyboard again.
            program.pressUntil ("knobLabel3", [&] { return program.report().inlineKnob == 3; });
        }
    }
    EXPECT_TRUE (typed) << "the de-esser is at " << param (paramid::deessAmount) << "; " << keyboard.joinIntoString ("; ");
    EXPECT_TRUE (waitFor ([&] { return program.report().inlineKnob == -1; }, 20000)) << "the field stayed open";

    // Compact mode: the main window gives way to the edge bar.
    EXPECT_TRUE (program.pressUntil ("compact", [&] { return program.windowNamed (paths::appName) == 0 && ! program.others().empty(); }))
        << "the main window stayed, or no bar showed";
}

// Dragging the bare header moves the window to where the pointer is and keeps its size, also
// when the program is given many motion events faster than it moves the window.
TEST (ProgramClicks, TheHeaderDragsTheWindowUnderThePointer)
{
    Program program;
    START_PROGRAM (program)
    const juce::Point<int> by (90, 60);
    // The program may lay its window out again a few seconds after the start (the notice that
    // no sound comes, where no sound card is): a drag during that new layout may press on
    // the notice instead of the header. Such a drag is made again on the new layout; one
    // that kept the layout must move the window at its first try.
    juce::String tries;
    bool moved = false;
    for (int attempt = 0; attempt < 3 && ! moved; ++attempt)
    {
        const auto close = program.report().region ("close");
        ASSERT_FALSE (close.isEmpty());
        const juce::Point<int> grip (close.getX() - 40, 3);
        program.raise();
        const auto before = program.input.bounds (program.mainWindow);
        const auto start = program.onScreen (grip);
        program.input.moveTo (start);
        program.input.button (true);
        // Many small steps sent at once: the program takes them while its window is moving.
        for (int step = 1; step <= 30; ++step)
            XTestFakeMotionEvent (program.input.display, -1, start.x + by.x * step / 30, start.y + by.y * step / 30, CurrentTime);
        XSync (program.input.display, False);
        juce::Thread::sleep (300);
        program.input.button (false);
        // Within the rounding of the program's own units (the text size scales them).
        const auto wanted = before.getPosition() + by;
        moved = waitFor ([&] { return program.input.bounds (program.mainWindow).getPosition().getDistanceFrom (wanted) <= 2; }, 8000);
        const auto after = program.input.bounds (program.mainWindow);
        tries << "\nfrom " << before.toString() << " to " << after.toString() << " (the pointer wants " << wanted.toString() << ")";
        if (after.getWidth() == before.getWidth() && after.getHeight() == before.getHeight())
            break;
        moved = false;   // laid out again during the drag: the drag is made again
    }
    EXPECT_TRUE (moved) << "the window did not follow the pointer with its size kept:" << tries;
}
