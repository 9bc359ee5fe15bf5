// Comps and punch-ins: cutting a phrase of another take, the comped dry voice and
// its cache, the takes that can give a phrase, and the armed punch-in.
#include "takes/TakeComp.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeEditOwner.h"
#include "takes/TakeJson.h"
#include "core/Paths.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace takecomp
{
namespace
{
constexpr double halfPi = 1.5707963267948966;
// The shortest stretch a comp replaces, in seconds: as chosen and between its cuts.
constexpr double minimumStretch = 0.05;

PunchTarget armed;
bool isArmed = false;

} // namespace

// One lock per take folder for the whole process: two renders of one take's comped
// voice, or a render and a pitch analysis, would otherwise write its cache files at once.
std::shared_ptr<std::mutex> folderLock (const juce::File& take)
{
    static std::mutex guard;
    static std::map<juce::String, std::weak_ptr<std::mutex>> locks;
    const std::lock_guard<std::mutex> hold (guard);
    auto& slot = locks[take.getFullPathName()];
    auto lock = slot.lock();
    if (lock == nullptr)
    {
        lock = std::make_shared<std::mutex>();
        slot = lock;
    }
    return lock;
}

namespace
{
juce::int64 sizeOf (const juce::File& f) { return f.existsAsFile() ? f.getSize() : 0; }

juce::String compKey (const juce::File& take, const juce::File& dry, const TakeEdit& edit)
{
    const auto time = dry.existsAsFile() ? dry.getLastModificationTime().toMilliseconds() : 0;
    auto key = juce::String (sizeOf (dry)) + ":" + juce::String (time);
    for (const auto& c : edit.comps)
        key << "|" << c.file << ":" << juce::String (sizeOf (take.getChildFile (c.file))) << ":" << juce::String (c.at) << ":"
            << juce::String (c.start, 6) << ":" << juce::String (c.end, 6) << ":" << juce::String ((double) c.fadeMs, 3);
    return key;
}

// The window centre near `centre` (samples) where both voices are quietest, with a
// small pull towards the chosen point.
juce::int64 quietestCut (const std::vector<float>& mine, const std::vector<float>& theirs, juce::int64 lag,
                         juce::int64 centre, double sr)
{
    const juce::int64 N = std::max (1, (int) (0.01 * sr)), R = (juce::int64) (0.15 * sr), step = std::max<juce::int64> (N / 4, 1);
    auto energy = [N] (const std::vector<float>& x, juce::int64 from)
    {
        double e = 0.0;
        for (juce::int64 i = std::max<juce::int64> (from, 0); i < std::min<juce::int64> (from + N, (juce::int64) x.size()); ++i)
            e += (double) x[(size_t) i] * x[(size_t) i];
        return e;
    };
    juce::int64 best = centre;
    double bestCost = std::numeric_limits<double>::infinity();
    for (juce::int64 p = centre - R; p <= centre + R - N; p += step)
    {
        const double cost = std::max (energy (mine, p), energy (theirs, p - lag))
                            * (1.0 + 0.1 * (double) std::abs (p + N / 2 - centre) / (double) std::max<juce::int64> (R, 1));
        if (cost < bestCost)
        {
            bestCost = cost;
            best = p + N / 2;
        }
    }
    return best;
}

juce::String compFileName (bool punch)
{
    const auto hex = juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random::getSystemRandom().nextInt()).substring (0, 4);
    return juce::String (punch ? "punch-" : "comp-") + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-" + hex
           + ".wav";
}
} // namespace

namespace
{
// The size of a 32-bit float WAV as JUCE's writer makes it: its header (the same length
// for RIFF and RF64) and the samples.
juce::int64 floatWavBytes (int numChannels, juce::int64 frames)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, (unsigned) numChannels, 32, {}, 0));
    }
    return (juce::int64) block.getSize() + 4 * (juce::int64) numChannels * frames;
}

// Frames handed to the WAV writer per call: it interleaves each call's samples into a
// buffer of its own, which for a whole take at once would double the memory a render needs.
constexpr int writeSlice = 1 << 16;
} // namespace

bool placeCache (juce::TemporaryFile& temp, const juce::File& target, const juce::File& keyFile,
                 const juce::String& keyText, bool& keyWritten)
{
    keyWritten = false;
    // The file is on the disk under its name, with the key's removal (same folder),
    // before a new key can name it.
    if (! keyFile.deleteFile() || ! paths::placeFile (temp.getFile(), target))
        return false;
    keyWritten = paths::replaceFileAtomically (keyFile, keyText);
    return true;
}

bool isWholeFloatWav (const juce::File& file, int numChannels)
{
    if (! file.existsAsFile())
        return false;
    auto reader = openReader (file);
    return reader != nullptr && reader->lengthInSamples > 0 && reader->sampleRate > 0.0
           && isFloatWav (*reader, file, numChannels, reader->lengthInSamples, reader->sampleRate);
}

bool isFloatWav (const juce::AudioFormatReader& reader, const juce::File& file, int numChannels, juce::int64 frames,
                 double sampleRate)
{
    return (int) reader.numChannels == numChannels && reader.bitsPerSample == 32 && reader.usesFloatingPointData
           && reader.lengthInSamples == frames && reader.sampleRate == sampleRate
           && file.getSize() == floatWavBytes (numChannels, frames);
}

std::unique_ptr<juce::TemporaryFile> writeFloatTemporary (const juce::File& file, const float* const* channels,
                                                          int numChannels, int count, double sampleRate)
{
    // A folder made here ("comp", "analysis") keeps its name in the take after a power cut.
    if (numChannels < 1 || numChannels > 8 || count < 0 || ! paths::createFolderDurably (file.getParentDirectory()))
        return nullptr;
    // A name of its own for every writer, so that two writers never share one.
    auto temp = std::make_unique<juce::TemporaryFile> (file, juce::TemporaryFile::useHiddenFile);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp->getFile(), 32768);
        if (! stream->openedOk())
            return nullptr;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, 32, {}, 0));
        if (writer == nullptr)
            return nullptr;
        stream.release();
        std::vector<const float*> slice ((size_t) numChannels);
        for (int start = 0; start < count; start += writeSlice)
        {
            for (int c = 0; c < numChannels; ++c)
                slice[(size_t) c] = channels[c] + start;
            if (! writer->writeFromFloatArrays (slice.data(), numChannels, std::min (writeSlice, count - start)))
                return nullptr;
        }
    }   // the writer completes the header as it closes
    auto check = openReader (temp->getFile());
    if (check == nullptr || ! isFloatWav (*check, temp->getFile(), numChannels, count, sampleRate))
        return nullptr;
    return temp;
}

std::unique_ptr<juce::TemporaryFile> writeMonoTemporary (const juce::File& file, const float* samples, int count,
                                                         double sampleRate)
{
    const float* channels[] = { samples };
    return writeFloatTemporary (file, channels, 1, count, sampleRate);
}

bool writeMono (const juce::File& file, const float* samples, int count, double sampleRate)
{
    const auto temp = writeMonoTemporary (file, samples, count, sampleRate);
    return temp != nullptr && paths::placeFile (temp->getFile(), file);
}

bool makeComp (const juce::File& take, const juce::File& other, const Alignment& alignment, double start, double end,
               bool punch, TakeEdit::Comp& comp, juce::String& error)
{
    if (! alignment.ok)
    {
        error = alignment.error.isNotEmpty() ? alignment.error : juce::String (NEEDS_TRANS ("The takes are not aligned"));
        return false;
    }
    std::vector<float> mine, theirs;
    double sr = 0.0, otherRate = 0.0;
    if (! readMono (take.getChildFile ("Vocal (dry).wav"), mine, sr) || ! readMono (other.getChildFile ("Vocal (dry).wav"), theirs, otherRate))
    {
        error = NEEDS_TRANS ("A take has no Vocal (dry).wav");
        return false;
    }
    if (sr != otherRate)
    {
        error = NEEDS_TRANS ("The takes were recorded at different sample rates");
        return false;
    }
    const double D = (double) mine.size() / sr;
    start = start < 0.0 ? 0.0 : std::min (start, D);
    end = end < 0.0 ? 0.0 : std::min (end, D);
    if (! (end - start >= minimumStretch))
    {
        error = NEEDS_TRANS ("Select a longer stretch");
        return false;
    }

    const juce::int64 lag = alignment.voiceOffset;
    const double cutIn = (double) quietestCut (mine, theirs, lag, std::llround (start * sr), sr) / sr;
    const double cutOut = (double) quietestCut (mine, theirs, lag, std::llround (end * sr), sr) / sr;
    // Each cut looks for the quietest point within 0.15 s of its end, so over a short
    // stretch with a pause both can land on the same pause, or cross: such a comp
    // would be dropped or shrink to a few milliseconds.
    if (! (cutOut - cutIn >= minimumStretch))
    {
        error = NEEDS_TRANS ("This stretch is too short for a clean cut. Select a longer stretch");
        return false;
    }
    if (! ((double) lag / sr <= cutIn && cutOut - (double) lag / sr <= (double) theirs.size() / sr))
    {
        error = NEEDS_TRANS ("The other take does not cover this stretch");
        return false;
    }

    const auto first = std::max<juce::int64> (0, (juce::int64) std::floor ((cutIn - 0.25) * sr));
    const auto last = std::min<juce::int64> ((juce::int64) mine.size(), (juce::int64) std::ceil ((cutOut + 0.25) * sr));
    std::vector<float> phrase ((size_t) std::max<juce::int64> (0, last - first), 0.0f);
    for (juce::int64 i = first; i < last; ++i)
    {
        const juce::int64 k = i - lag;
        if (k >= 0 && k < (juce::int64) theirs.size())
            phrase[(size_t) (i - first)] = theirs[(size_t) k];
    }

    auto folder = take.getChildFile ("comp");
    auto name = compFileName (punch);
    for (int tries = 0; tries < 8 && folder.getChildFile (name).exists(); ++tries)
        name = compFileName (punch);
    if (! writeMono (folder.getChildFile (name), phrase.data(), (int) phrase.size(), sr))
    {
        error = NEEDS_TRANS ("Can't write the comp file");
        return false;
    }
    comp = {};
    comp.file = "comp/" + name;
    comp.at = first;
    comp.start = cutIn;
    comp.end = cutOut;
    comp.fadeMs = 20.0f;
    comp.source = other.getFileName();
    comp.punch = punch;
    return true;
}

juce::String compedVoiceKey (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (file.getFileName() != "Vocal (comp).wav" || folder.getFileName() != "analysis")
        return {};
    const auto stored = takejson::read (folder.getChildFile ("comp.json"));
    return stored.getDynamicObject() != nullptr && stored["key"].isString() ? stored["key"].toString() : juce::String();
}

juce::File dryFileFor (const juce::File& take, const TakeEdit& edit, juce::String& error)
{
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    if (edit.comps.empty())
        return dry;

    const auto lock = folderLock (take);
    const std::lock_guard<std::mutex> hold (*lock);

    const auto analysis = take.getChildFile ("analysis");
    const auto comped = analysis.getChildFile ("Vocal (comp).wav");
    const auto keyFile = analysis.getChildFile ("comp.json");
    const auto key = compKey (take, dry, edit);
    // A comped voice that does not read whole (cut off by a power cut) is made again.
    if (keyFile.existsAsFile() && isWholeFloatWav (comped, 1))
    {
        const auto stored = takejson::read (keyFile);
        if (stored.getDynamicObject() != nullptr && stored["key"].toString() == key)
            return comped;
    }

    std::vector<float> voice;
    double sr = 0.0;
    if (! readMono (dry, voice, sr))
    {
        error = NEEDS_TRANS ("This take has no readable Vocal (dry).wav");
        return {};
    }
    const auto length = (juce::int64) voice.size();
    for (const auto& c : edit.comps)
    {
        auto reader = openReader (take.getChildFile (c.file));
        if (reader == nullptr || reader->sampleRate != sr || reader->lengthInSamples > std::numeric_limits<int>::max())
        {
            error = juce::String (NEEDS_TRANS ("A comp file of this take is missing: ")) + c.file;
            return {};
        }
        const int n = (int) reader->lengthInSamples;
        std::vector<float> phrase ((size_t) n, 0.0f);
        float* channels[] = { phrase.data() };
        reader->read (channels, 1, 0, n);

        const double fade = (double) c.fadeMs / 1000.0 * sr;
        const double a = c.start * sr - fade / 2.0, b = c.end * sr + fade / 2.0;
        for (juce::int64 i = std::max<juce::int64> ((juce::int64) std::floor (a), 0); i < std::min<juce::int64> ((juce::int64) std::ceil (b), length); ++i)
        {
            const juce::int64 k = i - c.at;
            const float s = k >= 0 && k < n ? phrase[(size_t) k] : 0.0f;
            const double g = fade > 0.0 ? std::min (juce::jlimit (0.0, 1.0, ((double) i - a) / fade), juce::jlimit (0.0, 1.0, (b - (double) i) / fade))
                                        : ((double) i >= a && (double) i <= b ? 1.0 : 0.0);
            auto& v = voice[(size_t) i];
            v = (float) (v * std::cos (g * halfPi) + s * std::sin (g * halfPi));
        }
    }

    keyFile.deleteFile();
    if (! writeMono (comped, voice.data(), (int) voice.size(), sr))
    {
        error = NEEDS_TRANS ("Can't write the comped vocal");
        return {};
    }
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("key", key);
    paths::replaceFileAtomically (keyFile, juce::JSON::toString (juce::var (o.get()), false, 15));
    return comped;
}

juce::String songKey (const juce::File& take)
{
    auto name = take.getFileName().trim();
    while (name.isNotEmpty() && juce::String ("0123456789)( -_").containsChar (name.getLastCharacter()))
        name = name.dropLastCharacters (1);
    return name.toLowerCase();
}

juce::Array<juce::File> candidates (const juce::File& take)
{
    struct Entry
    {
        juce::File folder;
        bool sameSong;
        juce::int64 time;
    };
    std::vector<Entry> entries;
    const auto key = songKey (take);
    for (const auto& entry : juce::RangedDirectoryIterator (take.getParentDirectory(), false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        if (folder.getFullPathName().equalsIgnoreCase (take.getFullPathName()))
            continue;
        if (! folder.getChildFile ("Vocal (dry).wav").existsAsFile() || ! folder.getChildFile ("Backing.wav").existsAsFile())
            continue;
        entries.push_back ({ folder, key.isNotEmpty() && songKey (folder) == key, folder.getLastModificationTime().toMilliseconds() });
    }
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
                      { return a.sameSong != b.sameSong ? a.sameSong : a.time > b.time; });
    juce::Array<juce::File> result;
    for (const auto& e : entries)
        result.add (e.folder);
    return result;
}

bool applyPunch (const PunchTarget& target, const juce::File& punchTake, TakeEdit::Comp& comp, Alignment& alignment,
                 juce::String& error)
{
    alignment = alignTakes (target.take, punchTake, { target.start, std::max (target.end, target.start) });
    if (! alignment.ok)
    {
        error = alignment.error;
        return false;
    }
    if (! makeComp (target.take, punchTake, alignment, target.start, target.end, true, comp, error))
        return false;
    // An editor open on the take takes the comp into its own edit; otherwise the file is
    // read again and written with the comp, under the take's lock. When it can't be
    // written the new file goes, so that no comp file is left that nothing refers to.
    juce::String why;
    if (! takeowner::addComp (target.take, comp, &why))
    {
        // A take that holds the most comps it can says so; any other failure is the write's.
        error = why == TakeEdit::tooManyCompsText() ? why : NEEDS_TRANS ("Can't save take.json");
        comp = {};
        return false;
    }
    return true;
}

void armPunch (const PunchTarget& target)
{
    armed = target;
    isArmed = true;
}

bool takeArmedPunch (PunchTarget& target)
{
    if (! isArmed)
        return false;
    target = armed;
    armed = {};
    isArmed = false;
    return true;
}
}
