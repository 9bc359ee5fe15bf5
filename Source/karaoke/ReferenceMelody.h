#pragma once
// A song's reference melody: the notes of its best well-sung performance, one small
// JSON file per video id in the folder "Melodies" of the data folder. The scorer
// compares later performances with it. Message thread only.
#include <juce_core/juce_core.h>
#include <vector>

namespace karaoke
{
struct ReferenceMelody
{
    struct Note
    {
        float start = 0.0f;      // song seconds, 0..21600
        float duration = 0.0f;   // seconds, above 0 and at most 60
        float pitch = 0.0f;      // MIDI semitones, 12..120
    };

    static constexpr int maxNotes = 20000;
    static constexpr int minNotesToSave = 20;
    static constexpr juce::int64 maxFileBytes = 2 * 1024 * 1024;

    float total = 0.0f;
    juce::String singer;
    juce::int64 at = 0;
    std::vector<Note> notes;

    // One line of JSON: "v", "total", "singer", "at", "notes" ("start,duration,pitch;"
    // per note with two decimals).
    juce::String toJson() const;
    // The melody of a file's text; anything out of bounds gives the empty melody whole.
    static ReferenceMelody fromJson (const juce::String& text);
};

namespace melodystore
{
juce::File folder();
// The melody file of a video, or no file when the id is not acceptable.
juce::File fileFor (const juce::String& videoId);
ReferenceMelody load (const juce::String& videoId);
// False, writing nothing, for a bad id or fewer than 20 notes.
bool save (const juce::String& videoId, const ReferenceMelody& melody);
}
}
