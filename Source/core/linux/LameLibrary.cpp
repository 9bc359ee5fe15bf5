#include "core/linux/LameLibrary.h"
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace lamelib
{
namespace
{
std::mutex lock;
juce::StringArray testFolders;
std::map<juce::String, Api> opened;   // by library file; handles are never closed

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

bool open (const juce::File& file, Api& api)
{
    // An absolute path: dlopen does not search LD_LIBRARY_PATH or the run path for it.
    void* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    const bool all = bind (handle, api.hipDecodeInit, "hip_decode_init")
                     && bind (handle, api.hipDecodeExit, "hip_decode_exit")
                     && bind (handle, api.hipDecode1Headers, "hip_decode1_headers")
                     && bind (handle, api.init, "lame_init")
                     && bind (handle, api.close, "lame_close")
                     && bind (handle, api.setInSamplerate, "lame_set_in_samplerate")
                     && bind (handle, api.setNumChannels, "lame_set_num_channels")
                     && bind (handle, api.setBrate, "lame_set_brate")
                     && bind (handle, api.initParams, "lame_init_params")
                     && bind (handle, api.encodeBufferIeeeFloat, "lame_encode_buffer_ieee_float")
                     && bind (handle, api.encodeFlush, "lame_encode_flush")
                     && bind (handle, api.setOutSamplerate, "lame_set_out_samplerate")
                     && bind (handle, api.setQuality, "lame_set_quality")
                     && bind (handle, api.setMode, "lame_set_mode")
                     && bind (handle, api.setWriteVbrTag, "lame_set_bWriteVbrTag")
                     && bind (handle, api.setWriteId3tagAutomatic, "lame_set_write_id3tag_automatic")
                     && bind (handle, api.id3tagInit, "id3tag_init")
                     && bind (handle, api.id3tagAddV2, "id3tag_add_v2")
                     && bind (handle, api.getId3v2Tag, "lame_get_id3v2_tag")
                     && bind (handle, api.getLametagFrame, "lame_get_lametag_frame");
    if (! all)
    {
        dlclose (handle);
        return false;
    }
    bind (handle, api.id3tagSetTextinfoUtf16, "id3tag_set_textinfo_utf16");
    bind (handle, api.id3tagSetCommentUtf16, "id3tag_set_comment_utf16");
    return true;
}
}

const Api* get()
{
    const std::lock_guard<std::mutex> guard (lock);
    for (auto& folder : testFolders.isEmpty() ? systemFolders() : testFolders)
    {
        auto file = juce::File (folder).getChildFile ("libmp3lame.so.0");
        if (auto it = opened.find (file.getFullPathName()); it != opened.end())
            return &it->second;
        if (! file.existsAsFile())
            continue;
        Api api;
        if (open (file, api))
            return &opened.emplace (file.getFullPathName(), api).first->second;
    }
    return nullptr;
}

void setSearchFoldersForTests (const juce::StringArray& folders)
{
    const std::lock_guard<std::mutex> guard (lock);
    testFolders = folders;
}
}
