// One turn against a scripted service: what is sent, how every tool call is answered and
// what the outcome gathers.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "ScriptedTransport.h"
#include "assistant/TurnEngine.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"

using namespace assistant;
using assisttest::callsAnswer;
using assisttest::patchArgs;
using assisttest::replyAnswer;

namespace
{
// One turn with everything it needs: the scripted service, a client that talks to it and the
// input. A test changes the input first, then calls run() and reads the outcome and the requests
// that went out.
struct Turn
{
    explicit Turn (std::vector<HttpResponse> script)
        : transport (std::make_shared<assisttest::ScriptedTransport> (std::move (script))),
          client (assisttest::shipped ("openai"), "m-1", "k-1", transport)
    {
        // Keeps the wait short in the tests that script a server error.
        client.setRetryDelaysMs ({ 1, 1 });
        input.systemText = "System.";
        input.userText = juce::String::fromUTF8 ("Giọng tôi hơi chói");
        // These are the current values the patches are checked against. The tests ask for others,
        // such as 25 or 20 for the 30 here, since a patch that repeats the current value would be
        // reported as unchanged and not pass.
        input.values.set (paramid::reverbMix, 30.0);
        input.values.set (paramid::micVolume, 100.0);
        input.values.set ("EQ5_GAIN", 3.0);
    }

    // Without a cancel flag the turn runs to its end. The input is read at the time of the call,
    // so changes made after the constructor count.
    TurnOutcome run (const std::atomic<bool>* cancel = nullptr) { return runTurn (client, assisttest::policy(), input, cancel); }

    // The "messages" of the n-th request body.
    juce::Array<juce::var> sentMessages (size_t n)
    {
        const auto requests = transport->requests();
        // A request that was not sent, or a body without a message list, gives an empty list, so
        // the caller's size check fails instead of an index out of range.
        if (n >= requests.size())
            return {};
        const auto body = juce::JSON::parse (requests[n].body);
        if (auto* list = body["messages"].getArray())
            return *list;
        return {};
    }

    // Declared before the client because members are built in this order and the client is given
    // the transport. It is shared so that the test can still read the requests the client made.
    std::shared_ptr<assisttest::ScriptedTransport> transport;
    ProviderClient client;
    TurnInput input;
};

// Each turn is a numbered pair, u1 and a1, then u2 and a2, so a message's text tells which turn it
// came from. Zero turns give an empty history.
std::vector<Message> historyOf (int userTurns)
{
    std::vector<Message> h;
    for (int i = 1; i <= userTurns; ++i)
    {
        h.push_back (assisttest::message (Message::user, "u" + juce::String (i)));
        h.push_back (assisttest::message (Message::assistant, "a" + juce::String (i)));
    }
    return h;
}

// The tool results of an outcome, parsed, with their raw text.
std::vector<std::pair<juce::var, juce::String>> toolResults (const TurnOutcome& o)
{
    // Keeps the parsed value for looking up fields and the raw text for checking the exact form,
    // in the order the calls were answered.
    std::vector<std::pair<juce::var, juce::String>> r;
    for (const auto& m : o.messages)
        if (m.role == Message::tool)
            r.emplace_back (juce::JSON::parse (m.text), m.text);
    return r;
}

// The properties of a juce object keep the order in which they were added, so the last one is the
// key written last. The argument must be a JSON object, as its pointer is used unchecked.
juce::String lastKey (const juce::var& object)
{
    const auto& props = object.getDynamicObject()->getProperties();
    return props.size() > 0 ? props.getName (props.size() - 1).toString() : juce::String();
}
}

TEST (TurnEngine, HistoryWindow)
{
    // Pairs of turns held and the first turn sent. At most ten turns go out, so of 15 the oldest
    // five are dropped and u6 comes first, while 10 and 9 are sent whole.
    for (const auto& [turns, firstSent] : { std::pair { 15, 6 }, std::pair { 10, 1 }, std::pair { 9, 1 }, std::pair { 0, 0 } })
    {
        SCOPED_TRACE (turns);
        Turn t ({ replyAnswer ("ok") });
        t.input.history = historyOf (turns);
        const auto o = t.run();
        ASSERT_EQ (o.error.type, ProviderError::none);
        const auto sent = t.sentMessages (0);
        // For 15 turns, 15 - 5 = 10 are kept, so the request has 1 + 20 + 1 = 22 messages. With no
        // history firstSent is 0, and the lower limit of 0 keeps the count from becoming 1.
        const int kept = turns - juce::jmax (0, firstSent - 1);
        ASSERT_EQ (sent.size(), 1 + kept * 2 + 1);
        EXPECT_EQ (sent[0]["role"].toString(), "system");
        EXPECT_EQ (sent[0]["content"].toString(), "System.");
        // Without history the second message is already the new user text, which is checked below.
        if (turns > 0)
        {
            EXPECT_EQ (sent[1]["content"].toString(), "u" + juce::String (firstSent));
        }
        EXPECT_EQ (sent.getLast()["content"].toString(), t.input.userText);
    }
}

TEST (TurnEngine, AReplyWithoutToolsEndsTheTurn)
{
    Turn t ({ replyAnswer (juce::String::fromUTF8 ("  Xong, thử hát lại nhé.  \n")) });
    const auto o = t.run();
    EXPECT_EQ (o.error.type, ProviderError::none);
    EXPECT_EQ (o.text, juce::String::fromUTF8 ("Xong, thử hát lại nhé."));
    // The outcome holds only what this turn added, without the system text or the earlier history.
    ASSERT_EQ (o.messages.size(), 2u);
    EXPECT_EQ (o.messages[0].role, Message::user);
    EXPECT_EQ (o.messages[0].text, t.input.userText);
    EXPECT_EQ (o.messages[1].role, Message::assistant);
    EXPECT_EQ (t.transport->requests().size(), 1u);
    EXPECT_FALSE (o.hasPatch);
    // 1 is also the status when there is no patch at all, so it says something only when hasPatch
    // is true.
    EXPECT_EQ (o.patchStatus, 1);
    EXPECT_FALSE (o.didNotFinish);
}

TEST (TurnEngine, StatusWordsByModeLiveAndLevel)
{
    // The first patch touches no volume. The second lowers the microphone volume, which makes the
    // whole call a level 3 one. The third names only a parameter that may not be changed, so
    // nothing in it passes.
    const auto ordinary = patchArgs ("Less harsh", { { paramid::reverbMix, "\"25\"" } });
    const auto loud = patchArgs ("Quieter mic", { { paramid::micVolume, "\"90\"" }, { paramid::reverbMix, "\"25\"" } });
    const auto bad = patchArgs ("Nothing", { { paramid::masterGain, "\"3\"" } });
    using assisttest::CallSpec;
    struct Case
    {
        const char* what;
        CallSpec call;
        Mode mode;
        bool live;
        const char* status;
        int patchStatus;   // -1: no merged patch
    };
    // Auto applies a change at once only when it is not live and no volume is touched; otherwise
    // the user gets a card, as in Confirm. Suggest only explains, live or not. Interface changes
    // and pages are done in any mode. A merged patch has status 0 for applied, 1 for a card and 2
    // for explained.
    const Case cases[] = {
        { "ordinary, auto", { "propose_patch", ordinary }, Mode::Auto, false, "applied", 0 },
        { "ordinary, auto, live", { "propose_patch", ordinary }, Mode::Auto, true, "card", 1 },
        { "ordinary, confirm", { "propose_patch", ordinary }, Mode::Confirm, false, "card", 1 },
        { "ordinary, confirm, live", { "propose_patch", ordinary }, Mode::Confirm, true, "card", 1 },
        { "ordinary, suggest", { "propose_patch", ordinary }, Mode::Suggest, false, "explained", 2 },
        { "loudness, auto", { "propose_patch", loud }, Mode::Auto, false, "card", 1 },
        { "loudness, confirm, live", { "propose_patch", loud }, Mode::Confirm, true, "card", 1 },
        { "loudness, suggest", { "propose_patch", loud }, Mode::Suggest, false, "explained", 2 },
        { "refused patch", { "propose_patch", bad }, Mode::Confirm, false, "rejected", 1 },
        { "preset, auto", { "load_studio_preset", R"({"name": "live stream"})" }, Mode::Auto, false, "applied", -1 },
        { "preset, confirm", { "load_studio_preset", R"({"name": "Ballad"})" }, Mode::Confirm, false, "card", -1 },
        { "preset, suggest, live", { "load_studio_preset", R"({"name": "Ballad"})" }, Mode::Suggest, true, "explained", -1 },
        { "unknown preset", { "load_studio_preset", R"({"name": "Opera"})" }, Mode::Auto, false, "rejected", -1 },
        { "profile, auto, live", { "load_music_profile", R"({"name": "laptop"})" }, Mode::Auto, true, "card", -1 },
        { "theme, suggest", { "set_ui", R"({"theme": "dark"})" }, Mode::Suggest, false, "done", -1 },
        { "text size, auto, live", { "set_ui", R"({"textSize": "large"})" }, Mode::Auto, true, "done", -1 },
        { "bad theme", { "set_ui", R"({"theme": "purple"})" }, Mode::Confirm, false, "rejected", -1 },
        { "page, suggest", { "open_page", R"({"page": "eq_music"})" }, Mode::Suggest, false, "done", -1 },
        { "unknown page", { "open_page", R"({"page": "downloads"})" }, Mode::Auto, false, "rejected", -1 },
        { "unknown tool", { "delete_recordings", "{}" }, Mode::Auto, false, "rejected", -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The first reply makes the call and the second, without tools, ends the turn.
        Turn t ({ callsAnswer ({ c.call }), replyAnswer ("ok") });
        t.input.mode = c.mode;
        t.input.live = c.live;
        const auto o = t.run();
        ASSERT_EQ (o.error.type, ProviderError::none);
        const auto results = toolResults (o);
        ASSERT_EQ (results.size(), 1u);
        const auto& [result, raw] = results[0];
        EXPECT_FALSE (raw.containsAnyOf ("\r\n")) << "one line";
        // Writing the parsed result again must give the same text, which pins the exact form the
        // model is sent.
        EXPECT_EQ (raw, jsontext::write (result, jsontext::Layout::singleLine));
        // The status is added after the fields of the check itself.
        EXPECT_EQ (lastKey (result), "status");
        EXPECT_EQ (result["status"].toString(), c.status);
        // Index 2 is the tool message: the user text is at 0 and the reply with the call at 1. The
        // id ties the result to its call.
        EXPECT_EQ (o.messages[2].toolCallId, "call_1");
        EXPECT_EQ (o.messages[2].toolName, c.call.name);
        if (c.patchStatus >= 0)
        {
            // A refused patch leaves hasPatch false and the status at its starting value, hence
            // the 1 in that row.
            EXPECT_EQ (o.hasPatch, juce::String (c.status) != "rejected");
            EXPECT_EQ (o.patchStatus, c.patchStatus);
        }
        else
            EXPECT_FALSE (o.hasPatch);
        const bool refused = juce::String (c.status) == "rejected";
        // A call counts as rejected only when nothing in it passed, and then it must leave no
        // trace in the fields checked below.
        EXPECT_EQ (o.rejected.size(), refused ? 1u : 0u);
        EXPECT_EQ (o.hasPreset, c.call.name == "load_studio_preset" && ! refused);
        EXPECT_EQ (o.hasProfile, c.call.name == "load_music_profile" && ! refused);
        EXPECT_EQ (o.uiChanges.size(), c.call.name == "set_ui" && ! refused ? 1u : 0u);
        EXPECT_EQ (o.pages.size(), c.call.name == "open_page" && ! refused ? 1u : 0u);
        EXPECT_EQ (t.transport->requests().size(), 2u);
        // The model's second request carries the tool result.
        const auto sent = t.sentMessages (1);
        // System text, user text, the reply with the call, then its result. The service must get
        // the very text that is kept in the outcome.
        ASSERT_EQ (sent.size(), 4);
        EXPECT_EQ (sent[3]["role"].toString(), "tool");
        EXPECT_EQ (sent[3]["content"].toString(), raw);
    }
}

TEST (TurnEngine, PatchesOfOneTurnAreMergedAndTheLastPresetWins)
{
    Turn t ({ callsAnswer ({ { "propose_patch", patchArgs ("First", { { paramid::reverbMix, "\"20\"" } }) },
                             { "load_studio_preset", R"({"name": "Live Stream"})" } }, juce::String::fromUTF8 ("Thử cái này.")),
              callsAnswer ({ { "propose_patch", patchArgs ("Second", { { "EQ5_GAIN", "\"1.5\"" }, { paramid::masterGain, "\"2\"" } }) },
                             { "load_studio_preset", R"({"name": "Ballad"})" } }),
              replyAnswer ("Xong.") });
    t.input.mode = Mode::Auto;
    const auto o = t.run();
    ASSERT_EQ (o.error.type, ProviderError::none);
    // The texts of the exchanges are joined with an empty line between them; the second exchange
    // has none and leaves no gap.
    EXPECT_EQ (o.text, juce::String::fromUTF8 ("Thử cái này.\n\nXong."));
    ASSERT_TRUE (o.hasPatch);
    // The later title replaces the earlier one, while changes and rejections are gathered from
    // both patches in the order they came.
    EXPECT_EQ (o.patch.title, "Second");
    ASSERT_EQ (o.patch.changes.size(), 2u);
    EXPECT_EQ (o.patch.changes[0].id, paramid::reverbMix);
    EXPECT_EQ (o.patch.changes[1].id, "EQ5_GAIN");
    EXPECT_DOUBLE_EQ (o.patch.changes[1].value, 1.5);
    ASSERT_EQ (o.patch.rejections.size(), 1u);
    EXPECT_EQ (o.patch.rejections[0].id, paramid::masterGain);
    EXPECT_EQ (o.patchStatus, 0);
    EXPECT_TRUE (o.rejected.empty()) << "a refused change inside a patch that passed";
    ASSERT_TRUE (o.hasPreset);
    EXPECT_EQ (o.preset.name, "Ballad");
    EXPECT_EQ (o.messages.size(), 1u + 3u + 2u + 2u);   // user; reply and two results twice; the last reply
    EXPECT_FALSE (o.didNotFinish);
}

TEST (TurnEngine, ErrorsCancelsAndEndlessToolCalls)
{
    {
        SCOPED_TRACE ("a service error in exchange 2");
        Turn t ({ callsAnswer ({ { "propose_patch", patchArgs ("t", { { paramid::reverbMix, "\"20\"" } }) } }, juce::String::fromUTF8 ("Thử nhé.")),
                  { 401, R"({"error": {"message": "Invalid key k-1"}})" } });
        const auto o = t.run();
        EXPECT_EQ (o.error.type, ProviderError::keyRefused);
        EXPECT_EQ (o.error.httpStatus, 401);
        // The service's message quotes the key, and it must not reach the outcome, which may be
        // shown to the user.
        EXPECT_FALSE (o.error.message.contains ("k-1"));
        // After an error the outcome offers no text and no patch, even though the first exchange
        // passed. Its messages are still kept: the user text, the reply and the tool result.
        EXPECT_EQ (o.text, "");
        EXPECT_FALSE (o.hasPatch);
        ASSERT_EQ (o.messages.size(), 3u);
        EXPECT_EQ (o.messages[1].text, juce::String::fromUTF8 ("Thử nhé."));
        EXPECT_EQ (o.messages[2].role, Message::tool);
    }
    {
        SCOPED_TRACE ("cancelled before the turn");
        Turn t ({ replyAnswer ("never") });
        std::atomic<bool> cancel { true };
        const auto o = t.run (&cancel);
        EXPECT_EQ (o.error.type, ProviderError::cancelled);
        // The user's message is kept although nothing was sent.
        ASSERT_EQ (o.messages.size(), 1u);
        EXPECT_EQ (o.messages[0].role, Message::user);
        EXPECT_TRUE (t.transport->requests().empty());
    }
    {
        SCOPED_TRACE ("a configuration error");
        auto transport = std::make_shared<assisttest::ScriptedTransport>();
        // Built by hand because Turn always sets a key. The empty key is found before any request,
        // and the error message is the name of the missing setting.
        ProviderClient client (assisttest::shipped ("openai"), "m-1", "", transport);
        TurnInput input;
        input.userText = "hi";
        const auto o = runTurn (client, assisttest::policy(), input, nullptr);
        EXPECT_EQ (o.error.type, ProviderError::config);
        EXPECT_EQ (o.error.message, "apiKey");
        EXPECT_TRUE (transport->requests().empty());
    }
    {
        SCOPED_TRACE ("a model that keeps calling tools");
        const auto call = callsAnswer ({ { "propose_patch", patchArgs ("t", { { paramid::reverbMix, "\"20\"" } }) } }, "Again.");
        // A turn has at most three exchanges. The fourth reply is there so that one exchange too
        // many would show up in the text and in the request count.
        Turn t ({ call, call, call, replyAnswer ("never read") });
        const auto o = t.run();
        EXPECT_EQ (o.error.type, ProviderError::none);
        EXPECT_EQ (t.transport->requests().size(), 3u);
        EXPECT_TRUE (o.didNotFinish);
        EXPECT_EQ (o.text, "Again.\n\nAgain.\n\nAgain.");
        EXPECT_TRUE (o.hasPatch);
        // The calls of the last exchange are answered too, so each of the three replies is
        // followed by its result.
        EXPECT_EQ (o.messages.size(), 1u + 3u * 2u);
    }
}

TEST (TurnEngine, StatisticsAddUp)
{
    // One retry after a server error, then a model switch after model-not-found.
    Turn t ({ { 503, R"({"error": {"message": "busy"}})" }, callsAnswer ({ { "open_page", R"({"page": "eq"})" } }),
              { 404, R"({"error": {"message": "The model m-1 does not exist"}})" },
              { 200, R"({"data": [{"id": "gpt-4o-mini"}, {"id": "gpt-9-mini"}]})" }, replyAnswer ("ok") });
    const auto o = t.run();
    ASSERT_EQ (o.error.type, ProviderError::none) << o.error.message;
    // Only the repeat after the 503 counts as a retry; the model switch does not.
    EXPECT_EQ (o.retries, 1);
    EXPECT_EQ (o.modelBefore, "m-1");
    // The switch stays with the client, so a later turn would start with the new model.
    EXPECT_EQ (o.modelAfter, t.client.getModel());
    EXPECT_NE (o.modelAfter, "m-1");
    // A model switch is told by the two model names alone and leaves the fallback fields unset.
    EXPECT_FALSE (o.usedFallback);
    EXPECT_EQ (o.fallbackNote, "");
    // The page was asked for in the first exchange and must outlast the switch in the second.
    EXPECT_EQ (o.pages.size(), 1u);
}
