// The engine as the window will drive it, from a program of its own against the tests'
// server program: one turn of a singer's words, its requests as the service sees them,
// the patch gliding in, Listen A/B and Undo.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "ServerProgram.h"
#include "ProgramRun.h"
#include "ScriptedTransport.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "support/TestHome.h"
#include "BinaryData.h"

namespace
{

// Runs the driver as a separate process against a scripted server and judges the turn from both
// sides: the requests the server logged and the JSON lines the driver printed. The script comes
// first, because the server is started with it, and the server's address is then an argument of
// the driver. The exit status is checked before the output is parsed, so a failed run shows its
// raw text and not a missing event.
juce::var answer (const assistant::HttpResponse& r)
{
    // The body is turned into a quoted and escaped JSON string, so the script can carry a body
    // that is full of quotes itself.
    return assisttest::json ("{\"status\": " + juce::String (r.status) + ", \"body\": " + juce::JSON::toString (r.body) + "}");
}

// Returns the first line of that event, or null when there is none. The pointer goes into the
// given vector, which must stay alive and unchanged while it is used.
const juce::var* find (const std::vector<juce::var>& lines, const char* event)
{
    for (const auto& l : lines)
        if (l["event"].toString() == event)
            return &l;
    return nullptr;
}
}

TEST (AssistantDriver, ASingersWordsBecomeAPatchThatGlidesInAndBack)
{
    const auto words = juce::String::fromUTF8 ("Giọng tôi hơi chói");
    auto routes = assisttest::json ("{}");
    routes.getDynamicObject()->setProperty (
        "/v1/chat/completions",
        juce::Array<juce::var> {
            // The two answers are given in order. The first calls the tool with a text beside it,
            // the second closes the turn after the tool's result, hence the two requests expected
            // below.
            answer (assisttest::callsAnswer ({ { "propose_patch", R"({"title": "Bớt chói", "reason": "Giảm dải 2.8 kHz và tăng khử xì.",
                                                  "changes": [{"id": "EQ5_GAIN", "value": "0.5"}, {"id": "DEESS_AMOUNT", "value": "55"}]})" } },
                                             juce::String::fromUTF8 ("Mình giảm bớt độ chói nhé."))),
            answer (assisttest::replyAnswer (juce::String::fromUTF8 ("Xong, bạn hát thử nhé."))) });
    auto script = assisttest::json ("{}");
    script.getDynamicObject()->setProperty ("routes", routes);
    // A request to another path gets a 404, so a wrong address shows up as a failed turn.
    script.getDynamicObject()->setProperty ("otherwise", answer ({ 404, "{}" }));
    assisttest::ServerProgram server (script);
    ASSERT_TRUE (server.base().startsWith ("http://127.0.0.1:")) << "the test server program did not start";

    const auto ran = assisttest::run ({ ZORVA_ASSISTANT_DRIVER_EXE, "turn", server.base().toStdString(), words.toStdString(), "auto" },
                                      assisttest::environmentWith ({}), 90000);
    ASSERT_EQ (ran.status, 0) << ran.out;
    const auto lines = assisttest::jsonLines (ran.out);

    // The service got the system text and the state, then the tool result with its status.
    const auto logged = server.requests();
    ASSERT_EQ (logged.size(), 2u);
    const auto& firstBody = logged[0]["body"].toString();
    EXPECT_TRUE (firstBody.contains (words)) << "Vietnamese goes as UTF-8, not escaped";
    // U+1ECD is the second vowel letter of the first word; its escape in the body would mean the
    // text was not sent as plain UTF-8.
    EXPECT_FALSE (firstBody.contains ("\\u1ecd"));
    const auto first = juce::JSON::parse (firstBody);
    const auto system = first["messages"][0]["content"].toString();
    const auto promptText = juce::String::fromUTF8 (BinaryData::system_prompt_md, BinaryData::system_prompt_mdSize).trim();
    const auto recipes = juce::String::fromUTF8 (BinaryData::recipes_vi_md, BinaryData::recipes_vi_mdSize).trim();
    ASSERT_TRUE (system.startsWith (promptText + "\n\n" + recipes + "\n\n# Zorva state now\n")) << system.substring (0, 300);
    EXPECT_TRUE (system.endsWith ("\n"));
    // The last occurrence is taken so that a mention of the same heading in the prompt or the
    // recipes cannot cut the text too early.
    const auto stateLine = system.fromLastOccurrenceOf ("# Zorva state now\n", false, false).trimCharactersAtEnd ("\n");
    EXPECT_FALSE (stateLine.containsChar ('\n')) << "the state on one line";
    const auto state = juce::JSON::parse (stateLine);
    EXPECT_EQ (state["app"]["language"].toString(), "vi");
    EXPECT_EQ (state["sound"]["EQ5_GAIN"].toString(), "3 (-18..18)");
    EXPECT_EQ (state["levels"][paramid::micVolume].toString(), "100 (0..150)");
    EXPECT_EQ (state["singer"]["rangeLow"].toString(), "C3");
    EXPECT_TRUE (state["presetNamesShown"].isObject());
    EXPECT_EQ (first["messages"][1]["content"].toString(), words);
    EXPECT_TRUE (logged[0]["head"].toString().contains ("Authorization: Bearer k-driver"));

    const auto second = juce::JSON::parse (logged[1]["body"].toString());
    juce::String toolText;
    // Keeps the last message with the role tool; the text stays empty if there is none, which the
    // assertion after the loop catches.
    for (const auto& m : *second["messages"].getArray())
        if (m["role"].toString() == "tool")
            toolText = m["content"].toString();
    ASSERT_TRUE (toolText.isNotEmpty());
    EXPECT_FALSE (toolText.containsAnyOf ("\r\n"));
    // The model gave its values as strings, "0.5" and "55", and the result reports them as
    // numbers.
    EXPECT_TRUE (toolText.startsWith (R"({"ok": true, "accepted": [{"id": "EQ5_GAIN", "value": 0.5}, {"id": "DEESS_AMOUNT", "value": 55}])"));
    EXPECT_TRUE (toolText.endsWith (R"("status": "applied"})")) << toolText;

    // The outcome, and the values through the glide, Listen A/B and Undo.
    const auto* outcome = find (lines, "outcome");
    ASSERT_NE (outcome, nullptr) << ran.out;
    EXPECT_EQ ((int) (*outcome)["error"], 0);
    // The text that came with the tool call and the closing reply are joined by a blank line.
    EXPECT_EQ ((*outcome)["text"].toString(), juce::String::fromUTF8 ("Mình giảm bớt độ chói nhé.\n\nXong, bạn hát thử nhé."));
    EXPECT_TRUE ((bool) (*outcome)["hasPatch"]);
    EXPECT_EQ ((int) (*outcome)["patchStatus"], 0);
    const auto before = (*outcome)["before"];
    EXPECT_NEAR ((double) before["EQ5_GAIN"], 3.0, 1e-4);
    EXPECT_NEAR ((double) before[paramid::deessAmount], 40.0, 1e-4);

    // The values at four moments of the same patch. Listening to the state before brings back 3
    // and 40, returning gives 0.5 and 55 again, and Undo ends where the turn began.
    const struct { const char* event; double gain, deess; } steps[] = {
        { "applied", 0.5, 55.0 }, { "before", 3.0, 40.0 }, { "after", 0.5, 55.0 }, { "undone", 3.0, 40.0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.event);
        const auto* line = find (lines, s.event);
        ASSERT_NE (line, nullptr) << ran.out;
        // The tolerance is tiny compared with the step from 3.0 to 0.5, so a line printed in the
        // middle of the glide would fail.
        EXPECT_NEAR ((double) (*line)["values"]["EQ5_GAIN"], s.gain, 1e-4);
        EXPECT_NEAR ((double) (*line)["values"][paramid::deessAmount], s.deess, 1e-4);
    }
    // The lines are dereferenced without a check because the loop above has already asserted that
    // they exist. While the state before is heard, the audition names the entry that was applied.
    EXPECT_EQ ((int) (*find (lines, "before"))["audition"], (int) (*find (lines, "applied"))["entry"]);
    EXPECT_TRUE ((bool) (*find (lines, "undone"))["ok"]);
}
