// Provider failures worded for the user.
#include <gtest/gtest.h>
#include "assistant/AssistantController.h"
#include "core/ServerProblem.h"

using assistant::ProviderError;
using assistant::ui::AssistantController;

// The translation mappings and the network check are shared by the whole program. Each part sets
// what it needs and puts it back, so the order of the parts matters.
TEST (AssistantTexts, DescribeError)
{
    // Without mappings, texts come back untranslated, so the table can hold the English sentences
    // whatever ran before.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    // For config errors the detail selects the sentence, with "provider" and an empty detail
    // sharing one. For keyRefused the detail "bad key" does not reach the user. An empty provider
    // name is replaced by "The AI provider". No error, a cancelled request and a type outside the
    // enum, such as 42, give an empty text, which means there is nothing to show.
    const struct { ProviderError::Type type; const char* detail; const char* provider; const char* text; } cases[] = {
        { ProviderError::none, "", "Gemini", "" },
        { ProviderError::timeout, "", "", "The AI provider took too long to answer. Try again." },
        { ProviderError::keyRefused, "bad key", "OpenAI", "The API key was refused. Check it in Settings > AI Assistant." },
        { ProviderError::forbidden, "", "OpenAI", "This key cannot use the chosen model. Pick another model or check your account." },
        { ProviderError::notFound, "", "OpenAI", "The model or the address was not found. Check the model name and the Base URL in Settings > AI Assistant." },
        { ProviderError::limitReached, "", "OpenAI", "The key has reached its limit or has no credit left. Try again later or check your account." },
        { ProviderError::serverError, "", "DeepSeek", "DeepSeek is having trouble right now. Try again in a moment." },
        { ProviderError::badRequest, "", "Claude", "Claude did not accept the request. Try another model." },
        { ProviderError::toolsUnsupported, "", "Claude", "Claude did not accept the request. Try another model." },
        { ProviderError::badAnswer, "", "", "The AI provider sent an answer Zorva could not read. Try another model." },
        { ProviderError::cancelled, "", "Gemini", "" },
        { ProviderError::config, "apiKey", "Gemini", "Add your API key in Settings > AI Assistant." },
        { ProviderError::config, "model", "Gemini", "Choose a model in Settings > AI Assistant." },
        { ProviderError::config, "baseUrl", "Gemini",
          "The Base URL is not valid. It must start with https:// (or http:// on this computer or the local network)." },
        { ProviderError::config, "keyOverHttp", "My server",
          "Zorva never sends an API key by plain http to another computer: use https, or remove the key." },
        { ProviderError::config, "provider", "", "Set up the Zorva Assistant in Settings first." },
        { ProviderError::config, "", "", "Set up the Zorva Assistant in Settings first." },
        { (ProviderError::Type) 42, "", "Gemini", "" },
    };
    for (const auto& c : cases)
    {
        ProviderError e;
        e.type = c.type;
        e.message = c.detail;
        // The detail is part of the failure message because several config rows have the same type
        // number.
        EXPECT_EQ (AssistantController::describeError (e, c.provider), c.text) << (int) c.type << " " << c.detail;
    }

    // No connection: a model server of the user's on this computer or the local network
    // is not running; a service elsewhere did not answer, or this computer is offline.
    const struct { const char* base; bool network; const char* text; } silent[] = {
        { "http://127.0.0.1:11434/v1", true, "Could not connect to Gemini at http://127.0.0.1:11434: is it running?" },
        { "http://192.168.1.20:8000/v1", false, "Could not connect to Gemini at http://192.168.1.20:8000: is it running?" },
        { "https://api.example.net/v1", true, "The Gemini server did not answer - try again later" },
        { "https://api.example.net/v1", false, "This computer is offline - connect it to a network and try again" },
        { "", true, "The Gemini server did not answer - try again later" },
        { "", false, "This computer is offline - connect it to a network and try again" },
    };
    for (const auto& c : silent)
    {
        // Replaces the real check, so the result does not depend on the network of the machine
        // running the test. The flag is copied into the lambda, which stays installed after this
        // pass of the loop has ended.
        serverproblem::setNetworkCheck ([up = c.network] { return up; });
        ProviderError e;
        e.type = ProviderError::noConnection;
        EXPECT_EQ (AssistantController::describeError (e, "Gemini", c.base), c.text) << c.base << " " << c.network;
    }
    serverproblem::setNetworkCheck ({});

    // Through the translation: placeholders are filled after it.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        juce::String::fromUTF8 ("language: Vietnamese\n\"%provider% took too long to answer. Try again.\" = \"%provider% trả lời quá lâu. Hãy thử lại.\"\n"
                                "\"The AI provider\" = \"Nhà cung cấp AI\"\n"), false));
    ProviderError slow;
    slow.type = ProviderError::timeout;
    // The sentence is looked up with %provider% still in it, the substitute name is translated on
    // its own, and only then are the two joined. Filling in the name first would give a sentence
    // that matches no key, and it would stay English.
    EXPECT_EQ (AssistantController::describeError (slow, ""), juce::String::fromUTF8 ("Nhà cung cấp AI trả lời quá lâu. Hãy thử lại."));
    // Also deletes the Vietnamese mappings, so tests that run later get English again.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    // The forwarding text functions.
    EXPECT_EQ (AssistantController::parameterName ("EQ2_GAIN"), "EQ band 2 (level)");
    // The value is an index counted from zero, so 1.0 picks the second choice, "Hall".
    EXPECT_EQ (AssistantController::formatValue (assistant::ParamSpec::choice ("X", { "Room", "Hall" }, "X"), 1.0), "Hall");
}
