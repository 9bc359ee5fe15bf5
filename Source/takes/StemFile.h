#pragma once
// The stem files of a take on the disk: the WAV stream the recorder writes through, the
// layout of a WAV header, and the small file operations the recorder and the start-up
// repair share (sizes set to the frames on disk, syncs, a file replaced inside a folder).
//
// Threads: everything here may wait on the disk (a write, a sync, a rename), so it runs
// only on the recorder's disk-writer, sync and finishing threads and on the start-up
// repair's thread; never on the audio thread or the message thread.
#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace stemfile
{
// Writes one open file or folder out to the disk; `what` names it. The real one is fsync.
using SyncFunction = std::function<bool (const juce::File& what, int fd)>;

// The real sync: the file's or folder's data and entries out to the disk.
bool syncDescriptor (const juce::File& what, int fd);

// Opens a stem's output stream (created or emptied) with its own fixed buffer that notices
// every failed or short write and then refuses all further writes, so that the WAV writer
// above it reports the failure. Null when the file cannot be opened. A symbolic link in the
// file's place is refused, never followed.
std::unique_ptr<juce::OutputStream> openStemStream (const juce::File& file, int bufferBytes);
// The same for the file `name` of the folder open as `folderFd`: a folder renamed since it
// was opened is written where it now is.
std::unique_ptr<juce::OutputStream> openStemStreamIn (int folderFd, const juce::String& name, int bufferBytes);

// Where the samples of a RIFF or RF64 WAV file lie, from its header. `frames` counts the
// whole frames on disk after the data chunk's start (for RIFF at most what its 32-bit
// sizes can describe), whatever the header's sizes say.
struct WavLayout
{
    bool riff = false;
    juce::int64 ds64 = -1, data = -1, frames = 0;
    int blockAlign = 0;
    double sampleRate = 0.0;
};

bool readWavLayout (int fd, WavLayout& layout);
// Writes the RIFF/RF64 and data sizes for `layout.frames` frames.
bool writeWavSizes (int fd, const WavLayout& layout);
// Sets a WAV file's header sizes to the whole frames it holds; the frames in `frames`.
bool repairHeaderAt (int fd, juce::int64* frames = nullptr);

// Opens a regular file for reading (`writable`: for reading and writing) without following
// a symbolic link in its place and without blocking on a FIFO; -1 when it cannot or when it
// is no regular file.
int openRegularFile (const juce::File& file, bool writable);

// The whole frames of a WAV file and its sample rate, read through a read-only descriptor.
enum class Measured
{
    wav,          // a WAV header whose sizes can be set: `frames` and `sampleRate` are its
    noHeader,     // a regular file that holds no WAV header (empty, zeros, anything else)
    unreadable    // cannot be opened for reading (permissions, a link, no regular file)
};
Measured framesOnDisk (const juce::File& wav, juce::int64& frames, double& sampleRate);

// Replaces the file `name` of the folder open as `folderFd` the way paths::replaceFileAtomically
// does (a hidden temporary beside it, written and synced, renamed over it, the folder
// synced), but through the folder's descriptor: a take folder renamed since it was opened
// is written where it now is, and one that was deleted is not made again at its old path.
// `folder` names the folder for `sync` (the file is synced as folder/name).
bool replaceInFolder (int folderFd, const juce::File& folder, const juce::String& name, const juce::String& text,
                      const SyncFunction& sync);
} // namespace stemfile
