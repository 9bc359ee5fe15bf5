#include "core/linux/LameLibrary.h"
#include <dlfcn.h>
#include <list>
#include <mutex>

namespace lamelib
{
namespace
{
std::mutex lock;
juce::StringArray testFolders;
bool searched = false;
const Api* encoderFound = nullptr;
const Api* decoderFound = nullptr;
std::list<Api> opened;   // libraries kept for the process; their handles are never closed

juce::StringArray systemFolders()
{
    return { "/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/i386-linux-gnu",
             "/usr/lib/arm-linux-gnueabihf", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib", "/lib" };
}

template <typename Fn>
bool bind (void* handle, Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn> (dlsym (handle, name));
    return fn != nullptr;
}

// Binds a group of entry points in order, stopping at the first one missing; a group
// with one missing is left all null.
template <typename... Entry>
bool bindGroup (void* handle, Entry&... entries)
{
    if ((bind (handle, entries.first, entries.second) && ...))
        return true;
    ((entries.first = nullptr), ...);
    return false;
}

template <typename Fn>
std::pair<Fn&, const char*> entry (Fn& fn, const char* name) { return { fn, name }; }

// Opens one candidate; false (and the library closed again) when it offers neither the
// decoder nor the encoder.
bool open (const juce::File& file, Api& api)
{
    // An absolute path: dlopen does not search LD_LIBRARY_PATH or the run path for it.
    void* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    auto group = [handle] (auto... entries) { return bindGroup (handle, entries...); };
    const bool decoder = group (entry (api.hipDecodeInit, "hip_decode_init"), entry (api.hipDecodeExit, "hip_decode_exit"),
                                entry (api.hipDecode1Headers, "hip_decode1_headers"));
    const bool encoder = group (entry (api.init, "lame_init"), entry (api.setInSamplerate, "lame_set_in_samplerate"),
                                entry (api.setOutSamplerate, "lame_set_out_samplerate"),
                                entry (api.setNumChannels, "lame_set_num_channels"), entry (api.setBrate, "lame_set_brate"),
                                entry (api.setQuality, "lame_set_quality"), entry (api.setMode, "lame_set_mode"),
                                entry (api.setWriteVbrTag, "lame_set_bWriteVbrTag"),
                                entry (api.setWriteId3tagAutomatic, "lame_set_write_id3tag_automatic"),
                                entry (api.initParams, "lame_init_params"), entry (api.id3tagInit, "id3tag_init"),
                                entry (api.id3tagAddV2, "id3tag_add_v2"), entry (api.getId3v2Tag, "lame_get_id3v2_tag"),
                                entry (api.encodeBufferIeeeFloat, "lame_encode_buffer_ieee_float"),
                                entry (api.encodeFlush, "lame_encode_flush"),
                                entry (api.getLametagFrame, "lame_get_lametag_frame"), entry (api.close, "lame_close"));
    if (! decoder && ! encoder)
    {
        dlclose (handle);
        return false;
    }
    bind (handle, api.id3tagSetTextinfoUtf16, "id3tag_set_textinfo_utf16");
    bind (handle, api.id3tagSetCommentUtf16, "id3tag_set_comment_utf16");
    return true;
}

// The one search: the first library with the whole encoder serves the export, the first
// with the whole decoder the pads (the same library when it has both).
void search()
{
    if (searched)
        return;
    searched = true;
    encoderFound = decoderFound = nullptr;
    for (auto& folder : testFolders.isEmpty() ? systemFolders() : testFolders)
    {
        const auto file = juce::File (folder).getChildFile ("libmp3lame.so.0");
        if (! file.existsAsFile())
            continue;
        Api api;
        if (! open (file, api))
            continue;
        const auto& kept = opened.emplace_back (api);
        if (encoderFound == nullptr && kept.init != nullptr)
            encoderFound = &kept;
        if (decoderFound == nullptr && kept.hipDecodeInit != nullptr)
            decoderFound = &kept;
        if (encoderFound != nullptr && decoderFound != nullptr)
            return;
    }
}
}

const Api* get()
{
    const std::lock_guard<std::mutex> guard (lock);
    search();
    return encoderFound;
}

const Api* decoder()
{
    const std::lock_guard<std::mutex> guard (lock);
    search();
    return decoderFound;
}

void setSearchFoldersForTests (const juce::StringArray& folders)
{
    const std::lock_guard<std::mutex> guard (lock);
    testFolders = folders;
    searched = false;
}
}
