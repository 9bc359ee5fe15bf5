// The pitch analysis cache of a take: "notes.json" (the notes and the MD5 of the dry
// file they were made from) and "pitch.bin" (the frames) in its "analysis" folder.
#include "takes/render/PitchCache.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

namespace pitchanalysis
{
namespace
{
// "pitch.bin": the magic "ZVPA", version (int32), the analysed rate (the bits of a
// double), the frame count n (int32), then n frames of three floats (hz, clarity,
// levelDb) as the bits of 32-bit integers; every value little-endian.
constexpr char magic[4] = { 'Z', 'V', 'P', 'A' };
constexpr std::int32_t formatVersion = 1;
constexpr juce::int64 headerBytes = 20;
constexpr juce::int64 frameBytes = 12;
// The longest dry voice analysed, in samples (the analysis counts them in an int).
constexpr juce::int64 longestDry = std::numeric_limits<int>::max();
// Rates at or below this give an empty analysis, so no cache can be right for them.
constexpr double lowestRate = 8000.0;

// What a cache must match to be used: the digest of the dry file's bytes and, from
// its header, its rate and so the number of frames its analysis has.
struct DryVoice
{
    juce::String hash;
    double sampleRate = 0.0;
    juce::int64 frames = 0;
};

// The frame count of an analysis of `samples` samples at `rate`.
juce::int64 frameCountFor (juce::int64 samples, double rate)
{
    return (juce::int64) std::floor ((double) samples / rate / frameSeconds) + 1;
}

void putLittleEndian32 (char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (char) ((v >> (8 * i)) & 0xffu);
}

void putLittleEndian64 (char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = (char) ((v >> (8 * i)) & 0xffu);
}

std::uint32_t littleEndian32 (const char* p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (std::uint32_t) (std::uint8_t) p[i] << (8 * i);
    return v;
}

std::uint64_t littleEndian64 (const char* p)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= (std::uint64_t) (std::uint8_t) p[i] << (8 * i);
    return v;
}

// Lowercase hex MD5 of the stream's bytes, read in large blocks (the digest reads
// 512 bytes at a time).
juce::String digestOf (juce::InputStream& source)
{
    juce::BufferedInputStream buffered (source, 1 << 16);
    return juce::MD5 (buffered).toHexString();
}

juce::MemoryBlock encodeFrames (const Result& result)
{
    const auto n = (juce::int64) result.frames.size();
    juce::MemoryBlock bytes ((size_t) (headerBytes + frameBytes * n));
    auto* p = static_cast<char*> (bytes.getData());
    std::memcpy (p, magic, 4);
    putLittleEndian32 (p + 4, (std::uint32_t) formatVersion);
    putLittleEndian64 (p + 8, std::bit_cast<std::uint64_t> (result.sampleRate));
    putLittleEndian32 (p + 16, (std::uint32_t) (std::int32_t) n);
    p += headerBytes;
    for (const auto& f : result.frames)
    {
        putLittleEndian32 (p, std::bit_cast<std::uint32_t> (f.hz));
        putLittleEndian32 (p + 4, std::bit_cast<std::uint32_t> (f.clarity));
        putLittleEndian32 (p + 8, std::bit_cast<std::uint32_t> (f.levelDb));
        p += frameBytes;
    }
    return bytes;
}

juce::String notesText (const juce::String& hash, const Result& result)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) result.notes.size());
    for (const auto& note : result.notes)
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("id", (int) note.id);
        o->setProperty ("start", note.start);
        o->setProperty ("end", note.end);
        o->setProperty ("leadIn", note.leadIn);
        o->setProperty ("centerMidi", (double) note.centerMidi);
        o->setProperty ("driftCents", (double) note.driftCents);
        o->setProperty ("vibratoCents", (double) note.vibratoCents);
        o->setProperty ("vibratoHz", (double) note.vibratoHz);
        o->setProperty ("levelDb", (double) note.levelDb);
        list.add (juce::var (o.get()));
    }
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("version", 1);
    root->setProperty ("dryHash", hash);
    root->setProperty ("hopSeconds", frameSeconds);   // for readers of the file; not read back
    root->setProperty ("notes", list);
    return juce::JSON::toString (juce::var (root.get()), false, 15);
}

// The frames of "pitch.bin" when its header is whole, describes this dry voice (its
// rate and frame count) and every frame is a possible one; false otherwise. Bytes
// after the frames are ignored.
bool readFrames (const juce::File& file, const DryVoice& dry, std::vector<Frame>& frames)
{
    if (! file.existsAsFile())
        return false;
    const juce::int64 size = file.getSize();
    if (size < headerBytes)
        return false;
    const auto stream = regularfile::openInput (file);
    if (stream == nullptr)
        return false;
    auto& in = *stream;
    char header[headerBytes];
    if (in.read (header, (int) headerBytes) != (int) headerBytes || std::memcmp (header, magic, 4) != 0
        || (std::int32_t) littleEndian32 (header + 4) != formatVersion)
        return false;
    const double rate = std::bit_cast<double> (littleEndian64 (header + 8));
    const juce::int64 n = (std::int32_t) littleEndian32 (header + 16);
    // In 64 bits: 12 × n overflows 32 for n of 2^29 and more.
    if (n < 0 || size - headerBytes < frameBytes * n)
        return false;
    if (rate != dry.sampleRate || n != dry.frames)
        return false;

    frames.assign ((size_t) n, Frame {});
    constexpr juce::int64 framesPerRead = 1 << 16;
    std::vector<char> block ((size_t) (framesPerRead * frameBytes));
    for (juce::int64 first = 0; first < n; first += framesPerRead)
    {
        const auto count = std::min (framesPerRead, n - first);
        const int bytes = (int) (count * frameBytes);
        if (in.read (block.data(), bytes) != bytes)
            return false;
        for (juce::int64 k = 0; k < count; ++k)
        {
            const char* p = block.data() + k * frameBytes;
            auto& f = frames[(size_t) (first + k)];
            f.hz = std::bit_cast<float> (littleEndian32 (p));
            f.clarity = std::bit_cast<float> (littleEndian32 (p + 4));
            f.levelDb = std::bit_cast<float> (littleEndian32 (p + 8));
            if (! std::isfinite (f.hz) || f.hz < 0.0f || ! (f.clarity >= 0.0f && f.clarity <= 1.0f) || ! std::isfinite (f.levelDb))
                return false;
        }
    }
    return true;
}

// The number stored under `key` of a note object: `fallback` when it is missing,
// false when it is not a finite number.
bool numberOf (const juce::var& note, const char* key, double fallback, double& out)
{
    const auto& v = note.getDynamicObject()->getProperty (key);
    if (v.isVoid())
    {
        out = fallback;
        return true;
    }
    if (! jsontext::isNumber (v))
        return false;
    out = (double) v;
    return std::isfinite (out);
}

bool floatOf (const juce::var& note, const char* key, double fallback, float& out)
{
    double v = 0.0;
    if (! numberOf (note, key, fallback, v))
        return false;
    out = (float) v;
    return std::isfinite (out);
}

// A note's times lie on the frame grid, as a whole number of frames × frameSeconds.
// The text form keeps about 16 digits, which is not always the same double: the time
// read is put back on the grid, computed as the analysis computes it. False for a time
// off the grid.
bool ontoFrameGrid (double& seconds)
{
    const double frames = seconds / frameSeconds;
    const double index = std::round (frames);
    if (! (std::abs (frames - index) <= 1.0e-3))
        return false;
    seconds = index * frameSeconds;
    return true;
}

// The notes of "notes.json" when each lies inside the frames, they ascend without
// overlapping and every id is its start in milliseconds, as the analysis makes them.
bool readNotes (const juce::var& root, juce::int64 frameCount, std::vector<Note>& notes)
{
    const auto& list = root.getDynamicObject()->getProperty ("notes");
    if (list.isVoid())
        return true;
    const auto* array = list.getArray();
    if (array == nullptr)
        return false;
    // The end of the last frame, computed as the analysis computes a note's end.
    const double lastEnd = (double) frameCount * frameSeconds;
    double previousEnd = 0.0;
    notes.reserve ((size_t) array->size());
    for (const auto& item : *array)
    {
        if (! jsontext::isObject (item))
            return false;
        Note note;
        double id = 0.0;
        if (! numberOf (item, "id", 0.0, id) || ! numberOf (item, "start", 0.0, note.start)
            || ! numberOf (item, "end", 0.0, note.end) || ! numberOf (item, "leadIn", 0.0, note.leadIn)
            || ! floatOf (item, "centerMidi", 0.0, note.centerMidi) || ! floatOf (item, "driftCents", 0.0, note.driftCents)
            || ! floatOf (item, "vibratoCents", 0.0, note.vibratoCents) || ! floatOf (item, "vibratoHz", 0.0, note.vibratoHz)
            || ! floatOf (item, "levelDb", -120.0, note.levelDb))
            return false;
        if (! ontoFrameGrid (note.start) || ! ontoFrameGrid (note.end) || ! ontoFrameGrid (note.leadIn))
            return false;
        if (note.start < previousEnd || note.end <= note.start || note.end > lastEnd || note.leadIn < 0.0
            || note.leadIn > note.start)
            return false;
        if (id != std::floor (id) || id != (double) std::lround (note.start * 1000.0))
            return false;
        note.id = (std::int32_t) id;
        previousEnd = note.end;
        notes.push_back (note);
    }
    return true;
}

// "notes.json" is written after "pitch.bin", so frames newer than the notes were
// written after them: a stop between the two writes of another dry voice.
bool notesNotOlderThanFrames (const juce::File& notes, const juce::File& pitch)
{
    std::error_code notesError, pitchError;
    const auto notesTime = std::filesystem::last_write_time (notes.getFullPathName().toStdString(), notesError);
    const auto pitchTime = std::filesystem::last_write_time (pitch.getFullPathName().toStdString(), pitchError);
    return ! notesError && ! pitchError && pitchTime <= notesTime;
}

// The cached analysis when both files belong to this dry voice and hold what an
// analysis can give. Under the take folder's lock.
bool readCache (const juce::File& folder, const DryVoice& dry, Result& result)
{
    if (dry.hash.isEmpty() || dry.sampleRate <= lowestRate)
        return false;
    const auto notesFile = folder.getChildFile ("notes.json");
    const auto pitchFile = folder.getChildFile ("pitch.bin");
    if (! notesFile.existsAsFile())
        return false;
    // No note is shorter than a frame, and none takes 1 KB of text.
    const juce::int64 limit = std::min<juce::int64> (4096 + 1024 * dry.frames, 256 << 20);
    if (notesFile.getSize() > limit)
        return false;
    juce::MemoryBlock bytes;
    if (! regularfile::read (notesFile, limit, bytes))
        return false;
    const auto root = jsontext::parseUntrusted (jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    if (! jsontext::isObject (root))
        return false;
    const auto& version = root.getDynamicObject()->getProperty ("version");
    const auto& hash = root.getDynamicObject()->getProperty ("dryHash");
    if (! jsontext::isNumber (version) || (double) version != 1.0 || ! hash.isString() || hash.toString() != dry.hash)
        return false;
    if (! notesNotOlderThanFrames (notesFile, pitchFile))
        return false;

    Result cached;
    cached.sampleRate = dry.sampleRate;
    if (! readFrames (pitchFile, dry, cached.frames) || ! readNotes (root, dry.frames, cached.notes))
        return false;
    result = std::move (cached);
    return true;
}

// Replaces both files. "notes.json" names the dry voice the frames belong to, so it
// goes first and comes back last: a stop in between leaves frames without notes,
// which are not used. Failures are not reported; the next call analyses again.
// Under the take folder's lock.
void writeCache (const juce::File& folder, const juce::MemoryBlock& frames, const juce::String& notes)
{
    if (! folder.createDirectory())
        return;
    const auto notesFile = folder.getChildFile ("notes.json");
    if (! notesFile.deleteFile())
        return;
    if (! paths::replaceFileAtomically (folder.getChildFile ("pitch.bin"), frames.getData(), frames.getSize()))
        return;
    paths::replaceFileAtomically (notesFile, notes);
}
} // namespace

Result loadOrAnalyse (const juce::File& takeFolder, const juce::File& dryFile, juce::String& error,
                      std::function<bool()> cancel)
{
    error.clear();
    if (dryFile.getFullPathName().isEmpty() || ! dryFile.existsAsFile())
    {
        error = NEEDS_TRANS ("This take has no Vocal (dry).wav");
        return {};
    }

    const auto lock = takecomp::folderLock (takeFolder);
    std::unique_ptr<juce::InputStream> bytes;
    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        // Both are opened while nothing replaces the take's files in "analysis" (the
        // comped voice is one of them), so the digest and the samples come from the
        // same file even when it is replaced while this call reads it.
        const std::lock_guard<std::mutex> hold (*lock);
        bytes = regularfile::openInput (dryFile);
        reader = openReader (dryFile);
    }
    DryVoice dry;
    if (bytes != nullptr)
        dry.hash = digestOf (*bytes);
    bytes.reset();

    const juce::int64 length = reader != nullptr ? reader->lengthInSamples : 0;
    if (reader == nullptr || length <= 0 || length > longestDry)
    {
        error = NEEDS_TRANS ("Vocal (dry).wav can't be read");
        return {};
    }
    dry.sampleRate = reader->sampleRate;
    dry.frames = dry.sampleRate > lowestRate ? frameCountFor (length, dry.sampleRate) : 0;

    const auto folder = takeFolder.getChildFile ("analysis");
    {
        const std::lock_guard<std::mutex> hold (*lock);
        Result cached;
        if (readCache (folder, dry, cached))
            return cached;
    }

    Result result;
    {
        std::vector<float> voice ((size_t) length);
        float* channels[] = { voice.data() };
        if (! reader->read (channels, 1, 0, (int) length))
        {
            error = NEEDS_TRANS ("Vocal (dry).wav can't be read");
            return {};
        }
        reader.reset();
        result = analyse (voice.data(), (int) length, dry.sampleRate, cancel);
    }
    if (result.sampleRate <= 0.0)
    {
        error = NEEDS_TRANS ("Cancelled");
        return {};
    }

    if (dry.hash.isNotEmpty())
    {
        const auto frames = encodeFrames (result);
        const auto notes = notesText (dry.hash, result);
        const std::lock_guard<std::mutex> hold (*lock);
        writeCache (folder, frames, notes);
    }
    return result;
}
} // namespace pitchanalysis
