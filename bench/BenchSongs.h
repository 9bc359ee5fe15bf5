#pragma once
// Sung material with known notes for the benchmarks: our own small songs (bench/songs,
// singing-mode XML) rendered by festival's text2wave with the kal voice, then changed and
// resampled by sox. The karaoke scoring and the pitch analysis benches both use them.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <cstdint>
#include <cstdio>

#include <memory>
#include <unistd.h>
#include <vector>

namespace benchsongs
{
inline const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// One written note or rest of a song; pitch 0 is a rest.
struct Written
{
    int pitch = 0;         // MIDI
    double beats = 0.0;
    juce::String word;
};

struct Song
{
    juce::String file;
    int key = 0;           // major key the song is in
    double bpm = 0.0;
    std::vector<Written> parts;
};

// The songs and their keys.
inline const std::pair<const char*, int> songList[] = { { "stepping-stones.xml", 0 }, { "harbour-lights.xml", 5 } };

inline juce::File songsFolder()
{
    return juce::File (ZORVA_REPO_DIR).getChildFile ("bench/songs");
}

// The singing mode names notes with A5 = 440 Hz, one octave above the MIDI convention.
inline int parseNote (const juce::String& name)
{
    const auto octave = name.getLastCharacters (1).getIntValue();
    const auto letters = name.dropLastCharacters (1);
    for (int i = 0; i < 12; ++i)
        if (letters == noteNames[i])
            return 12 * octave + i;
    return 0;
}

inline juce::String noteName (int midi) { return juce::String (noteNames[midi % 12]) + juce::String (midi / 12); }

inline bool loadSong (Song& song, const juce::File& file)
{
    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr || ! root->hasTagName ("SINGING"))
        return false;
    song.bpm = root->getDoubleAttribute ("BPM");
    for (auto* e : root->getChildIterator())
    {
        if (e->hasTagName ("REST"))
            song.parts.push_back ({ 0, e->getDoubleAttribute ("BEATS"), {} });
        else if (auto* d = e->getChildByName ("DURATION"); e->hasTagName ("PITCH") && d != nullptr)
            song.parts.push_back ({ parseNote (e->getStringAttribute ("NOTE")), d->getDoubleAttribute ("BEATS"),
                                    d->getAllSubText().trim() });
    }
    return song.bpm > 0.0 && ! song.parts.empty();
}

inline juce::String toXml (double bpm, const std::vector<Written>& parts)
{
    juce::String x;
    x << "<?xml version=\"1.0\"?>\n"
      << "<!DOCTYPE SINGING PUBLIC \"-//SINGING//DTD SINGING mark up//EN\" \"Singing.v0_1.dtd\" []>\n"
      << "<SINGING BPM=\"" << bpm << "\">\n";
    for (const auto& p : parts)
    {
        if (p.pitch == 0)
            x << "<REST BEATS=\"" << p.beats << "\"></REST>\n";
        else
            x << "<PITCH NOTE=\"" << noteName (p.pitch) << "\"><DURATION BEATS=\"" << p.beats << "\">" << p.word
              << "</DURATION></PITCH>\n";
    }
    return x << "</SINGING>\n";
}

inline double totalBeats (const std::vector<Written>& parts)
{
    double sum = 0.0;
    for (const auto& p : parts)
        sum += p.beats;
    return sum;
}

// Runs a program without a shell; returns its output, or sets failed.
inline juce::String run (const juce::StringArray& args, bool& failed)
{
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        failed = true;
        return "could not start " + args[0];
    }
    const auto out = child.readAllProcessOutput();
    if (child.getExitCode() != 0)
        failed = true;
    return out;
}

inline bool programRuns (const juce::StringArray& args)
{
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    child.readAllProcessOutput();
    return child.getExitCode() == 0;
}

// Why the songs cannot be rendered here (empty when they can).
inline juce::String renderersMissing()
{
    if (! programRuns ({ "festival", "--version" }) || ! programRuns ({ "sox", "--version" }))
        return "festival or sox is not installed (scripts/setup.sh installs them)";
    if (! juce::File ("/usr/share/festival/voices/english/kal_diphone").isDirectory())
        return "the festival voice kal_diphone (festvox-kallpc16k) is not installed";
    return {};
}

// Starts text2wave singing the song's XML into a 16 kHz WAV file.
inline std::unique_ptr<juce::ChildProcess> startSinging (const juce::File& xml, const juce::File& wav)
{
    auto festival = std::make_unique<juce::ChildProcess>();
    festival->start (juce::StringArray { "text2wave", "-mode", "singing", xml.getFullPathName(), "-o", wav.getFullPathName(),
                                         "-eval", "(voice_kal_diphone)" },
                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    return festival;
}

// The pitch classes of the major key on `key` (0 = C), a bit each from C.
inline std::uint16_t majorKeyMask (int key)
{
    unsigned mask = 0;
    for (int step : { 0, 2, 4, 5, 7, 9, 11 })
        mask |= 1u << ((key + step) % 12);
    return (std::uint16_t) mask;
}

// Whether festival and sox are there and the case's folder was made; if not, says why the
// case is skipped.
inline bool canSing (const char* caseName, const juce::File& folder)
{
    if (const auto missing = renderersMissing(); missing.isNotEmpty())
    {
        std::printf ("  %s: skipped, %s\n", caseName, missing.toRawUTF8());
        return false;
    }
    if (folder == juce::File())
    {
        std::printf ("  %s: skipped, no private temporary folder\n", caseName);
        return false;
    }
    return true;
}

// Reads the song and has festival sing it into "song-16k.wav" in the folder. Returns that
// file, or none (the reason printed) when the song cannot be read or festival fails.
inline juce::File singSong (const char* fileName, const juce::File& folder, Song& song)
{
    if (! loadSong (song, songsFolder().getChildFile (fileName)))
    {
        std::printf ("  %s: cannot be read\n", fileName);
        return {};
    }
    const auto xml = folder.getChildFile ("song.xml");
    const auto raw = folder.getChildFile ("song-16k.wav");
    raw.deleteFile();
    xml.replaceWithText (toXml (song.bpm, song.parts));
    auto festival = startSinging (xml, raw);
    const auto log = festival->readAllProcessOutput();
    if (festival->getExitCode() != 0 || ! raw.existsAsFile())
    {
        std::printf ("  %s: text2wave failed: %s\n", fileName, log.trim().toRawUTF8());
        return {};
    }
    return raw;
}

inline std::vector<float> readMono (const juce::File& file, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    fileRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, false);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples() };
}

// Has festival sing the song and sox resample it to `rate`, as "at-rate.wav" in the folder
// (its file in `written` when asked). The voice in mono; empty when festival or sox failed.
inline std::vector<float> singAtRate (const char* fileName, const juce::File& folder, double rate, Song& song,
                                      double& fileRate, juce::File* written = nullptr)
{
    fileRate = 0.0;
    const auto raw = singSong (fileName, folder, song);
    if (raw == juce::File())
        return {};
    const auto wav = folder.getChildFile ("at-rate.wav");
    bool failed = false;
    run ({ "sox", raw.getFullPathName(), wav.getFullPathName(), "rate", "-v", juce::String ((int) rate) }, failed);
    if (written != nullptr)
        *written = wav;
    return failed ? std::vector<float> {} : readMono (wav, fileRate);
}

// A private scratch folder, removed afterwards.
struct TempFolder
{
    TempFolder()
    {
        char pattern[] = "/tmp/zorva-songs-bench-XXXXXX";   // created 0700 by mkdtemp
        if (::mkdtemp (pattern) != nullptr)
            folder = juce::File (pattern);
    }
    ~TempFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;
    juce::File folder;
};
} // namespace benchsongs
