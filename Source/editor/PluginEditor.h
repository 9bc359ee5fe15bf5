#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

class CalvaneAudioProcessor;

// The main window's content. For now a plain panel that shows what the processor
// holds and the state of the audio device; it asks before the program quits.
class CalvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit CalvaneAudioProcessorEditor (CalvaneAudioProcessor& processor);
    ~CalvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    // Asks whether to quit; calls onQuit on the message thread only when the user
    // picks "Quit". While the question shows, a second call only brings it forward.
    void askBeforeQuitting (std::function<void()> onQuit);
    bool isQuitQuestionShowing() const noexcept { return quitQuestion != nullptr; }

    // After the user confirmed a factory reset: marks it pending and asks the
    // application to quit; the reset and the relaunch happen at shut-down.
    void confirmFactoryReset();

    // The texts the panel shows about the audio device (for the panel and for tests).
    juce::String describeDevice() const;

private:
    void timerCallback() override;

    CalvaneAudioProcessor& processor;
    juce::ComponentBoundsConstrainer constrainer;
    juce::TextButton closeButton { juce::String::fromUTF8 ("\xc3\x97") };
    juce::Component::SafePointer<juce::AlertWindow> quitQuestion;
    juce::String deviceText;
};
