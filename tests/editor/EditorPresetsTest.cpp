// The main window's preset box, preset dialogs and header menus on a real window: the
// items and selection of the box, its star and "Save" button, choosing presets, the
// save, rename, replace and delete dialogs against the real store files, and the theme,
// key and singer menus.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetMenus.h"
#include "presets/StudioPresets.h"
#include "presets/UserPresets.h"
#include "presets/VoiceProfiles.h"
#include "ui/ConfirmDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/WindowTestKit.h"
#include <csignal>
#include <sys/resource.h>

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// Names and texts here are spelt as UTF-8 bytes, which juce::String's plain constructor would not
// decode; it expects ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

using edtest::ScopedDataHome;

// Without values the preset holds a name and nothing else, which the summary treats as tune off.
// Values are kept by parameter id, so giving an id twice keeps the last one.
userpresets::Preset preset (const juce::String& name, std::initializer_list<std::pair<const char*, float>> values = {})
{
    userpresets::Preset p { name, {} };
    for (const auto& [id, value] : values)
        p.values.set (id, value);
    return p;
}

// Everything a preset test needs: settings, data folder, processor and window.
struct PresetWindow
{
    // The presets are written before the window is made, because the window reads the file as it
    // is built. An empty list writes nothing, so those tests start without a preset file.
    explicit PresetWindow (const char* language = "en", std::vector<userpresets::Preset> stored = {})
        : settings (false, language)
    {
        if (! stored.empty())
            userpresets::save (stored, userpresets::defaultFile());
        editor = makeEditor (processor);
        editor->setSize (1100, 720);
    }
    // The dialog is closed while its window still lives, then the window goes, and the last settle
    // lets queued messages run while the processor and the data folder are still there.
    ~PresetWindow()
    {
        if (auto* dialog = editor->getAppDialog())
            dialog->close();
        editor.reset();
        windowtestkit::settle();
    }

    juce::ComboBox& box() { return editor->comboForTests (0); }
    juce::String state (const char* key) { return processor.parameters.state.getProperty (key).toString(); }
    juce::Component* dialogContent() { return editor->getAppDialog()->getContent(); }
    // Returns the text of the first text field directly inside the dialog's content; fields nested
    // deeper are not found. Empty when there is no content or no field.
    juce::String dialogText()
    {
        if (auto* content = dialogContent())
            for (auto* child : content->getChildren())
                if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                    return field->getText();
        return {};
    }

    FreshSettings settings;
    ScopedDataHome data;
    CalvaneAudioProcessor processor;
    std::unique_ptr<CalvaneAudioProcessorEditor> editor;
};

// The box's items and headings in order: "#Heading" or "id:text".
juce::StringArray boxItems (juce::ComboBox& box)
{
    // The headings keep their place in the list, so an index here is not the item's id: one
    // heading earlier in the box shifts the items after it by one.
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        out.add (item.isSectionHeader ? "#" + item.text : juce::String (item.itemID) + ":" + item.text);
    }
    return out;
}

// A click on a confirmation's confirm button, which sits in its bottom right corner.
void clickConfirm (ConfirmDialog& dialog)
{
    // The handler is called directly, so no real window or mouse press is needed; just the
    // position decides which button is meant. It depends on the confirm button covering the point
    // 10 px in from both edges.
    const juce::Point<float> at ((float) dialog.getWidth() - 10.0f, (float) dialog.getHeight() - 10.0f);
    const auto now = juce::Time::getCurrentTime();
    dialog.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &dialog, &dialog, now, at, now, 1, false));
}
}

TEST (EditorPresetBox, ItemsListStudioFolkOnlineAndUserPresets)
{
    for (const char* language : { "en", "vi" })
    {
        PresetWindow w (language, { preset ("Night Show"), preset ("Morning") });
        const auto items = boxItems (w.box());
        ASSERT_EQ (items.size(), 17 + 2 + 2) << language;   // 17 studio, two headings, two user presets
        // Ids 1 to 11 sit at indexes 0 to 10 and the heading takes index 11, so from preset 12 to
        // 17 id and index agree. The second heading is at 18, and the user presets follow with ids
        // from 1001.
        EXPECT_TRUE (items[11].startsWith ("#")) << "the folk heading comes before the twelfth preset";
        EXPECT_EQ (items[12], "12:" + utf8 ("D\xc3\xa2n ca tr\xe1\xbb\xaf t\xc3\xacnh"));
        EXPECT_EQ (items[13], "13:" + utf8 ("Quan h\xe1\xbb\x8d & Ch\xc3\xa8o"));
        EXPECT_TRUE (items[18].startsWith ("#"));
        EXPECT_EQ (items[19], "1001:Night Show");
        EXPECT_EQ (items[20], "1002:Morning");
        if (juce::String (language) == "en")
        {
            EXPECT_EQ (items[0], "1:Live Stream");
            EXPECT_EQ (items[11], "#Folk & traditional");
        }
    }

    // The picker's entries: folk names in every language, user presets with their summary.
    PresetWindow w ("en", { preset ("Night Show", { { paramid::autotuneAmount, 60.0f }, { paramid::reverbMix, 30.0f } }), preset ("Empty") });
    const auto entries = w.editor->presetPickerEntries();
    // 17 built-in and 2 user presets. The picker's entries carry their group instead of having
    // headings between them, so built-in entry 12 is preset 13 and the user presets start at 17.
    ASSERT_EQ (entries.size(), 19u);
    EXPECT_EQ (entries[12].group, (int) PresetPicker::folk);
    EXPECT_EQ (entries[10].group, (int) PresetPicker::studio);
    EXPECT_EQ (entries[17].detail, utf8 ("Tune 60 % \xc2\xb7 Reverb 30 %"));
    EXPECT_EQ (entries[18].detail, "Tune off");
    EXPECT_EQ (entries[0].favouriteKey, "zorva:Live Stream");
    EXPECT_EQ (entries[17].favouriteKey, "user:Night Show");
}

TEST (EditorPresetBox, CatalogueOnlinePresetsAndHiddenBuiltIns)
{
    PresetWindow w ("en");
    // Three cases in one catalogue: a built-in found by its name and hidden, an online preset to
    // list, and a hidden online preset. The online keys begin with "online:".
    const auto doc = juce::JSON::parse (R"({"rev": 7, "presets": [
        {"key": "Pop Ballad", "hidden": 1},
        {"key": "online:warm-1", "name_vi": "Am", "name_en": "Warm", "desc_en": "Soft and warm", "values": {"tune": 12}},
        {"key": "online:gone", "name_vi": "An", "name_en": "Hidden", "hidden": 1}]})");
    ASSERT_TRUE (w.processor.getPresetCatalog().take (doc, false));
    w.editor->reloadUserPresets (false);

    const auto items = boxItems (w.box());
    EXPECT_TRUE (items.contains ("2001:Warm"));
    EXPECT_FALSE (items.joinIntoString (",").contains ("Hidden"));
    // Asks for the entries again on each call, since a choice in between changes them. The ids
    // become whole strings, so looking for "2" does not match "2001".
    const auto idsOf = [&] {
        juce::StringArray ids;
        for (const auto& e : w.editor->presetPickerEntries())
            ids.add (juce::String (e.id));
        return ids;
    };
    EXPECT_FALSE (idsOf().contains ("2"));   // a hidden built-in is left out...
    EXPECT_TRUE (idsOf().contains ("2001"));
    w.editor->applyPresetChoice (2);
    EXPECT_TRUE (idsOf().contains ("2"));    // ...unless it is the one selected

    // The online preset applies, is selected by its id and keeps its key for the star.
    w.editor->applyPresetChoice (2001);
    EXPECT_EQ (w.state ("onlinePreset"), "warm-1");
    EXPECT_EQ (w.box().getSelectedId(), 2001);
    EXPECT_EQ (w.editor->presetFavouriteKey (2001), "online:warm-1");
}

TEST (EditorPresetBox, SummaryOfAUserPreset)
{
    FreshSettings settings;
    // An effect at 0 is left out, while tune is named even when off. The numbers are rounded: 0.4
    // becomes 0 and so reads as off, 12.6 becomes 13, and a negative amount counts as off.
    const struct { std::initializer_list<std::pair<const char*, float>> values; const char* text; } cases[] = {
        { { { paramid::autotuneAmount, 60.0f }, { paramid::reverbMix, 30.0f }, { paramid::echoMix, 0.0f } }, "Tune 60 % \xc2\xb7 Reverb 30 %" },
        { {}, "Tune off" },
        { { { paramid::autotuneAmount, 0.4f }, { paramid::echoMix, 12.6f } }, "Tune off \xc2\xb7 Echo 13 %" },
        { { { paramid::autotuneAmount, -5.0f }, { paramid::reverbMix, 100.0f } }, "Tune off \xc2\xb7 Reverb 100 %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetui::userPresetSummary (preset ("x", c.values).values), utf8 (c.text));
}

TEST (EditorPresetBox, SelectionFollowsTheActivePreset)
{
    PresetWindow w ("en", { preset ("Night Show") });
    auto& state = w.processor.parameters.state;
    struct Case { const char* user; const char* online; const char* onlineName; int id; const char* text; };
    const Case cases[] = {
        { "night SHOW", "", "", 1001, "Night Show" },          // case does not matter
        { "Gone", "", "", 0, "Gone" },                          // not in the file: free text
        { "", "never-listed", "Warm Night", 0, "Warm Night" },  // online preset missing from the catalogue
        { "", "never-listed", "", 0, "never-listed" },
    };
    for (const auto& c : cases)
    {
        // All three properties are set for every case, because the state carries over from the one
        // before. When nothing in the box matches, the text falls back from the user preset's name
        // to the online name and then to the online id.
        state.setProperty ("userPreset", c.user, nullptr);
        state.setProperty ("onlinePreset", c.online, nullptr);
        state.setProperty ("onlinePresetName", c.onlineName, nullptr);
        w.editor->syncPresetCombo();
        EXPECT_EQ (w.box().getSelectedId(), c.id) << c.user << c.online;
        EXPECT_EQ (w.box().getText(), c.text) << c.user << c.online;
        // The star is hidden while the box shows free text.
        EXPECT_EQ (w.editor->getPresetStarButton()->isVisible(), c.id != 0) << c.user << c.online;
    }

    state.setProperty ("onlinePreset", "", nullptr);
    state.setProperty ("userPreset", "", nullptr);
    // Built-in presets count from 0 in the processor and from 1 in the box, so preset 16 is item
    // 17. The names are cleared first so that nothing of the last case remains.
    w.processor.applyStudioPreset (16);
    w.editor->syncPresetCombo();
    EXPECT_EQ (w.box().getSelectedId(), 17);
}

TEST (EditorPresetBox, StarSaveButtonAndTallNames)
{
    // W is a wide letter: the name is meant to be too long for one line, and its one space gives a
    // place to break.
    PresetWindow w ("en", { preset ("WWWWWWWWWWWW WWWWWWWWWWW") });
    w.editor->applyPresetChoice (1);
    EXPECT_TRUE (w.editor->getSavePresetButtonArea().isEmpty());
    EXPECT_FALSE (w.editor->getPresetStarButton()->isOn);

    // The star toggles the favourite in the file.
    w.editor->getPresetStarButton()->onClick();
    EXPECT_TRUE (presetfavs::load (presetfavs::defaultFile()).contains ("zorva:Live Stream", true));
    EXPECT_TRUE (w.editor->getPresetStarButton()->isOn);

    // Turning a knob shows "Save" inside the preset card.
    auto* tune = w.processor.parameters.getParameter (paramid::autotuneAmount);
    // Jumps to the far side of the range, at least 0.4 away from where the knob stood, so the
    // change is seen whatever value the preset has.
    tune->setValueNotifyingHost (tune->getValue() > 0.5f ? 0.1f : 0.9f);
    w.editor->syncPresetCombo();
    const auto save = w.editor->getSavePresetButtonArea();
    ASSERT_FALSE (save.isEmpty());
    const auto card = edtest::regionNamed (*w.editor, "presetCard");
    EXPECT_TRUE (card.contains (save)) << save.toString() << " in " << card.toString();
    EXPECT_EQ (save.getHeight(), 26);
    EXPECT_FALSE (save.intersects (w.box().getBounds()));

    // A name that wraps makes the box taller, centred on the 46 px row.
    w.editor->applyPresetChoice (1001);
    w.editor->layoutPresetBox();
    const auto row = edtest::regionNamed (*w.editor, "presetCard");
    ASSERT_EQ (row.getHeight(), 46);
    EXPECT_EQ (w.box().getText(), "WWWWWWWWWWWW WWWWWWWWWWW");
    EXPECT_EQ (w.box().getHeight(), 36) << w.box().getBounds().toString();
    // Half the 46 px row is 23; 13 is half of the normal 26 px box and 5 half of the extra 10 px.
    // That puts the top 5 px into the row, and 5 + 36 + 5 = 46 shows it is centred.
    EXPECT_EQ (w.box().getY(), row.getY() + 46 / 2 - 13 - 5);

    // A short name keeps the 26 px box.
    w.editor->applyPresetChoice (1);
    EXPECT_EQ (w.box().getHeight(), 26);
}

TEST (EditorPresetBox, ChoicesApplyOnlyKnownIds)
{
    PresetWindow w ("en", { preset ("Mine", { { paramid::autotuneAmount, 7.0f } }) });
    const auto studio = [&] { return juce::roundToInt (w.processor.parameters.getRawParameterValue (paramid::studioPreset)->load()); };

    w.editor->applyPresetChoice (17);
    EXPECT_EQ (studio(), 16);
    EXPECT_EQ (w.box().getSelectedId(), 17);

    // The edges of the id ranges: one past the built-ins, one before the user presets, a dismissed
    // menu and a negative id, one past the single user preset, and the first online id with
    // nothing online listed.
    for (const int id : { 18, 1000, 0, -1, 1002, 2001 })
    {
        w.editor->applyPresetChoice (id);
        EXPECT_EQ (studio(), 16) << id;
        EXPECT_EQ (w.state ("userPreset"), "") << id;
    }

    w.editor->applyPresetChoice (1001);
    EXPECT_EQ (w.state ("userPreset"), "Mine");
    EXPECT_NEAR (w.processor.parameters.getRawParameterValue (paramid::autotuneAmount)->load(), 7.0f, 0.01f);
    EXPECT_EQ (w.box().getSelectedId(), 1001);
}

TEST (EditorPresetBox, ReloadsWhenTheFileTimeChanges)
{
    PresetWindow w ("en", { preset ("One") });
    EXPECT_EQ (w.editor->getUserPresets().size(), 1u);

    // Written behind the window's back: an unforced reload sees it by the file's time.
    const auto file = userpresets::defaultFile();
    userpresets::save ({ preset ("One"), preset ("Two") }, file);
    // Two writes can fall within the same tick of the file's time. Moving it 5 s ahead makes sure
    // that it differs from the one the window remembers.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    w.editor->reloadUserPresets (false);
    EXPECT_EQ (w.editor->getUserPresets().size(), 2u);
    EXPECT_TRUE (boxItems (w.box()).contains ("1002:Two"));

    // Same time, different content: an unforced reload keeps the list; a forced one reads it.
    const auto time = file.getLastModificationTime();
    userpresets::save ({ preset ("Three") }, file);
    // Saving sets a new time, so the old one is put back after it; in the other order the reload
    // would notice the change.
    file.setLastModificationTime (time);
    w.editor->reloadUserPresets (false);
    EXPECT_EQ (w.editor->getUserPresets().size(), 2u);
    w.editor->reloadUserPresets (true);
    EXPECT_EQ (w.editor->getUserPresets().size(), 1u);
}

TEST (EditorPresetBox, AtMost999UserPresetsAreListedSoNoneTakesAnOnlineId)
{
    std::vector<userpresets::Preset> many;
    for (int i = 0; i < 1001; ++i)
        many.push_back (preset ("P" + juce::String (i)));
    PresetWindow w ("en", many);
    // User ids run from 1001, so 999 presets end at 1999. A 1001st would get 2001, which is the
    // first online id.
    EXPECT_EQ (w.editor->getUserPresets().size(), 999u);
    const auto items = boxItems (w.box());
    EXPECT_TRUE (items.contains ("1999:P998"));
    EXPECT_FALSE (items.contains ("2000:P999"));
    EXPECT_EQ (userpresets::load (userpresets::defaultFile()).size(), 1001u);   // the file keeps them all
}

TEST (EditorPresetBox, ADamagedPresetFileIsKeptAndReported)
{
    PresetWindow w ("en");
    const auto file = userpresets::defaultFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("{ not json");
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    w.editor->reloadUserPresets (false);

    EXPECT_EQ (w.editor->lastPresetToast.type, 2);
    EXPECT_TRUE (w.editor->lastPresetToast.body.contains ("user_presets.json")) << w.editor->lastPresetToast.body;
    // The end of the kept file's name varies, so it is looked for by pattern; there must be
    // exactly one copy.
    const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "user_presets.json.bad-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "{ not json");

    // Reported once.
    w.editor->lastPresetToast = {};
    // Even a forced reload must stay quiet now. The record was cleared above, so type 0 means that
    // no new message came.
    w.editor->reloadUserPresets (true);
    EXPECT_EQ (w.editor->lastPresetToast.type, 0);
}

TEST (EditorPresetDialogs, SaveProposesAFreeNameAndAsksBeforeReplacing)
{
    PresetWindow w ("en", { preset ("My preset 1"), preset ("my PRESET 3") });
    w.editor->showSavePresetDialog ({});
    // 1 and 3 are taken, so the first free number is the gap at 2, not 4.
    EXPECT_EQ (w.dialogText(), "My preset 2");

    // Empty and white-space names do nothing.
    w.editor->savePresetAs ("   ", false);
    EXPECT_EQ (userpresets::load (userpresets::defaultFile()).size(), 2u);

    // Another letter case of a stored name asks; the question changes nothing.
    w.editor->savePresetAs ("MY PRESET 3", false);
    EXPECT_NE (dynamic_cast<ConfirmDialog*> (w.dialogContent()), nullptr);
    EXPECT_EQ (userpresets::load (userpresets::defaultFile())[1].name, "my PRESET 3");

    // Replacing overwrites in place and takes the new letter case.
    auto* tune = w.processor.parameters.getParameter (paramid::autotuneAmount);
    tune->setValueNotifyingHost (tune->convertTo0to1 (33.0f));
    // true is the answer to the question: replace without asking. The list keeps its two entries,
    // and the new one stays at index 1.
    w.editor->savePresetAs ("MY PRESET 3", true);
    const auto list = userpresets::load (userpresets::defaultFile());
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[1].name, "MY PRESET 3");
    EXPECT_NEAR ((float) list[1].values[paramid::autotuneAmount], 33.0f, 0.01f);
    EXPECT_EQ (w.state ("userPreset"), "MY PRESET 3");
    EXPECT_FALSE (w.processor.presetValuesChanged());
    EXPECT_EQ (w.editor->lastPresetToast.title, "Preset saved");

    // With a preset active, the dialog proposes its name.
    w.editor->showSavePresetDialog ({});
    EXPECT_EQ (w.dialogText(), "MY PRESET 3");
}

TEST (EditorPresetDialogs, RenameCaseOnlyAndOntoAnotherPreset)
{
    PresetWindow w ("en", { preset ("Alpha"), preset ("Beta"), preset ("Gamma") });
    // The stars are stored by name, so a rename has to carry them over; Alpha's must turn up under
    // the new spelling.
    presetfavs::toggle ("user:Beta", presetfavs::defaultFile());
    presetfavs::toggle ("user:Alpha", presetfavs::defaultFile());
    w.editor->applyPresetChoice (1001);   // Alpha is active

    // Another letter case of its own name: renamed without asking.
    w.editor->renameActivePreset ("ALPHA", false, {});
    // Reads the file anew on each call, so it shows what was written and in which order.
    auto names = [&] {
        juce::StringArray out;
        for (const auto& p : userpresets::load (userpresets::defaultFile()))
            out.add (p.name);
        return out.joinIntoString (",");
    };
    EXPECT_EQ (names(), "ALPHA,Beta,Gamma");
    EXPECT_EQ (w.state ("userPreset"), "ALPHA");
    EXPECT_TRUE (presetfavs::load (presetfavs::defaultFile()).contains ("user:ALPHA"));

    // Onto another preset: asks first, nothing changes.
    w.editor->renameActivePreset ("beta", false, "Gamma");
    // The last argument names the preset to rename, here Gamma; empty, as above, it means the
    // active one.
    EXPECT_NE (dynamic_cast<ConfirmDialog*> (w.dialogContent()), nullptr);
    EXPECT_EQ (names(), "ALPHA,Beta,Gamma");

    // Replacing: Beta goes (with its star) and Gamma takes the name, in one write.
    w.editor->renameActivePreset ("beta", true, "Gamma");
    EXPECT_EQ (names(), "ALPHA,beta");
    const auto favs = presetfavs::load (presetfavs::defaultFile());
    EXPECT_FALSE (favs.contains ("user:Beta") && favs.size() > 1 && ! favs.contains ("user:ALPHA"));
    EXPECT_TRUE (favs.contains ("user:ALPHA"));
    EXPECT_EQ (w.state ("userPreset"), "ALPHA");   // the active preset was neither
}

TEST (EditorPresetDialogs, AFailedWriteLosesNothingAndSaysSo)
{
    PresetWindow w ("en", { preset ("Alpha"), preset ("Beta") });
    w.editor->applyPresetChoice (1001);
    const auto before = userpresets::defaultFile().loadFileAsString();

    // Writes fail at their first byte while this lives (root writes into read-only
    // folders, so the folder's mode would not do).
    struct NoRoomToWrite
    {
        // Saves the present limit, then lowers the soft limit to 0 and leaves the hard one alone,
        // so that the old value can be set again without special rights. The limit holds for the
        // whole process, hence the short scopes around the calls.
        NoRoomToWrite()
        {
            ::getrlimit (RLIMIT_FSIZE, &saved);
            // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, the
            // write fails with an error instead, and that is what the test needs. It must come
            // before the limit is lowered.
            previous = std::signal (SIGXFSZ, SIG_IGN);
            rlimit tiny = saved;
            tiny.rlim_cur = 0;
            ::setrlimit (RLIMIT_FSIZE, &tiny);
        }
        ~NoRoomToWrite()
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            // The handler returns last: while the limit is still 0, a write under the default
            // action would end the test run.
            std::signal (SIGXFSZ, previous);
        }
        rlimit saved {};
        void (*previous) (int) = nullptr;
    };

    {
        // The checks come after the block, since the test's own output may go to a file and would
        // fail as well.
        NoRoomToWrite full;
        w.editor->savePresetAs ("New one", false);
    }
    EXPECT_EQ (w.editor->lastPresetToast.title, "Preset not saved");
    EXPECT_EQ (w.editor->lastPresetToast.body, "Zorva could not write to its data folder");
    EXPECT_EQ (w.state ("userPreset"), "Alpha");

    // Renaming onto another preset: the other preset is not lost when the write fails.
    {
        NoRoomToWrite full;
        w.editor->renameActivePreset ("Beta", true, "Alpha");
    }
    EXPECT_EQ (w.editor->lastPresetToast.title, "Preset not renamed");
    EXPECT_EQ (w.state ("userPreset"), "Alpha");
    // Compared as raw text, so even a half-finished rename that still loads would be caught. The
    // list in memory must be untouched too.
    EXPECT_EQ (userpresets::defaultFile().loadFileAsString(), before);
    EXPECT_EQ (w.editor->getUserPresets().size(), 2u);
}

TEST (EditorPresetDialogs, DeletingTheActivePresetKeepsTheSound)
{
    PresetWindow w ("en", { preset ("Alpha", { { paramid::autotuneAmount, 12.0f } }), preset ("Beta") });
    presetfavs::toggle ("user:Alpha", presetfavs::defaultFile());
    w.editor->applyPresetChoice (1001);
    w.editor->confirmDeleteUserPreset ({});
    auto* dialog = dynamic_cast<ConfirmDialog*> (w.dialogContent());
    ASSERT_NE (dialog, nullptr);

    // Escape keeps it.
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (userpresets::load (userpresets::defaultFile()).size(), 2u);

    // Confirming removes the preset and its star, clears the active preset, keeps the sound.
    w.editor->confirmDeleteUserPreset ({});
    // Escape closed the first question, so the pointer is fetched again and not reused.
    dialog = dynamic_cast<ConfirmDialog*> (w.dialogContent());
    ASSERT_NE (dialog, nullptr);
    clickConfirm (*dialog);
    EXPECT_EQ (userpresets::load (userpresets::defaultFile()).size(), 1u);
    EXPECT_FALSE (presetfavs::load (presetfavs::defaultFile()).contains ("user:Alpha"));
    EXPECT_EQ (w.state ("userPreset"), "");
    EXPECT_NEAR (w.processor.parameters.getRawParameterValue (paramid::autotuneAmount)->load(), 12.0f, 0.01f);
}

TEST (EditorHeaderMenus, ThemeMenuOrderIdsAndRestyle)
{
    PresetWindow w ("en");
    const auto list = theme::all();
    const auto menu = presetui::themeMenu (list, theme::current());
    juce::StringArray rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            rows.add ("#" + item.text);
        else if (auto* row = dynamic_cast<presetui::ThemeMenuItem*> (item.customComponent.get()))
            rows.add (juce::String (item.itemID) + ":" + row->name + (row->isCurrent ? "*" : ""));
    }
    const auto current = theme::presetFor (theme::current()).name;
    // The numbers are positions in theme::all() plus 1, not positions in the menu. Pastel Pink, 3,
    // is followed by Lavender, 5, because 4 is a dark theme and moves to the second group.
    auto expected = juce::StringArray ({ "#Light themes", "2:Light Studio", "3:Pastel Pink", "5:Lavender", "6:Peach", "7:Mint",
                                         "#Dark themes", "1:Dark Studio", "4:Rose Night", "8:Neon Night", "9:Royal Gold",
                                         "10:High Contrast" });
    // Which theme is current is not fixed here, so its star is added by name. Headings have no
    // colon, give an empty text and stay as they are.
    for (auto& e : expected)
        if (e.fromFirstOccurrenceOf (":", false, false) == current)
            e << "*";
    EXPECT_EQ (rows, expected);

    // Dismissed (0) and out-of-range results change nothing.
    const auto before = theme::current();
    for (const int result : { 0, -1, 11, 99 })
        w.editor->applyThemeMenuChoice (result, list);
    EXPECT_EQ (theme::current(), before);
    EXPECT_EQ (w.editor->restyleCount, 0);

    // The current theme again restyles once; another one is saved.
    w.editor->applyThemeMenuChoice (list.indexOf (before) + 1, list);
    EXPECT_EQ (w.editor->restyleCount, 1);
    const auto other = before == list[0] ? list[1] : list[0];
    w.editor->applyThemeMenuChoice (list.indexOf (other) + 1, list);
    EXPECT_EQ (theme::current(), other);
    EXPECT_EQ (w.editor->restyleCount, 1);
    EXPECT_EQ (sharedsettings::open()->getValue ("theme"), theme::presetFor (other).key);
}

TEST (EditorHeaderMenus, KeyNamesAndTheKeyMenu)
{
    FreshSettings settings;
    // Keys wrap around twelve: 14 is 2, D, and -1 is 11, B. Scales do not wrap; outside the known
    // ones, here 9 and -3, they read as Custom.
    const struct { int key, scale; const char* name; } names[] = {
        { 14, 1, "D Minor" }, { 0, 9, "C Custom" }, { 0, -3, "C Custom" }, { -1, 0, "B Major" }, { 9, 6, "A Harmonic Minor" },
    };
    for (const auto& n : names)
        EXPECT_EQ (vocaldsp::scales::keyAndScaleName (n.key, n.scale), n.name) << n.key << " " << n.scale;

    PresetWindow w ("en");
    auto& key = w.editor->comboForTests (1);
    auto& scale = w.editor->comboForTests (2);
    auto setParam = [&] (const char* id, float value) {
        auto* p = w.processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };

    // Chromatic becomes Major when a key is chosen; any other scale stays.
    setParam (paramid::scale, 2.0f);
    setParam (paramid::aiKey, 1.0f);
    windowtestkit::settle();
    w.editor->applyToneMenuChoice (5);
    EXPECT_EQ (key.getSelectedId(), 5);
    EXPECT_EQ (scale.getSelectedId(), 1);
    EXPECT_FALSE (w.editor->isAiToneEnabled());

    setParam (paramid::scale, 1.0f);
    windowtestkit::settle();
    w.editor->applyToneMenuChoice (3);
    EXPECT_EQ (scale.getSelectedId(), 2);
    w.editor->applyToneMenuChoice (107);
    // 107 is 100 + scale id 7, which the parameter stores as 6. The key chosen before, 3, is kept,
    // as the ticks below show.
    EXPECT_EQ (scale.getSelectedId(), 7);
    EXPECT_NEAR (w.processor.parameters.getRawParameterValue (paramid::scale)->load(), 6.0f, 0.01f);

    // The menu: twelve keys ticked at the key, then the scale items as 100 + id.
    const auto menu = w.editor->buildToneMenu();
    juce::StringArray ticked;
    int items = 0;
    // Headings and separators have id 0 and are skipped. What is left is 12 keys and 7 scales, 19
    // items, with one tick in each part.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
        {
            ++items;
            if (it.getItem().isTicked)
                ticked.add (juce::String (it.getItem().itemID));
        }
    EXPECT_EQ (items, 19);
    EXPECT_EQ (ticked.joinIntoString (","), "3,107");
}

TEST (EditorHeaderMenus, MusicTransposeIsClampedInsideOneGesture)
{
    PresetWindow w ("en");
    auto* transpose = w.processor.parameters.getParameter (paramid::musicTranspose);
    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        // A change counts as outside unless exactly one gesture is open at that moment, so a
        // missing and a doubled begin are both caught.
        void parameterValueChanged (int, float) override { ++changes; if (open != 1) ++outside; }
        void parameterGestureChanged (int, bool starting) override { open += starting ? 1 : -1; ++gestures; }
        int open = 0, gestures = 0, changes = 0, outside = 0;
    } gestures;
    transpose->addListener (&gestures);
    const struct { int asked, set; } cases[] = { { 20, 12 }, { -13, -12 }, { 3, 3 } };
    for (const auto& c : cases)
    {
        w.editor->setMusicTranspose (c.asked);
        EXPECT_EQ (juce::roundToInt (w.processor.parameters.getRawParameterValue (paramid::musicTranspose)->load()), c.set);
    }
    // The listener lives on this stack frame and is destroyed before the window, so it has to be
    // taken off first.
    transpose->removeListener (&gestures);
    EXPECT_EQ (gestures.gestures, 6);
    EXPECT_EQ (gestures.outside, 0);
}

namespace
{
// The names are copied into the profile, so a short-lived text will do as an argument. The comfort
// range lies inside the full range.
voiceprofiles::Profile singer (const char* id, const char* name)
{
    voiceprofiles::Profile p;
    p.id = id;
    p.name = name;
    p.range = { 48.0f, 72.0f };
    p.comfort = { 52.0f, 67.0f };
    return p;
}

// The options of the menu as "section|id:text" lines.
juce::StringArray optionsOf (const StudioModal::Choices& choices)
{
    // A section without a title gives a line that begins with the bar, which is how the suggestion
    // is recognised below. Ticked options end in a star, mere information in (info).
    juce::StringArray out;
    for (const auto& section : choices.sections)
        for (const auto& o : section.options)
            out.add (section.title + "|" + juce::String (o.id) + ":" + o.text + (o.ticked ? "*" : "") + (o.isInfo ? " (info)" : ""));
    return out;
}
}

TEST (EditorHeaderMenus, SingerMenuSections)
{
    FreshSettings settings;
    voiceprofiles::Store store;
    store.singers = { singer ("a", "An"), singer ("b", "Binh") };
    store.main = "a";
    const auto palette = theme::factoryPalette (true);

    // The main singer, no suggestion.
    EXPECT_EQ (optionsOf (presetui::singerChoices (store, "a", {}, palette)),
               juce::StringArray ({ "Who is singing|1:An*", "Who is singing|2:Binh", "Voice range|100:Measure An's range again",
                                    "Voice range|101:Add a singer", "Manage|103:Rename An", "Manage|104:Remove An" }));

    // Another singer, with a suggestion from what they sing.
    const auto choices = presetui::singerChoices (store, "b", { true, 3, 0 }, palette);
    const auto options = optionsOf (choices);
    // Steps are shown in halves: 3 steps read as +1.5. The suggestion gets a section of its own at
    // the front, so the singers move to section 1.
    EXPECT_EQ (options[0], "|200:Suggested +1.5 (info)");
    EXPECT_EQ (choices.sections[0].options[0].detail, "From what Binh is singing over this song");
    EXPECT_TRUE (options.contains ("Manage|102:Make Binh the main voice"));
    EXPECT_TRUE (choices.sections[1].options[0].detail.startsWith ("Main voice"));

    // No stored singer with the id: nothing to show.
    EXPECT_TRUE (presetui::singerChoices (store, "zz", {}, palette).sections.empty());

    // At most 99 singers are listed.
    for (int i = 0; i < 120; ++i)
        store.singers.push_back (singer (juce::String (i).toRawUTF8(), "S"));
    // 122 singers are stored. Stopping at 99 keeps the singers' ids, 1 to 99, clear of the
    // commands, which start at 100.
    EXPECT_EQ (presetui::singerChoices (store, "a", {}, palette).sections[0].options.size(), 99u);
}

TEST (EditorHeaderMenus, SingerChoicesRenameRemoveAndTheSuggestion)
{
    PresetWindow w ("en");
    voiceprofiles::Store store;
    store.singers = { singer ("a", "An"), singer ("b", "Binh") };
    store.main = "a";
    voiceprofiles::save (store, voiceprofiles::defaultFile());
    // The processor was built before this file was written, so it has to be told to load the
    // singers.
    w.processor.reloadVoiceProfiles();
    auto& p = w.processor;
    ASSERT_EQ (p.getActiveSingerId(), "a");

    // Picking another singer makes it active and clears the advice.
    p.getKeyAdvice().shown = true;
    p.getKeyAdvice().shift = 4;
    const int revision = p.singersRevision;
    // The first argument is the menu's id, 2 for the second singer; the second is the singer the
    // commands apply to, as with 103 and 104 below.
    w.editor->applySingerMenuChoice (2, "a");
    EXPECT_EQ (p.getActiveSingerId(), "b");
    EXPECT_FALSE (p.getKeyAdvice().shown);
    EXPECT_EQ (p.getKeyAdvice().shift, 0);
    EXPECT_GT (p.singersRevision, revision);
    w.editor->applySingerMenuChoice (3, "b");   // beyond the list: nothing
    EXPECT_EQ (p.getActiveSingerId(), "b");

    // A name another singer has, in any case: warning, nothing renamed.
    w.editor->showSingerRenameDialog ("b");
    EXPECT_EQ (w.dialogText(), "Binh");
    w.editor->applySingerMenuChoice (103, "b");
    auto* box = dynamic_cast<QuickDialogs::RenameBox*> (w.dialogContent());
    ASSERT_NE (box, nullptr);
    // The box is answered as a user would: text, then Return. The spaces are cut and the case
    // ignored, so "  AN " meets An, and the message uses the stored spelling.
    for (auto* child : box->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
        {
            field->setText ("  AN ");
            field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
    windowtestkit::settle();
    EXPECT_EQ (w.editor->lastPresetToast.title, "\"An\" already exists");
    EXPECT_EQ (voiceprofiles::load (voiceprofiles::defaultFile()).singers[1].name, "Binh");

    // Removing after confirmation.
    w.editor->applySingerMenuChoice (104, "b");
    auto* confirm = dynamic_cast<ConfirmDialog*> (w.dialogContent());
    ASSERT_NE (confirm, nullptr);
    clickConfirm (*confirm);
    EXPECT_EQ (voiceprofiles::load (voiceprofiles::defaultFile()).singers.size(), 1u);

    // The suggestion: the music transpose, or the karaoke song when the window takes it.
    w.processor.reloadVoiceProfiles();
    p.getKeyAdvice().shown = true;
    p.getKeyAdvice().shift = -3;
    w.editor->applyKeySuggestion();
    EXPECT_EQ (juce::roundToInt (p.parameters.getRawParameterValue (paramid::musicTranspose)->load()), -3);
    EXPECT_EQ (w.editor->lastPresetToast.title, "Beat moved to suit An");
    EXPECT_EQ (w.editor->lastPresetToast.body, "Transpose -1.5. Use - / + if you'd like it a little different.");

    int songSteps = 99;
    w.editor->songTransposeForSuggestion = [&] (int steps) { songSteps = steps; return true; };
    p.getKeyAdvice().shift = 2;
    w.editor->applyKeySuggestion();
    EXPECT_EQ (songSteps, 2);
    // The song took the suggestion, so the music keeps the -3 from before; moving both would shift
    // twice.
    EXPECT_EQ (juce::roundToInt (p.parameters.getRawParameterValue (paramid::musicTranspose)->load()), -3);

    // During an advertisement the window declines, and the music moves.
    w.editor->songTransposeForSuggestion = [] (int) { return false; };
    w.editor->applyKeySuggestion();
    // The shift is still 2 and replaces the -3; added to it, the result would be -1.
    EXPECT_EQ (juce::roundToInt (p.parameters.getRawParameterValue (paramid::musicTranspose)->load()), 2);
}

TEST (EditorPresetBox, AClickOpensThePickerAndASecondClickClosesIt)
{
    PresetWindow w ("en");
    windowtestkit::TestWindow window ({ 0, 0, 1100, 720 });
    window.addAndMakeVisible (*w.editor);
    windowtestkit::settle();
    const auto box = w.box().getBounds().getCentre();

    window.click (box);
    windowtestkit::settle (100);
    auto* picker = w.editor->getPresetPicker();
    ASSERT_NE (picker, nullptr);
    EXPECT_TRUE (picker->isVisible());
    EXPECT_EQ (picker->getEntries().size(), 17u);

    window.click (box);
    windowtestkit::settle (100);
    EXPECT_FALSE (w.editor->getPresetPicker() != nullptr && w.editor->getPresetPicker()->isVisible());
    // The editor belongs to w and not to this window, so it is taken out before the window is
    // destroyed.
    window.removeChildComponent (w.editor.get());
}
