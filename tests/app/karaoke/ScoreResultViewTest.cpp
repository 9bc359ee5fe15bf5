// The result screen: its panel, criteria and chips, the count-down to the next song, keys,
// buttons and the single finish that hands the choice to the owner.
#include "ScoreResultFixture.h"

using namespace resulttest;

namespace
{
using ResultView = Fixture;
using ResultWindow = Fixture;
}

// The width follows the view less 40, up to a limit of 620: 500 gives 460, while 700 and 1400 both
// give 620. The panel is centred, so a view of 700 leaves 40 on its left.
TEST_F (ResultView, PanelFollowsTheViewWidthAndTheContent)
{
    const struct { int viewWidth, panelWidth; } widths[] = { { 700, 620 }, { 500, 460 }, { 1400, 620 } };
    for (const auto& c : widths)
    {
        auto& v = make (sampleInput(), c.viewWidth, 900);
        EXPECT_EQ (v.panelBounds.getWidth(), c.panelWidth) << c.viewWidth;
        EXPECT_EQ (v.panelBounds.getX(), (c.viewWidth - c.panelWidth) / 2);
    }

    // Four criteria, then six (one more grid row), then six with moments.
    auto four = sampleInput();
    auto six = four;
    // 0 counts as measured and only a negative value drops the criterion, so melody at 0 and
    // timing at 50 both join the four that sampleResult has.
    six.result.melody = 0.0f;
    six.result.timing = 50.0f;
    // Only the height is kept, because the next make destroys the view it came from.
    const int h4 = make (four).panelBounds.getHeight();
    const int h6 = make (six).panelBounds.getHeight();
    EXPECT_EQ (h6 - h4, 30);
    // The view takes the moments from the session, so they have to be there before make paints it.
    session.moments = { comboMoment (5), comboMoment (10) };
    auto& withMoments = make (six);
    EXPECT_EQ (withMoments.momentThumbs.size(), 2u);
    EXPECT_EQ (withMoments.momentThumbs[0].getWidth(), 140);
    EXPECT_EQ (withMoments.momentThumbs[0].getHeight(), 176);
    EXPECT_EQ (withMoments.panelBounds.getHeight() - h6, 118);
    EXPECT_EQ (withMoments.panelBounds.getY(), (900 - withMoments.panelBounds.getHeight()) / 2);

    // A low view cuts the panel to its height less 24, and every control stays inside.
    auto& low = make (six, 800, 320);
    EXPECT_EQ (low.panelBounds.getHeight(), 296);
    for (const auto& h : low.hits)
        EXPECT_TRUE (low.panelBounds.contains (h.area) || h.area.isEmpty()) << h.id;
}

TEST_F (ResultView, CriteriaComeInTheirOrderWithMeasuredOnesOnly)
{
    const struct { float melody, timing; const char* labels; } cases[] = {
        { -1.0f, -1.0f, "Pitch Steadiness Expression Coverage" },
        { 0.0f, -1.0f, "Pitch Melody Steadiness Expression Coverage" },   // 0 is measured
        { -1.0f, 0.0f, "Pitch Steadiness Expression Coverage Timing" },
        { 64.0f, 71.0f, "Pitch Melody Steadiness Expression Coverage Timing" },
    };
    for (const auto& c : cases)
    {
        auto r = sampleResult();
        r.melody = c.melody;
        r.timing = c.timing;
        juce::StringArray labels;
        for (const auto& [label, value] : View::criteria (r))
            labels.add (label);
        EXPECT_EQ (labels.joinIntoString (" "), c.labels);
    }
    auto r = sampleResult();
    r.melody = 64.0f;
    r.timing = 71.0f;
    const auto list = View::criteria (r);
    EXPECT_EQ (list[1].second, 64.0f);
    EXPECT_EQ (list[5].second, 71.0f);
}

TEST_F (ResultView, HeadChipsShowTheBestTheAutotuneGainAndTheCombo)
{
    // A new best hides the old best; otherwise a best of -1 means there is none, while 0 is a real
    // score and is shown. The gain is the rounded difference, not the difference of rounded
    // totals: 87.4 plus 0.4 is 87.8, which would round to 88 against 87, yet no chip appears. A
    // gain of 1.6 gives +2.
    const struct { bool newBest; float best, tunedGain; int combo; const char* chips; } cases[] = {
        { true, 80.0f, 0.0f, 7, "New best!|Combo x7" },
        { false, 72.6f, 0.0f, 7, "Best 73|Combo x7" },
        { false, -1.0f, 0.0f, 7, "Combo x7" },
        { false, -1.0f, 0.4f, 3, "Combo x3" },
        { false, -1.0f, 1.6f, 3, "Autotune +2|Combo x3" },
        { false, 0.0f, 0.0f, 0, "Best 0|Combo x0" },
    };
    for (const auto& c : cases)
    {
        auto in = sampleInput();
        in.isNewBest = c.newBest;
        in.best = c.best;
        in.result.tunedTotal = in.result.total + c.tunedGain;
        in.result.bestCombo = c.combo;
        juce::StringArray texts;
        for (const auto& chip : make (in).headChips())
            texts.add (chip.text);
        EXPECT_EQ (texts.joinIntoString ("|"), c.chips);
    }
}

TEST_F (ResultView, NoteFactsLeaveOutZerosAndAlwaysFitTheirRow)
{
    auto none = sampleResult();
    none.highestNote = 0.0f;
    none.longestNote = 0.0f;
    none.vibratoNotes = 0;
    none.inTuneShare = 0.0f;
    // The in-key share is the one fact still shown at 0; a zero note, length or count drops its
    // chip.
    EXPECT_EQ (View::factChips (none).joinIntoString ("|"), "0 % of notes in key");
    EXPECT_EQ (View::factChips (sampleResult()).joinIntoString ("|"),
               "Highest note A4|Longest note 4.2 s|Vibrato notes x6|88 % of notes in key");

    // Long facts at every width: the height kept for them holds all of them, so the
    // in-key share is never cut off.
    auto wide = sampleResult();
    wide.highestNote = 73.0f;
    wide.longestNote = 12.3f;
    wide.vibratoNotes = 14;
    wide.inTuneShare = 1.0f;
    // factChipsHeight gets only a width, so the view is given the same long facts that are laid
    // out below.
    auto in = sampleInput();
    in.result = wide;
    auto& v = make (in);
    // Steps of 7 px try 78 widths, 160 to 699. Keeping too much height is allowed; one row too few
    // would cut off the last chip, the in-key share.
    for (int width = 160; width <= 700; width += 7)
    {
        const auto chips = View::layoutChips (View::factChips (wide), juce::FontOptions (12.0f, juce::Font::bold), width, 28);
        EXPECT_LE (View::chipsHeight (chips), v.factChipsHeight (width)) << width;
    }
}

TEST_F (ResultView, ChipsWrapAtTheWidth)
{
    const auto f = juce::Font (juce::FontOptions (12.0f, juce::Font::bold));
    const juce::StringArray labels { "Alpha", "Beta", "Gamma" };
    const int a = ModernLookAndFeel::textWidth ("Alpha", 12.0f, true);
    const int b = ModernLookAndFeel::textWidth ("Beta", 12.0f, true);
    // Short chips (below 27 high) add 22, tall ones 40; 6 px between chips and rows.
    auto oneRow = View::layoutChips (labels, f, 1000, 24);
    // The second chip starts after the first one's text, its 22 of padding and the gap of 6.
    EXPECT_EQ (oneRow[1], juce::Rectangle<int> (a + 22 + 6, 0, b + 22, 24));
    EXPECT_EQ (View::chipsHeight (oneRow), 24);
    // This width holds Alpha and Beta with nothing to spare, so an exact fit must stay on the row.
    // Gamma goes to the next one at 28 + 6 = 34, and 34 + 28 makes the height 62.
    auto wrapped = View::layoutChips (labels, f, a + 40 + 6 + b + 40, 28);
    EXPECT_EQ (wrapped[1].getY(), 0);
    EXPECT_EQ (wrapped[2], juce::Rectangle<int> (0, 34, ModernLookAndFeel::textWidth ("Gamma", 12.0f, true) + 40, 28));
    EXPECT_EQ (View::chipsHeight (wrapped), 62);
    // A chip wider than the row is cut to it, and the first chip of a row never wraps.
    auto narrow = View::layoutChips ({ "A rather long label" }, f, 30, 28);
    EXPECT_EQ (narrow[0], juce::Rectangle<int> (0, 0, 30, 28));
    EXPECT_EQ (View::chipsHeight ({}), 0);
}

// The ticks are called by hand, so the test needs neither the real timer nor real time. finishing
// is set in the tick itself, but the owner's callback comes later through the message loop, hence
// the wait before nexts is read.
TEST_F (ResultView, CountDownEndsOnThe451stCountedTick)
{
    auto in = sampleInput();
    in.hasNext = true;
    auto& v = make (in);
    ASSERT_NE (hit ("hold"), nullptr);
    for (int i = 0; i < 450; ++i)
        v.timerCallback();
    EXPECT_GT (v.countdown, 0.0);
    EXPECT_FALSE (v.finishing);
    v.timerCallback();
    EXPECT_TRUE (v.finishing);
    EXPECT_TRUE (waitFor ([&] { return nexts == 1; }));
    // Ticks after the end change nothing.
    v.timerCallback();
    // Pumping gives a wrong second callback the time to arrive before the count is checked.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (nexts, 1);
    EXPECT_EQ (calls(), 1);
}

// Each case uses 100 ticks, pauses for 600 and then needs exactly 351 more. 600 is more than the
// ticks left, so a pause that failed would end the count-down, and 100 + 350 = 450 shows that
// resuming neither restarts nor skips anything.
TEST_F (ResultView, CountDownPausesUnderTheMouseOnHoldAndOnTheShareScreen)
{
    struct Case
    {
        const char* name;
        std::function<void (View&, Fixture&)> pause, resume;
    };
    const Case cases[] = {
        { "mouse over the panel",
          [] (View& v, Fixture&) { v.mouseMove (mouseAt (v, v.panelBounds.getCentre())); },
          [] (View& v, Fixture&) { v.mouseExit (mouseAt (v, { 1, 1 })); } },
        { "hold", [] (View&, Fixture& f) { f.click ("hold"); }, [] (View&, Fixture& f) { f.click ("hold"); } },
        { "share screen", [] (View&, Fixture& f) { f.click ("share"); }, [] (View&, Fixture& f) { f.click ("back"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto in = sampleInput();
        in.hasNext = true;
        auto& v = make (in);
        for (int i = 0; i < 100; ++i)
            v.timerCallback();
        const double left = v.countdown;
        c.pause (v, *this);
        for (int i = 0; i < 600; ++i)
            v.timerCallback();
        EXPECT_EQ (v.countdown, left);
        c.resume (v, *this);
        EXPECT_FALSE (v.shareMode);
        for (int i = 0; i < 350; ++i)
            v.timerCallback();
        EXPECT_FALSE (v.finishing);
        v.timerCallback();
        EXPECT_TRUE (v.finishing);
    }
}

// waitForClose takes away the count-down together with the hold control that would pause it, but
// the way to the next song stays. 1000 ticks are more than twice a full count-down.
TEST_F (ResultView, WaitingForCloseRunsNoCountDownAndHasNoHold)
{
    auto in = sampleInput();
    in.hasNext = true;
    in.waitForClose = true;
    auto& v = make (in);
    EXPECT_EQ (hit ("hold"), nullptr);
    ASSERT_NE (hit ("next"), nullptr);
    for (int i = 0; i < 1000; ++i)
        v.timerCallback();
    EXPECT_EQ (v.countdown, View::countdownSeconds);
    EXPECT_FALSE (v.finishing);

    // Without a next song the way on is "Close the score".
    in.hasNext = false;
    // From here v refers to a destroyed view; the checks go through the fixture instead.
    make (in);
    EXPECT_EQ (hit ("next"), nullptr);
    ASSERT_NE (hit ("close"), nullptr);
    click ("close");
    EXPECT_TRUE (waitFor ([&] { return closes == 1; }));
}

// Escape and Return do the same on the result screen: on to the next song, or close without one.
// On the share screen Escape goes back first, while Return still finishes. With shareOnly both
// close, even if hasNext is set. A key with a modifier is refused with false, which lets JUCE
// offer it to the parent component.
TEST_F (ResultView, KeysCountOnlyWithoutModifiers)
{
    enum Expect { none, next, close, backToResult };
    const struct
    {
        int key;
        juce::ModifierKeys mods;
        bool hasNext, onShare, shareOnly;
        Expect expect;
        bool used;
    } cases[] = {
        { juce::KeyPress::escapeKey, {}, true, false, false, next, true },
        { juce::KeyPress::returnKey, {}, true, false, false, next, true },
        { juce::KeyPress::escapeKey, {}, false, false, false, close, true },
        { juce::KeyPress::returnKey, {}, false, false, false, close, true },
        { juce::KeyPress::escapeKey, {}, true, true, false, backToResult, true },
        { juce::KeyPress::returnKey, {}, true, true, false, next, true },
        { juce::KeyPress::returnKey, {}, false, true, false, close, true },
        { juce::KeyPress::escapeKey, {}, true, true, true, close, true },
        { juce::KeyPress::returnKey, {}, true, true, true, close, true },
        { juce::KeyPress::escapeKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier), true, false, false, none, false },
        { juce::KeyPress::returnKey, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), false, false, false, none, false },
        { juce::KeyPress::escapeKey, juce::ModifierKeys (juce::ModifierKeys::altModifier), true, true, false, none, false },
        { juce::KeyPress::returnKey, juce::ModifierKeys (juce::ModifierKeys::commandModifier), true, true, true, none, false },
        { 'n', {}, true, false, false, none, false },
        { juce::KeyPress::spaceKey, {}, false, false, false, none, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " mods " << c.mods.getRawFlags() << " next " << c.hasNext
                                         << " share " << c.onShare << " shareOnly " << c.shareOnly);
        auto in = sampleInput();
        in.hasNext = c.hasNext;
        in.shareOnly = c.shareOnly;
        nexts = closes = singAgains = 0;
        auto& v = make (in);
        if (c.onShare)
            v.shareScoreCard();
        EXPECT_EQ (v.keyPressed (juce::KeyPress (c.key, c.mods, 0)), c.used);
        // Pumping also happens for keys that must do nothing, so that a wrong callback would be
        // counted.
        zorvatest::pumpMessages (30);
        if (c.expect == next || c.expect == close)
        {
            EXPECT_TRUE (waitFor ([&] { return calls() == 1; }));
        }
        EXPECT_EQ (nexts, c.expect == next ? 1 : 0);
        EXPECT_EQ (closes, c.expect == close ? 1 : 0);
        EXPECT_EQ (v.finishing, c.expect == next || c.expect == close);
        // Finishing keeps the screen it was on; only Escape on a share screen goes back.
        EXPECT_EQ (v.shareMode, c.onShare && c.expect != backToResult);
    }
}

// The first trigger sets finishing, hides the view and queues one callback; the later ones meet a
// finished view. Clicks still reach the hidden view here because click calls mouseDown and paint
// directly.
TEST_F (ResultView, OnlyTheFirstTriggerFinishesAndAFinishedViewIgnoresItsButtons)
{
    auto in = sampleInput();
    in.hasNext = true;
    auto& v = make (in);
    // A double click on "Next song", then Escape, then the count-down running out.
    click ("next");
    EXPECT_FALSE (v.isVisible());
    click ("next");
    v.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Nearly run out, so the next tick would end the count-down if finishing did not stop it.
    v.countdown = 0.01;
    v.timerCallback();
    EXPECT_TRUE (waitFor ([&] { return nexts == 1; }));
    zorvatest::pumpMessages (50);
    EXPECT_EQ (calls(), 1);

    // The buttons that do not finish do nothing on a finished view either.
    const auto remark = v.remark;
    // click fails when an id is not in the list, so these controls are still listed and it is
    // their action that is refused.
    for (const char* id : { "remark", "share", "hold", "singAgain" })
        click (id);
    zorvatest::pumpMessages (50);
    EXPECT_TRUE (remarks.isEmpty());
    EXPECT_FALSE (v.shareMode);
    EXPECT_FALSE (v.holdCountdown);
    EXPECT_EQ (calls(), 1);

    // An owner that bound nothing: the view still hides, and nothing else happens.
    auto& bare = make (in);
    // Calling an empty std::function throws, so the view has to check the callback before it uses
    // it.
    bare.onNext = nullptr;
    click ("next");
    zorvatest::pumpMessages (50);
    EXPECT_TRUE (bare.finishing);
    EXPECT_FALSE (bare.isVisible());
}

TEST_F (ResultView, ButtonsDoWhatTheySayAndGapsDoNothing)
{
    session.moments = { comboMoment (15) };
    auto& v = make();

    // Between "Sing again" and "Another remark" nothing is hit.
    const auto sing = hit ("singAgain")->area;
    const auto other = hit ("remark")->area;
    EXPECT_EQ (other.getX() - sing.getRight(), 8);
    // The gap is 8 wide, so 4 past the right edge is its middle and belongs to neither button.
    v.mouseDown (mouseAt (v, { sing.getRight() + 4, sing.getCentreY() }));
    EXPECT_TRUE (remarks.isEmpty());
    EXPECT_FALSE (v.finishing);

    // "Another remark" tells the owner the remark now shown, every time.
    click ("remark");
    click ("remark");
    ASSERT_EQ (remarks.size(), 2);
    EXPECT_EQ (remarks[1], v.remark);
    EXPECT_TRUE (v.remark.isNotEmpty());

    // A moment opens the share screen on that moment.
    click ("moment");
    EXPECT_TRUE (v.shareMode);
    EXPECT_EQ (v.card.kind, karaoke::ScoreCardData::comboMoment);
    EXPECT_EQ (v.card.combo, 15);
    click ("back");
    EXPECT_FALSE (v.shareMode);

    click ("singAgain");
    EXPECT_TRUE (waitFor ([&] { return singAgains == 1; }));
    EXPECT_EQ (calls(), 1);
}

// Grades run from 0 to 5; -3 is answered as 0 and 9 as 5, so a grade outside the range still gets
// colours.
TEST_F (ResultView, GradeColoursAreClamped)
{
    EXPECT_EQ (karaokescore::gradeColours (-3).start, juce::Colour (0xfffecdd3));
    EXPECT_EQ (karaokescore::gradeColours (0).letter, juce::Colour (0xff3f0410));
    EXPECT_EQ (karaokescore::gradeColours (3).end, juce::Colour (0xff14b8a6));
    EXPECT_EQ (karaokescore::gradeColours (5).end, juce::Colour (0xfff59e0b));
    EXPECT_EQ (karaokescore::gradeColours (9).letter, juce::Colour (0xff2a1700));
}

// The view as a window of its own over the owner's window, on the shared display.
TEST_F (ResultWindow, CoversTheOwnerIsModalAndGoesAwayOnFinish)
{
    juce::Component owner;
    owner.setOpaque (true);
    owner.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    owner.setBounds (120, 90, 900, 700);
    owner.setVisible (true);

    auto in = sampleInput();
    in.hasNext = true;
    view = std::make_unique<View> (lookAndFeel, session, in);
    // The view owns this callback, so reset comes last: nothing captured may be touched once the
    // view is gone.
    view->onNext = [this] { ++nexts; view.reset(); };
    view->showOver (owner);
    EXPECT_TRUE (view->isOnDesktop());
    EXPECT_EQ (view->getScreenBounds(), owner.getScreenBounds());
    EXPECT_TRUE (view->isCurrentlyModal (false));
    EXPECT_TRUE (view->isTimerRunning());
    EXPECT_TRUE (view->shownAsWindow);
    ASSERT_NE (view->getPeer(), nullptr);
    EXPECT_EQ (view->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);

    // The real timer counts down while the window shows.
    const double start = view->countdown;
    // Unlike the tests that call timerCallback by hand, this one leaves it to the running timer,
    // so it has to pump messages and checks only that the value fell.
    EXPECT_TRUE (waitFor ([&] { return view->countdown < start; }));

    // Hiding, leaving the modal state and stopping the timer happen inside keyPressed. No message
    // is pumped before nexts is read as 0, which proves that the callback is queued rather than
    // called directly.
    view->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (view->isVisible());
    EXPECT_FALSE (view->isCurrentlyModal (false));
    EXPECT_FALSE (view->isTimerRunning());
    // The owner's callback runs on a later turn of the loop and destroys the view.
    EXPECT_EQ (nexts, 0);
    EXPECT_TRUE (waitFor ([&] { return view == nullptr; }));
    EXPECT_EQ (nexts, 1);
}
