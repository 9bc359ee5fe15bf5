#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "core/SharedSettings.h"
#include "app/compat/StandaloneHolder.h"

CalvaneAudioProcessorEditor::CalvaneAudioProcessorEditor (CalvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    constrainer.setMinimumSize (760, 500);
    setConstrainer (&constrainer);
    setResizable (true, true);
    setSize (960, 600);
    deviceText = describeDevice();

    // The window has no title bar; this button is its close button and asks first.
    closeButton.setTooltip (TRANS ("Quit"));
    closeButton.onClick = [this]
    {
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->closeButtonPressed();
    };
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
    startTimerHz (2);
}

CalvaneAudioProcessorEditor::~CalvaneAudioProcessorEditor()
{
    if (quitQuestion != nullptr)
        delete quitQuestion.getComponent();
}

juce::String CalvaneAudioProcessorEditor::describeDevice() const
{
    juce::AudioIODevice* device = nullptr;
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        device = holder->deviceManager.getCurrentAudioDevice();

    if (device == nullptr || ! device->isOpen())
        return TRANS ("No audio device is open. Choose one in the audio settings.");

    return TRANS ("Audio device: %name% (%type%), %rate% Hz, %block% samples per block")
        .replace ("%name%", device->getName())
        .replace ("%type%", device->getTypeName())
        .replace ("%rate%", juce::String (juce::roundToInt (device->getCurrentSampleRate())))
        .replace ("%block%", juce::String (device->getCurrentBufferSizeSamples()));
}

void CalvaneAudioProcessorEditor::timerCallback()
{
    auto text = describeDevice();
    if (text != deviceText)
    {
        deviceText = text;
        repaint();
    }
}

void CalvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    auto area = getLocalBounds().reduced (32);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    g.drawText ("Zorva Studio", area.removeFromTop (44), juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xffb8c0cc));
    g.setFont (juce::Font (17.0f));
    area.removeFromTop (12);
    g.drawText (TRANS ("Parameters: %count%").replace ("%count%", juce::String (processor.getParameters().size())),
                area.removeFromTop (26), juce::Justification::centredLeft);
    g.drawFittedText (deviceText, area.removeFromTop (52), juce::Justification::topLeft, 2);
}

void CalvaneAudioProcessorEditor::resized()
{
    closeButton.setBounds (getWidth() - 44, 12, 32, 28);
}

bool CalvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+Q is a quit the user asked for: it asks like the close button.
    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        return true;
    }
    return false;
}

void CalvaneAudioProcessorEditor::askBeforeQuitting (std::function<void()> onQuit)
{
    if (quitQuestion != nullptr)
    {
        quitQuestion->toFront (true);
        return;
    }

    auto* window = new juce::AlertWindow (TRANS ("Quit Zorva Studio?"),
                                          TRANS ("Quitting stops a take being recorded and the picture and sound that live apps receive."),
                                          juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton (TRANS ("Quit"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (TRANS ("Stay"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    quitQuestion = window;

    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, onQuit] (int result)
    {
        if (self == nullptr)
            return;
        self->quitQuestion = nullptr;
        if (result == 1 && onQuit)
            onQuit();
    }), true);
}

void CalvaneAudioProcessorEditor::confirmFactoryReset()
{
    juce::MessageManager::callAsync ([]
    {
        factoryreset::pendingFlag().store (true);
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });
}
