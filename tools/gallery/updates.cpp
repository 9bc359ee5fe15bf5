// Sheets of the update card and the notification list as they drop down over the main
// window (an update available, a few notifications), light and dark, at each text size:
// "updates_<theme key>_<text size in percent>.png".
#include "Sheets.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "updates/NotificationCenter.h"
#include "ui/I18n.h"
#include "ui/TextSize.h"

namespace
{

juce::Image shot (bool list, float scale)
{
    CalvaneAudioProcessor processor;
    UpdateManager::ReleaseInfo release;
    release.installedVersion = "1.4.2";
    release.latestVersion = "1.5.0";
    release.downloadBytes = 48 * 1024 * 1024;
    release.notes = "## 1.5.0\n- Faster start\n- Karaoke scores per singer\n- Fixes for Bluetooth headphones\n- More";
    if (processor.updateManager != nullptr)
        processor.updateManager->setLatestRelease (release, true, false);
    if (auto* centre = processor.getNotificationCenter())
        centre->syncUpdateItem (true, false, release.latestVersion, "Faster start");

    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->setSize (920, editor->getClassicWindowHeight());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    if (list)
        editor->toggleNotificationPanel();
    else
        editor->toggleUpdatePopover();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}
}

namespace gallery
{
void renderUpdateSheets (const juce::File& outputFolder)
{
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    gallery::ScratchSettings folders ("vi");
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        theme::setTheme (id, true);
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
        {
            const float scale = textsize::scaleOf (level);
            const auto card = shot (false, scale), list = shot (true, scale);
            juce::Image sheet (juce::Image::ARGB, card.getWidth() + list.getWidth() + 48, juce::jmax (card.getHeight(), list.getHeight()) + 32,
                               true, juce::SoftwareImageType());
            juce::Graphics g (sheet);
            g.fillAll (theme::presetFor (id).palette.windowBgBottom);
            g.drawImageAt (card, 16, 16);
            g.drawImageAt (list, card.getWidth() + 32, 16);
            writePng (sheet, outputFolder.getChildFile ("updates_" + theme::presetFor (id).key + "_"
                                                        + juce::String (juce::roundToInt (scale * 100)) + ".png"));
        }
    }
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
