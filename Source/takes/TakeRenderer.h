#pragma once
#include "takes/TakeMixer.h"
#include <functional>

struct TakeStems;
class TakeEdit;
class TakeAnalysis;

// Renders a whole edited take offline through the take mixer and hands the stereo
// result to a sink, block by block, with progress and cancellation; measures the
// loudness of such a render and finds the trim that brings a coloured mix to its
// target, or an evened mix back to its loudness where the limiter took some of it. Stateless; every call builds its own readers and mixer, on the caller's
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
    // The trim search renders the whole take at most this many times.
    static constexpr int maxTrimTrials = 5;
    // With a trim search, the part of a render's progress given to it;
    // each trial takes an equal share of it and the final render the rest.
    static constexpr double trimProgressShare = 0.5;

    // The kept range of the edit, exactly, aligned with it. Progress runs from 0 to 1
    // over the whole job, the trim search included.
    static bool render (const TakeStems&, const TakeEdit&, const TakeAnalysis&, const Sink&, const Progress&,
                        juce::String& error);
    // The trim in dB after the song colour; false only when cancelled. `progress`, when
    // given, hears the fraction of the longest search done (0..1); false from it cancels.
    static bool measureMasterTrim (const TakeStems&, const TakeEdit&, const TakeAnalysis&, float& trimDb,
                                   juce::String& error, const Cancel& cancel, const Progress& progress = {});
    // Without the song colour, with the loudness evened: the gain in dB that brings the
    // rendered mix, limiter and all, to the loudness the evened mix has before the
    // limiter (what the editor shows). Loud targets push the peaks of a sung take into
    // the limiter, which would leave the file a dB or so below. 0 when nothing is to be
    // searched; false only when cancelled.
    static bool measureLimiterTrim (const TakeStems&, const TakeEdit&, const TakeAnalysis&, float& trimDb,
                                    juce::String& error, const Cancel& cancel, const Progress& progress = {});
    // The mixer settings of an edit with a searched trim: after the song colour when it
    // is on, else on the output gain before the limiter.
    static TakeMixer::Settings trimmedSettings (const TakeEdit&, const TakeAnalysis&, float trimDb);
    // Integrated loudness of the rendered mix, or -200. `progress`, when given, hears
    // the fraction rendered; false from it cancels.
    static double renderedLufs (const TakeStems&, const TakeMixer::Settings&, const TakeAnalysis&, const Cancel& cancel,
                                const Progress& progress = {});
    // The render loop the calls above share.
    static bool renderWith (const TakeStems&, const TakeMixer::Settings&, const TakeAnalysis&, const Sink&,
                            const Progress&, juce::String& error);

private:
    // Trial renders until the rendered loudness is within 0.1 LU of the target.
    static bool searchTrim (const TakeStems&, const TakeEdit&, const TakeAnalysis&, double target, float& trimDb,
                            juce::String& error, const Cancel& cancel, const Progress& progress);
};
