// Sheets of the quit question and the File menu over the real main window, in Vietnamese,
// one per theme (light and dark) and text size: "quitfile_<theme key>_<percent>.png". The
// question is shown with nothing running and with a take, the live output and the karaoke
// window running; then the window that waits for a stopped take on a slow disk, before
// and after it offers to quit anyway; the File menu with its session items, as the
// application shows it.
//
// The app dialog and the menu are real desktop windows: these sheets need an X display.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "ui/DialogSizing.h"
#include "ui/I18n.h"
#include "ui/TextSize.h"
#include <cstdlib>
#include <iostream>
#include <set>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The main window with every desktop window opened since `before` laid over it where it
// stands, at the text size's scale.
juce::Image shoot (CalvaneAudioProcessorEditor& editor, const std::set<juce::Component*>& before, float scale)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    juce::Graphics g (image);
    for (auto* window : gallery::visibleWindows())
    {
        if (before.count (window) != 0 || window == &editor)
            continue;
        window->setOpaque (false);   // menus are opaque without a compositing window manager
        const auto at = (window->getScreenPosition() - editor.getScreenPosition()).toFloat() * scale;
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds(), true, scale), juce::roundToInt (at.x),
                       juce::roundToInt (at.y));
    }
    return image;
}

void writeSheet (const std::vector<std::pair<juce::String, juce::Image>>& shots, const theme::Preset& preset,
                 const juce::String& heading, const juce::File& file)
{
    int width = 1, height = 16;
    for (const auto& [title, image] : shots)
    {
        width = juce::jmax (width, image.getWidth() + 32);
        height += image.getHeight() + 44;
    }
    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (preset.palette.dark ? juce::Colour (0xff0b0d12) : juce::Colour (0xffe8ebf0));
    int y = 16;
    for (const auto& [title, image] : shots)
    {
        g.setColour (preset.palette.textPrimary);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (heading + ", " + title, 16, y, width - 32, 22, juce::Justification::centredLeft);
        g.drawImageAt (image, 16, y + 28);
        y += image.getHeight() + 44;
    }
    if (gallery::writePng (sheet, file))
        std::cout << file.getFullPathName() << " (" << sheet.getWidth() << " x " << sheet.getHeight() << ")\n";
    else
        std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
}
}

namespace gallery
{
void renderQuitFileSheets (const juce::File& outputFolder)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::cerr << "zorva_gallery: the quit and File menu sheets need an X display (run under xvfb-run); skipped\n";
        return;
    }
    // As the application: its header buttons, without starting one.
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    const char* oldConfig = std::getenv ("XDG_CONFIG_HOME");
    const juce::String savedConfig (oldConfig != nullptr ? oldConfig : "");
    auto settings = juce::File::createTempFile ("zorva-gallery-quitfile");
    settings.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", settings.getFullPathName().toRawUTF8(), 1);
    sharedsettings::setValue ("language", "vi");
    sharedsettings::setValue ("audioSetup", "done");
    i18n::resetForTests();
    i18n::initialise();
    dialogsizing::setDisplaysForTests ({ { { 0, 0, 1280, 900 }, { 0, 0, 1280, 900 }, true } });

    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        theme::setTheme (id, true);
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
        {
            const float scale = textsize::scaleOf (level);
            std::vector<std::pair<juce::String, juce::Image>> shots;
            CalvaneAudioProcessor processor;
            std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
            editor->setTopLeftPosition (60, 60);
            editor->setSize (920, editor->getClassicWindowHeight());
            editor->addToDesktop (0);
            editor->setVisible (true);
            pump (100);
            const auto before = gallery::visibleWindows();

            using Stops = CalvaneAudioProcessorEditor::QuitStops;
            for (auto [title, stops] : { std::pair<const char*, Stops> { "quit question, nothing running", {} },
                                         { "quit question, a take, the live output and karaoke running", { true, true, true } } })
            {
                editor->askBeforeQuitting (stops, {});
                pump (300);   // the backdrop fades in over 150 ms
                shots.emplace_back (title, shoot (*editor, before, scale));
                editor->getAppDialog()->close();
                pump (100);
            }

            // After a confirmed quit, a stopped take still being written on a slow disk: the
            // waiting window, first as a note, then with its offer to quit anyway.
            for (auto [title, offer] : { std::pair<const char*, bool> { "saving the take before quitting", false },
                                         { "saving the take on a disk that takes long: quit anyway", true } })
            {
                editor->showSavingTake (offer, [] {});
                pump (300);
                shots.emplace_back (title, shoot (*editor, before, scale));
                editor->getAppDialog()->close();
                pump (100);
            }
            const auto beforeMenu = shots.size();

            // A menu closes at once while the window has no focus: try a few times.
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                editor->toFront (true);
                editor->grabKeyboardFocus();
                pump (100);
                editor->showFileMenu (true);
                pump (250);
                if (gallery::visibleWindows().size() > before.size())
                {
                    shots.emplace_back ("File menu", shoot (*editor, before, scale));
                    break;
                }
            }
            juce::PopupMenu::dismissAllActiveMenus();
            pump (100);
            if (shots.size() == beforeMenu)
                std::cerr << "zorva_gallery: the File menu did not open (no keyboard focus?)\n";

            const juce::String percent (juce::roundToInt (scale * 100));
            writeSheet (shots, preset, preset.name + ", " + percent + " %",
                        outputFolder.getChildFile ("quitfile_" + preset.key + "_" + percent + ".png"));
            editor.reset();
            pump (50);
        }
    }

    dialogsizing::setDisplaysForTests ({});
    if (oldConfig != nullptr)
        ::setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
    else
        ::unsetenv ("XDG_CONFIG_HOME");
    settings.deleteRecursively();
    i18n::resetForTests();
    theme::resetForTests();
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
