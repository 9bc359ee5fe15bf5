/*
 * Checks how single audio streams become the application groups a user sees: which key a stream
 * gets, which streams merge under it, which are dropped as the program's own, and how the result
 * is sorted. Streams are built by a small helper, passed through routing::groupAudioProcesses, and
 * the groups are flattened to text lines, so one comparison covers key, name, ids, playing state
 * and order together. The rules are kept in tables whose first field or key is printed on failure.
 * No sound server is involved; the input is plain data.
 */
#include <gtest/gtest.h>

#include "routing/AudioAppGroups.h"

using routing::AudioAppGroup;
using routing::AudioProcessInfo;

namespace
{
// Streams are quiet unless the last argument says otherwise, so a row marks just the playing ones.
// A process id of 0 stands for one that isn't known.
AudioProcessInfo stream (std::uint32_t index, int pid, const char* binary, const char* appId, const char* name,
                         bool playing = false)
{
    AudioProcessInfo s;
    s.objectId = index;
    s.pid = pid;
    s.binary = juce::String::fromUTF8 (binary);
    s.appId = juce::String::fromUTF8 (appId);
    s.name = juce::String::fromUTF8 (name);
    s.runningOutput = playing;
    return s;
}

// One group as a line: key|name|ids|playing.
juce::String describe (const AudioAppGroup& g)
{
    // The ids are written in the order the group holds them, without sorting, so the expected
    // lines also pin down that a group keeps its ids ascending: 31, 12, 20 must come out as
    // 12,20,31.
    juce::StringArray ids;
    for (auto id : g.objectIds)
        ids.add (juce::String (id));
    return g.key + "|" + g.name + "|" + ids.joinIntoString (",") + "|" + (g.runningOutput ? "playing" : "quiet");
}

// Keeps the order of the groups, which makes a wrong sort fail just like a wrong group.
juce::StringArray describe (const std::vector<AudioAppGroup>& groups)
{
    juce::StringArray lines;
    for (auto& g : groups)
        lines.add (describe (g));
    return lines;
}

// Any number will do as long as the rows use it only for streams meant to be the program's own.
constexpr int ownPid = 4242;
}

// The key is the first of binary and application id that isn't blank, with outer spaces trimmed.
// With neither, it is "proc:" followed by the trimmed stream name, which keeps such a stream from
// merging with a binary of the same name.
TEST (AudioAppGroups, Keys)
{
    struct Row { const char* binary; const char* appId; const char* name; const char* key; };
    const Row rows[] = {
        { "firefox", "org.mozilla.firefox", "Firefox", "firefox" },   // the binary first
        { "  spotify ", "", "Spotify", "spotify" },
        { "Chromium", "", "", "Chromium" },                           // letter case kept
        { "", "org.gnome.Rhythmbox3", "Rhythmbox", "org.gnome.Rhythmbox3" },
        { "   ", " com.example.Player ", "Player", "com.example.Player" },
        { "", "", "  ALSA plug-in [mpv] ", "proc:ALSA plug-in [mpv]" },
        { "", "", "", "proc:" },
        { "  ", "  ", "  ", "proc:" },
    };
    for (auto& row : rows)
        EXPECT_EQ (routing::appKeyFor (row.binary, row.appId, row.name), juce::String (row.key)) << row.key;
}

// Each row is one rule of the grouping, with all streams going through the same call and the same
// own identity.
TEST (AudioAppGroups, Grouping)
{
    struct Row
    {
        const char* what;
        std::vector<AudioProcessInfo> streams;
        juce::StringArray expected;
    };
    // Some rows rest on small differences. Rhythmbox by application id and by binary stay apart
    // because only keys are compared, not display names. "tuner." has nothing after its last dot,
    // so the whole id is shown. "zorvastudio" is dropped because the own binary is matched
    // ignoring case, while "ZorvaStudio2" stays because the whole name has to match.
    const Row rows[] = {
        { "empty list", {}, {} },
        { "streams of one binary merge, one playing sets the group playing",
          { stream (31, 100, "firefox", "", "Firefox"), stream (12, 101, "firefox", "", "Firefox", true),
            stream (20, 102, "firefox", "", "Firefox") },
          { "firefox|Firefox|12,20,31|playing" } },
        { "the same index listed twice is held once",
          { stream (7, 100, "vlc", "", "VLC media player"), stream (7, 100, "vlc", "", "VLC media player") },
          { "vlc|VLC media player|7|quiet" } },
        { "application id when the binary is missing; it merges with nothing else",
          { stream (5, 0, "", "org.gnome.Rhythmbox3", "Rhythmbox"), stream (6, 300, "rhythmbox", "", "Rhythmbox") },
          { "org.gnome.Rhythmbox3|Rhythmbox|5|quiet", "rhythmbox|Rhythmbox|6|quiet" } },
        { "display name: the first stream that gives one",
          { stream (1, 100, "chrome", "", ""), stream (2, 101, "chrome", "", "  Google Chrome "),
            stream (3, 102, "chrome", "", "Chrome Helper") },
          { "chrome|Google Chrome|1,2,3|quiet" } },
        { "display name fallbacks: binary, last part of an application id",
          { stream (1, 100, "mpv", "", ""), stream (2, 0, "", "org.example.Tuner", ""), stream (3, 0, "", "tuner.", "") },
          { "mpv|mpv|1|quiet", "org.example.Tuner|Tuner|2|quiet", "tuner.|tuner.|3|quiet" } },
        { "a stream with only a name is its own group; one with nothing is left out",
          { stream (4, 0, "", "", "Radio Tray"), stream (5, 0, "", "", ""), stream (6, 0, " ", " ", " ") },
          { "proc:Radio Tray|Radio Tray|4|quiet" } },
        { "the program's own streams: by process id and by its binary",
          { stream (1, ownPid, "anything", "", "Something"), stream (2, 900, "ZorvaStudio", "", "Zorva Studio"),
            stream (3, 901, "zorvastudio", "", "Zorva Studio"), stream (4, 902, "ZorvaStudio2", "", "Other") },
          { "ZorvaStudio2|Other|4|quiet" } },
        { "keys differing only in letter case are two groups, in byte order",
          { stream (1, 100, "mpv", "", "mpv"), stream (2, 101, "MPV", "", "MPV") },
          { "MPV|MPV|2|quiet", "mpv|mpv|1|quiet" } },
        { "nobody playing: key order ignoring case",
          { stream (1, 100, "vlc", "", "VLC"), stream (2, 101, "Audacious", "", "Audacious"),
            stream (3, 102, "clementine", "", "Clementine"), stream (4, 103, "Banshee", "", "Banshee") },
          { "Audacious|Audacious|2|quiet", "Banshee|Banshee|4|quiet", "clementine|Clementine|3|quiet",
            "vlc|VLC|1|quiet" } },
        { "playing groups first, each half in key order",
          { stream (1, 100, "vlc", "", "VLC"), stream (2, 101, "Audacious", "", "Audacious"),
            stream (3, 102, "zoom", "", "Zoom", true), stream (4, 103, "clementine", "", "Clementine", true) },
          { "clementine|Clementine|4|playing", "zoom|Zoom|3|playing", "Audacious|Audacious|2|quiet",
            "vlc|VLC|1|quiet" } },
        { "playing is never cleared by a later quiet stream",
          { stream (1, 100, "mpv", "", "mpv", true), stream (2, 101, "mpv", "", "mpv", false),
            stream (3, 102, "aplay", "", "aplay") },
          { "mpv|mpv|1,2|playing", "aplay|aplay|3|quiet" } },
    };
    // The own process id and binary are given for all rows, though only the row about the
    // program's own streams contains a match.
    for (auto& row : rows)
        EXPECT_EQ (describe (routing::groupAudioProcesses (row.streams, ownPid, "ZorvaStudio")), row.expected)
            << row.what;
}

// Both streams have process id 0, the same value as the missing own id. If 0 were compared like
// any other id, both would vanish from the list.
TEST (AudioAppGroups, WithoutOwnIdentityNothingIsExcludedByIt)
{
    const std::vector<AudioProcessInfo> streams {
        stream (1, 0, "ZorvaStudio", "", "Zorva Studio"),
        stream (2, 0, "mpv", "", "mpv"),
    };
    // No own binary: the program's binary is an ordinary key. A process id of 0 is
    // "unknown" and matches nothing.
    EXPECT_EQ (describe (routing::groupAudioProcesses (streams, 0, {})),
               juce::StringArray ({ "mpv|mpv|2|quiet", "ZorvaStudio|Zorva Studio|1|quiet" }));
    // A blank own binary counts as none, and the next call shows that a real one is trimmed before
    // it is compared. The order also shows that sorting ignores case: in plain byte order
    // "ZorvaStudio" would come before "mpv".
    EXPECT_EQ (describe (routing::groupAudioProcesses (streams, 0, "  ")),
               juce::StringArray ({ "mpv|mpv|2|quiet", "ZorvaStudio|Zorva Studio|1|quiet" }));
    EXPECT_EQ (describe (routing::groupAudioProcesses (streams, ownPid, " ZorvaStudio ")),
               juce::StringArray ({ "mpv|mpv|2|quiet" }));
}

// Groups sorted by a comparison that ignores case leave "Mpv" and "mpv" equal, so their order has
// to come from the earlier byte order. The streams arrive with "mpv" first to show that arrival
// order has no say.
TEST (AudioAppGroups, KeysEqualIgnoringCaseKeepByteOrderWhenSorted)
{
    // "Mpv" < "mpv" in byte order; both playing and equal ignoring case, so the stable
    // sort keeps that order whatever the order of the streams.
    const std::vector<AudioProcessInfo> streams {
        stream (1, 100, "mpv", "", "mpv", true),
        stream (2, 101, "Mpv", "", "Mpv", true),
        stream (3, 102, "alsa", "", "alsa", true),
    };
    EXPECT_EQ (describe (routing::groupAudioProcesses (streams, ownPid, {})),
               juce::StringArray ({ "alsa|alsa|3|playing", "Mpv|Mpv|2|playing", "mpv|mpv|1|playing" }));
}
