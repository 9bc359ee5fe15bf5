#pragma once
// A TensorFlow Lite model file read for the person segmenter: the one graph of a small
// float model, its constants widened to 32-bit floats, every operator checked against
// the shapes of its tensors. The file is outside input: the reader refuses anything it
// does not understand (an unknown operator, another tensor type, sizes that do not add
// up, an offset outside the bytes) with a reason, and never reads past the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvcam::tflite
{
enum class Op : int32_t
{
    add, averagePool, conv, depthwiseConv, logistic, mul, relu, resizeBilinear, globalMean, hardSwish, transposeConv
};

enum class Padding : int32_t { same, valid };

struct Tensor
{
    std::vector<int32_t> shape;
    std::string name;
    bool constant = false;        // weights, biases: values holds them
    bool integer = false;         // an INT32 constant (sizes, axes): ints holds it
    std::vector<float> values;
    std::vector<int32_t> ints;
    bool used = false;            // a value of the graph (an operator's data, weights or result)

    size_t elements() const noexcept;
};

struct Operator
{
    Op op = Op::add;
    std::vector<int32_t> inputs;  // tensor indices; -1 for an absent bias
    int32_t output = -1;
    Padding padding = Padding::valid;
    int32_t strideW = 1, strideH = 1, dilationW = 1, dilationH = 1;
    int32_t filterW = 1, filterH = 1;     // of a pooling
    float outMin = 0.0f, outMax = 0.0f;   // the fused activation's bounds (±infinity: none)
    bool alignCorners = false, halfPixelCenters = false;
};

struct Model
{
    std::vector<Tensor> tensors;
    std::vector<Operator> operators;      // in running order; DEQUANTIZE folded into the constants
    int32_t input = -1, output = -1;      // [1,H,W,3] and [1,H,W,1]
    int32_t height = 0, width = 0;        // of the input and the output
};

// Reads a model from the bytes; false with a reason in `error` (the model is then
// empty). The bytes need no alignment. It refuses a model that XNNPACK could not build
// (a result nothing reads) or that would take more memory than a bound of a few times
// the shipped models' needs, and throws nothing: running out of memory is a reason too.
bool read (const void* bytes, size_t size, Model& model, std::string& error);
}
