// Sending reports and samples to the tests' own HTTP server, and the remembered codes.
#include "SupportFixtures.h"
#include "support/FullStoredLedger.h"
#include "support/LocalHttpServer.h"

using zorvatest::LocalHttpServer;

namespace
{
// The tests' server answers by path, so replies for reports are set on this one; it is also the
// target a sent report is expected to have.
constexpr const char* reportPath = "/api/v1/support/report";

// Turns the callback into a return value by pumping until it has run. The callback writes to
// locals held by reference, so the wait has to come before the return. If the wait fails, the
// expectation is reported and the caller gets an untouched SendResult.
support::SendResult sendAndWait (const juce::String& text)
{
    support::SendResult got;
    bool done = false;
    support::sendAsync (text, [&] (support::SendResult r)
    {
        got = r;
        done = true;
    });
    EXPECT_TRUE (supporttest::pumpUntilSet (done));
    return got;
}

// The pair holds the callback's ok flag and error text. The sample name is fixed as "mix", which
// the request target checked further down relies on; tests that don't care about the code or token
// leave the defaults.
std::pair<bool, juce::String> uploadAndWait (const juce::File& file, const juce::String& code = "BL-7KQ2MX",
                                             const juce::String& token = "tok")
{
    std::pair<bool, juce::String> got;
    bool done = false;
    support::uploadSampleAsync (code, "mix", token, file, [&] (bool ok, juce::String error)
    {
        got = { ok, error };
        done = true;
    });
    EXPECT_TRUE (supporttest::pumpUntilSet (done));
    return got;
}

// Makes a file of exactly this many zero bytes. The name is the same each time, so a second call
// in one folder replaces the first file.
juce::File fileOfSize (const juce::File& folder, juce::int64 bytes)
{
    auto f = folder.getChildFile ("Mix.flac");
    juce::FileOutputStream out (f);
    // JUCE opens an existing file with the position at its end. Without going back to the start
    // and truncating, a second call would add to the earlier file instead of replacing it.
    out.setPosition (0);
    out.truncate();
    juce::MemoryBlock chunk (1 << 20, true);
    // The last chunk is cut to what is left: for 20971521 bytes, twenty chunks of 1048576 are
    // written, then 1 byte. That takes left below zero and ends the loop.
    for (juce::int64 left = bytes; left > 0; left -= (juce::int64) chunk.getSize())
        out.write (chunk.getData(), (size_t) juce::jmin (left, (juce::int64) chunk.getSize()));
    return f;
}
}

TEST (SupportSend, RepliesBecomeResults)
{
    // One reply from the server, then the fields the result must have after it.
    struct Case
    {
        int status;
        const char* body;
        bool ok;
        const char* code;
        const char* error;   // empty: not checked
        const char* token;
        bool duplicate, samples;
    };
    // A "message" in the reply is passed on as it stands, on success as well as on refusal.
    // Without one, a refusal puts the "error" word in the brackets, or the status if there is
    // none. The HTML 502 reads as an unreachable server, but a 200 holding a JSON array counts as
    // a refusal, since it has no "ok".
    const Case cases[] = {
        { 200, R"({"ok": true, "code": "BL-7KQ2MX", "upload_token": "t1", "samples": true})", true, "BL-7KQ2MX", "", "t1", false, true },
        { 200, R"({"ok": true, "code": "BL-7KQ2MX", "duplicate": true})", true, "BL-7KQ2MX", "", "", true, false },
        { 403, R"({"ok": false})", false, "", "The server refused the report (403)", "", false, false },
        { 400, R"({"ok": false, "error": "bad_schema"})", false, "", "The server refused the report (bad_schema)", "", false, false },
        { 200, R"({"ok": true, "code": "BL-7KQ2MX", "message": "Thanks, we are on it"})", true, "BL-7KQ2MX", "Thanks, we are on it", "", false, false },
        { 429, R"({"ok": false, "message": "Too many reports today"})", false, "", "Too many reports today", "", false, false },
        { 502, "<html>Bad gateway</html>", false, "", "Can't reach the server - please try again later", "", false, false },
        { 200, "[1, 2]", false, "", "The server refused the report (200)", "", false, false },
    };
    LocalHttpServer server;
    supporttest::FreshConfig config (server.base());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        // Setting the answer again replaces the one from the round before, so one server does for
        // all rows.
        server.answer (reportPath, c.status, c.body);
        const auto r = sendAndWait ("{\"schema\": \"x\"}");
        EXPECT_EQ (r.ok, c.ok);
        EXPECT_EQ (r.code, c.code);
        if (juce::String (c.error).isNotEmpty())
        {
            EXPECT_EQ (r.error, c.error);
        }
        EXPECT_EQ (r.uploadToken, c.token);
        EXPECT_EQ (r.duplicate, c.duplicate);
        EXPECT_EQ (r.samples, c.samples);
        // The status is handed on even when the body was not JSON, as in the 502 row.
        EXPECT_EQ (r.statusCode, c.status);
    }
}

TEST (SupportSend, TheBodyCarriesTheReportTextAsItWasBuilt)
{
    LocalHttpServer server;
    supporttest::FreshConfig config (server.base());
    server.answer (reportPath, 200, R"({"ok": true})");
    // The letters outside ASCII, the spacing and the 0.1 would show a report that had been parsed
    // and written out again.
    const auto text = juce::String::fromUTF8 (R"({"schema": "ZorvaStudio.SupportReport.v2", "user": {"description": "Tiếng rè"}, "n": 0.1})");
    // The text is put into the body unchanged, but only if it parses. Empty or broken text becomes
    // null, which keeps the body around it valid JSON.
    const struct { juce::String sent, body; } cases[] = {
        { text, "{\"report\": " + text + "}" },
        { "", "{\"report\": null}" },
        { "not json {", "{\"report\": null}" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        sendAndWait (c.sent);
        const auto requests = server.recorded();
        ASSERT_FALSE (requests.empty());
        // The server keeps the requests of earlier rounds too, so the last one belongs to this
        // case.
        const auto& r = requests.back();
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.target, reportPath);
        EXPECT_EQ (r.header ("Content-Type"), "application/json");
        EXPECT_EQ (r.bodyText(), c.body);
    }
}

TEST (SupportSend, WithoutAnApiBaseNothingConnects)
{
    LocalHttpServer server;
    supporttest::FreshConfig config;   // no "apiBase"
    const auto r = sendAndWait ("{}");
    EXPECT_FALSE (r.ok);
    // Zero stands for no HTTP status at all, as no request was made.
    EXPECT_EQ (r.statusCode, 0);
    EXPECT_EQ (r.error, "No support address is set on this computer");

    zorvatest::ScratchFolder folder;
    const auto upload = uploadAndWait (fileOfSize (folder.folder, 10));
    EXPECT_FALSE (upload.first);
    EXPECT_EQ (upload.second, "No support address is set on this computer");
    // The server was listening all along, so a count of zero covers both the report and the
    // upload.
    EXPECT_EQ (server.requestCount(), 0);
}

TEST (SupportSend, ARedirectToAnotherHostTakesNeitherReportNorToken)
{
    LocalHttpServer api, elsewhere;
    // This host would answer with success, so following the redirect would also show up as an ok
    // result.
    elsewhere.handle ([] (const juce::String&) { return LocalHttpServer::text (200, R"({"ok": true, "code": "BL-7KQ2MX"})"); });
    supporttest::FreshConfig config (api.base());
    api.handle ([&elsewhere] (const juce::String& path)
    {
        LocalHttpServer::Answer a;
        // A 307 asks for the same method and body to be sent again, so following it would hand
        // over the whole report, and the upload's token with the path.
        a.status = 307;
        a.location = elsewhere.base() + path;
        return a;
    });

    const auto r = sendAndWait ("{\"secret\": \"report\"}");
    EXPECT_FALSE (r.ok);
    zorvatest::ScratchFolder folder;
    const auto upload = uploadAndWait (fileOfSize (folder.folder, 100), "BL-7KQ2MX", "secret-token");
    EXPECT_FALSE (upload.first);
    EXPECT_EQ (upload.second, "The server refused the sample (307)");   // the redirect came back unfollowed
    EXPECT_EQ (elsewhere.requestCount(), 0);
    // One request for the report and one for the upload, neither tried again.
    EXPECT_EQ (api.requestCount(), 2);
}

TEST (SupportSend, ARedirectOnTheSameServerIsFollowed)
{
    LocalHttpServer api;
    supporttest::FreshConfig config (api.base());
    LocalHttpServer::Answer moved;
    moved.status = 307;
    moved.location = api.base() + "/v2/report";
    api.answer (reportPath, moved);
    api.answer ("/v2/report", 200, R"({"ok": true, "code": "BL-7KQ2MX"})");
    const auto r = sendAndWait ("{\"a\": 1}");
    EXPECT_TRUE (r.ok);
    // Stops the test here if the redirect was not followed, since the next line reads the second
    // request.
    ASSERT_EQ (api.requestCount(), 2);
    // The second request must carry the full body again, not just reach the new path.
    EXPECT_EQ (api.recorded()[1].bodyText(), "{\"report\": {\"a\": 1}}");
}

TEST (SupportSend, AHugeReplyAndASilentServerEndWithinTheBound)
{
    LocalHttpServer server (true);
    supporttest::FreshConfig config (server.base());
    // Both deadlines are cut to three seconds so that waiting for a server that never answers ends
    // soon.
    support::limits().reportDeadlineMs = 3000;
    support::limits().uploadDeadlineMs = 3000;

    LocalHttpServer::Answer huge;
    huge.status = 200;
    // Ten mebibytes of zeros under status 200: the size alone has to make the send fail.
    huge.body.setSize (10 * 1024 * 1024, true);
    LocalHttpServer::Answer silent;
    silent.silent = true;
    // An answer too long to take, and no answer at all, which is told as such.
    const std::pair<LocalHttpServer::Answer, juce::String> cases[] = {
        { huge, "Can't reach the server - please try again later" },
        { silent, "The Zorva server did not answer - try again later" },
    };
    for (const auto& [answer, error] : cases)
    {
        server.answer (reportPath, answer);
        const auto r = sendAndWait ("{}");
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, error);
    }
    // The upload goes to a different path from the report, so the silence is given by a handler
    // that ignores the path.
    server.handle ([silent] (const juce::String&) { return silent; });
    zorvatest::ScratchFolder folder;
    const auto upload = uploadAndWait (fileOfSize (folder.folder, 1000));
    EXPECT_FALSE (upload.first);
}

TEST (SupportSend, TheSampleGoesAsAPutWithItsCodeNameAndToken)
{
    LocalHttpServer server;
    supporttest::FreshConfig config (server.base());
    zorvatest::ScratchFolder folder;
    const auto file = fileOfSize (folder.folder, 3000);

    struct Case
    {
        int status;
        const char* body;
        bool ok;
        const char* error;
    };
    // Unlike a report, a successful upload drops the server's message: "Got it" gives an empty
    // error. A refusal shows the message, or else the status, even for the HTML 502.
    const Case cases[] = {
        { 200, R"({"ok": true})", true, "" },
        { 200, R"({"ok": true, "message": "Got it"})", true, "" },
        { 403, R"({"ok": false})", false, "The server refused the sample (403)" },
        { 409, R"({"ok": false, "message": "Code expired"})", false, "Code expired" },
        { 502, "<html>Bad gateway</html>", false, "The server refused the sample (502)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        server.handle ([&c] (const juce::String&) { return LocalHttpServer::text (c.status, c.body); });
        // The token has a space and an ampersand to test the escaping. They must arrive as %20 and
        // %26; a bare ampersand would end the token after "a b".
        const auto got = uploadAndWait (file, "BL-7KQ2MX", "a b&c");
        EXPECT_EQ (got.first, c.ok);
        EXPECT_EQ (got.second, c.error);
    }
    const auto r = server.recorded().back();
    EXPECT_EQ (r.method, "PUT");
    EXPECT_EQ (r.target, "/api/v1/support/sample?code=BL-7KQ2MX&name=mix&token=a%20b%26c");
    EXPECT_EQ (r.header ("Content-Type"), "audio/flac");
    EXPECT_EQ (r.body.getSize(), (size_t) 3000);
}

TEST (SupportSend, SampleFilesUpToTwentyMebibytesAreSent)
{
    LocalHttpServer server;
    supporttest::FreshConfig config (server.base());
    server.handle ([] (const juce::String&) { return LocalHttpServer::text (200, R"({"ok": true})"); });
    zorvatest::ScratchFolder folder;

    // Exactly 20 * 1024 * 1024 bytes, the largest size still sent.
    const auto whole = fileOfSize (folder.folder, 20971520);
    juce::MemoryBlock bytes;
    whole.loadFileAsData (bytes);
    // An all-zero file would match any zero-filled buffer of the same length, so one byte is
    // changed to make the comparison below mean something.
    static_cast<char*> (bytes.getData())[12345] = 7;   // not all zeros
    whole.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (uploadAndWait (whole).first);
    EXPECT_EQ (server.recorded().back().body, bytes);

    // One byte over the limit, written over the same file.
    const auto tooLarge = uploadAndWait (fileOfSize (folder.folder, 20971521));
    EXPECT_FALSE (tooLarge.first);
    EXPECT_EQ (tooLarge.second, "The sample is too large to send. Please record a shorter one");
    const auto missing = uploadAndWait (folder.folder.getChildFile ("gone.flac"));
    EXPECT_EQ (missing.second, "The sample file could not be read");
    // Only the first upload reached the server; the large and the missing file were turned away
    // before any request.
    EXPECT_EQ (server.requestCount(), 1);
}

TEST (SupportCodes, FiveCodesNewestFirstWithTokensFreshForUnderTwentyFourHours)
{
    supporttest::FreshConfig config;
    const juce::int64 now = 1760000000000;
    const juce::int64 minute = 60000, hour = 60 * minute;

    // The times run from six hours ago for BL-CODE0 to one hour ago for BL-CODE5. With room for
    // five, the sixth call pushes BL-CODE0 out.
    for (int i = 0; i < 6; ++i)
        support::rememberCode ({ "BL-CODE" + juce::String (i), "token" + juce::String (i), now - (6 - i) * hour });
    auto codes = support::recentCodes();
    ASSERT_EQ (codes.size(), 5u);
    EXPECT_EQ (codes.front().code, "BL-CODE5");
    EXPECT_EQ (codes.back().code, "BL-CODE1");   // the oldest one went

    // Remembering a known code again moves it to the front with its new token instead of adding a
    // second entry, so the count stays at five.
    support::rememberCode ({ "BL-CODE2", "fresh", now });
    codes = support::recentCodes();
    ASSERT_EQ (codes.size(), 5u);
    EXPECT_EQ (codes.front().code, "BL-CODE2");
    EXPECT_EQ (codes.front().token, "fresh");

    // The list goes by when a code was remembered, not by its time: these two are older than the
    // others yet push them out. A token is still given at 23 hours 54 minutes and no longer at 23
    // hours 55.
    support::rememberCode ({ "BL-OLD54", "t54", now - 23 * hour - 54 * minute });
    support::rememberCode ({ "BL-OLD55", "t55", now - 23 * hour - 55 * minute });
    support::rememberCode ({ "BL-LATER", "tl", now + hour });
    EXPECT_EQ (support::tokenFor ("BL-OLD54", now), "t54");
    EXPECT_EQ (support::tokenFor ("BL-OLD55", now), "");
    EXPECT_EQ (support::tokenFor ("BL-LATER", now), "tl");   // a time in the future counts as fresh
    // An unknown code gives the same empty string as an expired token.
    EXPECT_EQ (support::tokenFor ("BL-NEVER", now), "");

    // Stored as one line of JSON.
    const auto stored = sharedsettings::getValue ("supportCodes");
    EXPECT_FALSE (stored.containsChar ('\n'));
    EXPECT_TRUE (stored.startsWith ("[{\"code\": \"BL-LATER\", \"token\": \"tl\", \"at\": "));
}

TEST (SupportCodes, ABadStoredValueGivesNoCodesAndIsReplaced)
{
    supporttest::FreshConfig config;
    // Text that is not JSON, an object where a list is expected, and very deep nesting all read as
    // no codes.
    for (const char* bad : { "not json", "{\"code\": \"BL-7KQ2MX\"}", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]" })
    {
        SCOPED_TRACE (bad);
        sharedsettings::setValue ("supportCodes", bad);
        EXPECT_TRUE (support::recentCodes().empty());
        EXPECT_EQ (support::tokenFor ("BL-7KQ2MX"), "");
    }
    // In a real list, odd entries are kept with defaults: the number 1 becomes an entry with an
    // empty code, and a missing time becomes 0.
    sharedsettings::setValue ("supportCodes", "[1, {\"code\": \"BL-7KQ2MX\"}]");
    const auto codes = support::recentCodes();
    ASSERT_EQ (codes.size(), 2u);
    EXPECT_EQ (codes[0].code, "");
    EXPECT_EQ (codes[1].code, "BL-7KQ2MX");
    EXPECT_EQ (codes[1].at, 0);

    sharedsettings::setValue ("supportCodes", "not json");
    support::rememberCode ({ "BL-7KQ2MX", "t", 5 });
    EXPECT_EQ (support::recentCodes().size(), 1u);
}

// Stored codes that cannot be read for now (too many names read lately) are not a bad
// value: a new code is not put in their place.
TEST (SupportCodes, CodesRefusedForNowAreNotReplaced)
{
    supporttest::FreshConfig config;
    const juce::String stored (R"([{"code": "BL-7KQ2MX", "token": "t", "at": 5, "fromAnotherVersion": 1}])");
    sharedsettings::setValue ("supportCodes", stored);
    // Comes after the value is stored and before the new code, so that rememberCode is what meets
    // the refusal.
    zorvatest::fillStoredNames();
    support::rememberCode ({ "BL-NEW", "n", 6 });
    // The whole string is compared, so even writing the same code back without its extra field
    // would show.
    EXPECT_EQ (sharedsettings::open()->getValue ("supportCodes"), stored);
}

TEST (SupportCodes, TheApplicationsOwnCopyKeepsTheCodes)
{
    supporttest::FreshConfig config;
    auto app = sharedsettings::open();
    // A plain pointer; app still owns the settings object.
    sharedsettings::appCopy() = app.get();
    support::rememberCode ({ "BL-7KQ2MX", "t", 5 });
    EXPECT_TRUE (app->getValue ("supportCodes").contains ("BL-7KQ2MX"));
    app->save();   // the application's own save must not undo it
    // Cleared before app is destroyed, so the shared pointer never refers to a deleted object. The
    // count below is then read without the application's copy.
    sharedsettings::appCopy() = nullptr;
    app.reset();
    EXPECT_EQ (support::recentCodes().size(), 1u);
}
