// The main window's operations that belong to the presets: the translated items of its
// boxes, the music transpose and the key texts. The preset box, picker and menus arrive
// with the presets work; until then their entry points do nothing.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"

namespace
{
// Refills a box with the texts (ids from 1), keeping its selected id.
void refill (juce::ComboBox& box, const juce::StringArray& texts)
{
    const int selected = box.getSelectedId();
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);
    if (selected != 0)
        box.setSelectedId (selected, juce::dontSendNotification);
}
}

// "0" for 0, else the sign and the whole tones, with ".5" for an odd semitone count.
juce::String formatToneSteps (int semitones)
{
    if (semitones == 0)
        return "0";
    const int magnitude = std::abs (semitones);
    return juce::String (semitones > 0 ? "+" : "-") + juce::String (magnitude / 2) + (magnitude % 2 != 0 ? ".5" : "");
}

void CalvaneAudioProcessorEditor::populateTranslatedComboItems()
{
    fillPresetCombo();
    refill (scaleCombo, { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", TRANS ("Custom"), "Harmonic Minor" });
    refill (tuneModeCombo, { TRANS ("Classic"), TRANS ("Natural"), TRANS ("Hard Tune"), TRANS ("Off"), TRANS ("Custom") });
    refill (eqPresetCombo, { TRANS ("Custom"), TRANS ("Vocal Bright"), TRANS ("Warm Body"), TRANS ("De-Mud") });
    refill (compModeCombo, { TRANS ("Vocal"), TRANS ("Soft"), TRANS ("Punchy"), TRANS ("Broadcast") });
    refill (reverbModeCombo, { TRANS ("Room"), TRANS ("Hall"), TRANS ("Plate"), TRANS ("Lush Echo") });
    advancedButton.setButtonText (TRANS ("Advanced"));
}

void CalvaneAudioProcessorEditor::setMusicTranspose (int semitones)
{
    if (auto* parameter = audioProcessor.parameters.getParameter ("MUSIC_TRANSPOSE"))
    {
        const auto value = (float) juce::jlimit (-12, 12, semitones);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
    repaint (musicCardArea);
}

juce::String CalvaneAudioProcessorEditor::toneLabelFor (int key, int scale) const
{
    static const char* const keys[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const scaleNames[] = { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom", "Harmonic Minor" };
    const juce::String name (keys[((key % 12) + 12) % 12]);
    switch (scale)
    {
        case 2: return "Chromatic";
        case 5: return TRANS ("Custom");
        case 3: return name + " Maj Pent";
        case 4: return name + " Min Pent";
        case 6: return name + " Harm Minor";
        default: break;
    }
    const int type = juce::jmax (scale, 0);
    return name + " " + (type <= 6 ? scaleNames[type] : "Custom");
}

// The preset box and lists: the presets work fills these in.
void CalvaneAudioProcessorEditor::reloadUserPresets (bool) {}
void CalvaneAudioProcessorEditor::fillPresetCombo()
{
    if (presetCombo.getNumItems() == 0)
        presetCombo.addItem (TRANS ("Default"), 1);
    if (presetCombo.getSelectedId() == 0)
        presetCombo.setSelectedId (1, juce::dontSendNotification);
}
void CalvaneAudioProcessorEditor::syncPresetCombo() {}

void CalvaneAudioProcessorEditor::layoutPresetBox()
{
    // The box fills the card less the save button and the star at its right.
    const auto card = presetCardArea;
    savePresetButtonArea = { card.getRight() - 40, card.getY() + 10, 30, 26 };
    presetCombo.setBounds (card.getX() + 10, card.getY() + 10, juce::jmax (0, card.getWidth() - 86), 26);
    if (presetStarButton != nullptr)
        presetStarButton->setBounds (card.getRight() - 72, card.getY() + 10, 26, 26);
}

void CalvaneAudioProcessorEditor::showPresetMenu() {}
std::vector<PresetPicker::Entry> CalvaneAudioProcessorEditor::presetPickerEntries() const { return {}; }
void CalvaneAudioProcessorEditor::applyPresetChoice (int) {}
juce::String CalvaneAudioProcessorEditor::presetFavouriteKey (int) const { return {}; }
void CalvaneAudioProcessorEditor::showSavePresetDialog (const juce::String&) {}
void CalvaneAudioProcessorEditor::showThemeMenu() {}
void CalvaneAudioProcessorEditor::showToneMenu() {}
void CalvaneAudioProcessorEditor::showSingerMenu (juce::Rectangle<int>) {}
void CalvaneAudioProcessorEditor::applyKeySuggestion() {}
