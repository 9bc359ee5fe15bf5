// The karaoke page embedded from our WebKit helper, against fixture sites of the test's
// own on 127.0.0.1: the bridge's events carry the top-level page's origin, and a helper that dies leaves a blank page that Reload brings back.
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
