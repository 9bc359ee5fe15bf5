// The Linux person segmenter: the model file reader on the embedded models and on damaged
// copies of them, the segmenter's tiers and failures, and its masks on photos of people
// and of things without people (fetched by the set-up step into build/deps/photos).
#include <gtest/gtest.h>

#include "camera/linux/PixelBuffer.h"
#include "camera/linux/TfliteModel.h"
#include "camera/linux/XnnSegmenter.h"
#include "support/camera/SegmenterPhotos.h"

#include <flatbuffers/flatbuffers.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace
{
using namespace zvcam;

std::vector<uint8_t> embedded (SegTier tier)
{
    const auto [data, size] = xnnseg::embeddedModel (tier);
    const auto* p = static_cast<const uint8_t*> (data);
    return p != nullptr ? std::vector<uint8_t> (p, p + size) : std::vector<uint8_t>();
}

// Positions inside a sound model file, found the way the file format lays them out
// (the test's own walk; the files it walks are the shipped ones).
struct Layout
{
    const std::vector<uint8_t>& b;

    uint32_t u32 (size_t at) const { uint32_t v; std::memcpy (&v, b.data() + at, 4); return v; }
    uint16_t u16 (size_t at) const { uint16_t v; std::memcpy (&v, b.data() + at, 2); return v; }
    size_t follow (size_t at) const { return at + u32 (at); }
    // The position of a table's field, 0 when absent.
    size_t field (size_t table, int slot) const
    {
        int32_t back;
        std::memcpy (&back, b.data() + table, 4);
        const size_t vtable = (size_t) ((int64_t) table - back);
        const size_t entry = 4 + 2 * (size_t) slot;
        if (entry >= u16 (vtable))
            return 0;
        const auto offset = u16 (vtable + entry);
        return offset != 0 ? table + offset : 0;
    }
    size_t element (size_t vector, size_t i) const { return follow (vector + 4 + 4 * i); }
    size_t root() const { return follow (0); }
    size_t graph() const { return element (follow (field (root(), 2)), 0); }
    size_t operators() const { return follow (field (graph(), 3)); }
    size_t tensors() const { return follow (field (graph(), 0)); }
    size_t codes() const { return follow (field (root(), 1)); }
    size_t buffers() const { return follow (field (root(), 4)); }

    // The first tensor whose data lies in the file.
    size_t constantTensor() const
    {
        const size_t list = tensors();
        for (size_t i = 0; i < u32 (list); ++i)
        {
            const size_t t = element (list, i);
            const size_t bufferField = field (t, 2);
            if (bufferField == 0 || u32 (bufferField) == 0)
                continue;
            const size_t buffer = element (buffers(), u32 (bufferField));
            const size_t data = field (buffer, 0);
            if (data != 0 && u32 (follow (data)) > 0)
                return t;
        }
        return 0;
    }
};

std::string readError (const std::vector<uint8_t>& bytes)
{
    tflite::Model model;
    std::string error;
    const bool ok = tflite::read (bytes.data(), bytes.size(), model, error);
    return ok ? std::string() : (error.empty() ? std::string ("(failed without a reason)") : error);
}

// A small model file written with the flatbuffers builder (no generated code): the
// tables and slots of the TensorFlow Lite format, as few as a graph needs.
struct TinyModel
{
    struct Tensor { std::vector<int32_t> shape; uint32_t buffer = 0; };
    struct Operator { int32_t code = 0; std::vector<int32_t> inputs, outputs; };

    std::vector<int32_t> codes;                         // operator code i is used as index i
    std::vector<std::vector<uint8_t>> buffers { {} };   // buffer 0: no data
    std::vector<Tensor> tensors;
    std::vector<Operator> operators;
    int32_t input = 0, output = 1;

    int32_t addBuffer (size_t floats)
    {
        buffers.emplace_back (floats * 4, (uint8_t) 0);
        return (int32_t) buffers.size() - 1;
    }
    int32_t addTensor (std::vector<int32_t> shape, uint32_t buffer = 0)
    {
        tensors.push_back ({ std::move (shape), buffer });
        return (int32_t) tensors.size() - 1;
    }
    int32_t codeIndex (int32_t code)
    {
        const auto at = std::find (codes.begin(), codes.end(), code);
        if (at != codes.end())
            return (int32_t) (at - codes.begin());
        codes.push_back (code);
        return (int32_t) codes.size() - 1;
    }
    void addOperator (int32_t code, std::vector<int32_t> inputs, int32_t out)
    {
        operators.push_back ({ codeIndex (code), std::move (inputs), { out } });
    }

    // A picture [1,size,size,3] in, one 1x1 CONV_2D to the mask [1,size,size,1] out.
    static TinyModel convolution (int32_t size = 16)
    {
        TinyModel m;
        m.input = m.addTensor ({ 1, size, size, 3 });
        m.output = m.addTensor ({ 1, size, size, 1 });
        const auto weights = m.addTensor ({ 1, 1, 1, 3 }, (uint32_t) m.addBuffer (3));
        m.addOperator (3, { m.input, weights }, m.output);
        return m;
    }

    std::vector<uint8_t> bytes() const
    {
        namespace fb = flatbuffers;
        using Table = fb::Offset<fb::Table>;
        const auto slot = [] (int n) { return (fb::voffset_t) (4 + 2 * n); };
        fb::FlatBufferBuilder b;
        const auto end = [&] (fb::uoffset_t start) { return Table (b.EndTable (start)); };
        std::vector<Table> codeTables, bufferTables, tensorTables, operatorTables;
        for (auto c : codes)
        {
            const auto start = b.StartTable();
            b.AddElement<int8_t> (slot (0), (int8_t) std::min (c, 127), 0);
            b.AddElement<int32_t> (slot (3), c, 0);
            codeTables.push_back (end (start));
        }
        for (const auto& data : buffers)
        {
            const auto vector = data.empty() ? fb::Offset<fb::Vector<uint8_t>>() : b.CreateVector (data);
            const auto start = b.StartTable();
            if (! data.empty())
                b.AddOffset (slot (0), vector);
            bufferTables.push_back (end (start));
        }
        for (const auto& t : tensors)
        {
            const auto shape = b.CreateVector (t.shape);
            const auto start = b.StartTable();
            b.AddOffset (slot (0), shape);
            b.AddElement<uint32_t> (slot (2), t.buffer, 0);
            tensorTables.push_back (end (start));
        }
        for (const auto& op : operators)
        {
            const auto ins = b.CreateVector (op.inputs), outs = b.CreateVector (op.outputs);
            const auto start = b.StartTable();
            b.AddElement<uint32_t> (slot (0), (uint32_t) op.code, 0);
            b.AddOffset (slot (1), ins);
            b.AddOffset (slot (2), outs);
            operatorTables.push_back (end (start));
        }
        const auto tensorList = b.CreateVector (tensorTables);
        const auto inputs = b.CreateVector (std::vector<int32_t> { input });
        const auto outputs = b.CreateVector (std::vector<int32_t> { output });
        const auto operatorList = b.CreateVector (operatorTables);
        auto start = b.StartTable();
        b.AddOffset (slot (0), tensorList);
        b.AddOffset (slot (1), inputs);
        b.AddOffset (slot (2), outputs);
        b.AddOffset (slot (3), operatorList);
        const auto graph = end (start);
        const auto codeList = b.CreateVector (codeTables);
        const auto graphs = b.CreateVector (std::vector<Table> { graph });
        const auto bufferList = b.CreateVector (bufferTables);
        start = b.StartTable();
        b.AddElement<uint32_t> (slot (0), 3, 0);
        b.AddOffset (slot (1), codeList);
        b.AddOffset (slot (2), graphs);
        b.AddOffset (slot (4), bufferList);
        b.Finish (end (start), "TFL3");
        return { b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize() };
    }
};

// What loading a model (read and XNNPACK build, as prepare does) came to in a child
// process, so that a load that stops the process fails the test instead of ending it.
struct ChildLoad
{
    bool exited = false;      // the child returned normally
    int signal = 0;           // else the signal that ended it
    bool built = false;
    std::string reason;       // why it was refused
};

// A `starved` child loads with its address space capped at what it uses and every free
// block of 4 KB or more of its heap taken first: the load's allocations fail (small
// ones, like the words of its reason, still find room).
ChildLoad loadInChild (const std::vector<uint8_t>& bytes, bool starved = false)
{
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
        return {};
    const auto child = ::fork();
    if (child == 0)
    {
        ::close (pipeEnds[0]);
        std::string answer;
        answer.reserve (4096);
        if (starved)
        {
            long pages = 0;
            if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
            {
                if (std::fscanf (statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose (statm);
            }
            rlimit limit {};
            getrlimit (RLIMIT_AS, &limit);
            limit.rlim_cur = (rlim_t) pages * (rlim_t) ::sysconf (_SC_PAGESIZE);
            setrlimit (RLIMIT_AS, &limit);
            for (size_t block : { (size_t) 1 << 20, (size_t) 64 << 10, (size_t) 4 << 10 })
                for (;;)
                {
                    void* volatile taken = std::malloc (block);
                    if (taken == nullptr)
                        break;
                }
        }
        const auto reason = xnnseg::loadReason ({ bytes.data(), bytes.size() });
        answer = reason.isEmpty() ? "built" : "refused:" + reason.toStdString();
        const auto written = ::write (pipeEnds[1], answer.data(), answer.size());
        ::_exit (written == (ssize_t) answer.size() ? 0 : 1);
    }
    ::close (pipeEnds[1]);
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::read (pipeEnds[0], chunk, sizeof (chunk))) > 0;)
        answer.append (chunk, (size_t) n);
    ::close (pipeEnds[0]);
    ChildLoad result;
    int status = 0;
    if (child < 0 || ::waitpid (child, &status, 0) != child)
        return result;
    result.exited = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    result.built = answer == "built";
    if (answer.rfind ("refused:", 0) == 0)
        result.reason = answer.substr (8);
    return result;
}

// A load that ended well: built, or refused with a reason.
void expectLoadEnded (const ChildLoad& load)
{
    EXPECT_TRUE (load.exited) << "the load stopped the process (signal " << load.signal << ")";
    if (load.exited)
    {
        EXPECT_TRUE (load.built || ! load.reason.empty());
    }
}

}

TEST (TfliteModel, ReadsBothEmbeddedModels)
{
    const struct { SegTier tier; int height, width; } cases[] = { { SegTier::fast, 144, 256 }, { SegTier::balanced, 256, 256 } };
    for (const auto& c : cases)
    {
        const auto bytes = embedded (c.tier);
        ASSERT_FALSE (bytes.empty());
        tflite::Model model;
        std::string error;
        ASSERT_TRUE (tflite::read (bytes.data(), bytes.size(), model, error)) << error;
        EXPECT_EQ (model.height, c.height);
        EXPECT_EQ (model.width, c.width);
        // 246 operators, of which 110 DEQUANTIZE are folded into the weights they widen.
        EXPECT_EQ (model.operators.size(), 136u);
        std::map<tflite::Op, int> counts;
        for (const auto& op : model.operators)
            ++counts[op.op];
        EXPECT_EQ (counts[tflite::Op::conv], 43);
        EXPECT_EQ (counts[tflite::Op::depthwiseConv], 11);
        EXPECT_EQ (counts[tflite::Op::transposeConv], 1);
        EXPECT_EQ (counts[tflite::Op::resizeBilinear], 3);
        EXPECT_EQ (counts[tflite::Op::averagePool] + counts[tflite::Op::globalMean], 10);
        // The transposed convolution to the mask's size, then its logistic.
        ASSERT_GE (model.operators.size(), 2u);
        EXPECT_EQ (model.operators.end()[-2].op, tflite::Op::transposeConv);
        EXPECT_EQ (model.operators.back().op, tflite::Op::logistic);
        EXPECT_EQ (model.operators.back().output, model.output);
    }
}

TEST (TfliteModel, RefusesDamagedFilesWithAReason)
{
    const auto good = embedded (SegTier::balanced);
    ASSERT_FALSE (good.empty());
    const Layout at { good };

    using Edit = std::function<void (std::vector<uint8_t>&)>;
    const struct { const char* what; Edit edit; const char* reason; } cases[] = {
        { "empty", [] (auto& b) { b.clear(); }, "empty" },
        { "first 7 bytes", [] (auto& b) { b.resize (7); }, "too short" },
        { "cut at 1000 bytes", [] (auto& b) { b.resize (1000); }, "" },
        { "cut in half", [] (auto& b) { b.resize (b.size() / 2); }, "" },
        { "last byte missing", [] (auto& b) { b.pop_back(); }, "" },
        { "no TFL3 mark", [] (auto& b) { b[4] = 'X'; }, "TFL3" },
        { "root outside", [] (auto& b) { const uint32_t far = 0x7ffffff0u; std::memcpy (b.data(), &far, 4); }, "outside" },
        { "unknown operator", [&] (auto& b)
          {
              // Every CONV_2D becomes a RESHAPE.
              const size_t codes = at.codes();
              for (size_t i = 0; i < at.u32 (codes); ++i)
              {
                  const size_t code = at.element (codes, i);
                  const size_t old = at.field (code, 0), now = at.field (code, 3);
                  const bool conv = (old != 0 && b[old] == 3) || (now != 0 && at.u32 (now) == 3);
                  if (! conv)
                      continue;
                  if (old != 0)
                      b[old] = 22;
                  if (now != 0)
                  {
                      const uint32_t reshape = 22;
                      std::memcpy (b.data() + now, &reshape, 4);
                  }
              }
          }, "RESHAPE" },
        { "tensor of the wrong size", [&] (auto& b)
          {
              const size_t t = at.constantTensor();
              const size_t shape = at.follow (at.field (t, 0));
              const uint32_t first = at.u32 (shape + 4) + 1;
              std::memcpy (b.data() + shape + 4, &first, 4);
          }, "bytes of data for the shape" },
        { "tensor of another type", [&] (auto& b) { b[at.field (at.constantTensor(), 1)] = 9; }, "INT8 tensors are not supported" },
        { "operator list length past the end", [&] (auto& b)
          {
              const uint32_t many = 0x00ffffffu;
              std::memcpy (b.data() + at.operators(), &many, 4);
          }, "past the end" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = good;
        c.edit (bytes);
        const auto error = readError (bytes);
        EXPECT_FALSE (error.empty());
        EXPECT_NE (error.find (c.reason), std::string::npos) << error;
    }

    // Any byte of the operator table flipped: read or refused with a reason, never a crash.
    const size_t operators = at.operators();
    const size_t end = std::min (good.size(), at.element (operators, 2) + 64);
    int refused = 0;
    for (size_t k = operators; k < end; ++k)
    {
        auto bytes = good;
        bytes[k] ^= 0xff;
        const auto error = readError (bytes);
        refused += error.empty() ? 0 : 1;
        EXPECT_NE (error, "(failed without a reason)");
    }
    EXPECT_GT (refused, 0);
}

TEST (PersonSegmenterLinux, TiersPreparingAndFailures)
{
    auto seg = makePersonSegmenter();
    ASSERT_NE (seg, nullptr) << xnnseg::unavailableReason();
    EXPECT_EQ (xnnseg::unavailableReason(), juce::String());
    EXPECT_STREQ (seg->backendName(), "XNNPACK");
    EXPECT_FALSE (seg->supports (SegTier::none));
    EXPECT_TRUE (seg->supports (SegTier::fast));
    EXPECT_TRUE (seg->supports (SegTier::balanced));
    EXPECT_FALSE (seg->supports (SegTier::accurate));

    juce::String error;
    PersonMask mask;
    const auto frame = pixelframes::fromImage (juce::Image (juce::Image::ARGB, 64, 36, true));
    EXPECT_FALSE (seg->segment ({ frame, 0.0 }, mask, error));
    EXPECT_EQ (error, "no frame or model");
    EXPECT_FALSE (seg->prepare (SegTier::accurate, error));

    // Every tier's mask has the frame's size, also when the frame's size changes.
    for (auto tier : { SegTier::fast, SegTier::balanced })
    {
        ASSERT_TRUE (seg->prepare (tier, error)) << error;
        for (auto size : { juce::Point<int> (64, 36), juce::Point<int> (1280, 720), juce::Point<int> (33, 91) })
        {
            PersonMask m;
            juce::String e;
            ASSERT_TRUE (seg->segment ({ pixelframes::fromImage (juce::Image (juce::Image::ARGB, size.x, size.y, true)), 0.0 }, m, e)) << e;
            EXPECT_EQ (m.width, size.x);
            EXPECT_EQ (m.height, size.y);
            EXPECT_EQ (m.alpha.size(), (size_t) size.x * (size_t) size.y);
        }
        error.clear();
        EXPECT_FALSE (seg->segment ({}, mask, error));
        EXPECT_EQ (error, "no frame or model");
    }

    // A model that does not read: prepare fails with the reader's reason, and the
    // segmenter has no model afterwards.
    auto cut = std::make_shared<std::vector<uint8_t>> (embedded (SegTier::fast));
    cut->resize (cut->size() / 3);
    auto damaged = xnnseg::make ([cut] (SegTier t) -> xnnseg::ModelBytes
    {
        return t == SegTier::fast ? xnnseg::ModelBytes { cut->data(), cut->size() } : xnnseg::embeddedModel (t);
    });
    EXPECT_TRUE (damaged->prepare (SegTier::balanced, error)) << error;
    EXPECT_FALSE (damaged->prepare (SegTier::fast, error));
    EXPECT_TRUE (error.startsWith ("the model file: ")) << error;
    error.clear();
    EXPECT_FALSE (damaged->segment ({ frame, 0.0 }, mask, error));
    EXPECT_EQ (error, "no frame or model");
}

TEST (PersonSegmenterLinux, FindsPeopleInPhotosAndNoneInOthers)
{
    // Boxes in fractions of the picture: inside each person's torso, and far from every person.
    const struct { const char* file; juce::Rectangle<float> torso, far; } people[] = {
        { "astronaut.png", { 0.25f, 0.62f, 0.30f, 0.25f }, { 0.0f, 0.0f, 0.10f, 0.30f } },
        { "Tom_Cruise_avp_2014_4.jpg", { 0.25f, 0.88f, 0.50f, 0.10f }, { 0.0f, 0.0f, 0.08f, 0.25f } },
        { "2009_004587.jpg", { 0.15f, 0.40f, 0.35f, 0.35f }, { 0.60f, 0.0f, 0.40f, 0.25f } },
        { "person.jpg", { 0.32f, 0.33f, 0.06f, 0.18f }, { 0.75f, 0.0f, 0.25f, 0.25f } },
    };
    // A rocket over a landscape and a motorcycle. (The models take a cup of coffee filling
    // the picture for a head and shoulders: the benchmark shows that share.)
    const char* nobody[] = { "rocket.jpg", "motorcycle_right.png" };

    for (auto tier : { SegTier::fast, SegTier::balanced })
    {
        auto seg = makePersonSegmenter();
        ASSERT_NE (seg, nullptr);
        juce::String error;
        ASSERT_TRUE (seg->prepare (tier, error)) << error;
        const auto run = [&] (const char* name)
        {
            const auto file = zorvatest::segphotos::photo (name, juce::File (ZORVA_REPO_DIR));
            PersonMask mask;
            juce::String e;
            const auto frame = zorvatest::segphotos::frameOf (file);
            EXPECT_FALSE (frame.isEmpty()) << file.getFullPathName() << " is missing: the set-up step (make) fetches it";
            if (! frame.isEmpty())
            {
                EXPECT_TRUE (seg->segment ({ frame, 0.0 }, mask, e)) << e;
            }
            return mask;
        };
        for (const auto& p : people)
        {
            SCOPED_TRACE (juce::String (p.file) + (tier == SegTier::fast ? " fast" : " balanced"));
            const auto mask = run (p.file);
            if (mask.alpha.empty())
                continue;
            EXPECT_GE (zorvatest::segphotos::personShare (mask, { p.torso }), 0.90);
            EXPECT_LE (zorvatest::segphotos::personShare (mask, { p.far }), 0.05);
        }
        for (const auto* name : nobody)
        {
            SCOPED_TRACE (juce::String (name) + (tier == SegTier::fast ? " fast" : " balanced"));
            const auto mask = run (name);
            if (! mask.alpha.empty())
            {
                EXPECT_LE (zorvatest::segphotos::personShare (mask, { { 0.0f, 0.0f, 1.0f, 1.0f } }), 0.03);
            }
        }
    }
}

TEST (PersonSegmenterLinux, TunedGraphGivesTheMasksOfTheGraphAsRead)
{
    // The graph with its operators in faster forms against the graph as the file has it,
    // on photos of several sizes and a 1280 x 720 camera frame: the forms differ only in
    // the order of float additions, so no mask value may move by more than one step and
    // only a few may move at all.
    std::vector<std::pair<std::string, FrameRef>> frames;
    for (const auto* name : { "astronaut.png", "Tom_Cruise_avp_2014_4.jpg", "2009_004587.jpg", "person.jpg", "rocket.jpg" })
        frames.emplace_back (name, zorvatest::segphotos::frameOf (zorvatest::segphotos::photo (name, juce::File (ZORVA_REPO_DIR))));
    const auto astronaut = juce::ImageFileFormat::loadFrom (zorvatest::segphotos::photo ("astronaut.png", juce::File (ZORVA_REPO_DIR)));
    if (astronaut.isValid())
        frames.emplace_back ("astronaut.png at 1280 x 720",
                             pixelframes::fromImage (astronaut.convertedToFormat (juce::Image::ARGB).rescaled (1280, 720)));

    for (auto tier : { SegTier::fast, SegTier::balanced })
    {
        auto tuned = xnnseg::make();
        auto plain = xnnseg::make (xnnseg::embeddedModel, xnnseg::Graph::asRead);
        juce::String error;
        ASSERT_TRUE (tuned->prepare (tier, error)) << error;
        ASSERT_TRUE (plain->prepare (tier, error)) << error;
        for (const auto& [name, frame] : frames)
        {
            SCOPED_TRACE (name + (tier == SegTier::fast ? " fast" : " balanced"));
            ASSERT_FALSE (frame.isEmpty()) << "the set-up step (make) fetches the photos";
            PersonMask a, b;
            ASSERT_TRUE (tuned->segment ({ frame, 0.0 }, a, error)) << error;
            ASSERT_TRUE (plain->segment ({ frame, 0.0 }, b, error)) << error;
            ASSERT_EQ (a.width, b.width);
            ASSERT_EQ (a.height, b.height);
            ASSERT_EQ (a.alpha.size(), b.alpha.size());
            int largest = 0;
            size_t moved = 0, person = 0;
            for (size_t i = 0; i < a.alpha.size(); ++i)
            {
                const int d = std::abs ((int) a.alpha[i] - (int) b.alpha[i]);
                largest = std::max (largest, d);
                moved += d != 0 ? 1 : 0;
                person += b.alpha[i] > 127 ? 1 : 0;
            }
            EXPECT_LE (largest, 1);
            EXPECT_LE (moved, a.alpha.size() / 1000) << moved << " of " << a.alpha.size() << " values moved";
            // The masks are not trivially alike: the photos of people hold people.
            if (name != "rocket.jpg")
            {
                EXPECT_GT (person, b.alpha.size() / 20);
            }
        }
    }
}

TEST (PersonSegmenterLinux, Avx2ScalingGivesThePlainLoopsBytes)
{
    // Frames the mask is enlarged to by several factors (and one narrower than the model,
    // which takes the plain loop throughout), at both tiers: the same bytes either way.
    const auto astronaut = juce::ImageFileFormat::loadFrom (zorvatest::segphotos::photo ("astronaut.png", juce::File (ZORVA_REPO_DIR)));
    ASSERT_TRUE (astronaut.isValid()) << "the set-up step (make) fetches the photos";
    const auto argb = astronaut.convertedToFormat (juce::Image::ARGB);
    if (! xnnseg::allowAvx2 (true))
        GTEST_SKIP() << "the processor has no AVX2";
    for (auto tier : { SegTier::fast, SegTier::balanced })
    {
        auto seg = xnnseg::make();
        juce::String error;
        ASSERT_TRUE (seg->prepare (tier, error)) << error;
        for (auto size : { juce::Point<int> (1280, 720), juce::Point<int> (1920, 1080), juce::Point<int> (641, 479),
                           juce::Point<int> (300, 170), juce::Point<int> (33, 91) })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + (tier == SegTier::fast ? " fast" : " balanced"));
            const auto frame = pixelframes::fromImage (argb.rescaled (size.x, size.y));
            PersonMask wide, plain;
            xnnseg::allowAvx2 (true);
            ASSERT_TRUE (seg->segment ({ frame, 0.0 }, wide, error)) << error;
            xnnseg::allowAvx2 (false);
            ASSERT_TRUE (seg->segment ({ frame, 0.0 }, plain, error)) << error;
            xnnseg::allowAvx2 (true);
            EXPECT_TRUE (wide.alpha == plain.alpha);
        }
    }
}

TEST (TfliteModel, RefusesGraphsTheRuntimeCannotBuild)
{
    // The small fixture itself reads and builds: each case below breaks it in one way.
    {
        const auto load = loadInChild (TinyModel::convolution().bytes());
        ASSERT_TRUE (load.exited) << "signal " << load.signal;
        ASSERT_TRUE (load.built) << load.reason;
    }
    const struct { const char* what; std::function<TinyModel()> make; const char* reason; } cases[] = {
        { "a result nothing reads", []
          {
              // XNNPACK stops the process setting up a graph with a value nobody reads.
              auto m = TinyModel::convolution();
              const auto unread = m.addTensor ({ 1, 16, 16, 3 });
              m.operators.insert (m.operators.begin(), { m.codeIndex (19), { m.input }, { unread } });
              return m;
          }, "operator 0 (RELU): nothing reads its result" },
        { "an input nothing reads", []
          {
              auto m = TinyModel::convolution();
              m.operators[0].inputs[0] = m.addTensor ({ 1, 16, 16, 3 }, (uint32_t) m.addBuffer (16 * 16 * 3));
              return m;
          }, "no operator reads the input" },
        { "pictures past the memory bound", []
          {
              // Twenty 1024 x 1024 pictures of three channels, 12 MB each.
              auto m = TinyModel::convolution (1024);
              int32_t last = m.input;
              for (int i = 0; i < 20; ++i)
              {
                  const auto next = m.addTensor ({ 1, 1024, 1024, 3 });
                  m.operators.insert (m.operators.end() - 1, { m.codeIndex (19), { last }, { next } });
                  last = next;
              }
              m.operators.back().inputs[0] = last;
              return m;
          }, "MB to run" },
        { "one buffer named by a thousand tensors", []
          {
              // A 256 KB file whose constants come to 256 MB.
              auto m = TinyModel::convolution();
              const auto shared = (uint32_t) m.addBuffer (65536);
              for (int i = 0; i < 1000; ++i)
                  m.addTensor ({ 16, 4096 }, shared);
              return m;
          }, "MB to run" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = c.make().bytes();
        const auto error = readError (bytes);
        EXPECT_NE (error.find (c.reason), std::string::npos) << error;
        const auto load = loadInChild (bytes);
        EXPECT_TRUE (load.exited) << "signal " << load.signal;
        EXPECT_FALSE (load.built);
        EXPECT_NE (load.reason.find (c.reason), std::string::npos) << load.reason;
    }
}

TEST (TfliteModel, EveryOperatorCodeIsNamedInTheReason)
{
    // A refused operator is named as the format names it; an unknown code by its number.
    const struct { int32_t code; const char* name; } cases[] = {
        { 2, "(CONCATENATION)" }, { 9, "(FULLY_CONNECTED)" }, { 17, "(MAX_POOL_2D)" }, { 22, "(RESHAPE)" },
        { 25, "(SOFTMAX)" }, { 67, "(TRANSPOSE_CONV)" }, { 200, "(operator code 200)" },
    };
    for (const auto& c : cases)
    {
        auto m = TinyModel::convolution();
        m.operators[0].code = m.codeIndex (c.code);
        const auto error = readError (m.bytes());
        EXPECT_NE (error.find (std::string ("operator 0 ") + c.name + ": not supported"), std::string::npos) << error;
    }
}

TEST (PersonSegmenterLinux, SingleByteFlipsOfAShippedModelLoadOrAreRefused)
{
    // Flips in the tables that make the graph (codes, tensors, operators) and across the
    // whole file, each loaded as prepare loads it, in a child process.
    const auto good = embedded (SegTier::fast);
    ASSERT_FALSE (good.empty());
    const Layout at { good };
    std::vector<size_t> places;
    const auto spread = [&] (size_t from, size_t to, size_t count)
    {
        to = std::min (to, good.size());
        for (size_t k = 0; k < count && from < to; ++k)
            places.push_back (from + (to - from) * k / count);
    };
    spread (at.codes(), at.codes() + 4 + 4 * at.u32 (at.codes()), 8);
    spread (at.tensors(), at.element (at.tensors(), 3) + 48, 24);
    spread (at.operators(), at.element (at.operators(), 3) + 48, 24);
    spread (0, good.size(), 16);
    const uint8_t flips[] = { 0xff, 0x01, 0x80 };
    int built = 0, refused = 0;
    for (size_t i = 0; i < places.size(); ++i)
    {
        SCOPED_TRACE ("byte " + std::to_string (places[i]));
        auto bytes = good;
        bytes[places[i]] ^= flips[i % 3];
        const auto load = loadInChild (bytes);
        expectLoadEnded (load);
        built += load.built ? 1 : 0;
        refused += load.reason.empty() ? 0 : 1;
    }
    EXPECT_GT (refused, 0);
    EXPECT_GT (built, 0);
}

TEST (PersonSegmenterLinux, RunningOutOfMemoryIsAReason)
{
    // A shipped model loaded with no memory left to take: the allocations fail, and the
    // load says so instead of throwing or stopping.
    const auto load = loadInChild (embedded (SegTier::balanced), true);
    ASSERT_TRUE (load.exited) << "signal " << load.signal;
    EXPECT_FALSE (load.built);
    EXPECT_NE (load.reason.find ("memory"), std::string::npos) << load.reason;
}
