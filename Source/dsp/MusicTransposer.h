#pragma once

namespace vocaldsp
{
// Transposes the backing music by semitones.
// The processing arrives with its own work item; the processor already owns one.
class MusicTransposer
{
public:
    MusicTransposer() = default;
    void prepare (double sampleRate) { rate = sampleRate > 8000.0 ? sampleRate : 48000.0; }

private:
    double rate = 48000.0;
};
}
