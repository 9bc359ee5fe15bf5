// The main window painted as the program shows it (ProgramScreen.h).
#include "ProgramScreen.h"
#include "app/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "ui/DialogSizing.h"
#include <cstdlib>
#include <iostream>

namespace gallery
{
// Lets the main window be painted outside the real application. ProgramScreen comes first: it
// makes JUCE believe it runs standalone, fixes the display list and undoes both when destroyed.
// editorOnScreen() then opens a real desktop window and runs the message loop briefly so it can
// settle. The caller owns the editor and must destroy it before its processor.
std::unique_ptr<CalvaneAudioProcessorEditor> editorOnScreen (CalvaneAudioProcessor& processor)
{
    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->userAreaProvider = [] { return juce::Rectangle<int> (0, 0, 1440, 900); };
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    return editor;
}

ProgramScreen::ProgramScreen (const char* sheets)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        std::cerr << "zorva_gallery: " << sheets << " need an X display (run under xvfb-run); skipped\n";
        return;
    }
    ready = true;
    savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE counts as standalone when this pointer is not null; an existing function is kept.
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // One fixed screen, so a dialog sits where it would on a 1440 x 900 display.
    dialogsizing::setDisplaysForTests ({ { { 0, 0, 1440, 900 }, { 0, 0, 1440, 900 }, true } });
}

ProgramScreen::~ProgramScreen()
{
    // Nothing was saved or changed in this case, so restoring would overwrite createInstance with
    // null.
    if (! ready)
        return;
    dialogsizing::setDisplaysForTests ({});
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}
