// A stand-in "libmp3lame.so.0" for the tests of the MP3 library loader: it forwards to
// the system's LAME, but offers only some of its entry points, as an older or a cut-down
// build of the library would. Built twice:
//   ZORVA_SHIM_NO_UTF16_TAGS: everything but the UTF-16 tag calls (older builds);
//   ZORVA_SHIM_NO_ENCODER: the decoder and all but one encoder entry point.
// The entry points take and give the same values as LAME's own; pointers to LAME's
// records pass through as they are, so no LAME header is needed here.
#include <cstddef>
#include <dlfcn.h>

namespace
{
void* realLibrary()
{
    static void* handle = dlopen (ZORVA_REAL_LAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Fn>
Fn real (const char* name)
{
    return reinterpret_cast<Fn> (realLibrary() != nullptr ? dlsym (realLibrary(), name) : nullptr);
}
}

#define ZORVA_FORWARD(result, name, params, args)                       \
    extern "C" __attribute__ ((visibility ("default"))) result name params \
    {                                                                    \
        static const auto fn = real<result (*) params> (#name);          \
        return fn args;                                                  \
    }

using Handle = void*;
using Bytes = unsigned char*;

ZORVA_FORWARD (Handle, hip_decode_init, (), ())
ZORVA_FORWARD (int, hip_decode_exit, (Handle h), (h))
ZORVA_FORWARD (int, hip_decode1_headers, (Handle h, Bytes in, size_t n, short* l, short* r, void* info), (h, in, n, l, r, info))

ZORVA_FORWARD (Handle, lame_init, (), ())
ZORVA_FORWARD (int, lame_set_in_samplerate, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_out_samplerate, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_num_channels, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_brate, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_quality, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_mode, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_set_bWriteVbrTag, (Handle h, int v), (h, v))
ZORVA_FORWARD (void, lame_set_write_id3tag_automatic, (Handle h, int v), (h, v))
ZORVA_FORWARD (int, lame_init_params, (Handle h), (h))
ZORVA_FORWARD (void, id3tag_init, (Handle h), (h))
ZORVA_FORWARD (void, id3tag_add_v2, (Handle h), (h))
ZORVA_FORWARD (size_t, lame_get_id3v2_tag, (Handle h, Bytes out, size_t n), (h, out, n))
ZORVA_FORWARD (int, lame_encode_buffer_ieee_float, (Handle h, const float* l, const float* r, int n, Bytes out, int size),
               (h, l, r, n, out, size))
ZORVA_FORWARD (int, lame_encode_flush, (Handle h, Bytes out, int size), (h, out, size))
ZORVA_FORWARD (int, lame_close, (Handle h), (h))
#ifndef ZORVA_SHIM_NO_ENCODER
ZORVA_FORWARD (size_t, lame_get_lametag_frame, (const void* h, Bytes out, size_t n), (h, out, n))
#endif
#if ! defined (ZORVA_SHIM_NO_UTF16_TAGS) && ! defined (ZORVA_SHIM_NO_ENCODER)
ZORVA_FORWARD (int, id3tag_set_textinfo_utf16, (Handle h, const char* id, const unsigned short* text), (h, id, text))
ZORVA_FORWARD (int, id3tag_set_comment_utf16,
               (Handle h, const char* lang, const unsigned short* desc, const unsigned short* text), (h, lang, desc, text))
#endif
