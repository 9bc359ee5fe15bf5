// Sheets of the pages the main window opens, painted from the real editor in Vietnamese,
// one sheet per theme (light and dark) and text size:
// - the EQ page (its stand-in: the tab strip over an empty page) in the app dialog over
//   the main window, as the "EQ" button opens it;
// - "Presets & sharing" as a page of the Settings dialog;
// - the Livestream tab with a stand-in page, as the tab switch shows it.
// Files: "pages_<theme key>_<text size in percent>.png".
#include "ProgramScreen.h"
#include "SheetKit.h"
#include "live/LivePage.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "ui/DialogSizing.h"
#include "ui/TextSize.h"
#include <cstdlib>
#include <iostream>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

using Shots = std::vector<std::pair<juce::String, juce::Image>>;

// The main window and, when given, a dialog window over it, as the screen shows them.
juce::Image shootWindows (juce::Component& mainWindow, juce::Component* dialog, float scale)
{
    auto area = mainWindow.getScreenBounds();
    if (dialog != nullptr && dialog->isVisible())
        area = area.getUnion (dialog->getScreenBounds());
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                       juce::roundToInt ((float) area.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    auto draw = [&] (juce::Component& window)
    {
        const auto at = ((window.getScreenPosition() - area.getPosition()).toFloat() * scale).roundToInt();
        g.drawImageAt (window.createComponentSnapshot (window.getLocalBounds(), true, scale), at.x, at.y);
    };
    draw (mainWindow);
    if (dialog != nullptr && dialog->isVisible())
        draw (*dialog);
    return image;
}

Shots pageShots (float scale)
{
    Shots shots;
    {
        CalvaneAudioProcessor processor;
        auto editor = gallery::editorOnScreen (processor);
        editor->openEqPage (CalvaneAudioProcessorEditor::EqTab::remembered);
        pump (200);
        shots.emplace_back ("EQ (remembered tab: voice)", shootWindows (*editor, editor->getAppDialog(), scale));
        editor->openEqPage (CalvaneAudioProcessorEditor::EqTab::tools);
        pump (200);
        shots.emplace_back ("EQ on its Music tools tab", shootWindows (*editor, editor->getAppDialog(), scale));
        editor->openCommunityPage (CommunityPage::Tab::communityPresets);
        pump (200);
        shots.emplace_back ("Presets & sharing, a page of the Settings dialog", shootWindows (*editor, editor->getAppDialog(), scale));
        editor->getAppDialog()->close();
        pump (50);
    }
    {
        // The real Livestream page; its screens come 60 ms after the first showing.
        zvlive::registerLivePage();
        CalvaneAudioProcessor processor;
        auto editor = gallery::editorOnScreen (processor);
        editor->showLiveTab (true, false);
        pump (400);
        shots.emplace_back ("Livestream tab, first showing", shootWindows (*editor, nullptr, scale));
        editor.reset();
        zvlive::livePageFactory() = nullptr;
    }
    return shots;
}
}

namespace gallery
{
void renderPageSheets (const juce::File& outputFolder)
{
    const ProgramScreen screen ("the page sheets");
    if (! screen.ready)
        return;

    {
        gallery::ScratchSettings settings ("vi");
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, true);
            for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
            {
                const float scale = textsize::scaleOf (level);
                const juce::String percent (juce::roundToInt (scale * 100));
                gallery::writeCaptionedSheet (pageShots (scale), preset.palette, preset.name + ", " + percent + " %",
                            outputFolder.getChildFile ("pages_" + preset.key + "_" + percent + ".png"));
            }
        }
    }
}
}
