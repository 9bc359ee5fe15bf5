// The embedded resource table: names, order, the two lookup functions and
// the resource files themselves (every sound, image and JSON table decodes).

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include "BinaryData.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

namespace
{
// One expected entry, compared by position with the lists in BinaryData, so the order of the rows
// is part of what is tested. In a resource name the dots of the file name become underscores and
// the hyphens drop out: "ban-sung.ogg" gives bansung_ogg, "vi.txt" gives vi_txt.
struct Row
{
    // The key that getNamedResource accepts.
    const char* name;
    // The file's name with its punctuation, which is also the name looked for under Resources/.
    const char* originalFilename;
};

// The table, in list order.
const Row table[] = {
    { "zorva_icon_png", "zorva_icon.png" },
    { "zorva_dial_logo_png", "zorva_dial_logo.png" },
    { "zorva_banner_png", "zorva_banner.png" },
    { "vi_txt", "vi.txt" },
    { "BeVietnamProMedium_ttf", "BeVietnamPro-Medium.ttf" },
    { "BeVietnamProSemiBold_ttf", "BeVietnamPro-SemiBold.ttf" },
    { "catalog_json", "catalog.json" },
    { "bridge_js", "bridge.js" },
    { "presets_json", "presets.json" },
    { "comments_vi_json", "comments_vi.json" },
    { "score_sdk_js", "score_sdk.js" },
    { "theme_neon_arcade_html", "theme_neon_arcade.html" },
    { "theme_zorva_html", "theme_zorva.html" },
    { "theme_kawaii_html", "theme_kawaii.html" },
    { "theme_minimal_html", "theme_minimal.html" },
    { "providers_json", "providers.json" },
    { "system_prompt_md", "system_prompt.md" },
    { "recipes_vi_md", "recipes_vi.md" },
    { "bansung_ogg", "ban-sung.ogg" },
    { "cuoi2_ogg", "cuoi-2.ogg" },
    { "cuoi3_ogg", "cuoi-3.ogg" },
    { "cuoi4_ogg", "cuoi-4.ogg" },
    { "cuoicnit_ogg", "cuoi-c-nit.ogg" },
    { "cuoidong_ogg", "cuoi-d-ong.ogg" },
    { "cuoideu_ogg", "cuoi-deu.ogg" },
    { "cuoidiem_ogg", "cuoi-diem.ogg" },
    { "cuoihahe_ogg", "cuoi-ha-he.ogg" },
    { "cuoinu_ogg", "cuoi-nu.ogg" },
    { "hon2_ogg", "hon-2.ogg" },
    { "hon_ogg", "hon.ogg" },
    { "open_ogg", "open.ogg" },
    { "quakeu_ogg", "qua-keu.ogg" },
    { "tat_ogg", "tat.ogg" },
    { "treemcuoi_ogg", "tre-em-cuoi.ogg" },
    { "votay_ogg", "vo-tay.ogg" },
    { "winpk1_ogg", "win-pk-1.ogg" },
    { "winpk2_ogg", "win-pk-2.ogg" },
    { "winpk3_ogg", "win-pk-3.ogg" },
    { "wow_ogg", "wow.ogg" },
    { "DejaVuSerifBoldItalic_ttf", "DejaVuSerif-BoldItalic.ttf" },
    { "selfie_segmentation_tflite", "selfie_segmentation.tflite" },
    { "selfie_segmentation_landscape_tflite", "selfie_segmentation_landscape.tflite" },
    { "copyright", "copyright" },
};

// The table's hash: hash * 31 + each byte as a signed value, modulo 2^32.
std::uint32_t tableHash (const std::string& name)
{
    std::uint32_t hash = 0;
    // Unsigned arithmetic gives the wrap modulo 2^32 without signed overflow. A byte above 127 is
    // sign-extended first, so 0xFF adds -1, not 255. Worked value: "Aa" is 65 * 31 + 97 = 2112,
    // and "BB" is 66 * 31 + 66 = 2112.
    for (char c : name)
        hash = 31u * hash + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (c)));
    return hash;
}

// A different name with the same hash: raise one byte by 1 and lower the next by 31
// (like "Aa" and "BB"), at the first place where both stay printable ASCII.
std::string collidingVariant (const std::string& name)
{
    // Written as i + 1 < size() so that an empty name ends the loop at once; size() - 1 would wrap
    // to a huge value.
    for (size_t i = 0; i + 1 < name.size(); ++i)
    {
        // The two changes cancel out: one more in a byte adds 31 times the weight of the next
        // byte, and 31 less in that next byte takes the same amount away. "vi_txt" becomes
        // "wJ_txt" ('v' + 1 is 'w', 'i' - 31 is 'J'). The work is done in int so that the range
        // check sees the true results before they are narrowed to char.
        const int a = (unsigned char) name[i] + 1, b = (unsigned char) name[i + 1] - 31;
        if (a >= 0x21 && a <= 0x7e && b >= 0x21 && b <= 0x7e)
        {
            auto variant = name;
            variant[i] = (char) a;
            variant[i + 1] = (char) b;
            return variant;
        }
    }
    // Reached when no pair of neighbours qualifies, for instance a name of fewer than two
    // characters. The caller must check for the empty result.
    return {};
}

// The sound library's lookup by original file name.
int indexOfOriginalFilename (const char* wanted)
{
    // A linear search that goes from list position to resource name to original file name, and
    // returns the position of the first exact match, or -1.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* original = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]);
        // The null check comes first because strcmp must not be given a null pointer.
        if (original != nullptr && std::strcmp (original, wanted) == 0)
            return i;
    }
    return -1;
}

// Copies a resource into a block that the caller owns. An unknown name gives an empty block and
// not an error, so a test has to notice that through the size or the comparison.
juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

bool endsWith (const std::string& text, const std::string& tail)
{
    // The length test must come first: for a text shorter than the tail the subtraction would
    // wrap, and compare would throw out_of_range.
    return text.size() >= tail.size() && text.compare (text.size() - tail.size(), tail.size(), tail) == 0;
}

// Resources/ of the source tree; invalid when it cannot be found.
juce::File sourceResources()
{
    // The tests that use this folder assert isDirectory() themselves, because an ASSERT_ macro can
    // only stop a function that returns void.
    auto folder = juce::File (ZORVA_REPO_DIR).getChildFile ("Resources");
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace

TEST (BinaryDataTable, ListsThe43ResourcesInTableOrder)
{
    // Both lengths are asserted, not just expected, because the loop below indexes the arrays up
    // to 42 and would read past the end of a shorter one.
    ASSERT_EQ (BinaryData::namedResourceListSize, 43);
    ASSERT_EQ ((int) std::size (table), 43);
    for (int i = 0; i < 43; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (BinaryData::namedResourceList[i], table[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], table[i].originalFilename);
    }
}

TEST (BinaryDataTable, NullOrEmptyNameYieldsNullAndSizeZero)
{
    // Starting from 123 shows that a failed lookup writes 0 itself; a size that began at 0 would
    // pass even if it were left untouched. It is set again before each lookup for the same reason.
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);

    size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("no_such_resource", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BinaryDataTable, IconIsThePngFile)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("zorva_icon_png", size);
    ASSERT_NE (data, nullptr);
    // Compares addresses: the lookup hands out the embedded array itself and not a copy.
    EXPECT_EQ (data, BinaryData::zorva_icon_png);
    EXPECT_EQ (size, BinaryData::zorva_icon_pngSize);
    // Stops the test before memcmp could read beyond a resource shorter than the 8-byte PNG
    // signature.
    ASSERT_GE (size, 8);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);

    const auto resources = sourceResources();
    ASSERT_TRUE (resources.isDirectory()) << "Resources/ not found in " << ZORVA_REPO_DIR;
    // Only the length is compared here; ResourcesAreTheBytesOfTheResourceFiles compares the
    // content.
    EXPECT_EQ ((juce::int64) size, resources.getChildFile ("zorva_icon.png").getSize());
}

TEST (BinaryDataTable, OriginalFileNameIsNotAResourceName)
{
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("zorva_icon.png", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (BinaryDataTable, OriginalFilenameOfAName)
{
    ASSERT_NE (BinaryData::getNamedResourceOriginalFilename ("bansung_ogg"), nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("bansung_ogg"), "ban-sung.ogg");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("zorva_icon_png"), "zorva_icon.png");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("ban-sung.ogg"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("no_such_resource"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
    // A name cut short by one letter must not match, so a comparison of prefixes would fail here.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("bansung_og"), nullptr);
}

TEST (BinaryDataTable, LookupByOriginalFilenameFindsRow33)
{
    const int index = indexOfOriginalFilename ("tre-em-cuoi.ogg");
    // Positions count from 0, so this is the 34th entry. The assertion also keeps -1 from being
    // used as an index below.
    ASSERT_EQ (index, 33);
    int size = 0;
    const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
    EXPECT_EQ (data, BinaryData::treemcuoi_ogg);
    EXPECT_EQ (size, BinaryData::treemcuoi_oggSize);

    EXPECT_EQ (indexOfOriginalFilename ("catalog.json"), 6);
    EXPECT_EQ (indexOfOriginalFilename ("vo-tay.ogg"), 34);
    // The match is on the whole file name: neither the name without its extension nor the resource
    // name is accepted.
    EXPECT_EQ (indexOfOriginalFilename ("tre-em-cuoi"), -1);
    EXPECT_EQ (indexOfOriginalFilename ("treemcuoi_ogg"), -1);
}

TEST (BinaryDataTable, EveryEntryResolvesToItself)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE (name);
        int size = -1;
        const char* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (size, 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), BinaryData::originalFilenames[i]);
        // one extra zero byte after every resource, outside its size
        EXPECT_EQ (data[size], 0);

        // Compares with each earlier entry, so every pair is checked once. Equal pointers would
        // mean that two names lead to the same data, as when an entry is wired to its neighbour's
        // array.
        for (int j = 0; j < i; ++j)
        {
            int other = 0;
            EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[j], other), data);
        }
    }

    // spot checks against the named pointers
    int size = 0;
    EXPECT_EQ (BinaryData::getNamedResource ("vi_txt", size), BinaryData::vi_txt);
    EXPECT_EQ (size, BinaryData::vi_txtSize);
    EXPECT_EQ (BinaryData::getNamedResource ("wow_ogg", size), BinaryData::wow_ogg);
    EXPECT_EQ (size, BinaryData::wow_oggSize);
    EXPECT_EQ (BinaryData::getNamedResource ("BeVietnamProSemiBold_ttf", size), BinaryData::BeVietnamProSemiBold_ttf);
    EXPECT_EQ (size, BinaryData::BeVietnamProSemiBold_ttfSize);
}

TEST (BinaryDataTable, ADifferentNameWithTheSameHashIsNotFound)
{
    // The hash alone would pick the resource: the table compares the name as well.
    ASSERT_EQ (tableHash ("Aa"), tableHash ("BB"));

    for (const auto& row : table)
    {
        const std::string name = row.name;
        const auto variant = collidingVariant (name);
        SCOPED_TRACE (name + " vs " + variant);
        // An empty variant would make the checks below pass for the wrong reason, since the empty
        // name is not found either.
        ASSERT_FALSE (variant.empty());
        ASSERT_NE (variant, name);
        ASSERT_EQ (tableHash (variant), tableHash (name));

        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (variant.c_str(), size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (variant.c_str()), nullptr);

        // The real name still resolves, which shows that the variant was turned down for its
        // spelling and not because the entry is missing.
        EXPECT_NE (BinaryData::getNamedResource (name.c_str(), size), nullptr);
    }
}

TEST (BinaryDataTable, NoTwoNamesShareAHash)
{
    std::vector<std::uint32_t> hashes;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto hash = tableHash (BinaryData::namedResourceList[i]);
        // Counted before the hash is added, so an entry never matches itself and a clash is
        // reported under the later of the two names.
        EXPECT_EQ (std::count (hashes.begin(), hashes.end(), hash), 0) << BinaryData::namedResourceList[i];
        hashes.push_back (hash);
    }
}

TEST (BinaryDataTable, ResourcesAreTheBytesOfTheResourceFiles)
{
    const auto resources = sourceResources();
    ASSERT_TRUE (resources.isDirectory()) << "Resources/ not found in " << ZORVA_REPO_DIR;

    int compared = 0;
    for (const auto& row : table)
    {
        const auto file = resources.getChildFile (row.originalFilename);
        if (! file.existsAsFile())
            continue; // the fonts and the models are fetched into the build, the copyright file is in packaging/
        SCOPED_TRACE (row.originalFilename);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk));
        EXPECT_TRUE (resource (row.name) == onDisk);
        ++compared;
    }
    EXPECT_EQ (compared, 37);
}

TEST (BinaryDataTable, EverySoundDecodesAsStereoOggVorbis)
{
    juce::OggVorbisAudioFormat ogg;
    int sounds = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (! endsWith (BinaryData::originalFilenames[i], ".ogg"))
            continue;
        SCOPED_TRACE (BinaryData::originalFilenames[i]);
        ++sounds;

        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        ASSERT_NE (data, nullptr);
        // The stream reads the embedded bytes in place (false: no copy), which is fine because
        // they outlive the reader. The reader owns the stream, and the final true deletes it when
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (
            ogg.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_TRUE (reader->sampleRate == 22050.0 || reader->sampleRate == 44100.0 || reader->sampleRate == 48000.0)
            << reader->sampleRate;
        ASSERT_GT (reader->lengthInSamples, 0);

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        // Decodes the whole sound into both channels, so damage after a valid header is also met.
        EXPECT_TRUE (reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true));
    }
    // Keeps the suffix filter from passing with no sounds checked; the table holds them in rows 18
    // to 38.
    EXPECT_EQ (sounds, 21);
}

TEST (BinaryDataTable, EveryImageDecodesAtItsSize)
{
    struct Expected
    {
        const char* name;
        int width, height;
    };
    const Expected images[] = { { "zorva_icon_png", 512, 512 },
                                { "zorva_dial_logo_png", 512, 512 },
                                { "zorva_banner_png", 800, 200 } };

    for (const auto& expected : images)
    {
        SCOPED_TRACE (expected.name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (expected.name, size);
        ASSERT_NE (data, nullptr);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (BinaryDataTable, EveryJsonTableParsesAsAnObject)
{
    int tables = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (! endsWith (BinaryData::originalFilenames[i], ".json"))
            continue;
        SCOPED_TRACE (BinaryData::originalFilenames[i]);
        ++tables;

        const auto bytes = resource (BinaryData::namedResourceList[i]);
        // Catches a failed lookup, which resource() reports only as an empty block.
        ASSERT_GT (bytes.getSize(), 0u);
        const auto text = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
        juce::var parsed;
        const auto result = juce::JSON::parse (text, parsed);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (parsed.isObject());
    }
    EXPECT_EQ (tables, 4);
}

TEST (BinaryDataTable, TranslationFileIsVietnamese)
{
    const auto text = juce::String::fromUTF8 (BinaryData::vi_txt, BinaryData::vi_txtSize);
    EXPECT_TRUE (text.startsWith ("language: Vietnamese"));
    // Parsed by the class that serves translations, so the header has to be understood and not
    // merely present. The false keeps the lookup of texts case-sensitive.
    juce::LocalisedStrings strings (text, false);
    EXPECT_EQ (strings.getLanguageName(), "Vietnamese");
    EXPECT_TRUE (strings.getCountryCodes().contains ("vn"));
}

TEST (BinaryDataTable, FontsAreBeVietnamPro)
{
    const struct
    {
        const char* data;
        int size;
    } fonts[] = { { BinaryData::BeVietnamProMedium_ttf, BinaryData::BeVietnamProMedium_ttfSize },
                  { BinaryData::BeVietnamProSemiBold_ttf, BinaryData::BeVietnamProSemiBold_ttfSize } };

    for (const auto& font : fonts)
    {
        // The header at the start of an sfnt font takes 12 bytes, so a font must be longer than
        // that; the check also covers the four bytes read next. These are compared by length
        // because the first is zero and would end a string comparison.
        ASSERT_GT (font.size, 12);
        // TrueType outlines: sfnt version 1.0
        EXPECT_EQ (std::memcmp (font.data, "\x00\x01\x00\x00", 4), 0);
        auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
        ASSERT_NE (typeface, nullptr);
        // Both weights must report the same family name, without "Medium" or "SemiBold" in it.
        EXPECT_EQ (typeface->getName(), "Be Vietnam Pro");
    }
}
