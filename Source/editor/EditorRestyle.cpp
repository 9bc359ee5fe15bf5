// Theme and language restyling, the native title bar around the frameless window, and
// pinning it on top. This window is the only theme and language listener: on a change
// it brings every other window of the program along.
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "dsp/ParameterTable.h"
#include "ui/NativeWindowStyle.h"

void CalvaneAudioProcessorEditor::restyleForTheme()
{
    theme::initialise();
    const auto palette = theme::presetFor (theme::current()).palette;
    lookAndFeel.setPalette (palette);
    darkTheme = palette.dark;

    for (int i = 0; i < mainknobs::count; ++i)
        knobSliders[(size_t) i].setColour (juce::Slider::rotarySliderFillColourId, palette.*mainknobs::knobs[i].colour);

    for (auto* box : { &presetCombo, &keyCombo, &scaleCombo, &tuneModeCombo, &eqPresetCombo, &compModeCombo, &reverbModeCombo })
    {
        box->setColour (juce::ComboBox::backgroundColourId, palette.comboBg);
        box->setColour (juce::ComboBox::outlineColourId, palette.comboBorder);
        box->setColour (juce::ComboBox::textColourId, palette.textPrimary);
        box->setColour (juce::ComboBox::arrowColourId, palette.textSecondary);
    }
    updateAiKeyComboStyle (aiToneEnabled, palette, keyCombo);
    updateAiKeyComboStyle (aiToneEnabled, palette, scaleCombo);

    advancedButton.setColour (juce::TextButton::buttonColourId, palette.comboBg);
    advancedButton.setColour (juce::TextButton::textColourOffId, palette.textPrimary);

    // Every other window on the desktop picks up the new palette of the shared look and feel.
    auto& desktop = juce::Desktop::getInstance();
    auto* ownTop = getTopLevelComponent();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c != ownTop)
        {
            c->sendLookAndFeelChange();
            c->repaint();
        }

    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            dialog->setBackgroundColour (palette.sectionBg);
            dialog->setOpaque (palette.sectionBg.getAlpha() == 255);
            dialog->repaint();
        }

    updateNativeTitleBar();
    repaint();
}

void CalvaneAudioProcessorEditor::applyTheme (theme::ThemeId id)
{
    const auto before = theme::current();
    theme::setTheme (id, true);
    if (id == before)   // no change, so no listener call: restyle here once
        restyleForTheme();
}

void CalvaneAudioProcessorEditor::themeChanged()
{
    restyleForTheme();
    if (assistant != nullptr)
    {
        resized();
        assistant->panel->repaint();
    }
}

void CalvaneAudioProcessorEditor::languageChanged()
{
    if (appDialog != nullptr)
        appDialog->close();
    populateTranslatedComboItems();
    if (calibrationOverlay != nullptr)
    {
        calibrationOverlay->updateButtons();
        calibrationOverlay->repaint();
    }
    refreshAudioDeviceState();
    resized();
    repaint();
}

void CalvaneAudioProcessorEditor::updateAiKeyComboStyle (bool on, const StudioThemePalette& palette, juce::ComboBox& box)
{
    if (on)
    {
        box.setColour (juce::ComboBox::backgroundColourId,
                       palette.comboBg.interpolatedWith (palette.hue.emerald, palette.dark ? 0.28f : 0.18f));
        box.setColour (juce::ComboBox::outlineColourId, palette.hue.emerald.withAlpha ((juce::uint8) 0x8c));
        box.setColour (juce::ComboBox::textColourId, palette.okText);
        box.setColour (juce::ComboBox::arrowColourId, palette.hue.mint);
    }
    else
    {
        box.setColour (juce::ComboBox::backgroundColourId, palette.comboBg);
        box.setColour (juce::ComboBox::outlineColourId, palette.comboBorder);
        box.setColour (juce::ComboBox::textColourId, palette.textPrimary);
        box.setColour (juce::ComboBox::arrowColourId, palette.textSecondary);
    }
    box.repaint();
}

void CalvaneAudioProcessorEditor::setAiToneEnabled (bool on)
{
    // The parameter follows first, so a parameter that drifted from the shown state is
    // brought back even when the shown state stays.
    if (auto* parameter = audioProcessor.parameters.getParameter (paramid::aiKey))
        if ((parameter->getValue() > 0.5f) != on)
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);

    if (on != aiToneEnabled)
    {
        aiToneEnabled = on;
        updateAiKeyComboStyle (on, lookAndFeel.getPalette(), keyCombo);
        updateAiKeyComboStyle (on, lookAndFeel.getPalette(), scaleCombo);
        repaint();
    }
}

void CalvaneAudioProcessorEditor::updateNativeTitleBar()
{
    if (! isStandalone())
        return;
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;

    // The window's own title bar gives way to the header this window paints.
    window->setTitleBarButtonsRequired (0, false);
    window->sendLookAndFeelChange();
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->resized();
    window->repaint (window->getTitleBarArea());

    const auto background = lookAndFeel.getPalette().windowBgBottom;
    window->setBackgroundColour (background);
    window->setOpaque (background.getAlpha() == 255);
    window->repaint();

    if (window->isAlwaysOnTop() != windowPinned)
        window->setAlwaysOnTop (windowPinned);

    for (juce::Component* c = window; c != nullptr; c = c->getParentComponent())
        if (auto* peer = c->getPeer(); peer != nullptr && c->isOnDesktop())
        {
            NativeWindowStyle::setRoundedCorners (peer->getNativeHandle(), 12.0f);
            break;
        }
}

void CalvaneAudioProcessorEditor::setWindowPinned (bool pinned)
{
    windowPinned = pinned;
    // Through the shared writer, so the application's own periodic save keeps it.
    sharedsettings::setValue ("windowAlwaysOnTop", pinned);
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setAlwaysOnTop (pinned);
    repaint (headerArea);
}
