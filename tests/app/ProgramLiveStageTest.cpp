// The real program's Stage screen, walked through by clicks and keys on the display with
// the synthetic camera: stage mode switched on, a gift by its button, one by the Q key of
// the screen and one by Ctrl+Alt+Shift+E sent from another client while the program is
// behind, then the LED wall's corner dragged with the corner editing on.
#include "ProgramLiveRig.h"
#include "support/XTestKeys.h"

using namespace zorvatest::live;

namespace
{
// The Stage screen's state line: stage mode, corner editing, events, stored corners.
struct StageLine
{
    bool onStage = false, editing = false;
    int events = 0;
    std::vector<juce::Point<float>> corners;

    static StageLine of (const LiveReport& r)
    {
        StageLine s;
        juce::StringArray t;
        t.addTokens (r.stage, " ", {});
        if (t.size() < 4)
            return s;
        s.onStage = t[0] == "1";
        s.editing = t[1] == "1";
        s.events = t[2].getIntValue();
        for (int i = 4; i + 1 < t.size(); i += 2)
            s.corners.push_back ({ t[i].getFloatValue(), t[i + 1].getFloatValue() });
        return s;
    }
};

// Waits until the control has kept its place on the display for a second: a notice bar
// that comes late (the sound devices looked at) moves the whole page down, and a press or
// drag aimed at the old place would land on something else.
bool settled (Walk& walk, const juce::String& name)
{
    juce::Rectangle<int> last;
    auto since = juce::Time::getMillisecondCounter();
    return zorvatest::waitFor ([&] {
        const auto now = walk.live().onDisplay (name);
        if (now != last || now.isEmpty())
        {
            last = now;
            since = juce::Time::getMillisecondCounter();
            return false;
        }
        return juce::Time::getMillisecondCounter() - since >= 1000;
    }, 30000);
}
}

TEST (ProgramLive, TheStageTakesGiftsByButtonKeyAndShortcutAndItsCornersAreDragged)
{
    Program program;
    SKIP_UNLESS_DRIVABLE (program);
    zorvatest::XTestKeys other (juce::String (std::getenv ("DISPLAY")));
    if (! other.ok())
        GTEST_SKIP() << "XTest (libxtst6) is not available";

    const StudioData studio (program, "{\"basicDeclined\": true, \"onboarded\": true}");
    // The program has this display to itself, so its system-wide keys may grab there.
    zorvatest::ScopedVariable grabbing ("ZORVA_TEST_HOME", "");
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    Walk walk { program };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (settled (walk, "tab4"));
    ASSERT_TRUE (walk.press ("tab4", [] (const LiveReport& r) { return r.screen == 4 && ! r.loading; })) << walk.log;
    ASSERT_TRUE (settled (walk, "stagemode"));
    ASSERT_TRUE (walk.press ("stagemode", [] (const LiveReport& r) { return StageLine::of (r).onStage; })) << walk.log;
    screenshot ("live-stage-1-on.png");

    // A gift by its button.
    ASSERT_TRUE (settled (walk, "stagegift0"));
    ASSERT_TRUE (walk.press ("stagegift0", [] (const LiveReport& r) { return StageLine::of (r).events == 1; })) << walk.log;
    EXPECT_TRUE (walk.live().stageLog[0].startsWith ("0 ")) << walk.live().stageLog[0];

    // The small gift again, by the screen's own key.
    bool keyed = false;
    for (int attempt = 0; attempt < 3 && ! keyed; ++attempt)
    {
        program.raise();
        program.input.key (XK_q);
        keyed = walk.until ([] (const LiveReport& r) { return StageLine::of (r).events == 2; }, 10000);
    }
    ASSERT_TRUE (keyed) << "Q on the Stage screen fired nothing: " << walk.live().stage;
    EXPECT_TRUE (walk.live().stageLog[0].startsWith ("0 ")) << walk.live().stageLog[0];

    // The large gift by the system-wide shortcut, from another client.
    other.press ({ XK_Control_L, XK_Alt_L, XK_Shift_L }, XK_e);
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return StageLine::of (r).events == 3; }, 20000))
        << "Ctrl+Alt+Shift+E reached no gift: " << walk.live().stage;
    EXPECT_TRUE (walk.live().stageLog[0].startsWith ("2 ")) << walk.live().stageLog[0];
    screenshot ("live-stage-2-gifts.png");

    // The LED wall's top-right corner dragged down and to the left.
    ASSERT_TRUE (settled (walk, "stagecorners"));
    ASSERT_TRUE (walk.press ("stagecorners", [] (const LiveReport& r) { return StageLine::of (r).editing; })) << walk.log;
    EXPECT_TRUE (StageLine::of (walk.live()).corners.empty()) << "the stage's own corners until a drag";
    ASSERT_TRUE (settled (walk, "stagecorner1"));
    const auto from = walk.live().onDisplay ("stagecorner1").getCentre();
    ASSERT_FALSE (from.isOrigin());
    program.raise();
    program.input.moveTo (from);
    program.input.button (true);
    for (int step = 1; step <= 6; ++step)
        program.input.moveTo (from + juce::Point<int> (-6 * step, 5 * step));
    // Motion events of a busy display may be merged: the pointer is held at the end, nudged
    // by a pixel and back, until the handle has followed it there.
    const auto target = from + juce::Point<int> (-36, 30);
    bool followed = false;
    for (int nudge = 0; nudge < 20 && ! followed; ++nudge)
    {
        program.input.moveTo (target + juce::Point<int> (nudge % 2, 0));
        program.input.moveTo (target);
        followed = walk.until ([&] (const LiveReport& r) { return r.onDisplay ("stagecorner1").getCentre().getDistanceFrom (target) <= 3; },
                               1000);
    }
    program.input.button (false);
    EXPECT_TRUE (followed) << walk.live().stage;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return StageLine::of (r).corners.size() == 4; }, 20000)) << walk.live().stage;
    const auto moved = walk.live().onDisplay ("stagecorner1").getCentre();
    EXPECT_NEAR (moved.x, from.x - 36, 4) << walk.live().stage;
    EXPECT_NEAR (moved.y, from.y + 30, 4) << walk.live().stage;
    screenshot ("live-stage-3-corners.png");
}
