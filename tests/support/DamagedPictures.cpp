/*
 * Makes PNG, JPEG and HEIC test pictures in memory, either by altering a given file at a known
 * place or by writing its segments and boxes byte by byte. A given block is copied into a byte
 * vector, edited with big-endian helpers and returned as a new block, so the input stays as it
 * was. The PNG functions work around the first IDAT chunk. The HEIC functions take the
 * configuration and coded data from an existing file, rewrite the size in the parameter set bit by
 * bit and wrap the parts in new boxes. An empty block means that a needed part was not found.
 */
#include "support/DamagedPictures.h"
#include <turbojpeg.h>
#include <cstring>
#include <vector>

namespace zorvatest::damaged
{
// Computes the CRC-32 that PNG chunks carry, one bit at a time and without a table. Empty data
// gives 0.
juce::uint32 crc32Of (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction yields all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

namespace
{
using Bytes = std::vector<juce::uint8>;

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    return Bytes (b, b + block.getSize());
}

juce::MemoryBlock toBlock (const Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

// There is no range check here: the caller must know that four bytes exist from `at` on.
juce::uint32 readBig (const Bytes& b, size_t at)
{
    return ((juce::uint32) b[at] << 24) | ((juce::uint32) b[at + 1] << 16) | ((juce::uint32) b[at + 2] << 8) | b[at + 3];
}

void putBig (Bytes& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (juce::uint8) (v >> (24 - 8 * i));
}

// Writes the lowest `bytes` bytes, highest first, and drops anything above them: 258 in two bytes
// becomes 01 02.
void appendBig (Bytes& b, juce::uint64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b.push_back ((juce::uint8) (v >> (8 * i)));
}


// The checksum of the chunk at `at` made right for its type and data.
void mendChunk (Bytes& png, size_t at)
{
    // The checksum covers the type and the data but not the length field, hence the start at 4 and
    // the count of 4 + length. The length is read from the chunk, so it must be final before this
    // runs.
    const auto length = readBig (png, at);
    putBig (png, at + 8 + length, crc32Of (png.data() + at + 4, 4 + length));
}
}

juce::MemoryBlock cut (const juce::MemoryBlock& bytes, double fraction)
{
    // The byte count is rounded down: half of 101 bytes keeps 50. The fraction must lie between 0
    // and 1.
    return juce::MemoryBlock (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction));
}

juce::MemoryBlock flipBit (const juce::MemoryBlock& bytes, size_t at, int bit)
{
    auto copy = bytes;
    // A position past the end returns an unchanged copy, so a caller must pick one inside the file
    // to get damage. Bit 0 is the lowest.
    if (at < copy.getSize())
        copy[at] = (char) (copy[at] ^ (1 << bit));
    return copy;
}

// Returns the offset of the chunk's length field, or -1. The walk starts after the 8-byte
// signature, and each chunk takes 12 bytes besides its data: a header chunk at 8 with 13 data
// bytes puts the next one at 33.
long pngChunk (const juce::MemoryBlock& png, const char* type)
{
    const auto b = toBytes (png);
    size_t at = 8;
    while (at + 12 <= b.size())
    {
        if (std::memcmp (b.data() + at + 4, type, 4) == 0)
            return (long) at;
        at += 12 + readBig (b, at);
    }
    return -1;
}

// Flips one bit in the middle of the first IDAT chunk. With the checksum mended the chunk looks
// intact, and the damage can only show once the image data is unpacked; otherwise the checksum
// already gives it away.
juce::MemoryBlock pngFlippedData (const juce::MemoryBlock& png, bool mendChecksum)
{
    const auto at = pngChunk (png, "IDAT");
    if (at < 0)
        return {};
    auto b = toBytes (png);
    const auto length = readBig (b, (size_t) at);
    b[(size_t) at + 8 + length / 2] ^= 0x10;
    if (mendChecksum)
        mendChunk (b, (size_t) at);
    return toBlock (b);
}

juce::MemoryBlock pngBadChecksum (const juce::MemoryBlock& png)
{
    const auto at = pngChunk (png, "IDAT");
    if (at < 0)
        return {};
    auto b = toBytes (png);
    // Inverting a stored checksum byte is certain to make it differ, while the image data itself
    // stays intact.
    b[(size_t) at + 8 + readBig (b, (size_t) at)] ^= 0xff;
    return toBlock (b);
}

// Puts the new chunk directly before the first IDAT. `type` must have four characters. The chunk
// is built with a zero checksum as a placeholder, which is then computed in place.
juce::MemoryBlock pngWithChunk (const juce::MemoryBlock& png, const char* type, const juce::MemoryBlock& data)
{
    const auto at = pngChunk (png, "IDAT");
    if (at < 0)
        return {};
    auto b = toBytes (png);
    Bytes chunk;
    appendBig (chunk, data.getSize(), 4);
    chunk.insert (chunk.end(), type, type + 4);
    const auto d = toBytes (data);
    chunk.insert (chunk.end(), d.begin(), d.end());
    appendBig (chunk, 0, 4);
    mendChunk (chunk, 0);
    b.insert (b.begin() + at, chunk.begin(), chunk.end());
    return toBlock (b);
}

juce::MemoryBlock pngWithTexts (const juce::MemoryBlock& png, int count, size_t unpacked)
{
    juce::MemoryOutputStream packed;
    {
        // The inner scope matters: the compressor writes the end of its stream when it is
        // destroyed, and `packed` is read only after that.
        juce::GZIPCompressorOutputStream zlib (packed, 9);
        const std::vector<char> spaces (unpacked, ' ');
        zlib.write (spaces.data(), spaces.size());
    }
    // The keyword, its end and the compression method (0, zlib), then the packed text.
    juce::MemoryBlock chunk ("Comment\0\0", 9);
    chunk.append (packed.getData(), packed.getDataSize());
    auto bytes = png;
    // The packed text is made once and inserted `count` times, so the file grows by a small chunk
    // per round while a reader that unpacks all of them gets `count` times `unpacked` characters.
    for (int i = 0; i < count; ++i)
        bytes = pngWithChunk (bytes, "zTXt", chunk);
    return bytes;
}

juce::MemoryBlock pngShortImageData (const juce::MemoryBlock& png, size_t keep)
{
    const auto at = pngChunk (png, "IDAT");
    if (at < 0)
        return {};
    auto b = toBytes (png);
    const auto length = readBig (b, (size_t) at);
    if (keep >= length)
        return {};
    // With 1000 data bytes and `keep` 100, the bytes from at + 108 up to at + 1008 go. The length
    // field is rewritten next and the checksum last, because the checksum step relies on the new
    // length. Later IDAT chunks are not touched.
    b.erase (b.begin() + at + 8 + (long) keep, b.begin() + at + 8 + (long) length);
    putBig (b, (size_t) at, (juce::uint32) keep);
    mendChunk (b, (size_t) at);
    return toBlock (b);
}

//==============================================================================
juce::MemoryBlock turboJpeg (int w, int h, bool progressive)
{
    std::vector<unsigned char> rgb ((size_t) w * (size_t) h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = rgb.data() + ((size_t) y * (size_t) w + (size_t) x) * 3;
            // Red runs from 0 to 255 across the width and green down the height. The lower bound
            // of 1 avoids a division by zero for a picture one pixel wide or high.
            p[0] = (unsigned char) (x * 255 / juce::jmax (1, w - 1));
            p[1] = (unsigned char) (y * 255 / juce::jmax (1, h - 1));
            p[2] = (unsigned char) ((x + y) & 0xff);
        }
    tjhandle handle = tjInitCompress();
    if (handle == nullptr)
        return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    // A pitch of 0 means rows without padding. As `out` starts null, the library allocates the
    // buffer, which is why it is released with tjFree after the bytes have been copied.
    const bool ok = tjCompress2 (handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, flags) == 0;
    juce::MemoryBlock bytes;
    if (ok)
        bytes.append (out, size);
    tjFree (out);
    tjDestroy (handle);
    return bytes;
}

// Writes the headers of a progressive JPEG followed by scan headers with no coded data behind
// them. A scan costs 10 bytes, so 1000 scans make a file of 10086 bytes, whatever size it states.
// Width and height have 16 bits each.
juce::MemoryBlock jpegOfEmptyScans (int w, int h, int scans)
{
    Bytes b { 0xff, 0xd8 };
    // The segment length 0x43 is 67: two bytes for itself, one for the table's precision and
    // number, and 64 entries.
    b.insert (b.end(), { 0xff, 0xdb, 0x00, 0x43, 0x00 });   // one quantisation table of ones
    b.insert (b.end(), 64, 1);
    b.insert (b.end(), { 0xff, 0xca, 0x00, 0x0b, 8 });      // progressive, arithmetic coding
    appendBig (b, (juce::uint64) h, 2);
    appendBig (b, (juce::uint64) w, 2);
    b.insert (b.end(), { 1, 1, 0x11, 0 });                  // one grey component
    for (int i = 0; i < scans; ++i)
    {
        // Progressive JPEG keeps the DC coefficient (0) and the AC coefficients (1 to 63) in
        // separate scans, so the first scan takes 0 to 0 and the later ones 1 to 63.
        const juce::uint8 start = i == 0 ? 0 : 1, end = i == 0 ? 0 : 63;
        b.insert (b.end(), { 0xff, 0xda, 0x00, 0x08, 1, 1, 0x00, start, end, 0x00 });
    }
    b.insert (b.end(), { 0xff, 0xd9 });
    return toBlock (b);
}

//==============================================================================
namespace
{
struct BitIn
{
    Bytes bytes;
    size_t bit = 0;
    // Reads the highest bit of each byte first. At the end of the data it stops early and returns
    // the bits it got, so reading past the end touches no memory outside the vector.
    juce::uint32 bits (int n)
    {
        juce::uint32 v = 0;
        for (int i = 0; i < n && bit < bytes.size() * 8; ++i, ++bit)
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
        return v;
    }
    // Counts the zeros before the first 1, then reads as many bits again: 00101 has two zeros, and
    // 3 + 1 gives 4.
    juce::uint32 expGolomb()
    {
        int zeros = 0;
        while (bit < bytes.size() * 8 && bits (1) == 0)
            ++zeros;
        return (1u << zeros) - 1 + bits (zeros);
    }
};

struct BitOut
{
    Bytes bytes;
    size_t bit = 0;
    void put (juce::uint32 v, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++bit)
        {
            if (bit % 8 == 0)
                bytes.push_back (0);
            if (((v >> i) & 1u) != 0)
                bytes.back() |= (juce::uint8) (0x80 >> (bit % 8));
        }
    }
    // The inverse of the reader: for 4 the code is 5, binary 101, so two zeros go in front and
    // 00101 is written.
    void expGolomb (juce::uint32 v)
    {
        const auto code = (juce::uint64) v + 1;
        int length = 0;
        while ((code >> (length + 1)) != 0)
            ++length;
        put (0, length);
        put ((juce::uint32) code, length + 1);
    }
};

// Removes the 3 that HEVC inserts after two zero bytes: 00 00 03 01 becomes 00 00 01. Without this
// the bit positions in the parameter set would be off.
Bytes withoutEmulation (const juce::uint8* data, size_t size)
{
    Bytes out;
    int zeros = 0;
    for (size_t i = 0; i < size; ++i)
    {
        if (zeros >= 2 && data[i] == 3)
        {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back (data[i]);
    }
    return out;
}

Bytes withEmulation (const Bytes& rbsp)
{
    Bytes out;
    int zeros = 0;
    for (auto byte : rbsp)
    {
        // After two zeros a byte of 3 or less could be taken for a start code or an inserted byte,
        // so a 3 goes in between: 00 00 01 becomes 00 00 03 01.
        if (zeros >= 2 && byte <= 3)
        {
            out.push_back (3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.push_back (byte);
    }
    return out;
}

// The HEVC sequence parameter set (with its NAL header) stating w x h instead.
Bytes spsStating (const juce::uint8* nal, size_t size, juce::uint32 w, juce::uint32 h)
{
    // The two NAL header bytes are kept apart. The fields before the size have to be walked one by
    // one, since sub-layers and variable-length codes decide where the size begins.
    BitIn in { withoutEmulation (nal + 2, size - 2) };
    in.bits (4);
    const int subLayers = (int) in.bits (3);
    in.bits (1);
    // The general profile takes 88 bits and the level 8, together 96, read in three steps because
    // one call returns at most 32 bits.
    in.bits (32), in.bits (32), in.bits (32);
    bool profile[8] {}, level[8] {};
    for (int i = 0; i < subLayers; ++i)
        profile[i] = in.bits (1) != 0, level[i] = in.bits (1) != 0;
    // When there are sub-layers, the presence flags are padded to eight pairs, so the unused pairs
    // must be skipped too.
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i)
            in.bits (2);
    for (int i = 0; i < subLayers; ++i)
    {
        if (profile[i])
            in.bits (32), in.bits (32), in.bits (24);
        if (level[i])
            in.bits (8);
    }
    in.expGolomb();
    if (in.expGolomb() == 3)
        in.bits (1);
    // `before` and `after` enclose the old width and height. Their codes vary in length, so a new
    // size can shift all the bits that follow, and the set is rebuilt rather than patched.
    const auto before = in.bit;
    in.expGolomb();
    in.expGolomb();
    const auto after = in.bit;
    // The last set bit is the stop bit that ends the set's data.
    size_t stop = in.bytes.size() * 8;
    while (stop > after && ((in.bytes[(stop - 1) / 8] >> (7 - (stop - 1) % 8)) & 1u) == 0)
        --stop;
    // `stop` now is the index of the stop bit itself, so the copy below ends just before it and a
    // new stop bit with zero padding is written.
    --stop;

    BitOut out;
    BitIn copy { in.bytes };
    for (size_t i = 0; i < before; ++i)
        out.put (copy.bits (1), 1);
    out.expGolomb (w);
    out.expGolomb (h);
    copy.bit = after;
    while (copy.bit < stop)
        out.put (copy.bits (1), 1);
    out.put (1, 1);
    while (out.bit % 8 != 0)
        out.put (0, 1);
    Bytes result (nal, nal + 2);
    const auto body = withEmulation (out.bytes);
    result.insert (result.end(), body.begin(), body.end());
    return result;
}

Bytes box (const char* type, const Bytes& body)
{
    Bytes b;
    // The size of a box includes its own 8-byte header: a body of 8 bytes gives 16.
    appendBig (b, body.size() + 8, 4);
    b.insert (b.end(), type, type + 4);
    b.insert (b.end(), body.begin(), body.end());
    return b;
}

Bytes fullBox (const char* type, int version, const Bytes& body)
{
    Bytes b { (juce::uint8) version, 0, 0, 0 };
    b.insert (b.end(), body.begin(), body.end());
    return box (type, b);
}

// An empty part adds nothing, which is how a file without references simply has no iref box.
Bytes joined (std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const auto& p : parts)
        b.insert (b.end(), p.begin(), p.end());
    return b;
}

// The body of the first box of the type, found by its name (the files libheif writes
// hold each of these once).
bool findBox (const Bytes& file, const char* type, Bytes& body)
{
    for (size_t at = 4; at + 4 <= file.size(); ++at)
        if (std::memcmp (file.data() + at, type, 4) == 0)
        {
            const auto size = readBig (file, at - 4);
            // The search compares raw bytes rather than walking the boxes, so a chance match
            // inside other data is passed over when its size does not fit the file.
            if (size < 8 || at - 4 + size > file.size())
                continue;
            body.assign (file.begin() + (long) at + 4, file.begin() + (long) (at - 4 + size));
            return true;
        }
    return false;
}
}

namespace
{
// The parts of a single-picture HEIC libheif wrote: its configuration (hvcC) and its
// coded data (mdat), the configuration's sequence parameter set restated at a size.
struct HeicParts
{
    Bytes config, data;
};

// Copies the configuration, replacing only the size in its sequence parameter sets; the coded
// picture stays the same. `parts` may be half filled on failure, so it counts only when true is
// returned.
bool partsOf (const juce::MemoryBlock& heic, juce::uint32 codedW, juce::uint32 codedH, HeicParts& parts)
{
    const auto file = toBytes (heic);
    Bytes config;
    if (! findBox (file, "hvcC", config) || ! findBox (file, "mdat", parts.data) || config.size() < 23)
        return false;
    // The fixed part of hvcC has 23 bytes, the last of which is the number of NAL unit arrays.
    // Each array then starts with three bytes, its type and a 16-bit count.
    parts.config.assign (config.begin(), config.begin() + 23);
    size_t at = 23;
    for (int a = 0; a < config[22]; ++a)
    {
        if (at + 3 > config.size())
            return false;
        parts.config.insert (parts.config.end(), config.begin() + (long) at, config.begin() + (long) at + 3);
        const int count = (config[at + 1] << 8) | config[at + 2];
        at += 3;
        for (int n = 0; n < count; ++n)
        {
            const size_t length = ((size_t) config[at] << 8) | config[at + 1];
            at += 2;
            if (at + length > config.size())
                return false;
            Bytes nal (config.begin() + (long) at, config.begin() + (long) (at + length));
            // The type sits in six bits of the first header byte, and 33 is a sequence parameter
            // set: 0x42 shifted right by one is 33. Its length may change, so the length field is
            // written from the new unit.
            if (((nal[0] >> 1) & 0x3f) == 33)
                nal = spsStating (nal.data(), nal.size(), codedW, codedH);
            appendBig (parts.config, nal.size(), 2);
            parts.config.insert (parts.config.end(), nal.begin(), nal.end());
            at += length;
        }
    }
    return true;
}

Bytes ispeOf (juce::uint32 w, juce::uint32 h)
{
    Bytes ispe;
    appendBig (ispe, w, 4);
    appendBig (ispe, h, 4);
    return fullBox ("ispe", 0, ispe);
}

Bytes infeOf (juce::uint32 id, const char* type)
{
    Bytes body;
    appendBig (body, id, 2);
    body.insert (body.end(), { 0, 0, (juce::uint8) type[0], (juce::uint8) type[1], (juce::uint8) type[2], (juce::uint8) type[3], 0 });
    return fullBox ("infe", 2, body);
}

// An item of a HEIC being built: its id, its entries in iinf (usually one), its
// properties (1-based indexes into ipco, each marked essential) and its data.
struct BuiltItem
{
    juce::uint32 id;
    std::vector<const char*> types;
    Bytes properties;
    size_t dataAt = 0, dataSize = 0;   // in the mdat body
};

// A HEIC of the items (the first is the primary one), properties and mdat body, with the
// grid references of `references` (from item 1) when not empty.
juce::MemoryBlock heicOf (const std::vector<BuiltItem>& items, const Bytes& ipco, const Bytes& mdat,
                          const std::vector<juce::uint32>& references = {})
{
    const auto ftyp = box ("ftyp", { 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c' });
    const auto hdlr = fullBox ("hdlr", 0, { 0, 0, 0, 0, 'p', 'i', 'c', 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    Bytes pitmBody;
    appendBig (pitmBody, items.front().id, 2);
    const auto pitm = fullBox ("pitm", 0, pitmBody);
    Bytes entries, ipma;
    size_t entryCount = 0;
    appendBig (ipma, items.size(), 4);
    for (const auto& item : items)
    {
        for (const auto* type : item.types)
        {
            const auto entry = infeOf (item.id, type);
            entries.insert (entries.end(), entry.begin(), entry.end());
            ++entryCount;
        }
        appendBig (ipma, item.id, 2);
        appendBig (ipma, item.properties.size(), 1);
        // The top bit marks the property as essential, which leaves seven bits for the index, so 1
        // is stored as 0x81.
        for (const auto index : item.properties)
            ipma.push_back ((juce::uint8) (0x80 | index));
    }
    Bytes iinfBody;
    appendBig (iinfBody, entryCount, 2);
    iinfBody.insert (iinfBody.end(), entries.begin(), entries.end());
    const auto iinf = fullBox ("iinf", 0, iinfBody);
    const auto iprp = box ("iprp", joined ({ box ("ipco", ipco), fullBox ("ipma", 0, ipma) }));
    Bytes iref;
    if (! references.empty())
    {
        Bytes dimg;
        appendBig (dimg, items.front().id, 2);
        appendBig (dimg, references.size(), 2);
        for (const auto to : references)
            appendBig (dimg, to, 2);
        iref = fullBox ("iref", 0, box ("dimg", dimg));
    }
    // The locations' offsets are known once the meta box's size is: it is built twice.
    auto meta = [&] (juce::uint32 base) {
        // 0x44 declares offsets and lengths of 4 bytes each. As the offsets have a fixed width,
        // the meta box built with base 0 has the same size as the final one.
        Bytes loc { 0x44, 0x00 };
        appendBig (loc, items.size(), 2);
        for (const auto& item : items)
        {
            appendBig (loc, item.id, 2);
            appendBig (loc, 0, 2);
            appendBig (loc, 1, 2);
            appendBig (loc, base + item.dataAt, 4);
            appendBig (loc, item.dataSize, 4);
        }
        return fullBox ("meta", 0, joined ({ hdlr, pitm, iinf, iref, fullBox ("iloc", 0, loc), iprp }));
    };
    // Offsets count from the start of the file, so the mdat body begins after ftyp, meta and the 8
    // bytes of the mdat header.
    const auto base = (juce::uint32) (ftyp.size() + meta (0).size() + 8);
    return toBlock (joined ({ ftyp, meta (base), box ("mdat", mdat) }));
}
}

juce::MemoryBlock heicWithSizes (const juce::MemoryBlock& heic, juce::uint32 statedW, juce::uint32 statedH,
                                 juce::uint32 codedW, juce::uint32 codedH)
{
    HeicParts parts;
    if (! partsOf (heic, codedW, codedH, parts))
        return {};
    // The stated size goes into the ispe property and the coded size into the parameter set, so
    // the two can disagree while the picture data remains that of the given file.
    return heicOf ({ { 1, { "hvc1" }, { 1, 2 }, 0, parts.data.size() } }, joined ({ box ("hvcC", parts.config), ispeOf (statedW, statedH) }),
                   parts.data);
}

juce::MemoryBlock heicHidingItsCodedSize (const juce::MemoryBlock& heic, HeicHiding how, juce::uint32 codedW, juce::uint32 codedH)
{
    HeicParts large, small;
    // Both configurations come from the same picture; `small` claims 64 x 64, as does the ispe box
    // in each variant below, while `large` carries the requested size.
    if (! partsOf (heic, codedW, codedH, large) || ! partsOf (heic, 64, 64, small))
        return {};
    const auto size = large.data.size();
    const auto largeConfig = box ("hvcC", large.config), smallConfig = box ("hvcC", small.config);
    switch (how)
    {
        case HeicHiding::largeConfigurationFirst:
            // The boxes lie in the same order here and in the next case; only the order of the
            // item's property indexes differs, 1, 2, 3 against 2, 1, 3.
            return heicOf ({ { 1, { "hvc1" }, { 1, 2, 3 }, 0, size } }, joined ({ largeConfig, smallConfig, ispeOf (64, 64) }), large.data);
        case HeicHiding::largeConfigurationLast:
            return heicOf ({ { 1, { "hvc1" }, { 2, 1, 3 }, 0, size } }, joined ({ largeConfig, smallConfig, ispeOf (64, 64) }), large.data);
        case HeicHiding::entryNamedTwice:
            // The single item gets two entries with the same id but different types, and the next
            // case swaps them.
            return heicOf ({ { 1, { "hvc1", "Exif" }, { 1, 2 }, 0, size } }, joined ({ largeConfig, ispeOf (64, 64) }), large.data);
        case HeicHiding::entryNamedTwiceOtherFirst:
            return heicOf ({ { 1, { "Exif", "hvc1" }, { 1, 2 }, 0, size } }, joined ({ largeConfig, ispeOf (64, 64) }), large.data);
    }
    return {};
}

juce::MemoryBlock heicGrid (const juce::MemoryBlock& heic, int columns, int rows, bool oneTileNamedForAll)
{
    HeicParts parts;
    // Rows and columns are stored less one in a single byte, hence the limit of 256. The largest
    // side, 256 * 64 = 16384, still fits the two bytes used below.
    if (columns < 1 || rows < 1 || columns > 256 || rows > 256 || ! partsOf (heic, 64, 64, parts))
        return {};
    // The grid's own data (version, flags, rows and columns less one, the size), then the
    // one coded tile every tile item points at.
    Bytes mdat { 0, 0, (juce::uint8) (rows - 1), (juce::uint8) (columns - 1) };
    appendBig (mdat, (juce::uint64) columns * 64, 2);
    appendBig (mdat, (juce::uint64) rows * 64, 2);
    const size_t tileAt = mdat.size();
    mdat.insert (mdat.end(), parts.data.begin(), parts.data.end());
    const auto tiles = (juce::uint32) (columns * rows);
    // The grid item comes first and so becomes the primary one. Its data is the 8 bytes ahead of
    // the tile, and property 3 is the full size, while the tiles use 1 and 2.
    std::vector<BuiltItem> items { { 1, { "grid" }, { 3 }, 0, tileAt } };
    std::vector<juce::uint32> references;
    for (juce::uint32 t = 0; t < tiles; ++t)
    {
        // A grid of 3 x 2 always makes six references. They name items 2 to 7, or item 2 six times
        // when one tile stands for all, and then that item is added only once.
        const auto id = oneTileNamedForAll ? 2 : 2 + t;
        if (! oneTileNamedForAll || t == 0)
            items.push_back ({ id, { "hvc1" }, { 1, 2 }, tileAt, parts.data.size() });
        references.push_back (id);
    }
    const auto ipco = joined ({ box ("hvcC", parts.config), ispeOf (64, 64),
                                ispeOf ((juce::uint32) columns * 64, (juce::uint32) rows * 64) });
    return heicOf (items, ipco, mdat, references);
}
}
