#pragma once
// A recorder feed for a processor run faster than a sound card, by tests and tools.
#include "app/PluginProcessor.h"
#include <atomic>
#include <chrono>
#include <thread>

namespace zorvatest
{
// Hands every block to the session recorder and, when the recorder's disk writer has
// fallen behind and the block would be lost, waits for room and hands it again: this
// loop runs much faster than a sound card, and a fixture take must not miss a block.
struct PatientFeed final : audiopath::RecorderFeed
{
    explicit PatientFeed (SessionRecorder& r) : recorder (r) {}
    bool isRecording() const noexcept override { return recorder.isRecording(); }
    void write (const float* mixL, const float* mixR, const float* voiceL, const float* voiceR, const float* dry,
                const float* backingL, const float* backingR, int count) noexcept override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        for (;;)
        {
            const auto written = recorder.samplesWritten.load(), dropped = recorder.droppedSamples.load();
            recorder.write (mixL, mixR, voiceL, voiceR, dry, backingL, backingR, count);
            if (recorder.samplesWritten.load() != written)
                return;
            if (recorder.droppedSamples.load() == dropped || std::chrono::steady_clock::now() > deadline)
            {
                failed = true;   // the recorder refused the block for another reason
                return;
            }
            recorder.droppedSamples.fetch_sub (count);   // not lost: it is handed again
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    SessionRecorder& recorder;
    std::atomic<bool> failed { false };
};
}
