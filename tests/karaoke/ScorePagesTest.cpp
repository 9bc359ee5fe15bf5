// The score script and theme pages in a real WebKit view (our zorva-webview helper)
// under the test display, fed by a real overlay server on 127.0.0.1.
#include <gtest/gtest.h>
#include "karaoke/ScoreOverlayServer.h"
#include "karaoke/linux/WebViewRunner.h"
#include "OverlayTestClient.h"

using karaoke::ScoreOverlayServer;
using karaoke::WebViewRunner;

namespace
{
// Decodes the bytes as UTF-8, so that Vietnamese letters are compared as whole characters with the
// text a page returns.
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

juce::var json (const juce::String& text) { return juce::JSON::parse (text); }

// Fixture that runs one overlay server and one web view for each test. A test publishes states and
// events on the server, lets the page react, then reads the page's DOM back through eval and
// waitTrue. Because pages update asynchronously, a change just published has to be awaited with
// waitTrue before plain eval checks of its result make sense.
class ScorePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef ZORVA_WEBVIEW_EXE
        // A build that defines ZORVA_WEBVIEW_EXE fixes which helper is run; without it the
        // runner's own default is used.
        const juce::File helper (ZORVA_WEBVIEW_EXE);
#else
        const auto helper = WebViewRunner::defaultHelper();
#endif
        // GTEST_SKIP returns from SetUp at once, so the test body does not run and both the
        // listener and view stay empty.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no display";
        startListener (overlaytest::freePortRange());
        // An ASSERT inside startListener leaves just that function, not SetUp. A failed listen
        // therefore shows here as a port that is still 0.
        ASSERT_GT (port, 0);
        view = std::make_unique<WebViewRunner> (helper, 1280, 720);
        ASSERT_TRUE (view->start (loadTimeoutMs)) << view->lastError();
    }

    // GoogleTest calls this after a skipped or failed SetUp too, when view and listener may be
    // null; reset accepts that. The page is closed before the listener it is connected to, and the
    // theme folder is removed so that the index test's extra theme does not stay for later tests.
    void TearDown() override
    {
        view.reset();
        server.listener.reset();
        ScoreOverlayServer::userThemesFolder().deleteRecursively();
    }

    // Creates a listener on the server's existing shared state, so it can be called again within a
    // test to replace one that was reset. The port is read back from the shared state instead of
    // being assumed equal to first, and url builds on that value.
    void startListener (int first)
    {
        server.listener = std::make_unique<ScoreOverlayServer::Listener> (server.shared, server);
        ASSERT_TRUE (server.listener->listen (first));
        port = server.shared->port.load();
    }

    // The helper's first page starts the browser's own processes, which takes long on a
    // machine busy with other tests.
    static constexpr int loadTimeoutMs = 60000;

    juce::String url (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (port) + path; }

    // Loading replaces the previous document, so globals that a test set on window, such as a
    // stubbed requestAnimationFrame, are gone afterwards.
    bool open (const juce::String& path)
    {
        if (! view->load (url (path), loadTimeoutMs))
            return false;
        // The script has run once the page's handlers are in place.
        return waitTrue ("typeof ZorvaScore === 'object'");
    }

    juce::var eval (const juce::String& script) { return view->evaluate (script); }

    // Polls a script until it gives true; the stream delivers within about 66 ms, pages
    // paint on the next frame, and slow machines get plenty of room.
    bool waitTrue (const juce::String& script, int timeoutMs = 20000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // The double negation turns any truthy result into a real boolean. A script that
            // throws, for example by reading a property of an element not yet present, evaluates
            // to void, which counts as not yet true and is tried again until the deadline.
            if (eval ("!!(" + script + ")") == juce::var (true))
                return true;
            juce::Thread::sleep (50);
        }
        return false;
    }

    // Gives an empty string when no element has the role: the empty object stands in, its
    // textContent is undefined, and that comes back as a void value. The role goes into the
    // selector unquoted, so it must be a plain identifier.
    juce::String text (const juce::String& role)
    {
        return eval ("(document.querySelector('[data-role=" + role + "]') || {}).textContent").toString();
    }

    ScoreOverlayServer server;
    int port = 0;
    std::unique_ptr<WebViewRunner> view;
};

const char* const themeIds[] = { "neon-arcade", "zorva", "kawaii", "toi-gian" };

// Score and song are set as properties after parsing. This lets a caller pass a void score for "no
// score yet", and a title with quotes or markup without escaping it for JSON.
juce::var activeState (const juce::var& score, const juce::String& song)
{
    auto state = json (R"({"active":true,"singer":"Lan","grade":"A","gradeIndex":2,"combo":3,"phrases":4,"key":"",
                          "trail":[60,60.1,0,62],"lanes":[60,62],"last":{"kind":"good","label":"TỐT","text":"Ngon lành!"},
                          "record":{"best":91,"holder":"Minh"},"t":12.5,"dur":200})");
    state.getDynamicObject()->setProperty ("score", score);
    state.getDynamicObject()->setProperty ("song", song);
    return state;
}
} // namespace

TEST_F (ScorePages, IndexListsTheThemesWithTheirVietnameseNames)
{
    const auto mine = ScoreOverlayServer::userThemesFolder().getChildFile ("cua-toi");
    mine.createDirectory();
    // The name in theme.json holds angle brackets on purpose. Inserted as markup, the bracketed
    // word would become an element and vanish from textContent, so the comparison of names below
    // would fail.
    mine.getChildFile ("index.html").replaceWithText ("<p>x</p>");
    mine.getChildFile ("theme.json").replaceWithText (u ("{\"name\":\"Giao diện <riêng>\"}"));

    ASSERT_TRUE (view->load (url ("/"), loadTimeoutMs));
    const auto names = eval ("Array.from(document.querySelectorAll('li a')).map(a => a.textContent).join('|')").toString();
    EXPECT_EQ (names, u ("Neon Arcade|Zorva Studio|Kawaii Pastel|Tối giản|Giao diện <riêng>"));
    EXPECT_EQ (eval ("document.querySelectorAll('li a b, li script').length"), juce::var (0));
    EXPECT_TRUE (eval ("document.body.textContent").toString().contains (url ("/score/cua-toi/")));
}

TEST_F (ScorePages, EveryThemeShowsStateShoutsAndResults)
{
    for (const auto* id : themeIds)
    {
        SCOPED_TRACE (id);
        // Returns the server to idle first; otherwise the second and later themes would open with
        // the state left by the round before.
        server.publishState (json ("{\"active\":false}"));
        ASSERT_TRUE (open ("/score/" + juce::String (id) + "/"));
        EXPECT_TRUE (waitTrue ("document.body.classList.contains('idle')"));
        EXPECT_EQ (text ("score"), "--");

        // A title holding markup is shown as text.
        const auto title = juce::String ("<b>Bold</b> & <img src=x onerror=\"window.hit=1\">");
        server.publishState (activeState (juce::var(), title));
        EXPECT_TRUE (waitTrue ("!document.body.classList.contains('idle')"));
        EXPECT_EQ (text ("score"), "--");
        EXPECT_TRUE (eval ("document.querySelector('[data-role=hud]').textContent").toString().contains ("<b>Bold</b>"));
        EXPECT_EQ (eval ("document.querySelectorAll('[data-role=hud] b, [data-role=hud] img').length"), juce::var (0));
        // The comparison is made inside the script, because an undefined result would arrive as
        // void instead of a boolean.
        EXPECT_EQ (eval ("window.hit === undefined"), juce::var (true));

        server.publishState (activeState (87, "Song"));
        EXPECT_TRUE (waitTrue ("document.querySelector('[data-role=score]').textContent === '87'"));

        // Three shouts at once: two remarks stay, the newest last.
        for (const auto* kind : { "perfect", "good", "weird" })
            server.publishEvent ("shout", json (juce::String ("{\"kind\":\"") + kind + "\",\"label\":\"L\",\"text\":\"" + kind + "\",\"ms\":4000}"));
        // Of perfect, good and weird, the oldest has to give way, which leaves good and then
        // weird.
        EXPECT_TRUE (waitTrue ("document.querySelectorAll('[data-role=remark]').length === 2 && "
                               "document.querySelectorAll('[data-role=remark]')[1].textContent.indexOf('weird') >= 0"));
        // Counts again after a pause, in case a third remark turns up late. The pause is far below
        // the 4000 ms sent with each shout, so the two remarks should still be there.
        juce::Thread::sleep (300);
        EXPECT_EQ (eval ("document.querySelectorAll('[data-role=remark]').length"), juce::var (2));

        // Animation frames stop (as in a hidden browser source): the total still settles.
        eval ("window.requestAnimationFrame = function () { return 0; }; 1");
        // Published after requestAnimationFrame was stubbed, so the count up to 88 cannot rely on
        // frames. Timing and melody are -1, which means no value: four of the six metrics are
        // shown.
        server.publishEvent ("result", json (R"({"total":88,"grade":"S","gradeIndex":3,"remark":"<i>hay</i>","combo":5,"autotune":2,
                                                "newBest":true,"song":"Song","singer":"Lan",
                                                "metrics":{"pitch":81.6,"stability":70,"expression":60,"coverage":90,"timing":-1,"melody":-1}})"));
        EXPECT_TRUE (waitTrue ("!document.querySelector('[data-role=result]').hidden"));
        EXPECT_EQ (eval ("document.querySelectorAll('[data-role=metric]').length"), juce::var (4));
        EXPECT_TRUE (eval ("document.querySelector('[data-role=result]').textContent").toString().contains ("<i>hay</i>"));
        EXPECT_TRUE (waitTrue ("document.querySelector('[data-role=total]').textContent === '88'", 20000));
        // Pitch was sent as 81.6 and is shown rounded, as 82.
        EXPECT_TRUE (eval ("document.querySelector('[data-role=result]').textContent").toString().contains ("82"));

        // This result arrives while the previous one is still open. All six metrics are zero or
        // more, so the row count must go from 4 to 6, which shows that the panel is rebuilt.
        server.publishEvent ("result", json (R"({"total":90,"grade":"S","gradeIndex":3,"remark":"r","combo":5,"autotune":0,"newBest":false,
                                                "song":"Song","singer":"Lan","metrics":{"pitch":1,"stability":2,"expression":3,"coverage":4,"timing":5,"melody":6}})"));
        EXPECT_TRUE (waitTrue ("document.querySelectorAll('[data-role=metric]').length === 6"));
        server.publishEvent ("resultClosed", json ("{}"));
        EXPECT_TRUE (waitTrue ("document.querySelector('[data-role=result]').hidden"));
    }
}

TEST_F (ScorePages, BackgroundAndScaleOptions)
{
    struct Case { const char* query; const char* background; const char* zoom; };
    // Hex colours work bare or with an encoded hash (%23, since a raw # would start the URL
    // fragment): 0b, 10, 20 gives 11, 16, 32. The word green means full 0, 255, 0, not the darker
    // CSS green. Unknown words, and hex with anything after it, are refused whole and leave the
    // body transparent; scales of 4 and 0.2 are out of range and leave zoom unset.
    const Case cases[] = {
        { "?bg=0b1020", "rgb(11, 16, 32)", "" }, { "?bg=%230b1020", "rgb(11, 16, 32)", "" },
        { "?bg=green", "rgb(0, 255, 0)", "" }, { "?bg=blue&scale=1.25", "rgb(0, 0, 255)", "1.25" },
        { "?bg=red", "rgba(0, 0, 0, 0)", "" }, { "?bg=0b1020;color:red", "rgba(0, 0, 0, 0)", "" },
        { "?scale=4", "rgba(0, 0, 0, 0)", "" }, { "?scale=0.2", "rgba(0, 0, 0, 0)", "" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (open (juce::String ("/score/zorva/") + c.query)) << c.query;
        // ZorvaScore can exist before loading has finished, so computed styles are read after the
        // document is complete.
        EXPECT_TRUE (waitTrue ("document.readyState === 'complete'"));
        EXPECT_EQ (eval ("getComputedStyle(document.body).backgroundColor").toString(), c.background) << c.query;
        EXPECT_EQ (eval ("document.body.style.zoom").toString(), c.zoom) << c.query;
    }
}

TEST_F (ScorePages, TrailDrawingRangesAndColours)
{
    ASSERT_TRUE (open ("/score/zorva/"));
    // Draws a state on a fresh 200 x 100 canvas and reports the colour at one point.
    auto probe = [&] (const juce::String& state, int x, int y)
    {
        // Coordinates are in CSS pixels and are multiplied by the device pixel ratio, because
        // getImageData counts the canvas's own pixels. The result is "r,g,b,a", with "0,0,0,0"
        // where nothing was drawn.
        return eval ("(function () { var c = document.getElementById('probe'); if (c) c.remove();"
                     "c = document.createElement('canvas'); c.id = 'probe';"
                     "c.style.cssText = 'position:fixed;left:0;top:0;width:200px;height:100px';"
                     "document.body.appendChild(c); ZorvaScore.drawTrail(c, " + state + ", {});"
                     "var r = window.devicePixelRatio || 1;"
                     "var d = c.getContext('2d').getImageData(Math.round(" + juce::String (x) + " * r), Math.round(" + juce::String (y) + " * r), 1, 1).data;"
                     "return [d[0], d[1], d[2], d[3]].join(','); })()").toString();
    };
    // Maps a note to a row with 3 pixels of margin above and below: hi lands on 3 and lo on 97.
    // Note 60 in 55..71 gives 3 + 11 / 16 * 94 = 67.6, so row 68.
    auto laneY = [] (double note, double lo, double hi) { return juce::roundToInt (3.0 + (hi - note) / (hi - lo) * 94.0); };

    // All silent: lanes only, in the default range 57..69 widened to 55..71.
    EXPECT_NE (probe ("{trail:[0,0,0,0], lanes:[60]}", 100, laneY (60, 55, 71)), "0,0,0,0");
    // Six pixels below the lane the canvas must be blank, so the hit above came from the lane line
    // and not from a filled background.
    EXPECT_EQ (probe ("{trail:[0,0,0,0], lanes:[60]}", 100, laneY (60, 55, 71) + 6), "0,0,0,0");
    // One positive value uses the default range too.
    EXPECT_NE (probe ("{trail:[0,64,0], lanes:[64]}", 100, laneY (64, 55, 71)), "0,0,0,0");
    // A narrow range is made 12 wide around its centre (58..63 -> 54.5..66.5); a segment
    // within 0.3 of a lane is drawn in the "on" colour, one further off in "off".
    EXPECT_EQ (probe ("{trail:[60,60.2,60.2], lanes:[60]}", 100, laneY (60.2, 54.5, 66.5)), "94,234,212,255");
    // The last two values are equal, which makes the final segment level, so a single row is
    // enough to hit it. Here 60.6 is 0.6 away from lane 60.
    EXPECT_EQ (probe ("{trail:[60,60.6,60.6], lanes:[60]}", 150, laneY (60.6, 54.5, 66.5)), "251,191,36,255");
    // Without lanes the nearest whole note decides.
    EXPECT_EQ (probe ("{trail:[61,61.1,61.1], lanes:[]}", 150, laneY (61.1, 55.5, 67.5)), "94,234,212,255");
    // If drawTrail threw on a null state, eval would give void and probe an empty string, so this
    // also shows that null is accepted and draws nothing.
    EXPECT_EQ (probe ("null", 100, 50), "0,0,0,0");
}

TEST_F (ScorePages, PagesRecoverWhenTheListenerIsReplaced)
{
    server.publishState (activeState (50, "Before"));
    ASSERT_TRUE (open ("/score/toi-gian/"));
    ASSERT_TRUE (waitTrue ("document.querySelector('[data-role=song]').textContent === 'Before'"));
    // The counter lives in the page, which is not loaded again in this test; later updates must
    // come through the page's own reconnection.
    eval ("window.drops = 0; ZorvaScore.on('disconnect', function () { window.drops++; }); 1");

    // Kept in a local because startListener overwrites port.
    const int samePort = port;
    // The old listener has to release the port before the new one can bind it, and the page must
    // notice the drop before the new one starts.
    server.listener.reset();
    EXPECT_TRUE (waitTrue ("window.drops > 0"));
    startListener (samePort);
    // The page knows just the address it was loaded from, so a listener on another port could
    // never be found again.
    ASSERT_EQ (port, samePort);
    server.publishState (activeState (60, "After"));
    EXPECT_TRUE (waitTrue ("document.querySelector('[data-role=song]').textContent === 'After'", 10000));
    // Sent after the new state has appeared, which proves that the stream is connected again when
    // the event goes out.
    server.publishEvent ("challenge", json (u ("{\"label\":\"THÁCH ĐẤU\",\"text\":\"Vượt 91 điểm\"}")));
    EXPECT_TRUE (waitTrue (u ("document.querySelector('[data-role=line]').textContent === 'Vượt 91 điểm'")));
}

TEST_F (ScorePages, DemoModeRunsWithoutTheStream)
{
    ASSERT_TRUE (open ("/score/kawaii/?demo=1"));
    EXPECT_TRUE (waitTrue ("ZorvaScore.state && ZorvaScore.state.active === true && ZorvaScore.state.trail.length > 10 && "
                           "ZorvaScore.state.lanes.indexOf(57) >= 0 && ZorvaScore.state.lanes.indexOf(56) < 0"));
    EXPECT_TRUE (waitTrue ("!document.querySelector('[data-role=challenge]').hidden"));
    // Both conditions must hold at the same moment, and the demo has to play on until its score
    // reads 96, hence the longer limit.
    EXPECT_TRUE (waitTrue ("document.querySelectorAll('[data-role=remark]').length >= 1 && "
                           "document.querySelector('[data-role=score]').textContent === '96'", loadTimeoutMs));
    // Nothing published by the server reaches a demo page.
    server.publishState (activeState (12, "Server"));
    // Well above the stream's delivery time of about 66 ms, so a page that was listening would
    // have shown the new song by now.
    juce::Thread::sleep (500);
    EXPECT_NE (text ("song"), "Server");
}

TEST_F (ScorePages, TheHelperOpensOnlyLoopbackPagesAndReportsFailures)
{
    for (const auto* address : { "file:///etc/passwd", "http://example.com/", "https://10.0.0.1/", "javascript:alert(1)", "" })
    {
        // Local files, other hosts, private network addresses, script URLs and an empty address
        // are all refused with the same message.
        EXPECT_FALSE (view->load (address)) << address;
        EXPECT_EQ (view->lastError(), "address not allowed") << address;
    }
    ASSERT_TRUE (view->load (url ("/api/score"), loadTimeoutMs)) << view->lastError();
    EXPECT_EQ (eval ("1 + 1"), juce::var (2));
    EXPECT_TRUE (eval ("undefined").isVoid());
    // An undefined result and a thrown error both come back as void; lastError is what tells them
    // apart.
    EXPECT_TRUE (eval ("throw new Error('x')").isVoid());
    EXPECT_TRUE (view->lastError().contains ("Error: x"));
    juce::DynamicObject::Ptr relative (new juce::DynamicObject());
    relative->setProperty ("cmd", "snapshot");
    relative->setProperty ("path", "relative.png");
    // The default of true makes the check fail if the reply has no "ok" at all, so the helper must
    // refuse the relative path explicitly.
    EXPECT_EQ (view->command (relative, 5000).getProperty ("ok", true), juce::var (false));

    // Uses a runner of its own, leaving the fixture's view alone. A runner that failed to start
    // must also fail to load.
    WebViewRunner missing (juce::File ("/nonexistent/zorva-webview"), 100, 100);
    EXPECT_FALSE (missing.start());
    EXPECT_EQ (missing.lastError(), "The web view helper is missing");
    EXPECT_FALSE (missing.load (url ("/")));
}
