// The patch applier with its own clock and no timer: glides and their gestures, undo,
// Listen A/B and its 60 s return, recorded actions and appearance changes.
#include <gtest/gtest.h>
#include "assistant/PatchApplier.h"
#include "support/BareProcessor.h"
#include <cmath>
#include <limits>

using namespace assistant;

namespace
{
// One parameter of each kind. The floats glide, while the choice, the switch and the integer jump
// at the end; their defaults are the starting values in all the sums below.
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "F", 1 }, "F", juce::NormalisableRange<float> (0.0f, 100.0f), 50.0f));
    // With steps of 0.1 a gliding value can lie up to 0.05 from the straight line, hence the
    // tolerance of 0.051 in the tests.
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "G", 1 }, "G", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.1f), 0.0f));
    // From 0 to 1 the normalised value equals the real one, so changes of about 1e-6 arrive
    // unscaled.
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "TINY", 1 }, "Tiny", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "C", 1 }, "C", juce::StringArray { "a", "b", "c", "d" }, 0));
    l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "B", 1 }, "B", false));
    l.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "I", 1 }, "I", 0, 10, 2));
    return l;
}

// Keeps what it is told, so a second change is compared with the current look, and logs only the
// setters, so their order and number can be checked.
struct UiRecorder : UiHost
{
    juce::String theme = "obsidian", size = "normal", language = "vi";
    juce::StringArray calls;
    juce::String getTheme() const override { return theme; }
    void setTheme (const juce::String& t) override { calls.add ("theme " + t); theme = t; }
    juce::String getTextSize() const override { return size; }
    void setTextSize (const juce::String& s) override { calls.add ("size " + s); size = s; }
    juce::String getLanguage() const override { return language; }
    void setLanguage (const juce::String& l) override { calls.add ("language " + l); language = l; }
};

struct ApplierTest : ::testing::Test, juce::AudioProcessorParameter::Listener
{
    ApplierTest()
    {
        // The clock reads the fixture's own time, which stands still until a test moves it. With
        // the timer off, glides move only through tick() and finishGlides().
        applier.clock = [this] { return now; };
        applier.useTimer = false;
        for (auto* p : processor.getParameters())
            p->addListener (this);
    }
    // Has to happen in this body: gestures and open are declared after the applier and are
    // destroyed before it, and an applier destroyed in mid-glide still ends its gestures, which
    // would call this listener.
    ~ApplierTest() override
    {
        for (auto* p : processor.getParameters())
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        gestures.add ((starting ? "begin " : "end ") + p->getParameterID());
        // Begins minus ends. Tests expect 0 at their end, since a gesture left open would have the
        // host believe the control is still held.
        open += starting ? 1 : -1;
    }

    // The value in the parameter's own units, such as 80 for F or an index for C, not the
    // normalised 0 to 1.
    double value (const char* id) const { return (double) tree.getRawParameterValue (id)->load(); }

    // Moves the clock and ticks at the same moment. Setting now alone lets time pass without a
    // tick, which the Listen test uses.
    void advanceTo (double ms)
    {
        now = ms;
        applier.tick (ms);
    }

    // The order matters: the tree is built on the processor and the applier on the tree and the
    // ui, and they are destroyed the other way round.
    zorvatest::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "Parameters", layout() };
    UiRecorder ui;
    PatchApplier applier { tree, &ui };
    double now = 1000.0;
    juce::StringArray gestures;
    int open = 0;
};
}

TEST_F (ApplierTest, GlidesSnapAndSkip)
{
    // 0 stands for no entry. Ids start at 1, and the refused calls here use none up, as the first
    // real change below still gets 1.
    EXPECT_EQ (applier.apply ({ { "F", 50.0 } }), 0) << "already there";
    EXPECT_EQ (applier.apply ({ { "NOPE", 1.0 }, { "F", std::numeric_limits<double>::quiet_NaN() },
                                { "G", std::numeric_limits<double>::infinity() } }), 0) << "a NaN would silence the output";
    EXPECT_TRUE (applier.getHistory().empty());
    EXPECT_TRUE (gestures.isEmpty());

    const int id = applier.apply ({ { "F", 80.0 }, { "G", 40.0 }, { "C", 2.4 }, { "B", 1.0 }, { "I", 7.0 } });
    ASSERT_EQ (id, 1);
    const auto& e = applier.getHistory().back();
    ASSERT_EQ (e.deltas.size(), 5u);
    EXPECT_DOUBLE_EQ (e.deltas[1].after, 18.0) << "held to the range";
    EXPECT_DOUBLE_EQ (e.deltas[2].after, 2.0) << "a choice is a whole index";
    // Every gesture begins with apply(), also for the parameters that only jump when the glide is
    // over.
    EXPECT_EQ (gestures, juce::StringArray ({ "begin F", "begin G", "begin C", "begin B", "begin I" }));

    // Floats move at every tick, linear in their own units; the others jump at the end.
    advanceTo (1090.0);
    // 90 of the 300 ms are 30 %: F is at 50 + 0.3 * 30 = 59 and G at 0 + 0.3 * 18 = 5.4.
    EXPECT_NEAR (value ("F"), 59.0, 1e-3);
    EXPECT_NEAR (value ("G"), 5.4, 0.051);
    EXPECT_EQ (value ("C"), 0.0);
    EXPECT_EQ (value ("B"), 0.0);
    EXPECT_EQ (value ("I"), 2.0);
    advanceTo (1150.0);
    EXPECT_NEAR (value ("F"), 65.0, 1e-3);
    EXPECT_EQ (value ("I"), 2.0);
    advanceTo (1300.0);
    // Compared exactly: the last step has to land on the target itself, without a rounding rest
    // from the line.
    EXPECT_EQ (value ("F"), 80.0);
    EXPECT_NEAR (value ("G"), 18.0, 1e-6);
    EXPECT_EQ (value ("C"), 2.0);
    EXPECT_EQ (value ("B"), 1.0);
    EXPECT_EQ (value ("I"), 7.0);
    EXPECT_FALSE (applier.isGliding());
    EXPECT_EQ (open, 0);
}

TEST_F (ApplierTest, AReplacedGlideEndsItsGestureAndStartsFromWhereItIs)
{
    applier.apply ({ { "F", 80.0 } });
    advanceTo (1150.0);
    EXPECT_NEAR (value ("F"), 65.0, 1e-3);
    applier.apply ({ { "F", 20.0 } });
    // The old gesture ends before the new one begins, so the host never sees two open on one
    // parameter.
    EXPECT_EQ (gestures, juce::StringArray ({ "begin F", "end F", "begin F" }));
    ASSERT_EQ (applier.getHistory().size(), 2u);
    EXPECT_NEAR (applier.getHistory().back().deltas[0].before, 65.0, 1e-3);
    advanceTo (1300.0);
    // 150 ms into the second glide: 65 + 0.5 * (20 - 65) = 42.5. The first glide, left running,
    // would have reached 80 at this very moment.
    EXPECT_NEAR (value ("F"), 42.5, 1e-3) << "a fresh 300 ms from the half-way value";
    advanceTo (1450.0);
    EXPECT_EQ (value ("F"), 20.0);
    EXPECT_EQ (open, 0);
}

TEST_F (ApplierTest, TheSmallestChangeThatCounts)
{
    // The tree keeps 32-bit values: these are the nearest above and below the 1e-6 limit.
    const double above = std::ldexp (1.0, -19), below = std::ldexp (1.0, -20);
    // 2^-20 is about 0.95e-6 and 2^-19 about 1.9e-6. Powers of two and their sums here are exact
    // in a float, so no rounding moves them over the limit.
    EXPECT_EQ (applier.apply ({ { "TINY", below } }), 0);
    EXPECT_EQ (applier.apply ({ { "TINY", above } }), 1);
    applier.finishGlides();
    EXPECT_EQ (value ("TINY"), above);

    auto* tiny = tree.getParameter ("TINY");
    // The same limit holds for recorded actions, measured from the value before each one: first a
    // step of 2^-20, which is set but not recorded, then one of 2^-19, which gets id 2.
    EXPECT_EQ (applier.applyRecorded ({ "TINY" }, [&] { tiny->setValueNotifyingHost ((float) (above + below)); }), 0);
    EXPECT_EQ (applier.applyRecorded ({ "TINY" }, [&] { tiny->setValueNotifyingHost ((float) (2 * above + below)); }), 2);
}

TEST_F (ApplierTest, UndoAndTheBoundedHistory)
{
    const int first = applier.apply ({ { "F", 70.0 }, { "C", 3.0 } });
    applier.finishGlides();
    EXPECT_TRUE (applier.undo (first));
    EXPECT_FALSE (applier.undo (first)) << "no redo, no second undo";
    EXPECT_EQ (value ("C"), 3.0) << "the choice jumps back at the end of the glide";
    // finishGlides() does not move the clock, so the undo began at 1000 and its glide is over at
    // 1300.
    advanceTo (now + 300.0);
    EXPECT_EQ (value ("F"), 50.0);
    EXPECT_EQ (value ("C"), 0.0);
    EXPECT_TRUE (applier.getHistory().front().undone);
    EXPECT_FALSE (applier.undo (99));

    // Each value differs from the one before (12, 13 and so on up to 31), so each call makes an
    // entry. That the first gets id 2 shows that the undo added none of its own.
    for (int i = 2; i <= 21; ++i)
    {
        EXPECT_EQ (applier.apply ({ { "F", 10.0 + i } }), i);
        applier.finishGlides();
    }
    // 21 entries were made and 20 are kept: the oldest, id 1, is dropped, and ids are not used
    // again.
    EXPECT_EQ (applier.getHistory().size(), 20u);
    EXPECT_EQ (applier.getHistory().front().id, 2);
    EXPECT_FALSE (applier.undo (1)) << "pushed out";
    EXPECT_EQ (open, 0);
}

TEST_F (ApplierTest, AppearanceChangesAndTheirUndo)
{
    CallCheck check;
    check.tool = CallCheck::SetUi;
    check.ok = true;
    check.theme = "studio_light";
    check.textSize = "normal";   // already so: not part of the entry
    check.language = "en";
    EXPECT_EQ (applier.applyUi (check), 1);
    EXPECT_EQ (ui.calls, juce::StringArray ({ "theme studio_light", "language en" }));
    const auto& e = applier.getHistory().back();
    EXPECT_EQ (e.themeBefore, "obsidian");
    // An empty string marks a part the entry did not change, and the undo below leaves that part
    // alone.
    EXPECT_EQ (e.textSizeAfter, "");
    EXPECT_TRUE (e.deltas.empty());

    ui.calls.clear();
    EXPECT_TRUE (applier.undo (1));
    EXPECT_EQ (ui.calls, juce::StringArray ({ "theme obsidian", "language vi" }));

    // The undo brought the old look back, so the same check differs again and makes a second
    // entry.
    EXPECT_EQ (applier.applyUi (check), 2);
    check.ok = false;
    EXPECT_EQ (applier.applyUi (check), 0);
    check.ok = true;
    check.tool = CallCheck::OpenPage;
    EXPECT_EQ (applier.applyUi (check), 0);
    check.tool = CallCheck::SetUi;
    EXPECT_EQ (applier.applyUi (check), 0) << "nothing differs any more";
    // Without a UiHost there is nothing to change, so the call returns 0 where the fixture's
    // applier could have acted.
    PatchApplier noWindow (tree, nullptr);
    EXPECT_EQ (noWindow.applyUi (check), 0);
}

TEST_F (ApplierTest, ListenBeforeAndAfter)
{
    // Three entries: an older one with a parameter, a newer one with a float and a switch, and one
    // of appearance only. Only the newest entry with parameter changes can be auditioned.
    const int older = applier.apply ({ { "F", 90.0 } });
    applier.finishGlides();
    const int newer = applier.apply ({ { "G", 6.0 }, { "B", 1.0 } });
    applier.finishGlides();
    CallCheck look;
    look.tool = CallCheck::SetUi;
    look.ok = true;
    look.theme = "neon";
    const int appearance = applier.applyUi (look);
    ASSERT_EQ (appearance, 3);

    EXPECT_FALSE (applier.canAudition (older)) << "a newer entry has parameter changes";
    EXPECT_FALSE (applier.setAuditionBefore (older, true));
    EXPECT_FALSE (applier.canAudition (appearance));
    EXPECT_TRUE (applier.canAudition (newer)) << "an appearance-only entry does not count";

    // Moved without a tick: the audition begins at 5000, so its glides end at 5300 and its time is
    // up at 65000.
    now = 5000.0;
    ASSERT_TRUE (applier.setAuditionBefore (newer, true));
    EXPECT_EQ (applier.auditionId(), newer);
    advanceTo (5300.0);
    EXPECT_NEAR (value ("G"), 0.0, 1e-6);
    EXPECT_EQ (value ("B"), 0.0);
    now = 30000.0;
    EXPECT_TRUE (applier.setAuditionBefore (newer, true)) << "on again: the 60 s are not restarted";

    // 60 s after it began, the audition glides back to the after-values by itself.
    advanceTo (64999.0);
    // Counted from 5000 there is 1 ms left. Had the second call at 30000 restarted the time, the
    // audition would last until 90000 and the next check would fail.
    EXPECT_EQ (applier.auditionId(), newer);
    advanceTo (65000.0);
    EXPECT_EQ (applier.auditionId(), 0);
    EXPECT_NEAR (value ("G"), 0.0, 1e-6) << "the glides back start at the next tick";
    advanceTo (65150.0);
    // The return glide began with the tick at 65000, so 150 ms later G is half-way from 0 to 6.
    EXPECT_NEAR (value ("G"), 3.0, 0.051);
    advanceTo (65300.0);
    EXPECT_NEAR (value ("G"), 6.0, 1e-6);
    EXPECT_EQ (value ("B"), 1.0);
    EXPECT_FALSE (applier.isGliding());

    // Off, and an undo, end an audition; an undone entry cannot be heard.
    ASSERT_TRUE (applier.setAuditionBefore (newer, true));
    EXPECT_TRUE (applier.setAuditionBefore (newer, false));
    EXPECT_EQ (applier.auditionId(), 0);
    ASSERT_TRUE (applier.setAuditionBefore (newer, true));
    EXPECT_TRUE (applier.undo (newer));
    EXPECT_EQ (applier.auditionId(), 0);
    applier.finishGlides();
    EXPECT_NEAR (value ("G"), 0.0, 1e-6);
    EXPECT_FALSE (applier.canAudition (newer));
    // Undoing the newer entry does not pass its place on to the older one, though its changes are
    // gone.
    EXPECT_FALSE (applier.canAudition (older)) << "the newest entry with changes is the undone one";
    EXPECT_EQ (open, 0);
}

TEST_F (ApplierTest, RecordedActions)
{
    auto* f = tree.getParameter ("F");
    auto* c = tree.getParameter ("C");
    EXPECT_EQ (applier.applyRecorded ({ "F", "C" }, [] {}), 0);
    EXPECT_EQ (applier.applyRecorded ({ "F", "C" }, nullptr), 0);
    bool ran = false;
    // With no parameters named the action still runs, but nothing is recorded. It leaves F at 0.1
    // of its range, that is 10.
    EXPECT_EQ (applier.applyRecorded ({}, [&] { ran = true; f->setValueNotifyingHost (0.1f); }), 0);
    EXPECT_TRUE (ran);

    // A glide under way is finished before the values are read.
    applier.apply ({ { "F", 60.0 } });
    // The glide from 10 to 60 has not had a tick. Without finishing it first, the entry would give
    // 10 as the value before, and an undo would go back there.
    const int id = applier.applyRecorded ({ "F", "C", "NOPE" }, [&]
    {
        f->setValueNotifyingHost (f->convertTo0to1 (30.0f));
        c->setValueNotifyingHost (c->convertTo0to1 (1.0f));
    });
    ASSERT_GT (id, 0);
    const auto& e = applier.getHistory().back();
    // The unknown "NOPE" is left out without spoiling the rest of the entry.
    ASSERT_EQ (e.deltas.size(), 2u);
    EXPECT_NEAR (e.deltas[0].before, 60.0, 1e-3);
    EXPECT_NEAR (e.deltas[0].after, 30.0, 1e-3);
    EXPECT_FALSE (applier.isGliding()) << "the action set the values itself";
    EXPECT_TRUE (applier.undo (id));
    applier.finishGlides();
    EXPECT_NEAR (value ("F"), 60.0, 1e-3);
    EXPECT_EQ (value ("C"), 0.0);
}

TEST_F (ApplierTest, DestroyedMidGlide)
{
    {
        // A second applier on the same tree, so the fixture's listener counts its gestures too.
        PatchApplier mine (tree, nullptr);
        mine.clock = [this] { return now; };
        mine.useTimer = false;
        mine.apply ({ { "F", 10.0 }, { "C", 1.0 } });
        mine.tick (now + 100.0);
        EXPECT_EQ (open, 2);
    }
    // The destructor brings the glide to its end. Left where the last tick put it, F would stand
    // at about 36.7, a third of the way from 50 to 10, and both gestures would stay open.
    EXPECT_EQ (value ("F"), 10.0);
    EXPECT_EQ (value ("C"), 1.0);
    EXPECT_EQ (open, 0);
}

TEST (PatchApplier, ItsOwnTimerGlides)
{
    zorvatest::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "Parameters", layout() };
    // Clock and timer are left as they come, so this test runs in real time.
    PatchApplier applier (tree, nullptr);
    applier.apply ({ { "F", 80.0 } });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // The timer's calls arrive on the message thread, so the loop has to be run for the glide to
    // move. The 10 s only bound the wait.
    while (applier.isGliding() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (applier.isGliding());
    EXPECT_EQ ((double) tree.getRawParameterValue ("F")->load(), 80.0);
}
