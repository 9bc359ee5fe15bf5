// The support page with a host the test watches, its sends going to the tests' own
// HTTP server: the form, the countdown, the uploads, the data view, the layout.
#include "EqFixture.h"
#include "SupportFixtures.h"
#include "pages/SupportReportPage.h"
#include "support/LocalHttpServer.h"
#include "ui/ModernLookAndFeel.h"

using zorvatest::LocalHttpServer;
using State = support::SupportSample::State;

namespace
{
// What the page asked of its host.
struct Spy
{
    // Counts calls of buildJson, so a test can show that a refused press never got as far as
    // building a report.
    int builds = 0;
    // This and the next two fields hold the arguments of the latest buildJson call only; each
    // build overwrites them, so read them right after the press they belong to.
    support::UserInput input;
    bool include = false;
    juce::var sample;
    bool lastTake = false;
    juce::StringArray copied;
    int sent = 0;
    // A test may swap this to change what the host returns. The description goes through
    // JSON::toString because it is typed text and may hold quotes or line breaks; the category is
    // pasted in as it is.
    std::function<juce::String (const support::UserInput&)> text = [] (const support::UserInput& in)
    {
        return "{\"schema\": \"ZorvaStudio.SupportReport.v2\", \"user\": {\"category\": \"" + in.category + "\", \"description\": "
               + juce::JSON::toString (in.description) + "}}";
    };

    // The callbacks capture this Spy by address, so it has to outlive each page built with the
    // host it returns.
    SupportReportPage::Host host()
    {
        SupportReportPage::Host h;
        h.buildJson = [this] (const support::UserInput& in, bool includeLastTake, const juce::var& s)
        {
            ++builds;
            input = in;
            include = includeLastTake;
            sample = s;
            return text (in);
        };
        // Reads the flag at the time of the call, so a test can take the recent take away after
        // the page was built.
        h.hasLastTake = [this] { return lastTake; };
        h.copyText = [this] (const juce::String& t) { copied.add (t); };
        h.onSent = [this] (const support::SendResult&) { ++sent; };
        return h;
    }
};

// Milliseconds, moved by hand only, so that countdowns need no real waiting. It is shared by the
// tests here, so a test that moves it puts it back.
juce::int64 testNow = 1760000000000;
juce::int64 testClock() { return testNow; }

// A page on the real processor, English texts, the settings and the clock of the test.
struct PageRig
{
    // The config is built before the rig, so the language, the API base and the empty settings
    // folder are in place before the processor and the page exist.
    explicit PageRig (const juce::String& apiBase = {}, double rate = 48000.0)
        : config (apiBase), rig (rate)
    {
        // Both are static and outlast a page. They are set before the page is constructed, so that
        // it starts on the test's clock and without a countdown left by an earlier send.
        SupportReportPage::clockForTests = testClock;
        SupportReportPage::lastSentMs = 0;
        page = std::make_unique<SupportReportPage> (laf, rig.processor, spy.host());
    }
    ~PageRig()
    {
        // The page goes first, while the test's clock is still installed. If a test has already
        // reset it, this does nothing.
        page.reset();
        SupportReportPage::clockForTests = nullptr;
        SupportReportPage::lastSentMs = 0;
    }

    // Finds the zone in the page's own list and releases the mouse at its centre, so it follows
    // the layout wherever the zone lies. As used here, kind 0 is a category, 1 a place where the
    // problem is heard, 2 the last recording box and 3 the data view's toggle.
    void clickZone (int kind, int index = 0)
    {
        for (const auto& hot : page->hots)
            if (hot.kind == kind && hot.index == index)
            {
                // The click can lay the page out again and so change the list being walked;
                // returning at once keeps the loop from touching it afterwards.
                page->mouseUp (eqtest::eventAt (*page, hot.area.getCentre().toFloat()));
                return;
            }
        ADD_FAILURE() << "no zone of kind " << kind << " index " << index;
    }

    // Records a short ready sample.
    void recordSample (double seconds = 1.0)
    {
        // Audio must have run before the stop, and ready comes only through the message loop,
        // hence the pumping. A failed ASSERT here leaves this helper but not the calling test.
        juce::String error;
        ASSERT_TRUE (page->getSample().start (error)) << error;
        rig.play (seconds);
        page->getSample().stop();
        ASSERT_TRUE (zorvatest::pumpUntil ([this] { return page->getSample().state == State::ready; }, 30000));
    }

    // Kind 2 goes with success and 3 with a request or a failure. A kind left by an earlier
    // message satisfies the wait too, so a second send needs a check of the text as well.
    bool waitForMessageKind (int kind)
    {
        return zorvatest::pumpUntil ([this, kind] { return page->messageKind == kind; }, 20000);
    }

    // The order matters: members are destroyed from the last to the first, so the page goes before
    // the spy, look and processor it uses, and the settings folder goes last.
    supporttest::FreshConfig config;
    supporttest::Rig rig;
    ModernLookAndFeel laf;
    Spy spy;
    std::unique_ptr<SupportReportPage> page;
};

// Optional fields are left out rather than sent as false or empty. For example, okReply (false,
// "tok", true) gives ok, code, upload_token "tok" and duplicate, with no samples field.
juce::String okReply (bool samples = false, const char* token = "", bool duplicate = false)
{
    return juce::String (R"({"ok": true, "code": "BL-7KQ2MX")") + (samples ? R"(, "samples": true)" : "")
           + (juce::String (token).isNotEmpty() ? R"(, "upload_token": ")" + juce::String (token) + "\"" : "")
           + (duplicate ? R"(, "duplicate": true)" : "") + "}";
}
}

// Both ways out ask for the category before they build anything, which is why the build count has
// to stay 0.
TEST (SupportReportPage, WithoutACategorySendAndCopyOnlyAsk)
{
    PageRig r;
    r.page->copyDataButton.triggerClick();
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // seen; the direct call to send() below needs no pumping.
    zorvatest::pumpMessages (50);
    EXPECT_EQ (r.page->messageKind, 3);
    EXPECT_EQ (r.page->message, "Please pick what kind of problem it is");
    r.page->send();
    EXPECT_EQ (r.page->message, "Please pick what kind of problem it is");
    EXPECT_TRUE (r.spy.copied.isEmpty());
    EXPECT_EQ (r.spy.builds, 0);

    r.clickZone (0, 1);   // "Delay"
    EXPECT_EQ (r.page->categoryIndex, 1);
    EXPECT_EQ (r.page->message, "");
    r.clickZone (0, 1);   // choosing it again keeps it
    EXPECT_EQ (r.page->categoryIndex, 1);
}

TEST (SupportReportPage, CopyDataCopiesExactlyTheBuiltTextAndShowsIt)
{
    PageRig r;
    r.clickZone (0, 0);
    r.clickZone (1, 2);
    r.clickZone (1, 0);
    r.clickZone (3);   // show the data
    r.page->descriptionEditor.setText (juce::String::fromUTF8 ("Tiếng rè khi hát"), true);
    r.page->copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    ASSERT_EQ (r.spy.copied.size(), 1);
    EXPECT_EQ (r.spy.copied[0], r.spy.text (r.spy.input));
    EXPECT_EQ (r.spy.input.category, "audio_glitch");
    EXPECT_EQ (r.spy.input.heardWhere, juce::StringArray ({ "headphones", "recording" }));
    EXPECT_EQ (r.spy.input.description, juce::String::fromUTF8 ("Tiếng rè khi hát"));
    // Both texts are parsed and written again, so the view may use other spacing than the copied
    // text while the values and their order still have to match.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (r.page->previewEditor.getText())), juce::JSON::toString (juce::JSON::parse (r.spy.copied[0])));
    EXPECT_EQ (r.page->messageKind, 2);
    EXPECT_EQ (r.page->message, "Copied. Paste it into the chat with Zorva support (Zalo, Messenger, email)");

    r.spy.text = [] (const support::UserInput&) { return juce::String(); };   // a host that has gone
    r.page->copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_EQ (r.spy.copied[1], "");
    EXPECT_EQ (r.page->messageKind, 2);
}

TEST (SupportReportPage, TheDataViewFollowsTypingOnceItPauses)
{
    PageRig r;
    r.clickZone (0, 0);
    r.clickZone (3);
    EXPECT_TRUE (r.page->previewEditor.isVisible());
    r.page->descriptionEditor.setText ("pops", true);
    // No message is pumped between the edit and this check, so the view still shows the text from
    // before the edit.
    EXPECT_FALSE (r.page->previewEditor.getText().contains ("pops"));   // not at every key
    // The 20 seconds are only an upper bound for a slow machine, not the length of the pause.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return r.page->previewEditor.getText().contains ("pops"); }, 20000));
}

TEST (SupportReportPage, AfterALateEditTheServerGetsExactlyThePreview)
{
    LocalHttpServer server;
    PageRig r (server.base());
    server.answer ("/api/v1/support/report", 200, okReply());
    r.clickZone (0, 2);
    r.clickZone (3);
    r.page->descriptionEditor.setText (juce::String::fromUTF8 ("nhạc bị rè"), true);
    r.page->send();   // at once, before the view would refresh
    ASSERT_TRUE (r.waitForMessageKind (2));
    // The server receives the report wrapped in an object under "report", so only that part is
    // compared with the view.
    const auto body = juce::JSON::parse (server.recorded().back().bodyText());
    EXPECT_EQ (juce::JSON::toString (body["report"]), juce::JSON::toString (juce::JSON::parse (r.page->previewEditor.getText())));
    // Without this check the comparison above would also pass if the view and the request both
    // held the text from before the edit.
    EXPECT_EQ (body["report"]["user"]["description"].toString(), juce::String::fromUTF8 ("nhạc bị rè"));
}

TEST (SupportReportPage, ASendShowsTheCodeRemembersItAndCountsDown)
{
    LocalHttpServer server;
    PageRig r (server.base());
    server.answer ("/api/v1/support/report", 200, okReply (false, "tok", true));
    r.clickZone (0, 0);
    r.page->send();
    // The message and the disabled button are set inside send() itself; the reply can only arrive
    // once messages are pumped.
    EXPECT_EQ (r.page->message, "Sending...");
    EXPECT_FALSE (r.page->sendButton.isEnabled());
    ASSERT_TRUE (r.waitForMessageKind (2));
    EXPECT_EQ (r.page->sentCode, "BL-7KQ2MX");
    EXPECT_TRUE (r.page->sentDuplicate);
    EXPECT_TRUE (r.page->codeNote().startsWith ("This is the same report you sent a few minutes ago"));
    EXPECT_EQ (r.spy.sent, 1);
    EXPECT_EQ (SupportReportPage::lastSentMs, testNow);
    ASSERT_EQ (support::recentCodes().size(), 1u);
    // The token is kept with the code because a sample sent later for that code needs it.
    EXPECT_EQ (support::recentCodes()[0].token, "tok");
    EXPECT_TRUE (r.page->copyCodeButton.isVisible());
    r.page->copyCodeButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_EQ (r.spy.copied[r.spy.copied.size() - 1], "BL-7KQ2MX");
    EXPECT_EQ (r.page->message, "Code copied");

    const auto sentAt = testNow;
    // What is left of the 60 s is rounded up to whole seconds: after 500 ms, 59500 ms remain and
    // show as 60; after 59500 ms, 500 ms remain and show as 1; at 60000 ms nothing remains and the
    // button opens.
    const struct { juce::int64 after; const char* label; bool enabled; } ticks[] = {
        { 500, "Send to support (60 s)", false },
        { 59500, "Send to support (1 s)", false },
        { 60000, "Send to support", true },
    };
    for (const auto& t : ticks)
    {
        // Each step is measured from the send, not from the previous step, and the tick is called
        // directly, so the minute passes at once.
        testNow = sentAt + t.after;
        r.page->timerCallback();
        EXPECT_EQ (r.page->sendButton.getButtonText(), t.label);
        EXPECT_EQ (r.page->sendButton.isEnabled(), t.enabled);
    }

    // A page opened 30 s after the send takes up the countdown at its first tick.
    testNow = sentAt + 30000;
    // The new page shares no object state with the first one's countdown; it learns of the send
    // from the static lastSentMs. Until its first tick it shows the plain label.
    SupportReportPage second (r.laf, r.rig.processor, r.spy.host());
    EXPECT_EQ (second.sendButton.getButtonText(), "Send to support");
    testNow += 1000;
    second.timerCallback();
    // 31 s have passed since the send by now, which leaves 60 - 31 = 29.
    EXPECT_EQ (second.sendButton.getButtonText(), "Send to support (29 s)");
    EXPECT_FALSE (second.sendButton.isEnabled());
    // Later tests read the same variable, so it goes back to its starting value.
    testNow = 1760000000000;
}

TEST (SupportReportPage, AFailedSendSaysHowToSendItByHand)
{
    PageRig r;   // no support address at all
    r.clickZone (0, 0);
    r.page->send();
    ASSERT_TRUE (r.waitForMessageKind (3));
    EXPECT_EQ (r.page->message, "No support address is set on this computer. You can press Copy data and send it to Zorva support yourself");
    // A failed send starts no countdown, so the user can try again at once.
    EXPECT_TRUE (r.page->sendButton.isEnabled());
    EXPECT_TRUE (r.page->sentCode.isEmpty());

    LocalHttpServer server;
    // The address is set while the page is open, and the next send has to use it without the page
    // being rebuilt.
    sharedsettings::setValue (makersettings::apiBaseKey, server.base());
    // A gateway error with an HTML body holds no JSON reply to read; the user is told that the
    // server can't be reached, not shown the body.
    server.answer ("/api/v1/support/report", 502, "<html>down</html>");
    r.page->send();
    // The first failure also gave kind 3, so the wait looks at the start of the text to be sure it
    // sees the second one.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return r.page->messageKind == 3 && r.page->message.startsWith ("Can't"); }, 20000));
    EXPECT_EQ (r.page->message, "Can't reach the server - please try again later. You can press Copy data and send it to Zorva support yourself");
}

TEST (SupportReportPage, BothSampleFilesUploadWithTheNewCodeAndAFailureKeepsTheSample)
{
    // The handler reads this through a reference while the test changes it, hence the atomic.
    // Declared before the server, it also outlives the handler.
    std::atomic<bool> dryFails { true };
    LocalHttpServer server (true);
    PageRig r (server.base());
    // The report's reply takes samples and gives a token, which makes the page go on to the
    // uploads. Of the two files only "dry" is refused at first.
    server.handle ([&] (const juce::String& path)
    {
        if (path.startsWith ("/api/v1/support/report"))
            return LocalHttpServer::text (200, okReply (true, "upl"));
        if (path.contains ("name=dry") && dryFails.load())
            return LocalHttpServer::text (500, R"({"ok": false})");
        return LocalHttpServer::text (200, R"({"ok": true})");
    });
    r.recordSample();
    r.clickZone (0, 0);

    r.page->send();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return r.page->sampleStatus.startsWith ("The server refused"); }, 20000)) << r.page->sampleStatus;
    // One refused file is enough to fail the whole sample: although "mix" got its 200, the sample
    // stays ready and can be sent again.
    EXPECT_EQ (r.page->sampleStatus, "The server refused the sample (500)");
    EXPECT_EQ (r.page->getSample().state, State::ready);
    EXPECT_TRUE (r.page->sendSampleButton.isEnabled());
    EXPECT_TRUE (r.spy.sample.isObject());   // the report described the sample
    // Exactly two uploads means that each file was tried once: the refusal of one did not hold
    // back the other, and nothing was repeated by itself.
    int uploads = 0;
    for (const auto& q : server.recorded())
        if (q.target.startsWith ("/api/v1/support/sample?code=BL-7KQ2MX&name="))
        {
            ++uploads;
            EXPECT_TRUE (q.target.endsWith ("&token=upl"));
        }
    EXPECT_EQ (uploads, 2);

    dryFails = false;
    // Uploads again under the same code and token, without a second report. Once both files are
    // accepted the sample is dropped and the start button returns.
    r.page->uploadSamples ("BL-7KQ2MX", "upl");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return r.page->sampleStatus.startsWith ("Sample sent"); }, 20000)) << r.page->sampleStatus;
    EXPECT_EQ (r.page->sampleStatus, "Sample sent with code BL-7KQ2MX");
    EXPECT_EQ (r.page->getSample().state, State::idle);
    EXPECT_TRUE (r.page->startButton.isVisible());
}

TEST (SupportReportPage, AServerThatTakesNoSamplesKeepsTheSample)
{
    LocalHttpServer server;
    PageRig r (server.base());
    // The reply carries a token but no samples field, so this shows that the token alone does not
    // start an upload.
    server.answer ("/api/v1/support/report", 200, okReply (false, "upl"));
    r.recordSample();
    r.clickZone (0, 0);
    r.page->send();
    ASSERT_TRUE (r.waitForMessageKind (2));
    EXPECT_EQ (r.page->sampleStatus, "The server does not take audio samples yet. The report itself was sent");
    EXPECT_EQ (r.page->getSample().state, State::ready);
    // One request is the report itself; no upload was even attempted.
    EXPECT_EQ (server.requestCount(), 1);
}

TEST (SupportReportPage, OpenedForACodeItAsksForASampleForThatCode)
{
    LocalHttpServer server;
    PageRig r (server.base());
    server.handle ([] (const juce::String&) { return LocalHttpServer::text (200, R"({"ok": true})"); });
    // Writing the field lays nothing out, so resized() is called by hand to bring the page in line
    // with the code.
    r.page->requestedCode = "BL-7KQ2MX";
    r.page->resized();
    EXPECT_TRUE (r.page->sampleSteps().startsWith ("Zorva support asked for a sample for code BL-7KQ2MX."));

    r.recordSample();
    std::vector<juce::Component*> shown;
    for (auto* b : { &r.page->sendSampleButton, &r.page->recordAgainButton, &r.page->deleteSampleButton })
        EXPECT_TRUE (b->isVisible());
    EXPECT_LT (r.page->sendSampleButton.getX(), r.page->recordAgainButton.getX());
    EXPECT_LT (r.page->recordAgainButton.getX(), r.page->deleteSampleButton.getX());
    EXPECT_FALSE (r.page->startButton.isVisible());

    r.clickZone (0, 0);
    r.page->copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_TRUE (r.spy.sample.isVoid());   // no sample description for a code

    // Without a remembered, fresh code the sample cannot go.
    r.page->sendSampleButton.triggerClick();
    zorvatest::pumpMessages (50);
    // Nothing has been remembered for this code yet, so there is no token to upload with, and the
    // user is sent to a new report instead.
    EXPECT_EQ (r.page->message, "This code is too old to add a sample. Please send a new report with the sample");

    // The entry is an hour old by the test's clock, which still counts as fresh enough to add a
    // sample.
    support::rememberCode ({ "BL-7KQ2MX", "tok", testNow - 3600000 });
    r.page->sendSampleButton.triggerClick();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return r.page->sampleStatus.startsWith ("Sample sent"); }, 20000)) << r.page->sampleStatus;
    // A successful upload settles the request: the code is cleared and the steps go back to their
    // general wording.
    EXPECT_TRUE (r.page->requestedCode.isEmpty());
    EXPECT_TRUE (r.page->sampleSteps().startsWith ("Optional."));
}

TEST (SupportReportPage, WhileTheSampleRecordsSendWaitsButCopyGoesWithoutIt)
{
    PageRig r;
    r.clickZone (0, 0);
    juce::String error;
    ASSERT_TRUE (r.page->getSample().start (error));
    // Nothing is pumped after start(), so the page must have been told of the change within that
    // call.
    EXPECT_TRUE (r.page->stopButton.isVisible());
    r.page->send();
    EXPECT_EQ (r.page->message, "Wait for the sample to finish, or delete it");
    r.page->copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_EQ (r.spy.copied.size(), 1);
    // An unfinished sample has no files to describe; the report is still copied, just without one.
    EXPECT_TRUE (r.spy.sample.isVoid());
    // No block has run through the processor, so the length is still 0.0: it counts recorded
    // audio, not time on the clock.
    EXPECT_TRUE (r.page->sampleLine().startsWith ("Recording 0.0 / 30 s"));
    r.page->stopButton.triggerClick();
}

TEST (SupportReportPage, ClosedDuringASendTheLateResultIsDropped)
{
    LocalHttpServer server;
    PageRig r (server.base());
    auto late = LocalHttpServer::text (200, okReply());
    // Holds the reply back long enough for the page to be destroyed before it arrives.
    late.delayMs = 1500;
    server.answer ("/api/v1/support/report", late);
    r.clickZone (0, 0);
    r.page->send();
    r.page.reset();
    // Makes sure that the request really reached the server; otherwise the checks below would pass
    // simply because nothing was sent.
    zorvatest::waitUntil ([&] { return server.requestCount() == 1; }, 10000);
    // Twice the reply's delay, so the late result has time to come through the message loop and be
    // dropped there.
    zorvatest::pumpMessages (3000);
    EXPECT_TRUE (support::recentCodes().empty());
    EXPECT_EQ (SupportReportPage::lastSentMs, 0);
    EXPECT_EQ (r.spy.sent, 0);
}

TEST (SupportReportPage, TheSampleRowStatesItsLimitAndSaysWhenAPlugInRecords)
{
    // The limit depends on the processor's rate, so each case needs a rig of its own: 30 s at 48
    // kHz, 18 s at 192 kHz.
    for (const auto& [rate, limit] : { std::make_pair (48000.0, 30), std::make_pair (192000.0, 18) })
    {
        PageRig r ({}, rate);
        EXPECT_TRUE (r.page->sampleSteps().contains ("It stops by itself at " + juce::String (limit) + " seconds.")) << rate;
        EXPECT_FALSE (r.page->sampleSteps().contains ("In a DAW"));
    }
    // JUCE takes a process without this function for a plug-in, so clearing it makes the page
    // believe it runs in a DAW. It is global to the process, so the old value is kept and put
    // back.
    const auto application = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = nullptr;
    {
        // The inner block ends this rig before the function is restored, so the page spends its
        // whole life as a plug-in's page.
        PageRig r;
        EXPECT_TRUE (r.page->sampleSteps().contains ("\nIn a DAW: keep the track's input monitoring on"));
    }
    juce::JUCEApplicationBase::createInstance = application;
}

TEST (SupportReportPage, TheDescriptionKeepsTwoThousandCharacters)
{
    PageRig r;
    // Typing and pasting take this path in a JUCE TextEditor, and an input filter applies on it.
    // Text that is too long is cut to the limit, not refused as a whole.
    r.page->descriptionEditor.insertTextAtCaret (juce::String::repeatedString ("a", 2500));
    EXPECT_EQ (r.page->descriptionEditor.getText().length(), 2000);
}

TEST (SupportReportPage, TheLastRecordingBoxOnlyWithARecentTake)
{
    PageRig r;
    bool box = false;
    for (const auto& hot : r.page->hots)
        box = box || hot.kind == 2;
    EXPECT_FALSE (box);
    EXPECT_FALSE (r.page->includeLastTake);

    r.spy.lastTake = true;
    // The box is ticked by default only if the host has a take when the page is built, so a second
    // page is needed after the flag changes.
    SupportReportPage page (r.laf, r.rig.processor, r.spy.host());
    EXPECT_TRUE (page.includeLastTake);
    // Set directly, since clickZone only reaches the rig's own page; without a category the copy
    // would just ask for one.
    page.categoryIndex = 0;
    page.copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_TRUE (r.spy.include);
    // The host is asked again at the press, so a box ticked earlier does not promise a take that
    // no longer exists.
    r.spy.lastTake = false;   // gone since: not included
    page.copyDataButton.triggerClick();
    zorvatest::pumpMessages (50);
    EXPECT_FALSE (r.spy.include);
}

TEST (SupportReportPageLayout, ColumnsRowsAndTheSendRow)
{
    PageRig r ("http://127.0.0.1:9");
    ASSERT_FALSE (r.page->unsendable);
    auto& page = *r.page;
    // 620 is the narrowest width with two columns: labels take 200 and a gap 16, so fields start
    // at 216 and keep 620 - 216 = 404.
    page.setSize (620, page.getHeight());
    EXPECT_EQ (page.descriptionEditor.getX(), 216);
    EXPECT_EQ (page.descriptionEditor.getWidth(), 404);
    EXPECT_EQ (page.labels[0].area.getWidth(), 200);
    // One pixel less and the fields go under their labels at full width.
    page.setSize (619, page.getHeight());
    EXPECT_EQ (page.descriptionEditor.getX(), 0);
    EXPECT_EQ (page.descriptionEditor.getWidth(), 619);
    EXPECT_GT (page.descriptionEditor.getY(), page.labels[2].area.getBottom());

    // The data row: 28 high hidden, 294 shown, the view 34 below its top.
    page.setSize (900, page.getHeight());
    const int hidden = page.getHeight();
    r.clickZone (3);
    // The page sets its own height: opening the row adds 294 - 28 = 266. The 294 are the 34 above
    // the view plus its 260.
    EXPECT_EQ (page.getHeight(), hidden + 294 - 28);
    // The toggle is the last zone in the list. The reference is used only before the next click,
    // which lays the page out again.
    const auto& toggle = page.hots.back();
    EXPECT_EQ (page.previewEditor.getY(), toggle.area.getY() + 34);
    EXPECT_EQ (page.previewEditor.getHeight(), 260);
    r.clickZone (3);

    // No message and no code: the page ends 10 below "Copy data", plus 8.
    EXPECT_EQ (page.getHeight(), page.copyDataButton.getBottom() + 10 + 8);
    EXPECT_EQ (page.copyDataButton.getY(), page.sendButton.getY());

    // Without a recent take the sample row follows the description row.
    EXPECT_EQ (page.labels[3].title, "Audio sample");

    // A send button too wide for a field beside "Copy data" moves it under.
    page.setSize (300, page.getHeight());
    page.sendButton.setButtonText (juce::String::repeatedString ("Send to support ", 4));
    // A new button text does not change the page's size, so the layout has to be asked for.
    page.resized();
    EXPECT_EQ (page.copyDataButton.getX(), page.sendButton.getX());
    EXPECT_EQ (page.copyDataButton.getY(), page.sendButton.getY() + 42);
}

// Under the note that nothing can be sent from this copy, copying the data is the main
// and only way to support; once an address is set, sending is again.
TEST (SupportReportPageLayout, WithoutAnAddressCopyDataIsTheMainButton)
{
    PageRig r;   // no support address at all
    auto& page = *r.page;
    page.setSize (900, page.getHeight());
    ASSERT_TRUE (page.unsendable);
    EXPECT_FALSE (page.sendButton.isVisible());
    ASSERT_TRUE (page.copyDataButton.isVisible());
    EXPECT_EQ (page.copyDataButton.getX(), page.descriptionEditor.getX());
    EXPECT_EQ (page.copyDataButton.findColour (juce::TextButton::buttonColourId), r.laf.getPalette().accentBlue);
    EXPECT_EQ (page.getHeight(), page.copyDataButton.getBottom() + 10 + 8);

    sharedsettings::setValue (makersettings::apiBaseKey, "http://127.0.0.1:9");
    // Calls the tick directly in place of waiting for the timer.
    page.timerCallback();   // the address may come while the page is open
    ASSERT_FALSE (page.unsendable);
    EXPECT_TRUE (page.sendButton.isVisible());
    EXPECT_EQ (page.sendButton.getX(), page.descriptionEditor.getX());
    EXPECT_GT (page.copyDataButton.getX(), page.sendButton.getRight());
    // The button's own colour has to be removed, not replaced by another one, so that it takes its
    // colour from the look and feel again.
    EXPECT_FALSE (page.copyDataButton.isColourSpecified (juce::TextButton::buttonColourId));
}

TEST (SupportReportPageLayout, ChipRowsGrowWithTheirTallestChip)
{
    PageRig r;
    auto& page = *r.page;
    // Returns copies of the areas, because each new size lays the zones out again.
    auto chipsOf = [&page] (int kind)
    {
        std::vector<juce::Rectangle<int>> areas;
        for (const auto& hot : page.hots)
            if (hot.kind == kind)
                areas.push_back (hot.area);
        return areas;
    };
    page.setSize (2400, page.getHeight());
    auto chips = chipsOf (0);
    ASSERT_EQ (chips.size(), 6u);
    for (const auto& c : chips)
        EXPECT_EQ (c.getY(), chips[0].getY());   // one row
    EXPECT_EQ (chips[0].getHeight(), 28);

    page.setSize (800, page.getHeight());
    chips = chipsOf (0);
    EXPECT_GT (chips.back().getY(), chips[0].getY());
    // A row step is 28 for the chip plus 6 for the gap. The remainder check holds for however many
    // rows the width gives, and the line before rules out a single row.
    EXPECT_EQ ((chips.back().getY() - chips[0].getY()) % 34, 0);   // one-line chips: rows 34 apart

    // So narrow that labels wrap inside their chips: each row starts below the tallest
    // chip of the row before, and the next label row starts below the block.
    page.setSize (150, page.getHeight());
    chips = chipsOf (0);
    // Comparing each chip with the one just before it also demands that, at this width, no two
    // share a row.
    for (size_t i = 1; i < chips.size(); ++i)
        EXPECT_GE (chips[i].getY(), chips[i - 1].getBottom() + 6) << i;
    const auto heard = chipsOf (1);
    EXPECT_GE (page.labels[1].area.getY(), chips.back().getBottom() + 18);
    EXPECT_GE (heard[0].getY(), chips.back().getBottom());
}
