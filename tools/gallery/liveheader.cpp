// Sheets of the main window's header while the Livestream tab shows: the title bar, the tab
// row with the camera pill, and the page's own header strip, for each state of the pill,
// at 1240 x 820 (the strip with its first-time chips) and 760 x 600 (too narrow for them).
// The pill's state is put into the real page as its once-a-second check would leave it;
// a headless run has no Zorva Camera, so only "off" is what the page itself finds here.
// The notice of the library that cannot be loaded without a server goes before the shots.
// English and Vietnamese, light and dark: "liveheader_<language>_<theme key>.png".
#include "ProgramScreen.h"
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "live/LivePage.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include <iostream>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

struct PillCase
{
    const char* caption;
    bool running, sinkConnected;
    int cameraState;
};
// The engine's flags and the virtual camera's state behind each pill the page can show.
constexpr PillCase pillCases[] = {
    { "off", false, false, 0 },
    { "on air", true, true, 3 },
    { "set-up step waiting (camera module not loaded)", false, false, 2 },
    { "restart needed", false, false, 5 },
    { "error", false, false, 6 },
};

std::vector<std::pair<juce::String, juce::Image>> headerShots()
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    zvlive::registerLivePage();
    for (const auto size : { juce::Point<int> (1240, 820), juce::Point<int> (760, 600) })
    {
        CalvaneAudioProcessor processor;
        auto editor = gallery::editorOnScreen (processor);
        editor->showLiveTab (true, false);
        editor->setSize (size.x, size.y);
        pump (400);
        auto* page = dynamic_cast<zvlive::LivePage*> (editor->getLivePage());
        if (page == nullptr)
        {
            std::cerr << "zorva_gallery: the Livestream page was not built; header sheets skipped\n";
            break;
        }
        // The sheet has no maker's server: the notice that the library could not be loaded
        // goes first, as it goes for a user offline.
        for (int i = 0; i < 100 && StudioToast::hasActiveToast(); ++i)
            pump (100);
        const bool chips = ! page->chipRects[0].isEmpty();
        // Down to the page's header strip, the window's own header above it.
        const int bottom = page->getBounds().getY() + zvlive::LivePage::headerHeight;
        for (const auto& c : pillCases)
        {
            // Shot at once: the page's next check would put the real state back.
            page->pill = zvlive::pillFor (c.running, c.sinkConnected, c.cameraState);
            if (page->onLayoutChanged)
                page->onLayoutChanged();
            const auto caption = juce::String (editor->getWidth()) + " px, " + (chips ? "with chips" : "no chips") + ": pill "
                               + c.caption + " (\"" + page->pill.text + "\")";
            shots.emplace_back (caption, editor->createComponentSnapshot ({ 0, 0, editor->getWidth(), bottom }, true, 1.0f));
        }
        editor.reset();
    }
    zvlive::livePageFactory() = nullptr;
    return shots;
}
}

namespace gallery
{
void renderLiveHeaderSheets (const juce::File& outputFolder)
{
    const ProgramScreen screen ("the Livestream header sheets");
    if (! screen.ready)
        return;
    for (const char* language : { "en", "vi" })
    {
        gallery::ScratchSettings settings (language);
        for (auto id : { theme::studioLight, theme::obsidian })
        {
            const auto& preset = theme::presetFor (id);
            theme::setTheme (id, true);
            gallery::writeCaptionedSheet (headerShots(), preset.palette, juce::String ("Livestream header, ") + language + ", " + preset.name,
                                          outputFolder.getChildFile (juce::String ("liveheader_") + language + "_" + preset.key + ".png"));
        }
    }
}
}
