/*
 * Turns the processor's latencies and meters into the figures the camera engine asks for, and
 * finds clap times in the microphone input. The latency getters share one output-path sum, which
 * can include the stream delay that setStreamAudioDelayMs stores and also applies to the mix-out
 * ring. Input blocks go through scanInput to scanClaps, which keeps its background level, start
 * guard and last onset in the record, so blocks must arrive in time order.
 */
#include "app/CameraAudioLink.h"
#include "pads/QuickActions.h"
#include "routing/DriftRing.h"

#include <algorithm>
#include <cmath>

CalvaneAudioProcessor::CameraAudioLink::CameraAudioLink (CalvaneAudioProcessor& p) : processor (p) {}

double CalvaneAudioProcessor::CameraAudioLink::outputPathMs (bool withStreamDelay) const
{
    // With mix-out open, a 100 ms stream delay and 15 ms output latency give 20 + 100 + 15 + 10.7
    // = 145.7 ms; a negative reported latency counts as zero.
    if (processor.mixOutActive.load())
        return ringBaseLatencyMs + (withStreamDelay ? streamAudioDelayMs.load() : 0.0)
               + std::max (0.0, processor.mixOutLatencyMs.load()) + captureAllowanceMs;

    return processor.outputDeviceLatencyMs.load() + (processor.outputIsStream.load() ? captureAllowanceMs : 0.0);
}

double CalvaneAudioProcessor::CameraAudioLink::audioLatencyMs() const
{
    const double rate = processor.getSampleRate();
    const double processing = processor.getLatencySamples() * 1000.0 / (rate > 0.0 ? rate : 48000.0);
    // Passing false leaves the stream delay out, so this figure does not move when
    // setStreamAudioDelayMs changes the delay.
    return processing + processor.inputDeviceLatencyMs.load() + processor.deviceBufferMs.load() + outputPathMs (false);
}

double CalvaneAudioProcessor::CameraAudioLink::micDeviceLatencyMs() const
{
    return processor.inputDeviceLatencyMs.load();
}

double CalvaneAudioProcessor::CameraAudioLink::streamTapToAppMs() const
{
    return outputPathMs (true);
}

bool CalvaneAudioProcessor::CameraAudioLink::setStreamAudioDelayMs (double ms)
{
    // Only an output of the stream's own can be delayed; the main output cannot.
    const bool open = processor.mixOutActive.load();
    // A request of 500 is held to 300; with mix-out closed the delay becomes 0 and the ring
    // returns to its base latency.
    const double delay = open && ms > 0.0 ? std::min (ms, maxStreamDelayMs) : 0.0;   // NaN gives 0
    streamAudioDelayMs.store (delay);
    processor.getMixOutRing().setTargetLatencyMs (std::max (ringBaseLatencyMs + delay, 2.0));
    return open;
}

float CalvaneAudioProcessor::CameraAudioLink::musicLevel() const
{
    return std::max (processor.musicMeterLeft.load (std::memory_order_relaxed),
                     processor.musicMeterRight.load (std::memory_order_relaxed));
}

float CalvaneAudioProcessor::CameraAudioLink::voiceLevel() const
{
    return std::max (processor.voiceMeter.load (std::memory_order_relaxed),
                     processor.voiceMeterAlt.load (std::memory_order_relaxed));
}

int CalvaneAudioProcessor::CameraAudioLink::padHits() const
{
    auto* quick = processor.getQuickActions();
    return quick != nullptr ? quick->getPadHits() : 0;
}

void CalvaneAudioProcessor::CameraAudioLink::scanInput (const float* input0, const float* input1,
                                                        int numSamples, double sampleRate) noexcept
{
    if (claps.armed.load (std::memory_order_acquire))
        scanClaps (claps, input0, input1, numSamples, sampleRate, juce::Time::getMillisecondCounterHiRes());
}

void CalvaneAudioProcessor::CameraAudioLink::scanClaps (zvcam::ClapOnsets& record, const float* input0, const float* input1,
                                                        int numSamples, double sampleRate, double nowMs) noexcept
{
    // The negated comparison also rejects a NaN rate.
    if (! record.armed.load (std::memory_order_acquire) || input0 == nullptr || numSamples <= 0 || ! (sampleRate >= 8000.0))
        return;

    const int n = std::min (numSamples, 4096);
    const double msPerSample = 1000.0 / sampleRate;
    const double blockStart = nowMs - n * msPerSample;
    // A negative guard means not yet set, so the first block scanned fixes it for those that
    // follow.
    if (record.startGuardMs < 0.0)
        record.startGuardMs = blockStart + 300.0;   // the click of starting is not a clap

    auto magnitude = [input0, input1] (int i)
    {
        const float a = std::abs (input0[i]);
        return input1 != nullptr ? std::max (a, std::abs (input1[i])) : a;
    };

    // Windows last about 1 ms: 48 samples at 48 kHz, 44 at 44.1 kHz.
    const int window = std::max (1, (int) (sampleRate * 0.001));
    for (int start = 0; start < n; start += window)
    {
        const int end = std::min (n, start + window);
        float peak = 0.0f;
        int peakAt = start;
        for (int i = start; i < end; ++i)
        {
            const float m = magnitude (i);
            if (m > peak)
            {
                peak = m;
                peakAt = i;
            }
        }

        const double t = blockStart + start * msPerSample;
        // The level still describes earlier windows here: at 0.01 the peak must exceed 0.06, and
        // in near silence the 0.03 floor decides. The 250 ms gap keeps one clap's ringing from
        // counting again.
        if (peak > 0.03f && peak > 6.0f * record.level && t >= record.startGuardMs && t - record.lastOnsetMs > 250.0)
        {
            // The onset is where the clap first reaches half its peak.
            int first = peakAt;
            // For a peak of 0.8 this stops at the first sample above 0.4; the peak itself always
            // qualifies.
            for (int i = start; i <= peakAt; ++i)
                if (magnitude (i) > 0.5f * peak)
                {
                    first = i;
                    break;
                }
            const double onset = blockStart + first * msPerSample;
            const int count = record.count.load (std::memory_order_relaxed);
            if (count < zvcam::ClapOnsets::maxOnsets)
            {
                record.onsets[count] = onset;
                // The onset is written before the count is released, so a reader that acquires the
                // count sees a complete entry. Once the array is full, further onsets are dropped
                // but still restart the gap.
                record.count.store (count + 1, std::memory_order_release);
            }
            record.lastOnsetMs = onset;
        }

        // A background level that rises slowly and falls fast, so a clap stands out
        // against steady sound.
        record.level += (peak - record.level) * (record.level > peak ? 0.05f : 0.002f);
    }
}
