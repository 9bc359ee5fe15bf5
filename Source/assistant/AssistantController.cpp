#include "assistant/AssistantController.h"

namespace assistant::ui
{
juce::String AssistantController::describeError (const ProviderError& error, const juce::String& providerName)
{
    const char* text = nullptr;
    switch (error.type)
    {
        case ProviderError::noConnection:     text = "Can't reach %provider%. Check the internet connection."; break;
        case ProviderError::timeout:          text = "%provider% took too long to answer. Try again."; break;
        case ProviderError::keyRefused:       text = "The API key was refused. Check it in Settings > Zorva Assistant."; break;
        case ProviderError::forbidden:        text = "This key cannot use the chosen model. Pick another model or check your account."; break;
        case ProviderError::notFound:
            text = "The model or the address was not found. Check the model name and the Base URL in Settings > Zorva Assistant.";
            break;
        case ProviderError::limitReached:
            text = "The key has reached its limit or has no credit left. Try again later or check your account.";
            break;
        case ProviderError::serverError:      text = "%provider% is having trouble right now. Try again in a moment."; break;
        case ProviderError::badRequest:
        case ProviderError::toolsUnsupported: text = "%provider% did not accept the request. Try another model."; break;
        case ProviderError::badAnswer:        text = "%provider% sent an answer Zorva could not read. Try another model."; break;
        case ProviderError::config:
            text = error.message == "apiKey"        ? "Add your API key in Settings > Zorva Assistant."
                 : error.message == "model"         ? "Choose a model in Settings > Zorva Assistant."
                 : error.message == "baseUrl"       ? "The Base URL is not valid. It must start with https:// (or http:// on this computer or the local network)."
                 : error.message == "keyOverHttp"   ? "Zorva never sends an API key by plain http to another computer: use https, or remove the key."
                                                    : "Set up the Zorva Assistant in Settings first.";
            break;
        case ProviderError::none:
        case ProviderError::cancelled:
        default:
            return {};
    }
    const auto name = providerName.isNotEmpty() ? providerName : TRANS ("The AI provider");
    return juce::translate (text).replace ("%provider%", name);
}
}
