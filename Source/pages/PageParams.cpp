/*
 * Looks parameters up by id with the null check done here, and converts plain values to the 0 to 1
 * range in which the host is told.
 */
#include "pages/PageParams.h"

float pageparams::raw (const ParameterView& parameters, const juce::String& id)
{
    auto* value = parameters.getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void pageparams::setWithGesture (const ParameterView& parameters, const juce::String& id, float value)
{
    if (auto* param = parameters.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}
