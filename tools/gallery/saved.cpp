// Sheets of recording from the main window over the real main window, in Vietnamese, one
// per theme: "saved_<theme key>.png". They show the Audio Rec menu, the file guide, the
// saved-take popup (plain, with a refused name) and the delete question. The app dialog
// and the menu are desktop windows: these sheets need an X display.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/SavedTakeDialog.h"
#include "ui/DialogSizing.h"
#include <cstdlib>
#include <iostream>
#include <set>

namespace
{
void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// The main window with every desktop window opened since `before` laid over it, on a
// canvas that holds them all (a menu may reach below the window).
juce::Image shoot (CalvaneAudioProcessorEditor& editor, const std::set<juce::Component*>& before)
{
    std::vector<juce::Component*> shown;
    auto area = editor.getScreenBounds();
    for (auto* window : gallery::visibleWindows())
        if (before.count (window) == 0 && window != &editor)
        {
            shown.push_back (window);
            area = area.getUnion (window->getScreenBounds());
        }
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.drawImageAt (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), editor.getScreenX() - area.getX(),
                   editor.getScreenY() - area.getY());
    for (auto* window : shown)
    {
        window->setOpaque (false);
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), window->getScreenX() - area.getX(),
                       window->getScreenY() - area.getY());
    }
    return image;
}
}

namespace gallery
{
void renderSavedTakeSheets (const juce::File& outputFolder)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::cerr << "zorva_gallery: the recording sheets need an X display (run under xvfb-run); skipped\n";
        return;
    }
    ScratchSettings settings ("vi");
    auto recordings = juce::File::createTempFile ("zorva-gallery-recordings");
    SessionRecorder::setRecordingsFolderOverride (recordings);
    dialogsizing::setDisplaysForTests ({ { { 0, 0, 1280, 900 }, { 0, 0, 1280, 900 }, true } });

    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        theme::setTheme (id, true);
        std::vector<std::pair<juce::String, juce::Image>> shots;
        CalvaneAudioProcessor processor;
        processor.setRecordStems (15);
        std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
        processor.getSessionRecorder().setFreeSpaceFunction ([] (const juce::File&) { return (juce::int64) 48 << 30; });
        editor->setTopLeftPosition (60, 60);
        editor->setSize (920, editor->getClassicWindowHeight());
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (100);
        const auto before = gallery::visibleWindows();

        // A menu closes at once while the window has no focus: try a few times.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            editor->toFront (true);
            editor->grabKeyboardFocus();
            pump (100);
            editor->popupAnchor = juce::Rectangle<int> (20, 40, 300, 10) + editor->getScreenPosition();
            editor->showRecordingModal();
            pump (250);
            if (gallery::visibleWindows().size() > before.size())
            {
                shots.emplace_back ("Audio Rec menu", shoot (*editor, before));
                break;
            }
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);

        auto* dialogFrame = editor->getAppDialog();
        editor->showRecordTracksGuide (15);
        pump (300);
        shots.emplace_back ("file guide, 4 tracks", shoot (*editor, before));
        dialogFrame->close();
        pump (100);

        const auto take = recordings.getChildFile ("Take 2026-12-16 20-15-04");
        take.createDirectory();
        recordings.getChildFile (utf8 ("B\xc3\xa0i h\xc3\xa1t")).createDirectory();
        for (const char* name : { "Mix.wav", "Vocal (processed).wav", "Backing.wav" })
        {
            juce::MemoryBlock bytes (9 << 20, true);
            take.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        }
        editor->showSavedTakePopup (take, 203.0, true);
        pump (300);
        shots.emplace_back ("saved-take popup, karaoke take", shoot (*editor, before));

        if (auto* dialog = dynamic_cast<SavedTakeDialog*> (dialogFrame->getContent()))
        {
            dialog->getNameEditor().setText (utf8 ("B\xc3\xa0i h\xc3\xa1t"), true);
            pump (100);   // the field's change message clears an earlier status
            dialog->saveName();
            pump (200);
            shots.emplace_back ("saved-take popup, a name already used", shoot (*editor, before));
            dialog->getNameEditor().setText ("Take 2026-12-16 20-15-04", true);
            if (auto remove = dialog->onDelete)
                remove (take);
            pump (300);
            shots.emplace_back ("delete question", shoot (*editor, before));
        }
        dialogFrame->close();
        pump (100);

        writeCaptionedSheet (shots, preset.palette, preset.name, outputFolder.getChildFile ("saved_" + preset.key + ".png"));
        editor.reset();
        pump (50);
    }

    dialogsizing::setDisplaysForTests ({});
    SessionRecorder::setRecordingsFolderOverride ({});
    recordings.deleteRecursively();
}
}
