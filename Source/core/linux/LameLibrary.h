#pragma once
#include <juce_core/juce_core.h>
#include <lame/lame.h>

// The MP3 codec (LAME), opened at run time from the system library folders only,
// never from a path the environment can change. The sound pads decode MP3 with its
// hip decoder; the MP3 export encodes with it. Without the library MP3 is not offered.
namespace lamelib
{
// The library's entry points, bound in two groups: each group is all there or all null.
struct Api
{
    // Decoder.
    hip_t (*hipDecodeInit)() = nullptr;
    int (*hipDecodeExit) (hip_t) = nullptr;
    int (*hipDecode1Headers) (hip_t, unsigned char*, size_t, short*, short*, mp3data_struct*) = nullptr;
    // Encoder.
    lame_t (*init)() = nullptr;
    int (*close) (lame_t) = nullptr;
    int (*setInSamplerate) (lame_t, int) = nullptr;
    int (*setNumChannels) (lame_t, int) = nullptr;
    int (*setBrate) (lame_t, int) = nullptr;
    int (*initParams) (lame_t) = nullptr;
    int (*encodeBufferIeeeFloat) (lame_t, const float*, const float*, int, unsigned char*, int) = nullptr;
    int (*encodeFlush) (lame_t, unsigned char*, int) = nullptr;
    // Encoder settings and the tags the audio export writes itself.
    int (*setOutSamplerate) (lame_t, int) = nullptr;
    int (*setQuality) (lame_t, int) = nullptr;
    int (*setMode) (lame_t, MPEG_mode) = nullptr;
    int (*setWriteVbrTag) (lame_t, int) = nullptr;
    void (*setWriteId3tagAutomatic) (lame_t, int) = nullptr;
    void (*id3tagInit) (lame_t) = nullptr;
    void (*id3tagAddV2) (lame_t) = nullptr;
    size_t (*getId3v2Tag) (lame_t, unsigned char*, size_t) = nullptr;
    size_t (*getLametagFrame) (const lame_global_flags*, unsigned char*, size_t) = nullptr;
    // Optional, outside both groups (older builds lack them): without them the tags carry
    // no text frames.
    int (*id3tagSetTextinfoUtf16) (lame_t, const char*, const unsigned short*) = nullptr;
    int (*id3tagSetCommentUtf16) (lame_t, const char*, const unsigned short*, const unsigned short*) = nullptr;
};

// The library whose encoder entry points are all there (MP3 export), or null when
// "libmp3lame.so.0" is not installed in a system library folder or lacks one of them.
// Its decoder entry points are bound too when that library has them all.
const Api* get();

// The library whose decoder entry points are all there (MP3 pad sounds), or null. A
// build that lacks an encoder entry point still decodes; its encoder pointers are null.
const Api* decoder();

// The folders are searched once per process, on the first call of either: a library
// installed while the program runs is found after a restart. Any thread.

// Tests: search only these folders from now on (an empty list restores the system
// folders), once more on the next call. Libraries already opened stay mapped.
void setSearchFoldersForTests (const juce::StringArray& folders);
}
