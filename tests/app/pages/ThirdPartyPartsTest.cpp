// The parts made by others: how they are read from a copyright file in Debian's
// machine-readable format, and the program's own file, which the About page lists and the
// package installs.
#include <gtest/gtest.h>
#include "SupportFixtures.h"
#include "pages/AboutPage.h"
#include "pages/ThirdPartyParts.h"
#include "ui/ModernLookAndFeel.h"

using thirdparty::Part;

namespace
{
// Two paragraphs of one part under two licences (and a third repeating one of them), a
// paragraph without a name, stand-alone licence texts and linked libraries in the
// header's comment, one of them without a licence.
const char* const sample = R"(Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Example
Comment: Linked at run time, each as "name (package): licence":
  Alpha (libalpha1): MIT
  Beta Lib (libbeta2, libbeta-extra2): GPL-2+ or LGPL-2.1+
 Gamma (libgamma0): not indented, so prose
  Delta (libdelta3):
 .
 The end of the comment.

Files: models/*
Copyright: 2020 Somebody
License: Apache-2.0
Comment: Model files
 From a package (with parentheses): and a colon.

Files: toolkit/*
Copyright: 2015 Maker
License: GPL-3
Comment: Toolkit 1.0

Files: toolkit/core/*
Copyright: 2015 Maker
License: ISC
Comment: Toolkit 1.0

Files: toolkit/core/events/*
Copyright: 2015 Maker
License: ISC
Comment: Toolkit 1.0

Files: unnamed/*
Copyright: 2001 Nobody
License: Expat

License: Apache-2.0
 Licensed under the Apache License, Version 2.0.
 .
 Comment: not a field of this paragraph.
)";

const std::vector<Part> sampleParts { { "Model files", "Apache-2.0" }, { "Toolkit 1.0", "GPL-3, ISC" },
                                      { "Alpha", "MIT" }, { "Beta Lib", "GPL-2+ or LGPL-2.1+" } };

juce::File sourceCopyright()
{
    return juce::File (ZORVA_REPO_DIR).getChildFile ("packaging/copyright");
}

// The stand-alone License paragraphs (a License field and no Files) with their texts.
std::map<juce::String, int> licenceTexts (const juce::String& text)
{
    std::map<juce::String, int> texts;
    for (const auto& paragraph : juce::StringArray::fromTokens (text.replace ("\n\n", "\x01"), "\x01", ""))
    {
        auto lines = juce::StringArray::fromLines (paragraph.trim());
        if (lines.isEmpty() || ! lines[0].startsWith ("License: ") || paragraph.contains ("\nFiles:"))
            continue;
        texts[lines[0].fromFirstOccurrenceOf (": ", false, false).trim()] = lines.size() - 1;
    }
    return texts;
}
}

TEST (ThirdPartyParts, ReadsTheFilesParagraphsThenTheLinkedLibraries)
{
    EXPECT_EQ (thirdparty::partsOf (sample), sampleParts);
    // The same file with Windows line ends, and text that is no such file.
    EXPECT_EQ (thirdparty::partsOf (juce::String (sample).replace ("\n", "\r\n")), sampleParts);
    for (const char* text : { "", "\n\n\n", "Files: x\nLicense: MIT\n", "Comment: Name\nLicense: MIT\n", ": :\n  (x): y\n" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (thirdparty::partsOf (text).empty());
    }
}

TEST (ThirdPartyParts, TheProgramCarriesItsCopyrightFileAndCreditsEveryPart)
{
    juce::String onDisk;
    ASSERT_TRUE (sourceCopyright().existsAsFile()) << sourceCopyright().getFullPathName();
    onDisk = sourceCopyright().loadFileAsString();
    EXPECT_EQ (thirdparty::builtInText(), onDisk) << "the built-in copy is the committed file";
    const auto parts = thirdparty::partsOf (onDisk);

    // The parts built into the program or linked to it, with the licence each is under.
    struct Case { const char* name; const char* licence; };
    for (const auto& c : { Case { "MediaPipe selfie segmentation models", "Apache-2.0" }, Case { "FlatBuffers", "Apache-2.0" },
                           Case { "Be Vietnam Pro fonts", "OFL-1.1" }, Case { "DejaVu Serif font", "bitstream-vera" },
                           Case { "Lucide icons", "ISC and Expat" }, Case { "JUCE 7.0.5", "GPL-3, ISC" },
                           Case { "XNNPACK", "BSD-3-Clause" }, Case { "pthreadpool", "BSD-2-Clause" },
                           Case { "cpuinfo", "BSD-2-Clause" }, Case { "libheif", "LGPL-3+" } })
    {
        SCOPED_TRACE (c.name);
        const auto found = std::find_if (parts.begin(), parts.end(), [&] (const Part& p) { return p.name == c.name; });
        ASSERT_NE (found, parts.end());
        EXPECT_EQ (found->licence, c.licence);
    }
    for (const char* linked : { "FFmpeg", "libjpeg-turbo" })
        EXPECT_TRUE (std::any_of (parts.begin(), parts.end(), [&] (const Part& p) { return p.name == linked; })) << linked;

    // Every licence a Files paragraph names has its whole text in a paragraph of its own.
    const auto texts = licenceTexts (onDisk);
    for (const auto& line : juce::StringArray::fromLines (onDisk))
    {
        if (! line.startsWith ("License: ") || ! onDisk.contains ("\n" + line + "\nComment: "))
            continue;
        auto expression = line.fromFirstOccurrenceOf (": ", false, false);
        for (const auto& name : juce::StringArray::fromTokens (expression.replace (" and ", ",").replace (" or ", ","), ",", ""))
        {
            SCOPED_TRACE (name);
            ASSERT_EQ (texts.count (name.trim()), 1u);
            EXPECT_GT (texts.at (name.trim()), 10) << "the whole text, not a pointer to it";
        }
    }
}

TEST (ThirdPartyParts, TheAboutPageListsTheSamePartsAsTheCopyrightFile)
{
    supporttest::FreshConfig config;
    ModernLookAndFeel laf;
    AboutPage page (laf, { "1.13.0", "Linux", "Zorva Studio", {}, {} }, {});
    std::vector<Part> listed;
    for (const auto& row : page.partRows)
        listed.push_back ({ row.name, row.licence });
    EXPECT_EQ (listed, thirdparty::partsOf (sourceCopyright().loadFileAsString()));
}
