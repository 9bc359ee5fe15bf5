#pragma once

namespace vocaldsp
{
// Reduces the centre vocal of the backing music.
// The processing arrives with its own work item; the processor already owns one.
class VocalReducer
{
public:
    VocalReducer() = default;
    void prepare (double sampleRate) { rate = sampleRate > 8000.0 ? sampleRate : 48000.0; }

private:
    double rate = 48000.0;
};
}
