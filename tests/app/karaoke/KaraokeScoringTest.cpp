// Scoring in the karaoke window: the panel against the recording page and a real overlay
// listener, with the scorer's events and notes put in directly.
#include "../../karaoke/KaraokePanelFixture.h"
#include "../../karaoke/OverlayTestClient.h"
#include "karaoke/ReferenceMelody.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "support/LocalHttpServer.h"
#include "support/SungLine.h"

using namespace karaoketest;
using vocaldsp::SingScore;

namespace
{
// Drives the karaoke panel step by step: page packets go in through handleState, scorer events and
// notes are mostly written straight into the processor's SingScore, and the timer callback is
// called by hand as a tick. Outcomes are read from the scripts the recording page collected, the
// events and last state the overlay server keeps, and the panel's own session, library and result
// view. A test makes the panel, enables scoring, opens a listener if it expects published events,
// and sends a packet for the song before it ticks. A song ends by a playing packet followed by an
// ended one.
struct KaraokeScoring : PanelFixture
{
    // The panel goes first, then the listener, and both before the base fixture's members, which
    // are destroyed only after this body. A test that has already reset its panel arrives here
    // with none, and the reset then does nothing.
    ~KaraokeScoring() override
    {
        panel.reset();
        processor.getScoreOverlayServer().listener.reset();
    }

    // Reads the settings, changes one flag and writes the whole set back, so the others, such as
    // showName, keep their values.
    void enable (bool on)
    {
        auto settings = processor.getScoreSettings();
        settings.enabled = on;
        processor.setScoreSettings (settings);
    }

    // Gives false when no free port range is found, when the listener cannot listen there, or when
    // the server does not report itself as listening. Callers assert on it, since without a
    // listener nothing is published and checks of events would mislead.
    bool listen()
    {
        auto& server = processor.getScoreOverlayServer();
        server.listener = std::make_unique<karaoke::ScoreOverlayServer::Listener> (server.shared, server);
        const int base = overlaytest::freePortRange();
        return base > 0 && server.listener->listen (base) && server.isListening();
    }

    // The events of a type the server keeps for pages, oldest first.
    std::vector<juce::var> events (const juce::String& type)
    {
        // The list is shared with the listener, so it is read under its lock. Each match is parsed
        // into a value of its own, which the caller may use after the lock is released.
        auto& shared = *processor.getScoreOverlayServer().shared;
        const juce::ScopedLock sl (shared.lock);
        std::vector<juce::var> found;
        for (const auto& e : shared.events)
            if (e.type == type)
                found.push_back (juce::JSON::parse (e.json));
        return found;
    }

    // Returns a copy taken under the lock. The text is "{}" as long as nothing has been published.
    juce::String lastState()
    {
        auto& shared = *processor.getScoreOverlayServer().shared;
        const juce::ScopedLock sl (shared.lock);
        return shared.lastState;
    }

    // Puts the unpublished value back, so that a test can tell whether the next tick publishes,
    // even if it would send the same text as before.
    void clearState()
    {
        auto& shared = *processor.getScoreOverlayServer().shared;
        const juce::ScopedLock sl (shared.lock);
        shared.lastState = "{}";
    }

    // Calls the callback directly, with no message loop running. The state goes out on every
    // second tick, so a test that waits for a state needs two.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel->timerCallback();
    }

    // A kind 0 event. Grade 3 comes out as the "perfect" remark and grade 2 as "good"; fields not
    // set here keep their defaults.
    static SingScore::Event phrase (int grade, int streak)
    {
        SingScore::Event e;
        e.kind = 0;
        e.grade = grade;
        e.streak = streak;
        return e;
    }

    // A kind 1 event, which comes out as the "high" remark.
    static SingScore::Event highNote (float pitch)
    {
        SingScore::Event e;
        e.kind = 1;
        e.pitch = pitch;
        return e;
    }

    // An ordinary watching packet with two flags changed. The var refers to its object, so setting
    // properties through the pointer changes the packet that is returned. The default time equals
    // the song length of 180 s that the state reports.
    static juce::var ended (const juce::String& id, double t = 180.0)
    {
        auto packet = watching (id, t);
        packet.getDynamicObject()->setProperty ("ended", true);
        packet.getDynamicObject()->setProperty ("playing", false);
        return packet;
    }

    // A performance the evaluation counts: 24 half-second notes at song positions, each
    // off its note by the given semitones.
    void sing (float offset)
    {
        auto& score = processor.getSingScore();
        // Replaces the notes of an earlier call, so each call leaves one whole performance.
        score.notes.clear();
        for (int i = 0; i < 24; ++i)
        {
            SingScore::Note n;
            // Half a second of note and a tenth of rest: note 0 starts at 0, note 1 at 0.6 and
            // note 23 at 13.8.
            n.start = 0.6f * (float) i;
            n.duration = 0.5f;
            // The pitches cycle through 60, 62 and 64, all whole semitones, so the offset alone is
            // the error: 0.35 gives 60.35, 62.35 and 64.35.
            n.pitch = n.correctedPitch = 60.0f + (float) (i % 3) * 2.0f + offset;
            // The performance starts 5 s into the song, so start and songTime differ and a test
            // can tell which of them was stored.
            n.songTime = 5.0f + n.start;
            n.songPitch = n.pitch;
            score.notes.push_back (n);
        }
        // 24 notes of 0.5 s make 12 s. It is set by hand because these notes did not come through
        // the pitch path.
        score.voicedTime = 12.0f;
    }

    // Ends the song and returns the result view's input (the view must open).
    karaokescore::ScoreResultView::Input endSong (const juce::String& id)
    {
        // The song is seen playing before it ends, also when an earlier call left the same song
        // ended.
        panel->handleState (watching (id, 179.0));
        panel->handleState (ended (id));
        // The input is returned by value, so it outlives the view. Without a view the caller gets
        // a default one and has to check resultView itself.
        return panel->resultView != nullptr ? panel->resultView->input : karaokescore::ScoreResultView::Input {};
    }

    // Runs a callback of the view as the view does: from a copy, since the callback
    // destroys the view.
    template <typename Function, typename... Args>
    static void run (const Function& callback, Args... args)
    {
        auto copy = callback;
        // ASSERT_TRUE leaves only this function: an empty callback is recorded as a failure, but
        // the calling test goes on.
        ASSERT_TRUE (copy != nullptr);
        copy (args...);
    }
};

// The notes differ only in their first value. The test that saves this melody checks the number of
// notes, not their pitch.
karaoke::ReferenceMelody melodyOf (int notes, float total)
{
    karaoke::ReferenceMelody m;
    m.total = total;
    for (int i = 0; i < notes; ++i)
        m.notes.push_back ({ (float) i, 0.5f, 60.0f });
    return m;
}
}

//==============================================================================
TEST_F (KaraokeScoring, ChallengeLabelRoundsHalvesToEvenAndNamesTheBestRecord)
{
    auto& content = make();
    enable (true);
    content.handleState (watching ("chal1"));
    // The packet above has made the library entry, so find can be dereferenced. The reference lets
    // the loop swap the records in place.
    auto& song = *content.library.find ("chal1");

    struct Case { float best; const char* number; };
    // The two halves tell the rounding rules apart: rounding up would turn 92.5 into 93, and
    // cutting off would turn 93.5 into 93. The first two cases cover ordinary rounding either way.
    for (const auto& c : { Case { 92.4f, "92" }, Case { 92.6f, "93" }, Case { 92.5f, "92" }, Case { 93.5f, "94" } })
    {
        // The best record stands neither first nor last, and the one after it has an equal score,
        // so a search that takes the first entry or the last of equals fails.
        song.scores = { { "s2", "Minh", 71.0f, 1, 2 }, { "s1", "Linh", c.best, 3, 1 }, { "s3", "Lan", c.best, 3, 0 } };
        content.prepareChallenge();
        EXPECT_EQ (content.challengeLabel, TRANS ("Record to beat") + " " + c.number);
        EXPECT_TRUE (content.challengeRemark.isNotEmpty());
        EXPECT_EQ (content.session.challengeText, content.challengeRemark);
        ASSERT_NE (content.bestRecord (song), nullptr);
        EXPECT_EQ (content.bestRecord (song)->name, "Linh");   // the first of equals
    }

    // No records: no challenge, unless demo mode offers its own record.
    song.scores.clear();
    content.challengeLabel.clear();
    content.prepareChallenge();
    EXPECT_TRUE (content.challengeRemark.isEmpty());
    // Demo mode brings a record of its own, 98, though the song's list is still empty.
    content.session.demo = true;
    content.prepareChallenge();
    EXPECT_EQ (content.challengeLabel, TRANS ("Record to beat") + " 98");
    EXPECT_TRUE (content.challengeRemark.isNotEmpty());
}

TEST_F (KaraokeScoring, ANewSongGetsItsReferenceMelodyAndTheChallengeOnceASecondIn)
{
    // Saved before the first packet of the song, because the melody is loaded when the song
    // starts.
    ASSERT_TRUE (karaoke::melodystore::save ("chal2", melodyOf (25, 80.0f)));
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    content.library.getOrCreate ("chal2").scores = { { "s1", "Linh", 88.6f, 3, 1 } };
    // Three notes left over from earlier singing; the start of a new song must clear them.
    processor.getSingScore().notes.resize (3);

    // Less than a second into the song, so the ticks below must not show the challenge yet.
    content.handleState (watching ("chal2", 0.2));
    EXPECT_TRUE (processor.getSingScore().notes.empty());
    EXPECT_EQ (processor.getSingScore().referenceNotes.size(), 25u);
    ASSERT_EQ (events ("song").size(), 1u);
    EXPECT_EQ (events ("song")[0]["title"].toString(), "Song chal2");

    // The text stops after the kind, so it matches whatever label and remark follow. The label is
    // checked separately: 88.6 is shown as 89.
    const auto challenge = "window.__zorvaScore && window.__zorvaScore.shout(\"challenge\"";
    tick (3);
    EXPECT_EQ (countScripts (page->scripts, challenge), 0);
    content.handleState (watching ("chal2", 1.2));
    tick (3);
    EXPECT_EQ (countScripts (page->scripts, challenge), 1);
    EXPECT_TRUE (page->scripts.joinIntoString ("\n").contains (TRANS ("Record to beat") + " 89"));
    ASSERT_EQ (events ("challenge").size(), 1u);
    const auto sent = events ("challenge")[0];
    EXPECT_EQ (sent["label"].toString(), TRANS ("Record to beat") + " 89");
    EXPECT_EQ ((int) sent["best"], 89);
    EXPECT_EQ (sent["holder"].toString(), "Linh");
    // Much later in the same song the count must still be 1, so the challenge is not repeated on
    // later packets or ticks.
    content.handleState (watching ("chal2", 30.0));
    tick (3);
    EXPECT_EQ (countScripts (page->scripts, challenge), 1);

    // A song without a stored melody gets none.
    content.handleState (watching ("chal3", 0.2));
    EXPECT_TRUE (processor.getSingScore().referenceNotes.empty());
}

TEST_F (KaraokeScoring, RemarksReachThePageAndAnEventStreamClient)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    const int port = processor.getScoreOverlayServer().shared->port.load();
    overlaytest::RawClient client (port);
    client.send ("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port) + "\r\n\r\n");
    // Reading up to the opening state event makes sure the stream is running before the remarks
    // are made.
    ASSERT_TRUE (juce::String (client.read (5000, "data: {}\n\n")).endsWith ("event: state\ndata: {}\n\n"));

    content.handleState (watching ("live1", 20.0));
    // Both events are taken in one tick, in this order, so the session's last kind ends up as
    // "high".
    processor.getSingScore().events = { phrase (3, 1), highNote (72.0f) };
    tick();
    EXPECT_TRUE (processor.getSingScore().events.empty());
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.shout(\"perfect\""), 1);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.shout(\"high\""), 1);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.flash("), 1);
    EXPECT_EQ (content.session.lastKind, "high");
    // The second tick makes sure that a state goes out as well, which the read below waits for.
    tick();

    const auto wire = juce::String (client.read (5000, "\"active\": true"));
    for (const auto* needle : { "event: song\ndata: {\"title\": \"Song live1\"}", "event: shout\ndata: {\"kind\": \"perfect\"",
                                "event: shout\ndata: {\"kind\": \"high\"", "event: flash\ndata: {\"text\": ",
                                "event: state\ndata: {\"active\": true, \"song\": \"Song live1\"" })
        EXPECT_TRUE (wire.contains (needle)) << needle << "\n" << wire;
    // indexOf finds the first of each, so this checks that a remark reaches the client before the
    // flash.
    EXPECT_LT (wire.indexOf ("event: shout"), wire.indexOf ("event: flash"));

    auto shout = events ("shout")[0];
    EXPECT_EQ ((int) shout["ms"], 4000);
    EXPECT_TRUE (shout["text"].toString().isNotEmpty());
    EXPECT_EQ (shout["label"].toString(), TRANS ("Perfect"));

    // In demo mode remarks come without a singer.
    const auto anyShout = "window.__zorvaScore && window.__zorvaScore.shout(";
    const int before = countScripts (page->scripts, anyShout);
    content.session.demo = true;
    // A due time of zero makes the next demo remark due at once, without waiting for real time to
    // pass.
    content.session.nextDemoMs = 0.0;
    tick();
    EXPECT_EQ (countScripts (page->scripts, anyShout), before + 1);
    // Two remarks from the events above and one from demo mode.
    EXPECT_EQ ((int) events ("shout").size(), 3);
}

TEST_F (KaraokeScoring, TheStateGoesOutEverySecondTickAndIdlesDuringAnAd)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    content.library.getOrCreate ("ad1").scores = { { "s1", "Linh", 90.0f, 3, 1 } };
    // Before the one-second mark, so the challenge is prepared but still waiting when the ad
    // comes.
    content.handleState (watching ("ad1", 0.5));

    std::vector<bool> published;
    for (int i = 0; i < 6; ++i)
    {
        // Without this, a state from an earlier tick would count as published again.
        clearState();
        tick();
        published.push_back (lastState() != "{}");
    }
    EXPECT_EQ (std::count (published.begin(), published.end(), true), 3);
    // Three of six with the first two different: the ticks take turns. Which of them comes first
    // is left open.
    EXPECT_NE (published[0], published[1]);
    const auto state = juce::JSON::parse (lastState());
    EXPECT_EQ ((int) state["record"]["best"], 90);
    EXPECT_EQ (state["record"]["holder"].toString(), "Linh");
    EXPECT_EQ ((double) state["dur"], 180.0);

    // An ad in the scored song: idle states, no challenge, no remarks.
    auto ad = watching ("ad1", 5.0);
    ad.getDynamicObject()->setProperty ("ad", true);
    content.handleState (ad);
    EXPECT_TRUE (processor.isScoringHeld());
    EXPECT_FALSE (processor.getSongClock().valid);
    processor.getSingScore().events = { phrase (3, 1) };
    clearState();
    // Two ticks include one that publishes, whichever turn the panel is at.
    tick (2);
    EXPECT_EQ (lastState(), "{\"active\": false}");
    // Held is not the same as handed over: the window still owns the scoring, so it takes the
    // events and drops them instead of leaving them to the hub.
    EXPECT_TRUE (processor.isWindowScoring());
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore"), 0);
    EXPECT_TRUE (processor.getSingScore().events.empty());   // dropped, never shown later
    EXPECT_TRUE (events ("shout").empty());
    // The challenge is kept through the ad, and the next song packet lets it appear.
    EXPECT_TRUE (content.challengeRemark.isNotEmpty());

    content.handleState (watching ("ad1", 6.0));
    EXPECT_FALSE (processor.isScoringHeld());
    EXPECT_TRUE (processor.getSongClock().valid);
    tick (2);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.shout(\"challenge\""), 1);
    EXPECT_TRUE (juce::JSON::parse (lastState())["active"]);
}

TEST_F (KaraokeScoring, WithoutAListeningServerNothingIsPublished)
{
    auto& content = make();
    enable (true);
    content.handleState (watching ("quiet1", 20.0));
    processor.getSingScore().events = { phrase (2, 1) };
    // Four ticks cover two turns for the state, so an unchanged "{}" means that it was held back.
    // The page still gets its remark.
    tick (4);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.shout(\"good\""), 1);
    EXPECT_TRUE (processor.getScoreOverlayServer().shared->events.empty());
    EXPECT_EQ (lastState(), "{}");
}

// The panel leaves the scorer's events to the score hub while it does not score itself.
TEST_F (KaraokeScoring, EventsAreLeftToTheHubWhileTheWindowDoesNotScore)
{
    auto& content = make();
    enable (true);
    // A page without a video gives the window no song to score, though scoring is enabled.
    content.handleState (object ({ { "page", "home" }, { "path", "/" }, { "videoId", "" }, { "playing", false } }));
    EXPECT_FALSE (processor.isScoringHeld());   // the hub may be scoring other music
    processor.getSingScore().events = { phrase (3, 1), phrase (3, 2) };
    tick (5);
    EXPECT_FALSE (processor.isWindowScoring());
    EXPECT_EQ (processor.getSingScore().events.size(), 2u);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore"), 0);

    // A song of the window takes them; scoring switched off mid-song hands them back and
    // clears the page's score layer.
    content.handleState (watching ("mend1", 20.0));
    processor.getSingScore().events = { phrase (3, 1) };
    tick();
    EXPECT_TRUE (processor.isWindowScoring());
    EXPECT_TRUE (processor.getSingScore().events.empty());
    enable (false);
    // Put in after the switch-off, so it shows that the next tick already leaves events alone.
    processor.getSingScore().events = { phrase (3, 1) };
    tick();
    EXPECT_FALSE (processor.isWindowScoring());
    EXPECT_EQ (processor.getSingScore().events.size(), 1u);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.clear()"), 1);
}

// The same remarks in a real WebKit page of a fixture site, with the page bridge in it.
TEST_F (KaraokeScoring, RemarksShowOnARealPage)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    const auto helper = karaoketest::webViewHelper();
    zorvatest::LocalHttpServer site;
    site.answer ("/watch?v=web1", 200, "<!doctype html><html><head><title>Watch</title></head><body>"
                                       "<div id=\"movie_player\" style=\"width:800px;height:450px\"></div></body></html>");
    karaoke::WebViewRunner runner (helper, 1000, 700);
    ASSERT_TRUE (runner.start (60000)) << runner.lastError();
    ASSERT_TRUE (runner.load (site.base() + "/watch?v=web1", 60000));
    // A bridge whose emitEvent does nothing, and the variable the page script reads, must exist
    // before that script runs. The closing true gives the evaluation a plain result.
    runner.evaluate ("window.__JUCE__ = { backend: { emitEvent: function () {} } }; var ZORVA_PAGE_TAP = false; true");
    // The first line of the script is cut off; the rest runs with the variable set just above.
    runner.evaluate (karaoke::page::userScript().fromFirstOccurrenceOf ("\n", false, false) + "\ntrue");

    // The panel's page calls run in that page.
    struct RunnerPage : karaoke::InertPageView
    {
        // Keeps only a reference, so the runner has to outlive every page made from it.
        explicit RunnerPage (karaoke::WebViewRunner& r) : runner (r) {}
        juce::Component& component() override { return view; }
        void evaluateJavascript (const juce::String& script) override { runner.evaluate (script + ";\ntrue"); }
        karaoke::WebViewRunner& runner;
        juce::Component view;
    };
    // Has to be set before make(), which builds the panel and with it the page view.
    KaraokeWindow::Content::pageViewFactory() = [&runner] { return std::unique_ptr<karaoke::PageView> (std::make_unique<RunnerPage> (runner)); };

    auto& content = make();
    enable (true);
    content.handleState (watching ("web1", 20.0));
    processor.getSingScore().events = { phrase (3, 1) };
    tick();
    EXPECT_EQ (runner.evaluate ("document.querySelector('#zorva-shouts span').textContent").toString(), TRANS ("Perfect"));
    EXPECT_TRUE (runner.evaluate ("document.getElementById('zorva-shouts').textContent").toString().contains (content.session.lastText));
    // The panel's page refers to the local runner, which is destroyed at the end of this test,
    // before the fixture's destructor would reset the panel.
    panel.reset();
}

//==============================================================================
TEST_F (KaraokeScoring, TheEndOfASongStoresTheScoreAndKeepsTheBetterMelody)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    content.handleState (watching ("end1", 5.0));

    // Offsets from the note (pitch criterion: 0.35 -> below 70), and the melody total
    // kept after each performance (0 for none).
    struct Case { float offset; bool betterMelody; };
    float keptTotal = 0.0f;
    int records = 0;
    // Traced: 0.35 stores no melody, so the total stays 0; 0.2 stores the first; 0.0 is better and
    // replaces it; 0.15 is worse than 0.0 and leaves it alone. The score itself is recorded all
    // four times.
    for (const auto& c : { Case { 0.35f, false }, Case { 0.2f, true }, Case { 0.0f, true }, Case { 0.15f, false } })
    {
        sing (c.offset);
        const auto input = endSong ("end1");
        ASSERT_NE (content.resultView, nullptr) << c.offset;
        ++records;
        EXPECT_EQ ((int) content.library.find ("end1")->scores.size(), records);
        EXPECT_TRUE (input.result.valid);
        EXPECT_FALSE (input.hasNext);
        EXPECT_FALSE (input.shareOnly);
        EXPECT_EQ (input.vars.song, "Song end1");
        const auto stored = karaoke::melodystore::load ("end1");
        if (c.betterMelody)
        {
            EXPECT_EQ (stored.total, input.result.total) << c.offset;
            EXPECT_EQ (stored.notes.size(), 24u);
            // The stored start is the song position of 5 s, not the note's own start of 0.
            EXPECT_NEAR (stored.notes[0].start, 5.0f, 0.01f);
            keptTotal = stored.total;
        }
        else
        {
            EXPECT_EQ (stored.total, keptTotal) << c.offset;
        }
        EXPECT_EQ (countScripts (page->scripts, "window.__zorva && window.__zorva.holdSong && window.__zorva.holdSong(\"end1\")"),
                   records);
        EXPECT_EQ ((int) events ("result").size(), records);
        // Closing destroys the view, so the next round has to open a new one.
        run (content.resultView->onClose);
    }
    EXPECT_TRUE (content.libraryChanged);
}

// A sung line played into the processor as its microphone while the window follows a
// song: the pitch path, not notes put in by hand, fills the performance, and the end of
// the song opens the result with the notes it heard, in tune.
TEST_F (KaraokeScoring, ASungLineThroughTheProcessorGivesTheResult)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    constexpr double rate = 48000.0;
    // 480 samples at 48000 Hz are 10 ms.
    constexpr int block = 480;
    processor.prepareToPlay (rate, block);

    // Twelve notes of a C major line, each held 0.7 s with a short rest after it.
    std::vector<zorvatest::SungNote> notes;
    for (const double midi : { 60.0, 62.0, 64.0, 65.0, 67.0, 65.0, 64.0, 62.0, 60.0, 64.0, 67.0, 72.0 })
    {
        notes.push_back ({ midi, 0.7 });
        // A pitch of 0 marks the rest. Each note and its rest take 0.85 s, so the twelve last 10.2
        // s.
        notes.push_back ({ 0.0, 0.15 });
    }
    const auto line = zorvatest::sungLine (notes, rate);

    double songTime = 5.0;
    // The song is current and its clock set before any audio, so the first notes already get a
    // song position.
    content.handleState (watching ("sung1", songTime));
    tick();
    processor.runScoring();   // the processor's timer, before the voice comes in
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t at = 0, blocks = 0; at + block <= line.size(); at += block, ++blocks)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, line.data() + at, block);
        processor.processBlock (buffer, midi);
        // The song moves on by the length of the block, which keeps its clock in step with the
        // audio however fast the test runs.
        songTime += block / rate;
        if (blocks % 10 == 9)   // the page's packets and the window's ticks, ten a second
        {
            content.handleState (watching ("sung1", songTime));
            tick();
            processor.runScoring();
        }
    }
    // Takes in any blocks played since the last run inside the loop. The notes are then copied
    // before the song ends.
    processor.runScoring();
    const auto heard = processor.getSingScore().notes;

    // Eight of twelve leaves room for notes that are missed or joined.
    ASSERT_GE (heard.size(), 8u) << "the scorer heard too few of the twelve notes";
    for (const auto& n : heard)
    {
        // Measures the distance to the nearest semitone, which is never above 0.5: 64.2 is 0.2
        // away and passes, 64.4 is 0.4 away and fails. It does not check which note was heard.
        EXPECT_NEAR (n.pitch - std::round (n.pitch), 0.0f, 0.3f) << "a sung note far from its semitone: " << n.pitch;
        EXPECT_GE (n.songTime, 5.0f) << "notes are placed on the song's clock";
    }
    const auto input = endSong ("sung1");
    ASSERT_NE (content.resultView, nullptr) << "the end of the song shows the result";
    EXPECT_TRUE (input.result.valid);
    EXPECT_GT (input.result.total, 0.0f);
    EXPECT_EQ ((int) events ("result").size(), 1);
    EXPECT_EQ ((int) content.library.find ("sung1")->scores.size(), 1);
    processor.releaseResources();
}

TEST_F (KaraokeScoring, TooLittleSingingPlaysTheNextSongAndDemoModeShowsItsResult)
{
    auto& content = make();
    enable (true);
    content.library.queue.push_back ({ "next1", "Next", "", 100.0 });
    content.library.queue.push_back ({ "next2", "After", "", 100.0 });
    content.handleState (watching ("few1", 5.0));
    // No notes were put in, so there is nothing to evaluate: no view opens, and the first song of
    // the queue is played and taken off it.
    endSong ("few1");
    EXPECT_EQ (content.resultView, nullptr);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva ? window.__zorva.play(\"next1\")"), 1);
    EXPECT_TRUE (content.library.find ("few1")->scores.empty());

    content.session.demo = true;
    content.session.combo = 3;
    const auto input = endSong ("few1");
    ASSERT_NE (content.resultView, nullptr);
    // The demo result has fixed values, though nothing was sung. It is stored neither as a record
    // nor as a melody, and a best of -1 means that there is none.
    EXPECT_EQ (input.result.total, 86.4f);
    EXPECT_EQ (input.result.grade, 2);
    EXPECT_EQ (input.result.bestCombo, 7);
    EXPECT_EQ (input.result.melody, 77.0f);
    EXPECT_TRUE (input.hasNext);
    EXPECT_FALSE (input.isNewBest);
    EXPECT_EQ (input.best, -1.0f);
    EXPECT_TRUE (content.library.find ("few1")->scores.empty());
    EXPECT_TRUE (karaoke::melodystore::load ("few1").notes.empty());

    // With the view open, remarks stop and a new video waits.
    processor.getSingScore().events = { phrase (3, 1) };
    tick();
    EXPECT_EQ (countScripts (page->scripts, "window.__zorvaScore && window.__zorvaScore.shout(\"perfect\""), 0);
    content.handleState (watching ("other", 1.0));
    EXPECT_EQ (content.currentSongId, "few1");

    // The queue's first song is already gone, so this plays the second.
    run (content.resultView->onNext);
    EXPECT_EQ (content.resultView, nullptr);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva ? window.__zorva.play(\"next2\")"), 1);
}

TEST_F (KaraokeScoring, EachWayOutClosesTheResultOnceAndReleasesTheHold)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    content.library.queue.push_back ({ "next1", "Next", "", 100.0 });
    content.handleState (watching ("ways1", 5.0));
    // An empty id releases the hold that the end of the song placed with the song's own id.
    const auto release = "window.__zorva && window.__zorva.holdSong && window.__zorva.holdSong(\"\")";
    const auto restart = "window.__zorva && window.__zorva.restart && window.__zorva.restart()";

    enum Way { next, close, singAgain };
    int closed = 0;
    for (const auto way : { close, singAgain, next })
    {
        sing (0.0f);
        endSong ("ways1");
        ASSERT_NE (content.resultView, nullptr);
        auto& view = *content.resultView;
        // Taken from the first sending and compared after the later ones, so the flag must survive
        // a new remark whatever its value is.
        const auto newBest = (bool) events ("result").back()["newBest"];
        // Another remark twice: the result goes out again each time, whole.
        run (view.onRemarkChanged, juce::String ("one"));
        run (view.onRemarkChanged, juce::String ("two"));
        const auto results = events ("result");
        ASSERT_GE (results.size(), 3u);
        // Calling the callback directly does not change the view's own remark, so that still
        // equals the one sent first.
        EXPECT_EQ (results[results.size() - 3]["remark"].toString(), view.remark);
        EXPECT_EQ (results[results.size() - 2]["remark"].toString(), "one");
        EXPECT_EQ (results.back()["remark"].toString(), "two");
        EXPECT_EQ ((bool) results.back()["newBest"], newBest);
        EXPECT_EQ (results.back()["song"].toString(), "Song ways1");

        const int restarts = countScripts (page->scripts, restart);
        // The callback destroys the view, so the reference must not be used after this line.
        run (way == next ? view.onNext : way == close ? view.onClose : view.onSingAgain);
        ++closed;
        EXPECT_EQ (content.resultView, nullptr);
        EXPECT_EQ ((int) events ("resultClosed").size(), closed);
        EXPECT_EQ (countScripts (page->scripts, release), closed);
        EXPECT_EQ (countScripts (page->scripts, restart), restarts + (way == singAgain ? 1 : 0));
        // Singing again stays on the same song: the notes and combo start from nothing, and the
        // challenge is prepared anew.
        if (way == singAgain)
        {
            EXPECT_TRUE (processor.getSingScore().notes.empty());
            EXPECT_EQ (content.session.combo, 0);
            EXPECT_TRUE (content.challengeRemark.isNotEmpty());
            EXPECT_EQ (content.currentSongId, "ways1");
        }
    }
    // Of the three ways out, only next takes a song from the queue.
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva ? window.__zorva.play(\"next1\")"), 1);
}

TEST_F (KaraokeScoring, TheNameSwitchIsStoredAndAClosedPanelIgnoresTheView)
{
    auto& content = make();
    enable (true);
    ASSERT_TRUE (listen());
    content.handleState (watching ("gone1", 5.0));
    sing (0.0f);
    endSong ("gone1");
    ASSERT_NE (content.resultView, nullptr);
    EXPECT_TRUE (content.resultView->input.showName);

    run (content.resultView->onShowNameChanged, false);
    EXPECT_FALSE (processor.getScoreSettings().showName);
    EXPECT_TRUE (content.resultView->input.showName);   // the open view keeps its own

    // The window closes with the view open; its buttons then do nothing.
    auto next = content.resultView->onNext;
    auto singAgain = content.resultView->onSingAgain;
    auto remark = content.resultView->onRemarkChanged;
    const auto before = processor.getScoreOverlayServer().shared->events.size();
    panel.reset();
    next();
    singAgain();
    remark ("late");
    EXPECT_EQ (processor.getScoreOverlayServer().shared->events.size(), before);
}

TEST_F (KaraokeScoring, TheSavedMelodyLeavesOutNotesItsFileCannotHold)
{
    auto& content = make();
    enable (true);
    content.handleState (watching ("bound1", 5.0));
    sing (0.0f);
    // Changed after singing and before the end of the song, since the melody is saved from these
    // notes when the song ends.
    processor.getSingScore().notes[3].songPitch = 5.0f;    // transposed below the file's lowest note
    processor.getSingScore().notes[4].songTime = -1.0f;    // sung before the song clock was valid
    endSong ("bound1");
    ASSERT_NE (content.resultView, nullptr);
    // 24 notes less the two changed above. The rest are still saved; a note that does not fit does
    // not cost the whole melody.
    EXPECT_EQ (karaoke::melodystore::load ("bound1").notes.size(), 22u);
}
