// The clean-up settings and statistics in their JSON form, and the cache of a take's
// cleaned dry voice: "Vocal (clean).wav" with "clean.json" in its "analysis" folder.
#include "takes/render/VocalCleanup.h"
#include "takes/render/PitchCache.h"
#include "takes/TakeAnalysis.h"
#include "takes/TakeComp.h"
#include "core/RegularFile.h"
#include "core/compat/JsonText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace vocalcleanup
{
namespace
{
const char* const cleanWavName = "Vocal (clean).wav";
const char* const cleanJsonName = "clean.json";
// The longest voice cleaned, in samples (process counts them in an int).
constexpr juce::int64 longestVoice = std::numeric_limits<int>::max();
// "clean.json" holds a key and five numbers; anything longer is not ours.
constexpr juce::int64 largestKeyFile = 64 * 1024;
// The longest reverberation time a decay fit can give is under 60 s.
constexpr double longestRt60 = 60.0;

juce::File resolvedDry (const juce::File& takeFolder, const juce::File& dryFile)
{
    return dryFile == juce::File() ? takeFolder.getChildFile ("Vocal (dry).wav") : dryFile;
}

// A setting read from JSON: a finite number limited to its range, else the default.
float settingOf (const juce::var& v, float lowest, float highest)
{
    if (! jsontext::isNumber (v))
        return 0.0f;
    const double d = (double) v;
    if (! std::isfinite (d))
        return 0.0f;
    return (float) juce::jlimit ((double) lowest, (double) highest, d);
}

bool flagOf (const juce::var& v)
{
    return v.isBool() && (bool) v;
}

// A statistic read back: finite and inside `accepted`, else its initial value.
template <typename Accepted>
float statOf (const juce::var& v, float initial, Accepted accepted)
{
    if (! jsontext::isNumber (v))
        return initial;
    const double d = (double) v;
    if (! std::isfinite (d) || ! accepted (d))
        return initial;
    return (float) d;
}

// A count read back: a whole number from 0 to the int32 range, else 0.
std::int32_t countOf (const juce::var& v)
{
    if (! jsontext::isNumber (v))
        return 0;
    const double d = (double) v;
    if (! std::isfinite (d) || d < 0.0 || d > (double) std::numeric_limits<std::int32_t>::max() || d != std::floor (d))
        return 0;
    return (std::int32_t) d;
}

Stats statsFrom (const juce::var& v)
{
    Stats s;
    if (! jsontext::isObject (v))
        return s;
    const auto& o = *v.getDynamicObject();
    s.rt60 = statOf (o.getProperty ("rt60"), -1.0f, [] (double d) { return d == -1.0 || (d > 0.0 && d <= longestRt60); });
    s.noiseDb = statOf (o.getProperty ("noiseDb"), -200.0f, [] (double d) { return d >= -200.0 && d <= 0.0; });
    s.breaths = countOf (o.getProperty ("breaths"));
    s.plosives = countOf (o.getProperty ("plosives"));
    s.clicks = countOf (o.getProperty ("clicks"));
    return s;
}

// The stats of "clean.json" in `folder` when its key is `key` and "Vocal (clean).wav"
// is a file beside it. Nothing in the file is trusted.
bool readCache (const juce::File& folder, const juce::String& key, Stats& stats)
{
    const auto keyFile = folder.getChildFile (cleanJsonName);
    if (! keyFile.existsAsFile() || keyFile.getSize() > largestKeyFile || ! folder.getChildFile (cleanWavName).existsAsFile())
        return false;
    juce::MemoryBlock bytes;
    if (! regularfile::read (keyFile, largestKeyFile, bytes))
        return false;
    const auto root = jsontext::parseUntrusted (jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    if (! jsontext::isObject (root))
        return false;
    const auto& stored = root.getDynamicObject()->getProperty ("key");
    if (! stored.isString() || stored.toString() != key)
        return false;
    stats = statsFrom (root.getDynamicObject()->getProperty ("stats"));
    return true;
}

} // namespace

//==============================================================================
Settings Settings::fromVar (const juce::var& v)
{
    Settings s;
    if (! jsontext::isObject (v))
        return s;
    const auto& o = *v.getDynamicObject();
    s.dereverb = settingOf (o.getProperty ("dereverb"), 0.0f, 100.0f);
    s.denoise = settingOf (o.getProperty ("denoise"), 0.0f, 100.0f);
    s.breathDb = settingOf (o.getProperty ("breathDb"), -20.0f, 0.0f);
    s.plosives = flagOf (o.getProperty ("plosives"));
    s.clicks = flagOf (o.getProperty ("clicks"));
    return s;
}

juce::var Settings::toVar() const
{
    if (! isActive())
        return {};
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    if (dereverb > 0.0f)
        o->setProperty ("dereverb", (double) dereverb);
    if (denoise > 0.0f)
        o->setProperty ("denoise", (double) denoise);
    if (breathDb < 0.0f)
        o->setProperty ("breathDb", (double) breathDb);
    if (plosives)
        o->setProperty ("plosives", true);
    if (clicks)
        o->setProperty ("clicks", true);
    return juce::var (o.get());
}

bool Settings::isActive() const
{
    return dereverb > 0.0f || denoise > 0.0f || breathDb < 0.0f || plosives || clicks;
}

juce::var Stats::toVar() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("rt60", (double) rt60);
    o->setProperty ("noiseDb", (double) noiseDb);
    o->setProperty ("breaths", (int) breaths);
    o->setProperty ("plosives", (int) plosives);
    o->setProperty ("clicks", (int) clicks);
    return juce::var (o.get());
}

//==============================================================================
juce::String keyFor (const juce::File& dryFile, const Settings& settings)
{
    juce::int64 size = 0, time = 0;
    if (dryFile.existsAsFile())
    {
        size = dryFile.getSize();
        time = dryFile.getLastModificationTime().toMilliseconds();
    }
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("version", 1);
    o->setProperty ("dry", size);
    // The comped voice is known by what it is made of: its file's time tells two
    // arrangements apart only when they were written further apart than the file
    // system's time step (2 s on FAT32), and a key that names the other arrangement
    // would hand its cleaned voice to this one.
    if (const auto comps = takecomp::compedVoiceKey (dryFile); comps.isNotEmpty())
        o->setProperty ("comps", comps);
    else
        o->setProperty ("dryTime", time);
    o->setProperty ("settings", settings.toVar());
    return juce::JSON::toString (juce::var (o.get()), true, 15);
}

bool cachedStats (const juce::File& takeFolder, const Settings& settings, Stats& stats, juce::File dryFile)
{
    // No lock: "clean.json" is removed before "Vocal (clean).wav" is replaced and written
    // after it, so a key that matches always names a complete file.
    const auto dry = resolvedDry (takeFolder, dryFile);
    return readCache (takeFolder.getChildFile ("analysis"), keyFor (dry, settings), stats);
}

bool cleanedDry (const juce::File& takeFolder, const Settings& settings, juce::AudioBuffer<float>& out,
                 double& sampleRate, Stats& stats, juce::String& error, std::function<bool()> shouldCancel,
                 juce::File dryFile)
{
    const auto dry = resolvedDry (takeFolder, dryFile);
    const auto folder = takeFolder.getChildFile ("analysis");
    const auto lock = takecomp::folderLock (takeFolder);

    // The key, the dry file and the cache are looked at while nothing replaces the files
    // of "analysis" (the comped voice may be one of them). The readers opened here keep
    // reading the files they opened even if those are replaced afterwards.
    juce::String key;
    std::unique_ptr<juce::AudioFormatReader> dryReader, cacheReader;
    Stats cached;
    {
        const std::lock_guard<std::mutex> hold (*lock);
        key = keyFor (dry, settings);
        dryReader = openReader (dry);
        if (dryReader != nullptr && readCache (folder, key, cached))
            cacheReader = openReader (folder.getChildFile (cleanWavName));
    }

    const juce::int64 length = dryReader != nullptr ? dryReader->lengthInSamples : 0;
    if (dryReader == nullptr || length <= 0 || length > longestVoice)
    {
        error = NEEDS_TRANS ("This take has no readable Vocal (dry).wav");
        return false;
    }
    const double rate = dryReader->sampleRate;

    // The cached voice stands in for the dry one only when it has its rate and length:
    // anything else would not line up sample for sample with the take's other files. A
    // file cut short (a power cut) would read as silence past its end: it is made again.
    // Any number of channels is taken (the first is the voice).
    if (cacheReader != nullptr && takecomp::isFloatWav (*cacheReader, folder.getChildFile (cleanWavName), (int) cacheReader->numChannels, length, rate))
    {
        out.setSize (1, (int) length);
        float* channels[] = { out.getWritePointer (0) };
        if (cacheReader->read (channels, 1, 0, (int) length))
        {
            sampleRate = rate;
            stats = cached;
            return true;
        }
    }
    cacheReader.reset();

    out.setSize (1, (int) length);
    {
        float* channels[] = { out.getWritePointer (0) };
        if (! dryReader->read (channels, 1, 0, (int) length))
        {
            error = NEEDS_TRANS ("This take has no readable Vocal (dry).wav");
            return false;
        }
    }
    dryReader.reset();

    // The analysis takes the folder lock itself, so it is made outside it.
    pitchanalysis::Result analysis;
    if (settings.breathDb < 0.0f)
    {
        juce::String analysisError;
        analysis = pitchanalysis::loadOrAnalyse (takeFolder, dry, analysisError, shouldCancel);
        if (! (analysis.sampleRate > 0.0))
        {
            error = analysisError;
            return false;
        }
    }

    Stats fresh;
    if (! process (out.getWritePointer (0), (int) length, rate, settings, analysis, fresh, shouldCancel))
    {
        error = NEEDS_TRANS ("Cancelled");
        return false;
    }
    sampleRate = rate;
    stats = fresh;

    // The cache. From here on the voice is returned whatever happens to its files.
    auto temp = takecomp::writeMonoTemporary (folder.getChildFile (cleanWavName), out.getReadPointer (0), (int) length, rate);
    if (temp == nullptr)
        return true;
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("key", key);
    root->setProperty ("stats", fresh.toVar());
    const auto keyText = juce::JSON::toString (juce::var (root.get()), true, 15) + "\r\n";

    const std::lock_guard<std::mutex> hold (*lock);
    // A dry file replaced while this one was cleaned: its voice is not this one.
    if (keyFor (dry, settings) != key)
        return true;
    const auto keyFile = folder.getChildFile (cleanJsonName);
    bool keyWritten = false;
    takecomp::placeCache (*temp, folder.getChildFile (cleanWavName), keyFile, keyText, keyWritten);
    return true;
}
} // namespace vocalcleanup
