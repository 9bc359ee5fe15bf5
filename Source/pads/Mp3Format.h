#pragma once
#include <juce_audio_formats/juce_audio_formats.h>

// MP3 reading through the system's LAME decoder (lamelib). The whole sound, at most
// maxSeconds of it, is decoded when the reader is made, so a reader never fails later.
// Without the library every stream is refused.
class Mp3Format : public juce::AudioFormat
{
public:
    explicit Mp3Format (double maxSeconds);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    // True when the bytes start like MP3 (an ID3v2 tag or an MPEG audio frame header).
    static bool looksLikeMp3 (const juce::uint8* data, size_t size);

private:
    double maxSeconds;
};
