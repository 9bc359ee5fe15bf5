// The session over a scripted service and a running message loop: only the newest
// turn of a living session is delivered, a stop never waits long and kills nothing,
// and the history keeps ten user messages.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "ScriptedTransport.h"
#include "assistant/AssistantSession.h"
#include "dsp/ParameterTable.h"
#include "support/TestHome.h"

using namespace assistant;

namespace
{
// Fixture for the session tests. The transport is shared with the client, so a test can still
// release it and read its counters after the session that used it is gone.
struct SessionTest : ::testing::Test
{
    // Builds a client whose requests end in the given transport, so no network is used. A test may
    // pass its own transport or replace the key.
    std::shared_ptr<ProviderClient> clientOver (std::shared_ptr<assisttest::ScriptedTransport> t, const juce::String& key = "k-1")
    {
        auto c = std::make_shared<ProviderClient> (assisttest::shipped ("openai"), "m-1", key, std::move (t));
        // Retries after 1 ms, so a retried request would not slow a test down.
        c->setRetryDelaysMs ({ 1, 1 });
        return c;
    }

    static AppState state()
    {
        AppState s;
        s.values.set (paramid::reverbMix, 30.0);
        return s;
    }

    // The callback of a send: counts and keeps the outcome.
    std::function<void (const TurnOutcome&)> record (const juce::String& label)
    {
        // The label is copied, so it outlives the call to record; the fixture is captured by
        // pointer and must outlive the session's callbacks.
        return [this, label] (const TurnOutcome& o)
        {
            delivered.add (label);
            last = o;
        };
    }

    // The kept workers are counted for the whole class, not per session. One left over would still
    // be using its transport and would upset the next test's keptWorkers() check.
    void TearDown() override { EXPECT_TRUE (AssistantSession::waitForKeptWorkers (10000)) << "a kept worker never ended"; }

    std::shared_ptr<assisttest::ScriptedTransport> transport = std::make_shared<assisttest::ScriptedTransport>();
    juce::StringArray delivered;
    TurnOutcome last;
};
}

TEST_F (SessionTest, OnlyTheNewerOfTwoQuickSendsIsDelivered)
{
    transport->add (assisttest::replyAnswer ("reply"));
    transport->add (assisttest::replyAnswer ("late reply"));
    // Set before the first send, so that its request is sure to block.
    transport->hold();
    AssistantSession session (clientOver (transport), assisttest::policy());

    session.send ("first", state(), Mode::Confirm, record ("first"));
    EXPECT_TRUE (session.turnInProgress());
    // The first request must be inside the transport before the second send. Otherwise the first
    // turn could be stopped before it asked for anything, and the final count of two requests
    // would not hold.
    ASSERT_TRUE (transport->waitForRequests (1));
    session.send ("second", state(), Mode::Confirm, record ("second"));
    // The first request is still held inside the transport, which ignores the cancel: the
    // send came back without waiting for the stuck worker.
    EXPECT_EQ (transport->returnedCount(), 0) << "a stuck worker must not hold the send";
    EXPECT_GE (transport->cancelCount(), 1);
    EXPECT_EQ (AssistantSession::keptWorkers(), 1);

    // The second turn ends while the first is still held and takes the first scripted answer,
    // "reply". "late reply" is left for the stuck request once it is released.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! delivered.isEmpty(); }, 10000));
    EXPECT_FALSE (session.turnInProgress());
    transport->release();
    ASSERT_TRUE (AssistantSession::waitForKeptWorkers (10000));
    // Gives a late outcome of the first turn time to arrive; without this the next check would
    // pass merely because the message loop had not run.
    zorvatest::pumpMessages (100);

    EXPECT_EQ (delivered, juce::StringArray ({ "second" }));
    EXPECT_EQ (last.text, "reply");
    // Two entries make one finished turn: the user message and its answer. The stopped turn added
    // neither.
    ASSERT_EQ (session.getHistory().size(), 2u);
    EXPECT_EQ (session.getHistory()[0].text, "second");
    EXPECT_EQ (transport->returnedCount(), 2) << "the stopped turn's request ended by itself";
    EXPECT_EQ (transport->requests().size(), 2u) << "the stopped turn started no other exchange";
}

TEST_F (SessionTest, ANewClientDropsTheRunningTurnAndKeepsTheHistory)
{
    transport->add (assisttest::replyAnswer ("dropped"));
    transport->hold();
    AssistantSession session (clientOver (transport), assisttest::policy());
    session.send ("to the old client", state(), Mode::Auto, record ("old"));
    ASSERT_TRUE (transport->waitForRequests (1));

    auto fresh = std::make_shared<assisttest::ScriptedTransport> (std::vector<HttpResponse> { assisttest::replyAnswer ("new one") });
    // The swap happens while the old request is held, so the session must let go of the turn
    // without its answer.
    session.setClient (clientOver (fresh));
    EXPECT_FALSE (session.turnInProgress());
    transport->release();
    ASSERT_TRUE (AssistantSession::waitForKeptWorkers (10000));
    // The old worker has ended by now, so anything it posted would be handled here.
    zorvatest::pumpMessages (150);
    EXPECT_TRUE (delivered.isEmpty());
    // The dropped turn leaves no trace, not even its user message.
    EXPECT_TRUE (session.getHistory().empty());

    session.send ("to the new client", state(), Mode::Auto, record ("new"));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! delivered.isEmpty(); }, 10000));
    EXPECT_EQ (last.text, "new one");
    EXPECT_EQ (fresh->requests().size(), 1u);
    EXPECT_EQ (session.getHistory().size(), 2u);
}

TEST_F (SessionTest, DestroyedMidTurnReturnsAtOnceAndKillsNothing)
{
    transport->add (assisttest::replyAnswer ("never shown"));
    transport->hold();
    // Held by pointer so that the test can destroy the session in the middle of a turn.
    auto session = std::make_unique<AssistantSession> (clientOver (transport), assisttest::policy());
    session->send ("hello", state(), Mode::Confirm, record ("mid-turn"));
    ASSERT_TRUE (transport->waitForRequests (1));
    session = nullptr;
    EXPECT_EQ (transport->returnedCount(), 0) << "the session went without waiting for its stuck worker";
    EXPECT_EQ (AssistantSession::keptWorkers(), 1);
    transport->release();
    ASSERT_TRUE (AssistantSession::waitForKeptWorkers (10000));
    EXPECT_EQ (transport->returnedCount(), 1) << "the worker ran to its end: it was not killed";
    zorvatest::pumpMessages (150);
    EXPECT_TRUE (delivered.isEmpty());

    // An outcome already posted when the session goes is dropped too.
    auto quick = std::make_shared<assisttest::ScriptedTransport> (std::vector<HttpResponse> { assisttest::replyAnswer ("posted") });
    {
        AssistantSession session (clientOver (quick), assisttest::policy());
        session.send ("hello", state(), Mode::Confirm, record ("posted"));
        // Waits without running the message loop. Pumping here would deliver the outcome while the
        // session still lives, and the case would not be tested.
        ASSERT_TRUE (zorvatest::waitUntil ([&] { return quick->returnedCount() == 1; }));
        juce::Thread::sleep (50);   // the worker posts and ends; the message loop does not run
    }
    // The session ended with the block above, so its posted outcome is handled only now.
    zorvatest::pumpMessages (150);
    EXPECT_TRUE (delivered.isEmpty());
}

TEST_F (SessionTest, ErrorsAreDeliveredButNotRemembered)
{
    AssistantSession session (clientOver (transport, ""), assisttest::policy());
    session.send ("no key", state(), Mode::Confirm, record ("error"));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! delivered.isEmpty(); }, 10000));
    EXPECT_EQ (last.error.type, ProviderError::config);
    // The message of a configuration error names the setting concerned, here and with "provider"
    // below; it is not a sentence for the user.
    EXPECT_EQ (last.error.message, "apiKey");
    EXPECT_TRUE (session.getHistory().empty());
    EXPECT_TRUE (transport->requests().empty());

    // No client at all reads as a configuration error too.
    AssistantSession none (nullptr, assisttest::policy());
    none.send ("anyone?", state(), Mode::Confirm, record ("none"));
    // Waits for two because the label of the first error is still in the list.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return delivered.size() == 2; }, 10000));
    EXPECT_EQ (last.error.message, "provider");
}

TEST_F (SessionTest, TheHistoryKeepsTenUserMessages)
{
    // One answer for each turn, used in order, so turn i gets "a" and its own number.
    for (int i = 1; i <= 12; ++i)
        transport->add (assisttest::replyAnswer ("a" + juce::String (i)));
    AssistantSession session (clientOver (transport), assisttest::policy());
    for (int i = 1; i <= 12; ++i)
    {
        // Every other turn without a callback: a delivered turn is remembered all the same.
        session.send ("u" + juce::String (i), state(), Mode::Confirm, i % 2 == 0 ? record ("t") : nullptr);
        // Waits for the end of the turn and not for a delivery, since the odd turns have no
        // callback to report one.
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! session.turnInProgress(); }, 10000)) << i;
    }
    // Only the even turns, 2 to 12, have a callback.
    EXPECT_EQ (delivered.size(), 6);
    const auto& h = session.getHistory();
    // Twelve turns make 24 entries. Keeping ten user messages drops u1 and u2 with their answers,
    // which leaves 20, from u3 to a12.
    ASSERT_EQ (h.size(), 20u);
    EXPECT_EQ (h.front().text, "u3");
    EXPECT_EQ (h.back().text, "a12");

    // The next request carries that history between the system text and the new message.
    transport->add (assisttest::replyAnswer ("a13"));
    session.send ("u13", state(), Mode::Confirm, nullptr);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! session.turnInProgress(); }, 10000));
    const auto body = juce::JSON::parse (transport->requests().back().body);
    const auto* sent = body["messages"].getArray();
    ASSERT_NE (sent, nullptr);
    ASSERT_EQ (sent->size(), 1 + 20 + 1) << "ten earlier user messages and what followed them";
    EXPECT_TRUE ((*sent)[0]["content"].toString().contains ("# Zorva state now"));
    // Index 0 is the system text, so the oldest kept message comes next.
    EXPECT_EQ ((*sent)[1]["content"].toString(), "u3");
}
