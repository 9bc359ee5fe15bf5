// The take editor tried as a new singer tries it, on the real program: a take sung by
// festival and recorded through the processor lies in the recordings folder; the program
// runs on a private display with a private sound server whose first null sink is its
// output. From the recordings list the singer opens "Edit & export", changes tabs, seeks
// on the waveform and sets the in point with I, plays with Space (the on-air strip shows and
// the sink's monitor hears the take), sets the out point with O while it plays (playback
// stops there and returns to the in point), selects by dragging, silences with M, undoes
// and redoes, goes back to the list (which selects the take) and opens it again: the edit
// is still there.
#include <gtest/gtest.h>
#include "takes/RecordingPanel.h"   // before Xlib's macros
#include "ProgramSession.h"
#include "support/MakeTake.h"
#include "support/PrivatePulseServer.h"
#include "support/TestHome.h"

#include <cmath>
#include <map>

using zorvatest::waitFor;

namespace
{
// The take editor and the recordings list as the program reports them (screen
// rectangles in the program's units, its controls in the editor's own coordinates).
struct TakeWindows
{
    double scale = 1.0;
    juce::Rectangle<int> editor, dialog, browser, browserEdit;
    std::map<juce::String, juce::Rectangle<int>> regions;
    std::map<juce::String, double> state;
    juce::String browserSelected, editorFolder;

    double value (const juce::String& name) const
    {
        const auto i = state.find (name);
        return i == state.end() ? std::nan ("") : i->second;
    }
    juce::Rectangle<int> region (const juce::String& name) const
    {
        const auto i = regions.find (name);
        return i == regions.end() ? juce::Rectangle<int>() : i->second;
    }

    static TakeWindows read (const juce::File& file)
    {
        TakeWindows w;
        for (const auto& line : zorvatest::ProgramReport::linesOf (file))
        {
            const auto& t = line.t;
            if (t[0] == "scale" && t.size() == 2)
                w.scale = t[1].getDoubleValue();
            else if (t[0] == "takeeditor" && t.size() == 5)
                w.editor = line.rect (1);
            else if (t[0] == "takedialog" && t.size() == 5)
                w.dialog = line.rect (1);
            else if (t[0] == "teregion" && t.size() == 6)
                w.regions[t[1]] = line.rect (2);
            else if (t[0] == "testate" && t.size() == 3)
                w.state[t[1]] = t[2].getDoubleValue();
            else if (t[0] == "tefolder")
                w.editorFolder = line.rest();
            else if (t[0] == "browser" && t.size() == 5)
                w.browser = line.rect (1);
            else if (t[0] == "browserselected")
                w.browserSelected = line.rest();
            else if (t[0] == "brregion" && t[1] == "edit" && t.size() == 6)
                w.browserEdit = line.rect (2);
        }
        return w;
    }
};

// The loudness of what a sink plays, recorded from its monitor for a while: RMS in dBFS.
double monitorLevel (const juce::File& folder, const juce::String& sink, int milliseconds)
{
    const auto raw = folder.getNonexistentChildFile ("monitor", ".raw");
    juce::ChildProcess parec;
    if (! parec.start (juce::StringArray { "parec", "--device=" + sink + ".monitor", "--format=float32le", "--rate=48000",
                                           "--channels=1", "--latency-msec=50", raw.getFullPathName() }, 0))
        return -200.0;
    juce::Thread::sleep (milliseconds);
    parec.kill();
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    raw.deleteFile();
    const auto* x = static_cast<const float*> (data.getData());
    const auto n = data.getSize() / sizeof (float);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? 10.0 * std::log10 (sum / (double) n + 1e-20) : -200.0;
}
}

class ProgramTakeEditor : public pulsetest::PrivatePulseTest
{
};

TEST_F (ProgramTakeEditor, ASungTakeIsTrimmedPlayedSilencedUndoneAndKeptAsANewSingerWouldDoIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    if (const auto missing = maketake::festivalMissing(); missing.isNotEmpty())
        GTEST_SKIP() << missing;
    if (juce::File ("/usr/bin/parec").existsAsFile() == false)
        GTEST_SKIP() << "parec is not installed";

    zorvatest::ProgramDisplay ownDisplay;
    zorvatest::ScratchFolder scratch;
    const auto recordings = scratch.folder.getChildFile ("Documents/Zorva Studio/Recordings");
    juce::String error;
    const auto take = maketake::makeTake (recordings, { maketake::Song::festival, 15, 12.0, 0.0 }, error);
    ASSERT_TRUE (take.isDirectory()) << error;

    zorvatest::ProgramSession session (scratch.folder);
    if (! session.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";
    const auto problem = session.start (zorvatest::ProgramSession::useTestOutputs);
    ASSERT_TRUE (problem.isEmpty()) << problem;

    const auto now = [&] { return TakeWindows::read (session.reportFile); };
    const auto dialogWindow = [&]
    {
        for (const auto& w : session.others())
            if (w.name == "Edit & export" || w.name == "Recordings")
                return (unsigned long) w.id;
        return 0ul;
    };
    // A point of the program's units on the screen, in display pixels.
    const auto screenPoint = [&] (juce::Point<int> p) { return (p.toDouble() * now().scale).roundToInt(); };
    const auto editorPoint = [&] (juce::Point<int> local) { return screenPoint (now().editor.getPosition() + local); };
    const auto clickEditor = [&] (const juce::String& region)
    {
        session.input.click (editorPoint (now().region (region).getCentre()));
    };
    const auto keys = [&] (std::initializer_list<KeySym> held, KeySym key)
    {
        const auto window = (Window) dialogWindow();
        XRaiseWindow (session.input.display, window);
        XSetInputFocus (session.input.display, window, RevertToParent, CurrentTime);
        XSync (session.input.display, False);
        juce::Thread::sleep (100);
        for (auto k : held)
            XTestFakeKeyEvent (session.input.display, XKeysymToKeycode (session.input.display, k), True, CurrentTime);
        session.input.key (key);
        for (auto k : held)
            XTestFakeKeyEvent (session.input.display, XKeysymToKeycode (session.input.display, k), False, CurrentTime);
        XSync (session.input.display, False);
        juce::Thread::sleep (100);
    };
    const auto describe = [&]
    {
        return session.reportFile.loadFileAsString().fromFirstOccurrenceOf ("takeeditor", true, false).substring (0, 1500)
             + "\n" + session.pressLog;
    };

    // The recordings list selects the new take; its edit button opens the editor.
    ASSERT_TRUE (session.pressUntil ("takes", [&] { return now().browserSelected == take.getFullPathName(); }))
        << "the recordings list does not select the take: " << now().browserSelected;
    ASSERT_TRUE (waitFor ([&] { return ! now().browserEdit.isEmpty(); }, 10000));
    session.input.click (screenPoint (now().browser.getPosition() + now().browserEdit.getCentre()));
    ASSERT_TRUE (waitFor ([&] { return now().value ("analysed") == 1.0; }, 60000)) << describe();
    EXPECT_EQ (now().editor.getWidth(), 830);
    EXPECT_EQ (now().editor.getHeight(), 558);
    EXPECT_EQ (now().editorFolder, take.getFullPathName());

    // The tabs give the dialog each tab's own height, and the waveform's again on return.
    clickEditor ("tab1");
    EXPECT_TRUE (waitFor ([&] { return now().editor.getHeight() == 698; }, 10000)) << describe();
    clickEditor ("tab0");
    EXPECT_TRUE (waitFor ([&] { return now().editor.getHeight() == 558; }, 10000)) << describe();

    // A click a fifth into the waveform seeks there; I puts the in point at the playhead.
    const auto length = now().value ("length");
    ASSERT_GT (length, 5.0);
    auto wave = now().region ("wave");
    session.input.click (editorPoint ({ wave.getX() + wave.getWidth() / 5, wave.getCentreY() + 20 }));
    ASSERT_TRUE (waitFor ([&] { return std::abs (now().value ("position") - length / 5.0) < 0.3; }, 10000)) << describe();
    keys ({}, XK_i);
    ASSERT_TRUE (waitFor ([&] { return std::abs (now().value ("in") - length / 5.0) < 0.3; }, 10000)) << describe();
    const double in = now().value ("in");

    // Space plays: the strip shows and the sink's monitor hears the take.
    const double quiet = monitorLevel (scratch.folder, "zorva_test_a", 600);
    keys ({}, XK_space);
    ASSERT_TRUE (waitFor ([&] { return now().value ("playing") == 1.0; }, 10000)) << describe();
    EXPECT_TRUE (waitFor ([&] { return ! now().region ("strip").isEmpty(); }, 10000)) << describe();
    const double heard = monitorLevel (scratch.folder, "zorva_test_a", 1500);
    EXPECT_GT (heard, -45.0) << "quiet before: " << quiet;
    EXPECT_GT (heard, quiet + 15.0);

    // O while it plays sets the out point at the playhead: playback stops there and
    // returns to the in point.
    keys ({}, XK_o);
    ASSERT_TRUE (waitFor ([&] { return now().value ("out") > in + 0.4; }, 10000)) << describe();
    EXPECT_TRUE (waitFor ([&] { return now().value ("playing") == 0.0
                                       && std::abs (now().value ("position") - in) < 0.05; }, 10000)) << describe();
    const double out = now().value ("out");

    // A drag selects; M silences the selection; Ctrl+Z and Ctrl+Shift+Z undo and redo.
    wave = now().region ("wave");
    const auto from = editorPoint ({ wave.getX() + wave.getWidth() * 2 / 5, wave.getCentreY() + 20 });
    const auto to = editorPoint ({ wave.getX() + wave.getWidth() * 3 / 5, wave.getCentreY() + 20 });
    session.input.moveTo (from);
    session.input.button (true);
    for (int step = 1; step <= 8; ++step)
        session.input.moveTo (from + (to - from) * step / 8);
    session.input.button (false);
    ASSERT_TRUE (waitFor ([&] { return now().value ("selEnd") - now().value ("selStart") > length / 10.0; }, 10000)) << describe();
    keys ({}, XK_m);
    ASSERT_TRUE (waitFor ([&] { return now().value ("silences") == 1.0; }, 10000)) << describe();
    keys ({ XK_Control_L }, XK_z);
    ASSERT_TRUE (waitFor ([&] { return now().value ("silences") == 0.0; }, 10000)) << describe();
    keys ({ XK_Control_L, XK_Shift_L }, XK_z);
    ASSERT_TRUE (waitFor ([&] { return now().value ("silences") == 1.0; }, 10000)) << describe();

    // Back to the list: it selects the take. Opened again, the edit is there.
    clickEditor ("back");
    ASSERT_TRUE (waitFor ([&] { return now().editor.isEmpty() && now().browserSelected == take.getFullPathName(); }, 15000))
        << describe();
    ASSERT_TRUE (waitFor ([&] { return ! now().browserEdit.isEmpty(); }, 10000));
    session.input.click (screenPoint (now().browser.getPosition() + now().browserEdit.getCentre()));
    ASSERT_TRUE (waitFor ([&] { return now().value ("analysed") == 1.0; }, 60000)) << describe();
    EXPECT_NEAR (now().value ("in"), in, 1e-6);
    EXPECT_NEAR (now().value ("out"), out, 1e-6);
    EXPECT_EQ (now().value ("silences"), 1.0);
    EXPECT_EQ (now().editor.getHeight(), 558);
}
