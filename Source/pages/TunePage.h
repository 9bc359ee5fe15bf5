#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

class CalvaneAudioProcessor;
class ModernLookAndFeel;

// The Voice Tune page, 860 x 642 px. Its pitch view, selectors and knobs arrive with the
// tune work; until then it runs the voice-range measure the main window starts on it and
// says that it is listening.
class TunePage : public juce::Component
{
public:
    enum class VoiceState : int { idle = 0, listening = 1, result = 2, nameTaken = 3 };

    TunePage (CalvaneAudioProcessor& processor, ModernLookAndFeel& lookAndFeel);
    // Releases the processor's measure when this page still owns it.
    ~TunePage() override;

    // Measures the voice range of a stored singer (empty: a new singer): the processor's
    // range histogram starts from zero and this page owns the measure until it ends.
    void startVoiceMeasure (const juce::String& singerId);

    VoiceState getVoiceState() const noexcept { return voiceState; }
    const juce::String& getMeasureSingerId() const noexcept { return measureSingerId; }

    void paint (juce::Graphics&) override;

private:
    void releaseMeasure();

    CalvaneAudioProcessor& processor;
    ModernLookAndFeel& lookAndFeel;
    VoiceState voiceState = VoiceState::idle;
    int measureToken = 0;
    juce::String measureSingerId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunePage)
};
