// The assistant's controller over the program's own parameter tree, the in-memory key
// backend and the tests' HTTP server: the first opening and the connection, what an
// outcome becomes (one table of mode x live x outcome), the card actions with the
// applier's glides, undo and audition, and the faults it must not have (a text typed
// right after a reply lost, a stale settings copy saved over a newer model).
#include <gtest/gtest.h>
#include "../../assistant/AssistantFixtures.h"
#include "../../assistant/ScriptedTransport.h"
#include "../../assistant/StudioPolicy.h"
#include "assistant/AssistantController.h"
#include "assistant/AssistantSession.h"
#include "assistant/SecretStore.h"
#include "dsp/ParameterTable.h"
#include "support/MemorySecretBackend.h"
#include "support/TestHome.h"
#include "ui/ModernLookAndFeel.h"

using namespace assistant;
using namespace assistant::ui;
using Kind = AssistantPanel::ChatList::Kind;

namespace assistant::ui
{
// Lets a test hand the controller a finished outcome directly, with no server and no worker. It
// sits in the controller's own namespace, outside the anonymous one, so that it is a single type a
// friend declaration can name.
struct ControllerTestAccess
{
    static void showOutcome (AssistantController& c, const TurnOutcome& o, const AppState& s) { c.showOutcome (o, s); }
};
}

namespace
{
// Holds everything a controller needs: an in-memory keyring, a local HTTP server, a parameter tree
// and a log of the host callbacks. The constructor only prepares the stored settings; a test
// adjusts those and then calls make, which builds the controller from them.
struct ControllerTest : ::testing::Test
{
    ControllerTest()
    {
        // The keyring and the server are members, so they exist before this body runs even though
        // they are declared further down.
        secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring));
        // The base address ends in /v1, which is why the scripted answers are registered under
        // /v1/chat/completions.
        local = providers::makeCustom ("Local", server.base() + "/v1", "m-1");
        // A fresh stored configuration: the local server as the chosen service.
        AssistantSettings::update ([this] (AssistantSettings& s)
        {
            // Wipes whatever an earlier test stored. The mode falls back to its default with it,
            // and the real-turn test relies on that being Confirm.
            s = AssistantSettings();
            s.customProviders = { local };
            s.provider = local.id;
        });
    }

    ~ControllerTest() override
    {
        // The controller goes first: its callbacks write to calls and glows, which are declared
        // after it and would otherwise be destroyed before it.
        controller.reset();
        // Workers may outlive their controller, so they get up to 10 seconds to end before the key
        // backend they might still use is replaced.
        EXPECT_TRUE (AssistantSession::waitForKeptWorkers (10000));
        secrets::useBackend (nullptr);
    }

    // Can be called again within a test. Each call gives a new controller with an empty chat,
    // while the parameter tree, the call log and the stored settings carry over.
    void make()
    {
        AssistantController::Host host;
        host.openPage = [this] (const juce::String& id) { calls.add ("page " + id); };
        // Besides logging, this moves the reverb to 10 as a real preset would, so a test can see
        // whether a card's own reverb change is applied after the preset or overwritten by it.
        host.loadStudioPreset = [this] (int i)
        {
            calls.add ("preset " + juce::String (i));
            if (auto* p = studio.tree.getParameter (paramid::studioPreset))
                p->setValueNotifyingHost (p->convertTo0to1 ((float) i));
            if (auto* p = studio.tree.getParameter (paramid::reverbMix))
                p->setValueNotifyingHost (p->convertTo0to1 (10.0f));
        };
        host.savePreset = [this] { calls.add ("save"); };
        host.openSettings = [this] { calls.add ("settings"); };
        host.closePanel = [this] { calls.add ("close"); };
        // Logs one entry per call with the ids joined by commas, so both the set of highlighted
        // controls and its order can be checked.
        host.highlightIds = [this] (const juce::StringArray& ids) { glows.add (ids.joinIntoString (",")); };
        host.musicProfileIds = { "flat", "earbuds" };
        host.loadMusicProfile = [this] (const juce::String& id)
        {
            calls.add ("profile " + id);
            if (auto* p = studio.tree.getParameter (paramid::musicEqOn))
                p->setValueNotifyingHost (1.0f);
        };
        juce::StringArray keys;
        for (const auto& p : kStudioPresets)
            keys.add (p.name);
        controller = std::make_unique<AssistantController> (laf, studio.tree, studiopresetvalues::presetIds(), keys, juce::StringArray { "obsidian" },
                                                            std::move (host), nullptr);
        controller->panel->setSize (360, 700);
    }

    // The kinds of all chat items from top to bottom, used to check the order in which things
    // appear.
    juce::Array<int> kinds() const
    {
        juce::Array<int> k;
        for (const auto& i : controller->panel->chatList().items())
            k.add ((int) i.kind);
        return k;
    }

    juce::StringArray texts (Kind kind) const
    {
        juce::StringArray t;
        for (const auto& i : controller->panel->chatList().items())
            if (i.kind == kind)
                t.add (i.text);
        return t;
    }

    // The pointers are borrowed from the chat's items, so a list taken here should not be used
    // after the chat changes.
    std::vector<PatchCard*> cards() const
    {
        std::vector<PatchCard*> c;
        for (const auto& i : controller->panel->chatList().items())
            if (i.card != nullptr)
                c.push_back (i.card.get());
        return c;
    }

    double value (const char* id) const { return (double) studio.tree.getRawParameterValue (id)->load(); }

    // A ready outcome with one valid patch. The status is the engine's verdict on it: in the table
    // test 0 is applied at once, 1 waits for Apply and 2 is a suggestion only.
    static TurnOutcome patchOutcome (std::vector<Change> changes, int status = 1)
    {
        TurnOutcome o;
        o.text = "Try this.";
        o.hasPatch = true;
        o.patch.tool = CallCheck::ProposePatch;
        o.patch.ok = true;
        o.patch.level = 2;
        o.patch.title = "Softer";
        o.patch.changes = std::move (changes);
        o.patchStatus = status;
        return o;
    }

    std::shared_ptr<zorvatest::MemorySecretBackend::State> keyring = std::make_shared<zorvatest::MemorySecretBackend::State>();
    zorvatest::LocalHttpServer server;
    Provider local;
    assisttest::StudioTree studio;
    ModernLookAndFeel laf;
    std::unique_ptr<AssistantController> controller;
    juce::StringArray calls, glows;
};
}

TEST_F (ControllerTest, FirstOpeningWithoutAKeyThenTheKeyIsSaved)
{
    // The keyring starts empty, so this hosted service has no key, unlike the local server chosen
    // in the constructor.
    AssistantSettings::update ([] (AssistantSettings& s) { s.provider = "gemini"; });
    make();
    EXPECT_FALSE (controller->panel->isConnected());
    controller->panelShown();
    controller->panelShown();   // the greeting is shown once
    // The second panelShown must add nothing, so exactly these three items stand, in this order.
    EXPECT_EQ (kinds(), juce::Array<int> ({ (int) Kind::Notice, (int) Kind::Assistant, (int) Kind::Card }));
    auto* first = controller->getNotConnectedCard();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getModel().kind, (int) CardModel::information);
    EXPECT_TRUE (first->buttonShown (PatchCard::actionButton));
    first->onAction();
    EXPECT_EQ (calls, juce::StringArray ({ "settings" }));

    // Calls the handler directly and skips the panel's own checks, so the controller itself has to
    // refuse to send without a key.
    controller->panel->onSend ("hello");
    EXPECT_EQ (texts (Kind::User), juce::StringArray ({ "hello" }));
    EXPECT_EQ (texts (Kind::Error), juce::StringArray ({ "Add your API key in Settings > AI Assistant." }));
    EXPECT_EQ (cards().size(), 1u) << "a fresh not-connected card in place of the old one";
    EXPECT_NE (controller->getNotConnectedCard(), nullptr);
    EXPECT_EQ (kinds().getLast(), (int) Kind::Card);
    EXPECT_EQ (server.requestCount(), 0) << "nothing is sent";

    ASSERT_TRUE (secrets::set ("gemini", "AIza-test-key-123456"));
    // Storing the key alone changes nothing on screen; the controller finds it when it reads its
    // settings again.
    controller->reloadSettings();
    EXPECT_TRUE (controller->panel->isConnected());
    EXPECT_TRUE (cards().empty()) << "the card goes";
    EXPECT_EQ (controller->getNotConnectedCard(), nullptr);
    const auto notices = texts (Kind::Notice);
    // The notice from the first opening and the new one about the connection.
    ASSERT_EQ (notices.size(), 2);
    EXPECT_TRUE (notices[1].startsWith ("Connected: ")) << notices[1];
    EXPECT_TRUE (notices[1].contains (controller->getClient()->getModel()));
    controller->reloadSettings();
    EXPECT_EQ (texts (Kind::Notice).size(), 2) << "announced once";
}

TEST_F (ControllerTest, AnUnknownStoredProviderFallsBackToTheFirst)
{
    AssistantSettings::update ([] (AssistantSettings& s) { s.provider = "gone-away"; });
    make();
    ASSERT_NE (controller->getClient(), nullptr);
    // Compared with the head of the full list, so the test still holds if the order of the
    // services changes.
    EXPECT_EQ (controller->getClient()->getProvider().id, providers::all ({ local }).front().id);
}

TEST_F (ControllerTest, DispositionByModeLiveAndOutcome)
{
    // What the outcome holds, the mode, live; then whether a card comes, whether it has
    // buttons, whether it was applied at once and the suggestion note.
    enum What { patch0, patch1, patch2, presetOnly, nothing };
    // A patch brings its own status, so that decides. A preset alone has none, and there the mode
    // counts: Auto applies it at once unless the session is live, when it waits for Apply.
    const struct
    {
        What what;
        Mode mode;
        bool live;
        bool card, buttons, appliedNow;
    } cases[] = {
        { patch0, Mode::Auto, false, true, true, true },
        { patch1, Mode::Confirm, false, true, true, false },
        { patch2, Mode::Suggest, false, true, false, false },
        { patch1, Mode::Auto, true, true, true, false },   // the engine's status wins over the mode
        { presetOnly, Mode::Suggest, false, true, false, false },
        { presetOnly, Mode::Confirm, false, true, true, false },
        { presetOnly, Mode::Auto, false, true, true, true },
        { presetOnly, Mode::Auto, true, true, true, false },
        { nothing, Mode::Auto, false, false, false, false },
        { nothing, Mode::Suggest, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        // Packs the three inputs into one number, so a failing row can be told from the trace:
        // what in the hundreds, mode in the tens, live in the units.
        SCOPED_TRACE ((int) c.what * 100 + (int) c.mode * 10 + (int) c.live);
        // Stored before make, so the new controller starts with the mode of this row.
        AssistantSettings::update ([&] (AssistantSettings& s) { s.mode = c.mode; });
        make();
        // The log and the parameter tree are shared by all rows. Without this and the reverb reset
        // below, a preset loaded by an earlier row would count for this one.
        calls.clear();
        studio.tree.getParameter (paramid::reverbMix)->setValueNotifyingHost (studio.tree.getParameter (paramid::reverbMix)->convertTo0to1 (35.0f));

        TurnOutcome o;
        // The first three enumerators are 0, 1 and 2, and the number itself is passed on as the
        // patch status, so their order must not change.
        if (c.what <= patch2)
            o = patchOutcome ({ { paramid::reverbMix, 20.0 } }, (int) c.what);
        if (c.what == presetOnly)
        {
            o.hasPreset = true;
            o.preset.tool = CallCheck::LoadStudioPreset;
            o.preset.name = "Bolero";
        }
        AppState state;
        state.live = c.live;
        // The card's old value is taken from this state and not from the tree, so both have to say
        // 35.
        state.values.set (paramid::reverbMix, 35.0);
        ControllerTestAccess::showOutcome (*controller, o, state);
        // Applied values glide to their target. The rows that must not apply wait just as long,
        // which gives a wrong change time to show.
        zorvatest::pumpMessages (400);   // glides end

        const auto list = cards();
        ASSERT_EQ (list.size(), c.card ? 1u : 0u);
        if (! c.card)
            continue;
        const auto& model = list[0]->getModel();
        EXPECT_EQ (model.canApply, c.buttons);
        // The note and the buttons exclude each other: it appears exactly when the card cannot be
        // applied from the chat.
        EXPECT_EQ (model.notes.contains ("Suggestion only: change the mode in Settings > AI Assistant to apply it from here."), ! c.buttons);
        EXPECT_EQ (list[0]->applied, c.appliedNow);
        EXPECT_EQ (model.badge, c.live ? "Live, smooth change" : "Sound");
        EXPECT_EQ (model.badgeWarn, c.live);
        if (c.what == presetOnly)
        {
            // The host receives an index, not a name, so "Bolero" must have been looked up as
            // entry 6 of the preset list.
            EXPECT_EQ (calls.contains ("preset 6"), c.appliedNow);
            ASSERT_EQ (model.lines.size(), 1u);
            EXPECT_EQ (model.lines[0].label, "Preset");
            EXPECT_EQ (model.lines[0].from, "") << "no studio preset was active";
            EXPECT_EQ (model.lines[0].to, "Bolero");
        }
        else
        {
            EXPECT_NEAR (value (paramid::reverbMix), c.appliedNow ? 20.0 : 35.0, 0.01);
            ASSERT_EQ (model.lines.size(), 1u);
            EXPECT_EQ (model.lines[0].label, "Long reverb");
            EXPECT_EQ (model.lines[0].from, "35 %");
            EXPECT_EQ (model.lines[0].to, "20 %");
        }
    }
}

TEST_F (ControllerTest, NotesBadgesAndTheRestOfAnOutcome)
{
    make();
    // The second id has no parameter spec; it tests that one unknown change does not spoil the
    // rest of the card.
    auto o = patchOutcome ({ { paramid::micVolume, 110.0 }, { "NO_SUCH", 1.0 } });
    // Level 3 gives the "Levels" badge with a warning even though the session is not live; the
    // level 2 patches above show "Sound" without one.
    o.patch.level = 3;
    // Asked for 140 and held at 110. The record is matched to its change by the parameter id and
    // marks that line as clamped.
    o.patch.clamps.push_back ({ paramid::micVolume, "140", 110.0, "volume_step" });
    o.patch.rejections.push_back ({ paramid::afsSens, "forbidden" });
    CallCheck unknown;
    unknown.tool = CallCheck::Unknown;
    // A call to a tool that does not exist becomes a notice in the chat, while a refused change
    // inside a valid patch becomes a note on the card.
    o.rejected.push_back (unknown);
    CallCheck page;
    page.tool = CallCheck::OpenPage;
    page.page = "eq";
    o.pages.push_back (page);
    o.didNotFinish = true;
    AppState state;
    state.values.set (paramid::micVolume, 100.0);
    ControllerTestAccess::showOutcome (*controller, o, state);

    const auto list = cards();
    ASSERT_EQ (list.size(), 1u);
    const auto& m = list[0]->getModel();
    EXPECT_EQ (m.badge, "Levels");
    EXPECT_TRUE (m.badgeWarn);
    ASSERT_EQ (m.lines.size(), 1u) << "a change without a spec gets no line";
    EXPECT_TRUE (m.lines[0].clamped);
    EXPECT_EQ (m.lines[0].from, "100 %");
    EXPECT_EQ (m.notes[0], "Values in amber were kept smaller than asked, so the change stays safe.");
    EXPECT_TRUE (m.notes[1].endsWith (AssistantController::parameterName (paramid::afsSens)));
    EXPECT_EQ (controller->getCards()[0]->changes.size(), 2u) << "but it stays in the card's changes";
    EXPECT_EQ (calls, juce::StringArray ({ "page eq" }));
    EXPECT_EQ (texts (Kind::Notice),
               juce::StringArray ({ "Zorva has no tool for that. The assistant can adjust the sound and the look, and open pages for you.",
                                    "The assistant did not finish. Try asking for one thing at a time." }));

    // A failed merged patch with nothing else: only the reply.
    TurnOutcome failed;
    failed.text = "I could not change that.";
    CallCheck bad;
    bad.tool = CallCheck::ProposePatch;
    // A rejected patch call is not an unknown tool, so it brings neither the notice above nor a
    // card; the count of cards stays at 1.
    failed.rejected.push_back (bad);
    ControllerTestAccess::showOutcome (*controller, failed, {});
    EXPECT_EQ (cards().size(), 1u);
    EXPECT_EQ (texts (Kind::Assistant).strings.getLast(), "I could not change that.");

    // A cancelled turn adds nothing.
    const auto before = controller->panel->chatList().items().size();
    TurnOutcome cancelled;
    cancelled.error.type = ProviderError::cancelled;
    ControllerTestAccess::showOutcome (*controller, cancelled, {});
    EXPECT_EQ (controller->panel->chatList().items().size(), before);
}

TEST_F (ControllerTest, AModelSwitchThenAnErrorKeepsWhatAnotherWriterStored)
{
    make();
    // The settings page stored a mode meanwhile; the controller's copy is older.
    AssistantSettings::update ([] (AssistantSettings& s) { s.mode = Mode::Auto; });

    TurnOutcome o;
    // One outcome carries both the model switch and the refused key, and each must be reported:
    // the switch as a notice, the refusal as an error.
    o.modelBefore = "m-1";
    o.modelAfter = "m-2";
    o.error.type = ProviderError::keyRefused;
    ControllerTestAccess::showOutcome (*controller, o, {});

    EXPECT_EQ (texts (Kind::Notice), juce::StringArray ({ "m-1 is no longer available. Zorva switched to m-2." }));
    EXPECT_EQ (texts (Kind::Error), juce::StringArray ({ "The API key was refused. Check it in Settings > AI Assistant." }));
    EXPECT_EQ (controller->panel->statusLine(), "m-2");
    EXPECT_TRUE (controller->panel->isConnected());
    const auto stored = AssistantSettings::load();
    // Models are stored per provider id, so the switch must land under the local server's id; at
    // would throw if the entry were absent.
    EXPECT_EQ (stored.models.at (local.id), "m-2");
    EXPECT_EQ (stored.mode, Mode::Auto) << "the switch wrote its own field only";
    EXPECT_TRUE (cards().empty());
}

TEST_F (ControllerTest, CardActionsAcrossCards)
{
    make();
    AppState state;
    state.values.set (paramid::reverbMix, 35.0);
    // The preset sets the reverb to 10 and this patch sets it to 20, which makes the order of the
    // steps visible in the final value.
    auto withPreset = patchOutcome ({ { paramid::reverbMix, 20.0 }, { paramid::deessAmount, 60.0 }, { paramid::micVolume, 110.0 } });
    withPreset.hasPreset = true;
    withPreset.preset.name = "Bolero";
    withPreset.hasProfile = true;
    withPreset.profile.name = "earbuds";
    ControllerTestAccess::showOutcome (*controller, withPreset, state);
    ControllerTestAccess::showOutcome (*controller, patchOutcome ({ { paramid::echoMix, 30.0 } }), state);
    auto& a = *controller->getCards()[0];
    auto& b = *controller->getCards()[1];
    ASSERT_NE (a.card, nullptr);

    // Runs the preset, then the profile, then the single changes. Each step records its own undo
    // entry.
    a.card->onApply();
    EXPECT_EQ (a.undoIds.size(), 3u) << "preset, profile, changes";
    EXPECT_EQ (calls, juce::StringArray ({ "preset 6", "profile earbuds" }));
    // The preset's parameter comes first, followed by the changes in the order of the patch; the
    // profile adds no id of its own.
    EXPECT_EQ (glows.strings.getLast(), "STUDIO_PRESET,REVERB_MIX,DEESS_AMOUNT,MIC_VOLUME");
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return std::abs (value (paramid::reverbMix) - 20.0) < 0.01; }, 20000))
        << "the change keeps its value after the preset set it to 10";
    EXPECT_TRUE (a.card->applied);
    EXPECT_TRUE (a.card->buttonShown (PatchCard::listenButton));

    // Listen A/B twice on the same card.
    a.card->onListen();
    // The first press goes to the sound before the change and the second comes back, both on the
    // same button.
    EXPECT_TRUE (a.card->hearingBefore);
    EXPECT_EQ (a.card->buttonLabel (PatchCard::listenButton), "Hearing BEFORE");
    a.card->onListen();
    EXPECT_FALSE (a.card->hearingBefore);

    // Only the card with the newest sound change can be auditioned. The older one loses Listen A/B
    // but can still be undone.
    b.card->onApply();
    EXPECT_FALSE (a.card->buttonShown (PatchCard::listenButton)) << "the newer card takes Listen A/B";
    EXPECT_TRUE (a.card->buttonShown (PatchCard::undoButton));
    EXPECT_TRUE (b.card->buttonShown (PatchCard::listenButton));

    // Undo leaves the card in place and offers it again. It does not hand Listen A/B back to the
    // older card.
    b.card->onUndo();
    EXPECT_TRUE (b.card->undone);
    EXPECT_EQ (b.card->buttonLabel (PatchCard::applyButton), "Apply again");
    EXPECT_TRUE (b.card->buttonShown (PatchCard::applyButton));
    EXPECT_FALSE (a.card->buttonShown (PatchCard::listenButton)) << "B's undone entry is still the newest sound change";

    // A copy, because applying again replaces the ids in the card; the check below needs the old
    // ones.
    const auto oldIds = b.undoIds;
    b.card->onApply();
    EXPECT_FALSE (b.undoIds.empty());
    EXPECT_NE (b.undoIds, oldIds) << "fresh entries";
    EXPECT_FALSE (b.card->undone);

    b.card->onSave();
    EXPECT_EQ (calls.strings.getLast(), "save");
}

TEST_F (ControllerTest, ACardWhoseChangesChangeNothing)
{
    make();
    // The target is the value the parameter already has, so applying moves nothing and there is
    // nothing to undo.
    const double now = value (paramid::reverbMix);
    ControllerTestAccess::showOutcome (*controller, patchOutcome ({ { paramid::reverbMix, now } }), {});
    auto& cs = *controller->getCards()[0];
    cs.card->onApply();
    EXPECT_TRUE (cs.undoIds.empty());
    // The card still counts as applied, since its wish is met, but it offers no audition because
    // before and after are the same.
    EXPECT_TRUE (cs.card->applied);
    EXPECT_FALSE (cs.card->buttonShown (PatchCard::listenButton));
    cs.card->onListen();   // nothing to act on
    // With no undo entries there is nothing to restore, yet the card must still change to its
    // undone state.
    cs.card->onUndo();
    EXPECT_TRUE (cs.card->undone);
}

TEST_F (ControllerTest, AnAuditionTheApplierEndsRestoresTheLabel)
{
    make();
    double offset = 0.0;
    // The applier's clock is replaced by the real one plus an offset the test can raise, so a
    // minute can pass without waiting for it.
    controller->getApplier().clock = [&] { return juce::Time::getMillisecondCounterHiRes() + offset; };
    ControllerTestAccess::showOutcome (*controller, patchOutcome ({ { paramid::reverbMix, 20.0 } }), {});
    auto& cs = *controller->getCards()[0];
    cs.card->onApply();
    // The change must have arrived before the audition starts, or the glide and the audition would
    // overlap.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return std::abs (value (paramid::reverbMix) - 20.0) < 0.01; }, 20000));
    cs.card->onListen();
    ASSERT_TRUE (cs.card->hearingBefore);

    offset = 61000.0;   // past the applier's 60 s limit
    // An audition id of 0 means that none is running. The applier ends it first and the card
    // learns of it separately, hence the two waits.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return controller->getApplier().auditionId() == 0; }, 20000));
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! cs.card->hearingBefore; }, 20000)) << "the card follows the end of the audition";
    EXPECT_EQ (cs.card->buttonLabel (PatchCard::listenButton), "Listen A/B");
}

//==============================================================================
TEST_F (ControllerTest, ARealTurnAndATextSentRightAfterTheReply)
{
    // The first turn takes two requests, one answered with the tool call and one with the closing
    // text; the third answer belongs to the second turn. That makes the 3 requests counted at the
    // end.
    server.script ("/v1/chat/completions",
                   { zorvatest::LocalHttpServer::text (200, assisttest::callsAnswer ({ { "propose_patch", assisttest::patchArgs ("Less harsh", { { paramid::deessAmount, "60" } }) } }).body),
                     zorvatest::LocalHttpServer::text (200, assisttest::replyAnswer ("Done: less harsh.").body),
                     zorvatest::LocalHttpServer::text (200, assisttest::replyAnswer ("Second answer.").body) });
    make();
    controller->panelShown();
    ASSERT_TRUE (controller->panel->isConnected());
    EXPECT_EQ (controller->panel->statusLine(), "m-1");

    // Text outside ASCII, so the check on the first recorded request also proves that it reaches
    // the server intact as UTF-8.
    controller->panel->input().setText (juce::String::fromUTF8 ("Giọng tôi hơi chói"), true);
    controller->panel->submit();
    EXPECT_TRUE (controller->panel->isBusy());
    EXPECT_EQ (kinds().getLast(), (int) Kind::Typing);

    // Right when the reply shows, a next text is typed and sent.
    ASSERT_TRUE (zorvatest::pumpUntil ([&]
    {
        // The condition sends the next text itself, in the same poll that first sees the reply.
        // Sending after the wait would leave a gap in which the turn could finish.
        if (! texts (Kind::Assistant).contains ("Done: less harsh."))
            return false;
        controller->panel->input().setText ("and less reverb", true);
        controller->panel->submit();
        return true;
    }, 15000, 1));
    const auto users = texts (Kind::User);
    // Either result is allowed at this moment: the text was accepted as a message, or it is still
    // in the input because the first turn had not quite ended.
    EXPECT_TRUE (users.contains ("and less reverb") || controller->panel->input().getText() == "and less reverb")
        << "a text typed right after a reply is never dropped";
    ASSERT_EQ (cards().size(), 1u);
    EXPECT_EQ (cards()[0]->getModel().lines[0].label, "De-Esser");
    EXPECT_FALSE (cards()[0]->applied) << "Confirm mode: it waits for Apply";

    // Only the third scripted answer holds this text, so its arrival shows that the follow-up
    // really was sent as a turn of its own.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return texts (Kind::Assistant).contains ("Second answer."); }, 15000));
    EXPECT_FALSE (controller->panel->isBusy());
    EXPECT_EQ (server.requestCount(), 3);
    EXPECT_TRUE (server.recorded()[0].bodyText().contains (juce::String::fromUTF8 ("Giọng tôi hơi chói")));
}

TEST_F (ControllerTest, TextSentWhileATurnRunsIsIgnoredAndKept)
{
    zorvatest::LocalHttpServer::Answer slow = zorvatest::LocalHttpServer::text (200, assisttest::replyAnswer ("late").body);
    // Holds the first turn open long enough for the second text to meet a running one.
    slow.delayMs = 800;
    server.script ("/v1/chat/completions", { slow });
    make();
    controller->panel->onSend ("first");
    ASSERT_TRUE (controller->getSession()->turnInProgress());
    controller->panel->onSend ("second");   // as a chip would, bypassing the panel's busy check
    EXPECT_EQ (texts (Kind::User), juce::StringArray ({ "first" }));
    EXPECT_EQ (controller->panel->input().getText(), "second") << "back in the input, not lost";
    // Waits for the delayed answer, which shows that the refused text did not disturb the running
    // turn and leaves none open when the fixture shuts down.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return texts (Kind::Assistant).contains ("late"); }, 15000));
}

TEST_F (ControllerTest, BadAnswersEndTheDotsWithOneClearLine)
{
    // One failure in the HTTP status and one in the body of a successful answer. The second
    // message names the provider as it was set up, "Local".
    const struct
    {
        const char* name;
        zorvatest::LocalHttpServer::Answer answer;
        const char* error;
    } cases[] = {
        { "401", zorvatest::LocalHttpServer::text (401, R"({"error": {"message": "bad key"}})"),
          "The API key was refused. Check it in Settings > AI Assistant." },
        { "garbage", zorvatest::LocalHttpServer::text (200, "<html>not json"), "Local sent an answer Zorva could not read. Try another model." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server.script ("/v1/chat/completions", { c.answer });
        // A new controller for each case starts with an empty chat, so the comparison below really
        // means one error line and no more.
        make();
        const double reverb = value (paramid::reverbMix);
        controller->panel->onSend ("hi");
        ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! controller->panel->isBusy(); }, 15000));
        EXPECT_EQ (texts (Kind::Error), juce::StringArray ({ c.error }));
        // The typing dots are an item of their own in the chat, so the failure has to take them
        // away as well as add the error.
        EXPECT_NE (kinds().getLast(), (int) Kind::Typing);
        EXPECT_TRUE (cards().empty());
        EXPECT_EQ (value (paramid::reverbMix), reverb);
    }
}
