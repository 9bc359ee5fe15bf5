#include "core/linux/HeifPicture.h"

#include <libheif/heif.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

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

namespace
{
// The boxes of an ISO base media file, read without trusting a length: a box that runs
// past its parent ends the walk.
struct Bytes
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

uint64_t bigEndian (const uint8_t* p, size_t bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct Box
{
    uint32_t type = 0;
    Bytes body;
};

constexpr uint32_t fourCc (const char (&name)[5])
{
    return ((uint32_t) (uint8_t) name[0] << 24) | ((uint32_t) (uint8_t) name[1] << 16) | ((uint32_t) (uint8_t) name[2] << 8)
         | (uint32_t) (uint8_t) name[3];
}

// The boxes inside `in`, in order; false when one is cut short or its size is broken.
bool childrenOf (Bytes in, std::vector<Box>& boxes)
{
    size_t at = 0;
    while (at < in.size)
    {
        if (in.size - at < 8)
            return false;
        uint64_t boxSize = bigEndian (in.data + at, 4);
        const auto type = (uint32_t) bigEndian (in.data + at + 4, 4);
        size_t header = 8;
        if (boxSize == 1)
        {
            if (in.size - at < 16)
                return false;
            boxSize = bigEndian (in.data + at + 8, 8);
            header = 16;
        }
        else if (boxSize == 0)
            boxSize = in.size - at;
        if (boxSize < header || boxSize > in.size - at)
            return false;
        boxes.push_back ({ type, { in.data + at + header, (size_t) boxSize - header } });
        at += (size_t) boxSize;
    }
    return true;
}

const Box* find (const std::vector<Box>& boxes, uint32_t type)
{
    for (const auto& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Reads big-endian fields from a box's body; once one runs past the end, `ok` is false
// and every later field reads 0.
struct Reader
{
    Bytes in;
    size_t at = 0;
    bool ok = true;

    uint64_t take (size_t bytes)
    {
        if (! ok || in.size - at < bytes)
        {
            ok = false;
            return 0;
        }
        const auto v = bigEndian (in.data + at, bytes);
        at += bytes;
        return v;
    }
};

// An HEVC bitstream's bits, its emulation-prevention bytes (00 00 03) taken out.
struct BitReader
{
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    bool ok = true;

    explicit BitReader (Bytes nal)
    {
        int zeros = 0;
        for (size_t i = 0; i < nal.size; ++i)
        {
            if (zeros >= 2 && nal.data[i] == 3)
            {
                zeros = 0;
                continue;
            }
            zeros = nal.data[i] == 0 ? zeros + 1 : 0;
            bytes.push_back (nal.data[i]);
        }
    }
    uint32_t bits (int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
        {
            if (bit >= bytes.size() * 8)
            {
                ok = false;
                return 0;
            }
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
            ++bit;
        }
        return v;
    }
    uint64_t expGolomb()
    {
        int zeros = 0;
        while (ok && bits (1) == 0)
            if (++zeros > 32)
                ok = false;
        return ok ? ((uint64_t (1) << zeros) - 1 + bits (zeros)) : 0;
    }
};

// The coded width and height of an HEVC sequence parameter set (a NAL unit with its
// two-byte header): the size the decoder allocates its pictures at.
bool spsSize (Bytes nal, uint64_t& w, uint64_t& h)
{
    if (nal.size < 3)
        return false;
    BitReader r ({ nal.data + 2, nal.size - 2 });
    r.bits (4);                                  // the video parameter set's id
    const int subLayers = (int) r.bits (3);      // sps_max_sub_layers_minus1
    r.bits (1);
    r.bits (32), r.bits (32), r.bits (32);       // the general profile, tier and level: 96 bits
    bool profile[8] {}, level[8] {};
    for (int i = 0; i < subLayers; ++i)
        profile[i] = r.bits (1) != 0, level[i] = r.bits (1) != 0;
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i)
            r.bits (2);
    for (int i = 0; i < subLayers; ++i)
    {
        if (profile[i])
            r.bits (32), r.bits (32), r.bits (24);   // 88 bits
        if (level[i])
            r.bits (8);
    }
    r.expGolomb();                               // the set's own id
    if (r.expGolomb() == 3)                      // chroma_format_idc
        r.bits (1);
    w = r.expGolomb();
    h = r.expGolomb();
    return r.ok;
}

constexpr int spsType = 33;
int nalType (Bytes nal) { return nal.size >= 1 ? (nal.data[0] >> 1) & 0x3f : -1; }

// Whether a coded size fits: within the pixel cap and no larger than the size the
// container states, beyond the padding to whole coding blocks (up to 64 samples).
bool fits (uint64_t w, uint64_t h, uint64_t statedW, uint64_t statedH, juce::int64 maxPixels)
{
    if (w == 0 || h == 0 || w > 65536 || h > 65536 || (juce::int64) (w * h) > maxPixels)
        return false;
    return statedW == 0 || (w <= statedW + 64 && h <= statedH + 64);
}

struct Item
{
    uint32_t type = 0;
    std::vector<Bytes> data;        // its extents
    std::vector<int> properties;    // 1-based indexes into ipco
};
}

bool codedSizesFit (const void* file, size_t size, juce::int64 maxPixels)
{
    std::vector<Box> top, metaBoxes, iprp, ipco;
    if (! childrenOf ({ static_cast<const uint8_t*> (file), size }, top))
        return false;
    const auto* meta = find (top, fourCc ("meta"));
    if (meta == nullptr || meta->body.size < 4 || ! childrenOf ({ meta->body.data + 4, meta->body.size - 4 }, metaBoxes))
        return false;
    const auto* iinf = find (metaBoxes, fourCc ("iinf"));
    const auto* iloc = find (metaBoxes, fourCc ("iloc"));
    const auto* iprpBox = find (metaBoxes, fourCc ("iprp"));
    if (iinf == nullptr || iloc == nullptr || iprpBox == nullptr || ! childrenOf (iprpBox->body, iprp))
        return false;
    const auto* ipcoBox = find (iprp, fourCc ("ipco"));
    if (ipcoBox == nullptr || ! childrenOf (ipcoBox->body, ipco))
        return false;
    Bytes idat;
    if (const auto* box = find (metaBoxes, fourCc ("idat")))
        idat = box->body;

    std::map<uint32_t, Item> items;
    {
        Reader r { iinf->body };
        const auto version = r.take (1);
        r.take (3);
        r.take (version == 0 ? 2 : 4);
        std::vector<Box> entries;
        if (! r.ok || ! childrenOf ({ iinf->body.data + r.at, iinf->body.size - r.at }, entries))
            return false;
        for (const auto& entry : entries)
        {
            if (entry.type != fourCc ("infe"))
                continue;
            Reader e { entry.body };
            const auto v = e.take (1);
            e.take (3);
            if (v < 2)
                continue;   // the old entries name no item type
            const auto id = (uint32_t) e.take (v == 2 ? 2 : 4);
            e.take (2);
            const auto type = (uint32_t) e.take (4);
            if (! e.ok)
                return false;
            items[id].type = type;
        }
    }
    {
        Reader r { iloc->body };
        const auto version = r.take (1);
        r.take (3);
        const auto sizes = r.take (2);
        const size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
        const size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
        const auto count = r.take (version < 2 ? 2 : 4);
        for (uint64_t i = 0; i < count && r.ok; ++i)
        {
            const auto id = (uint32_t) r.take (version < 2 ? 2 : 4);
            const auto method = version == 1 || version == 2 ? r.take (2) & 15 : 0;
            r.take (2);
            const auto base = r.take (baseSize);
            const auto extents = r.take (2);
            for (uint64_t e = 0; e < extents && r.ok; ++e)
            {
                r.take (indexSize);
                const auto offset = base + r.take (offsetSize), length = r.take (lengthSize);
                const Bytes source = method == 0 ? Bytes { static_cast<const uint8_t*> (file), size } : idat;
                if (method > 1 || offset > source.size || length > source.size - offset)
                    return false;
                if (items.count (id) != 0)
                    items[id].data.push_back ({ source.data + offset, (size_t) (length == 0 ? source.size - offset : length) });
            }
        }
        if (! r.ok)
            return false;
    }
    for (const auto& box : iprp)
    {
        if (box.type != fourCc ("ipma"))
            continue;
        Reader r { box.body };
        const auto version = r.take (1);
        const auto flags = r.take (3);
        const auto count = r.take (4);
        for (uint64_t i = 0; i < count && r.ok; ++i)
        {
            const auto id = (uint32_t) r.take (version < 1 ? 2 : 4);
            const auto associations = r.take (1);
            for (uint64_t a = 0; a < associations && r.ok; ++a)
            {
                const auto index = (int) (r.take ((flags & 1) != 0 ? 2 : 1) & ((flags & 1) != 0 ? 0x7fff : 0x7f));
                if (items.count (id) != 0)
                    items[id].properties.push_back (index);
            }
        }
        if (! r.ok)
            return false;
    }

    for (const auto& [id, item] : items)
    {
        uint64_t statedW = 0, statedH = 0;
        const Box* config = nullptr;
        for (const int index : item.properties)
        {
            if (index < 1 || (size_t) index > ipco.size())
                continue;
            const auto& property = ipco[(size_t) index - 1];
            if (property.type == fourCc ("ispe"))
            {
                Reader r { property.body };
                r.take (4);
                statedW = r.take (4);
                statedH = r.take (4);
            }
            else if (property.type == fourCc ("hvcC"))
                config = &property;
        }
        if (statedW * statedH > (uint64_t) maxPixels)
            return false;

        if (item.type == fourCc ("grid") || item.type == fourCc ("iovl"))
        {
            // The size the pieces are put together at, which the decoder allocates.
            for (const auto& data : item.data)
            {
                Reader r { data };
                r.take (1);
                const auto flags = r.take (1);
                if (item.type == fourCc ("grid"))
                    r.take (2);
                else
                    r.take (8);   // the fill colour
                const size_t field = (flags & 1) != 0 ? 4 : 2;
                const auto w = r.take (field), h = r.take (field);
                if (r.ok && ! fits (w, h, 0, 0, maxPixels))
                    return false;
                break;
            }
            continue;
        }
        // An AV1 item's size lies in its bitstream, which is not walked here: such a file
        // (rare: AVIF files name their own brand, which is not read at all) is refused.
        if (item.type == fourCc ("av01"))
            return false;
        if (item.type != fourCc ("hvc1"))
            continue;
        if (config == nullptr)
            return false;

        // Every sequence parameter set the decoder is given: the configuration's, then any
        // in the item's own data.
        Reader r { config->body };
        r.take (21);
        const size_t lengthBytes = (size_t) (r.take (1) & 3) + 1;
        const auto arrays = r.take (1);
        for (uint64_t a = 0; a < arrays && r.ok; ++a)
        {
            r.take (1);
            const auto nals = r.take (2);
            for (uint64_t n = 0; n < nals && r.ok; ++n)
            {
                const auto length = (size_t) r.take (2);
                if (! r.ok || config->body.size - r.at < length)
                    return false;
                const Bytes nal { config->body.data + r.at, length };
                r.at += length;
                uint64_t w = 0, h = 0;
                if (nalType (nal) == spsType && (! spsSize (nal, w, h) || ! fits (w, h, statedW, statedH, maxPixels)))
                    return false;
            }
        }
        if (! r.ok)
            return false;
        for (const auto& data : item.data)
        {
            Reader d { data };
            while (d.ok && d.at < data.size)
            {
                const auto length = (size_t) d.take (lengthBytes);
                if (! d.ok || data.size - d.at < length)
                    break;   // a cut NAL unit, which the decoder refuses
                const Bytes nal { data.data + d.at, length };
                d.at += length;
                uint64_t w = 0, h = 0;
                if (nalType (nal) == spsType && (! spsSize (nal, w, h) || ! fits (w, h, statedW, statedH, maxPixels)))
                    return false;
            }
        }
    }
    return true;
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

namespace
{
// Every box of `type` anywhere below `in`, containers walked through (a "meta" box's body
// starts with its version and flags). Boxes the walk cannot frame end it where they are.
void collect (Bytes in, uint32_t type, std::vector<Bytes>& found, int depth = 0)
{
    std::vector<Box> boxes;
    childrenOf (in, boxes);
    for (const auto& box : boxes)
    {
        if (box.type == type)
            found.push_back (box.body);
        if (depth > 8)
            continue;
        if (box.type == fourCc ("meta") && box.body.size >= 4)
            collect ({ box.body.data + 4, box.body.size - 4 }, type, found, depth + 1);
        else if (box.type == fourCc ("iprp") || box.type == fourCc ("ipco") || box.type == fourCc ("dinf"))
            collect (box.body, type, found, depth + 1);
    }
}
}

int piecesOf (const void* data, size_t size)
{
    const Bytes file { static_cast<const uint8_t*> (data), size };
    uint64_t entries = 0, references = 0;
    std::vector<Bytes> found;
    collect (file, fourCc ("iinf"), found);
    for (const auto& iinf : found)
    {
        // The stated count, and the entries that are there: the larger of the two.
        Reader r { iinf };
        const auto version = r.take (1);
        r.take (3);
        const auto stated = r.take (version == 0 ? 2 : 4);
        std::vector<Box> boxes;
        if (r.ok)
            childrenOf ({ iinf.data + r.at, iinf.size - r.at }, boxes);
        entries += std::max<uint64_t> (stated, boxes.size());
    }
    found.clear();
    collect (file, fourCc ("iref"), found);
    for (const auto& iref : found)
    {
        // Each reference box: the item it is from, a count, then that many item ids. Every
        // id counts, the same tile named twice as well: the decoder decodes it twice.
        Reader r { iref };
        const auto version = r.take (1);
        r.take (3);
        if (! r.ok)
            continue;
        std::vector<Box> boxes;
        childrenOf ({ iref.data + r.at, iref.size - r.at }, boxes);
        for (const auto& box : boxes)
        {
            if (box.type != fourCc ("dimg"))
                continue;
            Reader b { box.body };
            b.take (version == 0 ? 2 : 4);
            references += b.take (2);
        }
    }
    return (int) std::min<uint64_t> (std::max (entries, references), 1u << 30);
}

bool decodePixels (const void* data, size_t size, juce::int64 maxPixels, const PixelsUser& use)
{
    if (! looksLikeHeif (data, size))
        return false;
    std::unique_ptr<heif_context, ContextDeleter> context (heif_context_alloc());
    if (context == nullptr)
        return false;
    // The decoder allocates at the size the HEVC stream states, not at the one the
    // container states (ispe), which is all libheif checks: both are checked first, and a
    // grid of more pieces than any camera makes is refused before one is decoded.
    if (! codedSizesFit (data, size, maxPixels) || piecesOf (data, size) > maxPieces)
        return false;
    heif_context_set_maximum_image_size_limit (context.get(), 65536);
    if (heif_context_read_from_memory_without_copy (context.get(), data, size, nullptr).code != heif_error_Ok)
        return false;

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle (context.get(), &rawHandle).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle (rawHandle);
    const juce::int64 w = heif_image_handle_get_width (handle.get()), h = heif_image_handle_get_height (handle.get());
    if (w <= 0 || h <= 0 || w * h > maxPixels)
        return false;

    heif_image* rawImage = nullptr;
    if (heif_decode_image (handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code != heif_error_Ok)
        return false;
    std::unique_ptr<heif_image, ImageDeleter> image (rawImage);
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane (image.get(), heif_channel_interleaved, &stride);
    // The decoded size is the turned one, which may differ from the handle's.
    const int width = heif_image_get_width (image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height (image.get(), heif_channel_interleaved);
    if (pixels == nullptr || width <= 0 || height <= 0 || (juce::int64) width * height > maxPixels || stride < width * 4)
        return false;

    // R, G, B, A becomes JUCE's premultiplied ARGB (B, G, R, A in memory) where it lies, so
    // no second picture is held.
    for (int y = 0; y < height; ++y)
    {
        uint8_t* in = pixels + (size_t) y * (size_t) stride;
        for (int x = 0; x < width; ++x, in += 4)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (in);
            const auto r = in[0], g = in[1], b = in[2], a = in[3];
            p->setARGB (a, r, g, b);
            p->premultiply();
        }
    }
    return use (width, height, pixels, stride);
}

juce::Image decode (const void* data, size_t size, juce::int64 maxPixels)
{
    juce::Image picture;
    decodePixels (data, size, maxPixels, [&picture] (int width, int height, const uint8_t* rows, int stride) {
        picture = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);
        if (out.data == nullptr)
        {
            picture = {};   // no memory for it
            return false;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy (out.getLinePointer (y), rows + (size_t) y * (size_t) stride, (size_t) width * 4);
        return true;
    });
    return picture;
}
}
