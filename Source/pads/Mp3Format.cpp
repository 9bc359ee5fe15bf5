/*
 * Decodes a whole MP3 stream into 16-bit samples in memory and serves later reads from there.
 * createReaderFor reads the stream, checks its first bytes with looksLikeMp3, feeds the data to
 * LAME in chunks and moves the collected samples into a DecodedReader. After that the stream is
 * kept for ownership and not read again.
 */
#include "pads/Mp3Format.h"
#include "core/linux/LameLibrary.h"
#include <vector>

namespace
{
// Largest MP3 accepted: far above any pad or library sound.
constexpr juce::int64 maxMp3Bytes = 64 * 1024 * 1024;

// Returns the full length of a leading ID3v2 tag, or 0 without one. The size field carries 7 bits
// per byte: bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so with the 10-byte header the result is 267,
// or 277 when the footer flag is set.
size_t id3Length (const juce::uint8* d, size_t size)
{
    if (size < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3')
        return 0;
    const size_t body = ((size_t) (d[6] & 0x7f) << 21) | ((size_t) (d[7] & 0x7f) << 14)
                        | ((size_t) (d[8] & 0x7f) << 7) | (size_t) (d[9] & 0x7f);
    return 10 + body + ((d[5] & 0x10) != 0 ? 10 : 0);
}

// Eleven set sync bits alone are common in other data, so the reserved values of version, layer,
// bitrate and sample rate are ruled out too. FF FB 90 passes with version 3, layer 1, bitrate 9
// and rate 0.
bool frameHeaderAt (const juce::uint8* d, size_t size)
{
    if (size < 4 || d[0] != 0xff || (d[1] & 0xe0) != 0xe0)
        return false;
    const int version = (d[1] >> 3) & 3, layer = (d[1] >> 1) & 3;
    const int bitrate = (d[2] >> 4) & 15, rate = (d[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

class DecodedReader : public juce::AudioFormatReader
{
public:
    DecodedReader (juce::InputStream* in, std::vector<short>&& l, std::vector<short>&& r, int channels, double rate)
        : juce::AudioFormatReader (in, "MP3 file"), left (std::move (l)), right (std::move (r))
    {
        sampleRate = rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = (juce::int64) left.size();
        bitsPerSample = 16;
        // Makes callers treat the int buffers as floats, which is what readSamples writes into
        // them.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int num) override
    {
        for (int ch = 0; ch < numDest; ++ch)
        {
            if (dest[ch] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (dest[ch] + startOffset);
            const auto& src = (ch == 0 || numChannels < 2) ? left : right;
            for (int i = 0; i < num; ++i)
            {
                const auto k = start + i;
                // Positions before the start or past the end give silence, so a read may overlap
                // either edge. Dividing by 32768 maps -32768 to exactly -1.
                out[i] = (k >= 0 && k < (juce::int64) src.size()) ? (float) src[(size_t) k] / 32768.0f : 0.0f;
            }
        }
        return true;
    }

private:
    std::vector<short> left, right;
};
}

Mp3Format::Mp3Format (double limitSeconds) : juce::AudioFormat ("MP3 file", ".mp3"), maxSeconds (limitSeconds) {}

bool Mp3Format::looksLikeMp3 (const juce::uint8* data, size_t size)
{
    const auto skip = id3Length (data, size);
    if (skip > 0)
        return true;
    return frameHeaderAt (data, size);
}

juce::AudioFormatReader* Mp3Format::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    auto fail = [&]() -> juce::AudioFormatReader*
    {
        if (deleteStreamIfOpeningFails)
            delete source;
        return nullptr;
    };
    const auto* lame = lamelib::decoder();
    if (source == nullptr || lame == nullptr)
        return fail();

    juce::MemoryBlock bytes;
    // One byte over the limit is requested so that a stream that is too large can be told from one
    // of exactly the limit.
    source->readIntoMemoryBlock (bytes, maxMp3Bytes + 1);
    if ((juce::int64) bytes.getSize() > maxMp3Bytes
        || ! looksLikeMp3 (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize()))
        return fail();

    auto* hip = lame->hipDecodeInit();
    if (hip == nullptr)
        return fail();

    std::vector<short> left, right;
    std::vector<short> pcmL (8192), pcmR (8192);
    mp3data_struct info {};
    int channels = 0, rate = 0;
    size_t maxFrames = 0;
    auto* data = static_cast<unsigned char*> (bytes.getData());
    const size_t total = bytes.getSize();
    const size_t chunk = 4096;
    bool full = false;

    auto take = [&] (int n)
    {
        if (info.header_parsed == 1 && rate == 0)
        {
            rate = info.samplerate;
            channels = info.stereo;
            // Computed once, when the first header gives the rate: 10 seconds at 44100 Hz allow
            // 441001 samples per channel. A negative limit leaves 1.
            maxFrames = (size_t) juce::jmax (0.0, maxSeconds * (double) juce::jmax (1, rate)) + 1;
        }
        for (int i = 0; i < n && ! full; ++i)
        {
            left.push_back (pcmL[(size_t) i]);
            right.push_back (channels > 1 ? pcmR[(size_t) i] : pcmL[(size_t) i]);
            full = maxFrames > 0 && left.size() >= maxFrames;
        }
    };

    // A total of 5000 bytes is fed as 4096 and 904; a total of 8192 gets one more pass with length
    // 0, which ends the loop.
    for (size_t offset = 0; offset <= total && ! full; offset += chunk)
    {
        const size_t len = offset < total ? juce::jmin (chunk, total - offset) : 0;
        int n = lame->hipDecode1Headers (hip, data + offset, len, pcmL.data(), pcmR.data(), &info);
        // One call hands out at most one frame: drain what the input has completed.
        while (n > 0 && ! full)
        {
            take (n);
            n = lame->hipDecode1Headers (hip, data, 0, pcmL.data(), pcmR.data(), &info);
        }
        // A decoding error ends the loop but keeps the samples collected so far, so a damaged tail
        // still yields a shorter sound.
        if (n < 0 || len == 0)
            break;
    }
    lame->hipDecodeExit (hip);

    if (rate <= 0 || channels <= 0 || left.empty())
        return fail();
    // From here the reader owns the stream and deletes it, whatever deleteStreamIfOpeningFails
    // says.
    return new DecodedReader (source, std::move (left), std::move (right), juce::jmin (2, channels), (double) rate);
}
