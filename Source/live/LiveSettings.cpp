#include "live/LiveSettings.h"
#include "core/compat/JsonText.h"
#include "presets/StoreFiles.h"

namespace zvlive
{
namespace
{
juce::String textOf (const juce::var& object, const char* key, const juce::String& fallback)
{
    const auto* o = object.getDynamicObject();
    return o->hasProperty (key) ? o->getProperty (key).toString() : fallback;
}

bool flagOf (const juce::var& object, const char* key, bool fallback)
{
    const auto* o = object.getDynamicObject();
    return o->hasProperty (key) ? static_cast<bool> (o->getProperty (key)) : fallback;
}
}

LiveSettings LiveSettings::fromVar (const juce::var& value)
{
    LiveSettings s;
    if (! jsontext::isObject (value))
        return s;

    s.activeScene = textOf (value, "activeScene", s.activeScene);
    s.camera = textOf (value, "camera", s.camera);
    s.virtualCamera = flagOf (value, "virtualCamera", s.virtualCamera);
    s.captureWindow = flagOf (value, "captureWindow", s.captureWindow);
    s.cameraLocked = flagOf (value, "cameraLocked", s.cameraLocked);
    s.avAutomatic = flagOf (value, "avAutomatic", s.avAutomatic);
    if (const auto ms = jsontext::finiteNumber (value["avManualMs"], true))
        s.avManualMs = *ms;
    s.detached = flagOf (value, "detached", s.detached);
    s.onboarded = flagOf (value, "onboarded", s.onboarded);
    s.sceneChosen = flagOf (value, "sceneChosen", s.sceneChosen);
    s.maskDone = flagOf (value, "maskDone", s.maskDone);
    s.basicDeclined = flagOf (value, "basicDeclined", s.basicDeclined);
    s.windowBounds = textOf (value, "windowBounds", s.windowBounds);

    if (const auto& b = value["benchmarks"]; jsontext::isObject (b))
        s.benchmarks = b;

    if (const auto* media = value["myMedia"].getArray())
        for (const auto& entry : *media)
        {
            const auto path = entry.toString();
            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                s.myMedia.add (path);
        }
    return s;
}

juce::var LiveSettings::toVar() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("activeScene", activeScene);
    o->setProperty ("camera", camera);
    o->setProperty ("virtualCamera", virtualCamera);
    o->setProperty ("captureWindow", captureWindow);
    o->setProperty ("cameraLocked", cameraLocked);
    o->setProperty ("avAutomatic", avAutomatic);
    o->setProperty ("avManualMs", avManualMs);
    o->setProperty ("detached", detached);
    o->setProperty ("onboarded", onboarded);
    o->setProperty ("sceneChosen", sceneChosen);
    o->setProperty ("maskDone", maskDone);
    o->setProperty ("basicDeclined", basicDeclined);
    o->setProperty ("windowBounds", windowBounds);
    if (jsontext::isObject (benchmarks))
        o->setProperty ("benchmarks", benchmarks);
    juce::Array<juce::var> media;
    for (const auto& path : myMedia)
        media.add (path);
    o->setProperty ("myMedia", media);
    return juce::var (o);
}

LiveSettings LiveSettings::read (const juce::File& file, juce::File* keptAside)
{
    return fromVar (storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); }, keptAside));
}

bool LiveSettings::write (const juce::File& file) const
{
    return storefiles::write (file, toVar(), jsontext::Layout::multiLine);
}

juce::File settingsFile (const juce::File& cameraFolder)
{
    return cameraFolder.getChildFile ("live.json");
}
}
