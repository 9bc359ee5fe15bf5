// Release notes as the update dialog and card read them: each line's kind and its text
// without markup.
#include <gtest/gtest.h>
#include "updates/ReleaseNotes.h"

using Kind = releasenotes::NoteLine::Kind;

TEST (ReleaseNotes, LinesTheirKindsAndTheirText)
{
    struct Row
    {
        const char* notes;
        std::vector<std::pair<int, const char*>> lines;
    };
    // In some rows "\\n" stands for a backslash and an n as text, which splits lines as a real
    // line break does. Rules of three or more marks vanish, while "--" stays as a paragraph. A
    // list number has at most three digits here: "12." makes a bullet, "1234." does not. A line
    // with a mandatory mark is dropped whole, with the "x" before it.
    const Row rows[] = {
        { "Line one\\nLine two", { { Kind::paragraph, "Line one" }, { Kind::paragraph, "Line two" } } },
        { "## New\n**Highlights**\n***", { { Kind::heading, "New" }, { Kind::heading, "Highlights" } } },
        { "1) Faster start\n12. Faster start", { { Kind::bullet, "Faster start" }, { Kind::bullet, "Faster start" } } },
        { "1234. Faster start\n1.Faster start", { { Kind::paragraph, "1234. Faster start" }, { Kind::paragraph, "1.Faster start" } } },
        { "---\n= = =\n--", { { Kind::paragraph, "--" } } },
        { "x [FORCE_UPDATE]\nMANDATORY: TRUE\nkept", { { Kind::paragraph, "kept" } } },
        { "See [the guide](x) now\n![shot](y.png) New look\n`code` and __bold__", {
            { Kind::paragraph, "See the guide now" }, { Kind::paragraph, "New look" }, { Kind::paragraph, "code and bold" } } },
        { "\xe2\x80\xa2 dot\n+ plus\\r\\n\\tTabbed", { { Kind::bullet, "dot" }, { Kind::bullet, "plus" }, { Kind::paragraph, "Tabbed" } } },
        // Found by fuzzing: removing one mark brought two underscores together.
        { "* {_`_vi\"ull", { { Kind::bullet, "{vi\"ull" } } },
        { "*`*x`*`*", { { Kind::paragraph, "x" } } },
        { "- ``", {} },
    };
    for (const auto& row : rows)
    {
        const auto lines = releasenotes::parse (juce::String::fromUTF8 (row.notes));
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test first.
        ASSERT_EQ (lines.size(), row.lines.size()) << row.notes;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_EQ (lines[i].kind, row.lines[i].first) << row.notes << " line " << i;
            EXPECT_EQ (lines[i].text, juce::String::fromUTF8 (row.lines[i].second)) << row.notes << " line " << i;
        }
    }

    // A line of 40 links keeps the link syntax of those after the 32nd.
    const auto many = releasenotes::stripInlineMarkdown (juce::String::repeatedString ("[a](b)", 40));
    // The first 32 links shrink to "a" and the remaining 8 keep their brackets and address, which
    // bounds the work spent on one line.
    EXPECT_EQ (many, juce::String::repeatedString ("a", 32) + juce::String::repeatedString ("[a](b)", 8));
}
