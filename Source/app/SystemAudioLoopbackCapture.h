#pragma once
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

class CalvaneAudioProcessor;

// The thread that finds the backing music outside the program and feeds it into the
// processor's music ring. It owns one sound-server tap that captures either one chosen
// application or every application except this program, and it can instead record one
// chosen input of the sound server (a virtual cable's monitor that a player or a DAW
// plays into). It watches the devices, the chosen application and the tap, starts a new
// cycle whenever anything relevant changes, and publishes a status text, the names of
// the inputs it can record, the system output's name and a diagnostics line.
//
// Other code steers it only through the selection, the flags and the restart request;
// the record and tap callbacks never lock, allocate or call the sound server.
class SystemAudioLoopbackCapture : public juce::Thread
{
public:
    explicit SystemAudioLoopbackCapture (CalvaneAudioProcessor& processor);
    ~SystemAudioLoopbackCapture() override;

    void run() override;

    // Asks the thread to stop and waits at most 1.5 s.
    void stopCapture();

    // Points the system's default output at a virtual cable (the sink behind the named
    // input, or one found or created when the name is empty) or, with enable false, back
    // at the output it replaced. Runs on the caller's thread. False when it could not be
    // done (enabling failed, or the earlier output could not be put back because the
    // server is away); nothing is changed then.
    bool setMacAutoRouteToLoopback (bool enable, const juce::String& deviceName);
    // True after the route was switched off with no earlier output saved (or it was
    // unplugged since): the system output was then left as it was.
    bool routeOffLeftOutputAlone() const noexcept { return leftOutputAlone.load(); }

    // Selects the input at that index of getDeviceNames() as the music source, or
    // clears the selection with -1, and asks for a new cycle.
    void selectDevice (int index, bool cable, bool autoRouted);

    juce::String getDetectedSourceName() const;
    juce::StringArray getDeviceNames() const;
    juce::String getSystemOutputName() const;
    juce::String getDiagnostics() const;
    juce::String getAutoLoopbackName() const;
    // The name of the selected input, or empty when none is selected or the index is
    // not in the list.
    juce::String getSelectedDeviceName() const;
    // The tap's state at the capture's last look (never refused on Linux).
    bool isTapRunning() const noexcept;
    bool isTapPermissionDenied() const noexcept { return false; }

    // Set by anyone who changed what the thread should capture; the thread ends its
    // cycle and starts a new one.
    std::atomic<bool> restartRequested { false };
    // Music capture status 0..7 ("ok" .. "waitingForApp"), also published on the processor.
    std::atomic<int> status { 1 };
    std::atomic<double> sourceRate { 48000.0 };

    std::atomic<int> selectedDevice { -1 };     // index into getDeviceNames(); -1 = use the tap
    std::atomic<bool> cableSelected { false };
    std::atomic<bool> cableAutoRouted { false };
    std::atomic<int> loopbackHint { 0 };        // 0 nothing, 1 no cable exists, 2 a cable exists but is not used
    std::atomic<bool> autoRouteActive { false };
    std::atomic<bool> leftOutputAlone { false };
    std::atomic<int> packetCount { 0 };         // blocks delivered by any source
    std::atomic<int> streamOverflows { 0 };     // frames the server dropped before the capture read them
    std::atomic<double> streamLatencyMs { -1.0 };  // the recording stream's latency in force; < 0 unknown

    struct Impl;

private:
    CalvaneAudioProcessor& processor;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SystemAudioLoopbackCapture)
};
