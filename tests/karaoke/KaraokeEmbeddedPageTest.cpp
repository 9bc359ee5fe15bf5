// The karaoke page embedded from our WebKit helper, against fixture sites of the test's
// own on 127.0.0.1: the bridge's events carry the top-level page's origin, frames of
// another origin inside the page cannot send any, a flood of events is cut to the newest,
// and a helper that dies leaves a blank page that Reload brings back.
#include "KaraokePanelFixture.h"
#include "karaoke/linux/EmbeddedPageView.h"
#include "karaoke/linux/WebViewRunner.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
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
        // The message thread takes nothing while the page floods and the helper's lines
        // are read: everything waits in the queue.
        for (int i = 0; i < 3000 && ! site.requests().contains ("/flooded"); ++i)
            juce::Thread::sleep (20);
        ASSERT_TRUE (site.requests().contains ("/flooded"));
        juce::Thread::sleep (3000);
        zorvatest::pumpMessages (1000);

        int floods = 0, newest = -1;
        size_t text = 0;
        for (const auto& e : page.events)
            if (e.name == "flood")
            {
                ++floods;
                newest = juce::jmax (newest, (int) e.payload["n"]);
                text += (size_t) e.payload["pad"].toString().length();
            }
        EXPECT_GT (floods, 0);
        EXPECT_LE (floods, EmbeddedPageView::maxQueuedEvents);
        EXPECT_LE (text, EmbeddedPageView::maxQueuedBytes);
        EXPECT_EQ (newest, count - 1);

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
    ASSERT_TRUE (view.isRunning());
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
