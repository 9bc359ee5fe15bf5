// The edge bar on the real processor: its layout, its buttons' actions with levels and
// undo, the flyout, the timer on a stepped clock, the native window, docking by drag,
// the context menu, and its painting. Displays and the pointer are the test's own.
#include <gtest/gtest.h>
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "editor/EdgeBar.h"
#include "pads/QuickActions.h"
#include "support/TestHome.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/UiClock.h"
#include "ui/linux/X11Session.h"
#include <X11/Xatom.h>
#include <algorithm>
#undef None   // an X11 constant; the tests mean the change kind

namespace
{
using edgebar::Button;
using edgebar::Edge;
using edgebar::Align;
using Kind = EdgeBar::Item::Kind;

// Milliseconds as the bar's timing code sees them. Tests move this by hand, so a wait of seconds
// costs nothing and a limit can be probed on both sides, such as 299 ms and then 300 ms.
double clockMs = 0.0;
// A plain function rather than a capturing lambda, because its address is handed to
// uiclock::setForTests.
double steppedClock() { return clockMs; }

// Compares channel by channel and ignores alpha. With a tolerance of 24, a red of 100 matches 124
// but not 125, which leaves room for antialiased edges and blending.
bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Fixture that runs a real processor and a real bar, with the clock, pointer, mouse button and
// display list replaced by members a test can set. The replaced hooks capture this fixture, so a
// test changes what the bar sees by assigning to mouse, buttonDown or displays.
struct Bar : ::testing::Test
{
    std::unique_ptr<CalvaneAudioProcessor> p;
    ModernLookAndFeel laf;
    std::unique_ptr<EdgeBar> bar;
    // In screen coordinates, far outside the displays used here, so the timer finds the pointer
    // over nothing until a test moves it.
    juce::Point<int> mouse { -5000, -5000 };
    bool buttonDown = false;
    // The first rectangle is the whole display and the second the part left for windows. The two
    // differ by a 25 px strip at the top, which shows whether a result was computed from the right
    // one: docking starts from the second, while the saved screen centre comes from the first.
    std::vector<edgebar::Screen> displays { { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 }, true } };

    void SetUp() override
    {
        // Starts well above zero so that helpers can place events in the past, as rest() does with
        // clockMs - 1000, without negative times.
        clockMs = 1.0e6;
        uiclock::setForTests (&steppedClock);
        ModernLookAndFeel::install (laf);
        p = std::make_unique<CalvaneAudioProcessor>();
        // The texts compared below are the English ones.
        i18n::initialise();
        i18n::setLanguage (i18n::en, false);
        bar = std::make_unique<EdgeBar> (*p, laf);
        bar->pointerPosition = [this] { return mouse; };
        bar->anyMouseButtonDown = [this] { return buttonDown; };
        bar->displayList = [this] { return displays; };
        // Has to follow the three hook assignments, so that the layout under test is computed from
        // the test's displays.
        bar->relayout();
    }

    void TearDown() override
    {
        // The bar was built on the processor and the look-and-feel, so it goes before both. The
        // clock override is cleared last, when nothing of this fixture can still ask for the time.
        bar.reset();
        p.reset();
        ModernLookAndFeel::uninstall (laf);
        uiclock::setForTests (nullptr);
    }

    // Takes the parameter's own units, for example 65 for 65 %, not the 0 to 1 range that
    // getValue() uses.
    void set (const char* id, float v) { QuickActions::setParameter (p->parameters, id, v); }
    // Reads the level through the bar's own mapping from button to parameter, so it suits only ids
    // that some button has as its level.
    float value (const char* id) { return bar->levelOf (levelButton (id)); }
    // Reverse lookup of levelParamOf, which gives null for a button without a level. The ids are
    // compared as strings because equal text need not share an address. Returns -1 if no button
    // controls the parameter.
    static int levelButton (const char* id)
    {
        for (int b = 0; b < edgebar::numButtons; ++b)
            if (auto* param = EdgeBar::levelParamOf (b))
                if (juce::String (param) == id)
                    return b;
        return -1;
    }
    juce::ValueTree& state() { return p->parameters.state; }

    // The pointer has rested on the button long enough for the wheel to act.
    void rest (Button b)
    {
        bar->hoveredId = bar->hoverTimedId = (int) b;
        // One second lies beyond the dwell the wheel waits for, and the same distance for
        // lastWheelMs makes the next wheel event start a new burst instead of continuing the
        // previous one.
        bar->hoverSinceMs = clockMs - 1000.0;
        bar->wheelBlocked = false;
        bar->lastWheelMs = clockMs - 1000.0;
    }
    void wheel (Button b, float delta, bool fine = false, bool command = false, bool inertial = false)
    {
        // The event time is the stepped clock, so the gap between two wheel calls is exactly what
        // the test added to clockMs between them.
        bar->wheel (b, delta, fine, command, inertial, clockMs);
    }
    void tick (double advanceMs)
    {
        // The clock moves before the callback, so the callback sees the new time. It runs once
        // however far the clock jumps: tick (2100.0) is one late tick, not many short ones.
        clockMs += advanceMs;
        bar->timerCallback();
    }

    juce::MouseEvent event (juce::Component& c, juce::Point<int> pos, juce::ModifierKeys mods = {})
    {
        // The press position equals the current position and the drag flag is false, so a handler
        // that asked the event for its distance from the drag start would get 0. A drag has to be
        // recognised from the positions of successive events. The timestamp is real time and
        // unrelated to the stepped clock.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), pos.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, pos.toFloat(), now, 1, false };
    }
    // Converts from screen to bar coordinates, which mouse events use. The result stays valid when
    // the bar moves, but not when it turns between vertical and horizontal or is laid out again.
    // The logo and grip ids work as well.
    juce::Point<int> itemCentre (int id) { return bar->itemScreenBounds (id).getCentre() - bar->getScreenPosition(); }
    // Gives an empty rectangle if the button is not on the bar. Pixel counts over that are 0, so a
    // test must put the button on the bar before it expects an absence of colour to mean
    // something.
    juce::Rectangle<int> itemBounds (Button b)
    {
        for (const auto& item : bar->items)
            if (item.kind == Kind::button && item.button == b)
                return item.bounds;
        return {};
    }

    // Writes the placement to the processor's state and then has showBar() apply it. The free
    // coordinates and the free orientation are placeholders here, since a docked bar takes its
    // place from edge and align.
    void dock (Edge edge, Align align = Align::Centre)
    {
        EdgeBar::setPlacement (*p, { edge, align, -1, -1, true });
        bar->showBar();
    }

    juce::Image paintBar()
    {
        // Calls paint() directly on a cleared image, so no window is needed and image pixels match
        // item bounds one to one. Full opacity keeps the idle fade from affecting the colours.
        bar->currentOpacity = 1.0f;
        juce::Image image (juce::Image::ARGB, bar->getWidth(), bar->getHeight(), true);
        juce::Graphics g (image);
        bar->paint (g);
        return image;
    }
};

//==============================================================================
TEST_F (Bar, ItemsAreFortySquareWithoutLabelsAndRecIsAlwaysLastAfterItsSeparator)
{
    // The pixel numbers below hold only at scale 1, hence the assertion. A width of 50 is the 40
    // px item with a 5 px margin on either side.
    ASSERT_EQ (bar->scale, 1.0f);
    EXPECT_EQ (bar->getWidth(), 50);
    for (const auto& item : bar->items)
        if (item.kind == Kind::button || item.kind == Kind::logo)
        {
            EXPECT_EQ (item.bounds, juce::Rectangle<int> (5, item.bounds.getY(), 40, 40));
        }
    // Guards the size() - 2 index below, which would wrap around to a huge unsigned value on a
    // shorter list.
    ASSERT_GE (bar->items.size(), 2u);
    EXPECT_EQ (bar->items.back().button, Button::Rec);
    EXPECT_EQ (bar->items[bar->items.size() - 2].kind, Kind::separator);

    struct Case { const char* list; std::vector<Kind> kinds; };
    // In the last case rec comes first in the stored text, yet the layout puts it at the end
    // behind a separator of its own: the stored order does not decide the place of Rec.
    const Case cases[] = {
        { "", { Kind::grip, Kind::logo } },
        { "rec", { Kind::grip, Kind::logo, Kind::separator, Kind::button } },
        { "rec,talk", { Kind::grip, Kind::logo, Kind::separator, Kind::button, Kind::separator, Kind::button } },
    };
    for (const auto& c : cases)
    {
        state().setProperty ("edgeBarButtons", c.list, nullptr);
        bar->relayout();
        std::vector<Kind> kinds;
        for (const auto& item : bar->items)
            kinds.push_back (item.kind);
        EXPECT_EQ (kinds, c.kinds) << c.list;
        // With an empty list the last item is the logo, so the check for Rec applies only when
        // there are buttons. The height rule below holds in both cases, with 5 px after the last
        // item.
        if (! bar->buttons.empty())
        {
            EXPECT_EQ (bar->items.back().button, Button::Rec);
        }
        EXPECT_EQ (bar->getHeight(), bar->items.back().bounds.getBottom() + 5);
    }

    // Labels: items 52 long, the bar as wide as its longest label needs.
    EdgeBar::setButtons (*p, { Button::Talk, Button::Headphones, Button::Rec });
    EdgeBar::setLabels (*p, true);
    bar->relayout();
    // The 40 px item width is the lower bound. A label 25 px wide needs 36, so the bar stays at
    // 50; a label 60 px wide needs 71 and makes the bar 81. The logo's label counts too.
    int widest = 40;
    for (auto name : { juce::String ("Zorva"), EdgeBar::buttonName (Button::Talk), EdgeBar::buttonName (Button::Headphones),
                       EdgeBar::buttonName (Button::Rec) })
        widest = std::max (widest, ModernLookAndFeel::textWidth (name, 10.5f, true) + 11);
    EXPECT_EQ (bar->getWidth(), widest + 10);
    for (const auto& item : bar->items)
        if (item.kind == Kind::button)
        {
            EXPECT_EQ (item.bounds.getHeight(), 52);
        }
}

TEST_F (Bar, TheSizeStepsDownOnShortDisplaysButNeverBelowHalf)
{
    // Size choice 3 asks for a scale of 1.5, the largest expected below, so each shorter display
    // forces a step down from there.
    EdgeBar::setSizeChoice (*p, 3);
    bar->relayout();
    const float base = (float) bar->baseSize.y;   // 506 for the ten default buttons
    struct Case { int userHeight; float scale; };
    // The bar must fit in the usable height less 28 px, 14 at each end. For 700 that is 672: 506 x
    // 1.5 = 759 is too tall, 506 x 1.25 = 632.5 fits. For 400 even 0.85 gives 430 against 372, so
    // the scale becomes exactly 372 / 506, about 0.735. For 150 the exact fit would be 0.24, and
    // the floor of 0.5 wins even though the bar is then taller than the display.
    const Case cases[] = { { 875, 1.5f }, { 700, 1.25f }, { 560, 1.0f }, { 480, 0.85f },
                           { 400, (400 - 28) / base }, { 150, 0.5f } };
    for (const auto& c : cases)
    {
        displays = { { { 0, 0, 1440, c.userHeight + 25 }, { 0, 25, 1440, c.userHeight }, true } };
        bar->relayout();
        EXPECT_NEAR (bar->scale, c.scale, 1e-4) << c.userHeight;
        EXPECT_EQ (bar->getHeight(), juce::roundToInt (base * bar->scale));
    }
}

TEST_F (Bar, MissingDisplaysAndMalformedPropertiesGiveDefaults)
{
    // The hex escape ends before the j, which is not a hex digit, so the value is one control
    // character followed by plain text. It can be read neither as a number nor as a known name.
    for (const char* key : { "edgeBarEdge", "edgeBarAlign", "edgeBarFree", "edgeBarSize", "edgeBarOpacity",
                             "edgeBarButtons", "edgeBarWheel", "edgeBarScreen", "edgeBarLabels" })
        state().setProperty (key, "\x01junk", nullptr);
    displays.clear();
    bar->showBar();
    // With no display reported, the layout falls back to a 1440 x 900 area at the origin instead
    // of an empty one.
    EXPECT_EQ (bar->screenArea(), juce::Rectangle<int> (0, 0, 1440, 900));
    EXPECT_EQ (bar->placement.edge, Edge::Right);
    // A stored list without a known name counts as an empty list. It does not bring back the
    // default buttons.
    EXPECT_TRUE (bar->buttons.empty());
    bar->showGuide ({ 10, 10 });
    EXPECT_FALSE (bar->dropGuide->isVisible());
    const auto screenBefore = state()["edgeBarScreen"].toString();
    // A drop needs a display to dock to. Without one it must leave the saved screen and edge
    // untouched; the edge still holds the malformed text, which also shows that reading a fallback
    // does not rewrite the property.
    bar->drop ({ 10, 10 });
    EXPECT_EQ (state()["edgeBarScreen"].toString(), screenBefore);
    EXPECT_EQ (state()["edgeBarEdge"].toString(), "\x01junk");
    bar->showFlyout (EdgeBar::logoId);
    EXPECT_TRUE (bar->flyout->isVisible());
}

//==============================================================================
TEST_F (Bar, ClicksSwitchAndOfferAnUndoThatPutsThemBack)
{
    // One switch starts on and one off, so the loop covers both directions whatever the other
    // defaults are.
    set (paramid::tuneOn, 1);
    set (paramid::echoOn, 0);
    for (auto b : { Button::Music, Button::Mic, Button::Tune, Button::Reverb, Button::Echo, Button::Harmony, Button::Talk })
    {
        const bool was = bar->isOn (b);
        bar->click (b);
        EXPECT_NE (bar->isOn (b), was) << (int) b;
        EXPECT_EQ (bar->flyoutId, (int) b);
        // The text names the state the click led to: a button that was on reads "turned off".
        // After undo() the text is gone, so the same change cannot be taken back twice.
        EXPECT_EQ (bar->undoTextFor ((int) b), bar->fullNameOf (b) + (was ? " turned off" : " turned on"));
        bar->undo();
        EXPECT_EQ (bar->isOn (b), was) << (int) b;
        EXPECT_TRUE (bar->undoTextFor ((int) b).isEmpty());
    }
}

TEST_F (Bar, HeadphonesMuteRemembersTheLevelAndBringsItBack)
{
    // The arrow is built from its code point, which keeps the expected text independent of the
    // source file's encoding.
    const juce::String arrow = juce::String (" ") + juce::String::charToString (0x2192) + " ";
    set (paramid::monitorLevel, 65);
    bar->click (Button::Headphones);
    EXPECT_EQ (value (paramid::monitorLevel), 0.0f);
    // The level before muting is kept in the processor's state tree, so it is saved with the other
    // bar settings rather than held in the bar object.
    EXPECT_DOUBLE_EQ ((double) state()["edgeBarMonitorLast"], 65.0);
    EXPECT_EQ (bar->undoTextFor ((int) Button::Headphones), "Headphones 65 %" + arrow + "0 %");
    bar->click (Button::Headphones);
    EXPECT_EQ (value (paramid::monitorLevel), 65.0f);
    EXPECT_EQ (bar->undoTextFor ((int) Button::Headphones), "Headphones 0 %" + arrow + "65 %");
    // Undo takes back just the last click, the one that restored 65, so the headphones are muted
    // again.
    bar->undo();
    EXPECT_EQ (value (paramid::monitorLevel), 0.0f);

    // With the level at 0 and no remembered value there is nothing to go back to, and the click
    // uses 80 instead.
    state().removeProperty ("edgeBarMonitorLast", nullptr);
    bar->click (Button::Headphones);
    EXPECT_EQ (value (paramid::monitorLevel), 80.0f);
}

TEST_F (Bar, SpeakersAskBeforeSwitchingOnAndSwitchOffUndoably)
{
    bool speakerMode = false;
    int asked = 0;
    bar->isSpeakerMode = [&] { return speakerMode; };
    bar->onAskSpeakerMode = [&] { ++asked; };
    bar->onSetSpeakerMode = [&] (bool on) { speakerMode = on; };

    // Switching on only asks. The mode stays off until something else sets it, so no undo entry
    // may appear for a change that has not happened.
    bar->click (Button::Speakers);
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (speakerMode);
    EXPECT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::None);

    speakerMode = true;
    bar->click (Button::Speakers);
    EXPECT_FALSE (speakerMode);
    EXPECT_EQ (bar->undoTextFor ((int) Button::Speakers), "Sing through speakers turned off");
    // Undo switches the mode back on through onSetSpeakerMode and does not ask again, which is why
    // the count of questions stays at 1.
    bar->undo();
    EXPECT_TRUE (speakerMode);
    EXPECT_EQ (asked, 1);
}

TEST_F (Bar, ButtonsThatCallTheMainWindow)
{
    juce::StringArray calls;
    bar->onToggleRecording = [&] { calls.add ("record"); };
    bar->onOpenTakes = [&] { calls.add ("takes"); };
    bar->onToggleKaraoke = [&] { calls.add ("karaoke"); };
    bar->onToggleScore = [&] { calls.add ("score"); };
    bar->isKaraokeOpen = [] { return true; };

    bar->click (Button::Rec);
    // While this time lies ahead, the Rec button opens the takes instead of recording. The click
    // uses up the offer by setting the time to 0, so the button returns to its recording action
    // before the four seconds are over.
    bar->takeSavedUntilMs = clockMs + 4000.0;
    bar->click (Button::Rec);
    EXPECT_EQ (bar->takeSavedUntilMs, 0.0);
    bar->click (Button::Karaoke);
    bar->click (Button::Score);
    EXPECT_EQ (calls.joinIntoString (","), "record,takes,karaoke,score");
    EXPECT_TRUE (bar->isOn (Button::Karaoke));
    EXPECT_FALSE (bar->isOn (Button::Score));   // no query: off
    // These buttons hand over to callbacks, and the bar records no change of its own for them.
    EXPECT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::None);
}

//==============================================================================
TEST_F (Bar, WheelStepsFollowTheDeltaAndShift)
{
    struct Case { float delta; bool fine; float expected; };
    // The numbers follow 18 steps per unit of delta, rounded: 0.05 gives 0.9 and so 1, 0.5 gives
    // 9. Shift divides by five, so 0.5 gives 1.8 and so 2, and a small delta still moves by 1. A
    // delta of 0.00005 is dropped instead of being raised to that minimum of 1.
    const Case cases[] = { { 0.05f, false, 51 }, { 0.05f, true, 51 }, { 0.5f, false, 59 }, { 0.5f, true, 52 },
                           { -0.05f, false, 49 }, { -0.5f, true, 48 }, { 0.00005f, false, 50 } };
    for (const auto& c : cases)
    {
        // Each case starts again from 50 with a rested pointer, so neither the level nor the burst
        // of the case before carries over.
        set (paramid::reverbMix, 50);
        rest (Button::Reverb);
        wheel (Button::Reverb, c.delta, c.fine);
        EXPECT_EQ (value (paramid::reverbMix), c.expected) << c.delta << " " << c.fine;
    }
}

TEST_F (Bar, WheelWaitsForTheDwellAndAPauseAndObeysItsMode)
{
    set (paramid::reverbMix, 50);
    bar->hoveredId = bar->hoverTimedId = (int) Button::Reverb;
    // The dwell starts now, unlike after rest(), so the first wheel event of the loop arrives too
    // early.
    bar->hoverSinceMs = clockMs;
    // A scroll that started before the pointer settled does nothing until it pauses.
    for (int i = 0; i < 5; ++i)
    {
        wheel (Button::Reverb, 0.05f);
        clockMs += 100.0;
    }
    EXPECT_EQ (value (paramid::reverbMix), 50.0f);
    // The loop's events come at 0, 100, 200, 300 and 400 ms. The last ones would satisfy the dwell
    // by themselves, but they belong to a scroll that began too early and stay blocked. The clock
    // now reads 700, a pause of 300 ms since the last event, and the next one counts as a new
    // scroll.
    clockMs += 200.0;
    wheel (Button::Reverb, 0.05f);
    EXPECT_EQ (value (paramid::reverbMix), 51.0f);

    struct Case { edgebar::WheelMode mode; bool command, inertial; bool acts; };
    // Off ignores the wheel even with the modifier held, Modifier needs it, and On still drops
    // inertial events, so a flick that runs on after the fingers lift does not change the level.
    const Case cases[] = { { edgebar::WheelMode::Off, true, false, false },
                           { edgebar::WheelMode::Modifier, false, false, false },
                           { edgebar::WheelMode::Modifier, true, false, true },
                           { edgebar::WheelMode::On, false, true, false } };
    for (const auto& c : cases)
    {
        EdgeBar::setWheelMode (*p, c.mode);
        set (paramid::reverbMix, 50);
        rest (Button::Reverb);
        wheel (Button::Reverb, 0.05f, false, c.command, c.inertial);
        EXPECT_EQ (value (paramid::reverbMix), c.acts ? 51.0f : 50.0f) << (int) c.mode;
    }
}

TEST_F (Bar, MicWheelStopsAtOneHundredUntilANewBurst)
{
    set (paramid::micVolume, 90);
    rest (Button::Mic);
    // Each event is worth 9: 90 becomes 99, then 108 is cut to 100, and the third event stays
    // there because it belongs to the same burst, only 50 ms later.
    for (float expected : { 99.0f, 100.0f, 100.0f })
    {
        wheel (Button::Mic, 0.5f);
        EXPECT_EQ (value (paramid::micVolume), expected);
        clockMs += 50.0;
    }
    // The gap since the last event is now 450 ms, enough to begin a new burst. This one starts at
    // 100, so going above is taken as intended.
    clockMs += 400.0;
    wheel (Button::Mic, 0.5f);
    EXPECT_EQ (value (paramid::micVolume), 109.0f);
    clockMs += 50.0;
    wheel (Button::Mic, 0.5f);
    EXPECT_EQ (value (paramid::micVolume), 118.0f);   // a burst that started at 100 or above is not stopped
}

TEST_F (Bar, ScrollingAMutedMusicLevelUpUnmutesItAndDownDoesNot)
{
    const juce::String arrow = juce::String (" ") + juce::String::charToString (0x2192) + " ";
    set (paramid::musicVolume, 40);
    p->musicMuted = true;
    rest (Button::Music);
    // Turning a muted level down by 9 changes the stored volume but must not make the music
    // audible.
    wheel (Button::Music, -0.5f);
    EXPECT_TRUE (p->musicMuted.load());
    EXPECT_EQ (value (paramid::musicVolume), 31.0f);
    clockMs += 30.0;
    // Only 30 ms later, so both scrolls form one session. The undo text therefore runs from the 40
    // at the start to the final 49 and skips the 31 between them; "(on)" records that the mute was
    // lifted as well.
    wheel (Button::Music, 1.0f);
    EXPECT_FALSE (p->musicMuted.load());
    EXPECT_EQ (value (paramid::musicVolume), 49.0f);
    EXPECT_EQ (bar->undoTextFor ((int) Button::Music), "Music 40 %" + arrow + "49 % (on)");
}

TEST_F (Bar, LevelSessionsBecomeOneChangeOrNothing)
{
    set (paramid::reverbMix, 50);
    rest (Button::Reverb);
    // One step up and one down end at the starting 50. A session without a net change must not
    // offer an undo or replace the last change when it is closed.
    wheel (Button::Reverb, 0.05f);
    wheel (Button::Reverb, -0.05f);
    EXPECT_TRUE (bar->undoTextFor ((int) Button::Reverb).isEmpty());
    bar->finishLevelSession();
    EXPECT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::None);

    // Reverb 20 and off scrolled to 35 switches it on; undo gives 20 and off again.
    set (paramid::reverbMix, 20);
    set (paramid::reverbOn, 0);
    // With 18 steps per unit this delta is exactly 15 steps, so 20 becomes 35. The clock has not
    // moved since rest(), so the pointer still counts as settled.
    wheel (Button::Reverb, 15.0f / 18.0f);
    EXPECT_EQ (value (paramid::reverbMix), 35.0f);
    EXPECT_TRUE (bar->isOn (Button::Reverb));
    // The session ends by itself 2 s after its last step, unless a button is held on the flyout.
    bar->flyout->buttonHeld = true;
    // The two seconds have passed, but the held button keeps the session open, so one long slider
    // drag does not break up into several changes. The first tick after the release closes it.
    tick (2100.0);
    EXPECT_EQ (bar->session.kind, EdgeBar::Change::Kind::Level);
    bar->flyout->buttonHeld = false;
    tick (40.0);
    EXPECT_EQ (bar->session.kind, EdgeBar::Change::Kind::None);
    ASSERT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::Level);
    // A level change carries the on/off state along with the number, so both go back together.
    bar->undo();
    EXPECT_EQ (value (paramid::reverbMix), 20.0f);
    EXPECT_FALSE (bar->isOn (Button::Reverb));
}

TEST_F (Bar, UndoOfAPresetChoiceRestoresValuesPresetsAndReference)
{
    set (paramid::reverbMix, 35);
    set (paramid::studioPreset, 2);
    p->setActiveUserPreset ({});
    p->setActiveOnlinePreset ("warm-42", "Warm Online");
    // This child tree holds the values a preset was loaded with. Undo has to restore it along with
    // the parameters, or the old sound would be compared with the new preset's values.
    auto reference = state().getOrCreateChildWithName ("PresetReference", nullptr);
    reference.setProperty (paramid::reverbMix, 35.0, nullptr);
    // Kept as the normalised value that getValue() returns, to be compared with the same call
    // after the undo.
    const float studioBefore = p->parameters.getParameter (paramid::studioPreset)->getValue();

    int applied = 0, resynced = 0;
    // Both entries have id 7, so the id does not tell them apart. The expected undo text carries
    // the second name, which is also the user preset that the callback below makes active.
    bar->presetList = { { 7, 1, "Big Hall", {}, {}, false }, { 7, 4, "Big Hall (mine)", {}, {}, false } };
    bar->onApplyPreset = [&] (int id)
    {
        applied = id;
        set (paramid::reverbMix, 90);
        set (paramid::studioPreset, 5);
        p->setActiveUserPreset ("Big Hall (mine)");
        state().getChildWithName ("PresetReference").setProperty (paramid::reverbMix, 90.0, nullptr);
        // Adds a property the earlier reference did not have. Undo must replace the tree's
        // contents and not merely write old values over them, which the check for exactly one
        // property confirms.
        state().getChildWithName ("PresetReference").setProperty (paramid::echoMix, 10.0, nullptr);
    };
    bar->onPresetApplied = [&] { ++resynced; };

    bar->pickPreset (7);
    EXPECT_EQ (applied, 7);
    EXPECT_EQ (bar->undoTextFor ((int) Button::Preset), "Preset: Big Hall (mine)");
    bar->undo();
    EXPECT_EQ (value (paramid::reverbMix), 35.0f);
    EXPECT_FLOAT_EQ (p->parameters.getParameter (paramid::studioPreset)->getValue(), studioBefore);
    EXPECT_EQ (state()["userPreset"].toString(), "");
    EXPECT_EQ (state()["onlinePreset"].toString(), "warm-42");
    EXPECT_EQ (state()["onlinePresetName"].toString(), "Warm Online");
    const auto restored = state().getChildWithName ("PresetReference");
    EXPECT_EQ (restored.getNumProperties(), 1);
    EXPECT_DOUBLE_EQ ((double) restored[paramid::reverbMix], 35.0);
    // Applying and undoing together lead to one such notification.
    EXPECT_EQ (resynced, 1);
    EXPECT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::None);   // one level of undo

    // With no callback to apply the preset nothing changes, so the pick must not leave an undo
    // entry.
    bar->onApplyPreset = nullptr;
    bar->pickPreset (7);
    EXPECT_EQ (bar->lastChange.kind, EdgeBar::Change::Kind::None);
}

//==============================================================================
TEST_F (Bar, TheUndoRowSitsAwayFromTheBarAndTheFlyoutGrowsAwayFromIt)
{
    // The two edges stand for the two cases. Beside a left bar the flyout keeps its top and the
    // undo row is at the foot, below the hint. Above a bottom bar it keeps its lower edge and the
    // row is at the top. In both cases the contents next to the bar stay put when the row comes or
    // goes.
    for (auto edge : { Edge::Left, Edge::Bottom })
    {
        dock (edge);
        bar->click (Button::Reverb);
        auto& f = *bar->flyout;
        ASSERT_TRUE (f.isVisible());
        ASSERT_FALSE (f.undoButtonArea.isEmpty());
        const auto withUndo = f.getBounds();
        if (edge == Edge::Bottom)
        {
            EXPECT_EQ (f.undoTextArea.getY(), 14);
            EXPECT_LT (withUndo.getBottom(), bar->getScreenBounds().getY());
        }
        else
        {
            EXPECT_GT (f.undoTextArea.getY(), f.hintArea.getBottom());
            EXPECT_EQ (withUndo.getX(), bar->getScreenBounds().getRight() + 10);
        }
        // Press and release both fall inside the undo button, as in a real click. The undo removes
        // its own row, so the area must be read before the press and is empty afterwards.
        f.mouseDown (event (f, f.undoButtonArea.getCentre()));
        f.mouseUp (event (f, f.undoButtonArea.getCentre()));
        EXPECT_TRUE (f.undoButtonArea.isEmpty());
        const auto after = f.getBounds();
        EXPECT_LT (after.getHeight(), withUndo.getHeight());
        if (edge == Edge::Bottom)
            EXPECT_EQ (after.getBottom(), withUndo.getBottom());
        else
            EXPECT_EQ (after.getY(), withUndo.getY());
        bar->hideFlyout();
    }
}

TEST_F (Bar, BesideBarPicksTheSideAwayFromTheEdgeAndStaysOnTheDisplay)
{
    const juce::Rectangle<int> panel (0, 0, 260, 200);
    for (auto edge : { Edge::Left, Edge::Right, Edge::Top, Edge::Bottom })
    {
        dock (edge);
        const auto b = bar->getScreenBounds();
        // Only the panel's size matters; its position is replaced. The result leaves a 10 px gap
        // to the bar and is centred on the item, hence the 100 and 130 below, half of 200 and half
        // of 260.
        const auto r = bar->besideBar (panel, (int) Button::Reverb);
        const auto item = bar->itemScreenBounds ((int) Button::Reverb);
        switch (edge)
        {
            case Edge::Left: EXPECT_EQ (r.getX(), b.getRight() + 10); break;
            case Edge::Right: EXPECT_EQ (r.getRight(), b.getX() - 10); break;
            case Edge::Top: EXPECT_EQ (r.getY(), b.getBottom() + 10); break;
            default: EXPECT_EQ (r.getBottom(), b.getY() - 10); break;
        }
        if (edge == Edge::Left || edge == Edge::Right)
            EXPECT_EQ (r.getY(), item.getY() + item.getHeight() / 2 - 100);
        else
            EXPECT_EQ (r.getX(), item.getX() + item.getWidth() / 2 - 130);
        // A panel larger than the display cannot keep its gap or its centring. It is cut down to
        // the usable area, so it may cover the bar but does not reach beyond the display.
        const auto huge = bar->besideBar ({ 0, 0, 5000, 5000 }, (int) Button::Reverb);
        EXPECT_EQ (huge, displays[0].user);
    }
}

TEST_F (Bar, PresetFlyoutOpensAtTheCurrentPresetAndTheWheelMovesTheHighlight)
{
    std::vector<PresetPicker::Entry> entries;
    // Ids run from 100 to 129, so the current id 120 is index 20. The id and the index differ on
    // purpose, which exposes a mix-up between them.
    for (int i = 0; i < 30; ++i)
        entries.push_back ({ 100 + i, i < 15 ? 1 : 4, "Preset " + juce::String (i), {}, {}, false });
    bar->presetEntries = [&] { return entries; };
    bar->currentPresetId = [] { return 120; };
    dock (Edge::Right);
    bar->click (Button::Preset);
    auto& f = *bar->flyout;
    ASSERT_EQ (bar->flyoutId, (int) Button::Preset);
    EXPECT_EQ (f.listArea.getHeight(), 300);
    EXPECT_EQ (bar->presetIndex, 20);
    for (const auto& row : f.rows)
        if (row.entryIndex == 20)
        {
            // The list opens with 30 px of content above the current row, so the entry is not
            // pressed against the edge. The limits keep the scroll from leaving a gap after the
            // last row.
            EXPECT_EQ (f.scroll, juce::jlimit (0, f.contentHeight - 300, row.bounds.getY() - 30));
        }

    rest (Button::Preset);
    // An upward step moves the highlight to the previous entry, one per event. It reaches 0 after
    // twenty steps, and the extra 0 at the end shows that it stops there and does not wrap to the
    // last entry.
    for (int expected : { 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0 })
    {
        wheel (Button::Preset, 0.05f);
        clockMs += 20.0;
        EXPECT_EQ (bar->presetIndex, expected);
        for (const auto& row : f.rows)
            if (row.entryIndex == expected)
            {
                EXPECT_GE (row.bounds.getY(), f.scroll);
                EXPECT_LE (row.bounds.getBottom(), f.scroll + f.listArea.getHeight());
            }
    }
    // At the first entry the list is scrolled fully to the top, which also brings back whatever is
    // drawn above that row.
    EXPECT_EQ (f.scroll, 0);

    // The lambda reads this vector by reference, but the flyout takes up the new contents when it
    // is opened, so each change is followed by hiding and showing it. A short list shrinks the
    // area to its contents instead of keeping 300 px.
    entries.resize (1);
    bar->hideFlyout();
    bar->showFlyout ((int) Button::Preset);
    EXPECT_EQ (f.listArea.getHeight(), f.contentHeight);
    entries.clear();
    bar->hideFlyout();
    bar->showFlyout ((int) Button::Preset);
    // An empty list still takes 28 px. The current id 120 is then found nowhere, and the name
    // shown is the one for a sound without a preset.
    EXPECT_EQ (f.listArea.getHeight(), 28);
    EXPECT_EQ (f.presetName(), "Custom sound");
}

TEST_F (Bar, FlyoutContentsAndSlider)
{
    dock (Edge::Right);
    bar->showFlyout ((int) Button::Karaoke);
    auto& f = *bar->flyout;
    EXPECT_FALSE (f.pillArea.isEmpty());
    // Karaoke has a switch but no level, so its flyout shows the state and the hint and leaves the
    // other areas empty.
    EXPECT_TRUE (f.valueArea.isEmpty() && f.sliderArea.isEmpty() && f.listArea.isEmpty() && f.padCells.empty());
    EXPECT_FALSE (f.hintArea.isEmpty());

    int shown = 0;
    bar->onShowMainWindow = [&] { ++shown; };
    bar->showFlyout (EdgeBar::logoId);
    EXPECT_EQ (f.title(), "Open the full window");
    EXPECT_EQ (f.hint(), "The bar hides and the Zorva Studio window comes back.");
    // The title of this flyout is a description and not a button: a full click on it must not open
    // the window.
    f.mouseDown (event (f, f.titleArea.getCentre()));
    f.mouseUp (event (f, f.titleArea.getCentre()));
    EXPECT_EQ (shown, 0);

    // The Mic slider reaches the parameter's end at once; a muted Music slider unmutes.
    bar->showFlyout ((int) Button::Mic);
    // getRight() lies one past the last pixel, so 1 is subtracted to stay inside the slider.
    // Unlike the wheel, the slider does not stop at 100.
    f.mouseDown (event (f, { f.sliderArea.getRight() - 1, f.sliderArea.getCentreY() }));
    f.mouseUp (event (f, { f.sliderArea.getRight() - 1, f.sliderArea.getCentreY() }));
    EXPECT_EQ (value (paramid::micVolume), 150.0f);

    p->musicMuted = true;
    set (paramid::musicVolume, 20);
    bar->showFlyout ((int) Button::Music);
    // The middle of the track is 50, and the press alone applies it, before any release. Dragging
    // on to the left end gives 0 without setting the mute again: a volume of 0 and a mute are
    // separate states.
    f.mouseDown (event (f, { f.sliderArea.getCentreX(), f.sliderArea.getCentreY() }));
    EXPECT_FALSE (p->musicMuted.load());
    EXPECT_EQ (value (paramid::musicVolume), 50.0f);
    f.mouseDrag (event (f, { f.sliderArea.getX(), f.sliderArea.getCentreY() }));
    f.mouseUp (event (f, { f.sliderArea.getX(), f.sliderArea.getCentreY() }));
    EXPECT_EQ (value (paramid::musicVolume), 0.0f);
    EXPECT_FALSE (p->musicMuted.load());

    EdgeBar::setWheelMode (*p, edgebar::WheelMode::Modifier);
    bar->showFlyout ((int) Button::Mic);
    EXPECT_TRUE (f.hint().startsWith ("Hold Ctrl and scroll to change the level. "));
}

//==============================================================================
TEST_F (Bar, TheTimerOpensAndClosesTheFlyoutAndFades)
{
    EdgeBar::setOpacity (*p, 0.2f);
    dock (Edge::Right);
    const auto reverb = itemCentre ((int) Button::Reverb);
    // The event below gives the position within the bar, while the timer asks for the pointer in
    // screen coordinates. Both must describe the same place, or the next tick would find the
    // pointer elsewhere.
    mouse = reverb + bar->getScreenPosition();
    bar->mouseEnter (event (*bar, reverb));
    EXPECT_EQ (bar->hoveredId, (int) Button::Reverb);
    // 299 ms is still too early and one more millisecond completes the 300 ms dwell.
    tick (299.0);
    EXPECT_EQ (bar->flyoutId, -1);
    tick (1.0);
    EXPECT_EQ (bar->flyoutId, (int) Button::Reverb);

    bar->mouseExit (event (*bar, { -100, -100 }));
    mouse = { -5000, -5000 };
    // This tick is the first to see the pointer gone, and the 250 ms count from here and not from
    // mouseExit. At 249 ms the flyout is still open, at 250 ms it closes.
    tick (10.0);
    tick (249.0);
    EXPECT_TRUE (bar->flyout->isVisible());
    tick (1.0);
    EXPECT_FALSE (bar->flyout->isVisible());
    EXPECT_EQ (bar->flyoutId, -1);

    // Fading out takes at most ten ticks, fading in at most four.
    int ticks = 0;
    // The limit of 50 ticks turns a fade that never arrives into a failed check instead of an
    // endless loop.
    while (bar->currentOpacity > 0.2f + 0.001f && ticks < 50)
    {
        tick (33.0);
        ++ticks;
    }
    EXPECT_LE (ticks, 10);
    // A component stores its alpha in eight bits, so the value read back can differ a little from
    // the one set.
    EXPECT_NEAR (bar->getAlpha(), 0.2f, 0.01f);
    bar->hovering = true;
    ticks = 0;
    while (bar->currentOpacity < 0.999f && ticks < 50)
    {
        tick (33.0);
        ++ticks;
    }
    EXPECT_LE (ticks, 4);

    // The state signature changes with what the bar shows, not with time.
    const auto sig = bar->lastSignature;
    tick (33.0);
    EXPECT_EQ (bar->lastSignature, sig);
    set (paramid::reverbMix, 77);
    tick (33.0);
    EXPECT_NE (bar->lastSignature, sig);
}

TEST_F (Bar, ATakeThatEndedIsOfferedForFiveSecondsWhenItsFolderExists)
{
    // Declared outside the loop, so both rounds record into the same scratch folder. The second
    // round deletes only the folder of its own take.
    zorvatest::ScratchFolder takes;
    for (bool keepFolder : { true, false })
    {
        juce::String error;
        if (! p->getSessionRecorder().start (48000.0, takes.folder, error, SessionRecorder::mixStem))
            GTEST_SKIP() << "the recorder could not start: " << error;
        // Clears the offer left by the first round; otherwise the second could pass or fail on old
        // state.
        bar->takeSavedUntilMs = 0.0;
        // The end of a take is noticed by comparing two ticks. This one must run while recording,
        // so that the one after stop() sees the change.
        tick (33.0);
        EXPECT_TRUE (bar->wasRecording);
        p->getSessionRecorder().stop();
        // Comes before the deletion and the next tick, so both deal with a finished take.
        p->getSessionRecorder().waitUntilWritten();
        if (! keepFolder)
            p->getSessionRecorder().getLastTake().folder.deleteRecursively();
        tick (33.0);
        // The exact comparison works because the tick adds 5000 to the same stepped clock. The
        // "-t" at the end of the signature makes the offer count as a visible change.
        EXPECT_EQ (bar->takeSavedUntilMs, keepFolder ? clockMs + 5000.0 : 0.0);
        EXPECT_EQ (bar->lastSignature.endsWith ("-t"), keepFolder);
    }
}

//==============================================================================
TEST_F (Bar, TheWindowsFloatAboveAndNeverTakeTheKeyboard)
{
    dock (Edge::Right);
    bar->showFlyout ((int) Button::Reverb);
    // The guide is shown too, because the loop needs a native window for each of the three
    // components.
    bar->showGuide (bar->getScreenBounds().getCentre());
    for (juce::Component* c : { (juce::Component*) bar.get(), (juce::Component*) bar->flyout.get(), (juce::Component*) bar->dropGuide.get() })
    {
        auto* peer = c->getPeer();
        ASSERT_NE (peer, nullptr);
        const int flags = peer->getStyleFlags();
        EXPECT_NE (flags & juce::ComponentPeer::windowIsTemporary, 0);
        EXPECT_NE (flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);
        // Only the guide lets clicks through. It lies under the pointer during a drag, while the
        // bar and the flyout have to receive the mouse.
        EXPECT_EQ (flags & juce::ComponentPeer::windowIgnoresMouseClicks,
                   c == bar->dropGuide.get() ? juce::ComponentPeer::windowIgnoresMouseClicks : 0);
        EXPECT_FALSE (c->getWantsKeyboardFocus());
        EXPECT_TRUE (c->isAlwaysOnTop());

        auto* display = x11session::display();
        ASSERT_NE (display, nullptr);
        // On X11 the native handle is a window number carried in a pointer, so it is converted
        // through an integer type.
        const auto window = (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle());
        // This property is a list of atoms in no fixed order, so each wanted state is searched for
        // and extra ones set by the window manager do no harm.
        const auto states = x11session::readLongs (display, window, x11session::atom (display, "_NET_WM_STATE"), XA_ATOM);
        for (const char* wanted : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR" })
            EXPECT_NE (std::find (states.begin(), states.end(), (unsigned long) x11session::atom (display, wanted)), states.end())
                << wanted;
    }
    const auto reverb = itemCentre ((int) Button::Reverb);
    // A full click is the likeliest moment for a window to take the keyboard, so the focus is
    // checked again afterwards, child components included.
    bar->mouseDown (event (*bar, reverb, juce::ModifierKeys::leftButtonModifier));
    bar->mouseUp (event (*bar, reverb));
    EXPECT_FALSE (bar->hasKeyboardFocus (true));
    EXPECT_FALSE (bar->flyout->hasKeyboardFocus (true));
}

TEST_F (Bar, DraggingTheGripTowardTheTopDocksTheBarThere)
{
    dock (Edge::Right);
    const auto grip = itemCentre (EdgeBar::gripId);
    bar->mouseDown (event (*bar, grip, juce::ModifierKeys::leftButtonModifier));
    // One pixel each way is a distance of about 1.4, below the threshold, so a slightly unsteady
    // click does not become a drag.
    bar->mouseDrag (event (*bar, grip + juce::Point<int> (1, 1)));
    EXPECT_FALSE (bar->dragging);   // less than 3 px

    const juce::Point<int> target (1200, 40);
    // The pointer hook is set before the event is sent, because the bar is placed by the live
    // pointer and the two should agree here.
    mouse = target;
    bar->mouseDrag (event (*bar, target - bar->getScreenPosition()));
    EXPECT_TRUE (bar->dragging);
    EXPECT_FALSE (bar->isVertical());
    // 0 means horizontal for the length of the drag and -1 means no override. The stored placement
    // still says right edge at this point, so the new orientation has to come from the override.
    EXPECT_EQ (bar->orientationOverride, 0);
    // Turning the bar moves the grip within it, so the bar must be shifted to keep the grip under
    // the pointer. One pixel is allowed for rounding.
    EXPECT_TRUE (bar->itemScreenBounds (EdgeBar::gripId).expanded (1).contains (target));
    ASSERT_NE (bar->dropGuide, nullptr);
    EXPECT_TRUE (bar->dropGuide->isVisible());
    EXPECT_EQ (bar->dropGuide->getY(), 25 + 14 - 7);

    bar->mouseUp (event (*bar, target - bar->getScreenPosition()));
    EXPECT_FALSE (bar->dragging);
    EXPECT_FALSE (bar->dropGuide->isVisible());
    const auto placed = EdgeBar::placementOf (*p);
    EXPECT_EQ (placed.edge, Edge::Top);
    EXPECT_EQ (placed.align, Align::End);
    // The display is remembered by the centre of its full area, half of 1440 and half of 900. The
    // bar itself is placed in the usable area: 25 px of reserved strip and a 14 px margin give the
    // 39 below.
    EXPECT_EQ (state()["edgeBarScreen"].toString(), "720 450");
    EXPECT_EQ (bar->getScreenBounds().getY(), 39);
    EXPECT_EQ (bar->orientationOverride, -1);
    EXPECT_FALSE (bar->isVertical());
}

TEST_F (Bar, AFreeBarStaysFreeWhereItIsDroppedOnAnyDisplay)
{
    // The second display begins where the first ends and keeps 40 px free at the bottom, so its
    // full and usable areas have different centres.
    displays.push_back ({ { 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1040 }, false });
    EdgeBar::setPlacement (*p, { Edge::Free, Align::Centre, 300, 300, true });
    bar->showBar();
    const auto grip = itemCentre (EdgeBar::gripId);
    bar->mouseDown (event (*bar, grip, juce::ModifierKeys::leftButtonModifier));
    const juce::Point<int> target (2000, 400);
    mouse = target;
    bar->mouseDrag (event (*bar, target - bar->getScreenPosition()));
    // No guide appears because a free bar does not snap to an edge, even when it crosses to
    // another display.
    EXPECT_FALSE (bar->dropGuide->isVisible());
    const auto topLeft = bar->getScreenPosition();
    bar->mouseUp (event (*bar, target - bar->getScreenPosition()));
    const auto placed = EdgeBar::placementOf (*p);
    EXPECT_EQ (placed.edge, Edge::Free);
    EXPECT_EQ (juce::Point<int> (placed.freeX, placed.freeY), topLeft);
    // The centre of the second display: 1440 + 1920 / 2 = 2400 and 1080 / 2 = 540. Had the usable
    // height of 1040 been used, the second number would be 520.
    EXPECT_EQ (state()["edgeBarScreen"].toString(), "2400 540");
    EXPECT_EQ (bar->screenArea(), displays[1].user);
    // Letting go ends the orientation override and lays the bar out again, and neither may shift a
    // free bar.
    EXPECT_EQ (bar->getScreenPosition(), topLeft);
}

TEST_F (Bar, QueuedMotionLeavesTheGripUnderThePointer)
{
    EdgeBar::setPlacement (*p, { Edge::Free, Align::Centre, 300, 300, true });
    bar->showBar();
    const auto grip = itemCentre (EdgeBar::gripId);
    mouse = bar->getScreenPosition() + grip;
    bar->mouseDown (event (*bar, grip, juce::ModifierKeys::leftButtonModifier));
    // Far beyond the 3 px threshold, so this single event both starts the drag and moves the bar.
    mouse += juce::Point<int> (40, 30);
    bar->mouseDrag (event (*bar, mouse - bar->getScreenPosition()));
    ASSERT_TRUE (bar->dragging);
    EXPECT_EQ (bar->getScreenPosition() + grip, mouse);

    // Two events queued behind the first move: each was placed against the bar where it stood
    // before that move. Added to the bar's present place they would run it ahead of the pointer.
    const auto madeAt = bar->getScreenPosition() - juce::Point<int> (40, 30);
    for (const auto step : { juce::Point<int> (25, -10), juce::Point<int> (60, 45) })
    {
        // Taken before the pointer moves on, so the event is out of date in two ways. In the first
        // round it holds grip + (40, 30); added to the bar's present place, that would put the
        // grip 40 and 30 px past the spot where the pointer was.
        const auto eventPos = mouse - madeAt;
        mouse += step;
        bar->mouseDrag (event (*bar, eventPos));
    }
    EXPECT_EQ (bar->getScreenPosition() + grip, mouse);

    // A late release lands the bar where the pointer is, not where the stale event says.
    bar->mouseUp (event (*bar, mouse - madeAt));
    EXPECT_FALSE (bar->dragging);
    EXPECT_EQ (bar->getScreenPosition() + grip, mouse);
    const auto placed = EdgeBar::placementOf (*p);
    // The saved position comes from the pointer as well, so a later showBar() puts the bar where
    // it was seen to land.
    EXPECT_EQ (juce::Point<int> (placed.freeX, placed.freeY), mouse - grip);
}

TEST_F (Bar, PressesReleasesAndTheContextMenu)
{
    dock (Edge::Right);
    const bool reverbWas = bar->isOn (Button::Reverb), echoWas = bar->isOn (Button::Echo);
    // A press counts as a click only if it is released on the same item. Here it is released on
    // another one, so neither may switch and no flyout may open.
    bar->mouseDown (event (*bar, itemCentre ((int) Button::Reverb), juce::ModifierKeys::leftButtonModifier));
    bar->mouseUp (event (*bar, itemCentre ((int) Button::Echo)));
    EXPECT_EQ (bar->isOn (Button::Reverb), reverbWas);
    EXPECT_EQ (bar->isOn (Button::Echo), echoWas);
    EXPECT_EQ (bar->flyoutId, -1);

    // A drag whose release never arrives ends at the next tick.
    bar->mouseDown (event (*bar, itemCentre (EdgeBar::gripId), juce::ModifierKeys::leftButtonModifier));
    // Worked out before the drag event, while the grip is still in its old place.
    mouse = bar->itemScreenBounds (EdgeBar::gripId).getCentre() + juce::Point<int> (-40, 0);
    bar->mouseDrag (event (*bar, itemCentre (EdgeBar::gripId) + juce::Point<int> (-40, 0)));
    ASSERT_TRUE (bar->dragging);
    mouse = bar->getScreenBounds().getCentre();
    // buttonDown has been false throughout, so this tick finds a drag with no button held and ends
    // it. For the same reason the other drag tests do not tick between press and release. With the
    // pointer still near the right edge, the bar docks there again.
    tick (33.0);
    EXPECT_FALSE (bar->dragging);
    EXPECT_EQ (EdgeBar::placementOf (*p).edge, Edge::Right);

    juce::Array<int> ids;
    const auto menu = bar->contextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            ids.add (it.getItem().itemID);
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3 }));
    juce::StringArray calls;
    bar->onShowMainWindow = [&] { calls.add ("show"); };
    bar->onCustomise = [&] { calls.add ("customise"); };
    bar->onQuit = [&] { calls.add ("quit"); };
    // 0 is what a popup menu reports when it is closed without a choice, and it must call nothing.
    for (int id : { 0, 1, 2, 3 })
        bar->menuChosen (id);
    EXPECT_EQ (calls.joinIntoString (","), "show,customise,quit");

    // A right-click on the grip opens the menu instead of starting a drag.
    bar->mouseDown (event (*bar, itemCentre (EdgeBar::gripId), juce::ModifierKeys::rightButtonModifier));
    // The same movement started a drag above with the left button, so only the kind of button
    // makes the difference here.
    bar->mouseDrag (event (*bar, itemCentre (EdgeBar::gripId) + juce::Point<int> (-40, 0)));
    EXPECT_FALSE (bar->dragging);
    // The menu stays open although the bar never takes the keyboard by itself.
    zorvatest::pumpMessages (300);
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The menu is asynchronous, so it is dismissed and the messages are pumped once more;
    // otherwise it would still be open when the fixture deletes the bar.
    juce::PopupMenu::dismissAllActiveMenus();
    zorvatest::pumpMessages (50);
}

//==============================================================================
TEST_F (Bar, PaintingShowsMutesLevelsAndTheRecStates)
{
    EdgeBar::setButtons (*p, { Button::Music, Button::Mic, Button::Headphones, Button::Rec });
    bar->relayout();
    const auto& pal = laf.getPalette();
    // Counts the pixels close to a colour. Tests ask for more than 5 where something must be
    // drawn, because the exact number depends on antialiasing, and for exactly 0 where a colour
    // must be absent.
    auto count = [] (const juce::Image& img, juce::Rectangle<int> r, juce::Colour c)
    {
        int n = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                n += near (img.getPixelAt (x, y), c, 24) ? 1 : 0;
        return n;
    };
    // A 20 px square on the middle of the item, moved up by 2 px for buttons that have a level
    // track beneath the icon.
    auto iconSquare = [&] (Button b, bool level) { return juce::Rectangle<int> (20, 20).withCentre (itemBounds (b).getCentre()).translated (0, level ? -2 : 0); };

    // A muted microphone: red, no catVoice; muted music: red with the off mark.
    p->micMuted = true;
    p->musicMuted = true;
    auto img = paintBar();
    const auto mic = iconSquare (Button::Mic, true), music = iconSquare (Button::Music, true);
    EXPECT_GT (count (img, mic, pal.accentRed), 5);
    EXPECT_EQ (count (img, mic, pal.catVoice), 0);
    // A point near the lower left corner, where the off mark passes but the icon itself draws
    // nothing red. The second painting, without the mute, confirms the latter.
    const juce::Point<int> markLowerLeft (music.getX() + 3, music.getBottom() - 3);
    EXPECT_TRUE (near (img.getPixelAt (markLowerLeft.x, markLowerLeft.y), pal.accentRed, 60));
    p->musicMuted = false;
    img = paintBar();
    EXPECT_FALSE (near (img.getPixelAt (markLowerLeft.x, markLowerLeft.y), pal.accentRed, 60));

    // The level track: full at the top of the range, empty (and grey) at 0.
    auto trackEnd = [&] (Button b) { const auto r = itemBounds (b); return juce::Point<int> (r.getRight() - 9, r.getBottom() - 5); };
    set (paramid::monitorLevel, 100);
    img = paintBar();
    EXPECT_TRUE (near (img.getPixelAt (trackEnd (Button::Headphones).x, trackEnd (Button::Headphones).y), pal.accentGreen, 50));
    set (paramid::monitorLevel, 0);
    img = paintBar();
    EXPECT_TRUE (near (img.getPixelAt (trackEnd (Button::Headphones).x, trackEnd (Button::Headphones).y), pal.meterOff, 50));
    EXPECT_EQ (count (img, itemBounds (Button::Headphones), pal.accentGreen), 0);
    EXPECT_GT (count (img, iconSquare (Button::Headphones, true), pal.textMuted), 5);

    // Rec idle: a red dot; after a take: a tinted tile; recording: the red tile.
    const auto rec = itemBounds (Button::Rec);
    const juce::Colour red (0xffc62828);
    img = paintBar();
    EXPECT_TRUE (near (img.getPixelAt (rec.getCentreX(), rec.getCentreY()), red, 10));
    // 4 px inside the left edge is within the tile but outside the dot, so this pixel tells an
    // idle button from a recording one.
    EXPECT_FALSE (near (img.getPixelAt (rec.getX() + 4, rec.getCentreY()), red, 30));
    bar->takeSavedUntilMs = clockMs + 1000.0;
    img = paintBar();
    const auto tinted = img.getPixelAt (rec.getX() + 4, rec.getCentreY());
    EXPECT_FALSE (near (tinted, red, 30));
    // The tint is blended with the background, so no exact colour is expected. It is enough that
    // red exceeds blue by more than it does in the plain background.
    EXPECT_GT (tinted.getRed() - tinted.getBlue(), pal.popupBg.getRed() - pal.popupBg.getBlue());
    zorvatest::ScratchFolder takes;
    juce::String error;
    if (! p->getSessionRecorder().start (48000.0, takes.folder, error, SessionRecorder::mixStem))
        GTEST_SKIP() << "the recorder could not start: " << error;
    img = paintBar();
    EXPECT_TRUE (near (img.getPixelAt (rec.getX() + 4, rec.getCentreY()), red, 10));
    p->getSessionRecorder().stop();
    p->getSessionRecorder().waitUntilWritten();
}
}

namespace
{
TEST_F (Bar, TheChoicesSurviveARestart)
{
    EdgeBar::setPlacement (*p, { Edge::Free, Align::End, 321, -12, false });
    EdgeBar::setSizeChoice (*p, 2);
    EdgeBar::setLabels (*p, true);
    EdgeBar::setOpacity (*p, 0.45f);
    EdgeBar::setButtons (*p, { Button::Score, Button::Mic });
    EdgeBar::setWheelMode (*p, edgebar::WheelMode::Modifier);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    // The bar refers to the old processor and must be gone before that is replaced. The new
    // processor knows only what the saved block gives it.
    bar.reset();
    p = std::make_unique<CalvaneAudioProcessor>();
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    const auto placed = EdgeBar::placementOf (*p);
    EXPECT_EQ (placed.edge, Edge::Free);
    EXPECT_EQ (placed.align, Align::End);
    EXPECT_EQ (placed.freeX, 321);
    // A negative coordinate has to survive as it is, since a display can lie above or to the left
    // of the main one.
    EXPECT_EQ (placed.freeY, -12);
    EXPECT_FALSE (placed.freeVertical);
    EXPECT_EQ (EdgeBar::sizeOf (*p), 2);
    EXPECT_TRUE (EdgeBar::labelsOf (*p));
    EXPECT_NEAR (EdgeBar::opacityOf (*p), 0.45f, 1e-4);
    // Stored as Score, Mic and read back as Mic, Score: the choice is a set, and the bar has its
    // own fixed order.
    EXPECT_EQ (EdgeBar::buttonsOf (*p), (std::vector<Button> { Button::Mic, Button::Score }));
    EXPECT_EQ (EdgeBar::wheelModeOf (*p), edgebar::WheelMode::Modifier);
}
}
