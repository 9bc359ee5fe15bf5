/*
 * Drives the karaoke window's content directly through its handlers and fields, then reads the
 * effects back from the processor, the library file and a recorded page. The page sends nothing by
 * itself: the tests pass its reports to handleState, handleSearch, handlePcm or handlePageEvent,
 * and look in the page's lists of loaded addresses and run scripts for what the content asked of
 * it. Those lists keep growing during a test, so counts are totals since make(). Painting is part
 * of the control path too, because the clickable regions are registered while drawing and have to
 * be painted before they can be pressed.
 */
#include "../../karaoke/KaraokePanelFixture.h"
#include "karaoke/ScoreResultView.h"

using namespace karaoketest;
using Content = KaraokeWindow::Content;

//==============================================================================
// Layout
TEST_F (PanelFixture, LayoutDividesThePanel)
{
    // The first five fields are the input, the last four the expected sizes in pixels: panel
    // width, video width, timeline height and video height.
    struct Case { int width, sideWidth; bool hidden, collapsed, scoring; int side, video, timeline, videoHeight; };
    // At width 1400 a 12 px margin on each side leaves 1376, and a visible panel costs its own
    // width plus a 12 px gap: 1376 - 360 - 12 = 1004 for the video. Stored widths are limited to
    // 300..640, so 250 lays out as 300 and 900 as 640. At width 200 the panel gets all of 200 - 24
    // = 176 and the video nothing. Collapsing the timeline gives its 236 - 58 = 178 px to the
    // video (632 to 810); scoring takes 64 px from it, the 52 px strip and a 12 px gap.
    const Case cases[] = {
        { 1400, 360, false, false, false, 360, 1004, 236, 632 },
        { 1400, 900, false, false, false, 640, 724, 236, 632 },
        { 1400, 250, false, false, false, 300, 1064, 236, 632 },
        { 200, 360, false, false, false, 176, 0, 236, 632 },
        { 1400, 360, true, false, false, 0, 1376, 236, 632 },
        { 1400, 360, false, true, false, 360, 1004, 58, 810 },
        { 1400, 360, false, false, true, 360, 1004, 236, 568 },
    };
    auto& content = make();
    for (const auto& c : cases)
    {
        auto settings = processor.getScoreSettings();
        settings.enabled = c.scoring;
        processor.setScoreSettings (settings);
        content.library.page.sideWidth = c.sideWidth;
        content.library.page.sideHidden = c.hidden;
        content.library.page.timelineCollapsed = c.collapsed;
        content.setSize (c.width, 900);
        // Most cases share the size 1400 x 900, and setSize does not call resized when the size
        // stays the same, so the layout has to be asked for to pick up the changed settings.
        content.resized();
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.sideWidth));
        EXPECT_EQ (content.panelRect.getWidth(), c.side);
        EXPECT_EQ (content.videoRect.getWidth(), c.video);
        EXPECT_EQ (content.timelineRect.getHeight(), c.timeline);
        EXPECT_EQ (content.videoRect.getHeight(), c.videoHeight);
        EXPECT_EQ (content.dividerRect.isEmpty(), c.hidden);
        EXPECT_EQ (content.searchBox.isVisible(), ! c.hidden);
        EXPECT_EQ (content.scoreStripRect.getHeight(), c.scoring ? 52 : 0);
        EXPECT_EQ (page->view.getBounds(), content.videoRect);
        // The narrow case is left out because its panel fills the window. At 1400 the panel ends
        // at the right margin, 1400 - 12 = 1388, and the search field is inset 14 px on both
        // sides, hence the side width less 28.
        if (! c.hidden && c.width == 1400)
        {
            EXPECT_EQ (content.panelRect.getRight(), 1388);
            EXPECT_EQ (content.searchRect, juce::Rectangle<int> (content.panelRect.getX() + 14, 22, c.side - 28, 38));
        }
    }
}

// Regions are searched from the last one added, so what is painted on top also gets the click. The
// point (60, 60) lies in both squares and goes to the second; (10, 10) lies only in the first.
TEST_F (PanelFixture, LaterClickRegionsWinAndCarryTheTooltip)
{
    auto& content = make();
    int clicked = 0;
    content.hits.clear();
    content.addHit ({ 0, 0, 100, 100 }, [&] { clicked = 1; }, "under");
    content.addHit ({ 50, 50, 100, 100 }, [&] { clicked = 2; }, "over");
    content.hoverPoint = { 60, 60 };
    EXPECT_EQ (content.getTooltip(), "over");
    content.hitAt ({ 60, 60 })->onClick();
    EXPECT_EQ (clicked, 2);
    content.hitAt ({ 10, 10 })->onClick();
    EXPECT_EQ (clicked, 1);
    EXPECT_EQ (content.hitAt ({ 300, 300 }), nullptr);

    // A disabled button registers nothing.
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    // Emptied first so that the counts below concern only the button; the argument before the font
    // size is what enables it.
    content.hits.clear();
    content.drawButton (g, { 0, 0, 80, 30 }, "x", juce::Colours::red, 0, [] {}, false, 13.0f);
    EXPECT_TRUE (content.hits.empty());
    content.drawButton (g, { 0, 0, 80, 30 }, "x", juce::Colours::red, 2, [] {}, true, 13.0f);
    EXPECT_EQ (content.hits.size(), 1u);
}

//==============================================================================
// Following the page
TEST_F (PanelFixture, ANewVideoStartsASongAndTheSameOneGoesOn)
{
    auto& content = make();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->urls[0], "https://www.youtube.com/");
    EXPECT_FALSE (page->view.isVisible());

    // The first report of a video creates its library song, takes the title from the page, shows
    // the page and styles it once.
    content.handleState (watching ("abc"));
    EXPECT_EQ (content.currentSongId, "abc");
    ASSERT_NE (content.library.find ("abc"), nullptr);
    EXPECT_EQ (content.library.find ("abc")->title, "Song abc");
    EXPECT_TRUE (page->view.isVisible());
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva && (window.__zorva.setCss("), 1);

    // Stands in as a trace of the running song: starting a song resets the selection to -1, so a 2
    // that survives the next report shows that nothing was restarted.
    content.selectedMarker = 2;
    content.handleState (watching ("abc", 20.0));
    EXPECT_EQ (content.selectedMarker, 2);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva && (window.__zorva.setCss("), 1);

    // A new document restyles the page; a new video restarts the song.
    content.handleState (watching ("def", 1.0, 100.0, "p2"));
    EXPECT_EQ (content.selectedMarker, -1);
    EXPECT_EQ (content.currentSongId, "def");
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva && (window.__zorva.setCss("), 2);

    // While a result shows, a new id is taken up only after it has gone.
    content.resultView = std::make_unique<karaokescore::ScoreResultView> (lookAndFeel, content.session, karaokescore::ScoreResultView::Input {});
    content.handleState (watching ("ghi"));
    EXPECT_EQ (content.pageVideoId, "ghi");
    EXPECT_EQ (content.currentSongId, "def");
    content.resultView.reset();
    // pageVideoId already holds this id from the report before, so the start of a song must depend
    // on currentSongId; comparing with the last reported id would see no change and leave "def"
    // running.
    content.handleState (watching ("ghi"));
    EXPECT_EQ (content.currentSongId, "ghi");
}

TEST_F (PanelFixture, PageEventsFromOtherOriginsAndBadFieldsChangeNothing)
{
    auto& content = make();
    content.handlePageEvent ("zorvaState", watching ("abc"), "https://evil.test");
    content.handlePageEvent ("zorvaState", watching ("abc"), "");
    EXPECT_TRUE (content.currentSongId.isEmpty());
    // The origin is the right one here, so this checks the packet handling itself: the packet does
    // not switch the window's music feed on.
    content.handlePageEvent ("zorvaPcm", object ({ { "d", "AAAAAA==" } }), "https://www.youtube.com");
    EXPECT_FALSE (processor.karaokeWindow.load());

    // Fields are judged one by one. The id has characters a video id cannot have and is taken as
    // empty, which starts no song and adds none to the library, while the title of 300000
    // characters is kept but cut to maxFieldLength.
    auto bad = watching ("../../x");
    bad.getDynamicObject()->setProperty ("title", juce::String::repeatedString ("<b>", 100000));
    content.handlePageEvent ("zorvaState", bad, "https://www.youtube.com");
    EXPECT_TRUE (content.pageVideoId.isEmpty());
    EXPECT_TRUE (content.currentSongId.isEmpty());
    EXPECT_EQ (content.pageTitle.length(), karaoke::page::maxFieldLength);
    EXPECT_TRUE (content.library.songs.empty());

    // A good report straight afterwards still works, so the refused ones leave no state behind
    // that blocks the page.
    content.handlePageEvent ("zorvaState", watching ("abc"), "https://www.youtube.com");
    EXPECT_EQ (content.currentSongId, "abc");
}

// With playerOnly on, the page is visible for a video or while showPage is set. Reaching a video
// uses up showPage, so going back to the home page hides it again.
TEST_F (PanelFixture, ThePageShowsOnVideoPagesOrWhenAskedFor)
{
    auto& content = make();
    auto home = object ({ { "page", "p" }, { "path", "/" }, { "videoId", "" } });
    content.handleState (home);
    EXPECT_FALSE (page->view.isVisible());

    content.showPage = true;
    // Setting the flag directly changes nothing on screen; handleState applies the visibility
    // itself, but here no report follows.
    content.updatePageVisibility();
    EXPECT_TRUE (page->view.isVisible());
    content.handleState (watching ("abc"));
    EXPECT_FALSE (content.showPage);
    content.handleState (home);
    EXPECT_FALSE (page->view.isVisible());

    content.library.page.playerOnly = false;
    content.handleState (home);
    EXPECT_TRUE (page->view.isVisible());
}

// A finished video can report its end many times. The first such report plays the front of the
// queue and removes it; the repeat must not use up a second song.
TEST_F (PanelFixture, TheEndOfAVideoPlaysTheNextQueuedSongOnce)
{
    auto& content = make();
    content.library.queue.push_back ({ "next1", "Next", "", 100.0 });
    content.library.queue.push_back ({ "next2", "After", "", 100.0 });
    content.handleState (watching ("abc"));
    auto ended = watching ("abc", 180.0);
    ended.getDynamicObject()->setProperty ("ended", true);
    content.handleState (ended);
    content.handleState (ended);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva ? window.__zorva.play(\"next1\")"), 1);
    EXPECT_EQ (content.library.queue.size(), 1u);
    // A report of the video playing again arms the end once more, so the same video ending a
    // second time moves on to next2.
    content.handleState (watching ("abc", 1.0));
    content.handleState (ended);
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva ? window.__zorva.play(\"next2\")"), 1);
    EXPECT_TRUE (content.library.queue.empty());
}

// On a page without a player the only way to a song is to load its address; once a video page has
// reported itself, a script in the page changes the song without a reload.
TEST_F (PanelFixture, PlayingNavigatesFromOtherPagesAndLoadsOnVideoPages)
{
    auto& content = make();
    content.playVideo ("abc");
    EXPECT_EQ (page->urls.strings.getLast(), "https://www.youtube.com/watch?v=abc");
    // Neither an id with quotes and brackets nor an empty one is passed on. The count stays at 2:
    // the start page and the address for "abc".
    content.playVideo ("x'); alert(1); ('");
    content.playVideo ("");
    EXPECT_EQ (page->urls.size(), 2);
    content.handleState (watching ("abc"));
    content.playVideo ("def");
    EXPECT_EQ (page->scripts.strings.getLast(), karaoke::page::playScript ("def"));
    content.holdSong ("abc");
    EXPECT_EQ (page->scripts.strings.getLast(), karaoke::page::holdScript ("abc"));
}

TEST_F (PanelFixture, SearchSendsTheQueryAndTakesOnlyTheLatestReply)
{
    auto& content = make();
    content.library.page.sideHidden = true;
    // The query is trimmed and " karaoke" is added unless the word is there already in any case,
    // so "  abba  " is sent as "abba karaoke" and "My KARAOKE song" goes out unchanged. The
    // history keeps the trimmed words without the addition.
    content.searchBox.setText ("  abba  ");
    content.search();
    EXPECT_EQ (page->scripts.strings.getLast(), "window.__zorva && window.__zorva.search(\"abba karaoke\", 1)");
    EXPECT_TRUE (content.searching);
    EXPECT_EQ (content.listTab, 0);
    EXPECT_FALSE (content.library.page.sideHidden);
    EXPECT_EQ (content.library.searchHistory[0], "abba");

    content.searchBox.setText ("My KARAOKE song");
    content.search();
    EXPECT_EQ (page->scripts.strings.getLast(), "window.__zorva && window.__zorva.search(\"My KARAOKE song\", 2)");

    // This answers request 1 while request 2 is pending. Taking it would show results for the old
    // query and end the wait too early.
    juce::Array<juce::var> items;
    items.add (object ({ { "videoId", "old" } }));
    content.handleSearch (object ({ { "reqId", 1 }, { "items", items } }));
    EXPECT_TRUE (content.searching);
    EXPECT_TRUE (content.searchResults.empty());

    items.set (0, object ({ { "videoId", "new1" }, { "title", "New" }, { "dur", 61 } }));
    // Simulates the user having moved to another tab and hidden the panel during the wait; the
    // matching reply brings the result list back into view.
    content.listTab = 2;
    content.library.page.sideHidden = true;
    content.handleSearch (object ({ { "reqId", 2 }, { "items", items } }));
    EXPECT_FALSE (content.searching);
    ASSERT_EQ (content.searchResults.size(), 1u);
    EXPECT_EQ (content.searchResults[0].duration, 61.0);
    EXPECT_EQ (content.listTab, 0);
    EXPECT_FALSE (content.library.page.sideHidden);

    // An error reply counts as an answer as well and empties the list, so results of an earlier
    // search are not left standing.
    content.handleSearch (object ({ { "reqId", 2 }, { "error", "no ytInitialData" } }));
    EXPECT_TRUE (content.searchResults.empty());

    // Only blanks remain after trimming, so no request is sent and the total stays at 2.
    content.searchBox.setText ("   ");
    content.search();
    EXPECT_EQ (countScripts (page->scripts, "window.__zorva && window.__zorva.search("), 2);
}

//==============================================================================
// The timer
TEST_F (PanelFixture, TimerStopsAStalledFeedAndSavesASecondAfterAChange)
{
    auto& content = make();
    processor.karaokeWindow.store (true);
    content.lastPcmMs = juce::Time::getMillisecondCounterHiRes();
    content.timerCallback();
    EXPECT_TRUE (processor.karaokeWindow.load());
    // Moving the last packet two seconds into the past stands for a stalled feed without making
    // the test wait.
    content.lastPcmMs -= 2000.0;
    content.timerCallback();
    EXPECT_FALSE (processor.karaokeWindow.load());

    content.library.getOrCreate ("abc").saved = true;
    content.markLibraryChanged();
    // The save waits for 30 timer ticks after the change: 29 leave the file unwritten and the next
    // one writes it. The two ticks above came before the change and do not count.
    for (int i = 0; i < 29; ++i)
        content.timerCallback();
    EXPECT_FALSE (libraryFile().existsAsFile());
    content.timerCallback();
    EXPECT_TRUE (libraryFile().existsAsFile());
    EXPECT_FALSE (content.libraryChanged);
}

TEST_F (PanelFixture, ClosingSavesAtOnceAndLeavesThePageBlank)
{
    auto& content = make();
    content.handleState (watching ("abc"));
    content.library.getOrCreate ("abc").saved = true;
    content.markLibraryChanged();
    processor.karaokeWindow.store (true);
    // Closing cannot rely on the delayed save, since it stops the timer whose ticks would trigger
    // it; the library is written here instead.
    content.shutDownPage();
    EXPECT_TRUE (libraryFile().existsAsFile());
    EXPECT_FALSE (processor.karaokeWindow.load());
    EXPECT_FALSE (content.isTimerRunning());
    EXPECT_EQ (page->urls.strings.getLast(), "about:blank");
    EXPECT_EQ (page->scripts.strings.getLast(), karaoke::page::silenceScript());
    EXPECT_EQ (page->stops, 1);
    EXPECT_FALSE (page->view.isVisible());

    // A second Library reads the file, which proves the song reached the disk and not just the
    // memory of the first one.
    karaoke::Library reread (libraryFile());
    reread.load();
    ASSERT_NE (reread.find ("abc"), nullptr);
    EXPECT_TRUE (reread.find ("abc")->saved);
}

//==============================================================================
// Key controls and the record group
TEST_F (PanelFixture, SongKeyIsClampedAndKeptPerSinger)
{
    auto& content = make();
    auto& song = content.library.getOrCreate ("abc");
    content.setSongTranspose (song, 15);
    EXPECT_EQ (song.transpose, 12);
    content.setSongTranspose (song, -20);
    EXPECT_EQ (song.transpose, -12);
    // Without an active singer the key is stored on the song alone. The per-singer entry below
    // needs both a profile in the list and its id in activeSinger.
    EXPECT_TRUE (song.singerTranspose.empty());
    EXPECT_TRUE (content.libraryChanged);

    voiceprofiles::Profile singer;
    singer.id = "s1";
    singer.name = "Linh";
    processor.getSingers().singers.push_back (singer);
    processor.activeSinger = "s1";
    content.setSongTranspose (song, 3);
    EXPECT_EQ (song.singerTranspose["s1"], 3);
}

// The layout reserves keyControlsWidth and the painting then takes its pieces off the left of the
// area. Since the area starts at 0, its new x is the width used, and a difference would make the
// controls overlap their neighbours or leave a gap. The rounds add up: no singer, then a singer,
// then a key suggestion as well.
TEST_F (PanelFixture, KeyControlsTakeTheWidthTheyAnnounce)
{
    auto& content = make();
    voiceprofiles::Profile singer;
    singer.id = "s1";
    singer.name = "Ngọc Linh";
    karaoke::Song song;
    song.videoId = "abc";
    song.originalKey = 9;
    song.transpose = 3;

    juce::Image image (juce::Image::ARGB, 2000, 40, true);
    juce::Graphics g (image);
    for (int round = 0; round < 3; ++round)
    {
        if (round == 1)
        {
            processor.getSingers().singers.push_back (singer);
            processor.activeSinger = "s1";
        }
        if (round == 2)
        {
            content.currentSongId = "abc";
            content.library.getOrCreate ("abc");
            // The shift counts semitones but the label shows whole tones, so -3 reads as -1.5.
            processor.getKeyAdvice().shown = true;
            processor.getKeyAdvice().shift = -3;
            EXPECT_EQ (content.suggestionText(), TRANS ("Suggested") + " -1.5");
        }
        juce::Rectangle<int> area (0, 0, 2000, 40);
        const int announced = content.keyControlsWidth (&song);
        content.paintKeyControls (g, area, &song);
        EXPECT_EQ (area.getX(), announced) << round;
    }
    // No song is a valid input for both methods, and the two widths must agree there too.
    juce::Rectangle<int> area (0, 0, 2000, 40);
    const int announced = content.keyControlsWidth (nullptr);
    content.paintKeyControls (g, area, nullptr);
    EXPECT_EQ (area.getX(), announced);
}

TEST_F (PanelFixture, PlusAndMinusStopAtTheLimits)
{
    auto& content = make();
    content.handleState (watching ("abc"));
    auto& song = *content.library.find ("abc");
    // The minus button follows the key pill ("Turn on AI Key" while AI Key is off) and a
    // 10 px gap; the plus button follows the tone pill.
    auto press = [&] (bool plus)
    {
        // Each press paints afresh, because the regions and whether a button is enabled depend on
        // the song's current key. Regions left from the last paint would still offer a button that
        // has reached its limit.
        content.hits.clear();
        juce::Image image (juce::Image::ARGB, 2000, 40, true);
        juce::Graphics g (image);
        juce::Rectangle<int> area (0, 0, 2000, 40);
        content.paintKeyControls (g, area, &song);
        // Repeats the painter's own measure of the key pill, so its font size, weight and 46 px of
        // padding must match paintKeyControls; the added 15 px lands inside the minus button. The
        // plus button is the last piece, so it is found backwards from the end of the used width.
        const int keyPill = ModernLookAndFeel::textWidth (TRANS ("Turn on AI Key"), 13.5f, true) + 46;
        const int x = plus ? area.getX() - 15 : keyPill + 10 + 15;
        // At a limit the button registers no region and there may be nothing to press, which is
        // why a null hit is accepted.
        if (const auto* hit = content.hitAt ({ x, 20 }))
            hit->onClick();
    };
    song.transpose = -11;
    press (false);
    EXPECT_EQ (song.transpose, -12);
    press (false);
    EXPECT_EQ (song.transpose, -12);
    song.transpose = 11;
    press (true);
    press (true);
    EXPECT_EQ (song.transpose, 12);

    // A video the library does not know yet gets its song from the first press.
    content.handleState (watching ("fresh"));
    // The report has just added "fresh" as the last song; taking it out again gives a page whose
    // video has no library entry.
    content.library.songs.pop_back();
    auto* unknown = content.library.find ("fresh");
    EXPECT_EQ (unknown, nullptr);
    content.hits.clear();
    juce::Image image (juce::Image::ARGB, 2000, 40, true);
    juce::Graphics g (image);
    juce::Rectangle<int> area (0, 0, 2000, 40);
    content.paintKeyControls (g, area, nullptr);
    // The handler has no song to change, so it creates one for the page's video and raises it from
    // 0 to 1.
    content.hitAt ({ area.getX() - 15, 20 })->onClick();
    ASSERT_NE (content.library.find ("fresh"), nullptr);
    EXPECT_EQ (content.library.find ("fresh")->transpose, 1);
}

TEST_F (PanelFixture, RecordGroupWidthFollowsItsLabel)
{
    auto& content = make();
    EXPECT_EQ (content.recordLabel(), TRANS ("Audio Rec"));
    EXPECT_EQ (content.recordGroupWidth(), ModernLookAndFeel::textWidth (TRANS ("Audio Rec"), 13.0f, true) + 158);

    // Its four regions: the record part, the tracks button, video and recordings.
    juce::Image image (juce::Image::ARGB, 400, 40, true);
    juce::Graphics g (image);
    content.hits.clear();
    // The area is far narrower than the group wants. The two right-hand buttons keep their 24 and
    // 36 px, which use up all 60, and the record part shrinks to zero width but still registers,
    // so the order of the regions stays fixed.
    content.paintRecordGroup (g, { 0, 0, 60, 30 });
    ASSERT_EQ (content.hits.size(), 4u);
    EXPECT_EQ (content.hits[0].area.getWidth(), 0);
    EXPECT_EQ (content.hits[2].area.getWidth(), 24);
    EXPECT_EQ (content.hits[3].area.getWidth(), 36);
    EXPECT_FALSE (content.hits[2].tooltip.isEmpty());
    content.hits[3].onClick();   // unbound hooks do nothing
}

TEST_F (PanelFixture, MusicPacketsOffScreenAreDropped)
{
    auto& content = make();
    // Four bytes make one frame, so 4096 bytes decode to 1024 samples for the left side. The
    // packet is decoded, but the feed stays off.
    juce::MemoryBlock frames (4 * 1024, true);
    content.handlePcm (object ({ { "d", juce::Base64::toBase64 (frames.getData(), frames.getSize()) }, { "rate", 48000 } }));
    EXPECT_EQ (content.pcmLeft.size(), 1024u);
    EXPECT_FALSE (processor.karaokeWindow.load());
    content.handlePcm (object ({ { "d", "%%%" } }));
    EXPECT_FALSE (processor.karaokeWindow.load());
}

//==============================================================================
// A page that never answers (no network, the site down): after the time limit the panel
// says so and "Try again" repeats the same request.
TEST_F (PanelFixture, SearchesAndSongPagesThatDoNotAnswerOfferToTryAgain)
{
    auto& content = make();
    // Shortened so the test can run into the limit in real time; the 400 ms sleeps further down
    // are chosen to outlast it.
    content.answerTimeoutMs = 300;
    auto clickRetry = [&]
    {
        // The button's rectangle is set while painting, so the failure has to be drawn before
        // there is anything to click.
        paintOnce();
        EXPECT_FALSE (content.retryRect.isEmpty());
        content.mouseDown (mouseAt (content, content.retryRect.getCentre()));
        content.mouseUp (mouseAt (content, content.retryRect.getCentre()));
    };
    auto waitForFailure = [&] (Content::Failure kind)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Polls the check directly, and gives up after three seconds so that a failure that does
        // not come ends in a failed expectation and not in a hang.
        while (content.failure != kind && juce::Time::getMillisecondCounterHiRes() - started < 3000.0)
        {
            juce::Thread::sleep (20);
            content.checkPageAnswers();
        }
        return juce::Time::getMillisecondCounterHiRes() - started;
    };

    // A search with no answer.
    content.searchBox.setText ("mua chieu");
    content.search();
    ASSERT_EQ (page->scripts.size(), 1);
    const auto sent = page->scripts[0];
    EXPECT_EQ (sent, karaoke::page::searchScript ("mua chieu karaoke", content.searchSerial));
    content.checkPageAnswers();
    EXPECT_EQ (content.failure, Content::Failure::none);   // not before the limit
    EXPECT_TRUE (content.searching);
    const double waited = waitForFailure (Content::Failure::search);
    EXPECT_EQ (content.failure, Content::Failure::search);
    EXPECT_LT (waited, 1500.0);
    EXPECT_FALSE (content.searching);

    clickRetry();
    ASSERT_EQ (page->scripts.size(), 2);
    // searchSerial is read after the click, so this holds whether or not the retry takes a new
    // number; the words are those of the first request.
    EXPECT_EQ (page->scripts[1], karaoke::page::searchScript ("mua chieu karaoke", content.searchSerial));
    EXPECT_TRUE (content.searching);
    EXPECT_EQ (content.failure, Content::Failure::none);
    // Painting without a failure must also empty the rectangle, or an invisible button would go on
    // taking clicks.
    paintOnce();
    EXPECT_TRUE (content.retryRect.isEmpty());

    // An answer in time leaves no failure behind.
    content.handleSearch (object ({ { "reqId", content.searchSerial }, { "items", juce::Array<juce::var>() } }));
    EXPECT_FALSE (content.searching);
    juce::Thread::sleep (400);
    content.checkPageAnswers();
    EXPECT_EQ (content.failure, Content::Failure::none);

    // A song page that never reports its song.
    content.handleState (object ({ { "page", "p1" }, { "path", "/" }, { "t", 0.0 }, { "dur", 0.0 } }));
    content.playVideo ("abc");
    ASSERT_EQ (page->urls.size(), 2);   // the start page, then the song
    const auto watch = page->urls[1];
    waitForFailure (Content::Failure::song);
    EXPECT_EQ (content.failure, Content::Failure::song);
    clickRetry();
    ASSERT_EQ (page->urls.size(), 3);
    EXPECT_EQ (page->urls[2], watch);

    // The song arriving clears the notice and nothing more is awaited.
    content.handleState (watching ("abc"));
    EXPECT_EQ (content.failure, Content::Failure::none);
    juce::Thread::sleep (400);
    content.checkPageAnswers();
    EXPECT_EQ (content.failure, Content::Failure::none);
}
