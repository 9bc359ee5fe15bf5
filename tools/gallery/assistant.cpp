// Sheets of the AI assistant, light and dark, in Vietnamese and English:
// "assistant_panel_<language>_<theme>.png" (the chat panel empty, greeted, with every
// line kind, typing dots, wrapped chips, a four-line input, a long status and at the
// largest text size), "assistant_cards_..." (each state of a patch card),
// "assistant_settings_..." (the settings page at 619 and 620 px: the form, a form error,
// a saved key, a key kept for this run, each status) and "assistant_glow_..." (the
// change glow at full strength and mid-fade). Keys live in a keyring in memory.
#include "SheetKit.h"
#include "assistant/AssistantPanel.h"
#include "assistant/AssistantSettings.h"
#include "assistant/AssistantSettingsPage.h"
#include "assistant/ChangeGlow.h"
#include "assistant/SecretStore.h"
#include "support/MemorySecretBackend.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/TextSize.h"

namespace
{
using namespace assistant::ui;
using Kind = AssistantPanel::ChatList::Kind;

// Needs the message thread, as it runs the dispatch loop. The component needs no window: its local
// bounds are painted into an image whose pixel size is those bounds times the scale, so 360 x 640
// at 1.5 gives 540 x 960.
juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    // Without this wait, work posted by the calls just before the shot would still sit in the
    // queue and the image would show the state before it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);   // posted scrolls and text echoes
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// The common starting point of the panel shots: callers change the status, suggestions or size
// afterwards. TRANS looks its text up at the moment of the call, so the language has to be set
// before a panel is made.
std::unique_ptr<AssistantPanel> makePanel (ModernLookAndFeel& laf, int width = 360, int height = 640)
{
    auto p = std::make_unique<AssistantPanel> (laf);
    p->setSize (width, height);
    p->setSuggestions ({ TRANS ("My voice sounds a bit harsh"), TRANS ("Less reverb"), TRANS ("My voice sounds thin") });
    p->setStatus ("gemini-2.5-flash", true);
    return p;
}

// What a model writes comes in the singer's language: the samples follow the sheet's.
bool vietnamese() { return juce::LocalisedStrings::getCurrentMappings() != nullptr; }
juce::String sampleReply()
{
    // The asterisks stay in both languages so that the sheet shows how the chat treats bold marks.
    // The Vietnamese text goes through utf8 because juce::String's plain char pointer constructor
    // expects ASCII.
    return vietnamese() ? gallery::utf8 ("Thử **bớt** vang và tăng khử xì một chút: giọng sẽ mềm và gần hơn.")
                        : juce::String ("Try **less** reverb and a little more de-essing: the voice will sound softer and closer.");
}
juce::String sampleTitle() { return vietnamese() ? gallery::utf8 ("Bớt chói, gần hơn một chút") : juce::String ("Less harsh, a little closer"); }
juce::String sampleAsk() { return vietnamese() ? gallery::utf8 ("Giọng tôi hơi chói") : juce::String ("My voice sounds a bit harsh"); }

// Base model for most card shots. It offers all four actions, and callers copy it and then switch
// actions off, change the badge or add an action label.
CardModel soundCard()
{
    CardModel m;
    m.title = sampleTitle();
    m.badge = TRANS ("Sound");
    m.lines.push_back ({ juce::translate ("De-Esser"), "40 %", "60 %", false });
    m.lines.push_back ({ juce::translate ("Long reverb"), "35 %", "20 %", false });
    // The last value is true on this line alone; it belongs with the note below about amber values
    // that were kept smaller than asked.
    m.lines.push_back ({ juce::translate ("Mic volume"), "100 %", "110 %", true });
    m.notes.add (TRANS ("Values in amber were kept smaller than asked, so the change stays safe."));
    m.canApply = m.canListen = m.canUndo = m.canSave = true;
    return m;
}

// Used twice, in the greeting of the panel sheet and alone in the card sheet, so a change here
// shows up in both. It sets an action label but none of the apply, listen, undo or save flags.
CardModel notConnectedCard()
{
    CardModel m;
    m.kind = CardModel::information;
    m.title = TRANS ("Connect an AI provider first");
    m.notes.add (TRANS ("Choose a provider (Gemini has a free tier), paste your API key and pick a model. The key stays on this computer."));
    m.actionLabel = TRANS ("Open Settings > AI Assistant");
    return m;
}

// Pairs a caption with an image for each state. Each block makes its own panel, so chat lines,
// status and input text cannot carry over from one shot to the next.
std::vector<std::pair<juce::String, juce::Image>> panelShots (ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    {
        auto p = makePanel (laf);
        // Replaces the model name that makePanel has put in the status with an empty, not
        // connected one.
        p->setStatus ({}, false);
        shots.push_back ({ "empty, not connected", snapshot (*p) });
    }
    {
        auto p = makePanel (laf);
        p->setStatus ({}, false);
        p->chatList().add (Kind::Notice, TRANS ("The assistant only reads Zorva's settings. Sound changes are always shown first for you to approve."));
        p->addAssistant (TRANS ("Hello. Describe the voice you want or what you do not like yet, and I will suggest how to set Zorva."));
        p->chatList().addCard (notConnectedCard());
        // Comes after the last line is added and before the snapshot, whose message loop gives a
        // posted scroll the time to happen.
        p->scrollToEnd();
        shots.push_back ({ "greeting", snapshot (*p) });
    }
    {
        // Taller than the usual 640 px, since this shot stacks five chat lines and a card, with
        // the busy state on top.
        auto p = makePanel (laf, 360, 900);
        auto& list = p->chatList();
        list.add (Kind::User, sampleAsk());
        list.add (Kind::Assistant, sampleReply());
        // The list hands back a pointer to the card it holds, so the state can still be changed
        // after adding. The pointer is good only while the panel lives, which here is to the end
        // of this block.
        auto* card = list.addCard (soundCard());
        card->applied = true;
        // Called by hand because the flag was set after the card had been added; the layout is
        // worked out again with the applied state.
        card->resized();
        list.add (Kind::Notice, TRANS ("The assistant did not finish. Try asking for one thing at a time."));
        list.add (Kind::Error, TRANS ("The API key was refused. Check it in Settings > AI Assistant."));
        list.add (Kind::User, "ok");
        p->setBusy (true);
        p->scrollToEnd();
        shots.push_back ({ "every line kind, typing dots", snapshot (*p) });
    }
    {
        auto p = makePanel (laf, 300, 520);
        // Four chips instead of three, in a panel 300 px wide instead of 360, force the row to
        // wrap. The repeated text is there only to add length.
        p->setSuggestions ({ TRANS ("My voice sounds a bit harsh"), TRANS ("Less reverb"), TRANS ("My voice sounds thin"), TRANS ("Less reverb") });
        // Five lines of text go in, one more than the four in the caption, so the input is filled
        // beyond that height. The final true asks for the change notification, which snapshot's
        // message loop can then deliver.
        p->input().setText (vietnamese() ? gallery::utf8 ("Giọng tôi hơi chói\nvà hơi xa\nbớt vang một chút\nnhưng giữ độ ấm\nvà thêm chút echo")
                                         : juce::String ("My voice sounds harsh\nand a bit far\nless reverb please\nbut keep it warm\nand add some echo"), true);
        p->setStatus ("a-long-model-name/with-a-version-2025-06-preview-and-more", true);
        shots.push_back ({ "wrapped chips, a four-line input, a long status", snapshot (*p) });
    }
    {
        auto p = makePanel (laf);
        p->chatList().add (Kind::User, sampleAsk());
        p->addAssistant (sampleReply());
        p->scrollToEnd();
        // Only the image is scaled here. The panel is still laid out at 360 x 640, so lines break
        // where they do at normal size and the shot comes out larger in pixels.
        shots.push_back ({ "largest text size", snapshot (*p, textsize::scaleOf (textsize::extraLarge)) });
    }
    return shots;
}

std::vector<std::pair<juce::String, juce::Image>> cardShots (ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // One row for each state of the same card. "undone" keeps applied set as well: undoing is
    // recorded on top of applying and does not reset it.
    const struct
    {
        const char* name;
        bool applied, undone, hearing, listen;
    } states[] = {
        { "proposed", false, false, false, true },
        { "applied", true, false, false, true },
        { "applied, another card has Listen A/B", true, false, false, false },
        { "hearing before", true, false, true, true },
        { "undone", true, true, false, true },
    };
    for (const auto& s : states)
    {
        // A new card for each row, with the flags written before setBounds so that the layout
        // already sees them.
        PatchCard card (soundCard(), laf);
        card.applied = s.applied;
        card.undone = s.undone;
        card.hearingBefore = s.hearing;
        card.listenAvailable = s.listen;
        // Only the width matters here. The 10 is a starting height, and the snapshot uses whatever
        // bounds the card has after resized().
        card.setBounds (0, 0, 336, 10);
        card.resized();
        shots.push_back ({ s.name, snapshot (card) });
    }
    {
        // Works on a copy of the sound card: all four actions are turned off, and the note is
        // added after the one about amber values, so this card carries two notes.
        CardModel m = soundCard();
        m.badge = TRANS ("Live, smooth change");
        m.badgeWarn = true;
        m.canApply = m.canListen = m.canUndo = m.canSave = false;
        m.notes.add (TRANS ("Suggestion only: change the mode in Settings > AI Assistant to apply it from here."));
        PatchCard card (m, laf);
        card.setBounds (0, 0, 336, 10);
        card.resized();
        shots.push_back ({ "suggestion only, live", snapshot (card) });
    }
    {
        CardModel m;
        m.kind = CardModel::appearance;
        m.title = TRANS ("Appearance");
        m.lines.push_back ({ TRANS ("Colour theme"), "Studio Light", "Obsidian", false });
        m.lines.push_back ({ TRANS ("Text size"), TRANS ("Normal text"), TRANS ("Large text"), false });
        // Here the applied state goes in through the model before the card is built, while the
        // sound cards above set it on the finished card.
        m.applied = m.canUndo = true;
        PatchCard card (m, laf);
        card.setBounds (0, 0, 336, 10);
        card.resized();
        shots.push_back ({ "appearance", snapshot (card) });
    }
    {
        PatchCard card (notConnectedCard(), laf);
        card.setBounds (0, 0, 336, 10);
        card.resized();
        shots.push_back ({ "not connected", snapshot (card) });
    }
    {
        // The hardest case for the button layout: every action is on, an action label is added,
        // and the card is 200 px wide instead of 336.
        CardModel m = soundCard();
        m.actionLabel = TRANS ("Open Settings > AI Assistant");
        PatchCard card (m, laf);
        card.applied = true;
        card.setBounds (0, 0, 200, 10);
        card.resized();
        shots.push_back ({ "narrow: buttons in rows", snapshot (card) });
    }
    return shots;
}

// The settings page in one state at a width; the page grows to its content.
juce::Image pageShot (ModernLookAndFeel& laf, int width, const std::function<void (AssistantSettingsPage&)>& state)
{
    // The page is built anew for each shot, so the keyring and its contents must be in place
    // before this function is called.
    AssistantSettingsPage page (laf);
    page.setBounds (0, 0, width, 600);
    page.resized();
    state (page);
    // The state callback may open a form or show a message, so the layout is done again before the
    // height is read for the image. Leaving this out could cut off the added content.
    page.resized();
    juce::Image image (juce::Image::ARGB, width, page.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (laf.getPalette().sectionBg);   // the settings dialog paints behind the page
        g.drawImageAt (snapshot (page), 0, 0);
    }
    return image;
}

std::vector<std::pair<juce::String, juce::Image>> settingsShots (ModernLookAndFeel& laf, const std::shared_ptr<zorvatest::MemorySecretBackend::State>& keys)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // Installs a new backend over the same shared state, so keys put in the map outlive the
    // switch. With present at false the pages meet a computer without a keyring.
    auto useKeyring = [&] (bool present)
    {
        keys->present = present;
        assistant::secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keys));
    };
    // The widths are one pixel apart and go through the same six states, which gives twelve shots
    // in a sheet.
    for (int width : { 619, 620 })
    {
        const auto w = juce::String (width) + " px";
        useKeyring (true);
        // The state is shared by all languages and themes, so anything an earlier pass has left
        // must go before the "no key yet" shot.
        keys->items.clear();
        shots.push_back ({ w + ", no key yet", pageShot (laf, width, [] (AssistantSettingsPage&) {}) });
        shots.push_back ({ w + ", the form with an error", pageShot (laf, width, [] (AssistantSettingsPage& p)
        {
            // Order matters: the form is opened, then filled without change notifications, then
            // saved. The caption relies on that save being refused.
            p.addProvider();
            p.customNameEditor.setText ("LM Studio", false);
            p.customUrlEditor.setText ("http://api.example.com/v1", false);
            p.customModelEditor.setText ("qwen2.5-7b-instruct", false);
            p.saveCustom();
        }) });
        // Put straight into the map, without going through the page. It stays there for the next
        // three shots, busy, success and warning, each of which builds a page of its own.
        keys->items["gemini"] = "AIzaSyD-gallery-key-7890";
        shots.push_back ({ w + ", saved key, busy", pageShot (laf, width, [] (AssistantSettingsPage& p)
        {
            p.setStatus (AssistantSettingsPage::busy, TRANS ("Testing..."));
        }) });
        shots.push_back ({ w + ", success", pageShot (laf, width, [] (AssistantSettingsPage& p)
        {
            p.setStatus (AssistantSettingsPage::success, TRANS ("Connected. The model can call tools."));
        }) });
        shots.push_back ({ w + ", warning", pageShot (laf, width, [] (AssistantSettingsPage& p)
        {
            p.setStatus (AssistantSettingsPage::warning,
                         TRANS ("Connected, but this model does not call tools: Zorva will use its fallback mode. A model with tool calling works better."));
        }) });
        // The keyring is taken away and emptied before the page exists. The key then goes in
        // through the editor and saveKey, as a user would do it, and can only be held for this
        // run.
        useKeyring (false);
        keys->items.clear();
        shots.push_back ({ w + ", a key kept for this run, error", pageShot (laf, width, [] (AssistantSettingsPage& p)
        {
            p.keyEditor.setText ("AIzaSyD-gallery-key-7890", false);
            p.saveKey();
            p.setStatus (AssistantSettingsPage::error, TRANS ("The API key was refused. Check it in Settings > AI Assistant."));
        }) });
    }
    // Puts a present keyring back, so the missing one of the last shot does not stay in force
    // after this function.
    useKeyring (true);
    return shots;
}

std::vector<std::pair<juce::String, juce::Image>> glowShots (ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    // The times are milliseconds since the glow began.
    for (const auto& [name, elapsed] : { std::pair<const char*, double> { "full strength", 0.0 }, { "mid-fade", 1000.0 } })
    {
        juce::Image image (juce::Image::ARGB, 320, 140, true);
        juce::Graphics g (image);
        gallery::paintCard (g, laf.getPalette(), { 8.0f, 8.0f, 304.0f, 124.0f }, TRANS ("Less reverb"));   // a chip's text as the card's title
        // Plain shapes take the place of real controls. The same rectangles are passed to the glow
        // below, so both must be in the coordinates of the image.
        const juce::Rectangle<int> knob (40, 50, 64, 64), toggle (150, 62, 120, 46);
        g.setColour (laf.getPalette().inputBg);
        g.fillEllipse (knob.toFloat());
        g.fillRoundedRectangle (toggle.toFloat(), 8.0f);
        ChangeGlow glow (laf);
        glow.setBounds (0, 0, 320, 140);
        glow.areas.add (knob);
        glow.areas.add (toggle);
        // A fixed clock makes the picture repeatable: for "mid-fade" it returns 11000 against a
        // start of 10000, so paint always sees 1000 ms gone by, however slow the run is.
        glow.clock = [elapsed] { return 10000.0 + elapsed; };
        glow.startMs = 10000.0;
        // Painted straight into the image over the shapes. The glow has the image's full size at
        // (0, 0), so no shift of origin is needed.
        glow.paint (g);
        shots.push_back ({ name, image });
    }
    return shots;
}
}

namespace gallery
{
void renderAssistantSheets (const juce::File& outputFolder)
{
    // Declared first and therefore destroyed last, after the look and feel and the shared key
    // state.
    gallery::ScratchSettings folders;
    auto keys = std::make_shared<zorvatest::MemorySecretBackend::State>();
    assistant::secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keys));
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();

    for (const char* language : { "vi", "en" })
    {
        const bool vi = juce::String (language) == "vi";
        // setCurrentMappings takes ownership of the object and deletes the one before it. A null
        // pointer for English makes TRANS return its own text and vietnamese() return false, so
        // the samples switch along with the interface.
        juce::LocalisedStrings::setCurrentMappings (vi ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            // The global theme and the look and feel's palette are set together, before any
            // component of this pass is made; changing one alone would mix two themes in a sheet.
            theme::setTheme (id, false);
            laf.setPalette (preset.palette);
            const auto suffix = juce::String (language) + "_" + preset.key + ".png";
            writeCaptionedSheet (panelShots (laf), preset.palette, "Assistant panel", outputFolder.getChildFile ("assistant_panel_" + suffix));
            writeCaptionedSheet (cardShots (laf), preset.palette, "Patch card", outputFolder.getChildFile ("assistant_cards_" + suffix));
            writeCaptionedSheet (settingsShots (laf, keys), preset.palette, "Assistant settings",
                                 outputFolder.getChildFile ("assistant_settings_" + suffix));
            writeCaptionedSheet (glowShots (laf), preset.palette, "Change glow", outputFolder.getChildFile ("assistant_glow_" + suffix));
        }
    }

    // Undoes the global changes made above. The look and feel is a local object, so it has to be
    // uninstalled before the function returns and destroys it.
    theme::setTheme (themeBefore, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ModernLookAndFeel::uninstall (laf);
    assistant::secrets::useBackend (nullptr);
}
}
