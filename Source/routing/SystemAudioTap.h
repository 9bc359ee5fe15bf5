#pragma once
#include <juce_core/juce_core.h>

// A music-capture tap: captures the sound of chosen applications, or of the whole
// system except this program, and hands stereo blocks to a callback given by its
// owner. The tap never restarts itself; its owner calls start and stop.
class SystemAudioTap
{
public:
    virtual ~SystemAudioTap() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isPermissionDenied() const = 0;
    virtual int getPacketCount() const = 0;
    virtual float getCaptureLatencyMs() const = 0;
    virtual int getLastPacketFrames() const = 0;
    virtual juce::String getDiagnostics() const = 0;
    virtual juce::String getMethodName() const = 0;
    virtual bool mutesOriginal() const = 0;
    virtual int getSilentPacketCount() const = 0;
    virtual bool followsDefaultOutput() const = 0;
};
