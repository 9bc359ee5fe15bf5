// The page bridge (bridge.js) in a real WebKit view (our zorva-webview helper) against a
// fixture site of the test's own on 127.0.0.1. The bridge's events are caught by a
// stand-in of the window's event function and read back.
#include <gtest/gtest.h>
#include "karaoke/KaraokePage.h"
#include "karaoke/linux/WebViewRunner.h"
#include "support/LocalHttpServer.h"

using karaoke::WebViewRunner;
namespace page = karaoke::page;

namespace
{
// The title carries a "(3) " count in front and the site's suffix behind it, and the state test
// expects just "Song name", so both must be stripped. There is no player element here, which is
// why that test also expects an empty video id and zero times.
const char* const home = R"(<!doctype html><html><head><title>(3) Song name - YouTube</title></head><body><p>home</p></body></html>)";

// The stub player differs from its page on purpose: the title and channel in the document are not
// those from getVideoData, so a test can tell which source a packet used. `current` is a top-level
// var, so later evaluated scripts can change the id the player reports. loadVideoById and
// cueVideoById leave traces on the window for the tests to read.
const char* const watch = R"(<!doctype html><html><head><title>Watch - YouTube</title></head><body>
<div id="movie_player" style="width:800px;height:450px"></div>
<ytd-watch-metadata><ytd-channel-name><a> Page Channel </a></ytd-channel-name></ytd-watch-metadata>
<script>
  var p = document.getElementById('movie_player');
  var current = 'abc';
  p.getVideoData = function () { return { video_id: current, title: 'Player title', author: 'Player author' }; };
  p.loadVideoById = function (id) { current = id; window.loaded = id; };
  p.cueVideoById = function (id) { current = id; window.cued = (window.cued || 0) + 1; };
</script></body></html>)";

// Builds a results page of `count` entries. With `marker` false the same data sits under another
// variable name, so a search finds no ytInitialData.
juce::String resultsPage (int count, bool marker)
{
    juce::String items;
    // Entry 1 repeats the id v0 to exercise duplicates. Entries 2 and 3 carry a length, one with
    // hours and one without; the others have none.
    for (int i = 0; i < count; ++i)
        items << (i > 0 ? "," : "") << "{\"videoRenderer\":{\"videoId\":\"v" << (i == 1 ? 0 : i) << "\",\"title\":{\"runs\":[{\"text\":\"T" << i
              << "\"}]},\"ownerText\":{\"runs\":[{\"text\":\"C\"}]}" << (i == 2 ? ",\"lengthText\":{\"simpleText\":\"1:02:03\"}" : "")
              << (i == 3 ? ",\"lengthText\":{\"simpleText\":\"4:05\"}" : "") << "}}";
    return "<html><body><script>" + juce::String (marker ? "var ytInitialData = " : "var other = ") + "{\"contents\":[" + items
           + "]};</script></body></html>";
}

class Bridge : public ::testing::Test
{
protected:
    // A skip or a failed assertion in here keeps the test body from running, so the tests can use
    // `view` without checking it for null.
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display";
#ifdef ZORVA_WEBVIEW_EXE
        const juce::File helper (ZORVA_WEBVIEW_EXE);
#else
        const auto helper = WebViewRunner::defaultHelper();
#endif
        server.answer ("/", 200, home);
        server.answer ("/watch?v=abc", 200, watch);
        server.answer ("/results?search_query=many%20songs", 200, resultsPage (45, true));
        server.answer ("/results?search_query=broken", 200, resultsPage (3, false));
        view = std::make_unique<WebViewRunner> (helper, 1000, 700);
        ASSERT_TRUE (view->start (60000)) << view->lastError();
    }

    // Opens a page of the fixture site and runs the bridge in it as the window would.
    void open (const juce::String& path)
    {
        // ASSERT_TRUE returns from this helper and not from the calling test: after a failed load
        // the injection is left out, the failure is recorded and the test body goes on.
        ASSERT_TRUE (view->load (server.base() + path, 60000));
        inject();
    }

    void inject()
    {
        view->evaluate ("window.__events = []; window.__JUCE__ = { backend: { emitEvent: function (n, p) { window.__events.push([n, p]); } } }; true");
        // Each evaluation is a script of its own; the constant goes on the window so that a
        // second injection can see it.
        view->evaluate ("var ZORVA_PAGE_TAP = false; true");
        // Cuts the script's first line, newline included, since the var set above takes its place.
        // A script without a newline would come out empty here, leaving just the closing `true`.
        view->evaluate (page::userScript().fromFirstOccurrenceOf ("\n", false, false) + "\ntrue");
    }

    // The newest event of the name, waited for up to a few seconds.
    juce::var lastEvent (const juce::String& name, const juce::String& condition = "true")
    {
        // 100 rounds with a 50 ms pause make about 5 seconds, plus the time the evaluations take.
        for (int i = 0; i < 100; ++i)
        {
            // `condition` is JavaScript that sees the payload as `e`. It is tested against the
            // newest event of that name alone, so an earlier match followed by one that does not
            // fit is not found.
            const auto v = view->evaluate ("(function(){ var e = window.__events.filter(function(x){ return x[0] === '" + name
                                           + "'; }); e = e.length ? e[e.length - 1][1] : null; return e && (" + condition + ") ? e : null; })()");
            if (v.isObject())
                return v;
            juce::Thread::sleep (50);
        }
        // A timeout gives a void var, so callers check isObject() before they read fields.
        return {};
    }

    // Declared before the view so that it is destroyed after it: the server outlives the browser
    // that loads from it.
    zorvatest::LocalHttpServer server;
    std::unique_ptr<WebViewRunner> view;
};
}

TEST_F (Bridge, StatePacketsOnHomeAndWatchPages)
{
    open ("/");
    auto state = lastEvent ("zorvaState");
    ASSERT_TRUE (state.isObject());
    EXPECT_EQ (state["path"].toString(), "/");
    EXPECT_EQ (state["videoId"].toString(), "");
    EXPECT_EQ (state["title"].toString(), "Song name");
    EXPECT_EQ ((double) state["t"], 0.0);
    EXPECT_EQ ((double) state["dur"], 0.0);
    EXPECT_EQ (state["tap"].toString(), "off");
    EXPECT_FALSE ((bool) state["playing"]);
    const auto firstPage = state["page"].toString();
    EXPECT_FALSE (firstPage.isEmpty());

    open ("/watch?v=abc");
    state = lastEvent ("zorvaState", "e.videoId === 'abc'");
    ASSERT_TRUE (state.isObject());
    EXPECT_EQ (state["title"].toString(), "Player title");
    EXPECT_EQ (state["channel"].toString(), "Player author");
    // The page value has to change with the document, so packets of two loads can be told apart.
    EXPECT_NE (state["page"].toString(), firstPage);

    // During an ad the packet keeps the song the ad interrupts.
    view->evaluate ("document.getElementById('movie_player').classList.add('ad-showing'); current = 'adid'; true");
    // The player itself now answers 'adid', so 'abc' must have been kept from before the ad.
    state = lastEvent ("zorvaState", "e.ad === true");
    ASSERT_TRUE (state.isObject());
    EXPECT_EQ (state["videoId"].toString(), "abc");

    // Playing on a video page loads into the player; holding cues the held song back.
    view->evaluate ("document.getElementById('movie_player').classList.remove('ad-showing'); true");
    view->evaluate (page::playScript ("def"));
    EXPECT_EQ (view->evaluate ("window.loaded").toString(), "def");
    view->evaluate (page::holdScript ("def"));
    // The player moves off the held song. The stub's cueVideoById sets `current` again, so a cue
    // for 'def' shows both in the packet's id and in the `cued` counter.
    view->evaluate ("current = 'other'; true");
    state = lastEvent ("zorvaState", "e.videoId === 'def' && window.cued > 0");
    EXPECT_TRUE (state.isObject());
    // The document was loaded with v=abc, so the address has to follow the song that was played.
    EXPECT_TRUE (view->evaluate ("location.search").toString().contains ("v=def"));
}

TEST_F (Bridge, StylingIsAppliedStoredAndKeptOnce)
{
    open ("/watch?v=abc");
    view->evaluate (page::cssScript ("body { color: rgb(1, 2, 3); }", true));
    EXPECT_EQ (view->evaluate ("document.getElementById('zorva-css').textContent").toString(), "body { color: rgb(1, 2, 3); }");
    EXPECT_TRUE ((bool) view->evaluate ("document.documentElement.classList.contains('zorva-player-only')"));
    EXPECT_EQ (view->evaluate ("localStorage.getItem('zorva.playerOnly')").toString(), "1");

    // A second injection changes nothing; a new document restores the stored sheet at once.
    view->evaluate ("window.__zorva.marker = 7; true");
    inject();
    EXPECT_EQ ((int) view->evaluate ("window.__zorva.marker"), 7);
    EXPECT_EQ ((int) view->evaluate ("document.querySelectorAll('#zorva-css').length"), 1);
    // localStorage belongs to the origin, so the sheet stored on the watch page is available here
    // too.
    open ("/");
    EXPECT_EQ (view->evaluate ("document.getElementById('zorva-css') && document.getElementById('zorva-css').textContent").toString(),
               "body { color: rgb(1, 2, 3); }");
    // Player-only was switched on earlier in this test, yet its class must not appear on the home
    // page.
    EXPECT_FALSE ((bool) view->evaluate ("document.documentElement.classList.contains('zorva-player-only')"));
}

TEST_F (Bridge, SearchWalksTheResultsWithinItsLimits)
{
    open ("/");
    view->evaluate (page::searchScript ("many songs", 5));
    auto reply = lastEvent ("zorvaSearch");
    ASSERT_TRUE (reply.isObject());
    EXPECT_EQ ((int) reply["reqId"], 5);
    auto* items = reply["items"].getArray();
    ASSERT_NE (items, nullptr);
    // 45 entries less the repeated one leave 44, which the search cuts to 40.
    ASSERT_EQ (items->size(), 40);
    EXPECT_EQ ((*items)[0]["videoId"].toString(), "v0");
    EXPECT_EQ ((*items)[1]["videoId"].toString(), "v2");   // the repeated v0 is listed once
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds; 4:05 below is 240 + 5 = 245, and an entry without
    // a length gives 0.
    EXPECT_EQ ((int) (*items)[1]["dur"], 3723);
    EXPECT_EQ ((int) (*items)[2]["dur"], 245);
    EXPECT_EQ ((int) (*items)[3]["dur"], 0);
    EXPECT_EQ ((*items)[0]["title"].toString(), "T0");

    view->evaluate (page::searchScript ("broken", 6));
    // The reply to request 5 is still in the event list, so the wait asks for the id 6.
    reply = lastEvent ("zorvaSearch", "e.reqId === 6");
    ASSERT_TRUE (reply.isObject());
    EXPECT_EQ (reply["error"].toString(), "no ytInitialData");
}

TEST_F (Bridge, ShoutsShowTextAsTextAndKeepTwo)
{
    open ("/watch?v=abc");
    // The unknown kind must still show a shout, in the colour checked below. Had the remark been
    // parsed as markup, an img element would exist.
    view->evaluate (page::shoutScript ("nonsense", "<b>label</b>", "<img src=x onerror=window.bad=1>"));
    EXPECT_EQ (view->evaluate ("document.querySelector('#zorva-shouts span').textContent").toString(), "<b>label</b>");
    EXPECT_EQ ((int) view->evaluate ("document.querySelectorAll('#zorva-shouts img').length"), 0);
    EXPECT_EQ (view->evaluate ("document.querySelector('#zorva-shouts span').style.backgroundColor").toString(), "rgb(56, 189, 248)");
    view->evaluate (page::shoutScript ("good", "two", "b"));
    view->evaluate (page::shoutScript ("perfect", "three", "c"));
    EXPECT_EQ ((int) view->evaluate ("document.getElementById('zorva-shouts').children.length"), 2);
    // The third shout pushed out the oldest, so "two" is now first.
    EXPECT_EQ (view->evaluate ("document.querySelector('#zorva-shouts span').textContent").toString(), "two");

    // On a narrow player only the label shows.
    view->evaluate ("document.getElementById('movie_player').style.width = '400px'; true");
    view->evaluate (page::shoutScript ("ok", "narrow", "remark"));
    EXPECT_EQ ((int) view->evaluate ("document.getElementById('zorva-shouts').lastChild.children.length"), 1);
    view->evaluate (page::clearScoreScript());
    EXPECT_FALSE ((bool) view->evaluate ("!!document.getElementById('zorva-score')"));
}

TEST_F (Bridge, CallsWithoutTheBridgeAreIgnoredAndSubFramesGetNone)
{
    // Loads without open(), so no bridge is injected into this document.
    ASSERT_TRUE (view->load (server.base() + "/", 60000));
    for (const auto& script : { page::searchScript ("x", 1), page::holdScript ("a"), page::restartScript(), page::seekScript (3.0),
                                page::shoutScript ("ok", "a", "b"), page::clearScoreScript(), page::cssScript ("x", true) })
    {
        // The assignment is part of the same script: if the call threw, it would not be reached
        // and `after` would not become 1. The reset below makes the next script prove itself
        // again.
        view->evaluate (script + "; window.after = 1; true");
        EXPECT_EQ ((int) view->evaluate ("window.after"), 1) << script;
        view->evaluate ("window.after = 0; true");
    }
    // The bridge does nothing inside a sub-frame.
    view->evaluate ("var f = document.createElement('iframe'); f.src = 'about:blank'; document.body.appendChild(f); true");
    // An about:blank frame shares its parent's origin, so the parent may call its eval. jsonText
    // turns the whole script into a string literal for that call.
    view->evaluate ("var w = document.querySelector('iframe').contentWindow; w.eval(" + page::jsonText (page::userScript()) + "); true");
    EXPECT_FALSE ((bool) view->evaluate ("!!document.querySelector('iframe').contentWindow.__zorvaBridge"));
}
