#pragma once
// Writes a rendered take, handed over as blocks of stereo float samples, into an audio
// file: WAV (24-bit, or 16-bit with dither) through JUCE's WAV writer, M4A (AAC at
// 256 kbit/s) through FFmpeg's own AAC encoder, MP3 (320 or 192 kbit/s, with an ID3v2
// tag and the LAME information frame) through the LAME library opened at run time.
//
// A writer never touches the target until it is complete: it writes "<name>.part" beside
// the target, and finish() renames that over the target. A writer freed without a
// successful finish deletes its part file, so a failed or cancelled export leaves an
// older file of the same name exactly as it was.
//
// A writer is used by one thread at a time (the export job's).
#include <juce_core/juce_core.h>
#include <memory>
#include <vector>

class AudioExporter
{
public:
    // The file types, in their fixed order.
    enum Format : int
    {
        mp3High = 0,   // MP3, 320 kbit/s
        mp3Small = 1,  // MP3, 192 kbit/s
        m4a = 2,       // M4A, AAC at 256 kbit/s
        wav24 = 3,     // WAV, 24-bit
        wav16 = 4      // WAV, 16-bit with triangular dither
    };
    static constexpr int formatCount = 5;
    static constexpr int m4aBitRate = 256000;

    // The translated label of a file type; empty for any other value.
    static juce::String labelFor (int format);
    // "mp3", "m4a" or "wav"; empty for any other value.
    static juce::String extensionFor (int format);
    static bool isMp3 (int format) noexcept { return format == mp3High || format == mp3Small; }
    // Why MP3 can't be exported, in the interface language.
    static juce::String mp3MissingText();

    // Empty values are not written.
    struct Metadata
    {
        juce::String title, artist, comment;
    };

    class Writer
    {
    public:
        virtual ~Writer() = default;
        // Appends `count` samples of each channel; false when the file can no longer be
        // written (the caller stops).
        virtual bool write (const float* left, const float* right, int count) = 0;
        // Completes the file and puts it in the target's place; false when it is not usable.
        virtual bool finish() = 0;
        // Why write or finish failed, in the interface language; empty before a failure.
        const juce::String& failure() const noexcept { return failureText; }

    protected:
        juce::String failureText;
    };

    // A stereo writer for the target at the sample rate; null, with `error` set, when the
    // folder or the part file can't be made or the encoder refuses the settings.
    static std::unique_ptr<Writer> create (int format, const juce::File& target, double sampleRate,
                                           const Metadata& metadata, juce::String& error);

    // Where a writer for the target writes until it is finished.
    static juce::File partFileFor (const juce::File& target);

    // The text as UTF-16 code units for LAME's tag calls: the byte-order mark 0xFEFF, the
    // text, then 0.
    static std::vector<unsigned short> utf16 (const juce::String& text);
};
