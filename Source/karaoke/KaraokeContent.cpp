/*
 * Runs the karaoke window between the page view and the host: the page's reports arrive through
 * handlePageEvent and update the stored state, and commands go back as scripts or addresses. A
 * report with a new video id switches currentSongId, and with it the key, markers, scoring and
 * song clock. The 30 Hz timer does what cannot wait for a report: marker effects, timeouts,
 * learning, the status pill and the delayed save. Closing goes through releaseProcessor, so the
 * host keeps no song, music feed or scoring from this window.
 */
#include "karaoke/KaraokeContent.h"
#include "karaoke/ScoreResultView.h"
#include "karaoke/SongLearning.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "karaoke/KaraokeHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/Theme.h"
#include "core/compat/JsonText.h"
#include "core/compat/FontOptions.h"
#include <cmath>

namespace
{
// Milliseconds on a running counter, not the time of day. The time stamps kept here are compared
// only with other values of this function.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The page view where the embedded web view cannot run: it shows nothing and ignores
// every call, so the window works with its panel alone.
class SilentPageView : public karaoke::InertPageView
{
public:
    juce::Component& component() override { return view; }

private:
    juce::Component view;
};
}

// Hands out a reference to one static function, so assigning through it changes the view of each
// window built afterwards, while existing windows keep theirs. The function may return null; the
// code that uses webView tests for that.
std::function<std::unique_ptr<karaoke::PageView>()>& KaraokeWindow::Content::pageViewFactory()
{
    static std::function<std::unique_ptr<karaoke::PageView>()> factory = []
    {
        // The embedded web view needs the helper beside the program and an X display;
        // without them the window works with its panel alone.
        const auto helper = karaoke::WebViewRunner::defaultHelper();
        if (helper.existsAsFile() && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            return std::unique_ptr<karaoke::PageView> (std::make_unique<karaoke::EmbeddedPageView> (
                helper, karaoke::Library::defaultFile().getSiblingFile ("KaraokeWeb"), karaoke::page::siteAddress()));
        return std::unique_ptr<karaoke::PageView> (std::make_unique<SilentPageView>());
    };
    return factory;
}

KaraokeWindow::Content::Content (KaraokeHost& h, ModernLookAndFeel& laf, juce::File libraryFile)
    : host (h),
      lookAndFeel (laf),
      library (libraryFile == juce::File() ? karaoke::Library::defaultFile() : libraryFile),
      effectApplier (h.parameters()),
      session (h),
      searchIcon (laf)
{
    thumbs.onLoaded = [this] { repaint (panelRect); };
    setOpaque (true);
    damagedLibrary = library.load();
    scoreSettingsRevision = host.scoreSettingsRevision();
    // With nothing queued but songs saved, the window opens on tab 2 instead of the default tab 1.
    if (library.queue.empty() && ! library.savedSongs().empty())
        listTab = 2;

    addAndMakeVisible (searchBox);
    addAndMakeVisible (searchIcon);
    styleSearchBox();
    searchBox.setFont (juce::FontOptions (14.0f, juce::Font::plain));
    searchBox.setIndents (30, 8);
    searchBox.onReturnKey = [this] { search(); };
    searchBox.onEscapeKey = [this] { grabKeyboardFocus(); };
    searchBox.onTextChange = [this] { repaint (panelRect); };
    setWantsKeyboardFocus (true);

    // The first pair of parentheses fetches the factory, the second runs it.
    webView = pageViewFactory()();
    if (webView != nullptr)
    {
        // Set before the first address is loaded, so that the page's earliest reports already have
        // a receiver.
        webView->onEvent = [this] (const juce::String& name, const juce::var& payload, const juce::String& origin)
        {
            handlePageEvent (name, payload, origin);
        };
        // Added without being made visible: updatePageVisibility, run from handleState, decides
        // whether the page shows.
        addChildComponent (webView->component());
        webView->goToURL (karaoke::page::startAddress (karaoke::page::siteAddress(),
                                                       juce::SystemStats::getEnvironmentVariable ("ZORVA_KARAOKE_URL", {})));
    }
    // The tick counts in timerCallback and markLibraryChanged rest on this rate: 15 ticks are half
    // a second, 30 ticks one second.
    startTimerHz (30);
}

KaraokeWindow::Content::~Content()
{
    // The order matters: no tick may run during the teardown, and the page view goes before the
    // host is released, so that no late page report can start a song again. After shutDownPage the
    // library is already saved and libraryChanged is false, so it is not written twice.
    stopTimer();
    webView.reset();
    releaseProcessor();
    publishOverlayIdle();
    if (libraryChanged)
        library.save();
}

//==============================================================================
void KaraokeWindow::Content::handlePageEvent (const juce::String& name, const juce::var& payload, const juce::String& origin)
{
    // Only the site's own top-level document may report state or search results; the
    // page's music packets are not used while the page tap is off.
    const bool fromSite = origin.isNotEmpty() && origin == karaoke::page::originOf (karaoke::page::siteAddress());
    // An empty origin is refused before the comparison, so it could not match even if originOf
    // gave an empty text. Events with other names are dropped.
    if (name == "zorvaState" && fromSite)
        handleState (payload);
    else if (name == "zorvaSearch" && fromSite)
        handleSearch (payload);
}

void KaraokeWindow::Content::handleState (const juce::var& packet)
{
    using karaoke::page::fieldText;
    // An id that fails the rule is treated as no song at all, so nothing below looks up or stores
    // a malformed id.
    auto id = fieldText (packet, "videoId");
    if (! karaoke::isValidVideoId (id))
        id = {};
    pageVideoId = id;
    // The requested song has arrived, which ends the wait that checkPageAnswers watches.
    if (id.isNotEmpty() && id == awaitedVideoId)
        awaitedVideoId = {};
    // A song that was given up on may still turn up late; its failure message then goes away by
    // itself.
    if (failure == Failure::song && id.isNotEmpty() && id == failedVideoId)
        failure = Failure::none;
    pageTitle = fieldText (packet, "title");
    pageChannel = fieldText (packet, "channel");
    pageTap = fieldText (packet, "tap");
    pageError = fieldText (packet, "error");
    const auto method = fieldText (packet, "tapMethod");
    host.setPageTapMethod (method == "stream" ? 1 : method == "script" ? 2 : 0);

    // A missing, infinite or not-a-number field reads as 0 and a negative one is raised to 0, so
    // -3 gives 0 and 12.5 stays 12.5.
    auto number = [&packet] (const char* key)
    {
        const double v = packet.getProperty (key, 0.0);
        return std::isfinite (v) ? juce::jmax (0.0, v) : 0.0;
    };
    pageTime = number ("t");
    pageDuration = karaoke::page::saneDuration (packet.getProperty ("dur", 0.0));
    pagePlaying = (bool) packet.getProperty ("playing", false);
    const bool oldAd = pageAd;
    pageAd = (bool) packet.getProperty ("ad", false);
    const bool ended = (bool) packet.getProperty ("ended", false);
    // Belongs to pageTime above: songTimeNow adds the time passed since this moment, so the two
    // must be updated together.
    stateAtMs = nowMs();

    if (pageVideoId != currentSongId)
    {
        // While a result is on show the song switch is put off, along with the rest of this
        // report. currentSongId still differs from pageVideoId, so the first report after the view
        // has gone makes the switch.
        if (resultView != nullptr)
            return;
        // The old song's effects end before the id changes, since from then on currentSong() finds
        // the new song and its markers.
        effectApplier.stopAll();
        currentSongId = pageVideoId;
        selectedMarker = -1;
        // A drag begun on the previous song ends here unsaved: its marker index means
        // nothing in the new song's markers.
        markerDrag = {};
        effectApplier.lastTranspose = karaoke::EffectApplier::noTranspose;
        if (currentSongId.isNotEmpty())
        {
            // Makes an entry for a song that is new to the library. The reference serves only this
            // block; later steps look the song up again through currentSong().
            auto& song = library.getOrCreate (currentSongId);
            song.transpose = karaoke::learning::transposeForActiveSinger (song, host);
        }
        // Key learning is given the time since this moment, so it has to restart together with the
        // key detection.
        songStartMs = nowMs();
        karaoke::learning::restartKeyDetection (host, currentSong());
        startSongScoring();
        karaoke::learning::handOverSong (host, currentSong());
        repaint();
    }
    else if (oldAd && ! pageAd)
    {
        // The same song goes on after an ad. Detection starts over so that what was heard during
        // the ad does not count towards the song's key.
        songStartMs = nowMs();
        karaoke::learning::restartKeyDetection (host, currentSong());
    }

    // Comes after the switch above, so that the clock is set for the song now current.
    updateSongClock();

    // Left out during an ad, when the reported title and length need not be the song's.
    if (auto* song = currentSong(); song != nullptr && ! pageAd)
    {
        bool changed = false;
        if (pageTitle.isNotEmpty() && pageTitle != song->title) { song->title = pageTitle; changed = true; }
        if (pageChannel.isNotEmpty() && pageChannel != song->channel) { song->channel = pageChannel; changed = true; }
        // Small differences are ignored: with 200.0 stored, a report of 200.6 changes nothing and
        // 201.5 is taken over. A length of 0 means unknown and does not replace a known one.
        if (pageDuration > 0.0 && std::abs (pageDuration - song->duration) > 1.0) { song->duration = pageDuration; changed = true; }
        // A song that is not saved is updated in memory but does not cause the library to be
        // written.
        if (changed && song->saved)
            markLibraryChanged();
    }

    const auto page = fieldText (packet, "page");
    // A changed page id means the styles sent before can no longer be counted on, so they are sent
    // again.
    if (page != pageId)
    {
        sendCss();
        pageId = page;
    }
    pagePath = fieldText (packet, "path");
    updatePageVisibility();

    // The page can report the end many times over; endHandled lets only the first one through
    // until a report without the end arrives. An end reported during an ad is not marked as
    // handled, so it still counts once the ad is over.
    if (ended && ! endHandled && ! pageAd)
    {
        // Set before showScore, so that a report arriving while it runs cannot handle the same end
        // twice.
        endHandled = true;
        showScore();
    }
    else if (! ended)
    {
        endHandled = false;
    }
}

void KaraokeWindow::Content::handlePcm (const juce::var& packet)
{
    double rate = 48000.0;
    if (! karaoke::page::decodePcm (packet, pcmLeft, pcmRight, rate))
        return;
    // A packet dropped here does not renew lastPcmMs, so while the window is hidden the timer ends
    // the feed after feedTimeoutMs.
    if (pcmLeft.empty() || ! isShowing())
        return;
    const double now = nowMs();
    if (host.windowFeedsMusic())
    {
        // Keeps the longest pause between two packets: with 25 ms on record, packets at 1000 and
        // 1040 raise it to 40. Pauses as long as the feed timeout are interruptions and are not
        // counted.
        if (havePcm && now - lastPcmMs < karaoke::page::feedTimeoutMs)
            host.setPagePacketMaxGapMs (juce::jmax (host.pagePacketMaxGapMs(), (float) (now - lastPcmMs)));
    }
    else
    {
        // The first packet after a pause switches the host to this window's music and starts the
        // gap measurement afresh.
        host.setWindowFeedsMusic (true);
        host.setPagePacketMaxGapMs (0.0f);
    }
    lastPcmMs = now;
    havePcm = true;
    // Asks the host again, because its answer after the switch above decides whether samples are
    // written.
    if (host.windowFeedsMusic())
        host.writeMusicSamples (pcmLeft.data(), pcmRight.data(), (int) pcmLeft.size(), rate);
}

void KaraokeWindow::Content::handleSearch (const juce::var& reply)
{
    int serial = 0;
    const auto id = reply.getProperty ("reqId", {});
    // Only the answer to the newest search counts: after searches 4 and 5, a reply numbered 4 is
    // dropped. An answer that comes after the timeout still matches, and replaces the failure
    // message with its results.
    if (! jsontext::toInt (id, serial) || serial != searchSerial)
        return;
    searching = false;
    if (failure == Failure::search)
        failure = Failure::none;
    searchResults = karaoke::page::searchItems (reply);
    listTab = 0;
    listScroll = 0.0f;
    showSidePanel();
    repaint();
}

//==============================================================================
double KaraokeWindow::Content::songTimeNow() const
{
    // Fills the time between two reports: with 62.0 s reported 250 ms ago and the song playing,
    // the result is 62.25. From 400 ms on, when paused or during an ad, the reported time stands
    // as it is.
    const double elapsed = nowMs() - stateAtMs;
    if (pagePlaying && ! pageAd && elapsed >= 0.0 && elapsed < 400.0)
        return pageTime + elapsed / 1000.0;
    return pageTime;
}

double KaraokeWindow::Content::songDuration() const
{
    if (pageDuration > 0.0)
        return pageDuration;
    // Until the page reports a length, the one stored with the song serves; 0 means that neither
    // is known.
    if (const auto* song = library.find (currentSongId))
        return karaoke::page::saneDuration (song->duration);
    return 0.0;
}

karaoke::Song* KaraokeWindow::Content::currentSong()
{
    // Null when no song is current or the library does not hold it, so callers must test the
    // result.
    return currentSongId.isEmpty() ? nullptr : library.find (currentSongId);
}

void KaraokeWindow::Content::markLibraryChanged()
{
    libraryChanged = true;
    // Each change restarts the countdown, so a burst of changes ends in one write after the last
    // of them.
    saveCountdown = 30;
}

juce::Component* KaraokeWindow::Content::windowTitleOwner() const
{
    return getParentComponent();
}

void KaraokeWindow::Content::showSidePanel()
{
    if (! library.page.sideHidden)
        return;
    library.page.sideHidden = false;
    // The top strip belongs to the parent, which the repaint of this component below does not
    // cover.
    if (auto* parent = getParentComponent())
        parent->repaint (0, 0, parent->getWidth(), 38);
    markLibraryChanged();
    resized();
    repaint();
}

void KaraokeWindow::Content::updatePageVisibility()
{
    // Reaching the watch page uses up showPage, so with playerOnly on, leaving that page hides the
    // view again.
    if (pagePath == "/watch")
        showPage = false;
    if (webView == nullptr)
        return;
    const bool visible = ! library.page.playerOnly || pagePath == "/watch" || showPage;
    auto& view = webView->component();
    if (view.isVisible() != visible)
    {
        view.setVisible (visible);
        repaint (videoRect);
    }
}

void KaraokeWindow::Content::refreshMarkerEffects()
{
    auto* song = currentSong();
    // During an ad the page's time is not a position in the song, so the markers are not looked
    // up.
    if (song == nullptr || pageAd)
        return;
    effectApplier.apply (karaoke::effectsAt (song->markers, songTimeNow(), 0.15), song->transpose);
}

//==============================================================================
void KaraokeWindow::Content::timerCallback()
{
    // There is no event for the end of the music feed; only the missing packets show it, so the
    // timer has to look.
    if (host.windowFeedsMusic() && nowMs() - lastPcmMs > karaoke::page::feedTimeoutMs)
        host.setWindowFeedsMusic (false);

    // The song's key depends on the active singer, so a change among the singers works it out
    // again and schedules a save only if the value differs.
    if (host.singersRevision() != singerRevision)
    {
        singerRevision = host.singersRevision();
        if (auto* song = currentSong())
        {
            const int value = karaoke::learning::transposeForActiveSinger (*song, host);
            if (value != song->transpose)
            {
                song->transpose = value;
                markLibraryChanged();
                refreshMarkerEffects();
            }
        }
        repaint();
    }

    // Run on each tick rather than on page reports, because a marker can begin or end between two
    // of them.
    if (! pageAd)
        refreshMarkerEffects();

    if (const bool starting = webView != nullptr && webView->isStarting(); starting != pageStarting)
    {
        pageStarting = starting;
        repaint (videoRect);
    }

    checkPageAnswers();
    scoringTick();

    if (searchHasFocus() != searchFocused)
        repaint (searchRect.expanded (2));

    // The slower work runs on one tick in 15, about twice a second.
    if (++slowTick >= 15)
    {
        slowTick = 0;
        // Notices a change of theme colours, which the page cannot see for itself.
        if (cssColoursNow() != lastCssColours)
        {
            sendCss();
            repaint();
        }
        if (auto* song = currentSong())
        {
            bool changed = karaoke::learning::learnKey (*song, host, pagePlaying, pageAd, nowMs() - songStartMs);
            // The call stands on the left of the or: the other way round it would be skipped
            // whenever the key had just changed.
            changed = karaoke::learning::learnMelodyRange (*song, host, pageAd) || changed;
            if (changed)
                markLibraryChanged();
        }
        karaoke::learning::handOverSong (host, currentSong());
        repaint (panelRect);
        updateStatus();
    }

    repaint (timelineRect);

    if (libraryChanged)
    {
        // From 30, the first 29 ticks count down to 1 and the 30th writes the file, about a second
        // after the last change.
        if (saveCountdown <= 1)
        {
            library.save();
            libraryChanged = false;
        }
        --saveCountdown;
    }
}

void KaraokeWindow::Content::updateStatus()
{
    auto* window = dynamic_cast<KaraokeWindow*> (getParentComponent());
    // Without a KaraokeWindow as parent there is no pill to update.
    if (window == nullptr || window->statusPill == nullptr)
        return;
    const auto& p = lookAndFeel.getPalette();
    const bool feed = host.windowFeedsMusic();
    juce::String text, tip;
    juce::Colour dot;
    // The order of the cases is their priority: an ad comes before the source of the music, and
    // whether the key can be changed matters only when the music does not come from this window.
    if (pageAd && ! feed)
    {
        text = TRANS ("Ad");
        dot = p.accentAmber;
        tip = TRANS ("An ad is playing. The markers wait until the song is back.");
    }
    else if (pageAd)
    {
        text = TRANS ("Ad - Muted");
        dot = p.accentAmber;
        tip = TRANS ("An ad is playing. It is kept out of the headphones, the stream and recordings; the markers wait until the song is back.");
    }
    else if (feed)
    {
        text = TRANS ("Zorva player");
        dot = p.accentGreen;
        tip = TRANS ("The music comes from this window and plays through Zorva: the key change, the stream and recordings all get it. Other apps are not mixed in.");
    }
    else if (! host.transposeAvailable())
    {
        text = TRANS ("System audio - Direct");
        dot = p.textMuted;
        tip = TRANS ("The music plays straight to your headphones, so Zorva cannot change its key. The stream and recordings still get it.");
    }
    else
    {
        text = TRANS ("System audio");
        dot = p.accentGreen;
        tip = TRANS ("Captured from the system with the original silenced, so it plays through Zorva: the key change, the stream and recordings get it. Sounds from other apps are mixed in too.");
    }
    auto& pill = *window->statusPill;
    // This runs twice a second, so an unchanged pill is left alone instead of being repainted.
    if (pill.text == text && pill.dotColour == dot && pill.getTooltip() == tip)
        return;
    // Measured before the text is replaced; the title bar is laid out again only if the new text
    // needs another width.
    const int before = KaraokeWindow::statusPillWidth (pill.text);
    pill.text = text;
    pill.dotColour = dot;
    pill.setTooltip (tip);
    pill.repaint();
    if (KaraokeWindow::statusPillWidth (text) != before)
        window->layoutStatus();
}

//==============================================================================
void KaraokeWindow::Content::search()
{
    auto query = searchBox.getText().trim();
    if (query.isEmpty() || webView == nullptr)
        return;
    // The history keeps the words as typed, before the extra word is added for the page.
    library.rememberSearch (query);
    markLibraryChanged();
    grabKeyboardFocus();
    // "my song" is sent as "my song karaoke", while "Karaoke hits" goes out unchanged, as the test
    // ignores case.
    if (! query.containsIgnoreCase ("karaoke"))
        query << " karaoke";
    sendSearch (query);
}

void KaraokeWindow::Content::sendSearch (const juce::String& query)
{
    if (webView == nullptr || query.isEmpty())
        return;
    // The new number makes answers to earlier searches stale; handleSearch compares against it.
    ++searchSerial;
    searching = true;
    // Holds the query in its final form, so retryFailed can send it through here without the extra
    // word being added again.
    lastQuery = query;
    searchSentMs = nowMs();
    if (failure == Failure::search)
        failure = Failure::none;
    listTab = 0;
    showSidePanel();
    listScroll = 0.0f;
    webView->evaluateJavascript (karaoke::page::searchScript (query, searchSerial));
    repaint (panelRect);
}

void KaraokeWindow::Content::checkPageAnswers()
{
    const double now = nowMs();
    // The two waits are independent, but failure holds one value: if both run out in the same
    // tick, the song's failure is the one shown.
    if (searching && now - searchSentMs >= answerTimeoutMs)
    {
        searching = false;
        failure = Failure::search;
        listTab = 0;
        showSidePanel();
        repaint (panelRect);
    }
    if (awaitedVideoId.isNotEmpty() && now - videoRequestedMs >= answerTimeoutMs)
    {
        failure = Failure::song;
        // The id moves from awaited to failed, which stops the timeout from firing on each tick
        // and lets handleState recognise a late arrival.
        failedVideoId = awaitedVideoId;
        awaitedVideoId = {};
        showSidePanel();
        repaint (panelRect);
    }
}

void KaraokeWindow::Content::retryFailed()
{
    // Copied first, because the failure is cleared before the retry starts and a new wait begins.
    const auto which = failure;
    failure = Failure::none;
    if (which == Failure::search)
        sendSearch (lastQuery);
    else if (which == Failure::song)
        playVideo (failedVideoId);
    repaint (panelRect);
}

void KaraokeWindow::Content::playVideo (const juce::String& videoId)
{
    // Ids reach the page only when they pass the id rule, so an id can never change
    // the address or the script it goes into.
    if (webView == nullptr || videoId.isEmpty() || ! karaoke::isValidVideoId (videoId))
        return;
    // A song the page already reports needs no waiting; for another one the timeout starts now.
    awaitedVideoId = videoId == pageVideoId ? juce::String() : videoId;
    videoRequestedMs = nowMs();
    if (failure == Failure::song)
        failure = Failure::none;
    // On the watch page a script changes the song in place; from elsewhere the watch page has to
    // be loaded first.
    if (pagePath != "/watch")
        webView->goToURL (karaoke::page::watchAddress (karaoke::page::siteAddress(), videoId));
    else
        webView->evaluateJavascript (karaoke::page::playScript (videoId));
}

void KaraokeWindow::Content::playNextInQueue()
{
    if (library.queue.empty())
        return;
    // Copied rather than referenced, since the erase below destroys the entry.
    const auto id = library.queue.front().videoId;
    library.queue.erase (library.queue.begin());
    markLibraryChanged();
    playVideo (id);
}

void KaraokeWindow::Content::holdSong (const juce::String& videoId)
{
    // An empty id is let through to the script, but any other must pass the id rule, as it becomes
    // part of the script.
    if (webView == nullptr || (videoId.isNotEmpty() && ! karaoke::isValidVideoId (videoId)))
        return;
    webView->evaluateJavascript (karaoke::page::holdScript (videoId));
}

juce::String KaraokeWindow::Content::cssColoursNow() const
{
    const auto& p = lookAndFeel.getPalette();
    // The two colours joined into one text, so that a single comparison shows whether either has
    // changed.
    return karaoke::page::hexColour (p.windowBgBottom) + karaoke::page::hexColour (p.cardBorder);
}

void KaraokeWindow::Content::sendCss()
{
    // Recorded even without a page view; otherwise the timer would find a difference at each check
    // and repaint the window for nothing.
    lastCssColours = cssColoursNow();
    if (webView == nullptr)
        return;
    const auto& p = lookAndFeel.getPalette();
    const auto css = karaoke::pageCss (library.page, "#" + karaoke::page::hexColour (p.windowBgBottom),
                                       "#" + karaoke::page::hexColour (p.cardBorder), 12.0f);
    webView->evaluateJavascript (karaoke::page::cssScript (css, library.page.playerOnly));
}

void KaraokeWindow::Content::shutDownPage()
{
    // With the timer stopped, nothing would carry out a pending save later, so it is done here at
    // once.
    stopTimer();
    releaseProcessor();
    if (libraryChanged)
    {
        library.save();
        libraryChanged = false;
    }
    if (webView != nullptr)
    {
        // The silence script goes out while the page is still loaded; after the blank address
        // there would be no player left to receive it. The view itself lives on until the
        // destructor.
        webView->evaluateJavascript (karaoke::page::silenceScript());
        webView->stop();
        webView->goToURL ("about:blank");
        webView->component().setVisible (false);
    }
}

void KaraokeWindow::Content::releaseProcessor()
{
    // Called by both shutDownPage and the destructor, so each step has to bear being repeated.
    effectApplier.stopAll();
    host.setWindowFeedsMusic (false);
    // The song is taken back only if the host holds one, which spares a second handover when this
    // runs again.
    if (host.adviceSongId().isNotEmpty())
        karaoke::learning::handOverSong (host, nullptr);
    host.setScoringHold (false);
    host.setWindowScoring (false);
    host.clearSongClock();
}
