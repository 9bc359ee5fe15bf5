// The assistant's settings page as a real component, over the in-memory key backend and
// the tests' HTTP server: its layout at 619 and 620 px, every save and what it stores,
// the form's errors, keys over plain http, a keyring that refuses or is absent, the
// key guide link, the model list and the connection test, and a page closed while its
// request still runs.
#include <gtest/gtest.h>
#include "AssistantFixtures.h"
#include "ScriptedTransport.h"
#include "assistant/AssistantController.h"
#include "assistant/AssistantSettingsPage.h"
#include "assistant/SecretStore.h"
#include "core/SharedSettings.h"
#include "core/linux/Launcher.h"
#include "support/MemorySecretBackend.h"
#include "support/TestHome.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"

using namespace assistant;
using namespace assistant::ui;

namespace assistant::ui
{
// Lets a test hand the page a result made in code, for cases that are awkward to get from a
// server. "Local" is the name addLocal gives its service.
struct SettingsPageTestAccess
{
    static void showTestResult (AssistantSettingsPage& p, const ChatResult& r) { p.showTestResult (r, "Local"); }
};
}

namespace
{
// Collects everything written to the program's log while it lives.
struct LogCapture : juce::Logger
{
    // Replaces the current logger, so only one capture can be active at a time.
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    // JUCE keeps a plain pointer to the logger, so it has to be cleared before this object goes.
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& m) override { text << m << "\n"; }
    juce::String text;
};

// Fixture that runs a real page against a keyring in memory and a local HTTP server. The tests
// call the page's methods directly and read the stored settings, the keyring and the count of
// callbacks.
struct PageTest : ::testing::Test
{
    PageTest()
    {
        // Installed before a page exists, so that a page never reads or writes the desktop's own
        // keyring.
        secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring));
        // The settings are stored outside the fixture, so each test starts by putting back the
        // defaults.
        AssistantSettings::update ([] (AssistantSettings& s) { s = AssistantSettings(); });
    }

    ~PageTest() override
    {
        // The order matters: the page goes first, which ends its requests, then its network
        // threads run out, and only then are the backend and the runner taken away.
        page.reset();
        EXPECT_TRUE (zorvatest::pumpUntil ([] { return AssistantSettingsPage::networkThreadsRunning() == 0; }, 10000));
        secrets::useBackend (nullptr);
        platform::setRunnerForTests ({});
    }

    void make (int width = 640)
    {
        // Called again within a test, this stands for closing the dialog and opening a new one:
        // settings and keyring stay, the page's own state does not.
        page = std::make_unique<AssistantSettingsPage> (laf);
        page->onSettingsChanged = [this] { ++changes; };
        // The height of 600 is only a start; the layout test checks that the page ends up as tall
        // as its content.
        page->setBounds (0, 0, width, 600);
        page->resized();
    }

    // Adds the local server as the chosen custom service through the form.
    void addLocal (const juce::String& key = {}, const juce::String& model = "m-1")
    {
        // Opens the form first; the fields below belong to it. The false passed to each setText
        // keeps the editors from sending change messages, so only saveCustom acts on the text.
        page->addProvider();
        page->customNameEditor.setText ("Local", false);
        // The paths scripted on the server start with /v1 to match this address.
        page->customUrlEditor.setText (server.base() + "/v1", false);
        page->customModelEditor.setText (model, false);
        page->customKeyEditor.setText (key, false);
        page->saveCustom();
    }

    void click (juce::Point<int> at)
    {
        // A single click without a drag, given in the page's own coordinates and passed straight
        // to mouseUp, so no window or real pointer is needed.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                                  0.0f, 0.0f, 0.0f, 0.0f, page.get(), page.get(), juce::Time::getCurrentTime(), at.toFloat(),
                                  juce::Time::getCurrentTime(), 1, false);
        page->mouseUp (e);
    }

    // Finds a clickable area by kind: 0 is a provider chip, 1 the add chip, 2 a mode choice and 3
    // the key guide link. Without an id the first of that kind is taken; null means there is none.
    // The result points into the page's list, so look it up again after an action that may lay the
    // page out anew.
    const AssistantSettingsPage::Hot* hot (int kind, const juce::String& id = {}) const
    {
        for (const auto& h : page->getHots())
            if (h.kind == kind && (id.isEmpty() || h.id == id))
                return &h;
        return nullptr;
    }

    // Shared with the backend, so a test can read the stored keys and make the keyring refuse or
    // vanish while the backend is in use.
    std::shared_ptr<zorvatest::MemorySecretBackend::State> keyring = std::make_shared<zorvatest::MemorySecretBackend::State>();
    zorvatest::LocalHttpServer server;
    // Declared before the page, which is built with it, so it is destroyed after the page.
    ModernLookAndFeel laf;
    std::unique_ptr<AssistantSettingsPage> page;
    // Counts onSettingsChanged. Tests compare it to tell a save from an action that stored
    // nothing.
    int changes = 0;
};
}

TEST_F (PageTest, HeadingsMoveToAColumnFrom620Px)
{
    // The two widths on either side of the switch: 619 is the last narrow one, 620 the first wide
    // one.
    for (int width : { 619, 620 })
    {
        SCOPED_TRACE (width);
        make (width);
        const bool narrow = width < 620;
        const auto& labels = page->getLabels();
        ASSERT_FALSE (labels.empty());
        for (const auto& l : labels)
        {
            EXPECT_EQ (l.area.getX(), 0);
            EXPECT_EQ (l.area.getWidth(), narrow ? width : 200);
        }
        // The wide layout has a heading column of 200 px and a gap of 16, so fields start at 216.
        // In the narrow one they start at the left edge.
        EXPECT_EQ (page->keyEditor.getX(), narrow ? 0 : 216);
        EXPECT_EQ (page->testButton.getX(), narrow ? 0 : 216);
        if (narrow)
        {
            EXPECT_GT (page->keyEditor.getY(), labels[1].area.getBottom()) << "the heading sits above its field";
        }
        else
        {
            // In the wide layout a field and its heading share the same top edge.
            EXPECT_EQ (page->keyEditor.getY(), page->getLabels()[2].area.getY());
        }

        // The provider chips: the built-in services and the add chip, rows of 34 px.
        int chips = 0, rows = 0, lastY = -1;
        // Counts the chips and their rows. A new y means a new row, which relies on the chips
        // being listed row by row; lastY starts at -1 so that the first chip counts as one.
        for (const auto& h : page->getHots())
            if (h.kind <= 1)
            {
                ++chips;
                EXPECT_LE (h.area.getRight(), width);
                if (h.area.getY() != lastY)
                    ++rows, lastY = h.area.getY();
            }
        EXPECT_EQ (chips, (int) providers::builtIn().size() + 1);
        const auto& provider = labels[0];
        EXPECT_EQ (provider.title, "Provider");
        // Each row takes 34 px including a gap of 6, and the last row has no gap after it: two
        // rows give 2 * 34 - 6 = 62.
        const int content = rows * 34 - 6;
        // Narrow: what lies between the provider heading and the next one, less the gaps of 6 and
        // 14, must be the chips' height. With 62 px of chips the next heading starts 82 px below
        // the provider heading's bottom. Wide: the section is as tall as the taller of chips and
        // heading, plus 4 and 14, so with 62 px of chips the next heading is at y = 80 and the
        // difference is 0.
        EXPECT_EQ (narrow ? page->getLabels()[1].area.getY() - 14 - (provider.area.getBottom() + 6)
                          : juce::jmax (content, provider.area.getHeight()) + 4 + 14 - page->getLabels()[1].area.getY(),
                   narrow ? content : 0);
        EXPECT_EQ (page->getHeight(), page->layout (width)) << "the page is as tall as its content";
    }
}

TEST_F (PageTest, TheKeyLineAndTheKeyButtons)
{
    make();
    // The default service; the keyring entries checked below are stored under its id.
    ASSERT_EQ (page->chosen()->id, "gemini");
    EXPECT_EQ (page->keyStateText(), "No key yet");
    EXPECT_FALSE (page->deleteKeyButton.isVisible());

    page->keyEditor.setText ("   ", false);
    page->saveKey();
    EXPECT_EQ (changes, 0) << "spaces save nothing";
    EXPECT_EQ (keyring->writes.load(), 0);

    // Starts before the save, so whatever saveKey logs is captured.
    LogCapture log;
    page->keyEditor.setText ("AIzaSyD-secret-key-7890", false);
    page->saveKey();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (keyring->items["gemini"], "AIzaSyD-secret-key-7890");
    EXPECT_TRUE (page->keyEditor.isEmpty()) << "the key never stays in the field";
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::success);
    EXPECT_EQ (page->keyStateText(), "Saved: " + secrets::masked ("AIzaSyD-secret-key-7890"));
    // The word sits in the middle of the test key, so a mask that showed too much would be caught
    // here.
    EXPECT_FALSE (page->keyStateText().contains ("secret"));
    EXPECT_TRUE (page->deleteKeyButton.isVisible()) << "from the next layout on";
    EXPECT_FALSE (log.text.contains ("secret-key")) << "no log holds the key";

    // A new page (the dialog opened again) shows no key either.
    make();
    EXPECT_TRUE (page->keyEditor.isEmpty());
    EXPECT_TRUE (page->keyStateText().startsWith ("Saved: "));

    page->deleteKey();
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (keyring->items.count ("gemini"), 0u);
    EXPECT_EQ (page->keyStateText(), "No key yet");

    // A service that needs no key.
    addLocal();
    // The custom service was saved without a key, and its line differs from the "No key yet" of a
    // service that needs one.
    EXPECT_EQ (page->keyStateText(), "No key needed");
}

TEST_F (PageTest, AKeyringThatRefusesOrIsAbsent)
{
    make();
    // Refuses writes only; the refuse flag used further down makes deleting fail as well.
    keyring->refuseWrites = true;
    page->keyEditor.setText ("sk-typed", false);
    page->saveKey();
    EXPECT_EQ (changes, 0) << "no callback for a key that was not stored";
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::error);
    EXPECT_EQ (page->getStatusText(), "Could not save the key. Check that the desktop keyring is running and unlocked.");
    EXPECT_EQ (page->keyEditor.getText(), "sk-typed") << "the typed key stays";

    // Deleting fails too: the error, no callback.
    keyring->refuseWrites = false;
    // Put straight into the keyring so that there is a key to delete; the save above stored none.
    keyring->items["gemini"] = "sk-old";
    keyring->refuse = true;
    page->deleteKey();
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::error);
    keyring->refuse = false;

    // No Secret Service at all: the key lives for this run and the page says so.
    keyring->present = false;
    // The backend is installed again after the flag changes, and sessionOnly() confirms the new
    // state before the page is built.
    secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring));
    ASSERT_TRUE (secrets::sessionOnly());
    make();
    page->keyEditor.setText ("sk-this-run", false);
    page->saveKey();
    // A key kept for this run only still counts as saved: the callback runs and the field is
    // cleared.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (page->getStatusText(), "No keyring is running: the key is kept until Zorva Studio quits.");
    EXPECT_TRUE (page->keyStateText().contains ("No keyring is running"));
    EXPECT_TRUE (page->keyEditor.isEmpty());
}

TEST_F (PageTest, TableOfSaves)
{
    make();
    // Provider chip.
    const auto* openai = hot (0, "openai");
    ASSERT_NE (openai, nullptr);
    click (openai->area.getCentre());
    EXPECT_EQ (AssistantSettings::load().provider, "openai");
    EXPECT_EQ (changes, 1);
    // The chip is looked up again because the first click changed the page.
    click (hot (0, "openai")->area.getCentre());
    EXPECT_EQ (changes, 1) << "the chosen chip while the form is closed does nothing";

    // Model: Return, focus lost; only a different cleaned id saves.
    page->modelEditor.setText ("  models/gpt-test  ", false);
    page->saveModel();
    EXPECT_EQ (AssistantSettings::load().models["openai"], "gpt-test");
    EXPECT_EQ (changes, 2);
    page->modelEditor.setText ("gpt-test", false);
    page->saveModel();
    EXPECT_EQ (changes, 2) << "the same model neither saves nor calls back";

    // Mode: an already selected choice still saves and calls back.
    click (hot (2, "auto")->area.getCentre());
    EXPECT_EQ (AssistantSettings::load().mode, Mode::Auto);
    EXPECT_EQ (changes, 3);
    click (hot (2, "auto")->area.getCentre());
    EXPECT_EQ (changes, 4);

    // Another writer changed a field meanwhile: the page's saves keep it.
    AssistantSettings::update ([] (AssistantSettings& s) { s.models["gemini"] = "chosen-elsewhere"; });
    click (hot (2, "suggest")->area.getCentre());
    EXPECT_EQ (AssistantSettings::load().models["gemini"], "chosen-elsewhere");

    // Add chip, Cancel, key guide link, Edit of a built-in: nothing stored.
    const auto before = AssistantSettings::load().toVar();
    click (hot (1)->area.getCentre());
    // Form mode 0 is closed, 1 adds a service and 2 edits one.
    EXPECT_EQ (page->getFormMode(), 1);
    EXPECT_TRUE (page->customNameEditor.isVisible());
    EXPECT_FALSE (page->keyEditor.isVisible()) << "the form hides the key section";
    page->cancelForm();
    EXPECT_EQ (page->getFormMode(), 0);
    page->editProvider();
    EXPECT_EQ (page->getFormMode(), 0) << "a built-in service has no form";
    // The chosen service is still the built-in openai, so there is nothing to remove.
    page->removeProvider();
    // Compared as text because JUCE compares two object values by identity, and each load builds
    // new objects.
    EXPECT_EQ (jsontext::write (AssistantSettings::load().toVar(), jsontext::Layout::singleLine),
               jsontext::write (before, jsontext::Layout::singleLine));
    // Four callbacks up to the second click on "auto" and one for "suggest"; the actions since
    // then added none.
    EXPECT_EQ (changes, 5);

    // The chosen chip while the form is open closes it and saves nothing else.
    page->addProvider();
    click (hot (0, "openai")->area.getCentre());
    EXPECT_EQ (page->getFormMode(), 0);
    // The callback does run here, unlike a click on the chosen chip while the form is closed.
    EXPECT_EQ (changes, 6);
}

TEST_F (PageTest, TheCustomServiceForm)
{
    make();
    page->addProvider();
    // Typed address, then the form's answer.
    const std::pair<const char*, const char*> errors[] = {
        { "", "Enter the Base URL." },
        { "http://api.example.com/v1", "Use https:// for a server on the internet. http:// is only for this computer or the local network." },
        { "ftp://example.com/v1", "The Base URL is not valid. Example: https://api.example.com/v1" },
        { "https://exa mple.com/v1", "The Base URL is not valid. Example: https://api.example.com/v1" },
    };
    for (const auto& [url, error] : errors)
    {
        SCOPED_TRACE (url);
        page->customUrlEditor.setText (url, false);
        // A valid model each time, so the address alone can be the reason for the error.
        page->customModelEditor.setText ("m-1", false);
        page->saveCustom();
        EXPECT_EQ (page->getFormMode(), 1) << "the form stays open";
        EXPECT_EQ (page->getFormError(), error);
    }
    page->customUrlEditor.setText ("https://llm.example.com/v1", false);
    // Now the address is good and only the model is blank, which shows that it is checked after
    // trimming.
    page->customModelEditor.setText ("  ", false);
    page->saveCustom();
    EXPECT_EQ (page->getFormError(), "Enter the model name.");
    EXPECT_EQ (changes, 0);
    // None of the refused forms left a half-made service behind.
    EXPECT_TRUE (AssistantSettings::load().customProviders.empty());

    // Saved: the pasted endpoint dropped, named after the host.
    page->customNameEditor.setText ("", false);
    page->customUrlEditor.setText ("https://llm.example.com/v1/chat/completions", false);
    page->customModelEditor.setText ("m-1", false);
    page->saveCustom();
    EXPECT_EQ (page->getFormMode(), 0);
    EXPECT_EQ (changes, 1);
    auto stored = AssistantSettings::load();
    ASSERT_EQ (stored.customProviders.size(), 1u);
    // The pasted address ended in /chat/completions; what is stored is the part before it, to
    // which the request paths are added.
    EXPECT_EQ (stored.customProviders[0].baseUrl, "https://llm.example.com/v1");
    EXPECT_EQ (stored.customProviders[0].name, "llm.example.com");
    // A newly added service becomes the chosen one at once.
    EXPECT_EQ (stored.provider, stored.customProviders[0].id);
    EXPECT_EQ (page->modelEditor.getText(), "m-1");

    // Edit: an empty name becomes the host part of the new address.
    page->editProvider();
    EXPECT_EQ (page->getFormMode(), 2);
    EXPECT_EQ (page->customUrlEditor.getText(), "https://llm.example.com/v1");
    // The form shows the stored address but not a key, so an empty key field does not mean that no
    // key is saved.
    EXPECT_TRUE (page->customKeyEditor.isEmpty());
    page->customNameEditor.setText ("", false);
    page->customUrlEditor.setText ("https://other.example.net:8443/v1", false);
    page->customModelEditor.setText ("m-2", false);
    page->saveCustom();
    stored = AssistantSettings::load();
    // Editing changes the entry in place; it does not add a second one.
    ASSERT_EQ (stored.customProviders.size(), 1u);
    // The name takes the host alone, without port 8443 or the path.
    EXPECT_EQ (stored.customProviders[0].name, "other.example.net");
    EXPECT_EQ (stored.models[stored.provider], "m-2");

    // Remove: the first built-in service is chosen and shows its model.
    const auto rid = stored.provider;
    keyring->items[rid] = "sk-custom";
    page->removeProvider();
    stored = AssistantSettings::load();
    EXPECT_TRUE (stored.customProviders.empty());
    EXPECT_EQ (stored.provider, providers::builtIn().front().id);
    EXPECT_EQ (keyring->items.count (rid), 0u) << "Remove leaves no key behind";
    EXPECT_EQ (page->modelEditor.getText(), stored.modelFor (providers::builtIn().front()));
}

TEST_F (PageTest, AKeyStaysWithItsServer)
{
    make();
    page->addProvider();
    page->customUrlEditor.setText ("https://llm.example.com/v1", false);
    page->customModelEditor.setText ("m-1", false);
    page->customKeyEditor.setText ("sk-first", false);
    page->saveCustom();
    const auto id = AssistantSettings::load().provider;
    // Keys are stored under the id of the service and not its address, so a changed address would
    // keep the old key unless the page dropped it.
    ASSERT_EQ (keyring->items[id], "sk-first");

    // Changes the address and the key and leaves the loaded name and model as they are. A closed
    // form afterwards shows that the save was accepted.
    auto edit = [this] (const char* url, const char* key = "")
    {
        page->editProvider();
        page->customUrlEditor.setText (url, false);
        page->customKeyEditor.setText (key, false);
        page->saveCustom();
        EXPECT_EQ (page->getFormMode(), 0) << url;
    };
    // The same origin (another path, the default port written out): the key stays.
    edit ("https://llm.example.com:443/v2");
    EXPECT_EQ (keyring->items[id], "sk-first");
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::none);

    // Another host, scheme or port: the key is dropped and asked for again.
    const auto dropped = "The Base URL now leads to another server, so the saved API key was removed. Enter the key for this server.";
    // Each address is compared with the one saved in the pass before. The first changes the host,
    // the second the scheme too, and the third only the port, from 1234 to 1235.
    for (const char* url : { "https://elsewhere.example.net/v2", "http://127.0.0.1:1234/v1", "http://127.0.0.1:1235/v1" })
    {
        SCOPED_TRACE (url);
        // The pass before removed the key, so it is stored again to have something to drop.
        ASSERT_TRUE (secrets::set (id, "sk-first"));
        edit (url);
        EXPECT_EQ (keyring->items.count (id), 0u);
        EXPECT_EQ (AssistantSettings::load().customProviders[0].baseUrl, url);
        EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::warning);
        EXPECT_EQ (page->getStatusText(), dropped);
    }
    // A key typed with the new address is the new server's.
    edit ("https://llm.example.com/v1", "sk-second");
    EXPECT_EQ (keyring->items[id], "sk-second");
    EXPECT_NE (page->getStatusText(), dropped);

    // A key that cannot be removed keeps the old address: nothing is saved.
    keyring->refuse = true;
    page->editProvider();
    page->customUrlEditor.setText ("https://elsewhere.example.net/v2", false);
    page->saveCustom();
    keyring->refuse = false;
    // The form stays open in edit mode, so the typed address is not lost.
    EXPECT_EQ (page->getFormMode(), 2);
    EXPECT_EQ (AssistantSettings::load().customProviders[0].baseUrl, "https://llm.example.com/v1");
    EXPECT_EQ (keyring->items[id], "sk-second");
}

TEST_F (PageTest, KeysOverPlainHttpAndARemoveTheKeyringRefuses)
{
    make();
    // A server on the local network over plain http: kept without a key, with a warning.
    page->addProvider();
    // A private network address: plain http is accepted here, while the form refuses it for a host
    // on the internet.
    page->customUrlEditor.setText ("http://192.168.1.20:1234/v1", false);
    page->customModelEditor.setText ("m-1", false);
    page->customKeyEditor.setText ("sk-lan", false);
    page->saveCustom();
    EXPECT_EQ (page->getFormMode(), 1) << "refused with a key";
    EXPECT_EQ (page->getFormError(), "Zorva never sends an API key by plain http to another computer: use https, or remove the key.");
    // The form is refused before the keyring is touched, so no key is left for a service that was
    // not saved.
    EXPECT_EQ (keyring->writes.load(), 0);
    EXPECT_TRUE (AssistantSettings::load().customProviders.empty());

    page->customKeyEditor.setText ("", false);
    page->saveCustom();
    EXPECT_EQ (page->getFormMode(), 0);
    EXPECT_EQ (AssistantSettings::load().customProviders.size(), 1u);
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::warning);
    EXPECT_EQ (page->getStatusText(), "Unencrypted connection: fine on this computer or a trusted local network.");
    // The second way in: a key typed for the service after it was saved. The same rule has to hold
    // there.
    page->keyEditor.setText ("sk-lan", false);
    page->saveKey();
    EXPECT_EQ (keyring->writes.load(), 0) << "nor through the key field";
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::error);

    // This computer over plain http may have a key.
    addLocal ("sk-local");
    EXPECT_EQ (page->getFormMode(), 0);
    const auto local = AssistantSettings::load().provider;
    EXPECT_EQ (keyring->items[local], "sk-local");

    // The keyring refuses to delete its key: the service stays, with the error.
    const int before = changes;
    // The key is deleted before the service. If that fails the service stays, since removing it
    // would leave a key in the keyring that no service on the page leads to.
    keyring->refuse = true;
    page->removeProvider();
    keyring->refuse = false;
    EXPECT_EQ (changes, before);
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::error);
    EXPECT_EQ (AssistantSettings::load().customProviders.size(), 2u);
    EXPECT_EQ (AssistantSettings::load().provider, local);
}

TEST_F (PageTest, TheKeyGuideLinkReachesTheLauncherAsOneArgument)
{
    sharedsettings::setValue (guides::baseSettingKey, "https://zorva.example");
    std::vector<juce::StringArray> started;
    // Takes the place of starting a program: it records the command and reports success, so no
    // browser opens.
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { started.push_back (argv); return true; });
    make();
    const auto* link = hot (3);
    // Put back before the first ASSERT, which leaves the test when it fails and would otherwise
    // leave the setting behind for later tests. The page has already built its link by now.
    sharedsettings::setValue (guides::baseSettingKey, "");
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (link->id.startsWith ("https://zorva.example"));
    click (link->area.getCentre());
    ASSERT_EQ (started.size(), 1u);
    // The program and the address, each as its own argument, so no shell gets to read the
    // characters in the address.
    EXPECT_EQ (started[0].size(), 2);
    EXPECT_EQ (started[0][0], "xdg-open");
    EXPECT_EQ (started[0][1], link->id);
}

TEST_F (PageTest, TheModelListShowsAtMost200AndTicksTheCurrent)
{
    juce::Array<juce::var> data;
    // More than the menu's limit of 200, so the cut is tested; the current model-7 is among the
    // first 200.
    for (int i = 0; i < 250; ++i)
        data.add (json::object ({ { "id", "model-" + juce::String (i) } }));
    server.answer ("/v1/models", 200, jsontext::write (json::object ({ { "data", data } }), jsontext::Layout::singleLine));
    make();
    addLocal ({}, "model-7");
    // Saving the service above has already run the callback once.
    changes = 0;

    juce::PopupMenu shown;
    std::function<void (int)> choose;
    // Takes the place of the pop-up: the test keeps the menu and the function that receives the
    // choice. A filled choose also tells that the list has arrived.
    page->showModelMenu = [&] (const juce::PopupMenu& menu, std::function<void (int)> chosen)
    {
        shown = menu;
        choose = std::move (chosen);
    };
    page->fetchModels();
    // The list is fetched in the background, so the page shows busy until the message loop brings
    // the answer.
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::busy);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return choose != nullptr; }, 15000));
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::none);

    int items = 0, ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
    {
        ++items;
        const auto& item = it.getItem();
        // Ids run from 1 in list order, because JUCE reports 0 for a menu closed without a choice.
        EXPECT_EQ (item.itemID, items);
        if (item.isTicked)
        {
            ++ticked;
            EXPECT_EQ (item.text, "model-7");
        }
    }
    EXPECT_EQ (items, 200);
    EXPECT_EQ (ticked, 1);

    choose (0);
    EXPECT_EQ (changes, 0) << "dismissed";
    // Item ids start at 1 and the model names at 0, so id 8 is model-7, the current one, and id 43
    // below is model-42.
    choose (8);
    EXPECT_EQ (changes, 0) << "the stored model again";
    choose (43);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (AssistantSettings::load().models[AssistantSettings::load().provider], "model-42");

    // A service without a list: the warning, the field kept.
    server.answer ("/v1/models", 404, "{}");
    // Cleared so that the check at the end can tell whether the menu was offered again.
    choose = nullptr;
    page->fetchModels();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return page->getStatusKind() != AssistantSettingsPage::busy; }, 15000));
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::warning);
    EXPECT_TRUE (page->getStatusText().endsWith ("You can still type the model name."));
    EXPECT_EQ (choose, nullptr);
}

TEST_F (PageTest, TestConnection)
{
    // The default service is chosen and the keyring is empty.
    make();
    // A service that needs a key and has none: the error at once, nothing sent.
    page->testConnection();
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::error);
    EXPECT_EQ (page->getStatusText(), "Add your API key in Settings > AI Assistant.");

    // Two answers, used in order: first plain text, then a call of the "ping" tool. The first test
    // must therefore end in a warning and the second in success.
    server.script ("/v1/chat/completions",
                   { zorvatest::LocalHttpServer::text (200, assisttest::replyAnswer ("ping").body),
                     zorvatest::LocalHttpServer::text (200, assisttest::callsAnswer ({ { "ping", R"({"ok": "true"})" } }).body) });
    addLocal ({}, "m-1");
    page->modelEditor.setText ("m-typed", false);   // typed, not committed
    const int before = changes;
    page->testConnection();
    // Saving first makes the test run against the model the user sees in the field; the body
    // checked below names m-typed and not m-1.
    EXPECT_EQ (changes, before + 1) << "the typed model is saved first";
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::busy);
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return page->getStatusKind() != AssistantSettingsPage::busy; }, 15000));
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::warning) << "a plain-text answer: no tool calling";
    // The plain-text answer is final for this test and is not asked for again.
    ASSERT_EQ (server.requestCount(), 1);
    const auto body = juce::JSON::parse (server.recorded()[0].bodyText());
    EXPECT_EQ (body["model"].toString(), "m-typed");
    // The test offers the model one tool and judges by whether it is called, which plain text
    // alone could not show.
    EXPECT_EQ (body["tools"][0]["function"]["name"].toString(), "ping");

    page->testConnection();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return page->getStatusKind() != AssistantSettingsPage::busy; }, 15000));
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::success);
    EXPECT_EQ (page->getStatusText(), "Connected. The model can call tools.");

    // A replaced model is written back into the field and stored.
    ChatResult replaced;
    // Stands for a service that answered with another model than the one asked for.
    replaced.switchedFrom = "m-typed";
    replaced.switchedTo = "m-new";
    // A tool call is needed for success; without one the result would read as a plain-text answer.
    replaced.toolCalls.push_back ({ "c1", "ping", {}, {} });
    SettingsPageTestAccess::showTestResult (*page, replaced);
    EXPECT_EQ (page->modelEditor.getText(), "m-new");
    // Storing it matters as much as showing it: the field and the settings would otherwise name
    // different models.
    EXPECT_EQ (AssistantSettings::load().models[AssistantSettings::load().provider], "m-new");
    EXPECT_EQ (page->getStatusKind(), AssistantSettingsPage::success);
}

TEST_F (PageTest, ClosedMidTestNothingLaterAndTheClientIsCancelled)
{
    zorvatest::LocalHttpServer::Answer silent;
    silent.silent = true;   // never answers: only a cancel ends the request soon
    server.answer ("/v1/chat/completions", silent);
    make();
    addLocal();
    changes = 0;
    page->testConnection();
    // The request has to be at the server before the page closes, or there would be nothing
    // running to cancel.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return server.requestCount() == 1; }, 10000));
    // This count belongs to the class, so it can still be read after the page is gone;
    // runningClients() belongs to the page.
    EXPECT_EQ (AssistantSettingsPage::networkThreadsRunning(), 1);
    EXPECT_EQ (page->runningClients(), 1);

    page.reset();
    // The request's own time-out is a minute: a thread that ends well before it was ended
    // by the cancel, however busy the machine.
    ASSERT_TRUE (zorvatest::pumpUntil ([] { return AssistantSettingsPage::networkThreadsRunning() == 0; }, 45000))
        << "ended by the cancel, not by a time-out";
    // The thread has ended, so a result it posted would be handled here, with the page already
    // destroyed.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (changes, 0) << "nothing arrives later";
}
