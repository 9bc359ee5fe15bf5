// The on-air strip over the application's processor: where the pills go and from which
// width, what a release on them switches (through the quick actions, so the main window's
// switches follow), what the strip says, and how it follows switches made elsewhere.
#include "BrowserFixtures.h"
#include "app/hosts/TakesHost.h"
#include "support/TestHome.h"
#include "takes/OnAirStrip.h"
#include "ui/StudioIcons.h"

#include <tuple>

using namespace browsertest;

namespace
{
// A host that forwards to the processor's own and notes every switch asked of it.
struct NotingHost final : TakesHost
{
    // Wraps the host that makeTakesHost builds for the processor, so every switch still reaches
    // the real parameters and a test can check both the request and its effect.
    explicit NotingHost (CalvaneAudioProcessor& p) : real (makeTakesHost (p)) {}
    TakePlayer& player() override { return real->player(); }
    SessionRecorder& recorder() override { return real->recorder(); }
    const ParameterView& parameters() const override { return real->parameters(); }
    bool micMuted() const override { return real->micMuted(); }
    bool musicMuted() const override { return real->musicMuted(); }
    void setOn (QuickActions::Toggle t, bool on) override
    {
        // The request is noted before it is forwarded, so the list holds what was asked for and
        // not what came of it.
        calls.push_back ({ t, on });
        real->setOn (t, on);
    }
    juce::String musicEqProfileId() override { return real->musicEqProfileId(); }
    bool musicEqProfileEdited() override { return real->musicEqProfileEdited(); }
    // The clone is one of the wrapped host, so switches made through it would not be added to
    // calls here.
    std::unique_ptr<TakesHost> clone() const override { return real->clone(); }

    std::unique_ptr<TakesHost> real;
    // One entry for each switch, in the order asked. The bool is the wanted state, true for on,
    // which is the opposite sense of the processor's muted flags.
    std::vector<std::pair<QuickActions::Toggle, bool>> calls;
};

// Counts the repaints asked of the component it is set on (it stands in for JUCE's image
// cache, which repaint() tells first). The component owns it once it is set.
struct RepaintCounter final : juce::CachedComponentImage
{
    // Draws nothing, which does not disturb the tests: they call the strip's paint() directly, and
    // that does not go through the cached image.
    void paint (juce::Graphics&) override {}
    // Returning true lets JUCE carry on with the repaint after it has been counted; false would
    // end it here.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}
    int count = 0;
};

// Counts delivered change messages. JUCE delivers them later on the message loop and may merge
// several into one, so a test should ask for more than zero and not for an exact number.
struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Each test starts with a take loaded but stopped and both sources on. The scratch folder is
// declared before the processor, so it is destroyed after it and the processor never outlives the
// folder its files are in.
struct OnAirStripTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel laf;

    OnAirStripTest()
    {
        const auto take = scratch.folder.getChildFile ("Take/Mix.wav");
        EXPECT_TRUE (taketest::writeWav (take, 8000.0, 1, 16000, taketest::sineWave (220.0, 0.5, 8000.0), 16));
        EXPECT_TRUE (processor.getTakePlayer().load (take));
        // Both flags are set outright, so no test depends on the state in which a new processor
        // starts.
        processor.micMuted.store (false);
        processor.musicMuted.store (false);
    }

    // Some tests end with a recording still running. It is stopped and written out here, and the
    // take is unloaded, before the members are destroyed and the scratch folder goes with them.
    ~OnAirStripTest() override
    {
        if (processor.getSessionRecorder().isRecording())
        {
            processor.getSessionRecorder().stop();
            processor.getSessionRecorder().waitUntilWritten();
        }
        processor.getTakePlayer().unload();
    }

    // Paints the strip into an image as the screen would; the paint lays the pills out.
    static juce::Image paint (OnAirStrip& strip)
    {
        // The image starts out transparent, so a pixel that the strip leaves alone keeps an alpha
        // of zero.
        juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        juce::Graphics g (image);
        strip.paint (g);
        return image;
    }

    // Sends the mouse-up alone, without a press before it. The pills are hit by their rectangles,
    // so the strip has to be painted first.
    void release (OnAirStrip& strip, juce::Point<int> at) { strip.mouseUp (mouseAt (strip, at)); }

    // Runs the message loop until every message posted before this call has been handled.
    static void flushMessages()
    {
        // Posted messages are handled in order, so the flag can only turn true after everything
        // that was already in the queue.
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        EXPECT_TRUE (zorvatest::pumpUntil ([&done] { return done; }, 10000));
    }
};

// The largest difference of one colour channel between two pixels.
int channelDistance (juce::Colour a, juce::Colour b)
{
    // The maximum and not the sum, so a tolerance of 2 applies to each channel by itself: (10, 20,
    // 30) against (12, 19, 30) gives 2. Alpha counts too, so a transparent pixel does not match an
    // opaque one of the same colour.
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}
} // namespace

TEST_F (OnAirStripTest, PillsNeedMoreThan260PxAndSitAtTheRightCentredInHeight)
{
    OnAirStrip strip (makeTakesHost (processor), laf);
    // The pills exist only while the take plays, so without this the cases that expect pills would
    // fail at every width.
    processor.getTakePlayer().play();
    // Measured from the translated label in the same font, so the expected widths hold in whatever
    // language the program runs.
    const int micWidth = ModernLookAndFeel::textWidth (TRANS ("Mic"), 12.0f, true) + 41;
    const int musicWidth = ModernLookAndFeel::textWidth (TRANS ("Music"), 12.0f, true) + 41;

    // A pill is 28 px high, or as high as the strip if that is less, and centred with whole-number
    // division: 36 gives (36 - 28) / 2 = 4, 29 gives 1 / 2 = 0, and 20 gives a pill of 20 at 0.
    // The widths 260 and 261 sit on either side of the limit.
    struct Case { int w, h; bool pills; int pillY, pillH; };
    for (const auto c : { Case { 260, 36, false, 0, 0 }, Case { 261, 36, true, 4, 28 }, Case { 420, 36, true, 4, 28 },
                          Case { 420, 20, true, 0, 20 }, Case { 420, 29, true, 0, 28 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        strip.setSize (c.w, c.h);
        paint (strip);
        EXPECT_EQ (strip.shownPlaying, true);
        if (! c.pills)
        {
            EXPECT_TRUE (strip.micRect.isEmpty());
            EXPECT_TRUE (strip.musicRect.isEmpty());
            continue;
        }
        // The music pill ends at the strip's right edge and the mic pill ends 6 px before it. With
        // widths of 80 and 70 in a strip of 420, music would start at 340 and mic would run from
        // 264 to 334.
        EXPECT_EQ (strip.musicRect, juce::Rectangle<int> (c.w - musicWidth, c.pillY, musicWidth, c.pillH));
        EXPECT_EQ (strip.micRect, juce::Rectangle<int> (c.w - musicWidth - 6 - micWidth, c.pillY, micWidth, c.pillH));
    }

    // Stopped, no pills at any width.
    processor.getTakePlayer().pause();
    // 420 px is wide enough for the pills, so here the empty rectangles can only come from the
    // pause. The paint is needed because the rectangles keep their old values until the next one.
    strip.setSize (420, 36);
    paint (strip);
    EXPECT_FALSE (strip.shownPlaying);
    EXPECT_TRUE (strip.micRect.isEmpty());
    EXPECT_TRUE (strip.musicRect.isEmpty());
}

TEST_F (OnAirStripTest, AReleaseOnAPillSwitchesThroughTheQuickActionsTheOtherWay)
{
    // The strip works on this very host, so the host is declared first and outlives it.
    NotingHost host (processor);
    OnAirStrip strip (host, laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().play();
    paint (strip);
    ASSERT_FALSE (strip.micRect.isEmpty());

    // The two want columns are the muted flags after the release. Only the source under the
    // pointer may change: in the last case music goes from muted to on while the mic stays on.
    struct Case { const char* name; bool micMuted, musicMuted; bool onMic; bool wantMicMuted, wantMusicMuted; };
    for (const auto c : { Case { "live mic off", false, false, true, true, false },
                          Case { "muted mic on", true, true, true, false, true },
                          Case { "live music off", true, false, false, true, true },
                          Case { "muted music on", false, true, false, false, false } })
    {
        SCOPED_TRACE (c.name);
        processor.micMuted.store (c.micMuted);
        processor.musicMuted.store (c.musicMuted);
        host.calls.clear();
        // The flags were changed behind the strip's back, so it is painted again to show this case
        // before its pill is used.
        paint (strip);
        const auto pill = c.onMic ? strip.micRect : strip.musicRect;
        // A press and a drag switch nothing; the release does.
        strip.mouseDown (mouseAt (strip, pill.getCentre()));
        // The drag stays inside the pill, so the empty list shows that a press and a movement do
        // nothing even where a release would count.
        strip.mouseDrag (mouseAt (strip, pill.getCentre().translated (1, 0)));
        EXPECT_TRUE (host.calls.empty());
        release (strip, pill.getCentre());
        ASSERT_EQ (host.calls.size(), 1u);
        EXPECT_EQ (host.calls[0].first, c.onMic ? QuickActions::Toggle::Mic : QuickActions::Toggle::Music);
        // The muted flag from before the release doubles as the expected request: muted (true)
        // must be asked to go on (true), and live (false) to go off (false).
        EXPECT_EQ (host.calls[0].second, c.onMic ? c.micMuted : c.musicMuted) << "a muted source is switched on";
        EXPECT_EQ (processor.micMuted.load(), c.wantMicMuted);
        EXPECT_EQ (processor.musicMuted.load(), c.wantMusicMuted);
    }

    // Just outside the pills, between them and over the message, nothing is switched.
    host.calls.clear();
    // One pixel left of the mic pill, a point in the 6 px gap between the pills, a point over the
    // message, and the music pill's bottom right corner, which JUCE counts as just outside the
    // rectangle.
    for (const auto at : { strip.micRect.getTopLeft().translated (-1, 0), strip.musicRect.getTopLeft().translated (-3, 10),
                           juce::Point<int> (10, 18), strip.musicRect.getBottomRight() })
        release (strip, at);
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (OnAirStripTest, TheQuickActionsAnnounceTheSwitchSoTheMainWindowsSwitchesFollow)
{
    auto* actions = processor.getQuickActions();
    ASSERT_NE (actions, nullptr);
    ChangeCounter changes;
    // The broadcaster keeps a plain pointer to the listener, so it must be taken off again before
    // the counter goes out of scope, as the last line of the test does.
    actions->addChangeListener (&changes);
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().play();
    paint (strip);

    // The default pads announce their sounds as they load; only then is it quiet.
    EXPECT_TRUE (zorvatest::pumpUntil ([actions]
    {
        return std::none_of (actions->pads.begin(), actions->pads.end(), [] (const auto& pad) { return pad.loading; });
    }, 20000));
    // A pad can have finished loading while its change message is still queued. Flushing first and
    // clearing the count afterwards makes sure that the next message counted comes from the
    // release.
    flushMessages();
    changes.count = 0;
    release (strip, strip.micRect.getCentre());
    EXPECT_FALSE (actions->isOn (QuickActions::Toggle::Mic));
    EXPECT_TRUE (actions->isOn (QuickActions::Toggle::Music));
    // The switch itself takes effect at once, as the two checks above show, but its message
    // arrives only when the message loop runs.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return changes.count > 0; }, 10000))
        << "the main window's switches repaint on the quick actions' change message";

    changes.count = 0;
    paint (strip);
    release (strip, strip.musicRect.getCentre());
    EXPECT_FALSE (actions->isOn (QuickActions::Toggle::Music));
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return changes.count > 0; }, 10000));
    actions->removeChangeListener (&changes);
}

TEST_F (OnAirStripTest, WhileStoppedNoPillIsDrawnAndNoReleaseSwitches)
{
    NotingHost host (processor);
    OnAirStrip strip (host, laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().play();
    paint (strip);
    // The centres are kept from the playing state because the next paint after the pause empties
    // both rectangles, and the test needs to release where the pills used to be.
    const auto formerMic = strip.micRect.getCentre(), formerMusic = strip.musicRect.getCentre();
    processor.getTakePlayer().pause();
    paint (strip);
    EXPECT_TRUE (strip.micRect.isEmpty());
    EXPECT_TRUE (strip.musicRect.isEmpty());
    // Besides the former pills, the first and the last pixel of the 420 by 36 strip are tried,
    // which an empty rectangle at the origin must not catch either.
    for (const auto at : { formerMic, formerMusic, juce::Point<int> (0, 0), juce::Point<int> (419, 35) })
        release (strip, at);
    EXPECT_TRUE (host.calls.empty());
    EXPECT_FALSE (processor.micMuted.load());
    EXPECT_FALSE (processor.musicMuted.load());
}

TEST_F (OnAirStripTest, TheMessageSaysWhereTheTakeIsHeardAndThatRecordingComesFirst)
{
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    EXPECT_EQ (strip.statusText(), TRANS ("Plays to your headphones and the livestream, like any other source"));
    processor.getTakePlayer().play();
    EXPECT_EQ (strip.statusText(), TRANS ("On air: the audience hears this take too. Turn the mic and music off to hear it alone"));

    juce::String error;
    // From here the recording message must win over both messages checked above. The take is left
    // running, and the fixture's destructor stops it.
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, scratch.folder.getChildFile ("Recordings"), error, 1)) << error;
    for (bool playing : { true, false })
    {
        if (playing)
            processor.getTakePlayer().play();
        else
            processor.getTakePlayer().pause();
        EXPECT_EQ (strip.statusText(), TRANS ("Recording: stop it to listen to a take")) << (playing ? "playing" : "stopped");
    }
}

TEST_F (OnAirStripTest, ASwitchMadeElsewhereShowsWithinATick)
{
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    // JUCE drops a repaint of an invisible component before it tells the cached image, so the
    // counter below would stay at zero without this.
    strip.setVisible (true);
    EXPECT_EQ (strip.getTimerInterval(), 125) << "8 times a second";
    processor.getTakePlayer().play();
    paint (strip);
    ASSERT_TRUE (strip.shownMicOn);

    // The strip owns the counter once it is set, so the plain pointer is valid only until the
    // image is replaced or cleared further down.
    auto* repaints = new RepaintCounter();
    strip.setCachedComponentImage (repaints);
    // Setting a cached image asks for a repaint itself, which must not be counted as one from the
    // timer.
    repaints->count = 0;
    // The tick is called by hand. The strip's own timer cannot fire in between, because nothing
    // runs the message loop until the wait further down.
    strip.timerCallback();
    EXPECT_EQ (repaints->count, 0) << "nothing changed, nothing is repainted";

    // Muted from the main window (its switch goes through the quick actions).
    processor.getQuickActions()->setOn (QuickActions::Toggle::Mic, false);
    strip.timerCallback();
    EXPECT_EQ (repaints->count, 1);
    // The paint is what brings the shown state up to date. Without it the next tick would still
    // find a difference and ask for another repaint.
    paint (strip);
    EXPECT_FALSE (strip.shownMicOn);
    strip.timerCallback();
    EXPECT_EQ (repaints->count, 1) << "what was painted is not repainted";

    // The running timer does the same by itself.
    repaints->count = 0;
    processor.getQuickActions()->setOn (QuickActions::Toggle::Music, false);
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return repaints->count > 0; }, 10000));
    // This deletes the counter, so repaints must not be used after this line.
    strip.setCachedComponentImage (nullptr);
    paint (strip);
    EXPECT_FALSE (strip.shownMusicOn);

    // Recording started elsewhere is noted by the timer itself.
    juce::String error;
    ASSERT_TRUE (processor.getSessionRecorder().start (48000.0, scratch.folder.getChildFile ("Recordings"), error, 1)) << error;
    strip.timerCallback();
    EXPECT_TRUE (strip.shownRecording);
}

TEST_F (OnAirStripTest, PillsShowTheirSourceOnOrOffInIconAndColour)
{
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().play();
    const auto& p = laf.getPalette();

    // The icon box of a pill, painted alone on the pill's fill: what the strip must show there.
    const auto iconBox = [] (juce::Rectangle<int> pill)
    {
        // The box is 14 px square, 10 px in from the pill's left and centred in its height. A 28
        // px pill at y = 4 puts it at 4 + 7 = 11, on whole pixels, so the later rounding to
        // integers loses nothing.
        return juce::Rectangle<float> ((float) pill.getX() + 10.0f, (float) pill.getY() + (float) (pill.getHeight() - 14) * 0.5f,
                                       14.0f, 14.0f);
    };
    // Draws the reference with the same image size and the same coordinates as the strip, so the
    // two images can be compared pixel by pixel without any shift.
    const auto expected = [&] (juce::Rectangle<int> pill, int icon, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (p.raisedTop);
        g.fillRect (iconBox (pill));
        StudioIcons::draw (g, static_cast<StudioIcons::Id> (icon), iconBox (pill), colour, 1.9f);
        return image;
    };

    // The mic shows icon 12 when on and 13 when off, music 11 and 106. The third case sets the two
    // differently, so a pill that followed the other's state would be caught.
    struct Case { bool micOn, musicOn; int micIcon, musicIcon; };
    for (const auto c : { Case { true, true, 12, 11 }, Case { false, false, 13, 106 }, Case { false, true, 13, 11 } })
    {
        SCOPED_TRACE (juce::String ("mic ") + (c.micOn ? "on" : "off") + ", music " + (c.musicOn ? "on" : "off"));
        processor.micMuted.store (! c.micOn);
        processor.musicMuted.store (! c.musicOn);
        const auto shot = paint (strip);
        EXPECT_EQ (strip.shownMicOn, c.micOn);
        EXPECT_EQ (strip.shownMusicOn, c.musicOn);
        for (const auto& [pill, icon, on] : { std::tuple { strip.micRect, c.micIcon, c.micOn },
                                              std::tuple { strip.musicRect, c.musicIcon, c.musicOn } })
        {
            const auto want = expected (pill, icon, on ? p.textPrimary : p.errorText);
            const auto box = iconBox (pill).toNearestInt();
            // Only the worst pixel of the box is kept, so one clearly wrong pixel is enough to
            // fail and the others cannot average it away.
            int worst = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    worst = std::max (worst, channelDistance (shot.getPixelAt (x, y), want.getPixelAt (x, y)));
            EXPECT_LE (worst, 2) << "icon " << icon;
            // The outline at the middle of the pill's top edge: the card border when on,
            // the error colour when off.
            const auto edge = shot.getPixelAt (pill.getCentreX(), pill.getY());
            const auto line = on ? p.cardBorder : p.errorText;
            // The outline may be blended with what lies under it, so its exact colour is not asked
            // for. The pixel only has to be at least as near to the line colour as to the fill, by
            // summed RGB difference, with 1 of slack.
            EXPECT_LE (std::abs (edge.getRed() - line.getRed()) + std::abs (edge.getGreen() - line.getGreen())
                           + std::abs (edge.getBlue() - line.getBlue()),
                       std::abs (edge.getRed() - p.raisedTop.getRed()) + std::abs (edge.getGreen() - p.raisedTop.getGreen())
                           + std::abs (edge.getBlue() - p.raisedTop.getBlue()) + 1)
                << "icon " << icon << ": the outline is nearer its colour than the fill";
        }
    }
}

TEST_F (OnAirStripTest, HoveringAPillShowsTheHandAndItsTooltip)
{
    OnAirStrip strip (makeTakesHost (processor), laf);
    strip.setSize (420, 36);
    processor.getTakePlayer().play();
    paint (strip);

    // The value of hot is 0 for no pill, 1 for mic and 2 for music. The empty spot checks that the
    // hover is cleared again, and the last case goes back to the mic pill because the paint below
    // needs it hot.
    struct Case { juce::Point<int> at; int hot; const char* tooltip; };
    for (const auto c : { Case { strip.micRect.getCentre(), 1, "Mic on / off (the same as the Mic switch)" },
                          Case { strip.musicRect.getCentre(), 2, "Music on / off (the same as the Music switch)" },
                          Case { { 5, 5 }, 0, "" },
                          Case { strip.micRect.getCentre(), 1, "Mic on / off (the same as the Mic switch)" } })
    {
        strip.mouseMove (mouseAt (strip, c.at));
        EXPECT_EQ (strip.hot, c.hot);
        EXPECT_EQ (strip.getTooltip(), juce::String (c.tooltip).isEmpty() ? juce::String() : TRANS (c.tooltip));
        EXPECT_TRUE (strip.getMouseCursor() == (c.hot != 0 ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor)) << c.hot;
    }
    // The hot pill is filled in the hover colour.
    const auto hotShot = paint (strip);
    // A point near the right end of the pill at mid height falls on the fill, well away from the
    // icon at the left. The same point is read again once the mouse has left.
    const juce::Point<int> inside (strip.micRect.getRight() - 5, strip.micRect.getCentreY());
    // The palette colour is made opaque because channelDistance compares alpha as well, and the
    // painted pixel is expected to be opaque.
    EXPECT_LE (channelDistance (hotShot.getPixelAt (inside.x, inside.y), laf.getPalette().controlHover.withAlpha (1.0f)), 2);

    strip.mouseExit (mouseAt (strip, { -1, -1 }));
    EXPECT_EQ (strip.hot, 0);
    EXPECT_TRUE (strip.getTooltip().isEmpty());
    const auto coldShot = paint (strip);
    EXPECT_LE (channelDistance (coldShot.getPixelAt (inside.x, inside.y), laf.getPalette().raisedTop.withAlpha (1.0f)), 2);
}
