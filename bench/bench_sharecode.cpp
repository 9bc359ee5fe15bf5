// Time of the share-code reader on the worst inputs it accepts to look at (a pasted
// text of 65,536 characters, a code that inflates past the limit) and of toCode.
// These are not audio: the line printed here gives the milliseconds per call; the
// table line after it shows the worst single call.
#include "Bench.h"
#include "app/PluginProcessor.h"
#include "presets/SharedPreset.h"

#include <cstdio>
#include <zlib.h>

namespace
{
juce::String bombCode()
{
    juce::MemoryBlock zeros (1 << 22, true);
    uLongf size = compressBound ((uLong) zeros.getSize());
    juce::HeapBlock<Bytef> out (size);
    compress2 (out, &size, (const Bytef*) zeros.getData(), (uLong) zeros.getSize(), 9);
    return "ZV2:" + juce::Base64::toBase64 (out.get(), size).replaceCharacter ('+', '-').replaceCharacter ('/', '_')
                        .trimCharactersAtEnd ("=");
}

bench::Result shareCodes (double)
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    auto processor = std::make_unique<CalvaneAudioProcessor>();
    const auto tree = ParameterView::whole (processor->parameters);
    processor->applyStudioPreset (11);
    const auto preset = sharedpreset::capture (tree, "Folk Lyrical", "Zorva", "A description of some length.");

    const auto longText = "{\"zorva\":\"preset\",\"v\":2,\"name\":\"" + juce::String::repeatedString ("x", 65536 - 40) + "\"}";
    const auto deepText = "{\"a\":" + juce::String::repeatedString ("[", 65531);
    const auto bomb = bombCode();
    sharedpreset::Preset out;
    juce::String error;

    bench::timeCalls ("parse, 65,536-character JSON", 50, [&] { sharedpreset::parse (longText, tree, out, error); });
    bench::timeCalls ("parse, 65,536-character nesting", 50, [&] { sharedpreset::parse (deepText, tree, out, error); });
    bench::timeCalls ("parse, zip bomb", 50, [&] { sharedpreset::parse (bomb, tree, out, error); });
    const auto code = sharedpreset::toCode (preset, tree);
    bench::timeCalls ("parse, a preset's code", 200, [&] { sharedpreset::parse (code, tree, out, error); });
    return bench::timeCalls ("toCode", 200, [&] { juce::ignoreUnused (sharedpreset::toCode (preset, tree)); });
}
}

ZORVA_BENCH ("ShareCode", { 0.0 }, shareCodes);
