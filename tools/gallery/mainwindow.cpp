// Sheets of the main window: the real editor at 760, 920 and 1440 px, plain, with the
// speaker notice and with the Livestream tab, every layout region outlined and named.
// One sheet per theme (light and dark), text size and width:
// "mainwindow_<theme key>_<text size in percent>_<width>.png".
#include "Sheets.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "ui/I18n.h"
#include "ui/TextSize.h"
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
// The settings the sheets are painted with live in a scratch folder, so the developer's
// own settings are neither read nor changed.
struct ScratchSettings
{
    ScratchSettings()
    {
        const char* old = std::getenv ("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        saved = hadOld ? juce::String (old) : juce::String();
        folder = juce::File::createTempFile ("zorva-gallery-settings");
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        sharedsettings::setValue ("language", "en");
        sharedsettings::setValue ("audioSetup", "done");
        i18n::resetForTests();
        i18n::initialise();
    }
    ~ScratchSettings()
    {
        if (hadOld)
            ::setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
        i18n::resetForTests();
        theme::resetForTests();
    }
    juce::File folder;
    juce::String saved;
    bool hadOld = false;
};

struct PlainLivePage : zvlive::LivePageBase
{
};

enum class Variant { plain, notice, liveTab };

const char* titleOf (Variant v)
{
    return v == Variant::plain ? "plain" : v == Variant::notice ? "speaker notice" : "Livestream tab";
}

juce::Colour bandColour (const juce::String& band)
{
    static const std::map<juce::String, juce::uint32> colours {
        { "header", 0xffe11d48 }, { "tabs", 0xfff97316 }, { "notice", 0xffeab308 }, { "noticeButtons", 0xffca8a04 },
        { "presetRow", 0xff16a34a }, { "keyChips", 0xff0d9488 }, { "quickStrip", 0xff0284c7 }, { "drawer", 0xff4f46e5 },
        { "knobCards", 0xff9333ea }, { "knobSlots", 0xffc026d3 }, { "knobLabels", 0xffdb2777 },
        { "voiceFxLabels", 0xff65a30d }, { "voiceTiles", 0xff059669 }, { "footer", 0xff2563eb }, { "status", 0xff7c3aed },
    };
    auto it = colours.find (band);
    return juce::Colour (it != colours.end() ? it->second : 0xff64748b);
}

// The editor's picture at the text size's scale, with the regions drawn over it.
juce::Image shoot (CalvaneAudioProcessorEditor& editor, float scale)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    for (const auto& region : editor.layoutRegions())
    {
        const auto colour = bandColour (region.band);
        g.setColour (colour.withAlpha (0.9f));
        g.drawRect (region.area, 1);
        g.setColour (colour.withAlpha (0.85f));
        g.fillRect (region.area.getX() + 1, region.area.getY() + 1,
                    juce::jmin (region.area.getWidth() - 2, juce::roundToInt (ModernLookAndFeel::textWidth (region.name, 9.0f) + 4.0f)), 11);
        g.setColour (juce::Colours::white);
        g.drawText (region.name, region.area.getX() + 3, region.area.getY() + 1, region.area.getWidth() - 4, 11,
                    juce::Justification::centredLeft, false);
    }
    return image;
}
}

namespace gallery
{
void renderMainWindowSheets (const juce::File& outputFolder)
{
    ScratchSettings settings;
    // Painted as the program shows it: running as the application (its buttons, the
    // Livestream tab) without starting one.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        theme::setTheme (id, true);   // saved (in the scratch settings), so the legacy switch does not choose
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
        {
            const float scale = textsize::scaleOf (level);
            for (int width : { 760, 920, 1440 })
            {
                std::vector<std::pair<juce::String, juce::Image>> shots;
                for (auto variant : { Variant::plain, Variant::notice, Variant::liveTab })
                {
                    if (variant == Variant::liveTab)
                        zvlive::livePageFactory() = [] (CalvaneAudioProcessor&, ModernLookAndFeel&) {
                            return std::unique_ptr<zvlive::LivePageBase> (std::make_unique<PlainLivePage>());
                        };
                    {
                        CalvaneAudioProcessor processor;
                        std::unique_ptr<CalvaneAudioProcessorEditor> editor (
                            dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
                        if (variant == Variant::notice)
                        {
                            editor->setOutputForTests ("Laptop Speakers", "PulseAudio");
                            editor->updateTopNotice();
                        }
                        editor->setSize (width, editor->getClassicWindowHeight());
                        // The notice's second measure runs after the first layout.
                        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
                        shots.emplace_back (titleOf (variant), shoot (*editor, scale));
                    }
                    zvlive::livePageFactory() = nullptr;
                }

                int sheetW = 0, sheetH = 16;
                for (const auto& shot : shots)
                {
                    sheetW = juce::jmax (sheetW, shot.second.getWidth() + 32);
                    sheetH += shot.second.getHeight() + 44;
                }
                juce::Image sheet (juce::Image::ARGB, sheetW, sheetH, true, juce::SoftwareImageType());
                juce::Graphics g (sheet);
                g.fillAll (preset.palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
                int y = 16;
                for (const auto& shot : shots)
                {
                    g.setColour (preset.palette.textPrimary);
                    g.setFont (juce::Font (15.0f, juce::Font::bold));
                    g.drawText (preset.name + ", " + juce::String (juce::roundToInt (scale * 100)) + " %, "
                                    + juce::String (width) + " px, " + shot.first,
                                16, y, sheetW - 32, 22, juce::Justification::centredLeft);
                    g.drawImageAt (shot.second, 16, y + 28);
                    y += shot.second.getHeight() + 44;
                }

                const auto file = outputFolder.getChildFile ("mainwindow_" + preset.key + "_"
                                                             + juce::String (juce::roundToInt (scale * 100)) + "_"
                                                             + juce::String (width) + ".png");
                if (! writePng (sheet, file))
                    std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
                else
                    std::cout << file.getFullPathName() << " (" << sheet.getWidth() << " x " << sheet.getHeight() << ")\n";
            }
        }
    }
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
