// Fuzz target: the person segmenter's model loading, fed any bytes: the file reader
// (tflite::read), then for a model it accepts the whole build the segmenter does before its
// first frame (XNNPACK's graph defined, its runtime created and set up; nothing is run).
// A model the reader accepts must hold together: every operator reads tensors that exist
// and are computed before it, writes a float tensor of its own, and the last one computes
// the output mask at the input's size. Its build either succeeds or gives a reason; it
// never stops the process. With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs
// (the two shipped models, cut and uncut) there and exits.
#include "FuzzSupport.h"
#include "camera/linux/TfliteModel.h"
#include "camera/linux/XnnSegmenter.h"

#include <clocale>
#include <cstdlib>
#include <vector>

namespace
{
void writeSeeds (const juce::File& folder, const juce::File& models)
{
    folder.createDirectory();
    for (const char* name : { "selfie_segmentation.tflite", "selfie_segmentation_landscape.tflite" })
    {
        juce::MemoryBlock bytes;
        if (! models.getChildFile (name).loadFileAsData (bytes))
            continue;
        folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        folder.getChildFile (juce::String (name) + ".head").replaceWithData (bytes.getData(), std::min<size_t> (bytes.getSize(), 4096));
    }
    fuzzsupport::writeSeed (folder, "mark.bin", "\x10\x00\x00\x00TFL3");
}

// libFuzzer's default longest input is shorter than a model: the whole file is read.
std::vector<char*> arguments;
char maxLen[] = "-max_len=262144";
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    if (const char* seeds = std::getenv ("ZORVA_FUZZ_SEEDS"))
    {
        writeSeeds (juce::File (juce::String::fromUTF8 (seeds)), juce::File (ZORVA_MODEL_DIR));
        std::_Exit (0);
    }
    arguments.assign (*argv, *argv + *argc);
    arguments.push_back (maxLen);
    arguments.push_back (nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zvcam::tflite;
    Model model;
    std::string error;
    if (! read (data, size, model, error))
    {
        fuzzsupport::require (! error.empty());
        return 0;
    }
    const auto count = (int32_t) model.tensors.size();
    fuzzsupport::require (model.input >= 0 && model.input < count && model.output >= 0 && model.output < count);
    fuzzsupport::require (! model.operators.empty() && model.operators.back().output == model.output);
    std::vector<bool> ready (model.tensors.size(), false);
    for (int32_t i = 0; i < count; ++i)
        ready[(size_t) i] = model.tensors[(size_t) i].constant || i == model.input;
    for (const auto& op : model.operators)
    {
        fuzzsupport::require (! op.inputs.empty() && op.output >= 0 && op.output < count && ! ready[(size_t) op.output]);
        for (size_t k = 0; k < op.inputs.size(); ++k)
        {
            const auto in = op.inputs[k];
            fuzzsupport::require (in == -1 ? k == 2 : (in >= 0 && in < count && ready[(size_t) in]));
            if (in >= 0)
                fuzzsupport::require (! model.tensors[(size_t) in].integer);
        }
        ready[(size_t) op.output] = true;
        const auto& out = model.tensors[(size_t) op.output];
        fuzzsupport::require (! out.constant && out.elements() > 0);
    }
    const auto& mask = model.tensors[(size_t) model.output];
    fuzzsupport::require (mask.shape == std::vector<int32_t> { 1, model.height, model.width, 1 });

    // The build as the segmenter does it: a model the reader accepts may still be refused
    // (XNNPACK's own checks), but with a reason.
    const auto reason = zvcam::xnnseg::loadReason ({ data, size });
    juce::ignoreUnused (reason);
    return 0;
}
