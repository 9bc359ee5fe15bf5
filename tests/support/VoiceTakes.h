#pragma once
// Take folders for the tests of the voice render: a dry voice of sung phrases with rests
// between them, and a "recording.json" with the chain's parameters and block size, as the
// session recorder writes it.
#include "../takes/TakeFixtures.h"
#include "SungLine.h"

#include <juce_core/juce_core.h>
#include <vector>

namespace zorvatest
{
// Phrases of four notes (about 2.4 s) with a 0.6 s rest after each, over `seconds`; the
// notes walk a C major line so that pitch edits and harmonies have a key to work in.
inline std::vector<float> phrasedVoice (double seconds, double rate, double amp = 0.2)
{
    static const double line[] = { 60, 64, 67, 65, 64, 62, 60, 62, 64, 65, 67, 69 };
    std::vector<SungNote> notes;
    double total = 0.0;
    for (int k = 0; total < seconds; ++k)
    {
        for (int j = 0; j < 4 && total < seconds; ++j)
        {
            notes.push_back ({ line[(size_t) ((4 * k + j) % 12)], 0.6 });
            total += 0.6;
        }
        notes.push_back ({ 0.0, 0.6 });
        total += 0.6;
    }
    auto x = sungLine (notes, rate, 0.15, 10, amp);
    x.resize ((size_t) (seconds * rate), 0.0f);
    return x;
}

// "recording.json" with the same "params" and "latency" → "blockSamples" in its "start"
// and "end" blocks. A void `params` writes none.
inline void writeRecording (const juce::File& folder, const juce::var& params, int blockSamples = 480)
{
    auto block = [&]
    {
        juce::DynamicObject::Ptr b (new juce::DynamicObject());
        if (params.isObject())
            b->setProperty ("params", params);
        juce::DynamicObject::Ptr latency (new juce::DynamicObject());
        latency->setProperty ("blockSamples", blockSamples);
        b->setProperty ("latency", juce::var (latency.get()));
        return juce::var (b.get());
    };
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("start", block());
    root->setProperty ("end", block());
    folder.getChildFile ("recording.json").replaceWithText (juce::JSON::toString (juce::var (root.get())));
}

// A take folder "name" under `parent` with the voice as "Vocal (dry).wav" (mono 32-bit
// float) and a recording.json; the folder is emptied first.
inline juce::File voiceTake (const juce::File& parent, const juce::String& name, const std::vector<float>& voice,
                             double rate, const juce::var& params = {}, int blockSamples = 480)
{
    auto folder = parent.getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    taketest::writeWav (folder.getChildFile ("Vocal (dry).wav"), rate, 1, (long long) voice.size(),
                        [&voice] (int, long long i) { return voice[(size_t) i]; });
    writeRecording (folder, params, blockSamples);
    return folder;
}
} // namespace zorvatest
