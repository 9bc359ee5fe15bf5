#pragma once
#include <juce_events/juce_events.h>
#include <functional>

namespace support
{
// Polls the processor once a second for the support report's event log.
class SupportMonitor : public juce::Timer
{
public:
    // What the processor reports: device summary, xrun count, music state name,
    // mix-out running, music dropouts, mix-out underruns.
    struct Probe
    {
        std::function<juce::String()> deviceSummary;
        std::function<double()> xrunCount;
        std::function<juce::String()> musicState;
        std::function<bool()> mixOutRunning;
        std::function<double()> musicDropouts;
        std::function<double()> mixOutUnderruns;
    };

    explicit SupportMonitor (Probe probe);
    ~SupportMonitor() override;

    void timerCallback() override;
    int getPollCount() const noexcept { return polls; }

private:
    Probe probe;
    int polls = 0;
};
}
