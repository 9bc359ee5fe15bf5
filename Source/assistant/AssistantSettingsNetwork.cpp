// The settings page's two network actions, "Model list" and "Test connection": each press
// makes a client of its own and runs it on a short thread; the result comes back on the
// message thread and is dropped when the page has gone. The page keeps the clients under
// way and cancels them when it is destroyed, so no request outlives it for long.
#include "assistant/AssistantController.h"
#include "assistant/AssistantSettingsPage.h"
#include "assistant/SecretStore.h"

namespace assistant::ui
{
namespace
{
// Shared by the pages and their worker threads, hence atomic: it goes up on the thread that
// launches and down wherever the last copy of the count is released.
std::atomic<int> threadsRunning { 0 };

// Counts a network thread from its launch to the end of its body.
struct ThreadCount
{
    ThreadCount() { ++threadsRunning; }
    ~ThreadCount() { --threadsRunning; }
};
}

int AssistantSettingsPage::networkThreadsRunning() { return threadsRunning.load(); }

std::shared_ptr<ProviderClient> AssistantSettingsPage::makeClient (const Provider& p) const
{
    // Runs on the message thread, so the model and key are read here and handed over as values.
    // The worker then needs neither the page nor its settings.
    return std::make_shared<ProviderClient> (p, settings.modelFor (p), secrets::get (p.id), std::make_shared<JuceHttpTransport>());
}

void AssistantSettingsPage::fetchModels()
{
    const auto* p = chosen();
    if (p == nullptr)
        return;
    setStatus (busy, TRANS ("Loading the model list..."));

    auto client = makeClient (*p);
    // Registered before the thread starts, so a page destroyed right after the press still finds
    // this client in cancelAll().
    running->add (client);
    juce::Component::SafePointer<AssistantSettingsPage> page (this);
    // Held by shared_ptr because the thread's lambda may be copied: copies of a plain ThreadCount
    // would each count down, while the shared one does so once, when the last copy goes.
    auto count = std::make_shared<ThreadCount>();
    juce::Thread::launch ([client, page, flag = alive, work = running, name = p->name, count]
    {
        ProviderError error;
        const auto models = client->fetchModels (error);
        // Taken off the list before the result is posted, so a finished client no longer counts in
        // runningClients(), even if the page handles the result much later.
        work->remove (client.get());
        juce::MessageManager::callAsync ([page, flag, models, error, name]
        {
            if (! flag->load() || page == nullptr)
                return;
            page->showModels (models, error, name);
        });
    });
}

void AssistantSettingsPage::showModels (const juce::StringArray& models, const ProviderError& problem, const juce::String& name)
{
    // An empty list is not always a failure: without an error the provider just offered no models,
    // otherwise the error is described. Either way the name can still be typed, so this is a
    // warning.
    if (models.isEmpty())
    {
        setStatus (warning, problem.type == ProviderError::none
                                ? TRANS ("This provider gave no model list. Type the model name.")
                                : AssistantController::describeError (problem, name, (chosen() != nullptr ? chosen()->baseUrl : juce::String())) + " " + TRANS ("You can still type the model name."));
        return;
    }
    setStatus (none, {});

    juce::PopupMenu menu;
    const auto current = modelEditor.getText().trim();
    // At most 200 entries are offered. Item ids start at 1 because the menu reports 0 when
    // dismissed: with 250 models the ids run from 1 to 200, and id 200 picks models[199].
    const int shown = juce::jmin (models.size(), 200);
    for (int i = 0; i < shown; ++i)
        menu.addItem (i + 1, models[i], true, models[i] == current);

    juce::Component::SafePointer<AssistantSettingsPage> page (this);
    // The menu answers after this method has returned, so the callback owns a copy of the list and
    // checks that the page still exists.
    auto chosenItem = [page, models] (int result)
    {
        if (result <= 0 || page == nullptr)
            return;
        page->modelEditor.setText (models[result - 1], false);
        page->saveModel();
    };
    if (showModelMenu)
        showModelMenu (menu, chosenItem);
    else
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&modelListButton), chosenItem);
}

void AssistantSettingsPage::testConnection()
{
    // Stores a model name still being typed, since makeClient() reads the model from the settings.
    // It must come before chosen(): saving rebuilds the provider list and would leave an earlier
    // pointer dangling.
    saveModel();
    const auto* p = chosen();
    if (p == nullptr)
        return;
    auto client = makeClient (*p);
    // A configuration problem is reported at once, without starting a thread or registering the
    // client.
    if (const auto problem = client->checkConfig(); problem.type != ProviderError::none)
    {
        setStatus (error, AssistantController::describeError (problem, p->name));
        return;
    }
    setStatus (busy, TRANS ("Testing..."));

    ChatRequest request;
    Message system, user;
    system.role = Message::system;
    system.text = "You are testing a connection. Call the tool ping with ok = true.";
    user.role = Message::user;
    user.text = "ping";
    request.messages = { system, user };
    request.tools = { { "ping", "Answer the connection test",
                        juce::JSON::parse (R"({"type":"object","properties":{"ok":{"type":"string"}},"required":["ok"]})") } };
    // Asks for real tool calls rather than tools described in the prompt. showTestResult() looks
    // at the same flag in the result to see whether it stayed that way.
    request.toolsInSystemText = false;
    request.maxTokens = 1024;
    request.includeExtraBody = true;

    running->add (client);
    juce::Component::SafePointer<AssistantSettingsPage> page (this);
    auto count = std::make_shared<ThreadCount>();
    juce::Thread::launch ([client, request, page, flag = alive, work = running, name = p->name, count]
    {
        auto result = std::make_shared<ChatResult> (client->chat (request));
        work->remove (client.get());
        juce::MessageManager::callAsync ([page, flag, result, name]
        {
            if (! flag->load() || page == nullptr)
                return;
            page->showTestResult (*result, name);
        });
    });
}

void AssistantSettingsPage::showTestResult (const ChatResult& result, const juce::String& name)
{
    // When the result names another model, that one is put in the field and saved first, whether
    // or not the request then succeeded.
    if (result.switchedTo.isNotEmpty())
    {
        modelEditor.setText (result.switchedTo, false);
        saveModel();
    }
    if (result.error.type != ProviderError::none)
        setStatus (error, AssistantController::describeError (result.error, name, (chosen() != nullptr ? chosen()->baseUrl : juce::String())));
    else if (! result.toolCalls.empty() && ! result.toolsInSystemText)
        setStatus (success, TRANS ("Connected. The model can call tools."));
    else
        setStatus (warning, TRANS ("Connected, but this model does not call tools: Zorva will use its fallback mode. A model with tool calling works better."));
}
}
