#include "core/linux/PngPicture.h"

#include <png.h>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace pngpicture
{
namespace
{
// The longest side libpng is let read; the pixel cap bounds the area.
constexpr png_uint_32 maxSide = 65535;
// The most libpng allocates for one chunk it reads whole (PLTE, tRNS): far above any of
// theirs. The chunks it would keep (texts, profiles, unknown ones) are never read at all.
constexpr png_alloc_size_t maxChunkBytes = 1024 * 1024;
// What a PNG may hold besides its image data, all its other chunks counted together.
constexpr size_t maxOtherChunkBytes = 4 * 1024 * 1024;

// The ancillary chunks libpng knows and would read, decompress or keep: the picture needs
// none of them (the colours are taken as they are stored; tRNS, which gives the alpha, is
// not among them). Each is passed over unread, only its checksum counted.
const png_byte ignoredChunks[] = "bKGD\0cHRM\0cICP\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0mDCv\0cLLi\0"
                                 "oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt\0acTL\0fcTL\0fdAT\0";

// The bytes of every chunk but IDAT together, walked the way libpng walks them (a length,
// a type, the data, a checksum) up to IEND; true when they stay within the bound. A chunk
// cut short ends the walk: libpng then stops on it itself.
bool otherChunksFit (const png_byte* data, size_t size)
{
    size_t at = 8, others = 0;
    while (size - at >= 12)
    {
        const size_t length = ((size_t) data[at] << 24) | ((size_t) data[at + 1] << 16) | ((size_t) data[at + 2] << 8) | data[at + 3];
        const bool imageData = std::memcmp (data + at + 4, "IDAT", 4) == 0;
        if (std::memcmp (data + at + 4, "IEND", 4) == 0)
            break;
        if (! imageData && (others += length) > maxOtherChunkBytes)
            return false;
        if (length > size - at - 12)
            break;
        at += 12 + length;
    }
    return true;
}

// What the decoding makes, owned outside the frame libpng may jump back to, so it is freed
// the ordinary way whatever happened.
struct Output
{
    const png_byte* data = nullptr;
    size_t size = 0, at = 0;
    juce::int64 maxPixels = 0;
    juce::Image image;
    std::vector<png_bytep> rows;
};

struct ReadState
{
    Output* out;
    std::jmp_buf jump;
};

[[noreturn]] void onError (png_structp png, png_const_charp)
{
    auto* state = static_cast<ReadState*> (png_get_error_ptr (png));
    std::longjmp (state->jump, 1);
}

void onWarning (png_structp, png_const_charp) {}

void readBytes (png_structp png, png_bytep into, png_size_t length)
{
    auto* out = static_cast<ReadState*> (png_get_io_ptr (png))->out;
    if (length > out->size - out->at)
        png_error (png, "the file ends early");
    std::memcpy (into, out->data + out->at, length);
    out->at += length;
}

// Everything that calls into libpng, in a frame that holds nothing with a destructor: a
// jump from an error returns here with `png` and `info` as they were set before it.
bool readInto (ReadState& state)
{
    png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return false;
    }
    if (setjmp (state.jump) != 0)
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return false;
    }
    png_set_user_limits (png, maxSide, maxSide);
    png_set_chunk_malloc_max (png, maxChunkBytes);
    // No chunk is kept: unknown ones and the known ones the picture does not use are
    // skipped as they are read, none decompressed or held.
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks, (int) (sizeof (ignoredChunks) / 5));
    png_set_chunk_cache_max (png, 1);
    png_set_read_fn (png, &state, readBytes);
    png_read_info (png, info);

    const auto width = png_get_image_width (png, info), height = png_get_image_height (png, info);
    if (width == 0 || height == 0 || (juce::int64) width * height > state.out->maxPixels)
        png_error (png, "too large");

    // Every kind of PNG becomes 8-bit B, G, R, A in memory, which is how JUCE's ARGB
    // pixels lie on this machine (before premultiplying).
    const auto colourType = png_get_color_type (png, info);
    png_set_expand (png);           // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_set_filler (png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);
    if (png_get_rowbytes (png, info) != (size_t) width * 4)
        png_error (png, "unexpected row size");

    state.out->image = juce::Image (juce::Image::ARGB, (int) width, (int) height, false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (state.out->image, juce::Image::BitmapData::writeOnly);
        state.out->rows.resize (height);
        for (png_uint_32 y = 0; y < height; ++y)
            state.out->rows[y] = pixels.getLinePointer ((int) y);
    }
    png_read_image (png, state.out->rows.data());
    png_read_end (png, nullptr);
    png_destroy_read_struct (&png, &info, nullptr);
    return true;
}
}

bool looksLikePng (const void* data, size_t size)
{
    return data != nullptr && size >= 8 && png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) == 0;
}

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels)
{
    if (! looksLikePng (data, size) || ! otherChunksFit (static_cast<const png_byte*> (data), size))
        return {};
    Output out;
    out.data = static_cast<const png_byte*> (data);
    out.size = size;
    out.maxPixels = maxPixels;
    ReadState state { &out, {} };
    if (! readInto (state))
        return {};
    auto image = out.image;
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    return image;
}
}
