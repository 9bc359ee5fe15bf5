// Restyling on theme and language changes, the AI Key style and the pin.
#include "EditorFixture.h"
#include "dsp/ParameterTable.h"

using edtest::FreshSettings;
using edtest::makeEditor;

namespace
{
// A separate window of the program that counts the look-and-feel changes it receives.
struct OtherWindow : juce::Component
{
    // The window sits on the desktop with no parent, so a restyle sent only down the editor's
    // child tree would leave the count at 0.
    OtherWindow() { setBounds (40, 40, 120, 80); addToDesktop (0); }
    void lookAndFeelChanged() override { ++changes; }
    int changes = 0;
};

struct TestDialog : juce::DialogWindow
{
    TestDialog() : juce::DialogWindow ("dialog", juce::Colours::red, true, true)
    {
        setBounds (60, 60, 200, 120);
        addToDesktop (0);
    }
};

// Any id but studioLight maps to studioLight, so the result always differs from the argument and a
// switch to it is a real change.
theme::ThemeId otherThan (theme::ThemeId id) { return id == theme::studioLight ? theme::obsidian : theme::studioLight; }
}

TEST (EditorRestyle, AThemeChangeReachesOtherWindowsAndDialogs)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    OtherWindow other;
    TestDialog dialog;

    const auto next = otherThan (theme::current());
    theme::setTheme (next, true);
    const auto& palette = theme::presetFor (next).palette;
    // Only a lower bound here; the exact number of passes is checked further down, from a count
    // taken after this switch.
    EXPECT_GE (other.changes, 1);
    EXPECT_EQ (dialog.getBackgroundColour(), palette.sectionBg);
    EXPECT_EQ (dialog.isOpaque(), palette.sectionBg.getAlpha() == 255);
    EXPECT_EQ (editor->isDarkTheme(), palette.dark);
    EXPECT_EQ (editor->getStudioLookAndFeel().getPalette(), palette);
    EXPECT_EQ (editor->knob (0).findColour (juce::Slider::rotarySliderFillColourId), palette.catMusic);
    EXPECT_EQ (editor->knob (6).findColour (juce::Slider::rotarySliderFillColourId), palette.catEcho);

    // The same theme again: exactly one restyle, through the window itself.
    const int before = other.changes;
    editor->applyTheme (next);
    EXPECT_EQ (other.changes, before + 1);
    // A real change must also cost a single pass. Were the windows restyled once by the theme
    // switch and again by the editor, the count would reach before + 3.
    editor->applyTheme (otherThan (next));
    EXPECT_EQ (other.changes, before + 2);
}

TEST (EditorRestyle, ALanguageChangeClosesTheAppDialogAndKeepsTheChoices)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->addToDesktop (0);
    auto& tuneMode = editor->comboForTests (3);
    // The synchronous notification runs the change handlers before the next line, so the choice
    // has taken effect before the language switches.
    tuneMode.setSelectedId (3, juce::sendNotificationSync);
    const auto englishText = tuneMode.getText();

    auto* dialog = editor->getAppDialog();
    dialog->begin ("Test", {}, StudioModal::listIcon, 400);
    dialog->attachContent (std::make_unique<juce::Component>());
    // Stops the test if the dialog never opened, since the later check that it is hidden would
    // then pass without anything having closed it.
    ASSERT_TRUE (dialog->isVisible());
    const int overlayRuns = editor->getCalibrationOverlay()->buttonLabelRuns;

    i18n::setLanguage (i18n::vi, false);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (tuneMode.getSelectedId(), 3);
    // Refilling the list must replace its entries: appending the translated ones to the old would
    // give 10.
    EXPECT_EQ (tuneMode.getNumItems(), 5);
    EXPECT_EQ (tuneMode.getText(), TRANS ("Hard Tune"));
    EXPECT_EQ (editor->getCalibrationOverlay()->buttonLabelRuns, overlayRuns + 1);
    juce::ignoreUnused (englishText);
    i18n::setLanguage (i18n::en, false);
    EXPECT_EQ (tuneMode.getText(), "Hard Tune");
}

TEST (EditorRestyle, AiKeyBlendsTheKeyBoxTowardsEmeraldByTheThemesAmount)
{
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        FreshSettings settings;
        // The key must be stored before the reset and before the editor is built: no setTheme call
        // follows, so the palette expected below has to come from this setting.
        sharedsettings::setValue ("theme", theme::presetFor (id).key);
        theme::resetForTests();
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        const auto& p = theme::presetFor (id).palette;
        editor->setAiToneEnabled (true);
        auto& key = editor->comboForTests (1);
        // The amount is the share of the way to emerald: at 0.28 an opaque channel going from 100
        // to 200 lands on 128, at 0.18 on 118.
        EXPECT_EQ (key.findColour (juce::ComboBox::backgroundColourId), p.comboBg.interpolatedWith (p.hue.emerald, p.dark ? 0.28f : 0.18f));
        EXPECT_EQ (key.findColour (juce::ComboBox::textColourId), p.okText);
        // The raw value is a float even for an on/off parameter, so 0.5 separates the two states.
        EXPECT_GT (processor.parameters.getRawParameterValue (paramid::aiKey)->load(), 0.5f);

        editor->setAiToneEnabled (false);
        EXPECT_EQ (key.findColour (juce::ComboBox::backgroundColourId), p.comboBg);
        EXPECT_LT (processor.parameters.getRawParameterValue (paramid::aiKey)->load(), 0.5f);
    }
}

TEST (EditorRestyle, ThePinIsKeptAcrossARestartAndTheApplicationsOwnSave)
{
    FreshSettings settings;
    // Declared outside the inner block so that it exists before the pin is set and is saved after
    // that editor is gone; the save must not undo the pin.
    edtest::AppSettingsCopy appSettings;
    {
        CalvaneAudioProcessor processor;
        auto editor = makeEditor (processor);
        EXPECT_FALSE (editor->isWindowPinned());
        editor->setWindowPinned (true);
    }
    ASSERT_TRUE (appSettings.save());

    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    EXPECT_TRUE (editor->isWindowPinned());
}

TEST (EditorRestyle, TheAiKeyChipHoldsItsLabelInEachLanguage)
{
    FreshSettings settings;
    CalvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    editor->addToDesktop (0);
    // Looks the region up on each call, so it sees the latest layout. A chip 80 wide leaves 52 for
    // the text.
    auto chipTextRoom = [&]
    {
        for (const auto& region : editor->layoutRegions())
            if (region.name == "aiKeyChip")
                return region.area.getWidth() - 28;   // the label starts after the icon
        // With no such region the result is below any text width, so the comparison fails instead
        // of passing unnoticed.
        return -1;
    };
    for (auto language : { i18n::vi, i18n::en })
    {
        i18n::setLanguage (language, false);
        // Lays the editor out again in the new language before the chip is measured.
        editor->resized();
        EXPECT_GE (chipTextRoom(), ModernLookAndFeel::textWidth (TRANS ("AI Key"), 10.5f, true))
            << TRANS ("AI Key");
    }
}
