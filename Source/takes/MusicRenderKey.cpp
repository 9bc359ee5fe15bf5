#include "takes/MusicRenderKey.h"
#include "takes/TakeComp.h"
#include "takes/TakeJson.h"
#include "dsp/MusicEq.h"

#include <cmath>

namespace musicrender
{
namespace
{
// A number of the stored settings; a missing, non-numeric or non-finite one gives the fallback.
double numberOr (const juce::var& v, double fallback)
{
    return jsontext::finiteNumber (v).value_or (fallback);
}

// A band value as read so far (any var converted to a number), limited to its range as a
// double before any narrowing; a non-finite value counts as missing and gives the fallback.
double bandValue (const juce::var& v, double lowest, double highest, double fallback)
{
    const double d = (double) v;
    return std::isfinite (d) ? juce::jlimit (lowest, highest, d) : fallback;
}
}

Settings::Settings()
{
    for (int b = 0; b < 8; ++b)
        bands[b] = vocaldsp::MusicEq::defaultBand (b);
}

juce::var Settings::toVar() const
{
    if (! eq && vocalReduce <= 0.0f && levelLufs >= 0.0f)
        return {};
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    if (eq)
    {
        juce::Array<juce::var> list;
        for (const auto& b : bands)
            list.add (juce::Array<juce::var> { (int) b.type, (double) b.freqHz, (double) b.gainDb, (double) b.q, b.on });
        o->setProperty ("eq", list);
        o->setProperty ("eqName", eqName);
    }
    if (vocalReduce > 0.0f)
        o->setProperty ("vocalReduce", (double) vocalReduce);
    if (levelLufs < 0.0f)
        o->setProperty ("levelLufs", (double) levelLufs);
    return o.get();
}

Settings Settings::fromVar (const juce::var& v)
{
    Settings s;
    if (v.getDynamicObject() == nullptr)
        return s;
    if (const auto* list = v["eq"].getArray(); list != nullptr && list->size() == 8)
    {
        s.eq = true;
        for (int b = 0; b < 8; ++b)
            if (const auto* band = list->getReference (b).getArray(); band != nullptr && band->size() == 5)
            {
                auto& to = s.bands[b];
                to.type = (std::int32_t) bandValue (band->getReference (0), 0.0, 4.0, (double) to.type);
                to.freqHz = (float) bandValue (band->getReference (1), 20.0, 20000.0, (double) to.freqHz);
                to.gainDb = (float) bandValue (band->getReference (2), -18.0, 18.0, (double) to.gainDb);
                to.q = (float) bandValue (band->getReference (3), 0.1, 18.0, (double) to.q);
                to.on = (bool) band->getReference (4);
            }
        s.eqName = v["eqName"].toString();
    }
    s.vocalReduce = (float) juce::jlimit (0.0, 100.0, numberOr (v["vocalReduce"], 0.0));
    const double level = numberOr (v["levelLufs"], 0.0);
    s.levelLufs = level < 0.0 ? (float) juce::jlimit (-30.0, -6.0, level) : 0.0f;
    return s;
}

juce::String keyFor (const juce::var& music)
{
    const auto settings = Settings::fromVar (music).toVar();
    if (settings.isVoid())
        return {};
    juce::DynamicObject::Ptr key (new juce::DynamicObject());
    key->setProperty ("version", 1);
    key->setProperty ("music", settings);
    return juce::JSON::toString (juce::var (key.get()), true, 15);
}

juce::File cacheFile (const juce::File& takeFolder)
{
    return takeFolder.getChildFile ("analysis").getChildFile ("Backing (edited).wav");
}

bool cacheMatches (const juce::File& takeFolder, const juce::var& music)
{
    const auto key = keyFor (music);
    if (key.isEmpty() || ! cacheFile (takeFolder).existsAsFile())
        return false;
    const auto sidecar = takeFolder.getChildFile ("analysis").getChildFile ("music.json");
    if (! sidecar.existsAsFile())
        return false;
    const auto parsed = takejson::read (sidecar);
    // A file that does not read whole (emptied or cut off by a power cut) matches no key:
    // the recorded backing plays and the render makes the cache again.
    return parsed.getDynamicObject() != nullptr && parsed["key"].toString() == key
           && takecomp::isWholeFloatWav (cacheFile (takeFolder), 2);
}
}
