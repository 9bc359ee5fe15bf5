#pragma once
// The delay from the studio through the helper to a program that reads "Zorva Camera".
// The render thread stamps a running number into the top edge of each picture it sends
// (24 cells of 40 x 40 pixels, white for 1, black for 0, bit 0 at the left) and notes the
// time; the probe reads the camera like any reader, on its thread "zorva.camera.probe",
// decodes the number of each picture and records the time between stamping and reading.
#include "camera/CameraPlatform.h"
#include "camera/linux/V4l2Seam.h"
#include <functional>
#include <memory>

namespace zvcam
{
class LatencyProbeMac final : public LatencyProbe
{
public:
    // Where the probe's pictures come from: the camera opened as a reader, delivering BGRA
    // pictures on the reader's own thread until close returns.
    class FrameReader
    {
    public:
        using OnFrame = std::function<void (const uint8_t* bgra, int width, int height, size_t bytesPerRow)>;
        virtual ~FrameReader() = default;
        // Empty when pictures will come, else the problem.
        virtual juce::String open (OnFrame onFrame) = 0;
        virtual void close() = 0;   // returns when no picture is delivered any more
    };

    struct Seams
    {
        // Makes the reader of the last "Zorva Camera" node; null or empty: the camera is not listed.
        std::function<std::unique_ptr<FrameReader>()> makeReader;
        std::function<double()> nowMs;   // monotonic milliseconds; empty: the system's
    };

    explicit LatencyProbeMac (Seams seams);
    ~LatencyProbeMac() override;

    juce::String start() override;   // "Zorva Camera is not listed", "cannot open Zorva Camera for the probe"
    void stop() override;             // returns when the last picture has been counted
    void tagAndNote (const FrameRef& frame, uint64_t tag) override;
    ProbeStats takeStats() override;

    static constexpr int tagCells = 24, cellSize = 40, tagWidth = tagCells * cellSize;
    // Writes the low 24 bits of the tag; the caller guarantees 960 x 40 pixels.
    static void writeTag (uint64_t tag, uint8_t* bgra, size_t bytesPerRow);
    // The 24-bit value in a picture; -1 when it is narrower than 960 or lower than 40 pixels.
    static int64_t readTag (const uint8_t* bgra, int width, int height, size_t bytesPerRow);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
    JUCE_DECLARE_NON_COPYABLE (LatencyProbeMac)
};

// The reader of this computer's "Zorva Camera" node (the last one listed); it makes
// nothing while no node of that name is listed.
// Read through the camera capture, on the V4L2 seam given (null: the process's).
std::function<std::unique_ptr<LatencyProbeMac::FrameReader>()> latencyProbeReader (std::shared_ptr<const v4l2::Seam> table = nullptr);
}
