// The assistant's engine driven from outside, for the tests that need a program of its
// own: a turn against a service (the tests' server program), and the key store across
// runs of the program, with and without a desktop keyring. Every answer is one JSON line
// on stdout.
//
//   zorva_assistant_driver turn <base-url> <text> <suggest|confirm|auto>
//       One turn to an OpenAI-style service at <base-url> over the program's parameter
//       tree; the patch, when there is one to apply, glides in, is heard before and after
//       (Listen A/B) and undone: {"event": "outcome" | "applied" | "before" | "after" |
//       "undone", ...} with the values of the changed parameters.
//   zorva_assistant_driver key-set <provider> <key>      {"set": bool, "sessionOnly": bool}
//   zorva_assistant_driver key-get <provider>            {"key": text, "sessionOnly": bool}
//   zorva_assistant_driver key-set-get <provider> <key>  both in one run
//   zorva_assistant_driver factory-reset                 {"removed": bool}: the shut-down step of a reset
//   zorva_assistant_driver retry-removal                 {"tell": bool}: the start-up step after one
#include "assistant/AssistantSession.h"
#include "assistant/AssistantSettings.h"
#include "assistant/JsonValues.h"
#include "assistant/PatchApplier.h"
#include "assistant/Providers.h"
#include "assistant/SecretStore.h"
#include "assistant/StudioPolicy.h"
#include "app/AppLifecycle.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <clocale>
#include <cstdio>

namespace
{
void print (const juce::var& line)
{
    std::printf ("%s\n", jsontext::write (line, jsontext::Layout::singleLine).toRawUTF8());
    std::fflush (stdout);
}

juce::String arg (int argc, char** argv, int i)
{
    return i < argc ? juce::String::fromUTF8 (argv[i]) : juce::String();
}

bool pumpUntil (const std::function<bool()>& done, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

juce::var valuesOf (juce::AudioProcessorValueTreeState& tree, const std::vector<assistant::Change>& changes)
{
    juce::StringArray ids;
    for (const auto& c : changes)
        ids.add (c.id);
    auto* o = new juce::DynamicObject();
    for (const auto& v : assistant::valuesFromApvts (tree, ids))
        o->setProperty (v.name, v.value);
    return juce::var (o);
}

int turn (const juce::String& base, const juce::String& text, assistant::Mode mode)
{
    juce::ScopedJuceInitialiser_GUI juce;
    assisttest::StudioTree studio;
    auto policy = assisttest::studioPolicy (studio.tree);

    assistant::Provider provider;
    for (const auto& p : assistant::providers::builtInFor ({}))
        if (p.id == "openai")
            provider = p;
    provider.baseUrl = assistant::providers::normaliseBaseUrl (base + "/v1", provider.api);
    auto client = std::make_shared<assistant::ProviderClient> (provider, provider.defaultModel, "k-driver",
                                                               std::make_shared<assistant::JuceHttpTransport>());

    assistant::AppState state;
    state.version = "driver";
    state.theme = "obsidian";
    state.textSize = "normal";
    state.studioPreset = "Live Stream";
    state.values = assistant::valuesFromApvts (studio.tree, assisttest::describedIds());
    state.rangeLow = 48;
    state.rangeHigh = 72;
    for (const auto& key : policy.lists.presetKeys)
        state.presetNames.set (key, juce::translate (key));

    assistant::AssistantSession session (client, policy);
    bool done = false;
    assistant::TurnOutcome outcome;
    session.send (text, state, mode, [&] (const assistant::TurnOutcome& o)
    {
        outcome = o;
        done = true;
    });
    if (! pumpUntil ([&] { return done; }, 60000))
    {
        print (assistant::json::object ({ { "event", "timeout" } }));
        return 1;
    }

    juce::Array<juce::var> changes;
    for (const auto& c : outcome.patch.changes)
        changes.add (assistant::json::object ({ { "id", c.id }, { "value", c.value } }));
    print (assistant::json::object ({ { "event", "outcome" }, { "error", (int) outcome.error.type }, { "text", outcome.text },
                                      { "hasPatch", outcome.hasPatch }, { "patchStatus", outcome.patchStatus }, { "changes", changes },
                                      { "before", valuesOf (studio.tree, outcome.patch.changes) } }));
    if (! outcome.hasPatch || outcome.patchStatus == 2)
        return 0;

    // What the window does with a patch: apply it (at once, or as the user's Apply on a
    // card), then Listen A/B and Undo.
    assistant::PatchApplier applier (studio.tree, nullptr);
    const int id = applier.apply (outcome.patch.changes);
    const auto settled = [&] { return ! applier.isGliding(); };
    pumpUntil (settled, 5000);
    print (assistant::json::object ({ { "event", "applied" }, { "entry", id }, { "values", valuesOf (studio.tree, outcome.patch.changes) } }));
    applier.setAuditionBefore (id, true);
    pumpUntil (settled, 5000);
    print (assistant::json::object ({ { "event", "before" }, { "audition", applier.auditionId() }, { "values", valuesOf (studio.tree, outcome.patch.changes) } }));
    applier.setAuditionBefore (id, false);
    pumpUntil (settled, 5000);
    print (assistant::json::object ({ { "event", "after" }, { "audition", applier.auditionId() }, { "values", valuesOf (studio.tree, outcome.patch.changes) } }));
    const bool undone = applier.undo (id);
    pumpUntil (settled, 5000);
    print (assistant::json::object ({ { "event", "undone" }, { "ok", undone }, { "values", valuesOf (studio.tree, outcome.patch.changes) } }));
    return 0;
}
}

int main (int argc, char** argv)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    const auto command = arg (argc, argv, 1);
    namespace secrets = assistant::secrets;
    using assistant::json::object;

    if (command == "turn" && argc == 5)
        return turn (arg (argc, argv, 2), arg (argc, argv, 3), assistant::modeFromString (arg (argc, argv, 4)));
    if (command == "key-set" && argc == 4)
    {
        const bool ok = secrets::set (arg (argc, argv, 2), arg (argc, argv, 3));
        print (object ({ { "set", ok }, { "sessionOnly", secrets::sessionOnly() } }));
        return 0;
    }
    if (command == "key-get" && argc == 3)
    {
        const auto key = secrets::get (arg (argc, argv, 2));
        print (object ({ { "key", key }, { "sessionOnly", secrets::sessionOnly() } }));
        return 0;
    }
    if (command == "key-set-get" && argc == 4)
    {
        const bool ok = secrets::set (arg (argc, argv, 2), arg (argc, argv, 3));
        print (object ({ { "set", ok }, { "key", secrets::get (arg (argc, argv, 2)) }, { "sessionOnly", secrets::sessionOnly() } }));
        return 0;
    }
    if (command == "factory-reset" && argc == 2)
    {
        factoryreset::clearStoredSettings (paths::settingsFile(), paths::dataFolder());
        print (object ({ { "removed", ! paths::dataFolder().getChildFile (secrets::pendingRemovalMarkName).exists() } }));
        return 0;
    }
    if (command == "retry-removal" && argc == 2)
    {
        print (object ({ { "tell", secrets::retryPendingRemoval (paths::dataFolder()) } }));
        return 0;
    }
    std::fprintf (stderr, "usage: %s turn <base-url> <text> <mode> | key-set <provider> <key> | key-get <provider> | "
                          "key-set-get <provider> <key> | factory-reset | retry-removal\n", argv[0]);
    return 2;
}
