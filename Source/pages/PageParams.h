#pragma once
// Reading and writing the processor's parameters from the pages, by id: an id the
// pages' parameters do not hold reads as 0 and is never written.
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/ParameterView.h"

namespace pageparams
{
// The parameter's current plain value, or 0 when there is none.
float raw (const ParameterView& parameters, const juce::String& id);
// Sets the plain value inside one change gesture, telling the host.
void setWithGesture (const ParameterView& parameters, const juce::String& id, float value);
}
