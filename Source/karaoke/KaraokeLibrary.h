#pragma once
// The karaoke song library: every video the singer kept something for (key, markers,
// saved list, scores, melody range, per-singer keys), the play queue, the recent
// searches and the page options, all in "KaraokeLibrary.json" in the data folder.
// Plain data and file handling; message thread only, no lock.
#include <juce_core/juce_core.h>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace karaoke
{
// A video id the library and the melody store accept: 1 to 32 letters, digits, "-"
// or "_". Every id of the video site passes; such an id cannot leave a folder or
// change an address it is appended to.
bool isValidVideoId (const juce::String& id);

enum class MarkerType : int
{
    KeyChange = 0,
    VibratoEnding = 1,
    Lofi = 2,
    BigReverb = 3,
    Harmony = 4
};

struct Marker
{
    double t = 0.0;                          // seconds from the start of the video
    MarkerType type = MarkerType::KeyChange;
    float value = 0.0f;                      // semitones, or the range's length in seconds
};

// Markers stay in ascending t; a marker goes after every marker not later than itself.
void insertMarker (std::vector<Marker>& markers, const Marker& marker);

struct ScoreRecord
{
    juce::String singer;   // singer id
    juce::String name;     // the singer's display name then
    float total = 0.0f;    // 0..100
    int grade = 0;         // 0..5
    juce::int64 at = 0;    // ms since 1970
};

// Singer ids ordered by their UTF-8 bytes.
struct Utf8Less
{
    bool operator() (const juce::String& a, const juce::String& b) const
    {
        return std::string (a.toRawUTF8()) < std::string (b.toRawUTF8());
    }
};

struct Song
{
    juce::String videoId, title, channel;
    double duration = 0.0;
    int transpose = 0;            // -12..12
    int originalKey = -1;         // pitch class 0..11, -1 unknown
    int originalScale = 0;
    bool saved = false;
    juce::int64 savedAt = 0;
    std::vector<Marker> markers;
    float melodyLow = 0.0f, melodyHigh = 0.0f, melodySeconds = 0.0f;
    std::map<juce::String, int, Utf8Less> singerTranspose;
    std::vector<ScoreRecord> scores;   // newest first

    // Puts the record first and keeps the ten newest plus every singer's best; true
    // when it beats its singer's best so far (or is the singer's first).
    bool addScore (const ScoreRecord& record);
    // Whether the song has anything worth writing to the file.
    bool worthKeeping() const;
};

struct QueueItem
{
    juce::String videoId, title, channel;
    double duration = 0.0;
};

struct PageOptions
{
    bool playerOnly = true;
    bool hideMasthead = true;
    bool hideRelated = true;
    bool hideComments = true;
    bool sideHidden = false;
    int listView = 1;         // 0..2
    int sideWidth = 360;      // 240..1200
    bool timelineCollapsed = false;
};

class Library
{
public:
    static constexpr int maxSearchHistory = 20;
    static constexpr int keptScores = 10;

    explicit Library (juce::File file);

    // "KaraokeLibrary.json" in the application data folder.
    static juce::File defaultFile();

    // Empties the library and reads the file. A file that exists but cannot be read or
    // parsed is moved aside as "KaraokeLibrary.json.bad-<time>" before anything can
    // replace it; its new location is returned so the window can tell the user (an
    // empty location otherwise).
    juce::File load();
    void fromVar (const juce::var& document);
    juce::var toVar() const;
    // Replaces the file through a temporary file beside it; false when that failed.
    bool save() const;

    const Song* find (const juce::String& videoId) const;
    Song* find (const juce::String& videoId);
    // The song a recorded take was named after (see the take naming rule).
    const Song* findByTakeName (const juce::String& takeName) const;
    // The song of the id, added at the end when missing.
    Song& getOrCreate (const juce::String& videoId);
    // Saved songs, newest saved first; equal times keep library order.
    std::vector<Song*> savedSongs();
    void rememberSearch (const juce::String& text);

    const juce::File& getFile() const noexcept { return file; }

    // Songs keep their addresses while songs are added (a deque, never a vector).
    std::deque<Song> songs;
    std::vector<QueueItem> queue;
    PageOptions page;
    juce::StringArray searchHistory;   // newest first

private:
    juce::File file;
};

// Loose conversions of values read from the karaoke files: numbers stored as text
// read as numbers; anything that cannot be converted gives the fallback.
namespace loose
{
double toDouble (const juce::var& v, double fallback);
int toInt (const juce::var& v, int fallback);
juce::int64 toInt64 (const juce::var& v, juce::int64 fallback);
bool toBool (const juce::var& v, bool fallback);
juce::String toText (const juce::var& v);
}

// A take's name made from a song title: trimmed, made a legal file name, cut to 80
// characters and trimmed again.
juce::String takeNameOf (const juce::String& title);
}
