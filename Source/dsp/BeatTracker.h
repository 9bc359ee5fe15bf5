#pragma once

namespace vocaldsp
{
// Tracks the tempo of the backing music.
// The processing arrives with its own work item; the processor already owns one.
class BeatTracker
{
public:
    BeatTracker() = default;
    void prepare (double sampleRate) { rate = sampleRate > 8000.0 ? sampleRate : 48000.0; }

private:
    double rate = 48000.0;
};
}
