// The score hub: songs found from the music level, the overlay server's events, the
// settings menu and its overlay items, the remark-file template.
#include <gtest/gtest.h>
#include "editor/EditorFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokePanelFixture.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreHub.h"
#include "karaoke/ScoreWindows.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"

using karaokescore::ScoreHub;

namespace
{
// One call of the hub's toast callback, kept in call order. The component the hub passes along is
// not recorded, so tests tell the target window by the text alone.
struct Toast
{
    StudioToast::Type type;
    juce::String title, text;
    int ms;
};

// A hub over its own processor, driven by a clock and a music level the test sets,
// with its toasts and program starts recorded and its overlay server on a free port.
struct HubFixture : testing::Test
{
    // The program runner is replaced before the hub exists, so that whatever the hub starts lands
    // in the list as one line, its arguments joined by spaces. Everything that makes the hub
    // depend on real time, real audio or demo mode is then overridden before the first tick.
    HubFixture()
    {
        platform::setRunnerForTests ([this] (const juce::StringArray& argv) { started.add (argv.joinIntoString (" ")); return true; });
        hub = std::make_unique<ScoreHub> (makeKaraokeHost (processor), lookAndFeel, mainWindow);
        hub->clockMs = [this] { return now; };
        hub->musicLevel = [this] { return level; };
        // The hub and its session each have a demo flag. They are switched together here and in
        // the demo tests.
        hub->demo = false;
        hub->session.demo = false;
        hub->session.clockMs = [this] { return now; };
        hub->toast = [this] (StudioToast::Type type, const juce::String& title, const juce::String& text, int ms, juce::Component*)
        {
            toasts.push_back ({ type, title, text, ms });
        };
        // The hub measures each tick against the previous one. Starting from the test's clock
        // makes the first tick of play() count 0.1 s like the others.
        hub->lastTickMs = now;
        settings ([] (karaoke::ScoreSettings& s) { s.enabled = true; });
    }

    ~HubFixture() override
    {
        // The hub's callbacks use the clock, level and toast members, which are declared after it
        // and so are destroyed before it. Resetting it here ends the hub while they still exist.
        // The listener goes next, with the processor still alive, and last the runner, which
        // captures this fixture.
        hub.reset();
        processor.getScoreOverlayServer().listener.reset();
        platform::setRunnerForTests ({});
    }

    // Changes a copy of the processor's settings and stores it back whole, so fields the test does
    // not touch keep their values. The hub sees the change on its next tick, which is why tests
    // tick after switching scoring on or off.
    void settings (const std::function<void (karaoke::ScoreSettings&)>& change)
    {
        auto s = processor.getScoreSettings();
        change (s);
        processor.setScoreSettings (s);
    }

    // Starts the overlay server on ten ports drawn below the kernel's own range.
    bool listen()
    {
        // Used when the range file cannot be read: the text is then empty, there is no first
        // token, and its integer value is 0.
        int firstEphemeral = 32768;
        const auto range = juce::StringArray::fromTokens (juce::File ("/proc/sys/net/ipv4/ip_local_port_range").loadFileAsString(), true);
        if (range[0].getIntValue() > 0)
            firstEphemeral = range[0].getIntValue();
        // A block of ports may be taken, so a new one is drawn until the server listens, at most
        // 50 times. Callers assert the result, because the event helpers are of no use without a
        // running server.
        for (int attempt = 0; attempt < 50 && ! processor.getScoreOverlayServer().isListening(); ++attempt)
        {
            // With a range that starts at 32768 the base lies between 20000 and 32757, so its
            // tenth port is at most 32766. If the range starts very low, the draw is still 1000
            // wide, giving 20000 to 20999.
            const int base = 20000 + juce::Random::getSystemRandom().nextInt (juce::jmax (1000, firstEphemeral - 20010));
            settings ([base] (karaoke::ScoreSettings& s) { s.overlayPort = base; });
            hub->ensureOverlay (nullptr);
        }
        // Failed attempts leave error toasts behind, and tests count toasts from zero.
        toasts.clear();
        return processor.getScoreOverlayServer().isListening();
    }

    // Ticks of 0.1 s for the given time at one music level.
    void play (double seconds, float musicLevel, bool muted = false)
    {
        // The level and the mute flag stay set after the call, so a later bare tick() still sees
        // them.
        level = musicLevel;
        processor.musicMuted = muted;
        // Rounding gives the exact number of ticks even where the product falls just under a whole
        // number: 5.9 s is 59 ticks. The clock moves before each tick, so each tick finds 100 ms
        // gone by.
        for (int i = 0, n = juce::roundToInt (seconds * 10.0); i < n; ++i)
        {
            now += 100.0;
            hub->tick();
        }
    }

    // Without a type this lists the type names of all events, which suits counting and messages.
    // With a type it lists the JSON of the matching events, oldest first. The lock is held because
    // the list is shared with the server.
    juce::StringArray events (const juce::String& type = {}) const
    {
        juce::StringArray list;
        const juce::ScopedLock sl (processor.getScoreOverlayServer().shared->lock);
        for (const auto& e : processor.getScoreOverlayServer().shared->events)
            if (type.isEmpty() || e.type == type)
                list.add (type.isEmpty() ? e.type : e.json);
        return list;
    }

    juce::String lastState() const
    {
        const juce::ScopedLock sl (processor.getScoreOverlayServer().shared->lock);
        return processor.getScoreOverlayServer().shared->lastState;
    }

    // Plants a text that the hub would overwrite when it publishes a state. If the text is still
    // there later, nothing was published in between.
    void setLastState (const juce::String& text)
    {
        const juce::ScopedLock sl (processor.getScoreOverlayServer().shared->lock);
        processor.getScoreOverlayServer().shared->lastState = text;
    }

    // The order of the members matters: fresh settings and a private data folder must be in place
    // before the processor is built, and the processor must outlive the hub, whose host is made
    // from it.
    edtest::FreshSettings fresh;
    edtest::ScopedDataHome dataHome;
    CalvaneAudioProcessor processor;
    ModernLookAndFeel lookAndFeel;
    juce::Component mainWindow;
    std::unique_ptr<ScoreHub> hub;
    double now = 1000000.0;
    float level = 0.0f;
    std::vector<Toast> toasts;
    juce::StringArray started;
};

// An event of kind 0 with the given grade and streak, the other fields left at their defaults.
// Pushed into the processor's score queue, it becomes one shout when the hub ticks while scoring a
// song.
vocaldsp::SingScore::Event phrase (int grade, int streak)
{
    vocaldsp::SingScore::Event e;
    e.kind = 0;
    e.grade = grade;
    e.streak = streak;
    return e;
}
}

// Each case plays its steps and then checks two things: the phase the hub is left in (1 while a
// song runs, 0 otherwise) and how many "song" events the steps caused. Music and silence are
// counted in unbroken runs, so the steps probe both sides of each limit.
TEST_F (HubFixture, SongsBeginAfterOneSecondOfMusicAndEndAfterSixOfSilence)
{
    ASSERT_TRUE (listen());
    struct Step
    {
        double seconds;
        float level;
        bool muted = false;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        int phase, songs;
    };
    // The level must be above 0.02: 0.02 itself is silence, 0.03 in the last case is music. In the
    // fifth case 11.8 s of silence add up, but 0.1 s of music splits them into two runs of 5.9 s,
    // so the song goes on.
    const Case cases[] = {
        { "a level of exactly 0.02 is silence", { { 3.0, 0.02f } }, 0, 0 },
        { "muted music is silence", { { 3.0, 0.5f, true } }, 0, 0 },
        { "0.9 s of music, then silence", { { 0.9, 0.5f }, { 3.0, 0.0f } }, 0, 0 },
        { "1.0 s of music begins a song", { { 1.0, 0.5f } }, 1, 1 },
        { "5.9 s of silence keeps the song", { { 1.0, 0.5f }, { 5.9, 0.0f }, { 0.1, 0.5f }, { 5.9, 0.0f } }, 1, 1 },
        { "6 s of silence ends it", { { 1.0, 0.5f }, { 6.0, 0.0f } }, 0, 1 },
        { "a song after the end is a new song", { { 1.0, 0.5f }, { 6.0, 0.0f }, { 1.0, 0.03f } }, 1, 2 },
    };
    for (const auto& c : cases)
    {
        hub->tick();   // leaves whatever the previous case left: a song ends when the hub idles
        // One tick with scoring off drops a running song and its counters, so that no case
        // inherits a partial run from the one before.
        settings ([] (karaoke::ScoreSettings& s) { s.enabled = false; });
        play (0.1, 0.0f);
        settings ([] (karaoke::ScoreSettings& s) { s.enabled = true; });
        // The server's list keeps the events of earlier cases, so only the growth from here on
        // belongs to this case.
        const int before = events ("song").size();
        for (const auto& step : c.steps)
            play (step.seconds, step.level, step.muted);
        EXPECT_EQ (hub->songPhase, c.phase) << c.what;
        EXPECT_EQ (events ("song").size() - before, c.songs) << c.what;
    }
}

// The time one tick may add is held between 0 and 1 s, so a stalled message loop or a changed
// clock can neither start nor end a song by itself. No overlay server is started here, as song
// detection does not need one.
TEST_F (HubFixture, ALateTickCountsAsOneSecond)
{
    // Half a second of music, then a tick 30 s later: 0.5 + 1 begins the song...
    play (0.5, 0.5f);
    now += 30000.0;
    hub->tick();
    EXPECT_EQ (hub->songPhase, 1);
    // The start is the time of the tick that completed the second of music, not moved back to
    // where the music began.
    EXPECT_DOUBLE_EQ (hub->songStartMs, now);

    // ...and a silent tick 30 s late counts one second of silence, not thirty.
    level = 0.0f;
    now += 30000.0;
    hub->tick();
    EXPECT_EQ (hub->songPhase, 1);
    EXPECT_NEAR (hub->silenceSeconds, 1.0, 1e-9);
    // The difference is now -5 s. Were it added, the silence would fall to -4 s and the song would
    // end much later than it should.
    now -= 5000.0;   // a clock that goes back counts nothing
    hub->tick();
    EXPECT_NEAR (hub->silenceSeconds, 1.0, 1e-9);
}

// In demo mode the clock replaces the music level: its position in a 37 s cycle decides whether
// there is music, 30 s on and 7 s off. The usual rules for the start and end of a song then apply,
// which is why play() passes level 0 throughout.
TEST_F (HubFixture, DemoModeSingsThirtySecondsOfEveryThirtySevenAndAlwaysGivesAResult)
{
    ASSERT_TRUE (listen());
    settings ([] (karaoke::ScoreSettings& s) { s.enabled = false; });   // demo scores without the setting
    hub->demo = true;
    hub->session.demo = true;
    // Ticks half a tick after the cycle's whole tenths, so that every tick is clearly on
    // one side of the cycle's turns.
    now = 37000.0 * 100000.0 + 50.0;
    hub->lastTickMs = now;
    hub->tick();

    play (0.9, 0.0f);
    EXPECT_EQ (hub->songPhase, 0) << "0.95 s into the cycle";
    play (0.1, 0.0f);
    EXPECT_EQ (hub->songPhase, 1) << "1.05 s into the cycle";
    ASSERT_NE (hub->floatingWindow, nullptr);
    EXPECT_TRUE (hub->floatingWindow->isVisible());
    EXPECT_FALSE (hub->floatingWindow->showingResult);

    // Music stops at 30 s, so at 35.85 s the silence has lasted 59 ticks, or 5.9 s. The next two
    // ticks carry it past the limit of six.
    play (34.8, 0.0f);
    EXPECT_EQ (hub->songPhase, 1) << "35.85 s: under 6 s after the music";
    EXPECT_TRUE (events ("result").isEmpty());
    play (0.2, 0.0f);
    EXPECT_EQ (hub->songPhase, 0) << "36.05 s: 6 s after the music";
    const auto results = events ("result");
    // No phrase was pushed during this song, yet a result must appear in a demo, so exactly one
    // sample result is published, and the card shows a result too.
    ASSERT_EQ (results.size(), 1) << "nobody sang: the sample result stands in";
    const auto result = juce::JSON::parse (results[0]);
    EXPECT_EQ ((int) result.getProperty ("total", 0), 84) << results[0];
    EXPECT_TRUE (hub->floatingWindow->showingResult);
    EXPECT_EQ (hub->floatingWindow->getWidth(), 400);
    EXPECT_EQ (hub->floatingWindow->getHeight(), hub->floatingWindow->resultHeight());

    // 36.05 s plus 2 s is 1.05 s into the next cycle, just enough for a new song. The count-down
    // belongs to the card's own timer, not to the hub's ticks, so the start of a song must not
    // take the card away early.
    play (2.0, 0.0f);
    EXPECT_EQ (hub->songPhase, 1) << "the next cycle's song";
    EXPECT_TRUE (hub->floatingWindow->showingResult) << "the result card stays up until its count-down ends";
}

// Closing the card hides the window but does not destroy it or stop the scoring. The hub goes on
// feeding the hidden card and shows it again when the song has a result.
TEST_F (HubFixture, ACardClosedDuringASongComesBackWithTheResult)
{
    ASSERT_TRUE (listen());
    hub->demo = true;   // demo songs always end with a result
    hub->session.demo = true;
    now = 37000.0 * 100000.0 + 50.0;
    hub->lastTickMs = now;
    play (1.0, 0.0f);
    ASSERT_EQ (hub->songPhase, 1);
    auto& card = *hub->floatingWindow;

    card.onClose();   // the card's close button
    EXPECT_FALSE (card.isVisible());
    play (10.0, 0.0f);
    EXPECT_FALSE (card.isVisible()) << "hidden for the rest of the song";
    EXPECT_TRUE (card.shoutText.isNotEmpty()) << "shouts still reach it";

    // From 1.05 s into the cycle, 10 s and then 25 s lead to 36.05 s, just after the song's end.
    play (25.0, 0.0f);
    ASSERT_EQ (hub->songPhase, 0);
    EXPECT_TRUE (card.isVisible());
    EXPECT_TRUE (card.showingResult);
    EXPECT_TRUE (events ("resultClosed").isEmpty());

    // Closing the result card: "resultClosed" once, and the card goes while no song runs.
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    juce::Graphics g (image);
    card.paint (g);
    card.hits[0].action();
    EXPECT_EQ (events ("resultClosed").size(), 1);
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (card.getWidth(), 340);
}

// Going idle has to do three things in the same tick: publish one inactive state so the overlays
// clear, hide the card, and empty the event queue. After that the hub stays quiet until scoring is
// on again.
TEST_F (HubFixture, TurningScoringOffMidSongPublishesIdleOnceAndDropsTheSong)
{
    ASSERT_TRUE (listen());
    play (1.0, 0.5f);
    ASSERT_EQ (hub->songPhase, 1);
    EXPECT_TRUE (lastState().contains ("\"active\": true") || lastState().contains ("\"active\":true")) << lastState();
    ASSERT_TRUE (hub->floatingWindow != nullptr && hub->floatingWindow->isVisible());

    settings ([] (karaoke::ScoreSettings& s) { s.enabled = false; });
    // Pushed after scoring went off but before the hub noticed, this phrase must be thrown away by
    // the next tick. Left in the queue, it would show up as a shout in some later song.
    processor.getSingScore().pushEvent (phrase (3, 1));
    hub->tick();
    EXPECT_EQ (hub->songPhase, 0);
    // Parsing the state and printing it on one line makes the comparison independent of the
    // spacing the hub used.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (lastState()), true), "{\"active\": false}");
    EXPECT_FALSE (hub->floatingWindow->isVisible());
    EXPECT_TRUE (processor.getSingScore().events.empty()) << "singing while scoring is off never shows later";

    setLastState ("marker");
    // Eight seconds of music would be enough to begin a song if scoring were on. The run of music
    // must stay at zero too, or the first tick after switching on could begin a song at once.
    play (8.0, 0.5f);
    EXPECT_EQ (lastState(), "marker") << "idle ticks publish nothing";
    EXPECT_TRUE (events ("result").isEmpty());
    EXPECT_EQ (hub->musicRunSeconds, 0.0);
}

// While the karaoke window scores, it owns both the overlay state and the event queue. The hub
// must drop its song without the inactive state it publishes when scoring is switched off, since
// that would wipe out what the window has just shown.
TEST_F (HubFixture, TheKaraokeWindowTakingOverMidSongSilencesTheHub)
{
    ASSERT_TRUE (listen());
    play (1.0, 0.5f);
    ASSERT_EQ (hub->songPhase, 1);
    const int eventsBefore = events().size();
    setLastState ("karaoke window's state");

    processor.setWindowScoring (true);
    processor.getSingScore().pushEvent (phrase (3, 1));
    // Ten seconds of silence would end the song with a result if the hub still followed it.
    play (10.0, 0.0f);
    EXPECT_EQ (hub->songPhase, 0);
    EXPECT_FALSE (hub->floatingWindow->isVisible());
    EXPECT_EQ (lastState(), "karaoke window's state") << "the karaoke window feeds the overlays now";
    EXPECT_EQ (events().size(), eventsBefore) << "no idle, no result, no shout from the hub";
    EXPECT_EQ (processor.getSingScore().events.size(), 1u) << "the karaoke window's events are its own";

    processor.setWindowScoring (false);
    // The phrase pushed above is still queued, because the hub left it alone. It is removed so
    // that the hub starts its next song with an empty queue.
    processor.getSingScore().events.clear();
    play (1.0, 0.5f);
    EXPECT_EQ (hub->songPhase, 1) << "the hub scores again once the window lets go";
}

// The karaoke window open without a song (its scoring off) while the hub scores music
// from another source: the hub's shouts reach the overlays.
TEST_F (HubFixture, ShoutsArriveWhileTheKaraokeWindowIsOpenWithoutASong)
{
    ASSERT_TRUE (listen());
    zorvatest::ScratchFolder scratch;
    // The factory is shared by all karaoke windows in the process, so the old one is put back
    // after the test. Until then the panel gets a recording page and needs no real web view.
    const auto previous = KaraokeWindow::Content::pageViewFactory();
    KaraokeWindow::Content::pageViewFactory() = []
    {
        return std::unique_ptr<karaoke::PageView> (std::make_unique<karaoketest::RecordingPage>());
    };
    {
        // The inner scope destroys the panel before its host, and both before the factory is
        // restored.
        const auto panelHost = makeKaraokeHost (processor);
        KaraokeWindow::Content panel (*panelHost, lookAndFeel, scratch.folder.getChildFile ("KaraokeLibrary.json"));
        panel.setSize (1400, 900);
        play (1.0, 0.5f);
        ASSERT_EQ (hub->songPhase, 1);

        // The panel runs three times between a push and the hub's tick, so it has every chance to
        // take the event first. It must leave the queue alone while its own scoring is off,
        // otherwise the hub finds nothing and the shout is lost.
        for (int streak = 1; streak <= 6; ++streak)
        {
            processor.getSingScore().pushEvent (phrase (3, streak));
            panel.timerCallback();   // the panel ticks three times for each of the hub's
            panel.timerCallback();
            panel.timerCallback();
            EXPECT_FALSE (processor.isWindowScoring());
            play (0.1, 0.5f);
        }
        zorvatest::pumpMessages (200);   // both timers on the message loop as well
        play (0.1, 0.5f);
    }
    KaraokeWindow::Content::pageViewFactory() = previous;

    const auto shouts = events ("shout");
    // Six pushes give exactly six shouts: none lost to the panel, and none repeated by the extra
    // ticks after the loop. The combo equals the streak of the last phrase.
    EXPECT_EQ (shouts.size(), 6) << events().joinIntoString (", ");
    EXPECT_EQ (hub->session.combo, 6);
    ASSERT_FALSE (shouts.isEmpty());
    const auto last = juce::JSON::parse (shouts[shouts.size() - 1]);
    EXPECT_EQ (last.getProperty ("ms", 0).toString(), "4000");
    EXPECT_EQ (hub->floatingWindow->shoutText, last.getProperty ("text", {}).toString());
}

// Item numbers are a base plus an index: 100 for styles, 200 for strictness, 300 for waiting, 700
// for themes, so 202 sets strictness 2. The cases share one processor and run in order. That is
// why 101 comes before 100 and 301 before 300: the second of each pair then has a change to undo.
TEST_F (HubFixture, MenuItemsChangeOneSettingEach)
{
    const auto& styles = hub->session.comments.styles;
    ASSERT_GE (styles.size(), 2u);
    using S = karaoke::ScoreSettings;
    struct Case
    {
        int id;
        std::function<bool (const S& before, const S& after)> holds;
    };
    const juce::String secondStyle = styles[1].id;
    const Case cases[] = {
        { 1, [] (const S& b, const S& a) { return a.enabled == ! b.enabled; } },
        { 101, [&] (const S&, const S& a) { return a.style == secondStyle; } },
        { 100, [&] (const S&, const S& a) { return a.style == styles[0].id; } },
        { 200, [] (const S&, const S& a) { return a.strictness == 0; } },
        { 202, [] (const S&, const S& a) { return a.strictness == 2; } },
        { 201, [] (const S&, const S& a) { return a.strictness == 1; } },
        { 301, [] (const S&, const S& a) { return a.waitForClose; } },
        { 300, [] (const S&, const S& a) { return ! a.waitForClose; } },
        { 400, [] (const S& b, const S& a) { return a.showName == ! b.showName; } },
        { 640, [] (const S& b, const S& a) { return a.overlayWindowGreen == ! b.overlayWindowGreen; } },
        { 701, [] (const S&, const S& a) { return a.overlayTheme == karaoke::ScoreOverlayServer::themes()[1].id; } },
        // Numbers outside the lists change nothing.
        { 100 + (int) styles.size(), [] (const S& b, const S& a) { return a == b; } },
        { 203, [] (const S& b, const S& a) { return a == b; } },
        { 250, [] (const S& b, const S& a) { return a == b; } },
        { 699, [] (const S& b, const S& a) { return a == b; } },
        { 700 + (int) karaoke::ScoreOverlayServer::themes().size(), [] (const S& b, const S& a) { return a == b; } },
        { 0, [] (const S& b, const S& a) { return a == b; } },
    };
    for (const auto& c : cases)
    {
        const auto before = processor.getScoreSettings();
        hub->menuResult (c.id, nullptr);
        const auto after = processor.getScoreSettings();
        EXPECT_TRUE (c.holds (before, after)) << "item " << c.id;
        // The settings file keeps what the menu chose.
        EXPECT_EQ (karaoke::ScoreSettings::fromJson (sharedsettings::open()->getValue ("scoreSettings")), after) << "item " << c.id;
    }
    EXPECT_FALSE (processor.getScoreOverlayServer().isListening()) << "no item above started the server";
}

// The ticks are read from the menu as built, without showing it. The stored theme is one the
// server does not know, so the tick has to follow the fallback theme and not the stored text.
TEST_F (HubFixture, TheSettingsMenuTicksWhatTheSettingsHold)
{
    settings ([] (karaoke::ScoreSettings& s) { s.strictness = 2; s.waitForClose = true; s.overlayTheme = "no-such-theme"; });
    const auto menu = hub->buildSettingsMenu();
    std::map<int, bool> ticked;
    juce::String themeTicked;
    // The second argument makes the iterator enter the submenus, where the choices are. Separators
    // and submenu titles have no positive number and are passed over.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID > 0)
            ticked[item.itemID] = item.isTicked;
        if (item.itemID >= 700 && item.isTicked)
            themeTicked = item.text;
    }
    EXPECT_TRUE (ticked[1]);
    EXPECT_TRUE (ticked[202] && ! ticked[201] && ! ticked[200]);
    EXPECT_TRUE (ticked[301] && ! ticked[300]);
    EXPECT_FALSE (ticked[600]) << "the server does not listen";
    // These items carry out an action and hold no setting, so they have no state to tick.
    for (const int never : { 500, 610, 620, 630 })
        EXPECT_FALSE (ticked[never]) << never;
    EXPECT_EQ (hub->overlayThemeId(), "zorva") << "a theme the server does not list falls back";
    juce::String zorvaName;
    for (const auto& theme : karaoke::ScoreOverlayServer::themes())
        if (theme.id == "zorva")
            zorvaName = theme.name;
    ASSERT_TRUE (zorvaName.isNotEmpty());
    EXPECT_EQ (themeTicked, zorvaName);
}

TEST_F (HubFixture, OverlayItemsCopyTheLinkOpenTheBrowserAndStopTheServer)
{
    ASSERT_TRUE (listen());
    settings ([] (karaoke::ScoreSettings& s) { s.overlayTheme = "no-such-theme"; });
    // The port is asked of the running server, because it may have taken any of the ten ports
    // after the one in the settings.
    const int port = processor.getScoreOverlayServer().shared->port.load();

    hub->overlayMenu (610, nullptr);
    const auto link = "http://127.0.0.1:" + juce::String (port) + "/score/zorva/";
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), link);
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].type, StudioToast::Type::success);
    EXPECT_EQ (toasts[0].title, "OBS link copied");
    EXPECT_TRUE (toasts[0].text.endsWith ("\n" + link)) << toasts[0].text;
    EXPECT_EQ (toasts[0].ms, 7000);

    hub->overlayMenu (620, nullptr);
    ASSERT_EQ (started.size(), 1);
    // Only the last argument is checked, the server's root page. The program that opens it can
    // differ from one desktop to another.
    EXPECT_TRUE (started[0].endsWith (" http://127.0.0.1:" + juce::String (port) + "/")) << started[0];

    EXPECT_EQ (hub->scoreWindowAddress(), link + "?bg=0b1020");
    hub->menuResult (640, nullptr);
    EXPECT_EQ (hub->scoreWindowAddress(), link + "?bg=green");

    // Item 600 is a switch: it stops a listening server and starts a stopped one, and overlayOn
    // follows the outcome. With no server the page address is empty, so only the background part
    // is left of the window's address.
    hub->menuResult (600, nullptr);
    EXPECT_FALSE (processor.getScoreOverlayServer().isListening());
    EXPECT_FALSE (processor.getScoreSettings().overlayOn);
    EXPECT_EQ (hub->scoreWindowAddress(), "?bg=green") << "no server, no page";
    hub->menuResult (600, nullptr);
    EXPECT_TRUE (processor.getScoreOverlayServer().isListening());
    EXPECT_TRUE (processor.getScoreSettings().overlayOn);
}

// All four items need the server and try to start it first. When that fails, each must show one
// error toast and do nothing further: no copied link, no browser, no window, and the stored switch
// stays off.
TEST_F (HubFixture, TakenPortsGiveTheErrorToastWithBothNumbers)
{
    // The ten ports are held by real sockets of this test.
    std::vector<std::unique_ptr<juce::StreamingSocket>> held;
    // The sockets stay open until the test ends. If another program already holds one of these
    // ports the test is skipped, since it can no longer control all ten.
    for (int port = 17890; port <= 17899; ++port)
    {
        held.push_back (std::make_unique<juce::StreamingSocket>());
        if (! held.back()->createListener (port, "127.0.0.1"))
            GTEST_SKIP() << "port " << port << " is held by another program";
    }
    settings ([] (karaoke::ScoreSettings& s) { s.overlayPort = 17890; s.overlayOn = false; });
    // A known text in the clipboard shows afterwards whether item 610 wrote to it despite the
    // failure.
    juce::SystemClipboard::copyTextToClipboard ("before");

    for (const int item : { 610, 620, 630, 600 })
    {
        toasts.clear();
        hub->overlayMenu (item, nullptr);
        ASSERT_EQ (toasts.size(), 1u) << item;
        EXPECT_EQ (toasts[0].type, StudioToast::Type::error);
        EXPECT_EQ (toasts[0].title, "The score server could not start");
        EXPECT_EQ (toasts[0].text, "Ports 17890 to 17899 are taken by other apps.");
        EXPECT_EQ (toasts[0].ms, 6000);
    }
    EXPECT_TRUE (processor.getScoreOverlayServer().listener == nullptr);
    EXPECT_FALSE (processor.getScoreSettings().overlayOn);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    EXPECT_TRUE (started.isEmpty());
    EXPECT_TRUE (hub->popoutWindow == nullptr);
}

TEST_F (HubFixture, TheRemarkFileTemplateIsWrittenOnceAsPlainUtf8)
{
    const auto file = karaoke::ScoreComments::userBankFile();
    // The data folder is private to this test, so the template cannot exist yet and no real remark
    // file is touched.
    ASSERT_FALSE (file.exists());
    hub->menuResult (500, nullptr);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (started.size(), 1);
    EXPECT_TRUE (started[0].contains (file.getFileName())) << started[0];

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The raw bytes are compared, not decoded text, so a byte order mark or changed line ends
    // would show up as a difference.
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // A hex escape in C++ takes in every hex digit that follows it. A letter from a to f right
    // after one is therefore written as an escape itself: \xA7 followed by a plain "a" would be
    // read as one number, so the "a" is \x61.
    const std::string expected =
        "{\r\n"
        "  \"styles\": [\r\n"
        "    {\"id\": \"tinh_nghich\", \"lines\": {\"result.c\": [\"C\xC3\xA2u c\xE1\xBB\xA7\x61 b\xE1\xBA\xA1n \xE1\xBB\x9F \xC4\x91\xC3\xA2y: "
        "th\xC3\xAAm v\xC3\xA0o phong c\xC3\xA1\x63h Tinh ngh\xE1\xBB\x8B\x63h\"]}},\r\n"
        "    {\"id\": \"nha_toi\", \"name\": \"Nh\xC3\xA0 t\xC3\xB4i\", \"description\": \"Phong c\xC3\xA1\x63h ri\xC3\xAAng c\xE1\xBB\xA7\x61 b\xE1\xBA\xA1n\",\r\n"
        "     \"lines\": {\"phrase.perfect\": [\"C\xE1\xBA\xA3 nh\xC3\xA0 v\xE1\xBB\x97 tay!\"], "
        "\"result.s\": [\"{singer} h\xC3\xA1t {score} \xC4\x91i\xE1\xBB\x83m, c\xE1\xBA\xA3 nh\xC3\xA0 t\xE1\xBB\xB1 h\xC3\xA0o!\"]}}\r\n"
        "  ]\r\n"
        "}\r\n";
    EXPECT_EQ (text, expected);

    // The remark banks take it: one line more for a built-in style, one style of the user's.
    karaoke::ScoreComments comments;
    const auto before = comments.styles.size();
    ASSERT_TRUE (comments.addBank (juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()))));
    // The first entry uses the id of an existing style, so its line joins that style. Only
    // "nha_toi" is new, hence one style more and not two.
    EXPECT_EQ (comments.styles.size(), before + 1);
    EXPECT_EQ (comments.styles.back().name, juce::String::fromUTF8 ("Nh\xC3\xA0 t\xC3\xB4i"));

    // An existing file, edited by the user, is only shown again.
    file.replaceWithText ("{\"styles\": []}");
    hub->menuResult (500, nullptr);
    EXPECT_EQ (file.loadFileAsString(), "{\"styles\": []}");
    EXPECT_EQ (started.size(), 2);
}

// Four calls give three toasts, because the second call asks for what is already set. The text
// depends on the window passed in: over the video for the karaoke window, the separate score
// window for the main one.
TEST_F (HubFixture, SwitchingScoringAnnouncesTheChangeOnTheRightWindow)
{
    juce::Component karaokeWindow;
    settings ([] (karaoke::ScoreSettings& s) { s.enabled = false; });
    hub->setEnabled (true, &karaokeWindow);
    hub->setEnabled (true, &karaokeWindow);
    hub->setEnabled (false, nullptr);
    hub->setEnabled (true, &mainWindow);
    ASSERT_EQ (toasts.size(), 3u);
    EXPECT_EQ (toasts[0].title, "Scoring on");
    EXPECT_TRUE (toasts[0].text.startsWith ("Remarks show over the video")) << toasts[0].text;
    EXPECT_EQ (toasts[1].title, "Scoring off");
    EXPECT_EQ (toasts[1].ms, 3000);
    EXPECT_TRUE (toasts[2].text.startsWith ("The score window shows up")) << toasts[2].text;
    EXPECT_EQ (toasts[2].ms, 5500);
}

// The value is compared as a whole string, without trimming or reading it as a number, so " 1" and
// "01" do not count. The check is static and needs no hub.
TEST (ScoreHubEnvironment, OnlyExactlyOneOpensTheScoreWindow)
{
    EXPECT_TRUE (ScoreHub::isOpenWindowValue ("1"));
    for (const char* value : { "", "true", "1 ", " 1", "yes", "01" })
        EXPECT_FALSE (ScoreHub::isOpenWindowValue (value)) << "'" << value << "'";
}
