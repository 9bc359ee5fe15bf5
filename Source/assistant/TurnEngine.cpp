/*
 * Runs one user turn: sends the history and the new text, checks the tool calls in each reply,
 * feeds the results back, and repeats until a reply has no calls or maxExchanges is reached.
 * Nothing is carried out here; usable calls are gathered in a TurnOutcome for the caller. Patch
 * changes are collected raw and checked again as one patch after the loop. A provider error or a
 * cancel returns early, without reply text or patch.
 */
#include "assistant/TurnEngine.h"
#include "assistant/JsonValues.h"
#include "core/compat/JsonText.h"

namespace assistant
{
// The result is 0 for applied, 1 for a card and 2 for explained only, as statusWord spells it.
// Level 3 never gives 0, even in Auto; level 2 does so only in Auto while not live. A level not
// handled here, such as 99, gives 2.
int patchStatusFor (int level, Mode mode, bool live)
{
    if (level == 1)
        return 0;
    if (level == 3)
        return mode == Mode::Suggest ? 2 : 1;
    if (level == 2)
        return mode == Mode::Suggest ? 2 : (mode == Mode::Auto && ! live) ? 0 : 1;
    return 2;
}

juce::String statusWord (const CallCheck& check, Mode mode, bool live)
{
    if (! check.ok || check.tool == CallCheck::Unknown)
        return "rejected";
    if (check.tool == CallCheck::SetUi || check.tool == CallCheck::OpenPage)
        return "done";
    switch (patchStatusFor (check.level, mode, live))
    {
        case 0: return "applied";
        case 1: return "card";
        default: return "explained";
    }
}

size_t historyWindowStart (const std::vector<Message>& history)
{
    // Counts back from the newest message and stops on a user message, so the window does not open
    // on a tool answer whose call was cut off. With too few user messages the whole history is
    // kept.
    int users = 0;
    for (size_t i = history.size(); i-- > 0;)
        if (history[i].role == Message::user && ++users == historyUserMessages)
            return i;
    return 0;
}

TurnOutcome runTurn (ProviderClient& client, const ToolPolicy& policy, const TurnInput& input, const std::atomic<bool>* cancel)
{
    TurnOutcome outcome;
    const auto tools = policy.tools();

    std::vector<Message> messages;
    Message system;
    system.role = Message::system;
    system.text = input.systemText;
    messages.push_back (system);
    messages.insert (messages.end(), input.history.begin() + (std::ptrdiff_t) historyWindowStart (input.history), input.history.end());
    Message user;
    user.role = Message::user;
    user.text = input.userText;
    messages.push_back (user);
    // outcome.messages takes only what this turn adds, while messages is the whole conversation
    // sent to the model, system text and history included.
    outcome.messages.push_back (user);

    juce::StringArray replies;
    juce::String patchTitle, patchReason;
    juce::Array<juce::var> rawChanges;

    for (int exchange = 1; exchange <= maxExchanges; ++exchange)
    {
        if (cancel != nullptr && cancel->load())
        {
            outcome.error.type = ProviderError::cancelled;
            return outcome;
        }

        ChatRequest request;
        request.messages = messages;
        request.tools = tools;
        request.toolsInSystemText = false;
        request.maxTokens = 1024;
        request.includeExtraBody = true;
        const auto result = client.chat (std::move (request));

        outcome.usedFallback = outcome.usedFallback || result.toolsInSystemText;
        outcome.retries += result.retries;
        if (result.fallbackReason.isNotEmpty())
            outcome.fallbackNote = result.fallbackReason;
        if (result.switchedTo.isNotEmpty())
        {
            // Keeps the first model and the last one: a switch from A to B and later from B to C
            // is reported as A to C.
            if (outcome.modelBefore.isEmpty())
                outcome.modelBefore = result.switchedFrom;
            outcome.modelAfter = result.switchedTo;
        }

        if (result.error.type != ProviderError::none)
        {
            outcome.error = result.error;
            return outcome;
        }

        if (result.text.isNotEmpty())
            replies.add (result.text);
        Message reply;
        reply.role = Message::assistant;
        reply.text = result.text;
        reply.toolCalls = result.toolCalls;
        reply.extra = result.extra;
        outcome.messages.push_back (reply);
        messages.push_back (reply);

        if (result.toolCalls.empty())
            break;

        for (const auto& call : result.toolCalls)
        {
            // Each call is checked against the values from the start of the turn, not against what
            // an earlier call in the turn asked for.
            const auto check = checkCall (policy, call, input.values, input.live);
            switch (check.tool)
            {
                case CallCheck::ProposePatch:
                    if (check.title.isNotEmpty())
                        patchTitle = check.title;
                    if (check.reason.isNotEmpty())
                        patchReason = check.reason;
                    // Entries are kept even when this call failed its check, since the merged
                    // check after the loop judges them all again.
                    if (jsontext::isObject (call.arguments))
                        if (auto* changes = call.arguments.getProperty ("changes", {}).getArray())
                            rawChanges.addArray (*changes);
                    break;
                case CallCheck::LoadStudioPreset:
                    if (check.ok)
                    {
                        outcome.preset = check;
                        outcome.hasPreset = true;
                    }
                    break;
                case CallCheck::LoadMusicProfile:
                    if (check.ok)
                    {
                        outcome.profile = check;
                        outcome.hasProfile = true;
                    }
                    break;
                case CallCheck::SetUi:
                    if (check.ok)
                        outcome.uiChanges.push_back (check);
                    break;
                case CallCheck::OpenPage:
                    if (check.ok)
                        outcome.pages.push_back (check);
                    break;
                case CallCheck::Unknown:
                    break;
            }
            // A failed patch is left out here because the merged one is added after the loop;
            // otherwise the same refusal would be listed twice.
            if (check.tool != CallCheck::ProposePatch && ! check.ok)
                outcome.rejected.push_back (check);

            auto toolResult = check.resultJson();
            json::set (toolResult, "status", statusWord (check, input.mode, input.live));
            Message answer;
            answer.role = Message::tool;
            answer.text = jsontext::write (toolResult, jsontext::Layout::singleLine);
            // Refused calls are answered too: the id ties each answer to its call, and chat
            // services expect an answer for every call.
            answer.toolCallId = call.id;
            answer.toolName = call.name;
            outcome.messages.push_back (answer);
            messages.push_back (answer);
        }

        // Reached only when the last allowed reply still called tools, as a reply without calls
        // has already left the loop.
        if (exchange == maxExchanges)
            outcome.didNotFinish = true;
    }

    if (! rawChanges.isEmpty())
    {
        ToolCall merged;
        merged.name = "propose_patch";
        merged.arguments = json::object ({ { "title", patchTitle }, { "reason", patchReason }, { "changes", rawChanges } });
        // One check over all entries applies the step limits once per turn: with an EQ gain at 0
        // and not live, calls for 6 and then 12 end at 6. The last value asked for an id wins, and
        // the limits of 100 read and 20 accepted changes hold for the merged list.
        outcome.patch = checkCall (policy, merged, input.values, input.live);
        outcome.hasPatch = outcome.patch.ok;
        outcome.patchStatus = patchStatusFor (outcome.patch.level, input.mode, input.live);
        if (! outcome.patch.ok)
            outcome.rejected.push_back (outcome.patch);
    }

    outcome.text = replies.joinIntoString ("\n\n").trim();
    return outcome;
}
}
