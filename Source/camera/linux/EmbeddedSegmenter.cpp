// The person segmenter over the models embedded in the program. Kept apart from the
// segmenter itself so that the segmenter builds without the program's resources (the
// model file fuzz target builds the segmenter alone).
#include "camera/linux/XnnSegmenter.h"
#include "BinaryData.h"

namespace zvcam
{
namespace xnnseg
{
ModelBytes embeddedModel (SegTier tier)
{
    const char* name = tier == SegTier::fast ? "selfie_segmentation_landscape_tflite"
                       : tier == SegTier::balanced ? "selfie_segmentation_tflite"
                                                   : nullptr;
    if (name == nullptr)
        return { nullptr, 0 };
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return { data, data != nullptr && size > 0 ? (size_t) size : 0 };
}

juce::String unavailableReason()
{
    static const juce::String reason = []
    {
        for (auto tier : { SegTier::fast, SegTier::balanced })
            if (auto why = loadReason (embeddedModel (tier), Graph::tuned); why.isNotEmpty())
                return why;
        return juce::String();
    }();
    return reason;
}
}

std::unique_ptr<PersonSegmenter> makePersonSegmenter()
{
    if (xnnseg::unavailableReason().isNotEmpty())
        return nullptr;
    return xnnseg::make();
}
}
