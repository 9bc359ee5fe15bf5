// Person segmentation on Linux: the selfie segmentation models run on XNNPACK. Each tier's
// model is read from its embedded file and built into an XNNPACK runtime once, in prepare;
// a frame is then scaled to the model's input, run on the calling thread and its mask
// scaled back to the frame's size, with no allocation but the mask the frame is given.
// The graph runs a few operators in faster equivalent forms (blockedTail,
// movedConvolutions, pooledSums) unless a test asks for the graph as the file has it.
#include "camera/linux/XnnSegmenter.h"
#include "core/CpuFeatures.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/TfliteModel.h"
#include "dsp/SimdClones.h"
#include <xnnpack.h>
#include <algorithm>
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(ZORVA_NO_SIMD_CLONES)
 #include <immintrin.h>
 #define ZORVA_SEG_AVX2 1
#endif
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace zvcam
{
namespace xnnseg
{
namespace
{
// Nearest source samples and weight of one output position, bilinear with half-pixel
// centres: output i takes source position (i + 0.5) * in / out - 0.5. The weight of the
// second sample is in 1/256: the scaling is integer arithmetic on whole rows.
struct Taps
{
    std::vector<int32_t> first, second;
    std::vector<uint16_t> weight;   // of the second, 0 .. 256

    void make (int in, int out)
    {
        first.resize ((size_t) out);
        second.resize ((size_t) out);
        weight.resize ((size_t) out);
        const double scale = (double) in / (double) out;
        for (int i = 0; i < out; ++i)
        {
            const double at = std::clamp ((i + 0.5) * scale - 0.5, 0.0, (double) (in - 1));
            const int a = (int) at;
            first[(size_t) i] = a;
            second[(size_t) i] = std::min (a + 1, in - 1);
            weight[(size_t) i] = (uint16_t) std::lround ((at - a) * 256.0);
        }
    }
};

// A model output in [0, 1]; NaN gives 0.
inline float unit (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Two rows of bytes blended, the second by k / 256: values of 256 times a byte.
ZORVA_SIMD_CLONES
void blendRows (const uint8_t* __restrict a, const uint8_t* __restrict b, uint32_t k, uint16_t* __restrict out, size_t n) noexcept
{
    const uint32_t j = 256 - k;
    for (size_t i = 0; i < n; ++i)
        out[i] = (uint16_t) (a[i] * j + b[i] * k);
}

// Blended pixel pairs (B, G, R, A of the first, then of the second, 256 times a byte) to
// the model's input: each pair blended, the second by k / 256, as red, green, blue 0 .. 1.
ZORVA_SIMD_CLONES
void pairsToInput (const uint16_t* __restrict pairs, const uint16_t* __restrict weight, float* __restrict out, size_t n) noexcept
{
    constexpr float toUnit = 1.0f / (255.0f * 65536.0f);
    for (size_t x = 0; x < n; ++x)
    {
        const uint16_t* p = pairs + 8 * x;
        const uint32_t k = weight[x], j = 256 - k;
        out[3 * x] = (float) (p[2] * j + p[6] * k) * toUnit;
        out[3 * x + 1] = (float) (p[1] * j + p[5] * k) * toUnit;
        out[3 * x + 2] = (float) (p[0] * j + p[4] * k) * toUnit;
    }
}

// A row of model values (0 .. 1) widened to the frame's width: each output position blends
// its two samples by its fraction, in 256 times a byte. The second sample of a position is
// the value after its first (the row repeats its last value after its end).
inline uint16_t widenedAt (const float* values, int32_t first, float fraction) noexcept
{
    const float a = values[first], b = values[first + 1];
    return (uint16_t) ((a + fraction * (b - a)) * (255.0f * 256.0f) + 0.5f);
}

#if ZORVA_SEG_AVX2
// Enlarging, eight neighbouring positions take their samples from eight neighbouring values:
// one load and one permute fetch them, with the plain loop's arithmetic (no fused
// multiply-add), so both give the same numbers. Wider groups take the plain loop. The row
// holds 8 readable values after its last sample.
__attribute__ ((target ("avx2"))) void widenRowAvx2 (const float* values, const int32_t* first, const float* fraction,
                                                     uint16_t* out, size_t n) noexcept
{
    const __m256 scale = _mm256_set1_ps (255.0f * 256.0f), half = _mm256_set1_ps (0.5f);
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        if (first[i + 15] - first[i] > 7)
        {
            for (size_t k = i; k < i + 16; ++k)
                out[k] = widenedAt (values, first[k], fraction[k]);
            continue;
        }
        __m256i eight[2];
        for (int h = 0; h < 2; ++h)
        {
            const size_t at = i + 8 * (size_t) h;
            const __m256i index = _mm256_sub_epi32 (_mm256_loadu_si256 ((const __m256i*) (first + at)), _mm256_set1_epi32 (first[i]));
            const __m256 a = _mm256_permutevar8x32_ps (_mm256_loadu_ps (values + first[i]), index);
            const __m256 b = _mm256_permutevar8x32_ps (_mm256_loadu_ps (values + first[i] + 1), index);
            const __m256 mixed = _mm256_add_ps (a, _mm256_mul_ps (_mm256_loadu_ps (fraction + at), _mm256_sub_ps (b, a)));
            eight[h] = _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (mixed, scale), half));
        }
        // The pack works per 128-bit lane: the permute puts the four quarters in order.
        const __m256i packed = _mm256_permute4x64_epi64 (_mm256_packus_epi32 (eight[0], eight[1]), 0xd8);
        _mm256_storeu_si256 ((__m256i*) (out + i), packed);
    }
    for (; i < n; ++i)
        out[i] = widenedAt (values, first[i], fraction[i]);
}
#endif

std::atomic<bool> avx2Allowed { true };

bool avx2Available() noexcept
{
#if ZORVA_SEG_AVX2
    return cpufeatures::avx2();
#else
    return false;
#endif
}

void widenRow (const float* values, const int32_t* first, const float* fraction, uint16_t* out, size_t n) noexcept
{
#if ZORVA_SEG_AVX2
    if (avx2Available() && avx2Allowed.load (std::memory_order_relaxed))
        return widenRowAvx2 (values, first, fraction, out, n);
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = widenedAt (values, first[i], fraction[i]);
}

// Two widened mask rows (256 times a byte) blended, the second by k / 256, rounded to bytes.
ZORVA_SIMD_CLONES
void blendMaskRow (const uint16_t* __restrict a, const uint16_t* __restrict b, uint32_t k, uint8_t* __restrict out, size_t n) noexcept
{
    const uint32_t j = 256 - k;
    for (size_t i = 0; i < n; ++i)
        out[i] = (uint8_t) ((a[i] * j + b[i] * k + (1u << 15)) >> 16);
}

juce::String statusText (xnn_status s)
{
    switch (s)
    {
        case xnn_status_success: return "success";
        case xnn_status_uninitialized: return "not initialised";
        case xnn_status_invalid_parameter: return "invalid parameter";
        case xnn_status_invalid_state: return "invalid state";
        case xnn_status_unsupported_parameter: return "unsupported parameter";
        case xnn_status_unsupported_hardware: return "unsupported processor";
        case xnn_status_out_of_memory: return "out of memory";
        default: return "status " + juce::String ((int) s);
    }
}

// XNNPACK's start, once per process; empty when it runs on this processor.
juce::String initialiseOnce()
{
    static const juce::String reason = []
    {
        const auto s = xnn_initialize (nullptr);
        if (s == xnn_status_success)
            return juce::String();
        if (s == xnn_status_unsupported_hardware)
            return juce::String ("this processor lacks the instructions XNNPACK needs");
        return "XNNPACK did not start (" + statusText (s) + ")";
    }();
    return reason;
}

// The runtime of one model: the model (whose constants XNNPACK reads), the input picture
// and the output mask at the model's size. The output holds the mask in blocks of
// blockRows x blockColumns values, each block's values together row by row, the blocks
// row by row (1 x 1: the mask row by row).
struct Network
{
    tflite::Model model;
    xnn_runtime_t runtime = nullptr;
    std::vector<std::vector<float>> made;   // constants the graph adds: absent biases, repeated ones
    std::vector<float> input, output;
    int blockRows = 1, blockColumns = 1;
    std::vector<uint32_t> columns;   // where each column of a mask row lies from the row's start

    // Where the mask's row y starts in the output.
    size_t rowStart (int y) const noexcept
    {
        const auto block = (size_t) (blockRows * blockColumns);
        return (size_t) (y / blockRows) * (size_t) (model.width / blockColumns) * block + (size_t) (y % blockRows * blockColumns);
    }

    Network() = default;
    ~Network()
    {
        if (runtime != nullptr)
            xnn_delete_runtime (runtime);
    }
    JUCE_DECLARE_NON_COPYABLE (Network)
};

// Padding before and after one side of a window under TensorFlow's SAME rule.
std::pair<uint32_t, uint32_t> samePadding (int in, int out, int kernel, int stride, int dilation)
{
    const int reach = (kernel - 1) * dilation + 1;
    const int total = std::max ((out - 1) * stride + reach - in, 0);
    return { (uint32_t) (total / 2), (uint32_t) (total - total / 2) };
}

// A transposed convolution with one output channel whose kernel equals its stride gives
// each input pixel a block of the output of its own: it is a 1x1 convolution to one channel
// per kernel position, which XNNPACK runs several times faster (its transposed convolution
// works through the kernel positions one by one). The channels of a pixel are then the
// values of its block. Found at the end of the graph, followed only by operators on each
// value alone; the index of the transposed convolution, or -1.
int blockedTail (const tflite::Model& m)
{
    const auto& ops = m.operators;
    int at = (int) ops.size() - 1;
    while (at >= 0 && ops[(size_t) at].op == tflite::Op::logistic)
        --at;
    if (at < 0 || ops[(size_t) at].op != tflite::Op::transposeConv)
        return -1;
    for (size_t k = (size_t) at + 1; k < ops.size(); ++k)
        if (ops[k].inputs.size() != 1 || ops[k].inputs[0] != ops[k - 1].output)
            return -1;
    const auto& op = ops[(size_t) at];
    const auto& xs = m.tensors[(size_t) op.inputs[0]].shape;
    const auto& ws = m.tensors[(size_t) op.inputs[1]].shape;
    const auto& ys = m.tensors[(size_t) op.output].shape;
    const bool fits = ws[0] == 1 && ws[1] == op.strideH && ws[2] == op.strideW && ys[1] == xs[1] * op.strideH && ys[2] == xs[2] * op.strideW;
    return fits ? at : -1;
}

// The operator that alone reads a tensor (not the model's output), or -1.
std::vector<int> soleReaders (const tflite::Model& m)
{
    std::vector<int> count (m.tensors.size(), 0), reader (m.tensors.size(), -1);
    for (size_t n = 0; n < m.operators.size(); ++n)
        for (auto t : m.operators[n].inputs)
            if (t >= 0)
            {
                ++count[(size_t) t];
                reader[(size_t) t] = (int) n;
            }
    for (size_t t = 0; t < count.size(); ++t)
        if (count[t] != 1 || (int32_t) t == m.output)
            reader[t] = -1;
    return reader;
}

bool unbounded (const tflite::Operator& op)
{
    return op.outMin == -std::numeric_limits<float>::infinity() && op.outMax == std::numeric_limits<float>::infinity();
}

// An enlarging bilinear resize whose picture only a 1x1 convolution without an activation
// reads may change places with it: the convolution maps each pixel linearly (plus its
// bias) and a bilinear sample is a weighted mean whose weights add up to 1, so resizing
// the convolution's result gives the same picture, with the convolution run on the smaller
// one. For each operator, the index of the convolution that moves before it, or -1.
std::vector<int> movedConvolutions (const tflite::Model& m, const std::vector<int>& reader)
{
    std::vector<int> moved (m.operators.size(), -1);
    for (size_t n = 0; n < m.operators.size(); ++n)
    {
        const auto& op = m.operators[n];
        const int c = reader[(size_t) op.output];
        if (op.op != tflite::Op::resizeBilinear || c < 0)
            continue;
        const auto& xs = m.tensors[(size_t) op.inputs[0]].shape;
        const auto& ys = m.tensors[(size_t) op.output].shape;
        const auto& conv = m.operators[(size_t) c];
        if (ys[1] < xs[1] || ys[2] < xs[2] || conv.op != tflite::Op::conv || conv.inputs[0] != op.output)
            continue;
        const auto& ws = m.tensors[(size_t) conv.inputs[1]].shape;
        if (ws[1] == 1 && ws[2] == 1 && conv.strideH == 1 && conv.strideW == 1 && unbounded (conv))
            moved[n] = c;
    }
    return moved;
}

// Whether an operator takes the mean of the whole picture.
bool wholeMean (const tflite::Model& m, const tflite::Operator& op)
{
    const auto& xs = m.tensors[(size_t) op.inputs[0]].shape;
    const auto& ys = m.tensors[(size_t) op.output].shape;
    return op.op == tflite::Op::globalMean
           || (op.op == tflite::Op::averagePool && op.filterH == xs[1] && op.filterW == xs[2] && ys[1] == 1 && ys[2] == 1);
}

// A sum of two pictures of one size, without an activation, that only a mean of the whole
// picture reads: the mean of a sum is the sum of the means, so the two pictures are
// averaged and the means added, and the sum itself is never made. For each operator, the
// index of the sum whose mean it takes, or -1.
std::vector<int> pooledSums (const tflite::Model& m, const std::vector<int>& reader)
{
    std::vector<int> pooled (m.operators.size(), -1);
    for (size_t n = 0; n < m.operators.size(); ++n)
    {
        const auto& op = m.operators[n];
        const int p = reader[(size_t) op.output];
        if (op.op != tflite::Op::add || p < 0 || ! unbounded (op) || ! wholeMean (m, m.operators[(size_t) p]))
            continue;
        const auto& ys = m.tensors[(size_t) op.output].shape;
        if (m.tensors[(size_t) op.inputs[0]].shape == ys && m.tensors[(size_t) op.inputs[1]].shape == ys)
            pooled[(size_t) p] = (int) n;
    }
    return pooled;
}

bool build (Network& net, Graph form, juce::String& error)
{
    using tflite::Op;
    const auto& m = net.model;
    const int tail = form == Graph::tuned ? blockedTail (m) : -1;
    const auto reader = soleReaders (m);
    const auto none = std::vector<int> (m.operators.size(), -1);
    const auto moved = form == Graph::tuned ? movedConvolutions (m, reader) : none;
    const auto pooled = form == Graph::tuned ? pooledSums (m, reader) : none;
    std::vector<bool> skipped (m.operators.size(), false), unused (m.tensors.size(), false);
    for (size_t n = 0; n < moved.size(); ++n)
    {
        // The resize's picture and the sum are never made; the moved convolution and the
        // sum are defined with the resize and the mean.
        if (moved[n] >= 0)
        {
            skipped[(size_t) moved[n]] = true;
            unused[(size_t) m.operators[n].output] = true;
        }
        if (pooled[n] >= 0)
        {
            skipped[(size_t) pooled[n]] = true;
            unused[(size_t) m.operators[(size_t) pooled[n]].output] = true;
        }
    }
    std::vector<bool> blocked (m.tensors.size(), false);   // tensors that hold the mask in blocks
    if (tail >= 0)
    {
        net.blockRows = m.operators[(size_t) tail].strideH;
        net.blockColumns = m.operators[(size_t) tail].strideW;
        for (size_t k = (size_t) tail; k < m.operators.size(); ++k)
            blocked[(size_t) m.operators[k].output] = true;
    }
    xnn_subgraph_t graph = nullptr;
    if (const auto s = xnn_create_subgraph (2, 0, &graph); s != xnn_status_success)
        return error = "XNNPACK: no graph (" + statusText (s) + ")", false;
    const std::unique_ptr<xnn_subgraph, decltype (&xnn_delete_subgraph)> owner (graph, xnn_delete_subgraph);

    std::vector<uint32_t> ids (m.tensors.size(), XNN_INVALID_VALUE_ID);
    for (size_t i = 0; i < m.tensors.size(); ++i)
    {
        const auto& t = m.tensors[i];
        if (! t.used || t.integer || unused[i])
            continue;
        size_t dims[4] {};
        for (size_t k = 0; k < t.shape.size(); ++k)
            dims[k] = (size_t) t.shape[k];
        if (blocked[i])
        {
            dims[1] /= (size_t) net.blockRows;
            dims[2] /= (size_t) net.blockColumns;
            dims[3] = (size_t) (net.blockRows * net.blockColumns);
        }
        const bool in = (int32_t) i == m.input, out = (int32_t) i == m.output;
        const auto s = xnn_define_tensor_value (graph, xnn_datatype_fp32, t.shape.size(), dims, t.constant ? t.values.data() : nullptr,
                                                in ? 0u : out ? 1u : XNN_INVALID_VALUE_ID,
                                                in ? XNN_VALUE_FLAG_EXTERNAL_INPUT : out ? XNN_VALUE_FLAG_EXTERNAL_OUTPUT : 0u, &ids[i]);
        if (s != xnn_status_success)
            return error = "XNNPACK refused tensor " + juce::String ((int) i) + " (" + statusText (s) + ")", false;
    }

    const auto shape = [&] (int32_t t) -> const std::vector<int32_t>& { return m.tensors[(size_t) t].shape; };
    // A constant the graph adds, kept with the network.
    const auto constant = [&] (std::vector<float> values, std::vector<size_t> dims) -> uint32_t
    {
        net.made.push_back (std::move (values));
        uint32_t id = XNN_INVALID_VALUE_ID;
        xnn_define_tensor_value (graph, xnn_datatype_fp32, dims.size(), dims.data(), net.made.back().data(), XNN_INVALID_VALUE_ID, 0, &id);
        return id;
    };
    const auto biasOf = [&] (const tflite::Operator& op, int channels) -> uint32_t
    {
        if (op.inputs.size() > 2 && op.inputs[2] >= 0)
            return ids[(size_t) op.inputs[2]];
        return constant (std::vector<float> ((size_t) channels, 0.0f), { (size_t) channels });
    };
    // The mean of the whole picture (operator n reads x): of a pooled sum, its pictures'
    // means added.
    const auto meanOf = [&] (size_t n, const tflite::Operator& op, uint32_t x, uint32_t y) -> xnn_status
    {
        if (pooled[n] < 0)
            return xnn_define_global_average_pooling_2d (graph, op.outMin, op.outMax, x, y, 0);
        const auto& sum = m.operators[(size_t) pooled[n]];
        const size_t dims[4] { 1, 1, 1, (size_t) shape (sum.output)[3] };
        uint32_t means[2] {};
        for (size_t k = 0; k < 2; ++k)
        {
            auto s = xnn_define_tensor_value (graph, xnn_datatype_fp32, 4, dims, nullptr, XNN_INVALID_VALUE_ID, 0, &means[k]);
            if (s == xnn_status_success)
                s = xnn_define_global_average_pooling_2d (graph, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                                          ids[(size_t) sum.inputs[k]], means[k], 0);
            if (s != xnn_status_success)
                return s;
        }
        return xnn_define_add2 (graph, op.outMin, op.outMax, means[0], means[1], y, 0);
    };

    for (size_t n = 0; n < m.operators.size(); ++n)
    {
        const auto& op = m.operators[n];
        if (skipped[n])
            continue;
        const uint32_t x = ids[(size_t) op.inputs[0]];
        uint32_t y = ids[(size_t) op.output];
        const auto& xs = shape (op.inputs[0]);
        const auto& ys = shape (op.output);
        xnn_status s = xnn_status_success;
        switch (op.op)
        {
            case Op::conv:
            case Op::depthwiseConv:
            {
                const auto& ws = shape (op.inputs[1]);
                const int kh = ws[1], kw = ws[2];
                const int channels = op.op == Op::conv ? ws[0] : ws[3];
                std::pair<uint32_t, uint32_t> ph { 0, 0 }, pw { 0, 0 };
                if (op.padding == tflite::Padding::same)
                {
                    ph = samePadding (xs[1], ys[1], kh, op.strideH, op.dilationH);
                    pw = samePadding (xs[2], ys[2], kw, op.strideW, op.dilationW);
                }
                const uint32_t b = biasOf (op, channels);
                if (op.op == Op::conv)
                    s = xnn_define_convolution_2d (graph, ph.first, pw.second, ph.second, pw.first, (uint32_t) kh, (uint32_t) kw,
                                                   (uint32_t) op.strideH, (uint32_t) op.strideW, (uint32_t) op.dilationH, (uint32_t) op.dilationW,
                                                   1, (size_t) xs[3], (size_t) channels, op.outMin, op.outMax, x, ids[(size_t) op.inputs[1]], b, y, 0);
                else
                    s = xnn_define_depthwise_convolution_2d (graph, ph.first, pw.second, ph.second, pw.first, (uint32_t) kh, (uint32_t) kw,
                                                             (uint32_t) op.strideH, (uint32_t) op.strideW, (uint32_t) op.dilationH,
                                                             (uint32_t) op.dilationW, (uint32_t) (channels / xs[3]), (size_t) xs[3],
                                                             op.outMin, op.outMax, x, ids[(size_t) op.inputs[1]], b, y, 0);
                break;
            }
            case Op::averagePool:
                if (wholeMean (m, op))
                    s = meanOf (n, op, x, y);
                else
                    s = xnn_define_average_pooling_2d (graph, 0, 0, 0, 0, (uint32_t) op.filterH, (uint32_t) op.filterW,
                                                       (uint32_t) op.strideH, (uint32_t) op.strideW, op.outMin, op.outMax, x, y,
                                                       op.padding == tflite::Padding::same ? XNN_FLAG_TENSORFLOW_SAME_PADDING : 0u);
                break;
            case Op::globalMean:
                s = meanOf (n, op, x, y);
                break;
            case Op::add:
                s = xnn_define_add2 (graph, op.outMin, op.outMax, x, ids[(size_t) op.inputs[1]], y, 0);
                break;
            case Op::mul:
                s = xnn_define_multiply2 (graph, op.outMin, op.outMax, x, ids[(size_t) op.inputs[1]], y, 0);
                break;
            case Op::relu:
                s = xnn_define_clamp (graph, 0.0f, std::numeric_limits<float>::infinity(), x, y, 0);
                break;
            case Op::logistic:
                s = xnn_define_sigmoid (graph, x, y, 0);
                break;
            case Op::hardSwish:
                s = xnn_define_hardswish (graph, x, y, 0);
                break;
            case Op::resizeBilinear:
            {
                uint32_t from = x;
                if (moved[n] >= 0)
                {
                    // The convolution first, into a picture of the resize's input size.
                    const auto& conv = m.operators[(size_t) moved[n]];
                    const auto channels = (size_t) shape (conv.inputs[1])[0];
                    const size_t dims[4] { 1, (size_t) xs[1], (size_t) xs[2], channels };
                    s = xnn_define_tensor_value (graph, xnn_datatype_fp32, 4, dims, nullptr, XNN_INVALID_VALUE_ID, 0, &from);
                    if (s == xnn_status_success)
                        s = xnn_define_convolution_2d (graph, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, (size_t) xs[3], channels, conv.outMin, conv.outMax,
                                                       x, ids[(size_t) conv.inputs[1]], biasOf (conv, (int) channels), from, 0);
                    y = ids[(size_t) conv.output];
                    if (s != xnn_status_success)
                        break;
                }
                s = xnn_define_static_resize_bilinear_2d (graph, (size_t) ys[1], (size_t) ys[2], from, y,
                                                          op.alignCorners ? XNN_FLAG_ALIGN_CORNERS
                                                          : op.halfPixelCenters ? 0u : XNN_FLAG_TENSORFLOW_LEGACY_MODE);
                break;
            }
            case Op::transposeConv:
            {
                const auto& ws = shape (op.inputs[1]);
                const int kh = ws[1], kw = ws[2];
                if ((int) n == tail)
                {
                    // Weights [1, kh, kw, in] are the filter [kh x kw, 1, 1, in] as they lie;
                    // the one bias is every position's.
                    const auto positions = (size_t) (kh * kw), inputs = (size_t) xs[3];
                    const auto& weights = m.tensors[(size_t) op.inputs[1]].values;
                    const bool hasBias = op.inputs.size() > 2 && op.inputs[2] >= 0;
                    const float bias = hasBias ? m.tensors[(size_t) op.inputs[2]].values[0] : 0.0f;
                    const uint32_t filter = constant (weights, { positions, 1, 1, inputs });
                    const uint32_t b = constant (std::vector<float> (positions, bias), { positions });
                    s = xnn_define_convolution_2d (graph, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, inputs, positions, op.outMin, op.outMax,
                                                   x, filter, b, y, 0);
                    break;
                }
                // TensorFlow's SAME output is the input times the stride: padding takes what
                // the kernel adds beyond that, an adjustment what it falls short.
                const auto side = [&] (int in, int out, int k, int st)
                {
                    const int full = (in - 1) * st + k;
                    const int total = std::max (full - out, 0);
                    return std::array<uint32_t, 3> { (uint32_t) (total / 2), (uint32_t) (total - total / 2),
                                                     (uint32_t) std::max (out - (full - total), 0) };
                };
                const auto h = side (xs[1], ys[1], kh, op.strideH), w = side (xs[2], ys[2], kw, op.strideW);
                s = xnn_define_deconvolution_2d (graph, h[0], w[1], h[1], w[0], h[2], w[2], (uint32_t) kh, (uint32_t) kw,
                                                 (uint32_t) op.strideH, (uint32_t) op.strideW, 1, 1, 1, (size_t) xs[3], (size_t) ws[0],
                                                 op.outMin, op.outMax, x, ids[(size_t) op.inputs[1]], biasOf (op, ws[0]), y, 0);
                break;
            }
        }
        if (s != xnn_status_success)
            return error = "XNNPACK refused operator " + juce::String ((int) n) + " (" + statusText (s) + ")", false;
    }

    if (const auto s = xnn_create_runtime_v2 (graph, nullptr, 0, &net.runtime); s != xnn_status_success)
    {
        net.runtime = nullptr;
        return error = "XNNPACK could not build the model (" + statusText (s) + ")", false;
    }
    net.columns.resize ((size_t) m.width);
    for (int x = 0; x < m.width; ++x)
        net.columns[(size_t) x] = (uint32_t) ((x / net.blockColumns) * net.blockRows * net.blockColumns + x % net.blockColumns);
    net.input.assign ((size_t) m.height * (size_t) m.width * 3, 0.0f);
    net.output.assign ((size_t) m.height * (size_t) m.width, 0.0f);
    const xnn_external_value io[2] { { 0, net.input.data() }, { 1, net.output.data() } };
    if (const auto s = xnn_setup_runtime (net.runtime, 2, io); s != xnn_status_success)
        return error = "XNNPACK could not set the model up (" + statusText (s) + ")", false;
    return true;
}

// Reads and builds a model from its file's bytes. Whatever goes wrong, memory running out
// included, becomes the reason: nothing is thrown to the caller.
std::unique_ptr<Network> load (ModelBytes bytes, Graph form, juce::String& error)
{
    try
    {
        if (const auto reason = initialiseOnce(); reason.isNotEmpty())
            return error = reason, nullptr;
        auto net = std::make_unique<Network>();
        std::string why;
        if (! tflite::read (bytes.first, bytes.second, net->model, why))
            return error = "the model file: " + juce::String (why), nullptr;
        if (! build (*net, form, error))
            return nullptr;
        return net;
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to load the model";
    }
    catch (const std::exception& e)
    {
        error = "the model could not be loaded (" + juce::String (e.what()) + ")";
    }
    catch (...)
    {
        error = "the model could not be loaded";
    }
    return nullptr;
}

class XnnSegmenter final : public PersonSegmenter
{
public:
    XnnSegmenter (ModelSource s, Graph g) : source (std::move (s)), form (g) {}

    const char* backendName() const override { return "XNNPACK"; }

    bool supports (SegTier tier) override
    {
        if (tier != SegTier::fast && tier != SegTier::balanced)
            return false;
        const auto bytes = source ? source (tier) : ModelBytes {};
        return bytes.first != nullptr && bytes.second > 0;
    }

    bool prepare (SegTier tier, juce::String& error) override
    {
        net.reset();
        if (! supports (tier))
            return error = "no model for this quality", false;
        net = load (source (tier), form, error);
        frameWidth = frameHeight = 0;
        if (net == nullptr)
            return false;
        modelRow.resize ((size_t) net->model.width + 9);
        return true;
    }

    bool segment (const SegFrame& frame, PersonMask& mask, juce::String& error) override
    {
        const auto* pixels = bgraOf (frame.frame);
        if (pixels == nullptr || net == nullptr)
            return error = "no frame or model", false;
        const int w = pixels->width, h = pixels->height;
        const int mw = net->model.width, mh = net->model.height;
        if (w != frameWidth || h != frameHeight)
        {
            down[0].make (w, mw);
            down[1].make (h, mh);
            up[0].make (mw, w);
            up[1].make (mh, h);
            upFraction.resize ((size_t) w);
            for (size_t x = 0; x < upFraction.size(); ++x)
                upFraction[x] = (float) up[0].weight[x] * (1.0f / 256.0f);
            wide[0].resize ((size_t) w);
            wide[1].resize ((size_t) w);
            blended.resize ((size_t) mw * 8);
            picked[0].resize ((size_t) mw * 8);
            picked[1].resize ((size_t) mw * 8);
            frameWidth = w;
            frameHeight = h;
        }
        toInput (*pixels);
        if (const auto s = xnn_invoke_runtime (net->runtime); s != xnn_status_success)
            return error = "XNNPACK: the model did not run (" + statusText (s) + ")", false;
        mask.width = w;
        mask.height = h;
        mask.alpha.resize ((size_t) w * (size_t) h);
        toMask (mask.alpha.data());
        return true;
    }

private:
    ModelSource source;
    Graph form;
    std::unique_ptr<Network> net;
    int frameWidth = 0, frameHeight = 0;
    Taps down[2], up[2];                         // x then y
    std::array<std::vector<uint8_t>, 2> picked;  // the pixel pairs a model row reads of two frame rows
    std::vector<uint16_t> blended;               // those rows blended
    std::array<std::vector<uint16_t>, 2> wide;   // model rows widened to the frame (256 times a byte)
    std::array<int, 2> wideRow { -1, -1 };       // which model row each holds
    std::vector<float> upFraction;               // up[0]'s weights as fractions
    std::vector<float> modelRow;                 // a row of the model's mask, clamped to 0 .. 1, its last value repeated 9 times

    // The frame scaled to the model's input: of the two frame rows a model row reads, the
    // pixel pairs its columns read are picked side by side and the two rows of pairs blended,
    // then each pair is blended and the channels turned from BGRA to RGB.
    void toInput (const PixelBuffer& frame)
    {
        float* out = net->input.data();
        const auto& xs = down[0];
        const auto& ys = down[1];
        const size_t n = xs.first.size();
        const size_t rowBytes = (size_t) frame.width * 4;
        for (size_t y = 0; y < ys.first.size(); ++y)
        {
            const uint8_t* r0 = frame.row (ys.first[y]);
            const uint8_t* r1 = frame.row (ys.second[y]);
            uint8_t* p0 = picked[0].data();
            uint8_t* p1 = picked[1].data();
            // The frame is seldom in the cache: the next model row's two frame rows are
            // fetched while this one's pixels are picked.
            if (y + 1 < ys.first.size())
                for (size_t at = 0; at < rowBytes; at += 64)
                {
                    __builtin_prefetch (frame.row (ys.first[y + 1]) + at);
                    __builtin_prefetch (frame.row (ys.second[y + 1]) + at);
                }
            for (size_t x = 0; x < n; ++x)
            {
                const size_t a = (size_t) xs.first[x] * 4, b = (size_t) xs.second[x] * 4;
                std::memcpy (p0 + 8 * x, r0 + a, 4);
                std::memcpy (p0 + 8 * x + 4, r0 + b, 4);
                std::memcpy (p1 + 8 * x, r1 + a, 4);
                std::memcpy (p1 + 8 * x + 4, r1 + b, 4);
            }
            blendRows (p0, p1, ys.weight[y], blended.data(), blended.size());
            pairsToInput (blended.data(), xs.weight.data(), out, n);
            out += 3 * n;
        }
    }

    // A model row widened to the frame's width, kept while the next output rows use it.
    const uint16_t* widened (int y, int slot)
    {
        auto& row = wide[(size_t) slot];
        if (wideRow[(size_t) slot] != y)
        {
            const float* in = net->output.data() + net->rowStart (y);
            const size_t width = net->columns.size();
            for (size_t x = 0; x < width; ++x)
                modelRow[x] = unit (in[net->columns[x]]);
            std::fill (modelRow.begin() + (std::ptrdiff_t) width, modelRow.end(), modelRow[width - 1]);
            widenRow (modelRow.data(), up[0].first.data(), upFraction.data(), row.data(), row.size());
            wideRow[(size_t) slot] = y;
        }
        return row.data();
    }

    // The model's mask scaled up: each model row is widened once, then the output rows
    // blend two widened rows.
    void toMask (uint8_t* alpha)
    {
        const auto& ys = up[1];
        const size_t w = up[0].first.size();
        wideRow = { -1, -1 };
        for (size_t y = 0; y < ys.first.size(); ++y)
        {
            // The two rows alternate between the slots by their parity, so a row stays
            // where it was widened while it is used.
            const int a = ys.first[y], b = ys.second[y];
            const uint16_t* r0 = widened (a, a & 1);
            const uint16_t* r1 = widened (b, b & 1);
            blendMaskRow (r0, r1, ys.weight[y], alpha, w);
            alpha += w;
        }
    }
};
}

bool allowAvx2 (bool allowed) noexcept
{
    avx2Allowed = allowed;
    return avx2Available();
}

std::unique_ptr<PersonSegmenter> make (ModelSource source, Graph form)
{
    return std::make_unique<XnnSegmenter> (std::move (source), form);
}

juce::String loadReason (ModelBytes bytes, Graph form)
{
    juce::String error;
    return load (bytes, form, error) != nullptr ? juce::String() : (error.isNotEmpty() ? error : juce::String ("the model could not be loaded"));
}
}
}
