#include "takes/AudioExporter.h"
#include "takes/AacFile.h"
#include "core/Leftovers.h"
#include "core/Paths.h"
#include "core/linux/LameLibrary.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>


namespace
{
juce::String cantCreate (const juce::File& file)
{
    return TRANS ("Can't create %path%").replace ("%path%", file.getFullPathName());
}

juce::String cantWrite (const juce::File& file)
{
    return TRANS ("Can't write %path%").replace ("%path%", file.getFullPathName());
}

// The part file of one writer: made fresh when the writer starts, renamed over the
// target by a successful finish, deleted in every other case.
class PartFile
{
public:
    explicit PartFile (const juce::File& t) : target (t), part (AudioExporter::partFileFor (t)) {}
    ~PartFile()
    {
        if (! placed)
            part.deleteFile();
    }

    // A stale part file of an earlier run goes; something that is no file there stays,
    // and the export can't start.
    bool clear()
    {
        if (part.isDirectory())
            return false;
        part.deleteFile();
        return ! part.exists();
    }

    // The finished file takes the target's place in one step: the target is never
    // missing, and it is never half written. Its bytes reach the disk before the rename,
    // and the rename with its folder before the export is reported, so a power cut just
    // after leaves the whole file under the target's name. The writer's stream is closed
    // by now; the sync works on the file by its name.
    bool place()
    {
        return paths::placeFile (part, target, &placed);
    }

    const juce::File target, part;

private:
    bool placed = false;
};

// An output stream on the part file, empty and at its start. A buffered stream drops the
// answer of a short write when it empties its buffer on a flush or a seek; with no buffer
// every write says whether all of its bytes reached the file.
std::unique_ptr<juce::FileOutputStream> openStream (const juce::File& file, size_t bufferSize = 32768)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, bufferSize);
    if (stream->failedToOpen() || ! stream->setPosition (0) || stream->truncate().failed())
        return nullptr;
    return stream;
}

//==============================================================================
// WAV

class WavWriter final : public AudioExporter::Writer
{
public:
    WavWriter (std::unique_ptr<PartFile> p, std::unique_ptr<juce::AudioFormatWriter> w, juce::FileOutputStream* s,
               int bitsPerSample)
        : part (std::move (p)), writer (std::move (w)), stream (s), bits (bitsPerSample)
    {
    }

    bool write (const float* left, const float* right, int count) override
    {
        if (writer == nullptr)
            return false;
        if (count < 1)
            return true;
        const float* channels[] = { left, right };
        if (bits == 16)
        {
            if (scratch.getNumSamples() != count)
                scratch.setSize (2, count, false, false, true);
            // Triangular dither of one 16-bit step: all left samples first, then all right
            // ones, the generator running on from block to block.
            for (int c = 0; c < 2; ++c)
            {
                auto* out = scratch.getWritePointer (c);
                for (int i = 0; i < count; ++i)
                {
                    const float a = random.nextFloat(), b = random.nextFloat();
                    out[i] = channels[c][i] + (a - b) / 32768.0f;
                }
            }
            channels[0] = scratch.getReadPointer (0);
            channels[1] = scratch.getReadPointer (1);
        }
        if (! writer->writeFromFloatArrays (channels, 2, count))
        {
            failureText = cantWrite (part->target);
            return false;
        }
        frames += count;
        return true;
    }

    bool finish() override
    {
        if (writer == nullptr)
            return false;
        const bool flushed = (stream->flush(), stream->getStatus().wasOk());
        // Freeing the writer completes the header and closes the stream; a header or a
        // last block lost to a full disk shows in the file read back.
        writer.reset();
        stream = nullptr;
        if (! flushed || ! complete() || ! part->place())
        {
            failureText = cantWrite (part->target);
            return false;
        }
        return true;
    }

private:
    bool complete() const
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (part->part.createInputStream().release(), true));
        const auto dataBytes = frames * 2 * (bits / 8);
        return reader != nullptr && reader->numChannels == 2 && (int) reader->bitsPerSample == bits
               && reader->lengthInSamples == frames && part->part.getSize() >= dataBytes + 44;
    }

    std::unique_ptr<PartFile> part;   // first in, last out: the file closes before it goes
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream;   // owned by the writer
    const int bits;
    juce::AudioBuffer<float> scratch;
    juce::Random random { 19284 };
    juce::int64 frames = 0;
};

std::unique_ptr<AudioExporter::Writer> createWav (std::unique_ptr<PartFile> part, int bits, double sampleRate,
                                                  const AudioExporter::Metadata& metadata, juce::String& error)
{
    auto stream = openStream (part->part);
    if (stream == nullptr)
    {
        error = cantCreate (part->target);
        return nullptr;
    }
    juce::StringPairArray values;
    if (metadata.title.isNotEmpty())
        values.set (juce::WavAudioFormat::riffInfoTitle, metadata.title);
    if (metadata.artist.isNotEmpty())
        values.set (juce::WavAudioFormat::riffInfoArtist, metadata.artist);
    if (metadata.comment.isNotEmpty())
    {
        values.set (juce::WavAudioFormat::riffInfoComment, metadata.comment);
        // The INFO list's standard comment, the one other programs read.
        values.set (juce::WavAudioFormat::riffInfoComment2, metadata.comment);
    }
    juce::WavAudioFormat wav;
    auto* rawStream = stream.get();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (rawStream, sampleRate, 2, bits, values, 0));
    if (writer == nullptr)
    {
        const auto rate = sampleRate == std::floor (sampleRate) ? juce::String ((juce::int64) sampleRate) : juce::String (sampleRate);
        error = "WAV writer rejected " + rate + " Hz";
        return nullptr;
    }
    stream.release();   // the writer owns it now
    return std::make_unique<WavWriter> (std::move (part), std::move (writer), rawStream, bits);
}

//==============================================================================
// M4A: AAC in an MPEG-4 audio file.

class M4aWriter final : public AudioExporter::Writer
{
public:
    M4aWriter (std::unique_ptr<PartFile> p, std::unique_ptr<aac::File> h) : part (std::move (p)), handle (std::move (h)) {}

    bool write (const float* left, const float* right, int count) override
    {
        if (handle == nullptr)
            return false;
        if (count < 1)
            return true;
        if (! handle->write (left, right, count))
        {
            failureText = cantWrite (part->target);
            return false;
        }
        return true;
    }

    bool finish() override
    {
        if (handle == nullptr)
            return false;
        const bool ok = handle->finish();
        handle.reset();
        if (! ok || ! part->place())
        {
            failureText = cantWrite (part->target);
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<PartFile> part;
    std::unique_ptr<aac::File> handle;
};

//==============================================================================
// MP3 through LAME

class Mp3Writer final : public AudioExporter::Writer
{
public:
    Mp3Writer (std::unique_ptr<PartFile> p, std::unique_ptr<juce::FileOutputStream> s, const lamelib::Api& a, lame_t l)
        : part (std::move (p)), stream (std::move (s)), api (a), lame (l)
    {
    }

    ~Mp3Writer() override
    {
        if (lame != nullptr)
            api.close (lame);
        stream.reset();
    }

    // Writes the ID3v2 tag and notes where the audio starts.
    bool begin()
    {
        bytes.assign (65536, 0);
        const size_t n = api.getId3v2Tag (lame, bytes.data(), bytes.size());
        if (n > bytes.size())
            return false;
        if (n > 0 && ! stream->write (bytes.data(), n))
            return false;
        audioStart = stream->getPosition();
        return true;
    }

    bool write (const float* left, const float* right, int count) override
    {
        if (stream == nullptr)
            return false;
        if (count < 1)
            return true;
        bytes.resize ((size_t) (count * 5) / 4 + 7200);
        const int rc = api.encodeBufferIeeeFloat (lame, left, right, count, bytes.data(), (int) bytes.size());
        if (rc < 0 || (rc > 0 && ! stream->write (bytes.data(), (size_t) rc)))
        {
            failureText = cantWrite (part->target);
            return false;
        }
        return true;
    }

    bool finish() override
    {
        if (stream == nullptr)
            return false;
        if (! flushEncoder())
        {
            failureText = cantWrite (part->target);
            return false;
        }
        stream->flush();
        const bool ok = stream->getStatus().wasOk();
        stream.reset();
        // Every byte handed over must be in the file, or the information frame claims a
        // length that the audio does not have.
        if (! ok || part->part.getSize() != end || ! part->place())
        {
            failureText = cantWrite (part->target);
            return false;
        }
        return true;
    }

private:
    bool flushEncoder()
    {
        bytes.assign (7200, 0);
        const int rc = api.encodeFlush (lame, bytes.data(), (int) bytes.size());
        if (rc < 0 || (rc > 0 && ! stream->write (bytes.data(), (size_t) rc)))
            return false;
        end = stream->getPosition();
        // The information frame at the start of the audio is written again now that the
        // length of the file is known.
        std::vector<unsigned char> tag (2880, 0);
        const size_t t = api.getLametagFrame (lame, tag.data(), tag.size());
        if (t >= 1 && t <= tag.size())
            return stream->setPosition (audioStart) && stream->write (tag.data(), t);
        return true;
    }

    std::unique_ptr<PartFile> part;
    std::unique_ptr<juce::FileOutputStream> stream;
    const lamelib::Api& api;
    lame_t lame;
    std::vector<unsigned char> bytes;
    juce::int64 audioStart = 0, end = -1;
};

std::unique_ptr<AudioExporter::Writer> createMp3 (std::unique_ptr<PartFile> part, int format, double sampleRate,
                                                  const AudioExporter::Metadata& metadata, juce::String& error)
{
    const auto* api = lamelib::get();
    if (api == nullptr)
    {
        error = AudioExporter::mp3MissingText();
        return nullptr;
    }
    // The encoder hands over a few kilobytes a block: unbuffered, each write is checked.
    auto stream = openStream (part->part, 0);
    if (stream == nullptr)
    {
        error = cantCreate (part->target);
        return nullptr;
    }
    lame_t lame = api->init();
    if (lame == nullptr)
    {
        error = "lame_init failed";
        return nullptr;
    }
    const int rate = juce::roundToInt (sampleRate);
    api->setInSamplerate (lame, rate);
    api->setOutSamplerate (lame, std::min (rate, 48000));
    api->setNumChannels (lame, 2);
    api->setBrate (lame, format == AudioExporter::mp3High ? 320 : 192);
    api->setMode (lame, JOINT_STEREO);
    api->setQuality (lame, 2);
    api->setWriteVbrTag (lame, 1);
    api->setWriteId3tagAutomatic (lame, 0);
    api->id3tagInit (lame);
    api->id3tagAddV2 (lame);
    if (api->id3tagSetTextinfoUtf16 != nullptr)
    {
        if (metadata.title.isNotEmpty())
            api->id3tagSetTextinfoUtf16 (lame, "TIT2", AudioExporter::utf16 (metadata.title).data());
        if (metadata.artist.isNotEmpty())
            api->id3tagSetTextinfoUtf16 (lame, "TPE1", AudioExporter::utf16 (metadata.artist).data());
    }
    if (api->id3tagSetCommentUtf16 != nullptr && metadata.comment.isNotEmpty())
        api->id3tagSetCommentUtf16 (lame, "eng", AudioExporter::utf16 ({}).data(), AudioExporter::utf16 (metadata.comment).data());
    if (api->initParams (lame) < 0)
    {
        api->close (lame);
        error = TRANS ("The MP3 encoder can't use %rate% Hz").replace ("%rate%", juce::String (rate));
        return nullptr;
    }
    const auto target = part->target;
    auto writer = std::make_unique<Mp3Writer> (std::move (part), std::move (stream), *api, lame);
    if (! writer->begin())
    {
        error = cantWrite (target);
        return nullptr;   // freeing the writer closes the encoder and deletes the part file
    }
    return writer;
}
} // namespace

//==============================================================================

juce::String AudioExporter::labelFor (int format)
{
    switch (format)
    {
        case mp3High: return TRANS ("MP3 320 kbps - best quality");
        case mp3Small: return TRANS ("MP3 192 kbps - smaller file");
        case m4a: return TRANS ("M4A (AAC %kbps% kbps) - iPhone, Zalo, CapCut").replace ("%kbps%", juce::String (m4aBitRate / 1000));
        case wav24: return TRANS ("WAV 24-bit - lossless, for editing");
        case wav16: return TRANS ("WAV 16-bit - lossless, CD quality");
        default: return {};
    }
}

juce::String AudioExporter::extensionFor (int format)
{
    if (isMp3 (format))
        return "mp3";
    if (format == m4a)
        return "m4a";
    if (format == wav24 || format == wav16)
        return "wav";
    return {};
}

juce::String AudioExporter::mp3MissingText()
{
    return TRANS ("MP3 encoder (LAME) not found. Install the libmp3lame0 package or export M4A / WAV.");
}

juce::File AudioExporter::partFileFor (const juce::File& target)
{
    if (target == juce::File())
        return {};
    return target.getSiblingFile (target.getFileName() + ".part");
}

std::vector<unsigned short> AudioExporter::utf16 (const juce::String& text)
{
    std::vector<unsigned short> units { 0xFEFF };
    // Characters beyond the basic plane come as surrogate pairs, as UTF-16 holds them.
    for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        units.push_back ((unsigned short) *unit);
    units.push_back (0);
    return units;
}

std::unique_ptr<AudioExporter::Writer> AudioExporter::create (int format, const juce::File& target, double sampleRate,
                                                              const Metadata& metadata, juce::String& error)
{
    error.clear();
    if (format < 0 || format >= formatCount || target == juce::File())
    {
        error = cantCreate (target);
        return nullptr;
    }
    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        error = TRANS ("Can't create folder %path%").replace ("%path%", folder.getFullPathName());
        return nullptr;
    }
    // Temporaries a killed export or copy left in this folder go first (the target may
    // lie outside every take, where no other clean-up looks).
    leftovers::removeStale (folder, leftovers::Folder::shared);
    auto part = std::make_unique<PartFile> (target);
    // A folder in the target's place can't be replaced by the file.
    if (target.isDirectory() || ! part->clear())
    {
        error = cantCreate (target);
        return nullptr;
    }

    if (format == wav24 || format == wav16)
        return createWav (std::move (part), format == wav24 ? 24 : 16, sampleRate, metadata, error);
    if (isMp3 (format))
        return createMp3 (std::move (part), format, sampleRate, metadata, error);

    std::string reason;
    auto handle = aac::open (part->part.getFullPathName().toStdString(), sampleRate, m4aBitRate,
                             { metadata.title.toStdString(), metadata.artist.toStdString(), metadata.comment.toStdString() }, reason);
    if (handle == nullptr)
    {
        error = cantCreate (target) + " - " + juce::String (reason);
        return nullptr;
    }
    return std::make_unique<M4aWriter> (std::move (part), std::move (handle));
}
