/*
 * Makes audio files and zips in memory, so the tests need no sound files on disk. A Wave gives the
 * sample for a channel and frame; render() turns it into a buffer, and encode() or encodeMp3()
 * turns that into file bytes. zipOf() packs such bytes under chosen names, and sha256Of() gives
 * the digest a catalogue lists for them.
 */
#pragma once
// Sound files made in the test: WAV, FLAC and Ogg through JUCE's writers, MP3 through
// the system's LAME encoder, and zips through juce::ZipFile::Builder.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include "core/linux/LameLibrary.h"
#include <cmath>
#include <functional>

namespace padtest
{
constexpr double twoPi = 6.283185307179586;

// A sound as a function of (channel, frame).
using Wave = std::function<float (int channel, int frame)>;

inline Wave tone (double hz, double rate, float amplitude = 0.5f)
{
    return [=] (int, int k) { return amplitude * (float) std::sin (twoPi * hz * k / rate); };
}

inline juce::AudioBuffer<float> render (int channels, int frames, const Wave& wave)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < frames; ++k)
            b.setSample (c, k, wave (c, k));
    return b;
}

// Encodes with one of JUCE's formats ("wav", "flac", "ogg", "aiff").
inline juce::MemoryBlock encode (const juce::String& kind, double rate, int channels, int frames, const Wave& wave)
{
    // kind must be one of these four names, because just they set the format that is used below.
    std::unique_ptr<juce::AudioFormat> format;
    if (kind == "wav") format = std::make_unique<juce::WavAudioFormat>();
    if (kind == "aiff") format = std::make_unique<juce::AiffAudioFormat>();
    if (kind == "flac") format = std::make_unique<juce::FlacAudioFormat>();
    if (kind == "ogg") format = std::make_unique<juce::OggVorbisAudioFormat>();
    // The inner scope matters: destroying the writer completes the file and deletes its stream,
    // which brings the block to its final size. The block must not be returned before that.
    juce::MemoryBlock block;
    {
        auto* out = new juce::MemoryOutputStream (block, false);
        // The writer takes over the stream only if it is created, so after a failure the stream is
        // deleted here. Ogg Vorbis is given 32 bits and quality index 5, the other formats 16
        // bits.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (out, rate, (unsigned int) channels, kind == "ogg" ? 32 : 16, {}, kind == "ogg" ? 5 : 0));
        if (writer == nullptr)
        {
            delete out;
            return {};
        }
        auto b = render (channels, frames, wave);
        writer->writeFromAudioSampleBuffer (b, 0, frames);
    }
    return block;
}

inline std::unique_ptr<juce::InputStream> streamOf (const juce::MemoryBlock& block)
{
    // The stream keeps its own copy of the bytes, so the block may go away first.
    return std::make_unique<juce::MemoryInputStream> (block, true);
}

inline void writeFile (const juce::File& f, const juce::MemoryBlock& block)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithData (block.getData(), block.getSize());
}

// A zip of named entries, each with the given bytes.
inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries, int compression = 0)
{
    juce::ZipFile::Builder builder;
    // The builder owns the streams it is given, and each stream copies its bytes. Compression 0
    // stores entries as they are.
    for (auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), compression, name, juce::Time::getCurrentTime());
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream (out, false);
    builder.writeToStream (stream, nullptr);
    // The stream grows the block ahead of what it writes, and flush() trims it to the written
    // size. Without this the returned zip could have spare bytes at its end.
    stream.flush();
    return out;
}

inline juce::String sha256Of (const juce::MemoryBlock& block) { return juce::SHA256 (block).toHexString(); }

// Encodes an MP3 with the system's LAME; empty when the library is missing.
inline juce::MemoryBlock encodeMp3 (int rate, int channels, int frames, const Wave& wave)
{
    juce::MemoryBlock out;
    const auto* lame = lamelib::get();
    if (lame == nullptr)
        return out;
    auto* enc = lame->init();
    lame->setInSamplerate (enc, rate);
    lame->setNumChannels (enc, channels);
    lame->setBrate (enc, 128);
    // A negative result means LAME refused the settings; the encoder is closed and the result
    // stays empty.
    if (lame->initParams (enc) < 0)
    {
        lame->close (enc);
        return out;
    }
    // The encode call takes a left and a right pointer, so two channels are rendered even for
    // mono, where both repeat channel 0.
    auto b = render (2, frames, [&] (int c, int k) { return wave (channels > 1 ? c : 0, k); });
    // Two bytes per frame plus 8192 spare: 44100 frames give a buffer of 96392 bytes, which is
    // used again for the flush.
    std::vector<unsigned char> mp3 ((size_t) frames * 2 + 8192);
    const int n = lame->encodeBufferIeeeFloat (enc, b.getReadPointer (0), b.getReadPointer (1), frames, mp3.data(), (int) mp3.size());
    if (n > 0)
        out.append (mp3.data(), (size_t) n);
    // The encoder holds back its last samples until it is flushed; without this call the end of
    // the sound would be lost.
    const int m = lame->encodeFlush (enc, mp3.data(), (int) mp3.size());
    if (m > 0)
        out.append (mp3.data(), (size_t) m);
    lame->close (enc);
    return out;
}
}
