// What the Livestream sheets share: the message loop run for a while (timers, change
// messages, the engine's frames), a component painted over the window background, and
// the sheets painted in both languages and both themes.
#include "Sheets.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"

void gallery::pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

juce::Image gallery::componentShot (juce::Component& c, const StudioThemePalette& p)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (p.windowBgTop);
    c.paintEntireComponent (g, true);
    return image;
}

void gallery::writeLanguageSheets (const juce::File& outputFolder, const juce::String& prefix, const juce::String& englishHeading,
                                   const juce::String& vietnameseHeading,
                                   const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, bool)>& shots)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);
    const auto themeBefore = theme::current();
    for (const char* language : { "en", "vi" })
    {
        const bool vietnamese = juce::String (language) == "vi";
        juce::LocalisedStrings::setCurrentMappings (vietnamese ? new juce::LocalisedStrings (i18n::vietnameseTable(), false) : nullptr);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, false);
            laf.setPalette (preset.palette);
            writeCaptionedSheet (shots (laf, vietnamese), preset.palette, vietnamese ? vietnameseHeading : englishHeading,
                                 outputFolder.getChildFile (prefix + "_" + juce::String (language) + "_" + preset.key + ".png"));
        }
    }
    theme::setTheme (themeBefore, false);
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ModernLookAndFeel::uninstall (laf);
}
