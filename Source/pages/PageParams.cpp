#include "pages/PageParams.h"
#include "app/PluginProcessor.h"

float pageparams::raw (const CalvaneAudioProcessor& processor, const juce::String& id)
{
    auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void pageparams::setWithGesture (CalvaneAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* param = processor.parameters.getParameter (id))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }
}
