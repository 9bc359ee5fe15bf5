// The main window's operations that belong to the presets: the preset box (its lists,
// items, selection, star, layout and choices), the preset picker, the dialogs on the
// user's own presets, the theme, key and singer menus, the music transpose and the
// translated items of the window's other boxes.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"
#include "pads/QuickActions.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetMenus.h"
#include "presets/StoreFiles.h"
#include "ui/ConfirmDialog.h"
#include "ui/QuickDialogs.h"
#include "ui/StudioToast.h"
#include "ui/TextFit.h"

namespace
{
using Editor = CalvaneAudioProcessorEditor;
using SafeEditor = juce::Component::SafePointer<CalvaneAudioProcessorEditor>;

// Refills a box with the texts (ids from 1), keeping its selected id.
void refill (juce::ComboBox& box, const juce::StringArray& texts)
{
    // Read before the clear, which drops the selection too. The box's listeners are not told,
    // because only the wording changes and not the choice. This relies on the texts keeping their
    // order, as the id is the position plus one.
    const int selected = box.getSelectedId();
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
    if (selected != 0)
        box.setSelectedId (selected, juce::dontSendNotification);
}

// A file's modification time in milliseconds; 0 when it cannot be examined.
juce::int64 fileTime (const juce::File& file)
{
    // Because a missing file gives 0, a store that appears or disappears between two checks also
    // shows up as a changed time.
    if (file == juce::File() || ! file.existsAsFile())
        return 0;
    return file.getLastModificationTime().toMilliseconds();
}

// Everything that is not English is treated as Vietnamese.
bool vietnameseShown() { return ! i18n::isEnglish(); }

// Opens a content in the app dialog with the backdrop and no dismiss callback.
void openInDialog (StudioModal& dialog, const juce::String& title, const juce::String& subtitle,
                   StudioModal::Icon icon, int width, std::unique_ptr<juce::Component> content)
{
    // The same dialog object serves one content after another, so the backdrop and the callback
    // are set each time. A dismiss callback left by an earlier content would otherwise run for
    // this one.
    dialog.begin (title, subtitle, icon, width);
    dialog.dimBehind = true;
    dialog.onDismiss = nullptr;
    dialog.attachContent (std::move (content));
}

// A function and not a constant, so that the text follows the language in use when a write fails.
const juce::String dataFolderError() { return TRANS ("Zorva could not write to its data folder"); }

// Shows a toast over the main window and remembers it for tests.
void toast (Editor& editor, StudioToast::Type type, const juce::String& title, const juce::String& body, int ms)
{
    editor.lastPresetToast = { (int) type, title, body };
    StudioToast::show (type, title, body, ms);
}

// A question in the red accent, whose Return does not confirm.
ConfirmDialog::Spec dangerQuestion (StudioIcons::Id icon, const juce::String& title, const juce::String& message,
                                    const juce::String& confirmText, const juce::String& cancelText)
{
    ConfirmDialog::Spec spec;
    // Kind 1 selects the red accent.
    spec.kind = 1;
    spec.icon = icon;
    spec.title = title;
    spec.message = message;
    spec.confirmText = confirmText;
    spec.confirmIcon = icon;
    spec.cancelText = cancelText;
    return spec;
}

// The stored singer with the id, or none.
const voiceprofiles::Profile* singerWithId (const voiceprofiles::Store& store, const juce::String& id)
{
    // The pointer leads into the store's own list and is good only until that list changes.
    // Callers that need something later, in a dialog's callback, keep the id or a copy of the
    // name.
    for (const auto& s : store.singers)
        if (s.id == id)
            return &s;
    return nullptr;
}
}

//==============================================================================
// Translated items and the music transpose

void CalvaneAudioProcessorEditor::populateTranslatedComboItems()
{
    // The preset box has headings and ids with gaps, so it has its own filling routine; refill
    // suits only plain lists numbered from 1.
    fillPresetCombo();
    // The order fixes the ids: Major is 1, Minor 2, Chromatic 3. applyToneMenuChoice relies on
    // these numbers, and toneLabelFor uses the same order counted from 0.
    refill (scaleCombo, { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", TRANS ("Custom"), "Harmonic Minor" });
    refill (tuneModeCombo, { TRANS ("Classic"), TRANS ("Natural"), TRANS ("Hard Tune"), TRANS ("Off"), TRANS ("Custom") });
    refill (eqPresetCombo, { TRANS ("Custom"), TRANS ("Vocal Bright"), TRANS ("Warm Body"), TRANS ("De-Mud") });
    refill (compModeCombo, { TRANS ("Vocal"), TRANS ("Soft"), TRANS ("Punchy"), TRANS ("Broadcast") });
    refill (reverbModeCombo, { TRANS ("Room"), TRANS ("Hall"), TRANS ("Plate"), TRANS ("Lush Echo") });
    advancedButton.setButtonText (TRANS ("Advanced"));
}

void CalvaneAudioProcessorEditor::setMusicTranspose (int semitones)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (paramid::musicTranspose))
    {
        // Limited to one octave either way, so a request for 15 becomes 12.
        const auto value = (float) juce::jlimit (-12, 12, semitones);
        // The gesture pair lets the host treat the change as one user edit, for instance when it
        // records automation. The host's own scale runs from 0 to 1, hence the conversion in
        // between.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
    repaint (keyCardArea.expanded (0, 8));
}

juce::String CalvaneAudioProcessorEditor::toneLabelFor (int key, int scale) const
{
    const juce::String name (vocaldsp::scales::keyName (key));
    // The scale is counted from 0, one less than its id in the scale box. Chromatic and Custom are
    // shown without the key name.
    switch (scale)
    {
        case 2: return "Chromatic";
        case 5: return TRANS ("Custom");
        case 3: return name + " Maj Pent";
        case 4: return name + " Min Pent";
        case 6: return name + " Harm Minor";
        // Takes 0, 1 and any unlisted number. A negative scale is raised to 0 before the name is
        // asked for.
        default: return vocaldsp::scales::keyAndScaleName (key, juce::jmax (scale, 0));
    }
}

//==============================================================================
// The preset box

void CalvaneAudioProcessorEditor::reloadUserPresets (bool force)
{
    // Each source has its own sign of change: the two files their modification time, the online
    // list its revision and the language. Only what changed is read again, unless force is set.
    bool favouritesChanged = false, userChanged = false, onlineChanged = false;

    const auto favFile = presetfavs::defaultFile();
    const auto favTime = fileTime (favFile);
    // Callers that have just written a store pass force, because a second write within the
    // resolution of the file time would leave that time unchanged and go unnoticed.
    if (force || favTime != favouritesFileTime)
    {
        // This time was taken before the file is loaded. A write that lands in between gives a
        // later time and is picked up at the next check.
        favouritesFileTime = favTime;
        favouritePresetKeys = presetfavs::load (favFile);
        favouritesChanged = true;
    }

    const auto userFile = userpresets::defaultFile();
    const auto userTime = fileTime (userFile);
    if (force || userTime != userPresetsFileTime)
    {
        userPresetsFileTime = userTime;
        userPresets = userpresets::load (userFile);
        // Ids 1001..1999 name user presets: the list shows at most 999, the file keeps the rest.
        if ((int) userPresets.size() > presetui::maxListedUserPresets)
            userPresets.resize ((size_t) presetui::maxListedUserPresets);
        userChanged = true;
    }

    // A store file that could not be read was kept aside by the stores: say so, once per file.
    for (const auto& kept : storefiles::takeUnreported())
    {
        // Cuts the suffix the kept copy was given, so a name such as "voices.xml.bad-2" is shown
        // to the user as "voices.xml".
        const auto original = kept.getFileName().upToLastOccurrenceOf (".bad-", false, false);
        toast (*this, StudioToast::Type::warning, TRANS ("Saved data could not be read"),
               TRANS ("The file %name% could not be read. It was kept as %file% and was not overwritten.")
                   .replace ("%name%", original)
                   .replace ("%file%", kept.getFullPathName()),
               6000);
    }

    const auto catalogue = audioProcessor.getPresetCatalog().get();
    const bool vietnamese = vietnameseShown();
    // The language is compared as well as the revision, because the box holds names in one
    // language and must be refilled after a switch. Without a catalogue the online presets stay as
    // they were.
    if (catalogue != nullptr
        && (force || catalogue->rev != onlinePresetsRevision || vietnamese != onlinePresetsVietnamese))
    {
        onlinePresetsRevision = catalogue->rev;
        onlinePresetsVietnamese = vietnamese;
        // Hidden presets are left out here, so an online id counts places in this filtered list
        // and may mean another preset after a reload. The box is therefore set again from the
        // preset id in the state, not from its old item id.
        onlinePresets.clear();
        for (const auto& online : catalogue->online)
            if (! online.hidden)
                onlinePresets.push_back (online);
        onlineChanged = true;
        // This fill also covers changed user presets, which is why the other branch runs only when
        // the online list stayed the same.
        fillPresetCombo();
    }
    else if (userChanged)
        fillPresetCombo();

    // A change of favourites alone does not refill the box, but the layout step also sets the
    // star, so it runs for all three.
    if (favouritesChanged || userChanged || onlineChanged)
    {
        layoutPresetBox();
        // The picker object outlives its dismissal, so it must be visible and have a parent to
        // count as open. Only an open one needs new entries; showPresetMenu builds them afresh for
        // the next.
        if (presetPicker != nullptr && presetPicker->isVisible() && presetPicker->getParentComponent() != nullptr)
            presetPicker->setEntries (presetPickerEntries(), presetCombo.getSelectedId());
    }
}

void CalvaneAudioProcessorEditor::fillPresetCombo()
{
    // Clearing loses the selection as well. It is not saved here: syncPresetCombo at the end finds
    // it again from the processor's state.
    presetCombo.clear (juce::dontSendNotification);
    for (int i = 0; i < numStudioPresets; ++i)
    {
        // The heading goes in front of the first folk preset, which splits the built-in list in
        // two without affecting the ids.
        if (i == firstFolkPreset)
            presetCombo.addSectionHeading (TRANS ("Folk & traditional"));
        const auto text = presetui::studioPresetName (i);
        // A preset without a name is skipped, but the id comes from its index, so the others keep
        // theirs: index 4 has id 5 whatever is left out before it.
        if (text.isNotEmpty())
            presetCombo.addItem (text, i + 1);
    }
    const bool english = i18n::isEnglish();
    if (! onlinePresets.empty())
    {
        presetCombo.addSectionHeading (TRANS ("New from Zorva"));
        for (size_t i = 0; i < onlinePresets.size(); ++i)
        {
            // An online preset with no name in the current language gets no item, while its place
            // still counts for the ids after it.
            const auto& text = english ? onlinePresets[i].nameEn : onlinePresets[i].nameVi;
            if (text.isNotEmpty())
                presetCombo.addItem (text, presetui::firstOnlineId + (int) i);
        }
    }
    if (! userPresets.empty())
    {
        presetCombo.addSectionHeading (TRANS ("My presets"));
        // With ids from 1001, the third user preset is 1003. applyPresetChoice and
        // presetFavouriteKey subtract the same base to get back to the index.
        for (size_t i = 0; i < userPresets.size(); ++i)
            if (userPresets[i].name.isNotEmpty())
                presetCombo.addItem (userPresets[i].name, presetui::firstUserId + (int) i);
    }
    syncPresetCombo();
}

void CalvaneAudioProcessorEditor::syncPresetCombo()
{
    // The state decides what the box shows. A user preset name comes first, then an online preset
    // id, and the studio parameter is used only when both are empty.
    const auto& state = audioProcessor.parameters.state;
    const auto userName = state.getProperty ("userPreset").toString();
    const auto onlineId = state.getProperty ("onlinePreset").toString();

    // An id of 0 means that the box shows plain text with no list item behind it.
    int id = 0;
    juce::String freeText;
    if (userName.isNotEmpty())
    {
        // The state can name a preset that is not in the list, for example one deleted from the
        // file. Its name is then shown as text, so the user still sees what was loaded.
        const int found = presetui::indexOfName (userPresets, userName);
        if (found >= 0)
            id = presetui::firstUserId + found;
        else
            freeText = userName;
    }
    else if (onlineId.isNotEmpty())
    {
        for (size_t i = 0; i < onlinePresets.size() && id == 0; ++i)
            if (onlinePresets[i].id == onlineId)
                id = presetui::firstOnlineId + (int) i;
        if (id == 0)
        {
            // The online preset is not in the current list, so the name saved with the state is
            // shown, or the bare id if no name was saved.
            const auto stored = state.getProperty ("onlinePresetName").toString();
            freeText = stored.isNotEmpty() ? stored : onlineId;
        }
    }
    else
    {
        const auto* raw = audioProcessor.parameters.getRawParameterValue (paramid::studioPreset);
        // The parameter counts from 0 and the items from 1, so a value of 7 selects id 8. Limiting
        // it first means that an out-of-range value still selects an existing preset.
        id = juce::jlimit (0, numStudioPresets - 1, raw != nullptr ? juce::roundToInt (raw->load()) : 0) + 1;
    }

    if (id != 0)
    {
        // This runs on each timer tick, so the box is touched only when something differs.
        if (id != presetCombo.getSelectedId())
            presetCombo.setSelectedId (id, juce::dontSendNotification);
    }
    else if (freeText != presetCombo.getText())
        presetCombo.setText (freeText, juce::dontSendNotification);

    if (presetStarButton != nullptr)
    {
        // Plain text has no key and so leaves the star off. The comparison ignores case.
        const auto key = presetFavouriteKey (presetCombo.getSelectedId());
        presetStarButton->setOn (key.isNotEmpty() && favouritePresetKeys.contains (key, true));
    }

    const bool edited = audioProcessor.presetValuesChanged();
    // The layout depends on the edited mark, which brings the Save button, and on the length of
    // the name. Both are compared with what the last layout used, so a tick without changes moves
    // nothing.
    if (edited != presetEdited || presetCombo.getText() != presetComboText)
    {
        presetEdited = edited;
        layoutPresetBox();
        repaint (presetCardArea.expanded (2).getIntersection (getLocalBounds()));
    }
}

void CalvaneAudioProcessorEditor::layoutPresetBox()
{
    // Without a card there is no place to lay anything out, and the controls stay where they are.
    if (presetCardArea.isEmpty())
        return;
    const int bx = presetCardArea.getX(), bw = presetCardArea.getWidth();
    const int rowY = presetRowArea.isEmpty() ? presetCardArea.getY() : presetRowArea.getY();
    const int rowH = presetRowArea.isEmpty() ? presetCardArea.getHeight() : presetRowArea.getHeight();
    // Centres the 26 high controls on the row: a row at 10 that is 40 high gives 17.
    const int top = rowY + rowH / 2 - 13;

    // Leaves a margin of 14 on each side of the card.
    int inner = bw - 28;
    // Emptied first because the area is also what the pointer code tests. Without unsaved edits
    // the button must be neither clickable nor hovered.
    savePresetButtonArea = {};
    if (presetEdited)
    {
        int s = ModernLookAndFeel::textWidth (juce::Font (10.5f, juce::Font::bold), TRANS ("Save")) + 31;
        // The button gives up its text when the box would drop below 116. In a card 200 wide the
        // inner width is 172; if the button needs 58, only 114 would remain, so it shrinks to 28.
        if (inner - s < 116)
            s = 28;
        s = juce::jmin (s, inner);
        savePresetButtonArea = { bx + 14 + inner - s, top, s, 26 };
        // Takes off the button and a gap of up to 6. The gap shrinks when less is left, so the
        // width does not go below zero.
        inner -= s + juce::jmin (inner - s, 6);
    }

    juce::Rectangle<int> box (bx + 14, top, inner, 26);
    if (presetStarButton != nullptr)
    {
        // The star needs a listed preset, since plain text has nothing to mark, and at least 140
        // of width so that the name keeps enough room.
        const bool show = presetCombo.getSelectedId() != 0 && inner >= 140;
        presetStarButton->setVisible (show);
        if (show)
        {
            presetStarButton->setBounds (bx + 14, top, 26, 26);
            const auto key = presetFavouriteKey (presetCombo.getSelectedId());
            // Set here as well as in syncPresetCombo, because a reload of the favourites calls
            // only this layout. The tooltip reads the button's state and so has to come after it.
            presetStarButton->setOn (key.isNotEmpty() && favouritePresetKeys.contains (key, true));
            presetStarButton->setTooltip (presetStarButton->isOn ? TRANS ("Remove from Favourites") : TRANS ("Add to Favourites"));
            // The star takes 26 and a gap of 4, so the box starts 30 further right and is 30
            // narrower.
            box = { bx + 44, top, inner - 30, 26 };
        }
    }

    // A name that wraps takes a taller box, centred on the header row.
    const float fontHeight = juce::jmin (13.0f, (float) box.getHeight() * 0.54f);
    const auto layout = textfit::layoutFor (presetCombo.getText(), juce::Font (fontHeight), (float) (box.getWidth() - 30),
                                            juce::Justification::topLeft, juce::Colours::black);
    if (layout.getNumLines() >= 2)
    {
        // The taller box keeps the centre of the normal one, 13 below top. With tall at 44 the box
        // is 36 high and starts 5 above top, and 18 - 5 is again 13.
        const int tall = juce::jmin (rowH, 44);
        box = box.withHeight (tall - 8).withY (top + (34 - tall) / 2);
    }
    presetCombo.setBounds (box);
    // Remembers the name this layout was made for; syncPresetCombo compares with it to decide
    // whether another is due.
    presetComboText = presetCombo.getText();
}

juce::String CalvaneAudioProcessorEditor::presetFavouriteKey (int id) const
{
    // The prefix keeps the three sources apart, so a user preset with the same name as a studio
    // one has its own star. The studio key uses the name in the table rather than the displayed
    // one, so it does not depend on the language.
    if (id >= 1 && id <= numStudioPresets)
        return juce::String ("zorva:") + kStudioPresets[(size_t) id - 1].name;
    // User presets are known by name alone, which is why a rename has to carry the favourite over
    // and a deletion has to remove it.
    if (id >= presetui::firstUserId && id < presetui::firstUserId + (int) userPresets.size())
        return "user:" + userPresets[(size_t) (id - presetui::firstUserId)].name;
    if (id >= presetui::firstOnlineId && id < presetui::firstOnlineId + (int) onlinePresets.size())
        return "online:" + onlinePresets[(size_t) (id - presetui::firstOnlineId)].id;
    // No selection, menu commands and ids past the end of a list have no key. Callers check for
    // the empty text before they look it up.
    return {};
}

std::vector<PresetPicker::Entry> CalvaneAudioProcessorEditor::presetPickerEntries() const
{
    std::vector<PresetPicker::Entry> entries;
    const auto catalogue = audioProcessor.getPresetCatalog().get();
    const bool english = i18n::isEnglish();
    const int selected = presetCombo.getSelectedId();

    for (int i = 0; i < numStudioPresets; ++i)
    {
        // The catalogue's data for the built-in presets is matched by position and may be shorter
        // than the local table. Presets beyond its end use the local texts.
        const serverpresets::Builtin* builtin = catalogue != nullptr && (size_t) i < catalogue->builtins.size()
                                                    ? &catalogue->builtins[(size_t) i] : nullptr;
        // A hidden preset is still listed while it is the selected one, so the picker can show the
        // current choice.
        if (builtin != nullptr && builtin->hidden && selected != i + 1)
            continue;
        PresetPicker::Entry e;
        e.id = i + 1;
        e.group = i < firstFolkPreset ? PresetPicker::studio : PresetPicker::folk;
        e.name = presetui::studioPresetName (i);
        const auto desc = builtin != nullptr ? (english ? builtin->descEn : builtin->descVi) : juce::String();
        // The catalogue's description in the current language is preferred; the translated one
        // from the table fills in when it is empty.
        e.detail = desc.isNotEmpty() ? desc : juce::translate (kStudioPresets[(size_t) i].description);
        entries.push_back (e);
    }
    for (size_t i = 0; i < onlinePresets.size(); ++i)
    {
        PresetPicker::Entry e;
        e.id = presetui::firstOnlineId + (int) i;
        e.group = PresetPicker::online;
        e.name = english ? onlinePresets[i].nameEn : onlinePresets[i].nameVi;
        e.detail = english ? onlinePresets[i].descEn : onlinePresets[i].descVi;
        entries.push_back (e);
    }
    for (size_t i = 0; i < userPresets.size(); ++i)
    {
        PresetPicker::Entry e;
        e.id = presetui::firstUserId + (int) i;
        e.group = PresetPicker::user;
        e.name = userPresets[i].name;
        e.detail = presetui::userPresetSummary (userPresets[i].values);
        entries.push_back (e);
    }
    // Done once for all groups at the end, since the favourite key can be found from the id alone.
    for (auto& e : entries)
    {
        e.favouriteKey = presetFavouriteKey (e.id);
        e.favourite = e.favouriteKey.isNotEmpty() && favouritePresetKeys.contains (e.favouriteKey, true);
    }
    return entries;
}

void CalvaneAudioProcessorEditor::applyPresetChoice (int id)
{
    const int users = (int) userPresets.size(), online = (int) onlinePresets.size();
    // Called only in the three branches that apply a preset, before any value changes. The
    // commands that merely open a dialog leave the talk function alone.
    const auto endTalk = [this]
    {
        if (auto* quick = audioProcessor.getQuickActions())
            quick->endTalkForPreset();
    };

    // An empty name tells these dialogs to use the active user preset.
    if (id == presetui::deleteId)
        confirmDeleteUserPreset ({});
    else if (id == presetui::renameId)
        showRenamePresetDialog ({}, {});
    else if (id == presetui::saveId)
        showSavePresetDialog ({});
    else if (id >= 1 && id <= numStudioPresets)
    {
        endTalk();
        // Ids start at 1, the processor's preset index at 0. The box is then updated at once
        // instead of at the next timer tick.
        audioProcessor.applyStudioPreset (id - 1);
        syncPresetCombo();
    }
    else if (id >= presetui::firstUserId && id < presetui::firstUserId + users)
    {
        endTalk();
        const auto& preset = userPresets[(size_t) (id - presetui::firstUserId)];
        audioProcessor.applyUserPreset (preset.name, preset.values);
        syncPresetCombo();
    }
    else if (id >= presetui::firstOnlineId && id < presetui::firstOnlineId + online)
    {
        endTalk();
        // The processor can turn an online preset down; the box then stays as it is. An id that
        // fits none of the ranges does nothing.
        if (audioProcessor.applyOnlinePreset (onlinePresets[(size_t) (id - presetui::firstOnlineId)].id))
            syncPresetCombo();
    }
}

void CalvaneAudioProcessorEditor::presetTimerTick()
{
    syncPresetCombo();
    // The box follows the state on each tick, but the stores are checked only on every thirtieth,
    // as that means asking the file system.
    if (++presetReloadTick >= 30)
    {
        presetReloadTick = 0;
        reloadUserPresets (false);
    }
}

//==============================================================================
// The picker and the dialogs on the user's own presets

void CalvaneAudioProcessorEditor::showPresetMenu()
{
    // The same button closes an open picker.
    if (presetPicker != nullptr && presetPicker->isVisible() && presetPicker->getParentComponent() != nullptr)
    {
        presetPicker->dismiss();
        return;
    }
    // Brings the lists up to date first, so that the entries and their ids are built from what the
    // files hold now.
    reloadUserPresets (false);
    presetPicker = std::make_unique<PresetPicker> (lookAndFeel);
    // The callbacks can outlive the editor. The safe pointer turns null when the editor is
    // deleted, so each callback checks it before use.
    SafeEditor self (this);
    presetPicker->onPick = [self] (int id) { if (self != nullptr) self->applyPresetChoice (id); };
    presetPicker->onToggleFavourite = [self] (const juce::String& key)
    {
        if (self == nullptr)
            return;
        // The change is made in the file and then read back with force. That one reload updates
        // the key list, the star beside the box and the entries of the open picker.
        presetfavs::toggle (key, presetfavs::defaultFile());
        self->reloadUserPresets (true);
    };
    presetPicker->onRename = [self] (const juce::String& name) { if (self != nullptr) self->showRenamePresetDialog ({}, name); };
    presetPicker->onDelete = [self] (const juce::String& name) { if (self != nullptr) self->confirmDeleteUserPreset (name); };
    presetPicker->onSaveCurrent = [self] { if (self != nullptr) self->showSavePresetDialog ({}); };
    presetPicker->setEntries (presetPickerEntries(), presetCombo.getSelectedId());
    presetPicker->showUnder (*this, presetCombo.getBounds(), false);
}

void CalvaneAudioProcessorEditor::showSavePresetDialog (const juce::String& proposedName)
{
    reloadUserPresets (false);
    auto text = proposedName;
    // The text offered is the caller's proposal, then the active user preset's name, then a
    // generated one. The proposal matters when the user comes back from the replace question: the
    // typed name is still there.
    if (text.isEmpty())
        text = audioProcessor.parameters.state.getProperty ("userPreset").toString();
    if (text.isEmpty())
        text = presetui::proposedPresetName (userPresets);

    SafeEditor self (this);
    openInDialog (*appDialog, TRANS ("Save preset"), TRANS ("Saved under My presets in the Preset list - up to 24 characters"),
                  StudioModal::slidersIcon, 460,
                  std::make_unique<QuickDialogs::RenameBox> (lookAndFeel, text, [self] (const juce::String& typed)
                  {
                      // Passing false means that a name already in use leads to the replace
                      // question and not straight to an overwrite.
                      if (self != nullptr)
                          self->savePresetAs (typed, false);
                  }, 24));
}

void CalvaneAudioProcessorEditor::savePresetAs (const juce::String& name, bool replace)
{
    const auto cleaned = userpresets::cleanName (name);
    // A name with nothing left after cleaning is ignored, and the dialog stays open for another
    // try.
    if (cleaned.isEmpty())
        return;
    // The file may have changed since the last check, and the search for an existing name must see
    // its current contents.
    reloadUserPresets (false);
    const int found = presetui::indexOfName (userPresets, cleaned);
    SafeEditor self (this);
    if (found >= 0 && ! replace)
    {
        // Either answer leads back into the saving steps with the cleaned name: replacing calls
        // this method again with replace set, choosing another name reopens the dialog with the
        // text filled in.
        askToReplacePreset (userPresets[(size_t) found].name,
                            [self, cleaned] { if (self != nullptr) self->savePresetAs (cleaned, true); },
                            [self, cleaned] { if (self != nullptr) self->showSavePresetDialog (cleaned); });
        return;
    }

    appDialog->close();
    // The write comes before any change to the processor. If it fails, the active preset and its
    // reference stay as they were and only the message appears.
    if (! userpresets::store ({ cleaned, audioProcessor.capturePresetValues() }, userpresets::defaultFile()))
    {
        toast (*this, StudioToast::Type::error, TRANS ("Preset not saved"), dataFolderError(), 5000);
        return;
    }
    // Only now does the current sound belong to the saved preset. The name and the reference
    // values are set together, because the box shows the one and the edited mark depends on the
    // other.
    audioProcessor.setActiveUserPreset (cleaned);
    audioProcessor.markPresetReference();
    reloadUserPresets (true);
    toast (*this, StudioToast::Type::success, TRANS ("Preset saved"),
           TRANS ("\"%1\" is in My presets").replace ("%1", cleaned), 3600);
}

void CalvaneAudioProcessorEditor::askToReplacePreset (const juce::String& storedName, std::function<void()> onReplace,
                                                      std::function<void()> onOtherName)
{
    const auto spec = dangerQuestion (StudioIcons::save, TRANS ("The saved \"%1\" takes the current sound").replace ("%1", storedName),
                                      TRANS ("Its old sound can't be brought back. To keep both, choose another name."),
                                      TRANS ("Replace it"), TRANS ("Choose another name"));

    SafeEditor self (this);
    // Wraps an answer so that the dialog closes first and the next step runs later from the
    // message loop. That step may put new content into the same dialog, which should not happen
    // while the button callback of the old content is still running.
    const auto closeThen = [self] (std::function<void()> next)
    {
        return [self, next]
        {
            if (self == nullptr)
                return;
            self->appDialog->close();
            // The editor may be gone by the time this runs, so the functions handed in check their
            // own pointer again.
            if (next != nullptr)
                juce::MessageManager::callAsync (next);
        };
    };
    openInDialog (*appDialog, TRANS ("Replace preset?"), {}, StudioModal::slidersIcon, 500,
                  std::make_unique<ConfirmDialog> (lookAndFeel, spec, closeThen (std::move (onReplace)),
                                                   closeThen (std::move (onOtherName))));
}

void CalvaneAudioProcessorEditor::showRenamePresetDialog (const juce::String& suggestedText, const juce::String& presetName)
{
    const auto target = presetName.isNotEmpty() ? presetName : audioProcessor.parameters.state.getProperty ("userPreset").toString();
    // Only a preset that is in the list can be renamed. With no name given and no active user
    // preset there is no target, and no dialog opens.
    if (target.isEmpty() || presetui::indexOfName (userPresets, target) < 0)
        return;
    SafeEditor self (this);
    openInDialog (*appDialog, TRANS ("Rename preset"), TRANS ("Up to 24 characters"), StudioModal::slidersIcon, 460,
                  std::make_unique<QuickDialogs::RenameBox> (lookAndFeel, suggestedText.isNotEmpty() ? suggestedText : target,
                                                             [self, target] (const juce::String& typed)
                                                             {
                                                                 // The target is held by name from the moment the
                                                                 // dialog opens, so choosing another preset in the
                                                                 // meantime does not redirect the rename.
                                                                 if (self != nullptr)
                                                                     self->renameActivePreset (typed, false, target);
                                                             }, 24));
}

void CalvaneAudioProcessorEditor::renameActivePreset (const juce::String& newName, bool replace, const juce::String& oldName)
{
    auto& state = audioProcessor.parameters.state;
    const auto cleaned = userpresets::cleanName (newName);
    // Read before anything is written. The comparisons further down need the name that was active
    // at the start.
    const auto active = state.getProperty ("userPreset").toString();
    const auto target = oldName.isNotEmpty() ? oldName : active;
    if (cleaned.isEmpty() || target.isEmpty())
        return;

    reloadUserPresets (false);
    const int found = presetui::indexOfName (userPresets, cleaned);
    // Changing only the case, such as "pad" to "Pad", finds the preset itself. That is no conflict
    // and raises no question.
    const bool other = found >= 0 && ! userPresets[(size_t) found].name.equalsIgnoreCase (target);
    if (other && ! replace)
    {
        SafeEditor self (this);
        // Both answers pass the target along, so the second round still renames the preset it
        // began with.
        askToReplacePreset (userPresets[(size_t) found].name,
                            [self, cleaned, target] { if (self != nullptr) self->renameActivePreset (cleaned, true, target); },
                            [self, cleaned, target] { if (self != nullptr) self->showRenamePresetDialog (cleaned, target); });
        return;
    }
    appDialog->close();

    const auto otherName = other ? userPresets[(size_t) found].name : juce::String();
    // When the name is exactly the same there is nothing to write.
    if (cleaned != target || other)
    {
        // The other preset goes in the same write as the rename, so a failed write loses nothing.
        const bool written = other ? userpresets::renameReplacing (target, cleaned, userpresets::defaultFile())
                                   : userpresets::rename (target, cleaned, userpresets::defaultFile());
        if (! written)
        {
            toast (*this, StudioToast::Type::error, TRANS ("Preset not renamed"), dataFolderError(), 5000);
            // After a failed write the list is read again, so the window shows what is really in
            // the file.
            reloadUserPresets (true);
            return;
        }
    }
    if (other)
    {
        // The replaced preset's favourite has to go before the rename below moves the target's
        // favourite to the same name. Otherwise the renamed preset could inherit a star it was not
        // given.
        presetfavs::removeUser (otherName, presetfavs::defaultFile());
        // The active name now stands for a different sound. The name and the reference are
        // cleared, so the current sound counts as belonging to no user preset.
        if (otherName.equalsIgnoreCase (active) && ! target.equalsIgnoreCase (active))
        {
            audioProcessor.setActiveUserPreset ({});
            audioProcessor.forgetPresetReference();
        }
    }
    presetfavs::renameUser (target, cleaned, presetfavs::defaultFile());
    // The sound itself does not change, so only the active name follows the rename and the
    // reference values stay.
    if (target.equalsIgnoreCase (active))
        audioProcessor.setActiveUserPreset (cleaned);
    reloadUserPresets (true);
}

void CalvaneAudioProcessorEditor::confirmDeleteUserPreset (const juce::String& presetName)
{
    const auto target = presetName.isNotEmpty() ? presetName : audioProcessor.parameters.state.getProperty ("userPreset").toString();
    // The question opens only for a preset in the list, whether it was named by the picker or is
    // the active one.
    if (target.isEmpty() || presetui::indexOfName (userPresets, target) < 0)
        return;

    const auto spec = dangerQuestion (StudioIcons::trash, TRANS ("\"%1\" will be removed from My presets").replace ("%1", target),
                                      TRANS ("Your current sound stays as it is."), TRANS ("Delete preset"), TRANS ("Keep it"));

    SafeEditor self (this);
    auto confirm = [self, remembered = presetName]
    {
        if (self == nullptr)
            return;
        auto& editor = *self;
        editor.appDialog->close();
        const auto active = editor.audioProcessor.parameters.state.getProperty ("userPreset").toString();
        const auto name = remembered.isNotEmpty() ? remembered : active;
        if (name.isEmpty())
            return;
        // The file comes first. If the preset cannot be removed from it, the favourite and the
        // active name are left untouched.
        if (! userpresets::remove (name, userpresets::defaultFile()))
        {
            toast (editor, StudioToast::Type::error, TRANS ("Preset not deleted"), dataFolderError(), 5000);
            editor.reloadUserPresets (true);
            return;
        }
        presetfavs::removeUser (name, presetfavs::defaultFile());
        // Only the link to the deleted preset is dropped, no parameter is changed here, which is
        // what the question promises. Deleting a preset that is not active leaves the state alone.
        if (name.equalsIgnoreCase (active))
        {
            editor.audioProcessor.setActiveUserPreset ({});
            editor.audioProcessor.forgetPresetReference();
        }
        editor.reloadUserPresets (true);
    };
    auto cancel = [self] { if (self != nullptr) self->appDialog->close(); };
    openInDialog (*appDialog, TRANS ("Delete preset?"), {}, StudioModal::slidersIcon, 500,
                  std::make_unique<ConfirmDialog> (lookAndFeel, spec, confirm, cancel));
}

//==============================================================================
// The theme menu

void CalvaneAudioProcessorEditor::showThemeMenu()
{
    // The callback gets its own copy of this list, so the menu's result is looked up in the same
    // list the menu was built from.
    const auto list = theme::all();
    auto menu = presetui::themeMenu (list, theme::current());
    SafeEditor self (this);
    StudioModal::showDropdown (menu, this, localAreaToGlobal (themeButtonArea), [self, list] (int result)
    {
        if (self != nullptr)
            self->applyThemeMenuChoice (result, list);
    });
}

void CalvaneAudioProcessorEditor::applyThemeMenuChoice (int result, const juce::Array<theme::ThemeId>& list)
{
    // One unsigned comparison covers both ends: a dismissed menu gives 0, which becomes -1 and
    // then a huge number, and is turned down just like a result past the last theme.
    if ((unsigned) (result - 1) >= (unsigned) list.size())
        return;
    const auto chosen = list[result - 1];
    // Has to be read before setTheme, or the comparison below would be true for every choice.
    const auto before = theme::current();
    theme::setTheme (chosen, true);
    // setTheme announces nothing when the theme stays; the choice still restyles everything.
    if (chosen == before)
    {
        ++restyleCount;
        restyleForTheme();
    }
}

//==============================================================================
// The key menu

juce::PopupMenu CalvaneAudioProcessorEditor::buildToneMenu() const
{
    std::vector<std::pair<int, juce::String>> scaleItems;
    // Takes ids and texts from the scale box, so the menu shows the same translated names and its
    // choices can go straight back to the box.
    for (int i = 0; i < scaleCombo.getNumItems(); ++i)
        scaleItems.emplace_back (scaleCombo.getItemId (i), scaleCombo.getItemText (i));
    return presetui::toneMenu (keyCombo.getSelectedId(), scaleCombo.getSelectedId(), scaleItems);
}

void CalvaneAudioProcessorEditor::showToneMenu()
{
    SafeEditor self (this);
    // The chip's area in screen coordinates, so the menu opens at the chip and is at least as
    // wide.
    const auto target = localAreaToGlobal (keyChipArea);
    buildToneMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target).withMinimumWidth (keyChipArea.getWidth()),
                                   [self] (int id)
                                   {
                                       if (self != nullptr)
                                           self->applyToneMenuChoice (id);
                                   });
}

void CalvaneAudioProcessorEditor::applyToneMenuChoice (int id)
{
    // A menu closed without a choice gives 0, and the AI tone must then stay as it is.
    if (id <= 0)
        return;
    // A key or scale picked by hand takes over from the AI tone, so that is switched off before
    // the new value is set.
    setAiToneEnabled (false);
    // One number carries two kinds of choice: up to 100 it is a key id, above that a scale id plus
    // 100. So 102 selects scale 2, Minor.
    if (id <= 100)
    {
        keyCombo.setSelectedId (id, juce::sendNotificationSync);
        // Scale 3 is Chromatic, which has no key of its own, so picking a key moves the scale to
        // Major to give the choice an effect.
        if (scaleCombo.getSelectedId() == 3)
            scaleCombo.setSelectedId (1, juce::sendNotificationSync);
    }
    else
        scaleCombo.setSelectedId (id - 100, juce::sendNotificationSync);
    repaint (keyCardArea);
}

//==============================================================================
// The singer menu and the key suggestion

void CalvaneAudioProcessorEditor::showSingerMenu (juce::Rectangle<int> under)
{
    audioProcessor.reloadVoiceProfiles();
    const auto activeId = audioProcessor.getActiveSingerId();
    // The menu is about the active singer; without one it does not open.
    if (activeId.isEmpty())
        return;
    const auto choices = presetui::singerChoices (audioProcessor.getSingers(), activeId,
                                                  { audioProcessor.getKeyAdvice().shown, audioProcessor.getKeyAdvice().shift, audioProcessor.getKeyAdvice().source },
                                                  lookAndFeel.getPalette());
    // A caller can give its own anchor in screen coordinates. An empty one falls back to the
    // singer area of the key card.
    const auto anchor = (under.getWidth() > 0 && under.getHeight() > 0) ? under : localAreaToGlobal (keyAdviceSingerArea);
    SafeEditor self (this);
    StudioModal::showChoicesDropdown (choices, this, anchor, [self, activeId] (int id)
    {
        // The singer's id is fixed when the menu opens, so a command acts on the singer it was
        // shown for even if the active one changes meanwhile.
        if (self != nullptr)
            self->applySingerMenuChoice (id, activeId);
    });
}

void CalvaneAudioProcessorEditor::applySingerMenuChoice (int id, const juce::String& singerId)
{
    auto& p = audioProcessor;
    if (id >= 1 && id <= presetui::maxListedSingers)
    {
        // The number is a place in the list, which may have become shorter than it was when the
        // menu was built.
        if (id > (int) p.getSingers().singers.size())
            return;
        const auto chosen = p.getSingers().singers[(size_t) id - 1].id;
        if (chosen != p.activeSinger)
        {
            p.activeSinger = chosen;
            // The advice was worked out for the previous singer's range. It is reset so that
            // applyKeySuggestion cannot use it for the new one.
            p.getKeyAdvice().shown = false;
            p.getKeyAdvice().shift = 0;
            p.getKeyAdvice().source = vocaldsp::voicerange::fromKey;
            p.getKeyAdvice().timer = 0.0f;
            ++p.singersRevision;
            repaint (keyCardArea.expanded (0, 10));
        }
    }
    else if (id == presetui::measureAgainId)
        openVoiceRange (singerId);
    else if (id == presetui::addSingerId)
        openVoiceRange ({});
    else if (id == presetui::makeMainId)
        p.setMainSinger (singerId);
    else if (id == presetui::renameSingerId)
        showSingerRenameDialog (singerId);
    else if (id == presetui::removeSingerId)
        confirmRemoveSinger (singerId);
}

void CalvaneAudioProcessorEditor::showSingerRenameDialog (const juce::String& singerId)
{
    const auto* singer = singerWithId (audioProcessor.getSingers(), singerId);
    // The singer may have been removed since the menu was shown; then there is nothing to rename.
    if (singer == nullptr)
        return;

    SafeEditor self (this);
    auto save = [self, singerId] (const juce::String& typed)
    {
        if (self == nullptr)
            return;
        auto& editor = *self;
        const auto cleaned = voiceprofiles::cleanName (typed);
        // Here, and for a name already taken, the dialog stays open so the user can type another.
        if (cleaned.isEmpty())
            return;
        editor.audioProcessor.reloadVoiceProfiles();
        // Both names are cleaned and compared without case. The singer's own entry is passed over
        // by its id, so correcting the case of a name is allowed.
        for (const auto& s : editor.audioProcessor.getSingers().singers)
            if (voiceprofiles::cleanName (s.name).equalsIgnoreCase (cleaned) && s.id != singerId)
            {
                toast (editor, StudioToast::Type::warning, TRANS ("\"%1\" already exists").replace ("%1", s.name),
                       TRANS ("Each singer needs their own name"), 4000);
                return;
            }
        editor.audioProcessor.renameSinger (singerId, cleaned);
        editor.appDialog->close();
        editor.repaint (editor.keyCardArea.expanded (0, 10));
    };
    // The name is handed over right away. The callback works from the id only, because the reload
    // inside it may replace the list this pointer leads into.
    openInDialog (*appDialog, TRANS ("Rename singer"), TRANS ("Up to 24 characters"), StudioModal::micIcon, 460,
                  std::make_unique<QuickDialogs::RenameBox> (lookAndFeel, singer->name, save, 24));
}

void CalvaneAudioProcessorEditor::confirmRemoveSinger (const juce::String& singerId)
{
    const auto* singer = singerWithId (audioProcessor.getSingers(), singerId);
    if (singer == nullptr)
        return;
    // A copy, since the name is used again for the dialog title and should not depend on the
    // store's list.
    const auto name = singer->name;
    const auto spec = dangerQuestion (StudioIcons::trash, TRANS ("%1's saved voice range will be deleted").replace ("%1", name),
                                      TRANS ("No more key suggestions for them until they are measured again."), TRANS ("Remove"),
                                      TRANS ("Keep it"));

    SafeEditor self (this);
    auto confirm = [self, singerId]
    {
        if (self == nullptr)
            return;
        // The singer is removed by id. The key card is repainted afterwards because it shows the
        // singer and the advice.
        self->appDialog->close();
        self->audioProcessor.removeSinger (singerId);
        self->repaint (self->keyCardArea.expanded (0, 10));
    };
    auto cancel = [self] { if (self != nullptr) self->appDialog->close(); };
    openInDialog (*appDialog, TRANS ("Remove %1?").replace ("%1", name), {}, StudioModal::micIcon, 500,
                  std::make_unique<ConfirmDialog> (lookAndFeel, spec, confirm, cancel));
}

void CalvaneAudioProcessorEditor::applyKeySuggestion()
{
    const auto activeId = audioProcessor.getActiveSingerId();
    // The suggestion may have gone since the button was painted, and without one there is no shift
    // to apply.
    if (activeId.isEmpty() || ! audioProcessor.getKeyAdvice().shown)
        return;
    const int steps = audioProcessor.getKeyAdvice().shift;
    // The song's own transpose gets the first try when it is connected. The music transpose,
    // limited to 12 either way, is used only if that is absent or returns false, so the shift is
    // not applied twice.
    if (songTransposeForSuggestion == nullptr || ! songTransposeForSuggestion (steps))
        setMusicTranspose (steps);

    const auto* singer = singerWithId (audioProcessor.getSingers(), activeId);
    // A singer who is no longer in the store leaves the name empty; the transpose has been applied
    // all the same.
    const auto name = singer != nullptr ? singer->name : juce::String();
    toast (*this, StudioToast::Type::success, TRANS ("Beat moved to suit %1").replace ("%1", name),
           TRANS ("Transpose %1. Use - / + if you'd like it a little different.").replace ("%1", formatToneSteps (steps)), 3500);
}
