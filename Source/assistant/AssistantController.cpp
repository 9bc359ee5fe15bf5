/*
 * Runs a chat turn from the typed text to the cards that change parameters. send() takes a
 * snapshot of the program's state and gives it with the text to the session, and showOutcome()
 * receives the result together with that same snapshot and turns it into lines, cards and page
 * opens. A patch card's buttons work on its CardState, whose undo ids tie the card to entries in
 * the applier's history. reloadSettings() replaces the client but keeps an existing session. The
 * card pointers held here belong to the panel's chat list, so they must be dropped before the
 * panel goes.
 */
#include "assistant/AssistantController.h"
#include "assistant/Providers.h"
#include "assistant/SecretStore.h"
#include "core/ServerProblem.h"
#include "dsp/ParameterTable.h"

namespace assistant::ui
{
using Kind = AssistantPanel::ChatList::Kind;

// Polls the applier about once a second while a card is hearing its before-state, so a
// card follows the applier's own end of an audition (after 60 s).
class AssistantController::AuditionWatch : public juce::Timer
{
public:
    explicit AuditionWatch (AssistantController& c) : owner (c) {}
    void timerCallback() override { owner.followAudition(); }

private:
    // A plain reference is enough, because the controller owns this timer and destroys it in its
    // own destructor.
    AssistantController& owner;
};

// The order of the body matters: the policy is built from recordedIds, and the applier and the
// panel must exist before reloadSettings() creates the session and writes the panel's status.
AssistantController::AssistantController (ModernLookAndFeel& laf, juce::AudioProcessorValueTreeState& tree, juce::StringArray ids,
                                          juce::StringArray presetKeys, juce::StringArray themeKeys, Host h, UiHost* ui)
    : lookAndFeel (laf), apvts (tree), host (std::move (h)), uiHost (ui), parameterIds (std::move (ids)),
      studioPresetKeys (std::move (presetKeys))
{
    // parameterIds plus the quick switch, volume and music ids, without duplicates. This wider set
    // is read into each turn's snapshot and recorded around a studio preset load, so an id left
    // out here would be missing from both.
    recordedIds = parameterIds;
    for (const auto* list : { &ToolPolicy::quickSwitchIds(), &ToolPolicy::volumeIds(), &ToolPolicy::musicIds() })
        for (const auto& id : *list)
            recordedIds.addIfNotAlreadyThere (id);

    // The specs cover the wider set, while the list of ids in the next line holds just
    // parameterIds. addPatchCard() looks up a change's spec here to format its values.
    policy.specs = specsFromApvts (apvts, recordedIds);
    policy.lists = { parameterIds, studioPresetKeys, std::move (themeKeys), host.musicProfileIds };

    applier = std::make_unique<PatchApplier> (apvts, uiHost);
    auditionWatch = std::make_unique<AuditionWatch> (*this);

    panel = std::make_unique<AssistantPanel> (lookAndFeel);
    // These callbacks capture this without a guard, which holds because the controller owns the
    // panel and destroys it in its destructor.
    panel->onSend = [this] (const juce::String& text) { send (text); };
    panel->onClose = [this] { if (host.closePanel) host.closePanel(); };
    panel->onSettings = [this] { if (host.openSettings) host.openSettings(); };
    panel->setSuggestions ({ TRANS ("My voice sounds a bit harsh"), TRANS ("Less reverb"), TRANS ("My voice sounds thin") });

    // Comes last, since it creates the session from the policy filled above and reports to the
    // panel.
    reloadSettings();
}

AssistantController::~AssistantController()
{
    // The session first: no completion can reach a half-destroyed controller after it.
    session.reset();
    // The timer's callback reads the cards and the applier, so it goes before both.
    auditionWatch.reset();
    cards.clear();
    notConnectedCard = nullptr;
    panel.reset();
    // Later than the panel, because the undo callbacks of the appearance cards call the applier.
    applier.reset();
    client.reset();
}

// Empty without a client; describeError() then falls back to "The AI provider".
juce::String AssistantController::providerName() const
{
    return client != nullptr ? client->getProvider().shownName() : juce::String();
}

juce::String AssistantController::providerBase() const
{
    return client != nullptr ? client->getProvider().baseUrl : juce::String();
}

void AssistantController::addLine (Kind kind, const juce::String& text)
{
    panel->chatList().add (kind, text);
    panel->scrollToEnd();
}

// Can run again at any time after the constructor has made the panel. The session is created once,
// and later calls just hand it the new client.
void AssistantController::reloadSettings()
{
    settings = AssistantSettings::load();

    // chosen points at an element of this local list, so the list has to stay in scope for as long
    // as chosen is used.
    const auto list = providers::all (settings.customProviders);
    const Provider* chosen = nullptr;
    for (const auto& p : list)
        if (p.id == settings.provider)
        {
            chosen = &p;
            break;
        }
    // A stored provider id that is no longer in the list, such as a custom provider that was
    // removed, falls back to the first entry. The stored setting itself is not changed here.
    if (chosen == nullptr && ! list.empty())
        chosen = &list.front();

    // Model and key are both looked up for the chosen provider and not for the stored id, so after
    // the fallback above the first entry gets its own key.
    if (chosen != nullptr)
        client = std::make_shared<ProviderClient> (*chosen, settings.modelFor (*chosen), secrets::get (chosen->id),
                                                   std::make_shared<JuceHttpTransport>());
    else
        client.reset();

    if (client != nullptr)
    {
        // With no client at all an existing session keeps its old one, but send() then stops at
        // its own check for a null client before it reaches the session.
        if (session == nullptr)
            session = std::make_unique<AssistantSession> (client, policy);
        else
            session->setClient (client);
    }

    const bool connected = client != nullptr && client->checkConfig().type == ProviderError::none;
    panel->setStatus (client != nullptr ? client->getModel() : juce::String(), connected);
    // A turn in progress stops with the change of client, so the typing dots and the blocked Send
    // button are released here.
    panel->setBusy (false);

    // The "Connected" line appears just when it replaces the setup card. A reload of settings that
    // already worked adds nothing to the chat.
    if (connected && notConnectedCard != nullptr)
    {
        // Removing the entry destroys the card, so the pointer is cleared right after it.
        panel->chatList().removeCard (notConnectedCard);
        notConnectedCard = nullptr;
        addLine (Kind::Notice, TRANS ("Connected: %provider%, %model%. Describe the voice you want.")
                                   .replace ("%provider%", client->getProvider().shownName())
                                   .replace ("%model%", client->getModel()));
    }
}

void AssistantController::panelShown()
{
    if (! greeted)
    {
        // Set for the life of the controller: hiding and showing the panel again does not repeat
        // the greeting.
        greeted = true;
        addLine (Kind::Notice, TRANS ("The assistant only reads Zorva's settings. Sound changes are always shown first for you to approve."));
        panel->addAssistant (TRANS ("Hello. Describe the voice you want or what you do not like yet, and I will suggest how to set Zorva."));
        if (client == nullptr || client->checkConfig().type != ProviderError::none)
            showNotConnected();
    }
    // JUCE expects a component to be on screen when it asks for the keyboard focus, so the request
    // is skipped while the panel is hidden.
    if (panel->isShowing())
        panel->input().grabKeyboardFocus();
}

// Keeps at most one setup card. An older one is removed and a new one added at the end, so it
// stands next to the latest message and not far up in the chat.
void AssistantController::showNotConnected()
{
    CardModel model;
    model.kind = CardModel::information;
    model.title = TRANS ("Connect an AI provider first");
    model.notes.add (TRANS ("Choose a provider (Gemini has a free tier), paste your API key and pick a model. The key stays on this computer."));
    model.actionLabel = TRANS ("Open Settings > AI Assistant");

    if (notConnectedCard != nullptr)
        panel->chatList().removeCard (notConnectedCard);
    notConnectedCard = panel->chatList().addCard (std::move (model));
    panel->scrollToEnd();
    notConnectedCard->onAction = [this] { if (host.openSettings) host.openSettings(); };
}

// Goes through a turn still running, then the configuration, then the snapshot, and starts the
// session last. A refused configuration ends in an error line and the setup card, with no call to
// the session.
void AssistantController::send (const juce::String& text)
{
    // A turn still under way (the panel is busy then and refuses): the text goes back
    // into the input, never lost without a word.
    if (session != nullptr && session->turnInProgress())
    {
        if (panel->input().isEmpty())
            panel->input().setText (text, true);
        return;
    }

    // Shown before the configuration is checked, so an error line stands below the message it
    // answers.
    addLine (Kind::User, text);

    ProviderError problem;
    if (client == nullptr)
    {
        // describeError() has no text of its own for "provider", so this ends in its general
        // sentence about setting up the assistant.
        problem.type = ProviderError::config;
        problem.message = "provider";
    }
    else
    {
        problem = client->checkConfig();
    }
    if (problem.type != ProviderError::none || session == nullptr)
    {
        // A valid client without a session would leave the type at none, for which describeError()
        // returns an empty string; it is reported as a configuration error instead.
        if (problem.type == ProviderError::none)
        {
            problem.type = ProviderError::config;
            problem.message = "provider";
        }
        addLine (Kind::Error, describeError (problem, providerName(), providerBase()));
        showNotConnected();
        return;
    }

    // Must come before the values are read below: a value taken in the middle of a glide would be
    // neither the old setting nor the new one.
    applier->finishGlides();

    AppState state = host.getAppState ? host.getAppState() : AppState();
    // A name equal to its key tells nothing more, so just the differing names go into the state.
    if (host.studioPresetName)
        for (const auto& key : studioPresetKeys)
            if (const auto name = host.studioPresetName (key); name != key)
                state.presetNames.set (key, name);
    // Read from the parameter tree and not from the host. addPatchCard() later shows these as the
    // "before" values.
    state.values = valuesFromApvts (apvts, recordedIds);
    if (host.musicProfileName)
        for (const auto& id : host.musicProfileIds)
            state.profileNames.set (id, host.musicProfileName (id));

    // Set before the session starts. If the outcome came back within send(), a later setBusy
    // (true) would undo the release in showOutcome() and leave the panel blocked.
    panel->setBusy (true);
    // The state is captured by copy, because the outcome can arrive after this method has returned
    // and its cards must compare with the values the request was based on.
    session->send (text, state, settings.mode, [this, state] (const TurnOutcome& outcome) { showOutcome (outcome, state); });
}

// Busy ends first, so every early return below leaves the panel ready for the next message. A
// change of model is told before the error check, so it also shows for a turn that failed
// afterwards.
void AssistantController::showOutcome (const TurnOutcome& outcome, const AppState& state)
{
    panel->setBusy (false);

    if (outcome.modelAfter.isNotEmpty() && client != nullptr)
    {
        // The model is stored under the provider in use, so the models chosen for other providers
        // stay as they are.
        const auto id = client->getProvider().id;
        const auto model = outcome.modelAfter;
        // Only this field: a stale copy never undoes what the settings page stored since.
        settings = AssistantSettings::update ([&] (AssistantSettings& s) { s.models[id] = model; });
        panel->setStatus (model, true);
        addLine (Kind::Notice, TRANS ("%old% is no longer available. Zorva switched to %new%.")
                                   .replace ("%old%", outcome.modelBefore)
                                   .replace ("%new%", model));
    }

    // A cancelled turn gets no line of its own; describeError() would return an empty text for it
    // as well.
    if (outcome.error.type == ProviderError::cancelled)
        return;
    if (outcome.error.type != ProviderError::none)
    {
        addLine (Kind::Error, describeError (outcome.error, providerName(), providerBase()));
        return;
    }

    // An answer made of tool calls alone has blank text, which addAssistant() drops, so the cards
    // then follow without an empty bubble.
    panel->addAssistant (outcome.text);
    if (outcome.hasPatch || outcome.hasPreset || outcome.hasProfile)
        addPatchCard (outcome, state);
    for (const auto& check : outcome.uiChanges)
        addAppearanceCard (check);
    for (const auto& check : outcome.pages)
        if (host.openPage)
            host.openPage (check.page);
    // One notice, however many unknown tools were called. Calls rejected for another reason are
    // not mentioned here.
    if (std::any_of (outcome.rejected.begin(), outcome.rejected.end(), [] (const CallCheck& c) { return c.tool == CallCheck::Unknown; }))
        addLine (Kind::Notice, TRANS ("Zorva has no tool for that. The assistant can adjust the sound and the look, and open pages for you."));
    if (outcome.didNotFinish)
        addLine (Kind::Notice, TRANS ("The assistant did not finish. Try asking for one thing at a time."));
}

// Puts the preset, the speaker profile and the single changes of one turn on one card, so they are
// applied and undone together. The card is filled first, then added and wired, and applied at once
// where the mode allows it.
void AssistantController::addPatchCard (const TurnOutcome& outcome, const AppState& state)
{
    auto cs = std::make_unique<CardState>();
    CardModel model;
    model.kind = CardModel::sound;

    const auto presetName = [this] (const juce::String& key) { return host.studioPresetName ? host.studioPresetName (key) : juce::translate (key); };
    const auto profileName = [this] (const juce::String& id) { return host.musicProfileName ? host.musicProfileName (id) : id; };

    // The first title that exists wins, in the order patch, preset, profile. A patch titled
    // "Warmer" that comes with a preset is shown as "Warmer", and the preset still gets its own
    // line below.
    if (outcome.hasPatch && outcome.patch.title.isNotEmpty())
        model.title = outcome.patch.title;
    else if (outcome.hasPreset)
        model.title = host.studioPresetName ? host.studioPresetName (outcome.preset.name) : outcome.preset.name;
    else if (outcome.hasProfile)
        model.title = profileName (outcome.profile.name);
    else
        model.title = TRANS ("Sound change");

    // Live outranks levels: a level change made while live carries the live badge, because the
    // cases are tested in this order.
    if (state.live)
    {
        model.badge = TRANS ("Live, smooth change");
        model.badgeWarn = true;
    }
    else if (outcome.hasPatch && outcome.patch.level == 3)
    {
        model.badge = TRANS ("Levels");
        model.badgeWarn = true;
    }
    else
    {
        model.badge = TRANS ("Sound");
    }

    if (outcome.hasPreset)
    {
        cs->presetKey = outcome.preset.name;
        model.lines.push_back ({ TRANS ("Preset"), presetName (state.studioPreset), presetName (cs->presetKey), false });
    }
    if (outcome.hasProfile)
    {
        cs->profileId = outcome.profile.name;
        model.lines.push_back ({ TRANS ("Speaker profile"), state.musicProfile.isEmpty() ? TRANS ("None") : profileName (state.musicProfile),
                                 cs->profileId.isEmpty() ? TRANS ("None") : profileName (cs->profileId), false });
    }
    if (outcome.hasPatch)
    {
        cs->changes = outcome.patch.changes;
        for (const auto& change : outcome.patch.changes)
        {
            // Without a spec there is no unit or range to format the value with, so such a change
            // gets no line.
            const auto spec = policy.specs.find (change.id);
            if (spec == policy.specs.end())
                continue;
            // The value from the snapshot taken in send(), not the present one. An id missing
            // there leaves the "before" text empty.
            const auto* before = state.values.getVarPointer (change.id);
            const bool clamped = std::any_of (outcome.patch.clamps.begin(), outcome.patch.clamps.end(),
                                              [&] (const Clamp& c) { return c.id == change.id; });
            model.lines.push_back ({ parameterName (change.id), before != nullptr ? formatValue (spec->second, (double) *before) : juce::String(),
                                     formatValue (spec->second, change.value), clamped });
        }
    }

    // 0 applies the card at once, 1 waits for its buttons and 2 is a suggestion without buttons. A
    // patch brings its own status, which then also decides for a preset on the same card. Without
    // a patch the mode decides: outside Suggest and Confirm a lone preset gives 1 while live and 0
    // otherwise.
    const int disposition = outcome.hasPatch ? outcome.patchStatus
                          : settings.mode == Mode::Suggest ? 2
                          : settings.mode == Mode::Confirm ? 1
                          : (state.live ? 1 : 0);

    if (outcome.hasPatch && ! outcome.patch.clamps.empty())
        model.notes.add (TRANS ("Values in amber were kept smaller than asked, so the change stays safe."));
    if (outcome.hasPatch && (! outcome.patch.rejections.empty() || outcome.patch.unreadChanges > 0))
    {
        juce::StringArray names;
        // With two named refusals, moreRejections 3 and unreadChanges 1, the note lists both names
        // and then "4 more".
        for (const auto& r : outcome.patch.rejections)
            names.add (parameterName (r.id));
        // Beyond the named refusals, the rest and the changes not read are only counted.
        if (const int more = outcome.patch.moreRejections + outcome.patch.unreadChanges; more > 0)
            names.add (TRANS ("%n% more").replace ("%n%", juce::String (more)));
        model.notes.add (TRANS ("Not changed (the assistant may not touch these): %names%").replace ("%names%", names.joinIntoString (", ")));
    }
    if (disposition == 2)
        model.notes.add (TRANS ("Suggestion only: change the mode in Settings > AI Assistant to apply it from here."));

    const bool buttons = disposition != 2;
    model.canApply = model.canListen = model.canUndo = model.canSave = buttons;

    auto* card = panel->chatList().addCard (std::move (model));
    panel->scrollToEnd();
    cs->card = card;
    // The callbacks keep this raw pointer. It stays valid as cards grows, because the vector moves
    // the unique_ptr and not the CardState it points to.
    auto* raw = cs.get();
    card->onApply = [this, raw] { applyCard (*raw); };
    card->onUndo = [this, raw] { undoCard (*raw); };
    card->onListen = [this, raw] { listenCard (*raw); };
    card->onSave = [this] { if (host.savePreset) host.savePreset(); };
    cards.push_back (std::move (cs));
    // After the push_back on purpose: applyCard() ends in refreshCards(), which walks cards and
    // would otherwise miss this one, leaving its Listen button out of date.
    if (disposition == 0)
        applyCard (*raw);
}

// Appearance changes are applied at once, without waiting for a button, and the card offers the
// way back. It needs no CardState: the undo callback carries the history entry itself.
void AssistantController::addAppearanceCard (const CallCheck& check)
{
    // Read before applyUi() runs, since afterwards the old values could no longer be shown or
    // compared.
    const auto theme = uiHost != nullptr ? uiHost->getTheme() : juce::String();
    const auto size = uiHost != nullptr ? uiHost->getTextSize() : juce::String();
    const auto language = uiHost != nullptr ? uiHost->getLanguage() : juce::String();

    const int entry = applier->applyUi (check);
    // Zero stands for no history entry, so there would be nothing for the card to undo.
    if (entry == 0)
        return;

    const auto themeName = [this] (const juce::String& key) { return host.themeName ? host.themeName (key) : key; };
    const auto sizeName = [] (const juce::String& s)
    {
        // A size other than "normal" and "large" is worded as extra large; in the same way a
        // language other than "vi" is shown as English.
        return s == "normal" ? TRANS ("Normal text") : s == "large" ? TRANS ("Large text") : TRANS ("Extra large text");
    };
    const auto languageName = [] (const juce::String& l) { return l == "vi" ? juce::String::fromUTF8 ("Tiếng Việt") : juce::String ("English"); };

    CardModel model;
    model.kind = CardModel::appearance;
    model.title = TRANS ("Appearance");
    // A line appears for a value that was asked for and differs from the old one. Asking for the
    // theme already in use adds none.
    if (check.theme.isNotEmpty() && check.theme != theme)
        model.lines.push_back ({ TRANS ("Colour theme"), themeName (theme), themeName (check.theme), false });
    if (check.textSize.isNotEmpty() && check.textSize != size)
        model.lines.push_back ({ TRANS ("Text size"), sizeName (size), sizeName (check.textSize), false });
    if (check.language.isNotEmpty() && check.language != language)
        model.lines.push_back ({ TRANS ("Language"), languageName (language), languageName (check.language), false });
    model.applied = true;
    model.canUndo = true;

    auto* card = panel->chatList().addCard (std::move (model));
    panel->scrollToEnd();
    // Becomes null when the chat list deletes the card, so the callback can tell that the card is
    // gone.
    juce::Component::SafePointer<PatchCard> safe (card);
    card->onUndo = [this, entry, safe]
    {
        // When the applier refuses, the card stays as it was. undoCard() differs here: it marks
        // its card undone in either case.
        if (safe == nullptr || ! applier->undo (entry))
            return;
        safe->undone = true;
        safe->hearingBefore = false;
        safe->resized();
        safe->repaint();
        // The changed state can alter the card's height, so the entries below it are placed again.
        panel->chatList().layout();
    };
}

// The order is preset, profile, single changes, so that the single changes land on top of what the
// preset sets. Each step that returns an id becomes its own history entry, which is what
// undoCard() walks back through.
void AssistantController::applyCard (CardState& cs)
{
    // A second Apply starts a new list, so Undo then takes back the latest Apply and not the
    // earlier one.
    cs.undoIds.clear();
    if (cs.presetKey.isNotEmpty() && host.loadStudioPreset)
    {
        // An unknown key gives -1, which the host's callback accepts by its contract.
        const int index = studioPresetKeys.indexOf (cs.presetKey);
        // The applier records around the callback, which is why the host must change the
        // parameters before it returns.
        if (const int id = applier->applyRecorded (recordedIds, [this, index] { host.loadStudioPreset (index); }); id != 0)
            cs.undoIds.push_back (id);
    }
    if (cs.profileId.isNotEmpty() && host.loadMusicProfile)
    {
        const auto profile = cs.profileId;
        if (const int id = applier->applyRecorded (ToolPolicy::musicIds(), [this, profile] { host.loadMusicProfile (profile); }); id != 0)
            cs.undoIds.push_back (id);
    }
    if (! cs.changes.empty())
        if (const int id = applier->apply (cs.changes); id != 0)
            cs.undoIds.push_back (id);

    cs.applied = true;
    cs.undone = false;
    showCardAction (cs);
}

void AssistantController::showCardAction (CardState& cs)
{
    if (cs.card != nullptr)
    {
        cs.card->applied = cs.applied;
        cs.card->undone = cs.undone;
        cs.card->hearingBefore = false;
        cs.card->resized();
        cs.card->repaint();
    }
    // All cards are refreshed and not just this one, because a new or undone history entry can
    // change which others may still be auditioned.
    refreshCards();
    panel->scrollToShow (cs.card);
    highlight (cs);
}

// Newest first: ids 4, 5 and 6 are undone as 6, 5, 4. The other way round, undoing 5 after 4 would
// bring back values recorded after the preset had been loaded.
void AssistantController::undoCard (CardState& cs)
{
    for (auto it = cs.undoIds.rbegin(); it != cs.undoIds.rend(); ++it)
        applier->undo (*it);   // a refused undo (gone from the history, undone already) is passed over
    cs.undone = true;   // applied stays set, and undoIds keep the ids
    showCardAction (cs);
}

// A toggle on the card's newest entry. With last 7 and no audition running it starts one; pressed
// again, auditionId() is 7 and it is switched off.
void AssistantController::listenCard (CardState& cs)
{
    if (cs.undoIds.empty())
        return;
    const int last = cs.undoIds.back();
    applier->setAuditionBefore (last, applier->auditionId() != last);
    if (cs.card != nullptr)
    {
        // Read back from the applier instead of assumed, so a request it did not follow leaves the
        // mark off.
        cs.card->hearingBefore = applier->auditionId() == last;
        cs.card->repaint();
    }
    // No stop is needed here, since followAudition() stops the timer once no card is hearing. The
    // next tick also clears the mark of another card whose audition this one replaced.
    if (applier->auditionId() != 0)
        auditionWatch->startTimer (1000);
    highlight (cs);
}

void AssistantController::followAudition()
{
    bool anyHearing = false;
    for (const auto& cs : cards)
    {
        if (cs->card == nullptr || ! cs->card->hearingBefore)
            continue;
        // The applier is auditioning nothing or another entry by now, so this card's mark is out
        // of date.
        if (cs->undoIds.empty() || applier->auditionId() != cs->undoIds.back())
        {
            cs->card->hearingBefore = false;
            cs->card->repaint();
        }
        else
        {
            anyHearing = true;
        }
    }
    if (! anyHearing)
        auditionWatch->stopTimer();
}

// Works out from the history which cards can be auditioned and clears every card's hearing mark.
// With no mark left there is nothing to follow, so the timer stops as well.
void AssistantController::refreshCards()
{
    for (const auto& cs : cards)
    {
        if (cs->card == nullptr)
            continue;
        cs->card->listenAvailable = ! cs->undoIds.empty() && applier->canAudition (cs->undoIds.back());
        cs->card->hearingBefore = false;
        cs->card->resized();
        cs->card->repaint();
    }
    auditionWatch->stopTimer();
}

void AssistantController::highlight (const CardState& cs)
{
    if (! host.highlightIds)
        return;
    juce::StringArray ids;
    // A preset is shown by its own control and not by all the parameters it changed; a speaker
    // profile adds no id.
    if (cs.presetKey.isNotEmpty())
        ids.add (paramid::studioPreset);
    for (const auto& change : cs.changes)
        ids.add (change.id);
    host.highlightIds (ids);
}

// Most cases just pick an English text, which is translated once at the end. A missing connection
// returns early, because its wording depends on the address and on the state of the network.
juce::String AssistantController::describeError (const ProviderError& error, const juce::String& providerName, const juce::String& baseUrl)
{
    const char* text = nullptr;
    switch (error.type)
    {
        case ProviderError::noConnection:
        {
            namespace sp = serverproblem;
            const auto name = providerName.isNotEmpty() ? providerName : TRANS ("The AI provider");
            // With an address the cause is worked out for that server; without one, all that can
            // be told is whether this computer has a network.
            const auto kind = baseUrl.isNotEmpty() ? sp::failedCall (baseUrl, checkedfetch::Outcome::noAnswer, sp::Owner::user)
                              : sp::hasNetwork()   ? sp::Kind::noAnswer
                                                   : sp::Kind::offline;
            return sp::describe (kind, name, baseUrl, {});
        }
        case ProviderError::timeout:          text = "%provider% took too long to answer. Try again."; break;
        case ProviderError::keyRefused:       text = "The API key was refused. Check it in Settings > AI Assistant."; break;
        case ProviderError::forbidden:        text = "This key cannot use the chosen model. Pick another model or check your account."; break;
        case ProviderError::notFound:
            text = "The model or the address was not found. Check the model name and the Base URL in Settings > AI Assistant.";
            break;
        case ProviderError::limitReached:
            text = "The key has reached its limit or has no credit left. Try again later or check your account.";
            break;
        case ProviderError::serverError:      text = "%provider% is having trouble right now. Try again in a moment."; break;
        case ProviderError::badRequest:
        case ProviderError::toolsUnsupported: text = "%provider% did not accept the request. Try another model."; break;
        case ProviderError::badAnswer:        text = "%provider% sent an answer Zorva could not read. Try another model."; break;
        case ProviderError::config:
            // A message not listed here, such as "provider" from send(), gets the general
            // sentence.
            text = error.message == "apiKey"        ? "Add your API key in Settings > AI Assistant."
                 : error.message == "model"         ? "Choose a model in Settings > AI Assistant."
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
    // Translated before the name goes in: the text is the key into the translation table and
    // matches just while it still holds "%provider%".
    return juce::translate (text).replace ("%provider%", name);
}
}
