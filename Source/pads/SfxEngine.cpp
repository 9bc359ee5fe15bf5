/*
 * Plays short sounds from numbered slots, mixing them into the caller's output. loadStream turns
 * an audio stream into a two-channel Sample with smoothed ends and an even peak; setSample puts it
 * in a slot. play, stop and stopAll only queue commands in a ring, which process drains at the
 * start of each block before it renders the voices and publishes progress. Voices hold raw Sample
 * pointers, so a replaced sample waits in retired until its activeUses count is zero. prepare sets
 * the rate that the pitch steps and fades depend on.
 */
#include "pads/SfxEngine.h"
#include "pads/Mp3Format.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>

namespace
{
// Rates outside this range are refused: below it nothing sensible plays, above it
// maxSeconds x rate would ask for gigabytes.
constexpr double minSourceRate = 8000.0;
constexpr double maxSourceRate = 384000.0;

bool validSlot (int slot) noexcept { return slot >= 0 && slot < SfxEngine::numSlots; }

// Compressed sounds are cut at this many frames per byte of their file: far beyond
// what music or speech compresses to, met only by files of near-total digital silence.
constexpr juce::int64 maxFramesPerCompressedByte = 1024;

// The most frames the file can hold. The length a header declares is not trusted: a
// WAV of 108 bytes can declare ten minutes at 384 kHz and so ask for gigabytes, and the
// reader fills whatever the file lacks with silence. Uncompressed audio holds one frame
// per frame's worth of bytes; MP3 is decoded whole when its reader is made, so its
// length is what was really decoded. No limit when the stream does not know its size.
juce::int64 framesHeld (juce::AudioFormat& format, const juce::AudioFormatReader& reader, juce::int64 streamBytes)
{
    constexpr auto unlimited = std::numeric_limits<juce::int64>::max();
    if (streamBytes < 0 || dynamic_cast<Mp3Format*> (&format) != nullptr)
        return unlimited;
    if (dynamic_cast<juce::WavAudioFormat*> (&format) != nullptr || dynamic_cast<juce::AiffAudioFormat*> (&format) != nullptr)
    {
        // Bits round up to whole bytes, so 16-bit stereo takes 4 bytes a frame and a 4000-byte
        // stream is capped at 1000 frames. Header bytes are counted too, which makes this an upper
        // bound, not the exact length.
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
        return bytesPerFrame > 0 ? streamBytes / bytesPerFrame : unlimited;
    }
    // Comparing by division first keeps the multiplication from overflowing.
    return streamBytes > unlimited / maxFramesPerCompressedByte ? unlimited : streamBytes * maxFramesPerCompressedByte;
}
}

SfxEngine::SfxEngine()
{
    // -1 means that nothing is playing in the slot.
    for (auto& p : progress)
        p.store (-1.0f);
}

SfxEngine::~SfxEngine() = default;

void SfxEngine::prepare (double sampleRate)
{
    engineRate = sampleRate > 8000.0 ? sampleRate : 48000.0;
    // The fade lost per output sample, so a stopped voice takes 10 ms to go silent: 480 samples at
    // 48 kHz.
    fadeStep = (float) (1.0 / (engineRate * 0.01));
}

//==============================================================================
bool SfxEngine::push (const Command& command) noexcept
{
    const auto write = writeIndex.load (std::memory_order_relaxed);
    const auto read = readIndex.load (std::memory_order_acquire);
    // The write index may have wrapped behind the read index. In a ring of 8 with write 2 and read
    // 5, 2 - 5 + 8 = 5 commands wait.
    const int waiting = write >= read ? write - read : write - read + ringSize;
    // One entry stays empty, because equal indices must mean an empty ring and not a full one.
    if (ringSize - waiting - 1 <= 0)
        return false;
    ring[(size_t) write] = command;
    // The release store comes after the command is written, so a reader that sees the new index
    // also sees the whole command.
    writeIndex.store ((write + 1) % ringSize, std::memory_order_release);
    return true;
}

void SfxEngine::setSample (int slot, SamplePtr sample)
{
    if (! validSlot (slot))
        return;
    stop (slot);
    // The old sample may still be sounding or be named by a queued play. Keeping its pointer here
    // holds it alive through the fade; a null new sample simply empties the slot.
    if (slots[(size_t) slot] != nullptr)
        retired.push_back (slots[(size_t) slot]);
    slots[(size_t) slot] = std::move (sample);
    collectGarbage();
}

const SfxEngine::SamplePtr& SfxEngine::getSample (int slot) const
{
    // Static, so that the reference returned for an invalid slot stays valid after the call.
    static const SamplePtr none;
    return validSlot (slot) ? slots[(size_t) slot] : none;
}

void SfxEngine::play (int slot, float gain)
{
    if (! validSlot (slot) || slots[(size_t) slot] == nullptr)
        return;
    auto* sample = slots[(size_t) slot].get();
    // The use is counted before the command is queued, otherwise collectGarbage could free the
    // sample while the command still points to it. If the ring is full the play is dropped and the
    // count taken back.
    sample->activeUses.fetch_add (1);
    if (! push ({ Command::play, slot, sample, gain }))
        sample->activeUses.fetch_sub (1);
}

void SfxEngine::stop (int slot)
{
    if (validSlot (slot))
        push ({ Command::stop, slot, nullptr, 0.0f });
}

void SfxEngine::stopAll() { push ({ Command::stopAllVoices, 0, nullptr, 0.0f }); }

void SfxEngine::collectGarbage()
{
    // Frees memory on the caller's side; process only lowers the counts and leaves the deletion to
    // this.
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [] (const SamplePtr& s) { return s->activeUses.load() == 0; }),
                   retired.end());
}

float SfxEngine::getProgress (int slot) const noexcept
{
    return validSlot (slot) ? progress[(size_t) slot].load (std::memory_order_relaxed) : -1.0f;
}

//==============================================================================
void SfxEngine::endVoice (Voice& voice) noexcept
{
    // Gives back the use that play counted. The sample may be freed from here on, so the voice
    // forgets its pointer at once.
    if (voice.sample != nullptr)
        voice.sample->activeUses.fetch_sub (1);
    voice = Voice {};
}

void SfxEngine::startVoice (const Command& command) noexcept
{
    // Starting a slot again does not cut its earlier voice: the old one fades out for 10 ms
    // underneath the new one.
    for (auto& v : voices)
        if (v.sample != nullptr && v.slot == command.slot)
            v.stopping = true;

    Voice* chosen = nullptr;
    for (auto& v : voices)
        if (v.sample == nullptr)
        {
            chosen = &v;
            break;
        }
    if (chosen == nullptr)
    {
        // With no voice free, the lowest serial marks the one started longest ago.
        chosen = &voices[0];
        for (auto& v : voices)
            if (v.serial < chosen->serial)
                chosen = &v;
        endVoice (*chosen);   // the oldest voice is cut at once
    }

    // The voice takes over the use counted in play, so the count is not raised again here.
    chosen->sample = command.sample;
    chosen->slot = command.slot;
    chosen->position = 0.0;
    chosen->gain = command.gain;
    chosen->fade = 1.0f;
    chosen->stopping = false;
    chosen->serial = ++serialCounter;
}

void SfxEngine::drainCommands() noexcept
{
    const auto read = readIndex.load (std::memory_order_relaxed);
    const auto write = writeIndex.load (std::memory_order_acquire);
    // Commands run in the order they were queued: a stop followed by a play leaves the new voice
    // sounding, while a play followed by a stop starts a voice that fades at once. Anything pushed
    // after the write index was read waits for the next call.
    for (auto i = read; i != write; i = (i + 1) % ringSize)
    {
        const auto& c = ring[(size_t) i];
        if (c.type == Command::play)
        {
            if (c.sample != nullptr)
                startVoice (c);
        }
        else
        {
            for (auto& v : voices)
                if (v.sample != nullptr && (c.type == Command::stopAllVoices || v.slot == c.slot))
                    v.stopping = true;
        }
    }
    // Stored only after the loop, since push may overwrite the entries as soon as they are
    // released.
    readIndex.store (write, std::memory_order_release);
}

void SfxEngine::process (float* left, float* right, int numSamples, float masterGain) noexcept
{
    // Done even when there is nothing to render, so the ring empties and the use counts keep
    // moving.
    drainCommands();

    if (numSamples > 0 && left != nullptr)
    {
        for (auto& v : voices)
        {
            if (v.sample == nullptr)
                continue;
            const auto& buffer = v.sample->buffer;
            const int length = buffer.getNumSamples();
            const auto* s0 = buffer.getReadPointer (0);
            const auto* s1 = buffer.getReadPointer (1);
            // Source frames per output sample: a 44.1 kHz sound in a 48 kHz engine advances
            // 0.91875 frames each time, which keeps its pitch.
            const double step = v.sample->sampleRate / engineRate;
            const float level = v.gain * masterGain;
            bool ended = false;

            for (int i = 0; i < numSamples; ++i)
            {
                const int idx = (int) v.position;
                // Interpolation reads idx and idx + 1, so the voice ends once no following frame
                // exists.
                if (idx + 1 >= length)
                {
                    ended = true;
                    break;
                }
                if (v.stopping)
                {
                    v.fade -= fadeStep;
                    if (v.fade <= 0.0f)
                    {
                        ended = true;
                        break;
                    }
                }
                const float frac = (float) (v.position - idx);
                // Linear interpolation: position 10.25 gives three quarters of frame 10 and one
                // quarter of frame 11. The result is added to the output, never written over it.
                const float a = s0[idx] + (s0[idx + 1] - s0[idx]) * frac;
                const float b = s1[idx] + (s1[idx + 1] - s1[idx]) * frac;
                const float g = v.fade * level;
                if (right != nullptr)
                {
                    left[i] += a * g;
                    right[i] += b * g;
                }
                else
                {
                    // With a single output channel the two sides are averaged.
                    left[i] += (a + b) * 0.5f * g;
                }
                v.position += step;
            }
            if (ended)
                endVoice (v);
        }
    }

    // Publish each slot's progress: its youngest playing voice that is not stopping.
    std::array<float, numSlots> offered;
    // Results are gathered locally and stored once per slot, so getProgress never sees a passing
    // -1 while voices are compared.
    std::array<std::uint32_t, numSlots> serialOf {};
    offered.fill (-1.0f);
    for (auto& v : voices)
    {
        if (v.sample == nullptr)
            continue;
        if (v.fade <= 0.0f)
        {
            endVoice (v);
            continue;
        }
        // A fading voice does not count, so a stopped slot reports -1 while its tail is still
        // heard.
        if (v.stopping || ! validSlot (v.slot))
            continue;
        const int length = v.sample->buffer.getNumSamples();
        if (length > 0 && v.serial > serialOf[(size_t) v.slot])
        {
            serialOf[(size_t) v.slot] = v.serial;
            offered[(size_t) v.slot] = (float) (v.position / length);
        }
    }
    for (int s = 0; s < numSlots; ++s)
        progress[(size_t) s].store (offered[(size_t) s], std::memory_order_relaxed);
}

//==============================================================================
SfxEngine::SamplePtr SfxEngine::loadStream (std::unique_ptr<juce::InputStream> stream, juce::String& error, double maxSeconds)
{
    auto fail = [&error]() -> SamplePtr
    {
        error = TRANS ("This file is not a supported audio file (WAV, MP3, FLAC, OGG, AIFF)");
        return {};
    };
    if (stream == nullptr)
        return fail();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    formats.registerFormat (new Mp3Format (maxSeconds), false);

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
    const auto start = stream->getPosition();
    // Negative when the stream does not know its length, which framesHeld takes as no limit.
    const auto streamBytes = stream->getTotalLength() - start;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        format = formats.getKnownFormat (i);
        // Passing false leaves the stream with us when a format refuses it. It is then rewound,
        // because the attempt may have consumed bytes the next format needs.
        reader.reset (format->createReaderFor (stream.get(), false));
        if (reader == nullptr)
            stream->setPosition (start);
    }
    if (reader == nullptr)
        return fail();
    stream.release();   // the reader owns it now

    const double rate = reader->sampleRate;
    // Written as a negated range check so that a NaN rate is refused as well.
    if (! (rate >= minSourceRate && rate <= maxSourceRate) || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return fail();

    // The smallest limit wins: with maxSeconds at 10, a one-minute file at 44.1 kHz is cut to
    // 441000 frames. A negative maxSeconds counts as zero and fails below.
    const auto frames = (int) juce::jmin<juce::int64> (reader->lengthInSamples, (juce::int64) (juce::jmax (0.0, maxSeconds) * rate),
                                                       framesHeld (*format, *reader, streamBytes), std::numeric_limits<int>::max());
    if (frames <= 0)
        return fail();

    auto sample = std::make_shared<Sample>();
    sample->sampleRate = rate;
    auto& buffer = sample->buffer;
    // Always two channels, because process reads both; a mono source is copied to the second one.
    buffer.setSize (2, frames);
    buffer.clear();
    const bool stereo = reader->numChannels > 1;
    reader->read (&buffer, 0, frames, 0, true, stereo);
    if (! stereo)
        buffer.copyFrom (1, 0, buffer, 0, 0, frames);

    // Ramps of 4 ms at both ends avoid clicks, as voices start at full level. The quarter limit
    // keeps them apart in tiny sounds: 100 frames at 44.1 kHz get 25, not 176.
    const int n = juce::jmin ((int) (rate * 0.004), frames / 4);
    if (n > 0)
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = buffer.getWritePointer (ch);
            for (int k = 0; k < n; ++k)
            {
                d[k] *= (float) k / (float) n;
                d[frames - n + k] *= 1.0f - (float) k / (float) n;
            }
        }

    // Measured after the ramps and over both channels, so one gain keeps the stereo balance: a
    // peak of 0.35 is doubled to 0.7. Near silence is left alone, which also avoids dividing by
    // zero.
    const float peak = juce::jmax (buffer.getMagnitude (0, 0, frames), buffer.getMagnitude (1, 0, frames));
    if (peak > 1.0e-6f)
        buffer.applyGain (0.7f / peak);
    return sample;
}
