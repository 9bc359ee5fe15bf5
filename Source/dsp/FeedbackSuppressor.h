#pragma once

namespace vocaldsp
{
// Finds ringing feedback and notches it.
// The processing arrives with its own work item; the processor already owns one.
class FeedbackSuppressor
{
public:
    FeedbackSuppressor() = default;
    void prepare (double sampleRate) { rate = sampleRate > 8000.0 ? sampleRate : 48000.0; }

private:
    double rate = 48000.0;
};
}
