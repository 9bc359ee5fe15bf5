// The karaoke page embedded from our WebKit helper, against fixture sites of the test's
// own on 127.0.0.1: the bridge's events carry the top-level page's origin, frames of
// another origin inside the page cannot send any, a flood of events is cut to the newest,
// and a helper that dies leaves a blank page that Reload brings back. A helper that is
// slow to start leaves the window turning, with its start panel saying the site opens.
// The score pop-out window starts the same helper as a plain page, the same way.
#include "../../karaoke/KaraokePanelFixture.h"
#include "app/hosts/KaraokeHost.h"
#include "karaoke/KaraokeHost.h"
#include "karaoke/ScoreWindows.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "core/SharedSettings.h"
#include "support/KaraokeSite.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
#include <cerrno>
#include <csignal>

using karaoketest::waitFor;

namespace
{
const char* const sitePage = R"(<!doctype html><html><head><title>Site - YouTube</title></head><body><p>site</p></body></html>)";

struct Event
{
    juce::String name, origin;
    juce::var payload;
};

// The page view in a window on the desktop, its events collected.
struct ShownPage
{
    ShownPage (const juce::File& dataFolder, const juce::String& site)
        : view (karaoketest::webViewHelper(), dataFolder, site)
    {
        view.onEvent = [this] (const juce::String& name, const juce::var& payload, const juce::String& origin)
        {
            events.push_back ({ name, origin, payload });
        };
        window.setSize (800, 500);
        window.addAndMakeVisible (view.component());
        view.component().setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~ShownPage() { window.removeFromDesktop(); }

    karaoke::EmbeddedPageView view;
    juce::Component window;
    std::vector<Event> events;
};

// A frame of another site inside the karaoke page that tries every way it has to the
// program: the message handler, the bridge's DOM event on its own and on the top
// document, and the top window's bridge. Then it asks for "/tried".
const char* const forgingFrame = R"(<!doctype html><html><body><script>
function forge(name, payload) {
  var text = JSON.stringify([name, payload]);
  try { window.webkit.messageHandlers.zorva.postMessage(text); } catch (e) {}
  try { document.dispatchEvent(new CustomEvent('zorva-bridge-event', { detail: text })); } catch (e) {}
  try { parent.document.dispatchEvent(new CustomEvent('zorva-bridge-event', { detail: text })); } catch (e) {}
  try { parent.__JUCE__.backend.emitEvent(name, payload); } catch (e) {}
}
var rounds = 0;
var timer = setInterval(function () {
  forge('zorvaState', { page: 'forged', path: '/watch', videoId: 'forged', title: 'forged', t: 0, dur: 0 });
  forge('zorvaSearch', { reqId: 'forged', items: [] });
  if (++rounds === 5) { clearInterval(timer); fetch('/tried'); }
}, 100);
</script></body></html>)";

// A page that sends `count` events named "flood" at once when it has loaded, each with
// its number and `pad` bytes of text, then asks for "/flooded".
juce::String floodPage (int count, int pad)
{
    return "<!doctype html><html><head><title>Flood - YouTube</title></head><body><script>\n"
           "window.addEventListener('load', function () {\n"
           "  var pad = 'x'.repeat(" + juce::String (pad) + ");\n"
           "  for (var i = 0; i < " + juce::String (count) + "; ++i) window.__JUCE__.backend.emitEvent('flood', { n: i, pad: pad });\n"
           "  fetch('/flooded');\n"
           "});\n"
           "</script></body></html>";
}
}

TEST (KaraokeEmbeddedPage, FramesOfAnotherOriginCannotSendEvents)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    zorvatest::ScratchFolder scratch;
    zorvatest::LocalHttpServer site, foreign;   // another port: another origin
    site.answer ("/framed", 200, "<!doctype html><html><head><title>Framed - YouTube</title></head><body>"
                                 "<iframe src=\"" + foreign.base() + "/frame\"></iframe></body></html>");
    foreign.answer ("/frame", 200, forgingFrame);
    foreign.answer ("/tried", 200, "ok");

    ShownPage page (scratch.folder.getChildFile ("web"), site.base() + "/");
    page.view.goToURL (site.base() + "/framed");
    ASSERT_TRUE (waitFor ([&] { return foreign.requests().contains ("/tried"); }));
    zorvatest::pumpMessages (1500);   // whatever the frame got through has arrived by now

    int fromTop = 0;
    for (const auto& e : page.events)
    {
        EXPECT_NE (e.payload["title"].toString(), "forged") << e.name;
        EXPECT_NE (e.name, "zorvaSearch");
        fromTop += e.name == "zorvaState" && e.payload["title"].toString() == "Framed"
                   && e.origin == karaoke::page::originOf (site.base());
    }
    // The page's own bridge still gets through.
    EXPECT_GT (fromTop, 0);
}

TEST (KaraokeEmbeddedPage, AFloodOfEventsKeepsTheNewestWithinTheBound)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    using karaoke::EmbeddedPageView;
    struct Case { int count, pad; };
    // Many small events pass the count bound; a few large ones pass the text bound.
    for (const auto [count, pad] : { Case { 3000, 1000 }, Case { 60, 400 * 1024 } })
    {
        SCOPED_TRACE (juce::String (count) + " events of " + juce::String (pad) + " bytes");
        zorvatest::ScratchFolder scratch;
        zorvatest::LocalHttpServer site;
        site.answer ("/flood", 200, floodPage (count, pad));
        site.answer ("/flooded", 200, "ok");

        ShownPage page (scratch.folder.getChildFile ("web"), site.base() + "/");
        page.view.goToURL (site.base() + "/flood");
        ASSERT_TRUE (waitFor ([&] { return page.view.isRunning(); }));   // the load goes out once it runs
        // The message thread takes nothing while the page floods and the helper's lines
        // are read: the queue fills and drops its oldest. (On a busy machine the reading may
        // still go on when the messages are pumped; the bound is on what waits at once.)
        for (int i = 0; i < 3000 && ! site.requests().contains ("/flooded"); ++i)
            juce::Thread::sleep (20);
        ASSERT_TRUE (site.requests().contains ("/flooded"));
        juce::Thread::sleep (3000);
        const auto newestArrived = [&]
        {
            for (const auto& e : page.events)
                if (e.name == "flood" && (int) e.payload["n"] == count - 1)
                    return true;
            return false;
        };
        EXPECT_TRUE (waitFor (newestArrived)) << "the newest event was lost";

        int floods = 0;
        for (const auto& e : page.events)
            floods += e.name == "flood";
        EXPECT_GT (floods, 0);
        const auto most = page.view.mostQueued();
        EXPECT_GT (most.events, 1);
        EXPECT_LE (most.events, EmbeddedPageView::maxQueuedEvents);
        EXPECT_LE (most.bytes, EmbeddedPageView::maxQueuedBytes);

        // The page's state keeps coming after the flood.
        page.events.clear();
        EXPECT_TRUE (waitFor ([&] { return ! page.events.empty() && page.events.back().name == "zorvaState"; }));
    }
}

TEST (KaraokeEmbeddedPage, BridgeEventsComeFromTheSiteAndSurviveAHelperCrash)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    const auto helper = karaoketest::webViewHelper();
    zorvatest::ScratchFolder scratch;
    zorvatest::LocalHttpServer site, foreign;
    site.answer ("/", 200, sitePage);
    site.answer ("/other", 200, sitePage);
    foreign.answer ("/", 200, sitePage);

    karaoke::EmbeddedPageView view (helper, scratch.folder.getChildFile ("web"), site.base() + "/");
    struct Event { juce::String name, origin; juce::var payload; };
    std::vector<Event> events;
    view.onEvent = [&] (const juce::String& name, const juce::var& payload, const juce::String& origin)
    {
        events.push_back ({ name, origin, payload });
    };

    juce::Component window;
    window.setSize (800, 500);
    window.addAndMakeVisible (view.component());
    view.component().setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);

    view.goToURL (site.base() + "/");
    ASSERT_TRUE (waitFor ([&] { return view.isRunning(); }));
    ASSERT_TRUE (waitFor ([&] { return ! events.empty(); }));
    EXPECT_EQ (events.back().name, "zorvaState");
    EXPECT_EQ (events.back().origin, karaoke::page::originOf (site.base()));
    EXPECT_EQ (events.back().payload["title"].toString(), "Site");

    // Events of a page on another origin say so (the window drops them).
    view.goToURL (foreign.base() + "/");
    ASSERT_TRUE (waitFor ([&] { return foreign.requests().contains ("/"); }));
    zorvatest::pumpMessages (1500);
    events.clear();
    zorvatest::pumpMessages (1500);
    for (const auto& e : events)
        EXPECT_EQ (e.origin, karaoke::page::originOf (foreign.base()));

    // The helper dies: the page is blank and the window goes on; Reload restores it.
    view.goToURL (site.base() + "/other");
    ASSERT_TRUE (waitFor ([&] { return ! events.empty(); }));
    const int pid = view.helperProcessId();
    ASSERT_GT (pid, 0);
    ::kill (pid, SIGKILL);
    ASSERT_TRUE (waitFor ([&] { return ! view.isRunning(); }, 20000));
    view.evaluateJavascript ("1");   // ignored while there is no helper
    events.clear();
    view.reload();
    ASSERT_TRUE (waitFor ([&] { return ! events.empty(); }));
    EXPECT_EQ (events.back().origin, karaoke::page::originOf (site.base()));
    window.removeFromDesktop();
}

//==============================================================================
namespace
{
// A stand-in for the helper that notes its process id in "helper.pid" beside it, waits
// `seconds`, then becomes the real helper (or, with `becomeHelper` false, only waits).
juce::File slowHelper (const juce::File& folder, int seconds, bool becomeHelper = true)
{
    const auto script = folder.getChildFile ("slow-webview");
    juce::String text ("#!/bin/sh\necho $$ > '" + folder.getChildFile ("helper.pid").getFullPathName() + "'\n");
    if (becomeHelper)
        text << "sleep " << seconds << "\nexec '" << karaoketest::webViewHelper().getFullPathName() << "' \"$@\"\n";
    else
        text << "exec sleep " << seconds << "\n";
    script.replaceWithText (text, false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

struct TickCounter : juce::Timer
{
    TickCounter() { startTimer (20); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

// The click regions the panel painted inside the page's area (the start panel's buttons).
int hitsOverThePage (KaraokeWindow::Content& content)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g (image);
    content.paint (g);
    int n = 0;
    for (const auto& h : content.hits)
        n += content.videoRect.contains (h.area) ? 1 : 0;
    return n;
}
}

TEST (KaraokeEmbeddedPage, AHelperSlowToStartLeavesTheWindowTurningAndShowsThatTheSiteOpens)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    zorvatest::OwnHome home;   // the site's address goes into settings of this test alone
    zorvatest::ScratchFolder scratch;
    zorvatest::LocalHttpServer site;
    site.answer ("/", 200, sitePage);
    site.answer ("/second", 200, "<!doctype html><html><head><title>Second - YouTube</title></head><body><p>2</p></body></html>");
    sharedsettings::setValue ("karaokeSite", site.base() + "/");
    const auto helper = slowHelper (scratch.folder, 3);

    const auto previousFactory = KaraokeWindow::Content::pageViewFactory();
    karaoke::EmbeddedPageView* view = nullptr;
    KaraokeWindow::Content::pageViewFactory() = [&]
    {
        auto made = std::make_unique<karaoke::EmbeddedPageView> (helper, scratch.folder.getChildFile ("web"), karaoke::page::siteAddress());
        view = made.get();
        return std::unique_ptr<karaoke::PageView> (std::move (made));
    };
    CalvaneAudioProcessor processor;
    auto host = makeKaraokeHost (processor);
    ModernLookAndFeel lookAndFeel;
    {
        TickCounter timer;
        KaraokeWindow::Content content (*host, lookAndFeel, scratch.folder.getChildFile ("KaraokeLibrary.json"));
        KaraokeWindow::Content::pageViewFactory() = previousFactory;
        ASSERT_NE (view, nullptr);
        content.setSize (1200, 800);
        content.library.page.playerOnly = false;   // the page shows as soon as it can
        content.updatePageVisibility();
        content.addToDesktop (0);
        content.setVisible (true);

        // The window came up before the helper: the page's area holds the start panel,
        // whose buttons take clicks, and the window's calls wait for the helper.
        EXPECT_TRUE (view->isStarting());
        EXPECT_FALSE (view->isRunning());
        EXPECT_TRUE (view->component().isVisible());
        EXPECT_GT (hitsOverThePage (content), 0);
        EXPECT_EQ (content.getComponentAt (content.videoRect.getCentre()), &content);
        content.webView->goToURL (site.base() + "/second");

        ASSERT_TRUE (waitFor ([&] { return ! view->isStarting(); }, 60000));
        const int ticksWhileStarting = timer.ticks;
        EXPECT_TRUE (view->isRunning());
        // The stand-in waits 3 s before the helper even starts: a turning message loop
        // fires a 20 ms timer many times meanwhile.
        EXPECT_GE (ticksWhileStarting, 10);

        // The page, then the navigation asked while the helper started.
        ASSERT_TRUE (waitFor ([&] { return content.pageTitle == "Second"; }, 60000)) << "title '" << content.pageTitle << "'";
        EXPECT_TRUE (site.requests().contains ("/second"));
        // The start address, replaced before the helper was ready, was never loaded.
        EXPECT_FALSE (site.requests().contains ("/"));
        EXPECT_EQ (hitsOverThePage (content), 0);
        EXPECT_NE (content.getComponentAt (content.videoRect.getCentre()), &content);
        content.removeFromDesktop();
    }
}

TEST (KaraokeEmbeddedPage, ClosingWhileTheHelperStartsEndsItAtOnce)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    zorvatest::ScratchFolder scratch;
    const auto helper = slowHelper (scratch.folder, 60, false);   // never ready within the test
    const auto pidFile = scratch.folder.getChildFile ("helper.pid");
    int pid = 0;
    double closedAfterMs = 0.0;
    {
        karaoke::EmbeddedPageView view (helper, scratch.folder.getChildFile ("web"), "http://127.0.0.1:9/");
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        view.goToURL ("http://127.0.0.1:9/");
        view.evaluateJavascript ("1");
        view.goBack();
        view.reload();
        // The helper's start of up to 20 s does not hold the caller.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 10000.0);
        ASSERT_TRUE (waitFor ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }, 30000))
        << "starting " << view.isStarting() << " running " << view.isRunning() << "\n" << helper.loadFileAsString();
        pid = pidFile.loadFileAsString().trim().getIntValue();
        EXPECT_TRUE (view.isStarting());
        EXPECT_EQ (view.helperProcessId(), -1);
        closedAfterMs = juce::Time::getMillisecondCounterHiRes();
    }
    closedAfterMs = juce::Time::getMillisecondCounterHiRes() - closedAfterMs;
    EXPECT_LT (closedAfterMs, 10000.0);
    // Ended and reaped: no such process any more.
    errno = 0;
    EXPECT_EQ (::kill (pid, 0), -1);
    EXPECT_EQ (errno, ESRCH);
    zorvatest::pumpMessages (200);   // the start thread's late word finds the view gone
}

//==============================================================================
namespace
{
// Whether the component paints anything itself (its children left out).
bool paintsItself (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    {
        juce::Graphics g (image);
        component.paint (g);
    }
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > 0)
                return true;
    return false;
}

// Score pop-out windows get the page the default factory makes where the helper can
// run, on the helper given, while this lives; `view` is the last one made.
struct PopoutOnHelper
{
    explicit PopoutOnHelper (const juce::File& helper) : previous (karaokescore::ScorePopoutWindow::pageViewFactory())
    {
        karaokescore::ScorePopoutWindow::pageViewFactory() = [this, helper]
        {
            auto made = karaokescore::ScorePopoutWindow::helperPage (helper);
            view = dynamic_cast<karaoke::EmbeddedPageView*> (made.get());
            return made;
        };
    }
    ~PopoutOnHelper() { karaokescore::ScorePopoutWindow::pageViewFactory() = previous; }

    std::function<std::unique_ptr<karaoke::PageView>()> previous;
    karaoke::EmbeddedPageView* view = nullptr;
};
}

TEST (ScorePopoutPage, AHelperSlowToStartLeavesTheWindowTurningAndSaysThatItOpens)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    zorvatest::OwnHome home;   // the page's data folder lies beside the library
    zorvatest::ScratchFolder scratch;
    zorvatest::LocalHttpServer site;
    site.answer ("/theme", 200, "<!doctype html><html><head><title>Theme</title></head><body><p>score</p></body></html>");
    PopoutOnHelper pages (slowHelper (scratch.folder, 3));
    TickCounter timer;

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    auto window = std::make_unique<karaokescore::ScorePopoutWindow> (site.base() + "/theme");
    // The stand-in waits 3 s before the helper even starts: the window is up long before.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 1500.0);
    ASSERT_NE (pages.view, nullptr);
    EXPECT_EQ (window->getContentComponent(), &pages.view->component());
    EXPECT_TRUE (pages.view->isStarting());
    EXPECT_TRUE (paintsItself (pages.view->component())) << "the loading text";

    ASSERT_TRUE (waitFor ([&] { return ! pages.view->isStarting(); }, 60000));
    EXPECT_GE (timer.ticks, 10) << "a turning message loop fires a 20 ms timer many times meanwhile";
    EXPECT_TRUE (pages.view->isRunning());
    EXPECT_FALSE (paintsItself (pages.view->component()));
    // The address asked while the helper started.
    EXPECT_TRUE (waitFor ([&] { return site.requests().contains ("/theme"); }, 60000));
    window.reset();
}

TEST (ScorePopoutPage, ClosingWhileTheHelperStartsEndsItAtOnce)
{
    if (! karaoketest::hasDisplay())
        GTEST_SKIP() << "no display";
    zorvatest::OwnHome home;
    zorvatest::ScratchFolder scratch;
    PopoutOnHelper pages (slowHelper (scratch.folder, 60, false));   // never ready within the test
    const auto pidFile = scratch.folder.getChildFile ("helper.pid");

    const auto asked = juce::Time::getMillisecondCounterHiRes();
    auto window = std::make_unique<karaokescore::ScorePopoutWindow> ("http://127.0.0.1:9/");
    // The helper's start of up to 20 s does not hold the window.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 10000.0);
    ASSERT_TRUE (waitFor ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }, 30000));
    const int pid = pidFile.loadFileAsString().trim().getIntValue();
    ASSERT_NE (pages.view, nullptr);
    EXPECT_TRUE (pages.view->isStarting());

    const auto closing = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 10000.0);
    // Ended and reaped: no such process any more.
    errno = 0;
    EXPECT_EQ (::kill (pid, 0), -1);
    EXPECT_EQ (errno, ESRCH);
    zorvatest::pumpMessages (200);   // the start thread's late word finds the page gone
}
