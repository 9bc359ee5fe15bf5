#pragma once
// Person segmentation on Linux: the selfie segmentation models embedded in the program,
// read from their TensorFlow Lite files and run on XNNPACK on the calling thread. The fast
// tier runs the landscape model (256 x 144), the balanced tier the square one (256 x 256);
// there is no accurate tier.
#include "camera/CameraPlatform.h"
#include <functional>
#include <memory>
#include <utility>

namespace zvcam::xnnseg
{
// The model file's bytes for a tier; {nullptr, 0} for a tier without a model.
using ModelBytes = std::pair<const void*, size_t>;
using ModelSource = std::function<ModelBytes (SegTier)>;

// The embedded models.
ModelBytes embeddedModel (SegTier tier);

// How a model's graph is built: with a few operators in faster equivalent forms, or (for
// tests that compare the two) every operator as the file has it.
enum class Graph { tuned, asRead };

// A segmenter over the models the source gives (tests hand in damaged ones).
std::unique_ptr<PersonSegmenter> make (ModelSource source = embeddedModel, Graph form = Graph::tuned);

// For tests: whether the mask's scaling may use the processor's AVX2 (it gives the same
// bytes as the plain loop). Returns whether the processor has it.
bool allowAvx2 (bool allowed) noexcept;

// Reads and builds a model as prepare does (XNNPACK's graph defined, its runtime created and
// set up, nothing run): empty when it builds, else why not. Never throws.
juce::String loadReason (ModelBytes bytes, Graph form = Graph::tuned);

// Why person segmentation cannot run on this computer (XNNPACK refuses the processor,
// the embedded models do not read or build); empty when it can. Worked out once.
juce::String unavailableReason();

}
