// The checked web fetch: which addresses and redirects it takes, and how it ends
// against a local server that misbehaves in every way a broken or hostile one can.
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include "core/CheckedFetch.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
#include <thread>

using checkedfetch::Outcome;
using Answer = zorvatest::LocalHttpServer::Answer;

namespace
{
// Unsigned 32-bit milliseconds: subtracting an earlier reading gives the right elapsed time even
// if the counter wraps to 0 between the two.
juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

// The plain GET that the fetching tests start from; each changes just the fields it is about. The
// 20 s deadline is a backstop, and tests that need a timeout or an endless wait set their own.
checkedfetch::Request get (const juce::String& url)
{
    checkedfetch::Request r;
    r.url = url;
    r.timeoutMs = 3000;
    r.deadlineMs = 20000;
    return r;
}

// A whole, correct 200 answer. Tests copy it and spoil one field, so the outcome can be put down
// to that field.
Answer body (const juce::String& text)
{
    return zorvatest::LocalHttpServer::text (200, text);
}
}

TEST (CheckedFetch, AddressRule)
{
    using checkedfetch::PlainHttp;
    // Each address is judged under both rules. A row with false, true is plain http to the local
    // network, which passes only when the caller asks for privateNetwork.
    struct Case { const char* address; bool loopbackOnly, privateNetwork; };
    const Case cases[] = {
        { "https://api.example.net/v1", true, true },      { "https://api.example.net:8443", true, true },
        { "http://127.0.0.1:8080/x", true, true },         { "http://127.9.8.7", true, true },
        { "http://localhost", true, true },                { "http://[::1]:99/x", true, true },
        { "http://192.168.1.20:8000/v1", false, true },    { "http://10.0.0.5", false, true },
        { "http://172.16.0.1", false, true },              { "http://172.32.0.1", false, false },
        { "http://studio.local", false, true },            { "http://example.net", false, false },
        { "http://localhost.example.com", false, false },  { "http://127.0.0.1.example.net", false, false },
        { "http://127.0.0.1:80@example.com", false, false }, { "https://user:pw@api.example.net", false, false },
        { "https://api.example.net%2f@x", false, false },  { "https://a\\b", false, false },
        { "https://a b", false, false },                   { "https://api.example.net/\r\nX: 1", false, false },
        { "http://localhost:80x", false, false },          { "http://localhost:123456", false, false },
        { "HTTPS://api.example.net", false, false },       { "ftp://127.0.0.1", false, false },
        { "file:///etc/passwd", false, false },            { "https://", false, false },
        { "https://[]", false, false },                    { "", false, false },
    };
    for (const auto& c : cases)
    {
        // With no second argument the loopback rule applies, so a caller has to opt in to reach
        // the local network over plain http.
        EXPECT_EQ (checkedfetch::isAllowedAddress (c.address), c.loopbackOnly) << c.address;
        EXPECT_EQ (checkedfetch::isAllowedAddress (c.address, PlainHttp::privateNetwork), c.privateNetwork) << c.address;
    }
    // An origin has its host in lower case and its port written out, 443 for https and 80 for
    // http, so different spellings of one server compare equal as strings.
    EXPECT_EQ (checkedfetch::originOf ("https://Api.Example.net/v1"), "https://api.example.net:443");
    EXPECT_EQ (checkedfetch::originOf ("http://127.0.0.1:8080/x?y"), "http://127.0.0.1:8080");
    EXPECT_EQ (checkedfetch::originOf ("http://[::1]/x"), "http://[::1]:80");
    // A line break in a value would end the header and start a second one, here X-Other.
    EXPECT_FALSE (checkedfetch::isSafeHeaderValue ("key\r\nX-Other: 1"));
    EXPECT_FALSE (checkedfetch::isSafeHeaderName ("X Other"));
    // Bytes outside ASCII are accepted in a value; the two escapes are one UTF-8 letter.
    EXPECT_TRUE (checkedfetch::isSafeHeaderValue (juce::String::fromUTF8 ("Zorva Studio \xc3\xa2")));
}

TEST (CheckedFetch, WhichRedirectsAreFollowed)
{
    using checkedfetch::Hop;
    using checkedfetch::Redirects;
    using checkedfetch::PlainHttp;
    // One redirect decision: the request that was made, the status and Location that came back,
    // the caller's policy and the number of redirects already followed. The last three fields are
    // the expected decision.
    struct Case
    {
        const char* from; const char* method; int status; const char* location; Redirects policy; int hops;
        Hop::Action action; const char* to; bool sameOrigin;
    };
    const auto follow = Hop::Action::follow, asIs = Hop::Action::returnAsIs, refuse = Hop::Action::refuse;
    const Case cases[] = {
        { "https://a.example/v1/x", "GET", 302, "/v2/y", Redirects::sameOrigin, 0, follow, "https://a.example/v2/y", true },
        { "https://a.example/v1/x", "GET", 301, "z", Redirects::sameOrigin, 0, follow, "https://a.example/v1/z", true },
        { "https://a.example/v1/x", "POST", 307, "https://a.example:443/v1/y", Redirects::sameOrigin, 0, follow, "https://a.example:443/v1/y", true },
        { "https://a.example/v1/x", "POST", 308, "/y", Redirects::sameOrigin, 2, follow, "https://a.example/y", true },
        { "https://a.example/v1/x", "POST", 308, "/y", Redirects::sameOrigin, 3, asIs, "", true },      // a fourth hop
        { "https://a.example/v1/x", "POST", 302, "/y", Redirects::sameOrigin, 0, asIs, "", true },      // would turn into a GET
        { "https://a.example/v1/x", "POST", 303, "/y", Redirects::anyHost, 0, asIs, "", true },
        { "https://a.example/v1/x", "POST", 307, "https://b.example/y", Redirects::sameOrigin, 0, asIs, "", false },
        { "https://a.example/v1/x", "POST", 307, "https://b.example/y", Redirects::anyHost, 0, asIs, "", false },
        { "http://127.0.0.1:1000/x", "GET", 302, "http://127.0.0.1:2000/x", Redirects::sameOrigin, 0, asIs, "", false },
        { "https://a.example/x", "GET", 302, "http://a.example/x", Redirects::sameOrigin, 0, asIs, "", false },
        { "https://a.example/x", "GET", 302, "http://127.0.0.1/x", Redirects::anyHost, 0, refuse, "", false },   // https to http
        { "https://a.example/x", "GET", 302, "//b.example/y", Redirects::anyHost, 0, follow, "https://b.example/y", false },
        { "https://a.example/x", "GET", 302, "HTTPS://b.example/y", Redirects::anyHost, 0, follow, "https://b.example/y", false },
        { "http://127.0.0.1/x", "GET", 302, "http://example.net/api", Redirects::anyHost, 0, refuse, "", false },
        { "https://a.example/x", "GET", 302, "https://user@b.example/", Redirects::anyHost, 0, refuse, "", false },
        { "https://a.example/x", "GET", 302, "file:///etc/passwd", Redirects::anyHost, 0, refuse, "", false },
        { "https://a.example/x", "GET", 302, "", Redirects::anyHost, 0, asIs, "", true },
        { "https://a.example/x", "GET", 304, "/y", Redirects::anyHost, 0, asIs, "", true },
        { "https://a.example/x", "GET", 302, "/y", Redirects::none, 0, asIs, "", true },
        { "http://192.168.1.5/v1", "GET", 302, "http://192.168.1.6/v1", Redirects::anyHost, 0, follow, "http://192.168.1.6/v1", false },
    };
    for (const auto& c : cases)
    {
        // The limit is 3 hops, so a row with 2 already followed may go on and a row with 3 may
        // not. privateNetwork is what lets the last row move from one 192.168 address to another;
        // example.net over plain http is still refused.
        const auto hop = checkedfetch::nextHop (c.from, c.method, c.status, c.location, c.policy, c.hops, 3, PlainHttp::privateNetwork);
        const auto what = juce::String (c.from) + " " + c.method + " " + juce::String (c.status) + " " + c.location;
        EXPECT_EQ (hop.action, c.action) << what;
        // The target and the origin flag are compared only when the hop is followed; in the other
        // rows those two columns are not checked.
        if (c.action == follow)
        {
            EXPECT_EQ (hop.url, c.to) << what;
            EXPECT_EQ (hop.sameOrigin, c.sameOrigin) << what;
        }
    }
}

TEST (CheckedFetch, BrokenAnswersEndWithTheirOutcomeInTime)
{
    zorvatest::LocalHttpServer server (true);
    // 13 characters of opening, 2000 times 3, and 3 of closing make 6016 bytes, all ASCII, so
    // length() is also the byte count that the declared lengths below rely on.
    const juce::String json = "{\"choices\": [" + juce::String::repeatedString ("1, ", 2000) + "1]}";
    Answer cut = body (json), chunkedWhole = body (json), badChunk = body (json), shortBody = body (json), excess = body (json),
           closed, stall, drip = body (json), late = body ("{}"), large = body (juce::String::repeatedString ("x", 5000));
    // Stops about a quarter of the way through the 6016 bytes.
    cut.cutAfter = 1500;
    chunkedWhole.chunked = true;
    badChunk.badChunk = true;
    // Announces 6026 bytes where 6016 exist, so the end of the connection must count as a failure
    // and not as the end of the body.
    shortBody.declaredLength = json.length() + 10;
    // The reader must stop at the announced length: the text expected is the first ten characters,
    // {"choices" with its quotes, and the call still counts as done.
    excess.declaredLength = 10;
    closed.closeBeforeStatus = true;
    stall.silent = true;
    // Data keeps arriving, so a limit on silence alone would not end this call; the overall
    // deadline has to.
    drip.dripMs = 50;
    late.delayMs = 300;

    // The status stays 200 when the failure comes after the status line, and is 0 for noAnswer and
    // timedOut. The text is empty for every failure, so a caller cannot take a partial body for a
    // whole one.
    struct Case { const char* what; Answer answer; Outcome outcome; int status; juce::String text; };
    const Case cases[] = {
        { "whole, chunked", chunkedWhole, Outcome::done, 200, json },
        { "late but whole", late, Outcome::done, 200, "{}" },
        { "cut short", cut, Outcome::transferError, 200, {} },
        { "bad chunk", badChunk, Outcome::transferError, 200, {} },
        { "shorter than announced", shortBody, Outcome::transferError, 200, {} },
        { "longer than announced", excess, Outcome::done, 200, json.substring (0, 10) },
        { "closed before the status", closed, Outcome::noAnswer, 0, {} },
        { "never answers", stall, Outcome::timedOut, 0, {} },
        { "drips", drip, Outcome::timedOut, 0, {} },
        { "over the cap", large, Outcome::tooLarge, 200, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.answer ("/x", c.answer);
        auto request = get (server.base() + "/x");
        // Shorter than the 3000 ms timeout from get(), so the deadline is what ends the silent and
        // the dripping case, while the answer that is 300 ms late still fits.
        request.deadlineMs = 1500;
        // 12096 bytes leave room for the 6016-byte JSON, so that only the last case meets its cap.
        request.maxBytes = 4096 + 8000;   // the cap case is 5000 bytes against a cap of 4000
        if (juce::String (c.what) == "over the cap")
            request.maxBytes = 4000;
        const auto started = now();
        const auto result = checkedfetch::fetch (request);
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.text(), c.text);
        // Every case ends near its deadline at the latest, never held by the server.
        EXPECT_LT (now() - started, (juce::uint32) (request.deadlineMs + 5000));
    }
}

TEST (CheckedFetch, RedirectsAreFollowedHereAndCheckedHopByHop)
{
    // Two listeners on the same address have different ports, which makes them different origins.
    zorvatest::LocalHttpServer server, other;
    Answer hop1, hop2, hop3, hop4, elsewhere;
    // The three hops use three forms of Location: a path, a full address and a bare name. The bare
    // "d" resolves against /c and gives /d.
    hop1.status = 307;
    hop1.location = "/b";
    hop2.status = 308;
    hop2.location = server.base() + "/c";
    hop3.status = 307;
    hop3.location = "d";
    hop4.status = 307;
    hop4.location = "/e";
    server.answer ("/a", hop1);
    server.answer ("/b", hop2);
    server.answer ("/c", hop3);
    server.answer ("/d", body ("landed"));

    // Same origin, same request: the body and the secret go along, three hops at most.
    auto request = get (server.base() + "/a");
    request.method = "POST";
    request.body.append ("{\"q\": 1}", 8);
    request.headers.set ("x-api-key", "k-123");
    // This list holds names only; the value itself is set in headers. Marking a header secret does
    // not keep it from following a redirect within its origin.
    request.secretHeaders.add ("x-api-key");
    request.redirects = checkedfetch::Redirects::sameOrigin;
    auto result = checkedfetch::fetch (request);
    EXPECT_EQ (result.outcome, Outcome::done);
    EXPECT_EQ (result.text(), "landed");
    EXPECT_EQ (result.redirects, 3);
    const auto seen = server.recorded();
    // The first request and three redirects: /a, /b, /c and /d.
    ASSERT_EQ (seen.size(), 4u);
    for (const auto& r : seen)
    {
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.bodyText(), "{\"q\": 1}");
        EXPECT_EQ (r.header ("x-api-key"), "k-123");
    }

    // A fourth is not followed: the 307 is the answer.
    server.answer ("/d", hop4);
    // The same request is used again, so nothing from the first call may count towards its hop
    // limit.
    result = checkedfetch::fetch (request);
    EXPECT_EQ (result.outcome, Outcome::done);
    EXPECT_EQ (result.status, 307);
    // Four from the first call and four from this one; a request for /e would make it nine.
    EXPECT_EQ (server.requestCount(), 8);

    // Another port is another origin: not followed, and that listener hears nothing.
    elsewhere.status = 307;
    elsewhere.location = other.base() + "/steal";
    server.answer ("/a", elsewhere);
    // The policy is still sameOrigin, so the 307 comes back as the answer and the body and key
    // stay with the first server.
    result = checkedfetch::fetch (request);
    EXPECT_EQ (result.status, 307);
    EXPECT_EQ (other.requestCount(), 0);

    // Any host for a GET: only User-Agent and Accept go to the other origin.
    auto plain = get (server.base() + "/a");
    plain.redirects = checkedfetch::Redirects::anyHost;
    plain.headers.set ("User-Agent", "Zorva Studio");
    plain.headers.set ("Accept", "application/json");
    // Deliberately not named in secretHeaders: it must be held back from another origin all the
    // same, because only chosen names are passed on there.
    plain.headers.set ("Authorization", "Bearer k-123");
    elsewhere.status = 302;
    server.answer ("/a", elsewhere);
    other.answer ("/steal", body ("there"));
    result = checkedfetch::fetch (plain);
    EXPECT_EQ (result.text(), "there");
    ASSERT_EQ (other.requestCount(), 1);
    const auto there = other.recorded()[0];
    EXPECT_EQ (there.header ("User-Agent"), "Zorva Studio");
    EXPECT_EQ (there.header ("Accept"), "application/json");
    EXPECT_FALSE (there.head.containsIgnoreCase ("Authorization"));
    // Looks for the value as well, in case it travelled under another header name.
    EXPECT_FALSE (there.head.contains ("k-123"));
}

TEST (CheckedFetch, RequestsAreRefusedBeforeAnyByteIsSent)
{
    zorvatest::LocalHttpServer server;
    server.answer ("/x", body ("{}"));
    // Each change puts one fault into a request that would otherwise succeed against the live
    // server, so the refusal comes from that fault.
    struct Case { const char* what; std::function<void (checkedfetch::Request&)> change; };
    const Case cases[] = {
        { "a line break in a header", [] (checkedfetch::Request& r) { r.headers.set ("x-api-key", "k\r\nX-Evil: 1"); } },
        { "a line feed alone", [] (checkedfetch::Request& r) { r.headers.set ("Authorization", "Bearer k\nX: 1"); } },
        { "a bad header name", [] (checkedfetch::Request& r) { r.headers.set ("X-Bad:\r\nX", "1"); } },
        { "another method", [] (checkedfetch::Request& r) { r.method = "DELETE"; } },
        { "plain http elsewhere", [] (checkedfetch::Request& r) { r.url = "http://example.net/x"; } },
        { "a user part", [&server] (checkedfetch::Request& r) { r.url = "http://user@127.0.0.1:" + juce::String (server.getPort()) + "/x"; } },
        { "a secret to the local network", [] (checkedfetch::Request& r)
          {
              r.url = "http://10.255.255.1/x";
              r.plainHttp = checkedfetch::PlainHttp::privateNetwork;
              r.headers.set ("Authorization", "Bearer k");
              r.secretHeaders.add ("Authorization");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto request = get (server.base() + "/x");
        c.change (request);
        const auto result = checkedfetch::fetch (request);
        EXPECT_EQ (result.outcome, Outcome::refused);
        EXPECT_EQ (result.status, 0);
    }
    // Counted after all the cases: a request that was sent and only then reported as refused would
    // show here.
    EXPECT_EQ (server.requestCount(), 0);

    // A secret to this computer over plain http is fine, and a body goes at once
    // (no "Expect: 100-continue" wait) and arrives byte for byte.
    auto request = get (server.base() + "/x");
    // Given in lower case and expected as POST on the wire, so the method is put in upper case
    // before it is sent.
    request.method = "post";
    request.headers.set ("Content-Type", "application/json");
    request.headers.set ("x-api-key", "k");
    request.secretHeaders.add ("x-api-key");
    const auto text = juce::String::fromUTF8 ("{\"t\": \"Xin ch\xc3\xa0o \xf0\x9f\x98\x80 ") + juce::String::repeatedString ("a", 3000) + "\"}";
    // The size has to be the UTF-8 byte count. The accented letter takes 2 bytes and the emoji 4,
    // so length() would cut off the end of the body.
    request.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_TRUE (checkedfetch::fetch (request).isSuccess());
    ASSERT_EQ (server.requestCount(), 1);
    const auto sent = server.recorded()[0];
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.body, request.body);
    EXPECT_EQ (sent.header ("Content-Type"), "application/json");
    EXPECT_FALSE (sent.head.containsIgnoreCase ("100-continue"));
}

TEST (CheckedFetch, CancelFromAnotherThreadEndsAWaitingCall)
{
    zorvatest::LocalHttpServer server;
    Answer stall;
    stall.silent = true;
    server.answer ("/x", stall);
    checkedfetch::Cancel cancel;
    auto request = get (server.base() + "/x");
    // Here 0 has to stand for no deadline: the call must still be waiting when the cancel comes,
    // and end as cancelled, not timedOut.
    request.deadlineMs = 0;
    request.timeoutMs = 60000;
    // Waits until the server has the request, so that the cancel meets a call already waiting for
    // its answer and not the check made before sending. If no request comes within 10 s it cancels
    // anyway, so the join below cannot hang on it.
    std::thread canceller ([&]
    {
        zorvatest::waitUntil ([&] { return server.requestCount() == 1; }, 10000);
        cancel.cancel();
    });
    const auto started = now();
    const auto result = checkedfetch::fetch (request, &cancel);
    canceller.join();
    EXPECT_EQ (result.outcome, Outcome::cancelled);
    EXPECT_EQ (result.status, 0);
    // Longer than the canceller's 10 s wait but far below the 60 s timeout, so a call that merely
    // timed out would fail here.
    EXPECT_LT (now() - started, 15000u);

    // A cancelled switch ends the next call at once, without a request; reset() rearms it.
    EXPECT_EQ (checkedfetch::fetch (request, &cancel).outcome, Outcome::cancelled);
    EXPECT_EQ (server.requestCount(), 1);
    cancel.reset();
    // The stalled answer has to be replaced first, or the rearmed call would wait out its 60 s
    // timeout.
    server.answer ("/x", body ("{}"));
    EXPECT_TRUE (checkedfetch::fetch (request, &cancel).isSuccess());
}

TEST (CheckedFetch, FileSinkKeepsOnlyWholeVerifiedFiles)
{
    zorvatest::ScratchFolder scratch;
    zorvatest::LocalHttpServer server (true);
    juce::MemoryBlock bytes;
    // Appends the lowest byte of i on a little-endian machine, so the contents run 0 to 255 over
    // and over for 300000 bytes.
    for (int i = 0; i < 300000; ++i)
        bytes.append (&i, 1);
    const auto digest = juce::SHA256 (bytes).toHexString();
    Answer whole;
    whole.body = bytes;
    server.answer ("/pack.zip", whole);
    const auto target = scratch.folder.getChildFile ("pack.zip");
    // The name the fetch writes under until the file is complete. The test depends on it to see
    // when writing has begun and that nothing stays behind.
    const auto part = scratch.folder.getChildFile ("pack.zip.part");
    auto leftovers = [&] { return scratch.folder.getNumberOfChildFiles (juce::File::findFiles); };

    auto request = get (server.base() + "/pack.zip");
    request.saveTo = target;
    request.expectedBytes = (juce::int64) bytes.getSize();
    // Given in upper case while the result is compared with the lower-case digest, so the check
    // must ignore case.
    request.expectedSha256 = digest.toUpperCase();
    juce::int64 lastProgress = 0;
    bool progressGrew = true;
    request.progress = [&] (juce::int64 got, juce::int64 total)
    {
        // The flag stays false after one bad call. Every report must be larger than the one before
        // and carry the full size as its total.
        progressGrew = progressGrew && got > lastProgress && total == (juce::int64) bytes.getSize();
        lastProgress = got;
    };
    auto result = checkedfetch::fetch (request);
    EXPECT_EQ (result.outcome, Outcome::done);
    EXPECT_EQ (result.sha256, digest);
    EXPECT_TRUE (progressGrew);
    EXPECT_EQ (lastProgress, (juce::int64) bytes.getSize());
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (target.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, bytes);
    EXPECT_FALSE (part.exists());

    // Each failure leaves the earlier file as it was and no part file.
    target.replaceWithText ("earlier");
    // Part of the body, then the server holds the connection open.
    Answer slow;
    // A third of the 300000 bytes announced, which gets the part file started but never completes
    // it.
    slow.body.append (bytes.getData(), 100000);
    slow.declaredLength = (juce::int64) bytes.getSize();
    slow.hang = true;
    Answer other;
    other.body = bytes;
    // Byte 5 held the value 5. The size stays right, so only the digest can tell this file from
    // the expected one.
    other.body[5] = 1;
    Answer missing = zorvatest::LocalHttpServer::text (404, "not here");
    struct Case { const char* what; Answer answer; Outcome outcome; };
    // A 404 ends as done because the server did answer, but its body goes to the result's text and
    // not to the target file. That row must stay last, since the checks after the loop read the
    // result it leaves.
    const Case cases[] = {
        { "cancelled half way", slow, Outcome::cancelled },
        { "another digest", other, Outcome::mismatch },
        { "not found", missing, Outcome::done },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.answer ("/pack.zip", c.answer);
        // A fresh switch for each case, because a cancelled one stays cancelled until reset() and
        // would end the next fetch before it began.
        checkedfetch::Cancel cancel;
        request.progress = nullptr;
        std::thread canceller;
        if (c.outcome == Outcome::cancelled)
            canceller = std::thread ([&]
            {
                // Cancelled while the part file is being written.
                zorvatest::waitUntil ([&] { return part.existsAsFile(); }, 10000);
                cancel.cancel();
            });
        result = checkedfetch::fetch (request, &cancel);
        // Only the first case starts a thread. It must be joined before the next pass, as
        // destroying a joinable std::thread ends the program.
        if (canceller.joinable())
            canceller.join();
        EXPECT_EQ (result.outcome, c.outcome);
        EXPECT_EQ (target.loadFileAsString(), "earlier");
        EXPECT_FALSE (part.exists());
        // The one file left is the target, so no temporary file under any other name remains
        // either.
        EXPECT_EQ (leftovers(), 1);
    }
    EXPECT_EQ (result.status, 404);
    EXPECT_EQ (result.text(), "not here");
}
