#pragma once
#include <juce_core/juce_core.h>
#include <atomic>

class CalvaneAudioProcessor;

// The thread that resolves the music source (another application, the whole system
// or a loopback device) and runs its capture, feeding the processor's music ring.
// The sound-server capture arrives with the Linux sound-server layer; until then the
// thread only waits for restart requests and reports that capture is unsupported.
class SystemAudioLoopbackCapture : public juce::Thread
{
public:
    explicit SystemAudioLoopbackCapture (CalvaneAudioProcessor& processor);
    ~SystemAudioLoopbackCapture() override;

    void run() override;

    // Asks the thread to stop and waits at most 1.5 s.
    void stopCapture();

    // Set by anyone who changed what the thread should capture.
    std::atomic<bool> restartRequested { false };
    std::atomic<int> status { 5 };          // 5 = "unsupported" until a capture layer exists
    std::atomic<double> sourceRate { 48000.0 };

    juce::String getDetectedSourceName() const;

private:
    CalvaneAudioProcessor& processor;
    juce::CriticalSection stateLock;
    juce::String detectedSource { "System audio (PulseAudio)" };
    juce::WaitableEvent wake;
};
