// The quick controls strip: layout, hit tests, wheel nudges, meter ballistics, tile
// texts, its option dropdowns as data, and the shortcut dialog (its form rules, and on
// a private X display with another client pressing and holding keys).
#include <gtest/gtest.h>
#include "../../pads/PadFixtures.h"
#include "app/hosts/PadsHost.h"
#include "ViewFixtures.h"
#include "core/Paths.h"
#include "app/PluginProcessor.h"
#include "app/SystemAudioLoopbackCapture.h"
#include "dsp/ParameterTable.h"
#include "pads/PadsHost.h"
#include "pads/QuickControlsPanel.h"
#include "pads/ShortcutCapture.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "../../ui/X11TestServer.h"
#include "support/TestHome.h"
#include "ui/linux/X11Session.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#undef KeyPress   // an X11 event type; the tests mean juce::KeyPress

namespace
{
using Toggle = QuickActions::Toggle;
using Target = QuickControlsPanel::Target;
using juce::KeyPress;
// Plain ints, so the tables below can combine them with | and hand the result to KeyPress as its
// modifiers.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier, alt = juce::ModifierKeys::altModifier,
              shift = juce::ModifierKeys::shiftModifier, cmd = juce::ModifierKeys::commandModifier;

using padtest::mouseAt;
using padtest::findOption;

// Builds a real processor with the panel on top of it and drives the panel by calling its event
// handlers directly, so a click, a wheel step or a timer tick happens exactly when a test asks for
// it.
struct Strip : ::testing::Test
{
    // The panel is built from the three members above it, so SetUp creates them first and TearDown
    // frees the panel first, then the modal, then the processor.
    std::unique_ptr<CalvaneAudioProcessor> p;
    ModernLookAndFeel laf;
    std::unique_ptr<StudioModal> modal;
    std::unique_ptr<QuickControlsPanel> strip;

    void SetUp() override
    {
        // Recursively deletes whatever paths::dataFolder() returns. It has to happen before the
        // processor is constructed, so that files left by an earlier test can't influence its
        // starting state.
        paths::dataFolder().deleteRecursively();
        paths::dataFolder().createDirectory();
        p = std::make_unique<CalvaneAudioProcessor>();
        modal = std::make_unique<StudioModal> (laf);
        strip = std::make_unique<QuickControlsPanel> (makePadsHost (*p), laf, *modal);
        strip->stopTimer();   // the tests tick it themselves
        // At width 760 a tile is (760 - 56) / 6 = 117 wide. Tune, at place 2, then covers x 258 to
        // 374, and Harmony starts at 633 and ends at 752. The pixel positions used below follow
        // from this size.
        strip->setSize (760, 82);
    }
    void TearDown() override
    {
        strip.reset();
        modal.reset();
        p.reset();
    }
    QuickActions& q() { return *p->getQuickActions(); }
    // Takes the value in the parameter's own units, such as 80 for a percentage.
    // setValueNotifyingHost expects 0 to 1, hence the conversion; value() below reads back in the
    // parameter's units again.
    void set (const char* id, float v)
    {
        auto* param = p->parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }
    float value (const char* id) { return p->parameters.getRawParameterValue (id)->load(); }
    // dy goes in as the vertical delta, with the horizontal one at 0 and the reversed, smooth and
    // inertial flags off, so its sign alone gives the direction of the nudge.
    void wheel (juce::Point<int> at, float dy, juce::ModifierKeys mods = {})
    {
        strip->mouseWheelMove (mouseAt (*strip, at, mods), { 0.0f, dy, false, false, false });
    }
};
}

TEST_F (Strip, TilesShareTheWidthAndTheLastOneEndsEightPixelsFromTheEdge)
{
    // 56 is the fixed part of the width: 8 pixels at both edges plus five gaps of 8. At 56 the
    // tiles are 0 wide; the other widths leave a remainder when divided by six, which the last
    // tile has to absorb.
    for (int W : { 56, 57, 400, 760, 761, 1003 })
    {
        SCOPED_TRACE (W);
        strip->setSize (W, 82);
        const int w = (W - 56) / 6;
        EXPECT_EQ (strip->tileWidth, w);
        EXPECT_EQ (strip->stripArea, juce::Rectangle<int> (0, 10, W, 72));
        // Places left to right: Music, Mic, Tune, Reverb, Echo, Harmony.
        const Toggle order[] = { Toggle::Music, Toggle::Mic, Toggle::Tune, Toggle::Reverb, Toggle::Echo };
        for (int place = 0; place < 5; ++place)
            EXPECT_EQ (strip->tileBounds (order[place]), juce::Rectangle<int> (8 + place * (w + 8), 28, w, 46));
        // The last tile starts where the common formula puts place 5, 8 + 5 * (w + 8) = 5w + 48,
        // but its right edge is pinned to the strip. At 760 it runs from 633 to 752, so it is 119
        // wide where the others are 117.
        const auto last = strip->tileBounds (Toggle::Harmony);
        EXPECT_EQ (last.getX(), 5 * w + 48);
        EXPECT_EQ (last.getRight(), juce::jmax (W - 8, last.getX()));
    }
}

TEST_F (Strip, HitTestsOfTheSwitchTilesOptionsAndPassThroughAreas)
{
    // The switch is centred on x 380, half of the 760 width, and its 20 pixels of height start at
    // y 0. It therefore reaches 10 pixels above stripArea, which starts at y 10.
    const auto sw = strip->switchArea;
    ASSERT_GT (sw.getWidth(), 84);
    EXPECT_EQ (sw.getY(), 0);
    EXPECT_EQ (sw.getHeight(), 20);
    EXPECT_EQ (sw.getX(), 380 - sw.getWidth() / 2);
    // First x that belongs to the right half. Integer division gives an odd pixel to that side: a
    // width of 101 yields 48 + 2 = 50 pixels on the left and 51 on the right.
    const int half = sw.getX() + (sw.getWidth() - 4) / 2 + 2;
    const auto tune = strip->tileBounds (Toggle::Tune);

    struct Case { juce::Point<int> at; Target target; };
    // Many points come in pairs on either side of an edge, since a rectangle's right and bottom
    // edges lie outside it. The options area inside a tile still holds at getRight() - 5 and y 45,
    // while one pixel further right or down is plain tile again. An empty Target means nothing was
    // hit.
    const Case cases[] = {
        { { sw.getX(), 5 }, { Target::Switch, 0 } },
        { { half - 1, 19 }, { Target::Switch, 0 } },
        { { half, 5 }, { Target::Switch, 1 } },
        { { sw.getRight() - 1, 5 }, { Target::Switch, 1 } },
        { { sw.getRight(), 5 }, {} },
        { { tune.getX() + 2, 27 }, {} },                                   // above the tiles
        { { tune.getX(), 28 }, { Target::Tile, (int) Toggle::Tune } },
        { { tune.getRight() - 20, 32 }, { Target::TileOptions, (int) Toggle::Tune } },
        { { tune.getRight() - 5, 45 }, { Target::TileOptions, (int) Toggle::Tune } },
        { { tune.getRight() - 4, 40 }, { Target::Tile, (int) Toggle::Tune } },
        { { tune.getRight() - 10, 46 }, { Target::Tile, (int) Toggle::Tune } },
        { { tune.getRight(), 40 }, {} },                                   // the gap between tiles
        { { tune.getX(), 74 }, {} },                                       // below the tiles
        { { 759 - 8, 40 }, { Target::Tile, (int) Toggle::Harmony } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        EXPECT_EQ (strip->hitTest (c.at), c.target);
    }

    // Which clicks the strip takes at all: above y 10 only the switch, never a pass-through area.
    strip->passThroughAreas.add ({ 100, 60, 30, 14 });
    // This overload answers whether the component takes the click, not what lies under it: (10,
    // 10) is taken although no tile starts before y 28. Both (110, 65) and (110, 40) are inside
    // the Music tile, so the first being refused shows that a pass-through area wins over the tile
    // beneath it.
    EXPECT_FALSE (strip->hitTest (10, 5));
    EXPECT_TRUE (strip->hitTest (sw.getX() + 1, 5));
    EXPECT_TRUE (strip->hitTest (10, 10));
    EXPECT_FALSE (strip->hitTest (110, 65));
    EXPECT_TRUE (strip->hitTest (110, 40));
}

TEST_F (Strip, ClicksSwitchTogglesAndTalkModeAndPressesOnNothingGoToTheWindow)
{
    int stateChanges = 0, backgroundPresses = 0;
    std::vector<Toggle> deviceMenus;
    strip->onStateChanged = [&] { ++stateChanges; };
    strip->onBackgroundMouseDown = [&] (const juce::MouseEvent&) { ++backgroundPresses; };
    strip->onDeviceMenu = [&] (Toggle t) { deviceMenus.push_back (t); };

    // Echo starts from a known off state, because a click toggles and the expected 1 would
    // otherwise depend on the default.
    set (paramid::echoOn, 0);
    strip->mouseDown (mouseAt (*strip, strip->tileBounds (Toggle::Echo).getCentre()));
    EXPECT_EQ (value (paramid::echoOn), 1.0f);
    strip->mouseDown (mouseAt (*strip, strip->tileBounds (Toggle::Mic).getCentre()));
    EXPECT_TRUE (p->micMuted.load());
    // One notification for the Echo click and one for the Mic click.
    EXPECT_EQ (stateChanges, 2);

    // The right half turns talk mode on and the left half turns it off. Both points are 3 pixels
    // in from the ends, so they stay in their halves whatever the width of the switch.
    const auto talkHalf = juce::Point<int> (strip->switchArea.getRight() - 3, 10);
    strip->mouseDown (mouseAt (*strip, talkHalf));
    EXPECT_TRUE (q().isTalkOn());
    strip->mouseDown (mouseAt (*strip, talkHalf));   // the switch sets, it does not toggle
    EXPECT_TRUE (q().isTalkOn());
    strip->mouseDown (mouseAt (*strip, { strip->switchArea.getX() + 3, 10 }));
    EXPECT_FALSE (q().isTalkOn());

    // A right-click on Music or Mic asks the window for its device popup.
    strip->mouseDown (mouseAt (*strip, strip->tileBounds (Toggle::Music).getCentre(), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (deviceMenus, std::vector<Toggle> { Toggle::Music });

    // x 3 is left of the first tile, which starts at 8, but y 40 is inside the strip: the press
    // arrives, finds no target and is passed on through onBackgroundMouseDown. The count of 1 also
    // shows that none of the earlier clicks were passed on.
    strip->mouseDown (mouseAt (*strip, { 3, 40 }));
    EXPECT_EQ (backgroundPresses, 1);
}

TEST_F (Strip, TheWheelNudgesTheLevelUnderThePointer)
{
    set (paramid::autotuneAmount, 50);
    // Off at the start, so the check after the loop can tell that nudging the level switched it
    // on.
    set (paramid::tuneOn, 0);
    const auto at = strip->tileBounds (Toggle::Tune).getCentre();
    struct Case { float delta; bool withShift; float after; };
    // The rows build on each other, so their order matters: 50, 59, 61, 62, 61, 61, 56. A delta is
    // scaled by 18, or by 4 with Shift, and rounded to whole steps. 0.01 x 18 = 0.18 would round
    // to 0 but still moves one step in its direction, and -0.25 x 18 = -4.5 becomes -5, giving 61
    // - 5 = 56.
    const Case cases[] = {
        { 0.5f, false, 59.0f },    // 0.5 x 18 = 9
        { 0.5f, true, 61.0f },     // 0.5 x 4 = 2
        { 0.01f, false, 62.0f },   // below one step: still +1
        { -0.01f, false, 61.0f },
        { 0.0001f, false, 61.0f }, // too small: nothing
        { -0.25f, false, 56.0f },  // -4.5 rounds away from zero
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.delta);
        wheel (at, c.delta, c.withShift ? juce::ModifierKeys (shift) : juce::ModifierKeys());
        EXPECT_EQ (value (paramid::autotuneAmount), c.after);
    }
    EXPECT_EQ (value (paramid::tuneOn), 1.0f);   // an upward nudge switched Tune on

    // Outside the tiles the wheel does nothing.
    wheel ({ at.x, 20 }, 0.5f);
    // Two pixels past Tune's right edge is inside the 8 pixel gap before the next tile.
    wheel ({ strip->tileBounds (Toggle::Tune).getRight() + 2, 40 }, 0.5f);
    EXPECT_EQ (value (paramid::autotuneAmount), 56.0f);
}

TEST_F (Strip, MetersSnapFirstThenRiseFallAndHoldTheirPeak)
{
    const size_t r = (size_t) Toggle::Reverb;
    set (paramid::reverbOn, 1);
    set (paramid::reverbMix, 80);
    strip->updateMeterBallistics();   // the first update snaps to the target
    EXPECT_FLOAT_EQ (strip->level[r], 0.8f);
    EXPECT_FLOAT_EQ (strip->peak[r], 0.8f);

    set (paramid::reverbMix, 0);
    // Putting lastVolumes back to -1 makes the next update snap as the first one did. The level
    // lands on 0 at once, where a release step would have left 0.8 x 0.85 = 0.68.
    strip->lastVolumes = { -1.0f, -1.0f };
    strip->updateMeterBallistics();
    EXPECT_EQ (strip->level[r], 0.0f);
    set (paramid::reverbMix, 100);
    strip->updateMeterBallistics();
    // A rising level covers 0.36 of the distance to its target in one update: from 0 towards 1.0
    // that is 0.36, and the peak goes up with it.
    float level = 0.36f;   // attack
    EXPECT_FLOAT_EQ (strip->level[r], level);
    EXPECT_FLOAT_EQ (strip->peak[r], level);

    set (paramid::reverbMix, 0);
    // With a target of 0 the level shrinks to 0.85 of itself per update, reaching about 0.098
    // after eight, while the peak stays put for those eight updates.
    for (int tick = 1; tick <= 8; ++tick)
    {
        strip->updateMeterBallistics();
        level *= 0.85f;   // release
        EXPECT_NEAR (strip->level[r], level, 1e-5f);
        EXPECT_FLOAT_EQ (strip->peak[r], 0.36f) << "held at tick " << tick;
    }
    // The expected peak is modelled alongside. Its fall grows by 0.0018 before it is applied, so
    // tick 9 subtracts 0.0058 and gives 0.3542, tick 10 subtracts 0.0076 and gives 0.3466. The
    // fall reaches its cap of 0.026 at tick 21, and around tick 27 the peak meets the level and
    // follows it down from there.
    float peak = 0.36f, fall = 0.004f;
    for (int tick = 9; tick <= 30; ++tick)
    {
        strip->updateMeterBallistics();
        level *= 0.85f;
        // Mirrors the cut-off that ends the endless tail of a geometric decay; without one, the
        // level would keep shrinking by tiny amounts and never rest at 0.
        if (std::abs (level) < 0.002f)
            level = 0.0f;
        fall = juce::jmin (fall + 0.0018f, 0.026f);
        peak = juce::jmax (peak - fall, level);
        EXPECT_NEAR (strip->peak[r], peak, 1e-4f) << "tick " << tick;
        EXPECT_GE (strip->peak[r], strip->level[r]);
    }
    EXPECT_FLOAT_EQ (strip->peakFall[r], 0.026f);

    // Music at rest shows its volume; muting drops it with the release.
    set (paramid::musicVolume, 80);
    // Sixty updates are ample to settle: a rise leaves 0.64 of the distance per update, which
    // after 60 is far below float precision here.
    for (int i = 0; i < 60; ++i)
        strip->updateMeterBallistics();
    EXPECT_FLOAT_EQ (strip->level[0], 0.8f);
    p->musicMuted = true;
    strip->updateMeterBallistics();
    EXPECT_NEAR (strip->level[0], 0.8f * 0.85f, 1e-5f);
}

TEST_F (Strip, AQuietStripAsksForNoRepaints)
{
    // The first tick snaps the meters to their targets and may repaint, so the count is taken
    // after it. With nothing changing, the next 30 ticks must leave the counter alone.
    strip->timerCallback();
    const int first = strip->timerRepaints;
    for (int i = 0; i < 30; ++i)
        strip->timerCallback();
    EXPECT_EQ (strip->timerRepaints, first);
    // Flips Echo from whatever state it has, so there is a real change for the next tick to notice
    // whatever the default is.
    set (paramid::echoOn, value (paramid::echoOn) > 0.5f ? 0.0f : 1.0f);
    strip->timerCallback();
    EXPECT_GT (strip->timerRepaints, first);
}

TEST_F (Strip, TileTexts)
{
    set (paramid::musicVolume, 80);
    set (paramid::reverbOn, 1);
    set (paramid::reverbMix, 33.5f);
    // Index 0 of the talk mode music levels is the 15% seen in the expected text, which shows the
    // user's own volume, an arrow and the lowered one.
    q().talkMusic = 0;
    q().setTalk (true);
    EXPECT_EQ (strip->valueText (Toggle::Music), juce::String::fromUTF8 ("80 \xe2\x86\x92 15%"));
    EXPECT_EQ (strip->valueText (Toggle::Reverb), "34%");   // held by talk mode, rounded half away from zero
    // Talk mode has to end here, because a tile it holds shows its value instead of "Off", and the
    // checks at the end expect "Off".
    q().setTalk (false);

    // The music capture's source hint, and the other tiles.
    using S = QuickControlsPanel;
    struct Case { Toggle t; bool on, held; float restore, value; int hint; const char* text; };
    // The rows pin down which state wins. An effect that is off but held still shows its level,
    // one that is off and not held reads "Off" even with a source hint pending, and a hint
    // replaces the percentage only while Music is on. Halves round up: 79.5 gives 80%, 62.5 gives
    // 63%.
    const Case cases[] = {
        { Toggle::Music, true, false, 0, 80, 1, "! No source" },
        { Toggle::Music, true, false, 0, 80, 2, "! Connect" },
        { Toggle::Music, true, false, 0, 79.5f, 0, "80%" },
        { Toggle::Music, false, true, 0, 80, 0, "80%" },    // muted by talk mode
        { Toggle::Music, false, false, 0, 80, 2, "Off" },
        { Toggle::Mic, true, false, 0, 100, 0, "100%" },
        { Toggle::Mic, false, false, 0, 100, 0, "Off" },
        { Toggle::Tune, false, true, 0, 62.5f, 0, "63%" },
        { Toggle::Harmony, false, false, 0, 40, 0, "Off" },
    };
    for (auto& c : cases)
        EXPECT_EQ (S::valueTextFor (c.t, c.on, c.held, c.restore, c.value, c.hint), c.text) << c.text;
    // The remaining checks go through valueText, which reads the live mute flags and parameters
    // instead of taking them as arguments.
    p->musicMuted = true;
    EXPECT_EQ (strip->valueText (Toggle::Music), "Off");
    p->micMuted = true;
    EXPECT_EQ (strip->valueText (Toggle::Mic), "Off");
    set (paramid::echoOn, 0);
    EXPECT_EQ (strip->valueText (Toggle::Echo), "Off");
}

//==============================================================================
namespace
{

// Flattens the sections into one list of ticked ids, in display order, so a test can compare a
// whole dropdown at once.
std::vector<int> tickedIds (const StudioModal::Choices& c)
{
    std::vector<int> ids;
    for (auto& s : c.sections)
        for (auto& o : s.options)
            if (o.ticked)
                ids.push_back (o.id);
    return ids;
}
}

TEST_F (Strip, OptionsTickTheNearestPresetWithTiesGoingLower)
{
    struct Case { Toggle toggle; const char* param; float value; int ticked; };
    // Harmony at 40 and Echo at 30 lie exactly between two presets and keep the lower one; one
    // unit more moves the tick to the next id.
    const Case cases[] = {
        { Toggle::Harmony, paramid::harmonyMix, 40.0f, 20 },
        { Toggle::Harmony, paramid::harmonyMix, 41.0f, 21 },
        { Toggle::Echo, paramid::echoMix, 30.0f, 41 },
        { Toggle::Echo, paramid::echoMix, 31.0f, 42 },
        { Toggle::Tune, paramid::autotuneAmount, 88.0f, 72 },
        { Toggle::Tune, paramid::autotuneAmount, 62.5f, 70 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.param) + " " + juce::String (c.value));
        set (c.param, c.value);
        const auto choices = strip->toggleChoices (c.toggle);
        const auto ticked = tickedIds (choices);
        EXPECT_NE (std::find (ticked.begin(), ticked.end(), c.ticked), ticked.end());
        // Option ids are grouped by tens, so integer division finds the group: 42 / 10 * 10 = 40.
        // Other groups in the same dropdown may have ticks of their own, but within this one
        // nothing except the expected id may be ticked.
        const int presetBase = c.ticked / 10 * 10;
        for (int id : ticked)
            EXPECT_TRUE (id / 10 * 10 != presetBase || id == c.ticked) << id;
    }

    set (paramid::reverbMode, 2);
    // Comparing the full list also shows that nothing else in Reverb's dropdown is ticked. Mode 2
    // maps to id 50 + 2.
    EXPECT_EQ (tickedIds (strip->toggleChoices (Toggle::Reverb)), std::vector<int> { 52 });
    EXPECT_EQ (strip->toggleChoices (Toggle::Reverb).subtitle, "The space your voice sits in");
}

TEST_F (Strip, ChoicesChangeEffectsAndShortcuts)
{
    set (paramid::harmonyOn, 0);
    strip->applyToggleChoice (Toggle::Harmony, 22);   // "Strong" level: Harmony stays off
    EXPECT_EQ (value (paramid::harmonyMix), 75.0f);
    EXPECT_EQ (value (paramid::harmonyOn), 0.0f);
    set (paramid::echoOn, 0);
    strip->applyToggleChoice (Toggle::Echo, 42);      // "Strong" echo switches Echo on
    EXPECT_EQ (value (paramid::echoMix), 38.0f);
    EXPECT_EQ (value (paramid::echoOn), 1.0f);
    set (paramid::tuneOn, 0);
    // Starts away from Natural's 110, so the check below proves that choosing the mode also writes
    // its default retune speed.
    set (paramid::retuneSpeed, 5);
    strip->applyToggleChoice (Toggle::Tune, 60);      // Natural: its mode, its defaults, Tune on
    EXPECT_EQ (value (paramid::autotuneMode), 1.0f);
    EXPECT_EQ (value (paramid::retuneSpeed), 110.0f);
    EXPECT_EQ (value (paramid::tuneOn), 1.0f);
    strip->applyToggleChoice (Toggle::Echo, 0);       // dismissed: nothing
    EXPECT_EQ (value (paramid::echoMix), 38.0f);

    // Starts false, so a true afterwards proves both that the callback ran and that it was told
    // Music.
    bool musicEq = false;
    strip->onOpenEq = [&] (bool music) { musicEq = music; };
    strip->applyToggleChoice (Toggle::Music, 80);
    EXPECT_TRUE (musicEq);

    // "Remove shortcut" is offered only while there is a key.
    auto shortcut = strip->toggleChoices (Toggle::Echo);
    EXPECT_EQ (findOption (shortcut, 1)->detail, "Ctrl+Alt+E");
    EXPECT_TRUE (findOption (shortcut, 2)->enabled);
    strip->applyToggleChoice (Toggle::Echo, 2);
    // Choices are a snapshot, so they have to be fetched again after the key is removed to show
    // the new state.
    shortcut = strip->toggleChoices (Toggle::Echo);
    EXPECT_EQ (findOption (shortcut, 1)->detail, "None");
    EXPECT_FALSE (findOption (shortcut, 2)->enabled);

    // Talk level ids are 10 plus the index stored in talkMusic, so 11 selects index 1 and is the
    // one ticked afterwards.
    strip->applyTalkChoice (11);
    EXPECT_EQ (q().talkMusic, 1);
    EXPECT_EQ (tickedIds (strip->talkChoices()), std::vector<int> { 11 });
}

//==============================================================================
TEST_F (Strip, TheShortcutDialogAcceptsOnlyShortcutForms)
{
    struct Case { KeyPress key; bool accepted; };
    // Letters and digits need Ctrl or Alt, and Shift alone isn't enough. F1 to F20 and number pad
    // keys may stand alone. Arrow keys and Escape are refused even with a modifier. F1Key + 19
    // relies on the function key codes being consecutive.
    const Case cases[] = {
        { KeyPress ('K', ctrl, 0), true },
        { KeyPress ('k', cmd, 0), true },   // Command is Ctrl here
        { KeyPress ('5', alt, 0), true },
        { KeyPress ('k', ctrl | shift, 0), true },
        { KeyPress (KeyPress::F5Key, 0, 0), true },
        { KeyPress (KeyPress::F1Key + 19, shift, 0), true },   // F20
        { KeyPress (KeyPress::numberPad3, 0, 0), true },
        { KeyPress ('K', 0, 0), false },
        { KeyPress ('K', shift, 0), false },
        { KeyPress (KeyPress::F1Key + 20, ctrl, 0), false },   // F21 cannot be system-wide
        { KeyPress (0, ctrl, 0), false },                      // a modifier alone
        { KeyPress (KeyPress::leftKey, ctrl, 0), false },
        { KeyPress (KeyPress::escapeKey, shift, 0), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription().toStdString());
        EXPECT_EQ (QuickDialogs::ShortcutCapture::acceptedForm (c.key), c.accepted);
    }

    std::vector<KeyPress> tried;
    int done = 0;
    // The first callback tries to bind a key and returns whether that worked; here it always
    // succeeds and records what it was given. The second runs once a key has been accepted.
    QuickDialogs::ShortcutCapture capture (laf, q(), {}, [&] (const KeyPress& k) { tried.push_back (k); return true; }, [&] { ++done; });
    EXPECT_TRUE (q().hotkeysSuspended);
    // Returning false leaves plain Escape unhandled for the host, whereas Shift+Escape is consumed
    // and answered with the help message.
    EXPECT_FALSE (capture.keyPressed (KeyPress (KeyPress::escapeKey, 0, 0)));   // the host closes
    EXPECT_TRUE (capture.keyPressed (KeyPress (KeyPress::escapeKey, shift, 0)));
    EXPECT_EQ (capture.message, "Hold Ctrl or Alt and press a letter or number, or use an F-key");
    EXPECT_TRUE (capture.keyPressed (KeyPress (0, ctrl, 0)));   // a modifier alone: the box waits again
    EXPECT_EQ (GlobalHotkeys::describe (capture.key), "");
    // Keys of a refused form never reach the binding callback.
    EXPECT_TRUE (tried.empty());
    EXPECT_TRUE (capture.keyPressed (KeyPress ('K', ctrl, 0)));
    EXPECT_EQ (tried.size(), 1u);
    EXPECT_EQ (done, 1);
    // Hotkeys resume as soon as a key is accepted, while the capture object still exists.
    EXPECT_FALSE (q().hotkeysSuspended);
}

//==============================================================================
// The dialog on a private X display, with another client holding and pressing keys.
namespace
{
// Adds a second X client to the Strip fixture. A grab conflict arises only between different
// clients, so the competing grabs and the synthetic key presses go through their own connection.
struct StripGlobal : Strip
{
    x11test::PrivateServer server;
    Display* other = nullptr;
    // Has the signature of XTestFakeKeyEvent and is looked up at run time, so a machine without
    // libXtst skips these tests instead of failing to load them.
    int (*fake) (Display*, unsigned int, Bool, unsigned long) = nullptr;

    void SetUp() override
    {
        // A skip returns before Strip::SetUp, yet gtest still calls TearDown, which therefore has
        // to cope with empty pointers and a display that was never opened.
        if (server.name().isEmpty())
            GTEST_SKIP() << "Xvfb could not be started";
        other = XOpenDisplay (server.name().toRawUTF8());
        if (auto* lib = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
            fake = reinterpret_cast<decltype (fake)> (dlsym (lib, "XTestFakeKeyEvent"));
        if (other == nullptr || fake == nullptr)
            GTEST_SKIP() << "no XTest";
        // The display name and the grabbing switch come before Strip::SetUp, so that the processor
        // created there binds its keys on the private server.
        x11session::setDisplayNameForTests (server.name());
        GlobalHotkeys::setGrabbingEnabled (true);
        Strip::SetUp();
    }

    void TearDown() override
    {
        Strip::TearDown();   // the grabs go before the display does
        GlobalHotkeys::setGrabbingEnabled (false);
        x11session::setDisplayNameForTests ({});
        if (other != nullptr)
            XCloseDisplay (other);
    }

    void grabElsewhere (KeySym sym)
    {
        // The server lets only one client grab a given key and modifier combination on a window,
        // so a later attempt by the app for the same keys is refused. Mod1Mask stands for Alt.
        XGrabKey (other, XKeysymToKeycode (other, sym), ControlMask | Mod1Mask, DefaultRootWindow (other), False, GrabModeAsync, GrabModeAsync);
        // Waits until the server has processed the grab; without it the request could still be
        // queued when the app tries the same key.
        XSync (other, False);
    }

    void pressCtrlAlt (KeySym sym)
    {
        // Modifiers go down before the key, because a grab matches on the modifiers held at the
        // moment of the press. The releases run in reverse, so nothing stays held for the next
        // call.
        for (KeySym k : { (KeySym) XK_Control_L, (KeySym) XK_Alt_L, sym })
            fake (other, XKeysymToKeycode (other, k), True, 0);
        for (KeySym k : { sym, (KeySym) XK_Alt_L, (KeySym) XK_Control_L })
            fake (other, XKeysymToKeycode (other, k), False, 0);
        XSync (other, False);
        // The key event reaches the app through its message loop, so the loop has to run before a
        // test looks at the result.
        zorvatest::pumpMessages (300);
    }

    std::unique_ptr<QuickDialogs::ShortcutCapture> captureFor (Toggle t)
    {
        // Binds through the real setToggleHotkey, so its result decides whether the dialog accepts
        // the key. t is captured by value because the dialog outlives this call.
        return std::make_unique<QuickDialogs::ShortcutCapture> (laf, q(), KeyPress(),
                                                                [this, t] (const KeyPress& k) { return q().setToggleHotkey (t, k); },
                                                                [] {});
    }
};
}

TEST_F (StripGlobal, WhileTheDialogIsOpenBoundKeysRunNothingAndAfterwardsTheyFireAgain)
{
    // If a default key had failed to bind, the silence expected below would prove nothing.
    ASSERT_TRUE (q().failedHotkeys.empty());
    auto capture = captureFor (Toggle::Echo);
    pressCtrlAlt (XK_n);   // Music's key
    EXPECT_FALSE (p->musicMuted.load());
    // Destroying the dialog lifts the suspension, so the same press now mutes Music.
    capture.reset();
    pressCtrlAlt (XK_n);
    EXPECT_TRUE (p->musicMuted.load());

    // A new key is captured, then fires from another client's press.
    capture = captureFor (Toggle::Echo);
    set (paramid::echoOn, 0);
    EXPECT_TRUE (capture->keyPressed (KeyPress ('k', ctrl | alt, 0)));
    capture.reset();
    pressCtrlAlt (XK_k);
    EXPECT_EQ (value (paramid::echoOn), 1.0f);
}

TEST_F (StripGlobal, ARefusedKeyIsToldApartAndEscapeKeepsTheOldBinding)
{
    // The other client must hold the key before the dialog tries it, otherwise the app's own grab
    // would succeed.
    grabElsewhere (XK_j);
    set (paramid::echoOn, 0);
    auto capture = captureFor (Toggle::Echo);
    EXPECT_TRUE (capture->keyPressed (KeyPress ('j', ctrl | alt, 0)));
    EXPECT_EQ (capture->message, "Another app already uses this shortcut - try another one");
    // A refusal keeps the dialog waiting for another key, so the hotkeys stay suspended.
    EXPECT_TRUE (q().hotkeysSuspended);

    // "!" is Shift+1: it has no key of its own to grab.
    EXPECT_TRUE (capture->keyPressed (KeyPress ('!', ctrl | alt | shift, 0)));
    EXPECT_EQ (capture->message, "This key can't be a system-wide shortcut on this keyboard - try another one");

    EXPECT_FALSE (capture->keyPressed (KeyPress (KeyPress::escapeKey, 0, 0)));
    capture.reset();   // Escape: the host dialog closes and frees it
    EXPECT_EQ (GlobalHotkeys::describe (q().getToggleHotkey (Toggle::Echo)), "Ctrl+Alt+E");
    EXPECT_FALSE (q().hotkeysSuspended);
    // Goes beyond the stored binding: the press shows that the old key really fires again, turning
    // Echo from 0 to 1.
    pressCtrlAlt (XK_e);
    EXPECT_EQ (value (paramid::echoOn), 1.0f);
}

TEST_F (StripGlobal, ConsoleSwitchKeysAreRefusedAsNotSystemWide)
{
    // Ctrl+Alt+F1..F12 switch the X server's console: a grab of them is granted but
    // never fires, so the dialog refuses them like any key without a system-wide form.
    struct Case { KeyPress key; bool taken; };
    // Only the combination of Ctrl and Alt with a function key is refused. The same keys with one
    // of the two modifiers, and a letter with both, are bound.
    const Case cases[] = {
        { KeyPress (KeyPress::F1Key, ctrl | alt, 0), false },
        { KeyPress (KeyPress::F12Key, ctrl | alt, 0), false },
        { KeyPress (KeyPress::F1Key, ctrl, 0), true },
        { KeyPress (KeyPress::F5Key, alt, 0), true },
        { KeyPress ('k', ctrl | alt, 0), true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (GlobalHotkeys::describe (c.key).toStdString());
        // Read anew in each round, because an accepted row replaces Echo's binding and the next
        // row starts from that one.
        const auto before = q().getToggleHotkey (Toggle::Echo);
        auto capture = captureFor (Toggle::Echo);
        // The key counts as handled whether it is bound or refused, so the return value can't tell
        // the two apart; the message and the stored binding do.
        EXPECT_TRUE (capture->keyPressed (c.key));
        if (c.taken)
        {
            EXPECT_EQ (q().getToggleHotkey (Toggle::Echo), c.key);
            EXPECT_TRUE (q().failedHotkeys.empty());
        }
        else
        {
            EXPECT_EQ (capture->message, "This key can't be a system-wide shortcut on this keyboard - try another one");
            EXPECT_EQ (q().getToggleHotkey (Toggle::Echo), before);
        }
        capture.reset();
        EXPECT_FALSE (q().hotkeysSuspended);
    }
}
