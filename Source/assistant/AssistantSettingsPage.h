#pragma once
// The assistant's settings page: the AI service (a built-in one or an OpenAI-compatible
// server of the user's own, added, edited and removed here), its API key in the desktop
// keyring, the model (typed or picked from the service's list), how automatic the
// assistant is, and a connection test. Every change is saved the moment it is made, one
// field at a time, and `onSettingsChanged` follows each change that succeeded. The model
// list and the test run on short threads of their own; the page keeps their clients and
// cancels them when it goes, and results that arrive later are dropped. Message thread
// only.
#include "assistant/AssistantSettings.h"
#include "assistant/ProviderClient.h"
#include <atomic>
#include <mutex>
#include <memory>

class ModernLookAndFeel;

namespace assistant::ui
{
class AssistantSettingsPage : public juce::Component, private juce::TextEditor::Listener
{
public:
    struct Hot
    {
        juce::Rectangle<int> area;
        juce::String id;
        int kind = 0;   // 0 provider chip, 1 add-provider chip, 2 mode choice, 3 key guide link
    };

    struct Label
    {
        juce::Rectangle<int> area;
        juce::String title, hint;
    };

    enum StatusKind : int
    {
        none = 0,
        busy = 1,
        success = 2,
        warning = 3,
        error = 4
    };

    explicit AssistantSettingsPage (ModernLookAndFeel& lookAndFeel);
    ~AssistantSettingsPage() override;

    std::function<void()> onSettingsChanged;

    // Places everything for the width, shows the children that belong to the state and
    // returns the height the content needs.
    int layout (int width);

    void selectProvider (const juce::String& id);
    void saveKey();
    void deleteKey();
    void saveModel();
    void saveCustom();
    void addProvider();
    void editProvider();
    void cancelForm();
    void removeProvider();
    void chooseMode (const juce::String& id);
    void fetchModels();
    void testConnection();

    // Shows the service's model ids as a menu at the "Model list" button; empty: the
    // real popup menu. Tests and the gallery put their own answer here (the chosen
    // item id through the callback, 0 for dismissed).
    std::function<void (const juce::PopupMenu& menu, std::function<void (int)> chosen)> showModelMenu;

    // For tests and the gallery.
    const AssistantSettings& getSettings() const noexcept { return settings; }
    const std::vector<Provider>& getProviders() const noexcept { return providerList; }
    const std::vector<Hot>& getHots() const noexcept { return hots; }
    const std::vector<Label>& getLabels() const noexcept { return labels; }
    int getFormMode() const noexcept { return formMode; }
    int getStatusKind() const noexcept { return statusKind; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::String& getFormError() const noexcept { return formError; }
    juce::Rectangle<int> keyStateArea() const noexcept { return keyState; }
    juce::Rectangle<int> statusLineArea() const noexcept { return statusArea; }
    juce::Rectangle<int> formCard() const noexcept { return formCardArea; }
    juce::String keyStateText() const;
    int runningClients() const;
    // The model-list and test threads still running in the whole program (any page).
    static int networkThreadsRunning();
    const Provider* chosen() const;
    void setStatus (int kind, const juce::String& text);

    juce::TextEditor keyEditor, modelEditor, customNameEditor, customUrlEditor, customModelEditor, customKeyEditor;
    juce::TextButton saveKeyButton, deleteKeyButton, modelListButton, testButton, formSaveButton, formCancelButton, editButton, removeButton;

    // The sample base address of the form and its error text.
    static constexpr const char* sampleBaseUrl = "https://api.example.com/v1";

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The clients of the model lists and tests still under way, so that the page can cancel
    // them when it goes.
    struct Running
    {
        std::mutex mutex;
        std::vector<std::shared_ptr<ProviderClient>> clients;

        void add (const std::shared_ptr<ProviderClient>& c)
        {
            const std::lock_guard<std::mutex> l (mutex);
            clients.push_back (c);
        }
        void remove (const ProviderClient* c)
        {
            const std::lock_guard<std::mutex> l (mutex);
            clients.erase (std::remove_if (clients.begin(), clients.end(), [c] (const auto& p) { return p.get() == c; }), clients.end());
        }
        void cancelAll()
        {
            const std::lock_guard<std::mutex> l (mutex);
            for (const auto& c : clients)
                c->cancel();
        }
    };

    friend struct SettingsPageTestAccess;   // tests hand results in directly

    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void rebuildProviders();
    void changed();
    std::shared_ptr<ProviderClient> makeClient (const Provider& p) const;
    void showModels (const juce::StringArray& models, const ProviderError& error, const juce::String& name);
    void showTestResult (const ChatResult& result, const juce::String& name);

    ModernLookAndFeel& lookAndFeel;
    AssistantSettings settings;
    std::vector<Provider> providerList;
    int formMode = 0;
    int statusKind = none;
    juce::String statusText;
    juce::String formError;
    std::vector<Hot> hots;
    int hotIndex = -1;
    std::vector<Label> labels;
    juce::Rectangle<int> keyState, addressArea, statusArea, formErrorArea, formCardArea;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<Running> running;

    JUCE_DECLARE_NON_COPYABLE (AssistantSettingsPage)
};
}
