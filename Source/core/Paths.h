#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <functional>

// Every location the program reads or writes comes from here; no module builds
// a path of its own. Locations follow the XDG base-directory rules.
namespace paths
{
inline constexpr const char* appName = "Zorva Studio";
inline constexpr const char* earlierAppName = "Kestro Studio";

// $XDG_CONFIG_HOME (or ~/.config).
juce::File configHome();
// $XDG_DATA_HOME (or ~/.local/share).
juce::File dataHome();

// "$XDG_CONFIG_HOME/Zorva Studio/Zorva Studio.settings".
juce::File settingsFile();
// The earlier product's settings file, read once at the first start.
juce::File earlierSettingsFile();
// "$XDG_DATA_HOME/Zorva Studio": presets, voice profiles, libraries, "assistant.key", …
juce::File dataFolder();
// The user's documents folder (XDG_DOCUMENTS_DIR, the user-dirs file, else ~/Documents).
juce::File documentsFolder();
// The user's downloads folder (XDG_DOWNLOAD_DIR, the user-dirs file, else ~/Downloads),
// whether or not it exists.
juce::File downloadsFolder();
// The user's pictures folder (XDG_PICTURES_DIR, the user-dirs file, else ~/Pictures).
juce::File picturesFolder();
// The user's videos folder (XDG_VIDEOS_DIR, the user-dirs file, else ~/Videos).
juce::File videosFolder();
// The user's music folder (XDG_MUSIC_DIR, the user-dirs file, else ~/Music).
juce::File musicFolder();
// A private per-user scratch folder ($XDG_RUNTIME_DIR/zorva-studio, else in the data folder), created on demand.
juce::File scratchFolder();

// One of the program's helper programs ("zorva-webview", "zorva-camera"): beside the
// program in the build tree; in an installed copy, in its libexec folder.
juce::File helperProgram (const juce::String& name);

// The options under which every module opens the application settings file:
// XML, saved 3000 ms after a change, user settings only, no process lock.
juce::PropertiesFile::Options settingsOptions();
// The same options for the earlier product's file.
juce::PropertiesFile::Options earlierSettingsOptions();

// Writes bytes to a temporary file in the same folder and renames it into place,
// so a crash never leaves a half-written file. Returns false when it could not, with
// the system's reason in `error` when one is given.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size, juce::String* error = nullptr);
bool replaceFileAtomically (const juce::File& target, const juce::String& text, juce::String* error = nullptr);

// Writes a file's data and size out to the disk (fsync) so that a power cut cannot take
// what is written; false when the file could not be opened or the system refused.
bool syncFile (const juce::File& file);
// Writes a folder's entries out to the disk: a file created or renamed in it keeps its
// name after a power cut. False when the folder could not be opened or the system refused.
bool syncFolder (const juce::File& folder);
// Puts a finished file in the target's place in one step, so that a power cut at any
// moment leaves either what was there or the whole new file: the file's bytes reach the
// disk, then it is renamed over the target, then the folder's entries reach the disk.
// Anything written after this returns may name the target. False when a step failed:
// `renamed` then says whether the file already took the target's place (its folder
// could not be written out).
bool placeFile (const juce::File& written, const juce::File& target, bool* renamed = nullptr);
// A folder made with the folders above it that were missing, each missing one's entry
// written out to the disk in the folder that holds it, so that a file placed in it keeps
// its path after a power cut. False when it is no folder afterwards.
bool createFolderDurably (const juce::File& folder);
// Called with every file and folder that syncFile / syncFolder write out, just before
// they do, on the calling thread; empty removes it. For tests that check what reaches
// the disk before a step is reported.
void setSyncObserver (std::function<void (const juce::File&)> observer);

// Which step of an atomic replacement failed, the file or folder it concerned
// (the target's folder, the temporary file, the target) and the system's reason.
struct ReplaceFailure
{
    enum class Step { none, createFolder, writeTemporary, replaceTarget };
    Step step = Step::none;
    juce::File file;
    juce::String reason;
};
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size, ReplaceFailure& failure);

// True when the file lies below the folder and nothing between them can lead elsewhere:
// no "." or ".." step in the path and no folder on the way that is a symbolic link. A
// library checks every path it creates, moves or deletes with this.
bool isInside (const juce::File& folder, const juce::File& file);

// True for a name that can only name an entry of the folder it is looked up in: not
// empty, at most 255 bytes, no "/" or "\", not beginning with "." (".", ".." and
// hidden files) or "~" (JUCE reads "~" and "~user" as home folders, whatever folder the
// name is looked up in).
bool isPlainName (const juce::String& name);
// The entry of that name directly in the folder, or juce::File() when the name is not
// plain or leads anywhere else. Every name read from a file or a server goes through
// this before a file of it is written, read or deleted.
juce::File childNamed (const juce::File& folder, const juce::String& name);

// Renames the folder to `target` without ever replacing anything there, even when
// something appears at the target meanwhile. False (and nothing changed) on failure.
bool renameFolder (const juce::File& folder, const juce::File& target);

// Moves a store file that exists but cannot be read aside as "name.bad-<time>",
// so that it is never overwritten by an empty one. Returns the new location.
juce::File keepAsideBadFile (const juce::File& file);
}
