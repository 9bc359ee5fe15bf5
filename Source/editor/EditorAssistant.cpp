// Opening and closing the assistant's side panel: the window widens by the panel's
// 360 px (moving left when it would leave the screen) unless it fills the screen.
#include "editor/PluginEditor.h"

void CalvaneAudioProcessorEditor::setAssistantOpen (bool open)
{
    if (open == assistantOpen)
        return;
    if (open && assistant == nullptr)
        assistant = std::make_unique<assistant::ui::AssistantController>();

    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    const bool fullScreen = window != nullptr && window->isFullScreen();
    assistantOpen = open;

    if (! fullScreen && ! liveTabShowing)
    {
        if (open)
        {
            assistantDocked = true;
            updateWindowHeightForToggles();
            setSize (getWidth() + 360, getHeight());
            if (window != nullptr)
                if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
                    if (window->getRight() > display->userArea.getRight())
                        window->setTopLeftPosition (juce::jmax (display->userArea.getX(), display->userArea.getRight() - window->getWidth()),
                                                    window->getY());
        }
        else if (assistantDocked)
        {
            assistantDocked = false;
            updateWindowHeightForToggles();
            setSize (getWidth() - 360, getHeight());
        }
    }
    resized();
    repaint();
}
