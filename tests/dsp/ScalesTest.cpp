#include <gtest/gtest.h>

#include "dsp/Scales.h"

#include <bit>

using vocaldsp::scales::maskFor;

TEST (Scales, MaskForKeysAndScales)
{
    struct Row
    {
        int key, scale;
        std::uint16_t custom, expected;
    };
    const Row rows[] = {
        { 0, 0, 0x000, 0xAB5 },    // C major
        { 0, 0, 0x123, 0xAB5 },    // the custom set only counts for the custom scale
        { 9, 1, 0x000, 0xAB5 },    // A minor has the notes of C major
        { 0, 1, 0x000, 0x5AD },
        { 7, 0, 0x000, 0xAD5 },    // G major
        { 11, 0, 0x000, 0xD5A },
        { -1, 0, 0x000, 0xD5A },   // a negative key wraps: -1 is B
        { 23, 0, 0x000, 0xD5A },
        { -13, 0, 0x000, 0xD5A },
        { 24, 0, 0x000, 0xAB5 },
        { 0, 3, 0x000, 0x295 },
        { 0, 4, 0x000, 0x4A9 },
        { 0, 6, 0x000, 0xDAD },    // harmonic minor keeps both sevenths
        { 2, 6, 0x000, 0x6B7 },
        { 5, 2, 0x123, 0xFFF },    // chromatic
        { 5, 5, 0x000, 0xFFF },    // an empty custom set means every note
        { 5, 5, 0x1001, 0x001 },   // bits above B are dropped
        { 5, 5, 0xF000, 0xFFF },   // ... and a set of only those is empty
        { 3, 5, 0x091, 0x091 },    // the custom set is absolute, the key does not move it
        { 0, 7, 0x091, 0xFFF },    // unknown scales give every note
        { 0, -1, 0x091, 0xFFF },
        { 0, 1000, 0x091, 0xFFF },
    };

    for (const auto& row : rows)
        EXPECT_EQ (maskFor (row.key, row.scale, row.custom), row.expected)
            << "key " << row.key << " scale " << row.scale << " custom " << row.custom;
}

// Every key holds the scale's C pattern moved up by the key, and nothing above B.
TEST (Scales, KeysTransposeTheCPattern)
{
    for (int scale : { 0, 1, 3, 4, 6 })
    {
        const unsigned inC = maskFor (0, scale, 0);
        for (int key = 0; key < 12; ++key)
        {
            const unsigned expected = ((inC << key) | (inC >> (12 - key))) & 0xFFFu;
            const auto mask = maskFor (key, scale, 0);
            EXPECT_EQ (mask, expected) << "scale " << scale << " key " << key;
            EXPECT_EQ (std::popcount (mask), std::popcount (inC));
            EXPECT_TRUE (mask & (1u << key)) << "the key note is in its scale";
        }
    }
}
