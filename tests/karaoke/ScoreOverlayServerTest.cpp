/*
 * Drives the score overlay's HTTP server in two ways. One group of tests passes request bytes
 * straight to respond, with no socket, and compares status, headers and body. The other group
 * starts a listener on a loopback port and talks to it through raw sockets or curl, to see what
 * needs real connections: event streams, slots, time limits and shutdown. Both reach into the
 * state that server and listener share; its port number decides which Host header is accepted and
 * what links are written, so socketless tests set it by hand. Theme tests write to one folder on
 * disk and empty it before and after.
 */
#include <gtest/gtest.h>
#include "karaoke/ScoreOverlayServer.h"
#include "OverlayTestClient.h"
#include "ui/I18n.h"
#include "BinaryData.h"
#include "support/Unblocked.h"
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using karaoke::ScoreOverlayServer;
using namespace overlaytest;

namespace
{
// Takes the same route as received bytes: decodeUtf8 gets a pointer and a length, so a request
// holding a NUL is passed on whole. The result is the complete answer, head included, which parse
// then splits.
std::string answerOf (const ScoreOverlayServer& server, const std::string& request, bool* stream = nullptr)
{
    // respond reports here that the answer opens an event stream. A caller that passes no pointer
    // simply drops that information.
    bool opened = false;
    const auto block = server.respond (ScoreOverlayServer::decodeUtf8 (request.data(), request.size()), opened);
    if (stream != nullptr)
        *stream = opened;
    // An empty block becomes an empty string without its data pointer being used. Otherwise the
    // copy goes by size, so a file body with zero bytes in it keeps its full length.
    return block.toString().toStdString().empty() ? std::string() : std::string ((const char*) block.getData(), block.getSize());
}

// The default host fits the tests that store 17890 in shared->port. With another port stored, or a
// running listener, the matching host must be passed in, or the answer is 403.
std::string request (const std::string& path, const std::string& host = "127.0.0.1:17890")
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: test\r\n\r\n";
}

// Looks for the header's name alone; its value is compared once, in AnswersAreExactToTheByte.
bool hasPolicy (const Answer& a)
{
    for (const auto& line : a.head)
        if (line.startsWith ("Content-Security-Policy: "))
            return true;
    return false;
}

// User themes in the private data folder, removed after each test.
struct UserThemes
{
    // Empties the folder first as well, because a run that was cut short leaves its files behind,
    // and the index test counts the listed themes exactly.
    UserThemes() { root.deleteRecursively(); root.createDirectory(); }
    ~UserThemes() { root.deleteRecursively(); }

    // The path may name subfolders that do not exist yet, such as mytheme/a/b/c.png, so the parent
    // folders are created before the text is written.
    juce::File write (const juce::String& relative, const juce::String& text)
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    juce::File root = ScoreOverlayServer::userThemesFolder();
};

// A server with its listener on a real port. Check started before anything else: when listen
// fails, port stays 0 and every later connection would fail for the wrong reason. Clients declared
// after this object are destroyed before it.
struct Running
{
    Running()
    {
        // This is only where the search begins. The listener may settle on a later port of the
        // ten, so requests must use port and not base.
        base = freePortRange();
        server.listener = std::make_unique<ScoreOverlayServer::Listener> (server.shared, server);
        started = server.listener->listen (base);
        port = server.shared->port.load();
    }

    ScoreOverlayServer server;
    int base = 0, port = 0;
    bool started = false;
};

// Properties are set in the order given, and the exact JSON comparisons rely on that order: active
// before song in the list is active before song in the text. The returned var takes shared
// ownership of the raw object.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> pairs)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : pairs)
        o->setProperty (k, v);
    return juce::var (o);
}

// Polls every 10 ms, for counters that the server's own threads change. The condition is tried
// before the clock is looked at, so one that already holds returns true at once, whatever the
// timeout.
bool waitFor (std::function<bool()> condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}
} // namespace

// Header order and spelling are part of what is compared. Content-Length counts the body's bytes,
// 2 for {} and 9 for Not found; the event stream carries none and says keep-alive, since its end
// is not known in advance.
TEST (ScoreOverlayServer, AnswersAreExactToTheByte)
{
    ScoreOverlayServer server;
    // Storing a port makes the server judge Host headers as if it were listening there, though no
    // socket is open.
    server.shared->port = 17890;
    EXPECT_EQ (answerOf (server, request ("/api/score")),
               "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n"
               "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
               "Connection: close\r\n\r\n{}");
    EXPECT_EQ (answerOf (server, request ("/nothing")),
               "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
               "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
               "Connection: close\r\n\r\nNot found");
    bool stream = false;
    EXPECT_EQ (answerOf (server, request ("/api/events"), &stream),
               "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-store\r\n"
               "X-Content-Type-Options: nosniff\r\nConnection: keep-alive\r\n\r\nretry: 1000\n\n");
    EXPECT_TRUE (stream);

    const auto page = parse (answerOf (server, request ("/score/zorva/")));
    // The status line is head[0], followed by seven headers. A page has one more than the plain
    // answers above: the policy sits at index 6, between Referrer-Policy and Connection.
    ASSERT_EQ (page.head.size(), 8);
    EXPECT_EQ (page.head[6], "Content-Security-Policy: " + ScoreOverlayServer::contentSecurityPolicy());
    EXPECT_EQ (page.head[7], "Connection: close");
    // The page with its texts filled in (see ThemePagesFollowTheInterfaceLanguage).
    EXPECT_EQ (page.body.rfind ("<!doctype html>", 0), 0u);
    // A placeholder left unfilled would still show its opening braces.
    EXPECT_EQ (page.body.find ("{{"), std::string::npos);

    server.publishState (object ({ { "active", true }, { "song", juce::String::fromUTF8 ("Bài ca") } }));
    EXPECT_EQ (parse (answerOf (server, request ("/api/score"))).body, "{\"active\": true, \"song\": \"B\\u00e0i ca\"}");
}

// The table also fixes the order of the checks. A malformed request line gives 400 even without a
// Host, a wrong method gives 405 even without a Host, and only then does a missing or foreign Host
// give 403.
TEST (ScoreOverlayServer, RequestLineMethodAndHostRules)
{
    ScoreOverlayServer server;
    server.shared->port = 17890;
    struct Case { std::string request; int status; std::string body; };
    // The method is compared with its case, so get is refused, while the Host header's name and
    // value ignore case. Lines may end in a bare line feed. A request line needs exactly three
    // parts, none empty, the last one naming HTTP.
    const Case cases[] = {
        { request ("/api/score"), 200, "{}" },
        { request ("/api/score", "localhost:17890"), 200, "{}" },
        { request ("/api/score", "LOCALHOST:17890"), 200, "{}" },
        { request ("/api/score", "  127.0.0.1:17890  "), 200, "{}" },
        { request ("/api/score", "127.0.0.1"), 403, "Open this page from 127.0.0.1" },
        { request ("/api/score", "127.0.0.1:17891"), 403, "Open this page from 127.0.0.1" },
        { request ("/api/score", "[::1]:17890"), 403, "Open this page from 127.0.0.1" },
        { request ("/api/score", "example.com:17890"), 403, "Open this page from 127.0.0.1" },
        { request ("/api/score", "127.0.0.1:99999999999999999999"), 403, "Open this page from 127.0.0.1" },
        { "GET /api/score HTTP/1.1\r\n\r\n", 403, "Open this page from 127.0.0.1" },
        { "GET /api/score HTTP/1.1\r\nHost: evil\r\nhOsT: 127.0.0.1:17890\r\n\r\n", 403, "Open this page from 127.0.0.1" },
        { "GET /api/score HTTP/1.1\nHost: 127.0.0.1:17890\n\n", 200, "{}" },
        { "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n", 405, "Read only" },
        { "get / HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n", 405, "Read only" },
        { "POST /api/score HTTP/1.1\r\n\r\n", 405, "Read only" },     // the method is checked before the host
        { "GET /api/score\r\nHost: 127.0.0.1:17890\r\n\r\n", 400, "Bad request" },
        { "GET  /api/score HTTP/1.1\r\n\r\n", 400, "Bad request" },   // two spaces: an empty part
        { "GET /api/score FTP/1.0\r\n\r\n", 400, "Bad request" },
        { "", 400, "Bad request" },
        { "\r\n\r\n", 400, "Bad request" },
    };
    for (const auto& c : cases)
    {
        const auto a = parse (answerOf (server, c.request));
        EXPECT_EQ (a.status, c.status) << c.request;
        EXPECT_EQ (a.body, c.body) << c.request;
    }

    server.shared->port = 0; // not listening: any loopback port is accepted
    // Port 5 would be refused while 17890 is stored; it passes here because 0 switches the port
    // comparison off.
    EXPECT_EQ (parse (answerOf (server, request ("/api/score", "localhost:5"))).status, 200);
}

// The request line never changes, so each status comes from the headers alone. Blanks and tabs
// around the value are dropped, but a space before the colon spoils the name. A second Host is
// refused even when it repeats the first one exactly.
TEST (ScoreOverlayServer, OneHostHeaderWithExactlyTheServersAddress)
{
    ScoreOverlayServer server;
    server.shared->port = 17890;
    const std::string head = "GET /api/score HTTP/1.1\r\n";
    struct Case { std::string headers; int status; };
    // The port is compared as text, not as a number: 017890 equals 17890 in value and is still
    // refused. Nothing may follow the port either, be it letters, a dot or a second port.
    const Case cases[] = {
        { "Host: 127.0.0.1:17890\r\n", 200 },
        { "Host: localhost:17890\r\n", 200 },
        { "host:\t127.0.0.1:17890 \r\n", 200 },
        { "Host: 127.0.0.1:17890\r\nX-Other: 1\r\n", 200 },
        { "Host: 127.0.0.1:17890\r\nHost: 127.0.0.1:17890\r\n", 403 },
        { "Host: 127.0.0.1:17890\r\nHost: example.com\r\n", 403 },
        { "Host: example.com\r\nHost: 127.0.0.1:17890\r\n", 403 },
        { "Host: 127.0.0.1:17890evil\r\n", 403 },
        { "Host: 127.0.0.1:17890.example.com\r\n", 403 },
        { "Host: localhost:17890 localhost:1\r\n", 403 },
        { "Host: 127.0.0.1:017890\r\n", 403 },
        { "Host: 127.0.0.1:17890:17890\r\n", 403 },
        { "Host: 127.0.0.1.:17890\r\n", 403 },
        { "Host : 127.0.0.1:17890\r\n", 403 },
        { "Host: \r\n", 403 },
        // Lines after the end of the headers are not headers.
        { "Host: 127.0.0.1:17890\r\n\r\nHost: example.com\r\n", 200 },
        { "\r\nHost: 127.0.0.1:17890\r\n", 403 },
    };
    // Each entry ends its own last line, so the extra line break is the blank line that closes the
    // header block. An entry that already holds a blank line closes it earlier.
    for (const auto& c : cases)
        EXPECT_EQ (parse (answerOf (server, head + c.headers + "\r\n")).status, c.status) << c.headers;

    // While not listening, any port (or none) after an exact name.
    server.shared->port = 0;
    const Case idle[] = {
        { "Host: localhost\r\n", 200 },
        { "Host: 127.0.0.1:5\r\n", 200 },
        { "Host: 127.0.0.1:5x\r\n", 403 },
        { "Host: 127.0.0.1:\r\n", 403 },
        { "Host: localhost:5\r\nHost: localhost:5\r\n", 403 },
    };
    for (const auto& c : idle)
        EXPECT_EQ (parse (answerOf (server, head + c.headers + "\r\n")).status, c.status) << c.headers;
}

// Asks for files that mostly do exist, so a 404 shows a path rule at work and not just an absent
// file. Three levels below the theme name are served, a fourth is not; hidden names and unlisted
// extensions are refused; the extension's case does not matter.
TEST (ScoreOverlayServer, ThemePathRules)
{
    UserThemes themes;
    themes.write ("mytheme/index.html", "<p>mine</p>");
    themes.write ("mytheme/style.css", "p{}");
    themes.write ("mytheme/a/b/c.png", "png");
    themes.write ("mytheme/a/b/c/d.png", "png");
    themes.write ("mytheme/.hidden.css", "p{}");
    themes.write ("mytheme/x.exe", "MZ");
    themes.write ("mytheme/UPPER.CSS", "p{}");
    themes.write ("mytheme/data.json", "{}");
    // A user folder named like a built-in theme adds to it without replacing it: x.css and
    // extra.js are served from the folder, but the page itself stays the built-in one.
    themes.write ("neon-arcade/x.css", "p{}");
    themes.write ("zorva/index.html", "<p>not built in</p>");
    themes.write ("zorva/extra.js", "1");
    themes.root.getChildFile ("folder.css").createDirectory();
    // A folder whose name ends in an allowed extension must not pass for a file.
    themes.root.getChildFile ("mytheme/dir.css").createDirectory();

    ScoreOverlayServer server;
    server.shared->port = 17890;
    struct Case { std::string path; int status; std::string type; };
    // Percent escapes are decoded before the rules apply: style%2ecss finds style.css, while
    // escaped dots, slashes, backslashes and NULs are refused like plain ones. Doubled slashes
    // collapse, and whatever follows a question mark or hash is ignored. Broken escapes such as
    // %zz or a lone % give 404.
    const Case cases[] = {
        { "/score/mytheme/", 200, "text/html; charset=utf-8" },
        { "/score/mytheme", 200, "text/html; charset=utf-8" },
        { "/score/mytheme/index.html", 200, "text/html; charset=utf-8" },
        { "/score/mytheme/style.css", 200, "text/css; charset=utf-8" },
        { "/score/mytheme/UPPER.CSS", 200, "text/css; charset=utf-8" },
        { "/score/mytheme/data.json?x=1#y", 200, "application/json; charset=utf-8" },
        { "/score/mytheme//a//b/c.png", 200, "image/png" },
        { "/score/mytheme/a/b/c/d.png", 404, {} },
        { "/score/mytheme/.hidden.css", 404, {} },
        { "/score/mytheme/x.exe", 404, {} },
        { "/score/mytheme/dir.css", 404, {} },
        { "/score/mytheme/missing.css", 404, {} },
        { "/score/my%20theme/", 404, {} },
        { "/score/my+theme/", 404, {} },
        { "/score/%2e%2e/", 404, {} },
        { "/score/mytheme/%2e%2e/%2e%2e/x.css", 404, {} },
        { "/score/..%2fmytheme/style.css", 404, {} },
        { "/score/mytheme/a%5cb.css", 404, {} },
        { "/score/mytheme\\style.css", 404, {} },
        { "/score/mytheme/style%2ecss", 200, "text/css; charset=utf-8" },
        { "/score/mytheme/%zz.css", 404, {} },
        { "/score/mytheme/%", 404, {} },
        { "/score/mytheme/st%00yle.css", 404, {} },
        { "/score/" + std::string (65, 'a') + "/", 404, {} },
        { "/score/", 404, {} },
        { "/score", 404, {} },
        { "score/mytheme/", 404, {} },
        { "/score/neon-arcade", 200, "text/html; charset=utf-8" },
        { "/score/neon-arcade/index.html", 200, "text/html; charset=utf-8" },
        { "/score/neon-arcade/x.css", 200, "text/css; charset=utf-8" },
        { "/score/zorva/extra.js", 200, "text/javascript; charset=utf-8" },
        { "/zorva/score-sdk.js", 200, "text/javascript; charset=utf-8" },
        { "/index.html", 200, "text/html; charset=utf-8" },
        { "/score/../../etc/passwd", 404, {} },
    };
    for (const auto& c : cases)
    {
        const auto a = parse (answerOf (server, request (c.path)));
        EXPECT_EQ (a.status, c.status) << c.path;
        if (c.status == 200)
        {
            // Index 1 is the first header after the status line.
            EXPECT_EQ (a.head[1], juce::String ("Content-Type: " + c.type)) << c.path;
            // Checks both directions: HTML answers must carry the policy, and style sheets,
            // scripts, images and JSON must not.
            EXPECT_EQ (hasPolicy (a), juce::String (c.type).startsWith ("text/html")) << c.path;
        }
    }
    // The built-in page, not the user's file of the same theme name.
    const auto builtIn = parse (answerOf (server, request ("/score/zorva/"))).body;
    // The user's zorva/index.html written above would begin with a paragraph tag, so the doctype
    // at position 0 tells the two pages apart.
    EXPECT_EQ (builtIn.rfind ("<!doctype html>", 0), 0u);
    EXPECT_EQ (builtIn.find ("not built in"), std::string::npos);
    EXPECT_EQ (parse (answerOf (server, request ("/score/mytheme/a/b/c.png"))).body, "png");
}

// A link is judged by where its target lies. It must stay inside the same theme's folder, so a
// neighbouring theme under the same root is as much out of bounds as a file outside the root.
TEST (ScoreOverlayServer, LinksMayNotLeadOutOfATheme)
{
    UserThemes themes;
    themes.write ("mytheme/index.html", "<p>mine</p>");
    // The .css extension is one the server does serve, so the 404 below is due to the link and not
    // to the file type.
    const auto secret = themes.root.getParentDirectory().getChildFile ("secret.css");
    secret.replaceWithText ("secret");
    themes.write ("other/index.html", "<p>other</p>");
    themes.write ("other/shared.css", "other theme's file");
    // The call is made on the target and the argument is the link to create; true replaces an
    // existing file of that name.
    ASSERT_TRUE (secret.createSymbolicLink (themes.root.getChildFile ("mytheme/leak.css"), true));
    ASSERT_TRUE (themes.root.getChildFile ("other/shared.css").createSymbolicLink (themes.root.getChildFile ("mytheme/sideways.css"), true));
    themes.write ("mytheme/real.css", "inside");
    ASSERT_TRUE (themes.root.getChildFile ("mytheme/real.css").createSymbolicLink (themes.root.getChildFile ("mytheme/alias.css"), true));

    // A theme folder that is itself a link still serves its own files.
    juce::TemporaryFile elsewhere;
    // Only the unique path of the temporary file is used: a folder is created there, outside the
    // themes folder, and removed by hand at the end of the test.
    const auto linkedFolder = elsewhere.getFile();
    linkedFolder.createDirectory();
    linkedFolder.getChildFile ("index.html").replaceWithText ("<p>linked</p>");
    linkedFolder.getChildFile ("a.css").replaceWithText ("linked css");
    ASSERT_TRUE (linkedFolder.createSymbolicLink (themes.root.getChildFile ("linked"), true));

    ScoreOverlayServer server;
    // No port was stored in this test, so a bare localhost is accepted as the host.
    EXPECT_EQ (parse (answerOf (server, request ("/score/mytheme/leak.css", "localhost"))).status, 404);
    EXPECT_EQ (parse (answerOf (server, request ("/score/mytheme/sideways.css", "localhost"))).status, 404);
    EXPECT_EQ (parse (answerOf (server, request ("/score/mytheme/alias.css", "localhost"))).body, "inside");
    EXPECT_EQ (parse (answerOf (server, request ("/score/linked/a.css", "localhost"))).body, "linked css");
    EXPECT_EQ (parse (answerOf (server, request ("/score/linked/", "localhost"))).body, "<p>linked</p>");
    // Both link targets lie outside the folder that UserThemes clears, so they have to be removed
    // here.
    linkedFolder.deleteRecursively();
    secret.deleteFile();
}

// The limit is inclusive: a file of exactly maxFileBytes is served, and one byte more is answered
// with 404, as if the file were absent.
TEST (ScoreOverlayServer, FilesUpToEightMebibytesAreServed)
{
    UserThemes themes;
    themes.write ("big/index.html", "x");
    ScoreOverlayServer server;
    for (const auto& [size, status] : { std::pair { ScoreOverlayServer::maxFileBytes, 200 }, { ScoreOverlayServer::maxFileBytes + 1, 404 } })
    {
        // The block is filled with zeros. It is no real image, which is enough because the type
        // follows the extension and not the content.
        juce::MemoryBlock bytes ((size_t) size, true);
        themes.root.getChildFile ("big/blob.png").replaceWithData (bytes.getData(), bytes.getSize());
        const auto a = parse (answerOf (server, request ("/score/big/blob.png", "localhost")));
        EXPECT_EQ (a.status, status) << size;
        if (status == 200)
        {
            // Compares the full length, so an answer cut at a zero byte or at some buffer size
            // would fail here.
            EXPECT_EQ ((juce::int64) a.body.size(), size);
        }
    }
}

// A FIFO in place of a theme's settings or of one of its files (no writer will ever come)
// is answered at once as if it were not there, and the server still shuts down.
TEST (ScoreOverlayServer, AFifoInAThemeHoldsNeitherARequestNorTheShutdown)
{
    UserThemes themes;
    themes.write ("piped/index.html", "<p>piped</p>");
    // Opening a FIFO for reading normally waits until someone opens it for writing. The two stand
    // in different places: theme.json is read while the index is built, style.css when a client
    // asks for it.
    for (auto* name : { "piped/theme.json", "piped/style.css" })
        ASSERT_EQ (::mkfifo (themes.root.getChildFile (name).getFullPathName().toRawUTF8(), 0600), 0) << name;

    Running r;
    ASSERT_TRUE (r.started);
    const auto index = zorvatest::unblocked ("the index over a FIFO theme.json", [&] { return parse (get (r.port, "/")); });
    EXPECT_EQ (index.status, 200);
    EXPECT_TRUE (juce::String (index.body).contains ("/score/piped/"));   // listed under its folder name
    const auto css = zorvatest::unblocked ("a FIFO theme file", [&] { return parse (get (r.port, "/score/piped/style.css")); });
    EXPECT_EQ (css.status, 404);
    EXPECT_EQ (parse (get (r.port, "/score/piped/")).body, "<p>piped</p>");
    zorvatest::unblocked ("the server's shutdown", [&] { r.server.listener.reset(); return true; });
    // The shared state outlives the listener, so the counter can still be read. Zero means that no
    // connection was left behind.
    EXPECT_EQ (r.server.shared->activeConnections.load(), 0);
}

// Seven themes are expected: the four built-ins in fixed order, then mine, plain and long. The
// zorva folder is not listed a second time, and a folder is skipped when it has no index.html, a
// space in its name or a leading dot.
TEST (ScoreOverlayServer, IndexListsBuiltInsThenUserThemesEscaped)
{
    UserThemes themes;
    themes.write ("mine/index.html", "x");
    // Both sizes are out of range and get clamped: width 50 becomes 200 and height 5000 becomes
    // 2160. The markup in the name and description is there for the escaping checks further down.
    themes.write ("mine/theme.json", "{\"name\":\"<b>Mine</b> & \\\"co\\\"\",\"description\":\"<script>x</script>\",\"width\":50,\"height\":5000}");
    themes.write ("plain/index.html", "x");
    // Valid JSON, but an array and not an object. The theme then falls back to its folder name and
    // to 1280x720.
    themes.write ("plain/theme.json", "[1,2]");
    themes.write ("long/index.html", "x");
    // Each value is judged on its own: the name is cut from 80 to 60 characters, the width is no
    // number and becomes 1280, and 9999.7 is clamped to 2160.
    themes.write ("long/theme.json", "{\"name\":\"" + juce::String::repeatedString ("n", 80) + "\",\"width\":\"wide\",\"height\":9999.7}");
    themes.write ("zorva/index.html", "x");
    themes.write ("noindex/style.css", "x");
    themes.write ("bad name/index.html", "x");
    themes.write (".hidden/index.html", "x");

    const auto list = ScoreOverlayServer::themes();
    juce::StringArray ids;
    for (const auto& t : list)
        ids.add (t.id);
    // Stops the test here when the list is too short, because the next check reads the first four
    // entries through a raw pointer.
    ASSERT_GE (list.size(), 7u);
    EXPECT_EQ (juce::StringArray (ids.begin(), 4).joinIntoString (","), "neon-arcade,zorva,kawaii,toi-gian");
    EXPECT_EQ (list.size(), 7u) << ids.joinIntoString (",");
    // Each comparison adds 1 or 0, so the sum is the number of entries with this id.
    int zorvas = 0;
    for (const auto& id : ids)
        zorvas += id == "zorva";
    EXPECT_EQ (zorvas, 1);
    for (const auto& t : list)
    {
        if (t.id == "mine")
        {
            // The list holds the name as written in theme.json. Escaping happens when the index
            // page is built, so other users of this list must escape it themselves before putting
            // it into markup.
            EXPECT_EQ (t.name, "<b>Mine</b> & \"co\"");
            EXPECT_EQ (t.width, 200);
            EXPECT_EQ (t.height, 2160);
            EXPECT_FALSE (t.builtIn);
        }
        if (t.id == "plain")
        {
            EXPECT_EQ (t.name + " " + juce::String (t.width) + "x" + juce::String (t.height), "plain 1280x720");
        }
        if (t.id == "long")
        {
            EXPECT_EQ (t.name.length(), 60);
            EXPECT_EQ (t.width, 1280);
            EXPECT_EQ (t.height, 2160);
        }
    }

    ScoreOverlayServer server;
    // The links on the page are built from the stored port, so this number has to come back in
    // each address checked below.
    server.shared->port = 17893;
    const auto page = parse (answerOf (server, request ("/", "127.0.0.1:17893")));
    EXPECT_TRUE (hasPolicy (page));
    const auto body = juce::String::fromUTF8 (page.body.data(), (int) page.body.size());
    EXPECT_TRUE (body.startsWith ("<!doctype html><meta charset=utf-8><title>Zorva Studio score</title>"));
    EXPECT_TRUE (body.contains (juce::String::fromUTF8 ("<li><a href=\"/score/toi-gian/\">Tối giản</a> <code>http://127.0.0.1:17893/score/toi-gian/</code> "
                                                        "1280x720 - Thanh lower-third gọn cho stream nghiêm túc</li>")));
    EXPECT_TRUE (body.contains ("<li><a href=\"/score/mine/\">&lt;b&gt;Mine&lt;/b&gt; &amp; &quot;co&quot;</a> <code>http://127.0.0.1:17893/score/mine/</code> "
                                "200x2160 - &lt;script&gt;x&lt;/script&gt;</li>"));
    // Without a description the entry ends right after the size, with no dash.
    EXPECT_TRUE (body.contains ("<li><a href=\"/score/plain/\">plain</a> <code>http://127.0.0.1:17893/score/plain/</code> 1280x720</li>"));
    EXPECT_FALSE (body.contains ("<script>"));
    EXPECT_TRUE (body.endsWith ("</ul>"));
}

// Odd bytes, broken encodings and extreme lengths get an ordinary status like any other request.
// The request line is judged first, so a long header after it changes nothing.
TEST (ScoreOverlayServer, HostileRequestsGetTheirTableAnswer)
{
    ScoreOverlayServer server;
    server.shared->port = 17890;
    std::string nul = request ("/api/score");
    // Index 5 is just behind the slash, so the path is no longer /api/score and matches nothing.
    nul.insert (5, 1, '\0');
    const std::string invalidUtf8 = "GET /score/\xc3\x28\xff\xfe/ HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n";
    const std::string hugeHeader = "GET /api/score HTTP/1.1\r\nHost: 127.0.0.1:17890\r\nX: " + std::string (100000, 'a') + "\r\n\r\n";
    // The bytes C0 AE are an overlong form of the dot, which UTF-8 forbids, so they must not
    // decode to a parent folder.
    const std::string overlong = "GET /score/%c0%ae%c0%ae/x.css HTTP/1.1\r\nHost: 127.0.0.1:17890\r\n\r\n";
    struct Case { std::string request; int status; };
    // GET / HTTP/1.1 is a complete request line without a Host, hence 403. The run of G letters
    // and the three NULs do not split into three parts, hence 400.
    const Case cases[] = {
        { nul, 404 }, { invalidUtf8, 404 }, { hugeHeader, 200 }, { overlong, 404 },
        { request ("/api/score\x01"), 404 }, { request (std::string (20000, '/')), 404 },
        { "GET / HTTP/1.1", 403 }, { std::string (9000, 'G'), 400 }, { std::string ("\0\0\0", 3), 400 },
        { request ("/score/mytheme/%e2%82"), 404 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (answerOf (server, c.request)).status, c.status) << c.request.substr (0, 60);
    // The length 4 covers a, NUL, b and a lone lead byte. The NUL and the incomplete sequence each
    // become U+FFFD, which is EF BF BD. The expected literal is split before b because b would
    // otherwise be read as one more hex digit of the escape.
    EXPECT_EQ (ScoreOverlayServer::decodeUtf8 ("a\0b\xc3", 4), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b\xef\xbf\xbd"));
}

// The first block occupies the first port of the range and expects a later one; the second
// occupies all ten and expects listen to fail.
TEST (ScoreOverlayServer, ListensOnTheFirstFreePortOfTen)
{
    {
        // Has to live as long as the block, since its destruction would free the port that must
        // stay occupied.
        juce::StreamingSocket taken;
        int base = 0;
        // Another program can grab the port between the probe and the bind, so up to 20 ranges are
        // tried. base stays 0 until one bind succeeds.
        for (int attempt = 0; attempt < 20 && base == 0; ++attempt)
            if (const int first = freePortRange(); first > 0 && taken.createListener (first, "127.0.0.1"))
                base = first;
        ASSERT_GT (base, 0);
        ScoreOverlayServer server;
        EXPECT_EQ (server.themeUrl ("zorva"), "");
        server.listener = std::make_unique<ScoreOverlayServer::Listener> (server.shared, server);
        ASSERT_TRUE (server.listener->listen (base));
        const int port = server.shared->port.load();
        // Strictly greater, because taken still holds base itself.
        EXPECT_GT (port, base);
        EXPECT_EQ (server.themeUrl ("zorva"), "http://127.0.0.1:" + juce::String (port) + "/score/zorva/");
        EXPECT_TRUE (juce::String (get (port, "/")).contains ("http://127.0.0.1:" + juce::String (port) + "/score/kawaii/"));
        // The connection goes to the right port, but the Host names the first one tried. The 403
        // shows that the rule uses the port actually bound.
        EXPECT_EQ (parse (get (port, "/api/score", "127.0.0.1:" + std::to_string (base))).status, 403);

        // Listening again replaces the socket: the same port binds and serves.
        ASSERT_TRUE (server.listener->listen (port));
        EXPECT_EQ (server.shared->port.load(), port);
        EXPECT_EQ (parse (get (port, "/api/score")).status, 200);
        // Destroying the listener also clears the shared port, and themeUrl then gives an empty
        // string again, as it did before listening.
        server.listener.reset();
        EXPECT_EQ (server.shared->port.load(), 0);
        EXPECT_EQ (server.themeUrl ("zorva"), "");
    }
    {
        // Another test program may take one of the ten between the probe and here: then
        // the test takes a fresh range.
        std::vector<std::unique_ptr<juce::StreamingSocket>> all;
        int full = 0;
        for (int attempt = 0; attempt < 20 && full == 0; ++attempt)
        {
            // Releases the sockets of a failed attempt before a new range is probed, so the test
            // does not occupy ports itself.
            all.clear();
            const int first = freePortRange();
            bool tookAll = first > 0;
            // tookAll is part of the loop condition, so the first port that cannot be bound ends
            // this attempt.
            for (int p = first; tookAll && p < first + 10; ++p)
            {
                all.push_back (std::make_unique<juce::StreamingSocket>());
                tookAll = all.back()->createListener (p, "127.0.0.1");
            }
            if (tookAll)
                full = first;
        }
        ASSERT_GT (full, 0);
        ScoreOverlayServer server;
        server.listener = std::make_unique<ScoreOverlayServer::Listener> (server.shared, server);
        // No eleventh port is tried, and the shared port stays 0, which callers can read as not
        // listening.
        EXPECT_FALSE (server.listener->listen (full));
        EXPECT_EQ (server.shared->port.load(), 0);
        EXPECT_FALSE (server.isListening());
    }
}

TEST (ScoreOverlayServer, EventStreamSendsStateFirstThenEventsInOrder)
{
    Running r;
    ASSERT_TRUE (r.started);
    // These events have no receiver yet. A stream starts from the moment it connects, so none of
    // them may turn up later, as the last check of this test confirms.
    for (int i = 0; i < 70; ++i)
        r.server.publishEvent ("flash", object ({ { "text", "old " + juce::String (i) } }));

    RawClient client (r.port);
    client.send ("GET /api/events HTTP/1.1\r\nHost: localhost:" + std::to_string (r.port) + "\r\n\r\n");
    // The reads wait for a marker text or the timeout. Nothing was published as state so far, so
    // the first state event carries an empty object.
    const auto first = client.read (3000, "data: {}\n\n");
    EXPECT_EQ (first, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-store\r\n"
                      "X-Content-Type-Options: nosniff\r\nConnection: keep-alive\r\n\r\nretry: 1000\n\nevent: state\ndata: {}\n\n");

    r.server.publishState (object ({ { "active", false } }));
    r.server.publishState (object ({ { "active", false } }));  // unchanged: nothing more on the wire
    EXPECT_EQ (client.read (3000, "false}\n\n"), "event: state\ndata: {\"active\": false}\n\n");
    // The marker above already matched the first copy, so only silence over a further 400 ms shows
    // that the repeated state was not sent.
    EXPECT_EQ (client.read (400), "");

    r.server.publishEvent ("shout", object ({ { "kind", "perfect" } }));
    r.server.publishEvent ("resultClosed", juce::var (new juce::DynamicObject()));
    // The line breaks are removed from the event name, which arrives as song. Left in, they would
    // end the event line early and split the message, since the stream format is line based.
    r.server.publishEvent ("so\r\nng", object ({ { "title", "x" } }));
    EXPECT_EQ (client.read (3000, "\"x\"}\n\n"),
               "event: shout\ndata: {\"kind\": \"perfect\"}\n\nevent: resultClosed\ndata: {}\n\nevent: song\ndata: {\"title\": \"x\"}\n\n");
    // Searches everything received since the client connected, not just the last read.
    EXPECT_EQ (juce::String (client.received()).contains ("old "), false);
}

TEST (ScoreOverlayServer, IdleStreamsGetTheKeepAliveComment)
{
    Running r;
    ASSERT_TRUE (r.started);
    // Set before the client connects, so that its stream runs with the short interval from the
    // start.
    r.server.shared->keepAliveMs = 300;
    RawClient client (r.port);
    client.send ("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n\r\n");
    // Takes the head and the first state out of the way; the exact comparisons below must see
    // nothing but keep-alives.
    client.read (3000, "data: {}\n\n");
    // A line starting with a colon is a comment in the event stream format, so browsers ignore it.
    // Two in a row show that the interval repeats.
    EXPECT_EQ (client.read (5000, ":\n\n"), ":\n\n");
    EXPECT_EQ (client.read (5000, ":\n\n"), ":\n\n");
}

// Streams stay open indefinitely, so they have a cap of their own below the number of connections.
// Without it, enough open overlays would leave no slot for pages and their files.
TEST (ScoreOverlayServer, EventStreamsCannotTakeEverySlot)
{
    Running r;
    ASSERT_TRUE (r.started);
    const auto streamRequest = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n\r\n";

    // As many streams as there are slots: those past the streams' own cap are refused.
    std::vector<std::unique_ptr<RawClient>> streams;
    int opened = 0, refused = 0;
    for (int i = 0; i < ScoreOverlayServer::maxConnections; ++i)
    {
        auto client = std::make_unique<RawClient> (r.port);
        client->send (streamRequest);
        const auto got = client->read (5000, "data: {}\n\n");
        // The client waits for its answer before the next one connects, so streams are granted one
        // by one and the totals below can be exact.
        if (got.find ("event: state") != std::string::npos)
        {
            ++opened;
            // Moving the client into the list keeps its connection open. A refused client is
            // destroyed at the end of its round instead.
            streams.push_back (std::move (client));
        }
        else
        {
            // Counts a refusal only when both status and text match. The text tells it apart from
            // the 503 for too many connections.
            refused += parse (got).status == 503 && parse (got).body == "Too many event streams";
            EXPECT_TRUE (client->closedByServer());
        }
    }
    EXPECT_EQ (opened, ScoreOverlayServer::maxEventStreams);
    EXPECT_EQ (refused, ScoreOverlayServer::maxConnections - ScoreOverlayServer::maxEventStreams);

    // Pages and their files are still served, the open streams still carry events.
    EXPECT_EQ (parse (get (r.port, "/score/zorva/")).status, 200);
    EXPECT_EQ (parse (get (r.port, "/api/score")).status, 200);
    r.server.publishEvent ("flash", object ({ { "text", "to all" } }));
    for (auto& s : streams)
        EXPECT_NE (s->read (3000, "to all").find ("to all"), std::string::npos);

    // A stream that ends gives its place to the next one.
    streams.front()->close();
    // The server notices a closed stream on its own thread, so a new stream could be refused if it
    // came before the count went down.
    EXPECT_TRUE (waitFor ([&] { return r.server.shared->activeStreams.load() < ScoreOverlayServer::maxEventStreams; }));
    RawClient next (r.port);
    next.send (streamRequest);
    EXPECT_NE (next.read (5000, "data: {}\n\n").find ("event: state"), std::string::npos);
}

// Fills all slots, with streams up to their cap and silent clients for the rest, since streams
// alone cannot do it. Then it checks the busy answer, the reuse of a freed slot and a shutdown
// under full load.
TEST (ScoreOverlayServer, EverySlotTakenThenBusyThenRoomAgain)
{
    Running r;
    ASSERT_TRUE (r.started);
    r.server.shared->readLimitMs = 20000;   // a client that sends nothing keeps its slot
    const auto streamRequest = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> streams, silent;
    for (int i = 0; i < ScoreOverlayServer::maxEventStreams; ++i)
    {
        streams.push_back (std::make_unique<RawClient> (r.port));
        streams.back()->send (streamRequest);
        EXPECT_NE (streams.back()->read (5000, "data: {}\n\n").find ("event: state"), std::string::npos);
    }
    for (int i = ScoreOverlayServer::maxEventStreams; i < ScoreOverlayServer::maxConnections; ++i)
        silent.push_back (std::make_unique<RawClient> (r.port));
    // A client can be connected before the listener has counted it, so the test waits for the
    // counter and not just for the connects.
    EXPECT_TRUE (waitFor ([&] { return r.server.shared->activeConnections.load() == ScoreOverlayServer::maxConnections; }));
    // Sends nothing: the busy answer comes without waiting for a request.
    RawClient extra (r.port);
    extra.read (5000);
    EXPECT_EQ (parse (extra.received()).status, 503);
    EXPECT_EQ (parse (extra.received()).body, "Too many connections");
    EXPECT_TRUE (extra.received().find ("HTTP/1.1 503 Busy\r\n") == 0);

    silent.front()->close();
    EXPECT_TRUE (waitFor ([&] { return r.server.shared->activeConnections.load() < ScoreOverlayServer::maxConnections; }));
    juce::Thread::sleep (400); // the listener's next pass prunes the finished connection
    EXPECT_EQ (parse (get (r.port, "/api/score")).status, 200);

    // Destroying the listener with every slot taken returns promptly and joins everything.
    silent.front()->connect (r.port);
    EXPECT_TRUE (waitFor ([&] { return r.server.shared->activeConnections.load() == ScoreOverlayServer::maxConnections; }));
    const auto start = juce::Time::getMillisecondCounter();
    r.server.listener.reset();
    // The silent clients could hold their slots for 20 seconds, so finishing within 3 shows that
    // the shutdown interrupts waiting connections and does not sit out their time limit.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
    EXPECT_EQ (r.server.shared->activeConnections.load(), 0);
    EXPECT_EQ (r.server.shared->activeStreams.load(), 0);
    EXPECT_EQ (r.server.shared->port.load(), 0);
    for (auto* group : { &streams, &silent })
        for (auto& s : *group)
        {
            // Reads what was still under way first, so that the next line sees the end of the
            // connection and not leftover data.
            s->read (2000);
            EXPECT_TRUE (s->closedByServer());
        }
}

TEST (ScoreOverlayServer, AClientThatStopsReadingIsDroppedWithoutSlowingOthers)
{
    Running r;
    ASSERT_TRUE (r.started);
    // A write that makes no progress for this long should cost the client its connection; the
    // short limit keeps the test quick.
    r.server.shared->writeLimitMs = 500;
    const auto streamRequest = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n\r\n";

    // Created without a port so that the receive buffer can be shrunk before the request goes out.
    // Less data then fits in transit, and the server's writes to this client stall sooner.
    RawClient stalled;
    ASSERT_TRUE (stalled.connect (r.port));
    stalled.shrinkReceiveBuffer();
    stalled.send (streamRequest);
    RawClient reader (r.port);
    reader.send (streamRequest);
    reader.read (3000, "data: {}\n\n");

    // Large states fill the stalled client's buffers quickly; the reader keeps up.
    const auto bulk = juce::String::repeatedString ("x", 200000);
    int seen = 0;
    // Stops as soon as only the reader is left. Otherwise up to 60 states of 200,000 letters each
    // are sent, about 12 MB.
    for (int i = 0; i < 60 && r.server.shared->activeConnections.load() > 1; ++i)
    {
        // The changing number matters: a state equal to the previous one would not be sent at all.
        r.server.publishState (object ({ { "n", i }, { "bulk", bulk } }));
        // Waits for the start of the state only; the rest of the bulk is picked up by later reads.
        reader.read (3000, "{\"n\": " + std::to_string (i) + ",");
        if (reader.received().find ("{\"n\": " + std::to_string (i) + ",") != std::string::npos)
            ++seen;
    }
    EXPECT_TRUE (waitFor ([&] { return r.server.shared->activeConnections.load() == 1; }, 20000));
    EXPECT_GT (seen, 0);
    // The event lines up behind whatever bulk is still on its way, so its arrival shows that the
    // reader's stream stayed whole.
    r.server.publishEvent ("flash", object ({ { "text", "still here" } }));
    EXPECT_NE (reader.read (3000, "still here").find ("still here"), std::string::npos);
}

TEST (ScoreOverlayServer, SlowSilentAndFloodingClients)
{
    Running r;
    ASSERT_TRUE (r.started);
    // Shortens the wait for the rest of a request, which the first two clients below run into on
    // purpose.
    r.server.shared->readLimitMs = 300;

    // A request line alone, then silence: answered from what arrived once the time is up.
    RawClient silent (r.port);
    // The blank line that would end the headers is missing, but request line and Host are
    // complete, so the answer is 200.
    silent.send ("GET /api/score HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n");
    EXPECT_EQ (parse (silent.read (3000)).status, 200);

    // A client that sends nothing at all gets 400.
    RawClient mute (r.port);
    // What arrived is an empty request, which gets the same 400 as in the table of request lines.
    EXPECT_EQ (parse (mute.read (3000)).status, 400);

    // A header block far over 8 KiB is cut and answered by the same rules.
    RawClient flood (r.port);
    // Request line and Host stand before the long header, so they survive the cut and decide the
    // answer.
    flood.send ("GET /api/score HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\nX: " + std::string (200000, 'a'));
    EXPECT_EQ (parse (flood.read (3000)).status, 200);

    // Hundreds of connections at once: each gets an answer (served or busy) and nothing breaks.
    std::vector<std::unique_ptr<RawClient>> crowd;
    // All 300 connect and send before the first answer is read, so many of them compete for the
    // slots at once.
    for (int i = 0; i < 300; ++i)
    {
        crowd.push_back (std::make_unique<RawClient> (r.port));
        crowd.back()->send ("GET /api/score HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (r.port) + "\r\n\r\n");
    }
    int served = 0, busy = 0;
    for (auto& c : crowd)
    {
        const auto status = parse (c->read (10000)).status;
        served += status == 200;
        busy += status == 503;
    }
    // A connection dropped without an answer counts as neither, so the sum would fall short of
    // 300. How many are served depends on timing, hence only more than none is asked for.
    EXPECT_EQ (served + busy, 300);
    EXPECT_GT (served, 0);
    EXPECT_EQ (parse (get (r.port, "/api/score")).status, 200);
}

TEST (ScoreOverlayServer, CurlSeesTheSameServer)
{
    Running r;
    ASSERT_TRUE (r.started);
    r.server.publishState (object ({ { "active", true } }));
    const auto base = "http://127.0.0.1:" + juce::String (r.port);

    juce::ChildProcess curl;
    // With -i curl prints the head too, so the status line and the body can both be checked in one
    // output.
    ASSERT_TRUE (curl.start (juce::StringArray { "curl", "-s", "-i", "--max-time", "5", base + "/api/score" }));
    const auto out = curl.readAllProcessOutput();
    EXPECT_TRUE (out.startsWith ("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE (out.endsWith ("\r\n\r\n{\"active\": true}"));

    // Events published before a client connects never reach it, so flashes keep coming
    // while curl runs: at least one arrives however long curl takes to connect.
    juce::ChildProcess events;
    // The stream has no end of its own, so --max-time is what stops curl, and -N makes it print
    // without buffering. Without -i the output starts at the body, with the retry line.
    ASSERT_TRUE (events.start (juce::StringArray { "curl", "-s", "-N", "--max-time", "3", base + "/api/events" }));
    // The bound of 100 rounds of 100 ms, about 10 seconds, is well beyond curl's 3 seconds and
    // only matters if curl hangs.
    for (int i = 0; events.isRunning() && i < 100; ++i)
    {
        r.server.publishEvent ("flash", object ({ { "text", "hi" } }));
        juce::Thread::sleep (100);
    }
    const auto stream = events.readAllProcessOutput();
    EXPECT_TRUE (stream.startsWith ("retry: 1000\n\nevent: state\ndata: {\"active\": true}\n\n")) << stream;
    EXPECT_TRUE (stream.contains ("event: flash\ndata: {\"text\": \"hi\"}\n\n")) << stream;

    juce::ChildProcess head;
    // -I sends a HEAD request, which the server refuses with 405 like any method other than GET.
    // Output goes to /dev/null, so that only the status code is printed.
    ASSERT_TRUE (head.start (juce::StringArray { "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", "-I", base + "/" }));
    EXPECT_EQ (head.readAllProcessOutput(), "405");
}

//==============================================================================
namespace
{
// Whether the text holds a letter of Vietnamese (Latin letters with marks, đ included, or
// a combining mark).
bool hasVietnameseLetter (const juce::String& text)
{
    // đ is U+0111, in the first range, and letters with two marks such as ế (U+1EBF) are in the
    // last. The first range also takes in the signs × and ÷, so an English page may hold neither.
    for (auto c : text)
        if ((c >= 0xc0 && c <= 0x24f) || (c >= 0x300 && c <= 0x36f) || (c >= 0x1ea0 && c <= 0x1ef9))
            return true;
    return false;
}

// Uses the default host, so the server's stored port must be 17890 or 0. Decoding goes by length
// and as UTF-8, since the Vietnamese texts are compared letter by letter.
juce::String bodyOf (const ScoreOverlayServer& server, const std::string& path)
{
    const auto answer = parse (answerOf (server, request (path)));
    return juce::String::fromUTF8 (answer.body.data(), (int) answer.body.size());
}

// A text as the pages' scripts hold it: a quoted string literal.
juce::String scriptLiteral (const char* text) { return juce::JSON::toString (juce::var (juce::String::fromUTF8 (text))); }

// Sets the interface language for one scope. It goes back to English at the end and not to the
// language set before, so scopes follow one another here and are not nested.
struct LanguageForTest
{
    explicit LanguageForTest (i18n::Language l) { i18n::setLanguage (l, false); }
    ~LanguageForTest() { i18n::setLanguage (i18n::en, false); }
};
}

// The built-in theme pages follow the interface language: in English they hold no
// Vietnamese letter at all, in Vietnamese they hold their Vietnamese texts, in markup and
// in their scripts; the score script's metric names follow too.
TEST (ScoreOverlayServer, ThemePagesFollowTheInterfaceLanguage)
{
    // The same server answers in both languages, so the texts must be filled in for each request
    // and not once when the server is built.
    ScoreOverlayServer server;
    server.shared->port = 17890;
    struct Case
    {
        const char* id;
        // Vietnamese texts are split by where they appear: markup holds them as plain letters,
        // scripts hold them as quoted literals, which need a different search. English texts have
        // no such difference, so quotes are written into them where a script is meant.
        std::vector<const char*> english, vietnamese, vietnameseInScript;
    };
    const Case cases[] = {
        { "neon-arcade", { "Waiting for a song...", "NEW RECORD" }, { "Đang chờ bài hát…", "KỶ LỤC MỚI" }, {} },
        { "zorva", { "No song is being scored", "/ 100 points", "\"Best %1\"", "\"New record!\"" },
          { "Chưa có bài nào đang chấm", "/ 100 điểm" }, { "Kỷ lục %1", "Kỷ lục mới!" } },
        { "kawaii", { "Waiting for your song...", "NEW RECORD" }, { "Chờ bài hát nha…", "KỶ LỤC MỚI" }, {} },
        { "toi-gian", { "Zorva Studio: Minimal", ">No song yet<", "\"No song yet\"", "New record" },
          { "Zorva Studio: Tối giản", "Chưa có bài nào", "Kỷ lục mới" }, { "Chưa có bài nào" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto path = "/score/" + std::string (c.id) + "/";
        {
            LanguageForTest english (i18n::en);
            const auto page = bodyOf (server, path);
            EXPECT_FALSE (hasVietnameseLetter (page)) << page;
            EXPECT_TRUE (page.contains ("<html lang=\"en\">"));
            EXPECT_FALSE (page.contains ("{{"));
            for (const auto* text : c.english)
                EXPECT_TRUE (page.contains (text)) << text;
        }
        {
            LanguageForTest vietnamese (i18n::vi);
            const auto page = bodyOf (server, path);
            EXPECT_TRUE (page.contains ("<html lang=\"vi\">"));
            EXPECT_FALSE (page.contains ("{{"));
            for (const auto* text : c.vietnamese)
                EXPECT_TRUE (page.contains (juce::String::fromUTF8 (text))) << text;
            // Turned into a literal before the search, since a script may hold these letters in
            // escaped form, where the plain text would not be found.
            for (const auto* text : c.vietnameseInScript)
                EXPECT_TRUE (page.contains (scriptLiteral (text))) << text;
        }
    }

    // The metric names of the score script, which every theme's result shows.
    {
        LanguageForTest english (i18n::en);
        const auto script = bodyOf (server, "/zorva/score-sdk.js");
        // The names include their quotes here, so an identifier or comment containing a word like
        // Pitch does not count as a match.
        for (const auto* name : { "Pitch", "Melody", "Held notes", "Expression", "Coverage", "Timing" })
            EXPECT_TRUE (script.contains (scriptLiteral (name))) << name;
        EXPECT_FALSE (script.contains ("{{"));
    }
    {
        LanguageForTest vietnamese (i18n::vi);
        const auto script = bodyOf (server, "/zorva/score-sdk.js");
        for (const auto* name : { "Cao độ", "Giai điệu", "Giữ nốt", "Biểu cảm", "Độ phủ", "Nhịp" })
            EXPECT_TRUE (script.contains (scriptLiteral (name))) << name;
    }
}
