// HEIC pictures decoded by the helper program in a child process: what comes back is
// taken only when the child ended well and wrote a whole picture of the size it states;
// a child that overstays its deadline is killed, and one that fails gives no picture.
#include <gtest/gtest.h>
#include "core/linux/PictureChild.h"
#include "support/MediaFixtures.h"
#include "support/TestHome.h"

#include <sys/stat.h>

namespace
{
// Puts the built helper back after a test that stood another program in for it.
struct HelperStandIn
{
    juce::File built = picturechild::decoderProgram();
    ~HelperStandIn() { picturechild::setDecoderProgram (built); }

    // A shell script in place of the helper.
    void use (const juce::File& folder, const juce::String& name, const juce::String& script)
    {
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0700), 0);
        picturechild::setDecoderProgram (file);
    }
};

juce::MemoryBlock heicBytes (int w, int h)
{
    zorvatest::ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("photo.heic");
    juce::MemoryBlock bytes;
    if (zorvatest::writePicture (file, zorvatest::PictureKind::heic, juce::Colour (30, 160, 90), w, h))
        file.loadFileAsData (bytes);
    return bytes;
}
}

TEST (PictureChild, TheHelperDecodesAPhotographInItsOwnProcess)
{
    ASSERT_TRUE (picturechild::decoderProgram().existsAsFile()) << picturechild::decoderProgram().getFullPathName();
    const auto bytes = heicBytes (96, 64);
    ASSERT_GT (bytes.getSize(), 0u);
    const auto picture = picturechild::decodeHeif (bytes.getData(), bytes.getSize(), {});
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 96);
    EXPECT_EQ (picture.getHeight(), 64);
    const auto c = picture.getPixelAt (48, 32);
    EXPECT_NEAR (c.getRed(), 30, 8);
    EXPECT_NEAR (c.getGreen(), 160, 8);
    EXPECT_NEAR (c.getBlue(), 90, 8);
    EXPECT_EQ (c.getAlpha(), 255);

    // The caps it is given hold in the child: a picture past the pixel cap, and one the
    // child has no room for, give nothing.
    picturechild::Bounds fewPixels;
    fewPixels.maxPixels = 96 * 63;
    EXPECT_FALSE (picturechild::decodeHeif (bytes.getData(), bytes.getSize(), fewPixels).isValid());
    picturechild::Bounds noRoom;
    noRoom.maxChildBytes = 8 * 1024 * 1024;
    EXPECT_FALSE (picturechild::decodeHeif (bytes.getData(), bytes.getSize(), noRoom).isValid());
}

TEST (PictureChild, WhatAFailingOrLateChildLeavesIsNoPicture)
{
    zorvatest::ScratchFolder scratch;
    HelperStandIn standIn;
    const auto bytes = heicBytes (16, 16);
    ASSERT_GT (bytes.getSize(), 0u);
    // 'ZPIC', then width 2 and height 2 (little-endian), then the unused field.
    const juce::String header = "printf 'ZPIC\\002\\000\\000\\000\\002\\000\\000\\000\\000\\000\\000\\000'";
    struct Case
    {
        const char* what;
        juce::String script;
        bool picture;
        int deadlineMs = 60000;   // far beyond what any of them takes, but the one that stays
    };
    const Case cases[] = {
        { "a whole picture of 2 x 2", header + "; head -c 16 /dev/zero", true },
        { "one that stays past its deadline", "exec sleep 600", false, 300 },
        { "one that writes nothing and ends well", "exit 0", false },
        { "one that ends with a failure after a whole picture", header + "; head -c 16 /dev/zero; exit 2", false },
        { "one killed by a signal", header + "; kill -SEGV $$", false },
        { "one that writes fewer rows than it states", header + "; head -c 8 /dev/zero", false },
        { "one that writes more than it states", header + "; head -c 20 /dev/zero", false },
        { "one that writes another mark", "printf 'ZPIX\\002\\000\\000\\000\\002\\000\\000\\000\\000\\000\\000\\000'; head -c 16 /dev/zero", false },
        { "one that reads what it was given", "cat", false },
    };
    picturechild::Bounds bounds;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        standIn.use (scratch.folder, "stand-in", c.script);
        bounds.deadlineMs = c.deadlineMs;
        const auto picture = picturechild::decodeHeif (bytes.getData(), bytes.getSize(), bounds);
        EXPECT_EQ (picture.isValid(), c.picture);
        if (picture.isValid())
        {
            EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 2, 2));
        }
    }

    // No helper where it should be: no picture, no process.
    picturechild::setDecoderProgram (scratch.folder.getChildFile ("missing"));
    EXPECT_FALSE (picturechild::decodeHeif (bytes.getData(), bytes.getSize(), bounds).isValid());
}
