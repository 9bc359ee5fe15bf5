#pragma once
#include "takes/TakeMixer.h"
#include <functional>

struct TakeStems;
class TakeEdit;
class TakeAnalysis;

// Renders a whole edited take offline through the take mixer and hands the stereo
// result to a sink, block by block, with progress and cancellation; measures the
// loudness of such a render and finds the trim that brings a coloured mix to its
// target. Stateless; every call builds its own readers and mixer, on the caller's
// worker thread. Error texts are English, for the caller to translate.
struct TakeRenderer
{
    // Takes left, right and a count; false when it could not take the audio.
    using Sink = std::function<bool (const float*, const float*, int)>;
    // Takes the fraction done, 0..1; false cancels.
    using Progress = std::function<bool (double)>;
    // True cancels.
    using Cancel = std::function<bool()>;

    static constexpr int blockSamples = 8192;

    // The kept range of the edit, exactly, aligned with it.
    static bool render (const TakeStems&, const TakeEdit&, const TakeAnalysis&, const Sink&, const Progress&,
                        juce::String& error);
    // The trim in dB after the song colour; false only when cancelled.
    static bool measureMasterTrim (const TakeStems&, const TakeEdit&, const TakeAnalysis&, float& trimDb,
                                   juce::String& error, const Cancel& cancel);
    // Integrated loudness of the rendered mix, or -200.
    static double renderedLufs (const TakeStems&, const TakeMixer::Settings&, const TakeAnalysis&, const Cancel& cancel);
    // The render loop the three above share.
    static bool renderWith (const TakeStems&, const TakeMixer::Settings&, const TakeAnalysis&, const Sink&,
                            const Progress&, juce::String& error);
};
