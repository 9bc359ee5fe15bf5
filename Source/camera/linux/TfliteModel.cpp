/*
 * Turns the bytes of a TensorFlow Lite model into a Model: constants unpacked into floats or whole
 * numbers, and operators in run order with their shapes, strides and clamps checked. read() copies
 * the bytes and hands them to a Reader, which verifies the parts of the file as they are fetched,
 * while a Builder fills the model from them. The Builder goes through codes, buffers, tensors,
 * graph ends and operators in that order, because the later steps look things up in what the
 * earlier ones stored. Both report through one error string, where the first reason given to
 * Reader::fail stays. Constants and operators draw on one byte budget, and a graph that is not one
 * RGB picture in and one mask of the same size out is refused.
 */
#include "camera/linux/TfliteModel.h"
#include <flatbuffers/flatbuffers.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace zvcam::tflite
{
// The product of the sizes. An empty shape gives 1, and a negative size counts as 0, so it cannot
// turn into a huge unsigned factor.
size_t Tensor::elements() const noexcept
{
    size_t n = 1;
    for (auto d : shape)
        n *= (size_t) std::max (d, 0);
    return n;
}

namespace
{
using flatbuffers::Table;
using flatbuffers::voffset_t;

// Limits on the lengths of the file's lists, tested before the loops over them start.
constexpr size_t maxTensors = 4096, maxOperators = 4096, maxCodes = 256;
constexpr size_t maxElements = 1u << 24;       // of one tensor

// The memory a model may take to read and to build: the reader's floats (constants, their
// widened copies) and, as estimated before anything is allocated, what XNNPACK builds from
// them (packed weights, the pictures the operators compute, indirection tables). The two
// shipped models come to about 36 MB (square) and 21 MB (landscape) by this count; a
// little over four times the larger leaves room for a model of their kind somewhat
// larger, and keeps a damaged or hostile file, which can name one buffer thousands of
// times or ask for huge pictures, from taking gigabytes.
constexpr size_t maxModelBytes = (size_t) 160 << 20;
// maxStride bounds dilations as well as strides. Average pooling is the exception: its strides may
// go up to maxDim.
constexpr int32_t maxDim = 4096, maxKernel = 16, maxStride = 8;
constexpr float inf = std::numeric_limits<float>::infinity();

// The operator codes of the file the reader builds.
enum Code : int32_t
{
    // The operators check() can handle; other codes end there as "not supported". DEQUANTIZE is
    // resolved while reading and never becomes an operator of the model.
    codeAdd = 0, codeAveragePool = 1, codeConv = 3, codeDepthwiseConv = 4, codeDequantize = 6, codeLogistic = 14,
    codeMul = 18, codeRelu = 19, codeResizeBilinear = 23, codeCustom = 32, codeMean = 40, codeHardSwish = 117
};

// Tensor types of the file.
enum Type : int32_t { typeFloat32 = 0, typeFloat16 = 1, typeInt32 = 2 };

// Where a table's vtable keeps the entry of field n. Two 16-bit sizes come first, then one 16-bit
// entry for each field: field 0 is at 4, field 3 at 10.
constexpr voffset_t slot (int n) { return (voffset_t) (4 + 2 * n); }

// The names of the builtin operators a reader meets most, as the file format names them.
std::string codeName (int32_t code)
{
    static const std::pair<int32_t, const char*> names[] = {
        { 0, "ADD" }, { 1, "AVERAGE_POOL_2D" }, { 2, "CONCATENATION" }, { 3, "CONV_2D" }, { 4, "DEPTHWISE_CONV_2D" },
        { 5, "DEPTH_TO_SPACE" }, { 6, "DEQUANTIZE" }, { 7, "EMBEDDING_LOOKUP" }, { 8, "FLOOR" }, { 9, "FULLY_CONNECTED" },
        { 10, "HASHTABLE_LOOKUP" }, { 11, "L2_NORMALIZATION" }, { 12, "L2_POOL_2D" }, { 13, "LOCAL_RESPONSE_NORMALIZATION" },
        { 14, "LOGISTIC" }, { 15, "LSH_PROJECTION" }, { 16, "LSTM" }, { 17, "MAX_POOL_2D" }, { 18, "MUL" }, { 19, "RELU" },
        { 20, "RELU_N1_TO_1" }, { 21, "RELU6" }, { 22, "RESHAPE" }, { 23, "RESIZE_BILINEAR" }, { 24, "RNN" }, { 25, "SOFTMAX" },
        { 26, "SPACE_TO_DEPTH" }, { 27, "SVDF" }, { 28, "TANH" }, { 29, "CONCAT_EMBEDDINGS" }, { 30, "SKIP_GRAM" }, { 31, "CALL" },
        { 32, "CUSTOM" }, { 33, "EMBEDDING_LOOKUP_SPARSE" }, { 34, "PAD" }, { 35, "UNIDIRECTIONAL_SEQUENCE_RNN" }, { 36, "GATHER" },
        { 37, "BATCH_TO_SPACE_ND" }, { 38, "SPACE_TO_BATCH_ND" }, { 39, "TRANSPOSE" }, { 40, "MEAN" }, { 41, "SUB" }, { 42, "DIV" },
        { 43, "SQUEEZE" }, { 44, "UNIDIRECTIONAL_SEQUENCE_LSTM" }, { 45, "STRIDED_SLICE" }, { 47, "EXP" }, { 49, "SPLIT" },
        { 53, "CAST" }, { 54, "PRELU" }, { 55, "MAXIMUM" }, { 57, "MINIMUM" }, { 60, "PADV2" }, { 65, "SLICE" },
        { 67, "TRANSPOSE_CONV" }, { 70, "EXPAND_DIMS" }, { 74, "SUM" }, { 83, "PACK" }, { 88, "UNPACK" },
        { 97, "RESIZE_NEAREST_NEIGHBOR" }, { 98, "LEAKY_RELU" }, { 114, "QUANTIZE" }, { 117, "HARD_SWISH" },
    };
    for (const auto& [number, name] : names)
        if (number == code)
            return name;
    // Only messages use these names, so a code missing from the list does no harm: it is reported
    // by its number.
    return "operator code " + std::to_string (code);
}

// Names for the message that refuses a tensor. The three accepted types, 0 to 2, have no entry
// because they never get here.
std::string typeName (int32_t type)
{
    switch (type)
    {
        case 3: return "UINT8";
        case 4: return "INT64";
        case 6: return "BOOL";
        case 7: return "INT16";
        case 9: return "INT8";
        case 10: return "FLOAT64";
        default: return "type " + std::to_string (type);
    }
}

std::string shapeText (const std::vector<int32_t>& shape)
{
    std::string s = "[";
    for (size_t i = 0; i < shape.size(); ++i)
    {
        if (i > 0)
            s += ',';
        s += std::to_string (shape[i]);
    }
    s += ']';
    return s;
}

// Widens a 16-bit float without loss. For 0x3C00 the exponent is 15 and the mantissa 0, so the
// bits become (15 - 15 + 127) << 23 = 0x3F800000, which is 1.0. Exponent 31 (infinity and NaN) is
// mapped to the 32-bit float's own top exponent, keeping the mantissa.
float halfToFloat (uint16_t h)
{
    const uint32_t sign = (uint32_t) (h & 0x8000u) << 16;
    const int exponent = (h >> 10) & 0x1f;
    const uint32_t mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0)
    {
        // Zero or subnormal: mantissa x 2^-24.
        float f = std::ldexp ((float) mantissa, -24);
        // ldexp is exact here, since a 32-bit float's exponent reaches far below 2^-24. The sign
        // is added to the bits afterwards, so a negative zero stays negative.
        std::memcpy (&bits, &f, 4);
        bits |= sign;
    }
    else if (exponent == 31)
        bits = sign | 0x7f800000u | (mantissa << 13);
    else
        bits = sign | ((uint32_t) (exponent - 15 + 127) << 23) | (mantissa << 13);
    float out;
    std::memcpy (&out, &bits, 4);
    return out;
}

// Every read of the file goes through here: each table, field, vector and string is
// verified against the bytes before it is touched.
class Reader
{
public:
    // Keeps the pointer and the reference without copying: the bytes and the error string must
    // outlive the reader. The string must be empty at the start, because a non-empty one means
    // failure to failed() and would block later reasons.
    Reader (const uint8_t* b, size_t n, std::string& e) : bytes (b), size (n), verifier (b, n, options()), error (e) {}

    // Records the first reason only, so a caller may add a general message after a specific one
    // without losing the latter. It always returns false; functions that return pointers write
    // "return fail (...), nullptr" to record the reason and return null in one statement.
    bool fail (const std::string& why)
    {
        if (error.empty())
            error = why;
        return false;
    }

    const Table* root()
    {
        // Eight bytes are the least a file can have: the root offset in bytes 0 to 3 and the mark
        // in bytes 4 to 7, which the comparison below reads.
        if (size < 8 || size >= FLATBUFFERS_MAX_BUFFER_SIZE)
            return fail ("the file is too short"), nullptr;
        if (std::memcmp (bytes + 4, "TFL3", 4) != 0)
            return fail ("not a TensorFlow Lite model (no TFL3 mark)"), nullptr;
        // An offset counts from the place where it is stored. This one is stored at byte 0, so its
        // value is also the root table's position in the file; 0 means the check failed.
        const auto o = verifier.VerifyOffset ((size_t) 0);
        if (o == 0)
            return fail ("the root table lies outside the file"), nullptr;
        return start (reinterpret_cast<const Table*> (bytes + o), "model");
    }

    // A table field: null when absent or broken (then with a reason).
    const Table* table (const Table* t, int s, const char* what)
    {
        // The check also passes when the field is absent, and GetPointer then gives null. Null
        // alone therefore does not mean failure; callers have to ask failed() to tell the two
        // apart.
        if (! t->VerifyOffset (verifier, slot (s)))
            return fail (std::string ("the ") + what + " lies outside the file"), nullptr;
        const auto* child = t->GetPointer<const Table*> (slot (s));
        return child != nullptr ? start (child, what) : nullptr;
    }

    // Reads field s of the table as a T. An absent field gives the fallback and counts as success;
    // false means only that the field does not fit in the file. T must have the width the file
    // format gives the field, as the bytes are read as that type.
    template <typename T>
    bool scalar (const Table* t, int s, T fallback, T& out, const char* what)
    {
        if (! t->VerifyField<T> (verifier, slot (s), sizeof (T)))
            return fail (std::string ("the ") + what + " lies outside the file");
        out = t->GetField<T> (slot (s), fallback);
        return true;
    }

    // A vector of scalars; null when absent or broken (broken sets the reason).
    template <typename T>
    const flatbuffers::Vector<T>* vector (const Table* t, int s, const char* what)
    {
        if (! t->VerifyOffset (verifier, slot (s)))
            return fail (std::string ("the ") + what + " lies outside the file"), nullptr;
        const auto* v = t->GetPointer<const flatbuffers::Vector<T>*> (slot (s));
        // This covers the length and the elements' own bytes. For a vector of tables those bytes
        // are just offsets, and where they lead is checked one by one in element().
        if (v != nullptr && ! verifier.VerifyVector (v))
            return fail (std::string ("the ") + what + " runs past the end of the file"), nullptr;
        return v;
    }

    using Tables = flatbuffers::Vector<flatbuffers::Offset<Table>>;

    // Element i of a verified vector of tables.
    const Table* element (const Tables* v, flatbuffers::uoffset_t i, const char* what)
    {
        // VerifyOffset wants a position in the file, so the address of the i-th 4-byte offset is
        // turned into one: with the data at byte 100, element 3 has its offset at byte 112. The
        // caller keeps i below the vector's size.
        const auto at = (size_t) (reinterpret_cast<const uint8_t*> (v->Data()) - bytes) + (size_t) i * 4;
        // The test for an empty name comes first because strchr also finds the closing zero of
        // "aeiou", which would give an empty name "an".
        if (verifier.VerifyOffset (at) == 0)
            return fail (std::string (what[0] != 0 && std::strchr ("aeiou", what[0]) != nullptr ? "an " : "a ") + what + " lies outside the file"), nullptr;
        const auto* child = v->Get (i);
        return child != nullptr ? start (child, what) : nullptr;
    }

    // An absent string is read as an empty one and is no failure. The text is copied, so it does
    // not depend on the file's bytes afterwards.
    bool string (const Table* t, int s, std::string& out, const char* what)
    {
        if (! t->VerifyOffset (verifier, slot (s)))
            return fail (std::string ("the ") + what + " lies outside the file");
        const auto* str = t->GetPointer<const flatbuffers::String*> (slot (s));
        if (str != nullptr && ! verifier.VerifyString (str))
            return fail (std::string ("the ") + what + " runs past the end of the file");
        out = str != nullptr ? std::string (str->c_str(), str->size()) : std::string();
        return true;
    }

    // True once a reason has been recorded. The callers use it after table() and vector(), whose
    // null can also mean an absent field.
    bool failed() const { return ! error.empty(); }

private:
    static flatbuffers::Verifier::Options options()
    {
        flatbuffers::Verifier::Options o;
        // max_tables limits how many tables are visited in total, counting a table again each time
        // it is reached, so a file that points to one table many times still comes to an end.
        o.max_depth = 16;
        o.max_tables = 1u << 20;
        return o;
    }

    // Every table passes through here before a field of it is read, since the field checks look
    // into the vtable that is verified here.
    const Table* start (const Table* t, const char* what)
    {
        if (! t->VerifyTableStart (verifier))
            return fail (std::string ("the ") + what + " table is damaged"), nullptr;
        // Closes the table at once, which takes the verifier's depth back down. The tables are
        // visited one after another rather than nested; without this call the depth would grow
        // with each and the seventeenth table would be refused.
        verifier.EndTable();
        return t;
    }

    const uint8_t* bytes;
    size_t size;
    flatbuffers::Verifier verifier;
    std::string& error;
};

// One operator as the file gives it, before any check of its inputs and outputs. The options
// pointer leads into the file's bytes and holds only while they do; what the finished operator
// needs is read out of it during check().
struct RawOperator
{
    int32_t code = -1;
    std::string custom;
    std::vector<int32_t> inputs, outputs;
    const Table* options = nullptr;
    std::vector<uint8_t> customOptions;
};

// Fills the model in a single pass over the file. Operators are checked in file order against what
// is known up to then, so the file has to list them in the order they run.
class Builder
{
public:
    Builder (Reader& r, Model& m) : rd (r), model (m) {}

    // The order of the steps matters. Tensors look up their data in the buffers, the graph ends
    // need the tensors, and the input must be marked as defined before the first operator is
    // checked. finish() looks at the whole graph and so comes last.
    bool run (const Table* root)
    {
        // With 0 as the fallback, a file that states no version fails the comparison with 3 below.
        uint32_t version = 0;
        if (! rd.scalar<uint32_t> (root, 0, 0, version, "version"))
            return false;
        if (version != 3)
            return rd.fail ("schema version " + std::to_string (version) + " (3 is read)");
        if (! readCodes (root) || ! readBuffers (root))
            return false;
        const auto* graphs = rd.vector<flatbuffers::Offset<Table>> (root, 2, "subgraph list");
        if (rd.failed())
            return false;
        if (graphs == nullptr || graphs->size() != 1)
            return rd.fail ("the model must hold exactly one subgraph");
        const auto* graph = rd.element (graphs, 0, "subgraph");
        if (graph == nullptr)
            return rd.fail ("the subgraph is missing");
        return readTensors (graph) && readGraphEnds (graph) && readOperators (graph) && finish();
    }

private:
    Reader& rd;
    Model& model;
    // codes and customCodes run in parallel: an operator's code index selects the same entry in
    // both.
    std::vector<int32_t> codes;
    std::vector<std::string> customCodes;
    // Start and length of each buffer inside the file's bytes, not copies. A buffer without data
    // is a null pointer and length 0.
    std::vector<std::pair<const uint8_t*, size_t>> buffers;
    // For each tensor, whether its value exists at the current point of the pass: constants with
    // data, the graph's input, and the outputs of operators already checked.
    std::vector<bool> defined;
    std::vector<int> readers;   // of each tensor: how many operators read it
    size_t cost = 0;            // bytes, counted against maxModelBytes

    // Counts `bytes` more against the bound; false (with the reason in `why`) past it.
    bool spend (double bytes, std::string& why)
    {
        // Compared as doubles, before anything is added, so an enormous estimate cannot wrap
        // around in size_t. A refused amount is not counted: with 100 MB spent, a request for 70
        // MB fails and cost stays at 100 MB, never above the bound.
        if (bytes > (double) maxModelBytes || (double) cost + bytes > (double) maxModelBytes)
            return why = "the model needs more than " + std::to_string (maxModelBytes >> 20) + " MB to run", false;
        cost += (size_t) bytes;
        return true;
    }

    // For use outside operator checks, where nobody adds an operator's label to the reason: it
    // goes straight to the reader.
    bool spend (double bytes)
    {
        std::string why;
        return spend (bytes, why) || rd.fail (why);
    }

    bool readCodes (const Table* root)
    {
        const auto* list = rd.vector<flatbuffers::Offset<Table>> (root, 1, "operator code list");
        if (rd.failed())
            return false;
        if (list == nullptr || list->size() == 0 || list->size() > maxCodes)
            return rd.fail ("the operator code list is missing or too long");
        for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i)
        {
            const auto* t = rd.element (list, i, "operator code");
            if (t == nullptr)
                return rd.fail ("operator code " + std::to_string (i) + " is missing");
            // The code can stand in two fields, an 8-bit one in slot 0 and a 32-bit one in slot 3.
            // An absent field reads as 0, so the larger value is the code: 3 and absent give 3,
            // and 117 in both gives 117.
            int8_t old = 0;
            int32_t code = 0;
            std::string custom;
            if (! rd.scalar<int8_t> (t, 0, 0, old, "operator code") || ! rd.scalar<int32_t> (t, 3, 0, code, "operator code")
                || ! rd.string (t, 1, custom, "custom operator name"))
                return false;
            codes.push_back (std::max ((int32_t) old, code));
            customCodes.push_back (custom);
        }
        return true;
    }

    bool readBuffers (const Table* root)
    {
        const auto* list = rd.vector<flatbuffers::Offset<Table>> (root, 4, "buffer list");
        if (rd.failed())
            return false;
        // One more than the tensors may number, which leaves room for buffer 0, the one
        // readTensors takes to mean "no data".
        if (list == nullptr || list->size() > maxTensors + 1)
            return rd.fail ("the buffer list is missing or too long");
        for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i)
        {
            const auto* t = rd.element (list, i, "buffer");
            if (t == nullptr)
            {
                if (rd.failed())
                    return false;
                buffers.emplace_back (nullptr, 0);
                continue;
            }
            const auto* data = rd.vector<uint8_t> (t, 0, "buffer data");
            if (rd.failed())
                return false;
            // Only the place of the data is noted. Several tensors may name the same buffer; each
            // unpacks its own copy later and pays for it from the budget.
            buffers.emplace_back (data != nullptr ? data->data() : nullptr, data != nullptr ? (size_t) data->size() : 0);
        }
        return true;
    }

    bool readTensors (const Table* graph)
    {
        const auto* list = rd.vector<flatbuffers::Offset<Table>> (graph, 0, "tensor list");
        if (rd.failed())
            return false;
        if (list == nullptr || list->size() == 0 || list->size() > maxTensors)
            return rd.fail ("the tensor list is missing or too long");
        // The one time this list gets its size. It must not grow later in the pass, because the
        // operator checks hold pointers and references to its elements.
        model.tensors.resize (list->size());
        defined.assign (list->size(), false);
        readers.assign (list->size(), 0);
        for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i)
        {
            const auto* t = rd.element (list, i, "tensor");
            if (t == nullptr)
                return rd.fail ("tensor " + std::to_string (i) + " is missing");
            auto& tensor = model.tensors[i];
            const auto* shape = rd.vector<int32_t> (t, 0, "tensor shape");
            int8_t type = 0;
            uint32_t buffer = 0;
            uint8_t variable = 0;
            if (rd.failed() || ! rd.scalar<int8_t> (t, 1, 0, type, "tensor type") || ! rd.scalar<uint32_t> (t, 2, 0, buffer, "tensor buffer")
                || ! rd.string (t, 3, tensor.name, "tensor name") || ! rd.scalar<uint8_t> (t, 5, 0, variable, "tensor flag"))
                return false;
            const auto label = "tensor " + std::to_string (i) + (tensor.name.empty() ? "" : " (" + tensor.name + ")");
            // A shape without sizes is refused too, so the rest of the builder can rely on at
            // least one size per tensor.
            if (shape == nullptr || shape->size() == 0 || shape->size() > 4)
                return rd.fail (label + ": its shape must have 1 to 4 sizes");
            for (auto d : *shape)
            {
                // This also turns away sizes left open as -1. With every size at most 4096 and no
                // more than four of them, the product below is at most 2^48 and fits a 64-bit
                // size_t.
                if (d < 1 || d > maxDim)
                    return rd.fail (label + ": a size of " + std::to_string (d));
                tensor.shape.push_back (d);
            }
            if (tensor.elements() > maxElements)
                return rd.fail (label + ": too large");
            if (variable != 0)
                return rd.fail (label + ": a variable tensor");
            // The presence of a quantisation table is not enough to refuse a tensor; only a scale
            // with entries in it is.
            if (const auto* q = rd.table (t, 4, "quantisation"))
            {
                const auto* scale = rd.vector<float> (q, 0, "quantisation scale");
                if (rd.failed())
                    return false;
                if (scale != nullptr && scale->size() > 0)
                    return rd.fail (label + ": a quantised tensor");
            }
            if (rd.failed())
                return false;
            if (type != typeFloat32 && type != typeFloat16 && type != typeInt32)
                return rd.fail (label + ": " + typeName (type) + " tensors are not supported");
            if (buffer >= buffers.size())
                return rd.fail (label + ": its buffer " + std::to_string (buffer) + " does not exist");
            const auto [data, bytes] = buffers[buffer];
            // No data means that an operator has to compute the tensor, or that it is the graph's
            // input. It stays undefined here. Requiring 32-bit floats at this point lets later
            // checks treat every tensor that is not constant as a float one.
            if (buffer == 0 || bytes == 0)
            {
                if (type != typeFloat32)
                    return rd.fail (label + ": a computed tensor must hold 32-bit floats");
                continue;
            }
            // The data must match the shape exactly, as the copies below take their length from
            // one or the other. A 16-bit float tensor of [1,3,3,8] has 72 elements and needs 144
            // bytes.
            const size_t width = type == typeFloat16 ? 2 : 4;
            if (bytes != tensor.elements() * width)
                return rd.fail (label + ": " + std::to_string (bytes) + " bytes of data for the shape " + shapeText (tensor.shape));
            // Paid before the memory is taken. Halves also cost four bytes an element, since they
            // are stored widened.
            if (! spend (4.0 * (double) tensor.elements()))
                return false;
            tensor.constant = true;
            tensor.integer = type == typeInt32;
            defined[i] = true;
            if (type == typeInt32)
            {
                tensor.ints.resize (tensor.elements());
                std::memcpy (tensor.ints.data(), data, bytes);
            }
            else if (type == typeFloat32)
            {
                tensor.values.resize (tensor.elements());
                std::memcpy (tensor.values.data(), data, bytes);
            }
            else
            {
                // Kept as halves until a DEQUANTIZE widens them; ints stands in meanwhile.
                tensor.values.resize (tensor.elements());
                for (size_t k = 0; k < tensor.values.size(); ++k)
                {
                    uint16_t h;
                    std::memcpy (&h, data + 2 * k, 2);
                    tensor.values[k] = halfToFloat (h);
                }
                // The values are already widened at this point; it is the entry in this list that
                // stops operators from using them directly. isHalf() looks it up.
                halves.push_back ((int32_t) i);
            }
        }
        return true;
    }

    std::vector<int32_t> halves;   // FLOAT16 constants, usable only through a DEQUANTIZE

    bool isHalf (int32_t t) const { return std::find (halves.begin(), halves.end(), t) != halves.end(); }

    // Settles the model's input, output and picture size. Shapes are [1,H,W,C], so index 1 is the
    // height and index 2 the width.
    bool readGraphEnds (const Table* graph)
    {
        const auto* inputs = rd.vector<int32_t> (graph, 1, "graph inputs");
        const auto* outputs = rd.vector<int32_t> (graph, 2, "graph outputs");
        if (rd.failed())
            return false;
        if (inputs == nullptr || inputs->size() != 1 || outputs == nullptr || outputs->size() != 1)
            return rd.fail ("the graph must have one input and one output");
        const int32_t in = inputs->Get (0), out = outputs->Get (0);
        if (in < 0 || (size_t) in >= model.tensors.size() || out < 0 || (size_t) out >= model.tensors.size() || in == out)
            return rd.fail ("the graph's input or output is not a tensor of it");
        const auto& ti = model.tensors[(size_t) in];
        const auto& to = model.tensors[(size_t) out];
        // The element type needs no test of its own: a tensor that is not constant has already
        // been required to hold 32-bit floats.
        if (ti.constant || ti.shape.size() != 4 || ti.shape[0] != 1 || ti.shape[3] != 3)
            return rd.fail ("the input must be one RGB picture [1,H,W,3], not " + shapeText (ti.shape));
        if (ti.shape[1] < 16 || ti.shape[2] < 16 || ti.shape[1] > 1024 || ti.shape[2] > 1024)
            return rd.fail ("the input picture of " + shapeText (ti.shape) + " is outside 16 to 1024 pixels a side");
        if (to.constant || to.shape != std::vector<int32_t> { 1, ti.shape[1], ti.shape[2], 1 })
            return rd.fail ("the output must be one mask at the input's size, not " + shapeText (to.shape));
        model.input = in;
        model.output = out;
        model.height = ti.shape[1];
        model.width = ti.shape[2];
        // The caller supplies the input, so it counts as defined before any operator runs. Without
        // this the first operator to read it would be refused as reading something "computed later
        // or never".
        defined[(size_t) in] = true;
        model.tensors[(size_t) in].used = true;
        return true;
    }

    bool readOperators (const Table* graph)
    {
        const auto* list = rd.vector<flatbuffers::Offset<Table>> (graph, 3, "operator list");
        if (rd.failed())
            return false;
        if (list == nullptr || list->size() == 0 || list->size() > maxOperators)
            return rd.fail ("the operator list is missing or too long");
        for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i)
        {
            const auto* t = rd.element (list, i, "operator");
            if (t == nullptr)
                return rd.fail ("operator " + std::to_string (i) + " is missing");
            RawOperator raw;
            uint32_t index = 0;
            if (! rd.scalar<uint32_t> (t, 0, 0, index, "operator code index"))
                return false;
            // Checked before the lookup, since the index comes from the file and selects from both
            // code lists.
            if (index >= codes.size())
                return rd.fail ("operator " + std::to_string (i) + ": no operator code " + std::to_string (index));
            raw.code = codes[index];
            raw.custom = customCodes[index];
            const auto* ins = rd.vector<int32_t> (t, 1, "operator inputs");
            const auto* outs = rd.vector<int32_t> (t, 2, "operator outputs");
            if (rd.failed())
                return false;
            if (ins != nullptr)
                raw.inputs.assign (ins->begin(), ins->end());
            if (outs != nullptr)
                raw.outputs.assign (outs->begin(), outs->end());
            // Which slot means what depends on the operator code, so the table is kept as it is
            // and check() reads the fields. A missing table is allowed and gives each field its
            // fallback.
            raw.options = rd.table (t, 4, "operator options");
            const auto* custom = rd.vector<uint8_t> (t, 5, "custom options");
            if (rd.failed())
                return false;
            if (custom != nullptr)
                raw.customOptions.assign (custom->begin(), custom->end());
            if (! add (raw, (int) i))
                return false;
        }
        return true;
    }

    // --- operator checks --------------------------------------------------------------

    const Tensor* tensorAt (int32_t index) const
    {
        // Null for an index outside the list, including the -1 that stands for an omitted optional
        // input.
        return index >= 0 && (size_t) index < model.tensors.size() ? &model.tensors[(size_t) index] : nullptr;
    }

    // A computed or constant float tensor that exists when the operator runs.
    bool usable (int32_t index, std::string& why) const
    {
        const auto* t = tensorAt (index);
        if (t == nullptr)
            return why = "input " + std::to_string (index) + " is not a tensor", false;
        // This enforces the run order: an operator can read only constants, the graph's input and
        // results of earlier operators, which rules out cycles as well.
        if (! defined[(size_t) index])
            return why = "input " + std::to_string (index) + " is computed later or never", false;
        if (t->integer || isHalf (index))
            return why = "input " + std::to_string (index) + " is not a 32-bit float tensor", false;
        return true;
    }

    // Turns the fused activation into the range the result is clamped to; infinities mean no
    // clamp. False with an empty `why` is possible when the field itself was broken: the reason is
    // then with the reader. geometry() works the same way.
    bool activation (const Table* options, int s, Operator& op, std::string& why)
    {
        int8_t fused = 0;
        if (options != nullptr && ! rd.scalar<int8_t> (options, s, 0, fused, "fused activation"))
            return false;
        switch (fused)
        {
            case 0: op.outMin = -inf; op.outMax = inf; return true;
            case 1: op.outMin = 0.0f; op.outMax = inf; return true;
            case 2: op.outMin = -1.0f; op.outMax = 1.0f; return true;
            case 3: op.outMin = 0.0f; op.outMax = 6.0f; return true;
            default: return why = "fused activation " + std::to_string (fused) + " is not supported", false;
        }
    }

    // Reads the padding and the strides. The stride across the width is in strideSlot, the one
    // down the height in the slot after it. Without options the result is "same" padding with
    // strides of 1.
    bool geometry (const Table* options, int paddingSlot, int strideSlot, Operator& op, std::string& why, int32_t strideLimit = maxStride)
    {
        int8_t padding = 0;
        int32_t sw = 1, sh = 1;
        if (options != nullptr
            && (! rd.scalar<int8_t> (options, paddingSlot, 0, padding, "padding") || ! rd.scalar<int32_t> (options, strideSlot, 1, sw, "stride")
                || ! rd.scalar<int32_t> (options, strideSlot + 1, 1, sh, "stride")))
            return false;
        if (padding != 0 && padding != 1)
            return why = "padding " + std::to_string (padding), false;
        if (sw < 1 || sh < 1 || sw > strideLimit || sh > strideLimit)
            return why = "a stride of " + std::to_string (sw) + " x " + std::to_string (sh), false;
        op.padding = padding == 0 ? Padding::same : Padding::valid;
        op.strideW = sw;
        op.strideH = sh;
        return true;
    }

    // The output size along one side. With 256 pixels, a kernel of 3 and a stride of 2, "same"
    // gives (256 + 1) / 2 = 128 and "valid" gives (256 - 3) / 2 + 1 = 127. A dilation of 2
    // stretches the kernel's reach to 5, and "valid" gives 126. A window that does not fit gives
    // 0, which no accepted tensor shape can equal, so the comparison of shapes then refuses it.
    static int32_t windowed (int32_t in, int32_t kernel, int32_t stride, int32_t dilation, Padding padding)
    {
        const int32_t reach = (kernel - 1) * dilation + 1;
        if (padding == Padding::same)
            return (in + stride - 1) / stride;
        return in >= reach ? (in - reach) / stride + 1 : 0;
    }

    // Besides four sizes this demands a batch of one; the size checks for pictures leave the batch
    // out of account on the strength of it.
    bool is4d (const Tensor& t) const { return t.shape.size() == 4 && t.shape[0] == 1; }

    std::string label;                 // of the operator being checked: "operator 12 (CONV_2D)"
    std::vector<std::string> labels;   // of each operator appended

    bool add (const RawOperator& raw, int index)
    {
        std::string why;
        Operator op;
        label = "operator " + std::to_string (index) + " ("
                + (raw.code == codeCustom ? "custom operator " + raw.custom : codeName (raw.code)) + ")";
        // A failed check leaves its reason in one of two places. If the file was damaged the
        // reader already has it and it stands as it is; otherwise it is in `why` and gets the
        // operator's label in front.
        if (! check (raw, op, why))
        {
            if (rd.failed())
                return false;
            return rd.fail (label + ": " + why);
        }
        return true;
    }

    // Checks one operator and appends it (a DEQUANTIZE widens its constant instead).
    bool check (const RawOperator& raw, Operator& op, std::string& why)
    {
        if (raw.outputs.size() != 1)
            return why = "it must have one output", false;
        const int32_t out = raw.outputs[0];
        const auto* outT = tensorAt (out);
        if (outT == nullptr)
            return why = "its output is not a tensor", false;
        // Each tensor is written once. This also protects the graph's input and the constants, all
        // of which are marked as defined before the operators are read.
        if (defined[(size_t) out] || outT->constant)
            return why = "its output is already given", false;
        for (auto in : raw.inputs)
            if (in == out)
                return why = "it reads its own output", false;

        // Accepts from n - optional to n inputs: needInputs (3, 1) lets 2 or 3 through. The cases
        // call it before they index raw.inputs.
        const auto needInputs = [&] (size_t n, size_t optional = 0)
        {
            if (raw.inputs.size() < n - optional || raw.inputs.size() > n)
                return why = "it has " + std::to_string (raw.inputs.size()) + " inputs", false;
            return true;
        };

        // The widening is done here, once, and no operator is appended. From then on the output is
        // an ordinary float constant, so weights stored as halves satisfy the tests for constant
        // weights further down.
        if (raw.code == codeDequantize)
        {
            if (! needInputs (1))
                return false;
            const int32_t in = raw.inputs[0];
            const auto* t = tensorAt (in);
            if (t == nullptr || ! isHalf (in))
                return why = "it widens only 16-bit float constants", false;
            if (t->shape != outT->shape)
                return why = "its output's shape " + shapeText (outT->shape) + " is not its input's " + shapeText (t->shape), false;
            // Paid a second time, as the output gets its own copy of the values. The half constant
            // stays in place because another DEQUANTIZE may read it too.
            if (! spend (4.0 * (double) t->elements(), why))
                return false;
            auto& o = model.tensors[(size_t) out];
            o.constant = true;
            o.values = t->values;
            defined[(size_t) out] = true;
            return true;
        }

        op.output = out;
        const auto& shapeOut = outT->shape;
        switch (raw.code)
        {
            case codeConv:
            case codeDepthwiseConv:
            {
                const bool depthwise = raw.code == codeDepthwiseConv;
                if (! needInputs (3, 1))
                    return false;
                op.op = depthwise ? Op::depthwiseConv : Op::conv;
                // The two kinds lay out their options differently: the depthwise one has an extra
                // field in slot 3, which moves the activation to slot 4 and the dilations to 5 and
                // 6. That field is not read, as the shapes already give the channel multiplier.
                if (! geometry (raw.options, 0, 1, op, why) || ! activation (raw.options, depthwise ? 4 : 3, op, why))
                    return false;
                int32_t dw = 1, dh = 1;
                if (raw.options != nullptr
                    && (! rd.scalar<int32_t> (raw.options, depthwise ? 5 : 4, 1, dw, "dilation")
                        || ! rd.scalar<int32_t> (raw.options, depthwise ? 6 : 5, 1, dh, "dilation")))
                    return false;
                if (dw < 1 || dh < 1 || dw > maxStride || dh > maxStride)
                    return why = "a dilation of " + std::to_string (dw) + " x " + std::to_string (dh), false;
                op.dilationW = dw;
                op.dilationH = dh;
                if (! usable (raw.inputs[0], why) || ! usable (raw.inputs[1], why))
                    return false;
                const auto& x = *tensorAt (raw.inputs[0]);
                const auto& w = *tensorAt (raw.inputs[1]);
                if (! is4d (x) || w.shape.size() != 4 || ! w.constant)
                    return why = "its data must be [1,H,W,C] and its weights constant [O,kh,kw,I]", false;
                const int32_t kh = w.shape[1], kw = w.shape[2];
                if (kh > maxKernel || kw > maxKernel)
                    return why = "a kernel of " + std::to_string (kh) + " x " + std::to_string (kw), false;
                const int32_t channels = depthwise ? w.shape[3] : w.shape[0];
                // Depthwise weights are [1,kh,kw,channels], and the channels must be a multiple of
                // the data's: 32 over 16 means two outputs per input channel. A plain
                // convolution's weights must span all the data's channels, so grouped convolutions
                // are refused.
                if (depthwise ? (w.shape[0] != 1 || channels % x.shape[3] != 0) : w.shape[3] != x.shape[3])
                    return why = "its weights " + shapeText (w.shape) + " do not fit its data " + shapeText (x.shape), false;
                if (! bias (raw, 2, channels, why))
                    return false;
                // The output's shape is worked out anew and must equal the one in the file. Height
                // goes with kh, strideH and dh, width with kw, strideW and dw.
                const std::vector<int32_t> expect { 1, windowed (x.shape[1], kh, op.strideH, dh, op.padding),
                                                    windowed (x.shape[2], kw, op.strideW, dw, op.padding), channels };
                if (shapeOut != expect)
                    return why = "its output " + shapeText (shapeOut) + " should be " + shapeText (expect), false;
                break;
            }
            case codeAveragePool:
            {
                if (! needInputs (1) || ! usable (raw.inputs[0], why))
                    return false;
                op.op = Op::averagePool;
                // A pooling over the whole picture may step by its size.
                if (! geometry (raw.options, 0, 1, op, why, maxDim) || ! activation (raw.options, 5, op, why))
                    return false;
                int32_t fw = 1, fh = 1;
                if (raw.options != nullptr
                    && (! rd.scalar<int32_t> (raw.options, 3, 1, fw, "filter size") || ! rd.scalar<int32_t> (raw.options, 4, 1, fh, "filter size")))
                    return false;
                const auto& x = *tensorAt (raw.inputs[0]);
                // The window may not exceed the picture, even with "same" padding, where a larger
                // one would still give a valid output size.
                if (! is4d (x) || fw < 1 || fh < 1 || fw > x.shape[2] || fh > x.shape[1])
                    return why = "a pooling of " + std::to_string (fw) + " x " + std::to_string (fh) + " over " + shapeText (x.shape), false;
                op.filterW = fw;
                op.filterH = fh;
                const std::vector<int32_t> expect { 1, windowed (x.shape[1], fh, op.strideH, 1, op.padding),
                                                    windowed (x.shape[2], fw, op.strideW, 1, op.padding), x.shape[3] };
                if (shapeOut != expect)
                    return why = "its output " + shapeText (shapeOut) + " should be " + shapeText (expect), false;
                break;
            }
            case codeMean:
            {
                if (! needInputs (2) || ! usable (raw.inputs[0], why))
                    return false;
                op.op = Op::globalMean;
                const auto* axes = tensorAt (raw.inputs[1]);
                uint8_t keep = 0;
                if (raw.options != nullptr && ! rd.scalar<uint8_t> (raw.options, 0, 0, keep, "keep_dims"))
                    return false;
                // A copy, so that sorting leaves the model's own constant as it was. Sorting makes
                // [2,1] as good as [1,2]; axes counted from the end, such as -2, are not
                // recognised. A missing or float axes tensor gives an empty list and is refused by
                // the same test.
                auto a = axes != nullptr && axes->integer ? axes->ints : std::vector<int32_t>();
                std::sort (a.begin(), a.end());
                if (a != std::vector<int32_t> { 1, 2 } || keep == 0)
                    return why = "only a mean over height and width that keeps the dimensions is supported", false;
                const auto& x = *tensorAt (raw.inputs[0]);
                if (! is4d (x) || shapeOut != std::vector<int32_t> { 1, 1, 1, x.shape[3] })
                    return why = "its output " + shapeText (shapeOut) + " does not fit its data " + shapeText (x.shape), false;
                op.outMin = -inf;
                op.outMax = inf;
                // Only the data remains an input, since the axes have had their effect in the
                // check. Returning here avoids the common ending, which would put the full list
                // back.
                op.inputs = { raw.inputs[0] };
                return append (std::move (op), why);
            }
            case codeAdd:
            case codeMul:
            {
                if (! needInputs (2) || ! usable (raw.inputs[0], why) || ! usable (raw.inputs[1], why))
                    return false;
                op.op = raw.code == codeAdd ? Op::add : Op::mul;
                if (! activation (raw.options, 0, op, why))
                    return false;
                const auto& a = tensorAt (raw.inputs[0])->shape;
                const auto& b = tensorAt (raw.inputs[1])->shape;
                // Shapes are lined up at their last sizes, and missing leading sizes count as 1.
                // For [1,64,64,16] and [16] the second is padded by three: k = 0 to 2 compare with
                // 1, k = 3 compares 16 with 16, and the result is [1,64,64,16].
                std::vector<int32_t> expect (std::max (a.size(), b.size()), 1);
                for (size_t k = 0; k < expect.size(); ++k)
                {
                    const int32_t da = k < expect.size() - a.size() ? 1 : a[k - (expect.size() - a.size())];
                    const int32_t db = k < expect.size() - b.size() ? 1 : b[k - (expect.size() - b.size())];
                    if (da != db && da != 1 && db != 1)
                        return why = "shapes " + shapeText (a) + " and " + shapeText (b) + " do not broadcast", false;
                    expect[k] = std::max (da, db);
                }
                if (shapeOut != expect)
                    return why = "its output " + shapeText (shapeOut) + " should be " + shapeText (expect), false;
                break;
            }
            case codeRelu:
            case codeLogistic:
            case codeHardSwish:
            {
                if (! needInputs (1) || ! usable (raw.inputs[0], why))
                    return false;
                // These have no fused activation to read, so the operator's output range stays as
                // Operator sets it up.
                op.op = raw.code == codeRelu ? Op::relu : raw.code == codeLogistic ? Op::logistic : Op::hardSwish;
                if (shapeOut != tensorAt (raw.inputs[0])->shape)
                    return why = "its output " + shapeText (shapeOut) + " is not its input's shape", false;
                break;
            }
            case codeResizeBilinear:
            {
                if (! needInputs (2) || ! usable (raw.inputs[0], why))
                    return false;
                op.op = Op::resizeBilinear;
                const auto* size = tensorAt (raw.inputs[1]);
                const auto& x = *tensorAt (raw.inputs[0]);
                // The integer mark is set only on constants, so this also ensures that the new
                // size is known now. The pair is height, then width.
                if (size == nullptr || ! size->integer || size->ints.size() != 2 || ! is4d (x))
                    return why = "its new size must be a constant pair of whole numbers", false;
                uint8_t align = 0, half = 0;
                if (raw.options != nullptr
                    && (! rd.scalar<uint8_t> (raw.options, 2, 0, align, "align_corners") || ! rd.scalar<uint8_t> (raw.options, 3, 0, half, "half_pixel_centers")))
                    return false;
                if (align != 0 && half != 0)
                    return why = "align_corners and half_pixel_centers together", false;
                op.alignCorners = align != 0;
                op.halfPixelCenters = half != 0;
                const std::vector<int32_t> expect { 1, size->ints[0], size->ints[1], x.shape[3] };
                if (size->ints[0] < 1 || size->ints[1] < 1 || shapeOut != expect)
                    return why = "its output " + shapeText (shapeOut) + " should be " + shapeText (expect), false;
                // The size is now fixed by the output's shape, so the operator keeps the picture
                // as its only input.
                op.inputs = { raw.inputs[0] };
                return append (std::move (op), why);
            }
            case codeCustom:
            {
                // A custom operator is known by its name alone. It must list three inputs, but the
                // third may be -1 for no bias, which bias() accepts.
                if (raw.custom != "Convolution2DTransposeBias")
                    return why = "not supported", false;
                if (! needInputs (3) || ! usable (raw.inputs[0], why) || ! usable (raw.inputs[1], why))
                    return false;
                op.op = Op::transposeConv;
                if (raw.customOptions.size() != 12)
                    return why = "its options are " + std::to_string (raw.customOptions.size()) + " bytes, not 12", false;
                int32_t o[3];
                // Three 32-bit numbers: the padding, the stride across the width and the one down
                // the height. The padding is numbered differently from the builtin operators: 1 is
                // "same" and 2 "valid" here, against 0 and 1 in geometry().
                std::memcpy (o, raw.customOptions.data(), 12);
                if ((o[0] != 1 && o[0] != 2) || o[1] < 1 || o[2] < 1 || o[1] > maxStride || o[2] > maxStride)
                    return why = "padding " + std::to_string (o[0]) + ", strides " + std::to_string (o[1]) + " x " + std::to_string (o[2]), false;
                op.padding = o[0] == 1 ? Padding::same : Padding::valid;
                op.strideW = o[1];
                op.strideH = o[2];
                op.outMin = -inf;
                op.outMax = inf;
                const auto& x = *tensorAt (raw.inputs[0]);
                const auto& w = *tensorAt (raw.inputs[1]);
                if (! is4d (x) || w.shape.size() != 4 || ! w.constant || w.shape[3] != x.shape[3]
                    || w.shape[1] > maxKernel || w.shape[2] > maxKernel)
                    return why = "its weights " + shapeText (w.shape) + " do not fit its data " + shapeText (x.shape), false;
                if (! bias (raw, 2, w.shape[0], why))
                    return false;
                // The reverse of windowed(). For 64 pixels and a stride of 2, "same" gives 128;
                // "valid" gives 63 x 2 + k, which is 128 for a kernel of 2 and 129 for a kernel of
                // 3.
                const auto grown = [&] (int32_t in, int32_t k, int32_t s)
                { return op.padding == Padding::same ? in * s : (in - 1) * s + k; };
                const std::vector<int32_t> expect { 1, grown (x.shape[1], w.shape[1], op.strideH),
                                                    grown (x.shape[2], w.shape[2], op.strideW), w.shape[0] };
                if (shapeOut != expect)
                    return why = "its output " + shapeText (shapeOut) + " should be " + shapeText (expect), false;
                break;
            }
            default:
                return why = "not supported", false;
        }
        // The inputs are kept in the file's order, including a -1 for an omitted bias, so whoever
        // walks the list must expect a negative index.
        op.inputs = raw.inputs;
        return append (std::move (op), why);
    }

    // The optional bias at input `at`: a constant of `channels` floats, or absent (-1).
    bool bias (const RawOperator& raw, size_t at, int32_t channels, std::string& why)
    {
        if (raw.inputs.size() <= at || raw.inputs[at] < 0)
            return true;
        if (! usable (raw.inputs[at], why))
            return false;
        const auto& b = *tensorAt (raw.inputs[at]);
        if (! b.constant || b.shape != std::vector<int32_t> { channels })
            return why = "its bias " + shapeText (b.shape) + " is not a constant of " + std::to_string (channels), false;
        return true;
    }

    // What XNNPACK builds for an operator, in bytes, estimated from its shapes: the picture
    // it computes; the weights packed in its own layout (output channels rounded up to the
    // widest block a processor packs, 64); for a windowed operator a table of pointers, one
    // per output pixel and window position.
    double runtimeBytes (const Operator& op) const
    {
        // Worked out in doubles, so that large shapes cannot wrap around before spend() compares
        // the sum with the bound.
        const auto& y = model.tensors[(size_t) op.output].shape;
        const double outputs = (double) model.tensors[(size_t) op.output].elements();
        const double pixels = y.size() == 4 ? (double) y[1] * (double) y[2] : outputs;
        double bytes = 4.0 * outputs;
        // The added 1 is room for a bias per channel. A convolution with 24 outputs, a 3 x 3
        // kernel and 16 input channels counts as 4 x 64 x (144 + 1) = 37120 bytes.
        const auto packed = [] (double channels, double perChannel) { return 4.0 * (std::ceil (channels / 64.0) * 64.0) * (perChannel + 1.0); };
        switch (op.op)
        {
            case Op::conv:
            case Op::depthwiseConv:
            case Op::transposeConv:
            {
                const auto& w = model.tensors[(size_t) op.inputs[1]].shape;
                const double window = (double) w[1] * (double) w[2];
                if (op.op == Op::depthwiseConv)
                    bytes += packed (w[3], window);
                else
                    bytes += packed (w[0], window * w[3]);
                // Eight bytes for each pointer: an output of 128 x 128 under a 3 x 3 kernel comes
                // to 128 x 128 x 9 x 8 = 1179648 bytes.
                bytes += 8.0 * pixels * window;
                break;
            }
            case Op::averagePool:
                bytes += 8.0 * pixels * (double) op.filterW * (double) op.filterH;
                break;
            case Op::resizeBilinear:
                bytes += 40.0 * pixels;   // four pointers and two weights a pixel
                break;
            case Op::add: case Op::mul: case Op::relu: case Op::logistic: case Op::hardSwish: case Op::globalMean:
                break;
        }
        return bytes;
    }

    // The last step for every operator that passes its checks. The budget is asked first, so a
    // refusal leaves the tensors, the reader counts and the operator list as they were.
    bool append (Operator&& op, std::string& why)
    {
        auto& out = model.tensors[(size_t) op.output];
        if (! spend (runtimeBytes (op), why))
            return false;
        for (auto in : op.inputs)
            if (in >= 0)
            {
                model.tensors[(size_t) in].used = true;
                // An operator that reads the same tensor twice counts twice, which does not
                // matter: finish() only asks whether the count is zero.
                ++readers[(size_t) in];
            }
        out.used = true;
        // From here on later operators may read the result, and none may write it again.
        defined[(size_t) op.output] = true;
        model.operators.push_back (std::move (op));
        // Appended together with the operator so that labels[n] names operators[n]. The positions
        // can differ from those in the file, where each DEQUANTIZE takes a place too.
        labels.push_back (label);
        return true;
    }

    bool finish()
    {
        // Being defined is not enough: a DEQUANTIZE could have turned the output into a constant,
        // which no operator computes.
        if (! defined[(size_t) model.output] || model.tensors[(size_t) model.output].constant)
            return rd.fail ("no operator computes the output");
        if (model.operators.empty() || model.operators.back().output != model.output)
            return rd.fail ("the output is not the last operator's");
        // XNNPACK cannot plan a picture nothing reads (it stops the process setting the
        // graph up), nor a graph that ignores its input.
        if (readers[(size_t) model.input] == 0)
            return rd.fail ("no operator reads the input");
        // The output is exempt, as the caller reads it. Constants nobody uses are let through;
        // only computed results are examined.
        for (size_t n = 0; n < model.operators.size(); ++n)
        {
            const auto& op = model.operators[n];
            if (op.output != model.output && readers[(size_t) op.output] == 0)
                return rd.fail (labels[n] + ": nothing reads its result");
        }
        return true;
    }
};
}

// Reads a whole model or none. True means the model is filled; on false it is empty and the error
// holds a reason. Whatever the model and the error held before is dropped at the start.
bool read (const void* bytes, size_t size, Model& model, std::string& error)
{
    model = {};
    error.clear();
    if (bytes == nullptr || size == 0)
        return error = "the model is empty", false;
    // The reader allocates within maxModelBytes, which a computer may still not have: a
    // failure is a reason like any other, never an exception for the caller.
    try
    {
        // An aligned copy: the file's numbers are then read where they lie.
        std::vector<uint64_t> aligned ((size + 7) / 8, 0);
        // The length is rounded up to whole 8-byte words, so 13 bytes take two. This copy lives
        // only inside the try block: everything the model keeps has to be copied out of it, and
        // the builder's pointers into it end with the block.
        std::memcpy (aligned.data(), bytes, size);
        Reader reader (reinterpret_cast<const uint8_t*> (aligned.data()), size, error);
        const auto* root = reader.root();
        if (root == nullptr)
            return reader.fail ("the model could not be read");
        Builder builder (reader, model);
        if (builder.run (root))
            return true;
        // A fallback, so that a failure never comes back without a reason.
        if (error.empty())
            error = "the model could not be read";
    }
    catch (const std::bad_alloc&)
    {
        error = "not enough memory to read the model";
    }
    catch (const std::exception& e)
    {
        error = std::string ("the model could not be read (") + e.what() + ")";
    }
    catch (...)
    {
        error = "the model could not be read";
    }
    // Reached after a failed build or an exception, when the model may be half filled. A failure
    // at the root table returns earlier, while the model is still empty.
    model = {};
    return false;
}
}
