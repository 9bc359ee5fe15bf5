#pragma once
// The assistant's controller between the chat panel, the session, the patch applier and
// the main window. It turns what the singer types into a turn of the session and each
// outcome into chat lines, patch cards, appearance cards, page opens and notes; the
// cards' buttons apply, audition and undo through the applier. It reaches the rest of
// the program only through its Host callbacks and the window's UiHost. Also the text
// functions that word engine data for the user (a parameter's name, a value with its
// unit and a provider failure as one sentence). Message thread only.
#include "assistant/AssistantPanel.h"
#include "assistant/AssistantSession.h"
#include "assistant/AssistantSettings.h"
#include "assistant/PatchApplier.h"
#include "presets/ParamDisplay.h"
#include <memory>

class ModernLookAndFeel;

namespace assistant::ui
{
class AssistantController
{
public:
    // The main window's side. Every callback may be empty: its step is skipped or the
    // fallback noted is used.
    struct Host
    {
        std::function<AppState()> getAppState;                        // empty: a default AppState
        std::function<void (const juce::String& pageId)> openPage;
        std::function<void (int index)> loadStudioPreset;             // -1 for an unknown key; changes the parameters before it returns
        std::function<void()> savePreset;
        std::function<void()> openSettings;
        std::function<void()> closePanel;
        std::function<juce::String (const juce::String& key)> themeName;   // empty: the key itself
        std::function<void (const juce::StringArray& ids)> highlightIds;
        std::function<juce::String (const juce::String& key)> studioPresetName;
        juce::StringArray musicProfileIds;                            // empty: the model gets no profile tool
        std::function<void (const juce::String& id)> loadMusicProfile;
        std::function<juce::String (const juce::String& id)> musicProfileName;
    };

    // One patch card and what its Apply does.
    struct CardState
    {
        PatchCard* card = nullptr;          // owned by the chat list
        std::vector<Change> changes;
        juce::String presetKey, profileId;
        std::vector<int> undoIds;           // entries of the last Apply: preset, profile, changes
        bool applied = false, undone = false;
    };

    AssistantController (ModernLookAndFeel& lookAndFeel, juce::AudioProcessorValueTreeState& tree, juce::StringArray parameterIds,
                         juce::StringArray studioPresetKeys, juce::StringArray themeKeys, Host host, UiHost* uiHost);
    ~AssistantController();

    // Reads the settings, the key and the services again and makes a new client (a turn
    // in progress stops).
    void reloadSettings();
    // Each time the main window shows the panel: the greeting the first time, the focus.
    void panelShown();

    // The chat panel the main window places, shows and hides.
    std::unique_ptr<AssistantPanel> panel;

    // Cards that follow an audition the applier ended by itself (about once a second
    // while one runs; tests call it directly).
    void followAudition();

    // For tests and tools.
    PatchApplier& getApplier() noexcept { return *applier; }
    AssistantSession* getSession() noexcept { return session.get(); }
    const std::vector<std::unique_ptr<CardState>>& getCards() const noexcept { return cards; }
    const AssistantSettings& getSettings() const noexcept { return settings; }
    std::shared_ptr<ProviderClient> getClient() const { return client; }
    const juce::StringArray& getRecordedIds() const noexcept { return recordedIds; }
    const ToolPolicy& getPolicy() const noexcept { return policy; }
    PatchCard* getNotConnectedCard() const noexcept { return notConnectedCard; }
    const Host& getHost() const noexcept { return host; }

    // "EQ band 2 (level)", "Mic volume"; an id without a name comes back unchanged.
    static juce::String parameterName (const juce::String& id) { return assistant::parameterName (id); }
    // "+3 dB", "2.5 kHz", "On", a choice's name.
    static juce::String formatValue (const ParamSpec& spec, double value) { return assistant::formatValue (spec, value); }
    // One translated sentence for the user; empty for no error and for a cancelled call.
    // `providerName` fills "%provider%" ("The AI provider" when empty).
    // `baseUrl` is where the provider was asked: a server on this computer or the local
    // network that does not answer is told as not running.
    static juce::String describeError (const ProviderError& error, const juce::String& providerName, const juce::String& baseUrl = {});

private:
    class AuditionWatch;
    friend struct ControllerTestAccess;   // tests hand outcomes in directly

    void send (const juce::String& text);
    void showNotConnected();
    void showOutcome (const TurnOutcome& outcome, const AppState& state);
    void addPatchCard (const TurnOutcome& outcome, const AppState& state);
    void addAppearanceCard (const CallCheck& check);
    void applyCard (CardState& state);
    void undoCard (CardState& state);
    void listenCard (CardState& state);
    // The card follows its state after Apply or Undo; every card's Listen A/B is
    // worked out again and the changed controls glow.
    void showCardAction (CardState& state);
    void refreshCards();
    void highlight (const CardState& state);
    void addLine (AssistantPanel::ChatList::Kind kind, const juce::String& text);
    juce::String providerName() const;
    juce::String providerBase() const;

    ModernLookAndFeel& lookAndFeel;
    juce::AudioProcessorValueTreeState& apvts;
    Host host;
    UiHost* uiHost;
    juce::StringArray parameterIds, studioPresetKeys, recordedIds;
    ToolPolicy policy;
    AssistantSettings settings;
    std::shared_ptr<ProviderClient> client;
    std::unique_ptr<AssistantSession> session;
    std::unique_ptr<PatchApplier> applier;
    std::vector<std::unique_ptr<CardState>> cards;
    bool greeted = false;
    PatchCard* notConnectedCard = nullptr;
    std::unique_ptr<AuditionWatch> auditionWatch;

    JUCE_DECLARE_NON_COPYABLE (AssistantController)
};
}
