// Fuzz target: sharedpreset::parse on the program's real parameter layout. Every
// value it accepts must be finite and inside its parameter's range, and a preset it
// accepts must survive its own code. With ZORVA_FUZZ_SEEDS=<folder> set it writes
// the seed inputs (every preset's code, its JSON and legacy forms, hard cases) there
// and exits.
#include <juce_audio_processors/juce_audio_processors.h>

#include "app/Parameters.h"
#include "FuzzSupport.h"
#include "core/compat/JsonText.h"
#include "presets/CommunityStore.h"
#include "presets/SharedPreset.h"
#include "presets/StudioPresets.h"
#include "support/BareProcessor.h"

#include <clocale>
#include <zlib.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
struct Host : zorvatest::BareProcessor
{
    Host() : tree (*this, nullptr, "Parameters", params::createLayout()) {}
    juce::AudioProcessorValueTreeState tree;
    const ParameterView view = ParameterView::whole (tree);
};

Host* host = nullptr;

void checkGroup (const juce::NamedValueSet& values)
{
    for (int i = 0; i < values.size(); ++i)
    {
        const double v = (double) values.getValueAt (i);
        auto* p = host->tree.getParameter (values.getName (i).toString());
        if (p == nullptr || ! std::isfinite (v))
            std::abort();
        const auto& range = p->getNormalisableRange();
        if (v < range.start || v > range.end)
            std::abort();
    }
}

using fuzzsupport::writeSeed;

// A share code of any JSON text, as the program writes its own: zlib, then Base64url.
juce::String codeOfJson (const juce::String& json)
{
    const auto size = (uLong) json.getNumBytesAsUTF8();
    uLongf packed = compressBound (size);
    juce::HeapBlock<Bytef> out (packed);
    compress2 (out, &packed, (const Bytef*) json.toRawUTF8(), size, 9);
    return "ZV2:" + juce::Base64::toBase64 (out.get(), packed).replaceCharacter ('+', '-').replaceCharacter ('/', '_').trimCharactersAtEnd ("=");
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    auto& tree = host->tree;
    for (size_t i = 0; i < kStudioPresets.size(); ++i)
    {
        for (const auto& [id, value] : studiopresetvalues::chainValues (kStudioPresets[i]))
            if (auto* p = tree.getParameter (id))
                p->setValueNotifyingHost (p->convertTo0to1 (value));
        const auto preset = sharedpreset::capture (host->view, kStudioPresets[i].name, "Zorva", kStudioPresets[i].description);
        writeSeed (folder, "studio-" + juce::String ((int) i) + ".code", sharedpreset::toCode (preset, host->view));
        writeSeed (folder, "studio-" + juce::String ((int) i) + ".json",
                   juce::JSON::toString (sharedpreset::toVar (preset, false, nullptr), true));
    }
    CommunityStore store;
    store.populateBuiltInCommunityPresets();
    int n = 0;
    for (const auto& p : store.presets)
    {
        const auto json = juce::JSON::toString (CommunityStore::presetToVar (p), true);
        writeSeed (folder, "legacy-" + juce::String (n) + ".code", "ZV1:" + juce::Base64::toBase64 (json.toRawUTF8(), json.getNumBytesAsUTF8()));
        writeSeed (folder, "legacy-" + juce::String (n++) + ".json", json);
    }
    fuzzsupport::writeDeepSeeds (folder, "{\"zorva\":\"preset\",\"v\":2");
    // About 150 characters that unpack to 65000 levels behind a single-quoted string.
    writeSeed (folder, "deep-behind-single.code", codeOfJson ("{\"a\":'\"',\"x\":" + juce::String::repeatedString ("[", 65000)));
    writeSeed (folder, "sentence.txt", "Try my sound: " + sharedpreset::toCode (sharedpreset::capture (host->view, "Mine", {}, {}), host->view) + ". Thanks!");
    writeSeed (folder, "numbers.json", "{\"zorva\":\"preset\",\"v\":2.9,\"sound\":{\"AUTOTUNE_AMOUNT\":1e999,\"RETUNE_SPEED\":-5,"
                                       "\"EQ1_ON\":0.6,\"KEY\":3,\"COMP_MODE\":true},\"device\":{\"MIC_VOLUME\":123456789012345678}}");
    writeSeed (folder, "mixed.txt", "ke1:abc then ZV1:e30= and RH1:");
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    // JUCE stays up until the process ends: its shutdown from an exit handler would
    // run after its own statics are gone.
    juce::initialiseJuce_GUI();
    host = new Host();
    fuzzsupport::writeSeedsWhenAsked (writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > fuzzsupport::maxInputBytes)
        return 0;
    // Bytes from outside become text through the program's one door for them
    // (JUCE's own constructors trust broken UTF-8 and read past its end).
    const auto text = jsontext::fromUtf8Bytes ((const char*) data, size);
    sharedpreset::Preset preset;
    juce::String error;
    if (! sharedpreset::parse (text, host->view, preset, error))
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    checkGroup (preset.sound);
    checkGroup (preset.device);

    // What was accepted must come back from its own code.
    sharedpreset::Preset again;
    if (! sharedpreset::parse (sharedpreset::toCode (preset, host->view), host->view, again, error))
        std::abort();
    return 0;
}
