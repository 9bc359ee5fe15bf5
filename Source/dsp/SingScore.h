#pragma once

namespace vocaldsp
{
// Collects the live singing score from the sung and corrected notes.
// The processing arrives with its own work item; the processor already owns one.
class SingScore
{
public:
    SingScore() = default;
    void prepare (double sampleRate) { rate = sampleRate > 8000.0 ? sampleRate : 48000.0; }

private:
    double rate = 48000.0;
};
}
