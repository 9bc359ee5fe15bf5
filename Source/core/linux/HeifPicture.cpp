#include "core/linux/HeifPicture.h"

#include <libheif/heif.h>
#include <cstring>
#include <memory>

namespace heifpicture
{
namespace
{
struct ContextDeleter
{
    void operator() (heif_context* c) const { heif_context_free (c); }
};
struct HandleDeleter
{
    void operator() (heif_image_handle* h) const { heif_image_handle_release (h); }
};
struct ImageDeleter
{
    void operator() (heif_image* i) const { heif_image_release (i); }
};
}

bool looksLikeHeif (const void* data, size_t size)
{
    if (size < 12)
        return false;
    const auto* b = static_cast<const char*> (data);
    if (std::memcmp (b + 4, "ftyp", 4) != 0)
        return false;
    for (const char* brand : { "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1" })
        if (std::memcmp (b + 8, brand, 4) == 0)
            return true;
    return false;
}

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels)
{
    if (! looksLikeHeif (data, size))
        return {};
    std::unique_ptr<heif_context, ContextDeleter> context (heif_context_alloc());
    if (context == nullptr)
        return {};
    if (heif_context_read_from_memory_without_copy (context.get(), data, size, nullptr).code != heif_error_Ok)
        return {};

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle (context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HandleDeleter> handle (rawHandle);
    const juce::int64 w = heif_image_handle_get_width (handle.get()), h = heif_image_handle_get_height (handle.get());
    if (w <= 0 || h <= 0 || w * h > maxPixels)
        return {};

    heif_image* rawImage = nullptr;
    if (heif_decode_image (handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, ImageDeleter> image (rawImage);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly (image.get(), heif_channel_interleaved, &stride);
    // The decoded size is the turned one, which may differ from the handle's.
    const int width = heif_image_get_width (image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height (image.get(), heif_channel_interleaved);
    if (pixels == nullptr || width <= 0 || height <= 0 || (juce::int64) width * height > maxPixels || stride < width * 4)
        return {};

    juce::Image picture (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = pixels + (size_t) y * (size_t) stride;
        for (int x = 0; x < width; ++x, in += 4)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            p->setARGB (in[3], in[0], in[1], in[2]);
            p->premultiply();
        }
    }
    return picture;
}
}
