#pragma once
// One audio export as the take editor runs it: the edited take rendered offline block by
// block into the exporter's writer, then finished.
#include "takes/TakeAnalysis.h"
#include "takes/TakeRenderer.h"
#include "takes/TakeStems.h"
#include "takes/AudioExporter.h"

namespace bench
{
inline bool exportAudio (const TakeStems& stems, const TakeEdit& edit, const TakeAnalysis& analysis, int format,
                         const juce::File& target, juce::String& error)
{
    auto writer = AudioExporter::create (format, target, analysis.sampleRate, { "Take", {}, "Recorded with Zorva Studio" }, error);
    if (writer == nullptr)
        return false;
    return TakeRenderer::render (stems, edit, analysis, [&writer] (const float* l, const float* r, int n) { return writer->write (l, r, n); },
                                 [] (double) { return true; }, error)
           && writer->finish();
}
}
