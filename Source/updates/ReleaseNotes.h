#pragma once
#include <juce_core/juce_core.h>
#include <vector>

// Release notes as the update dialog and the update card show them: the maker's notes
// are loose Markdown; they become headings, bullets and paragraphs of plain text.
namespace releasenotes
{
struct NoteLine
{
    enum Kind { heading = 0, bullet = 1, paragraph = 2 };
    int kind = paragraph;
    juce::String text;
};

// Splits the notes into lines (escaped "\n", "\r" and "\t" count as real ones) and
// classifies each: "#" headings, "-", "*", "+" and "•" bullets, "1." or "2)" numbered
// bullets, whole-line bold headings, paragraphs. Empty lines, rule lines and the
// forced-update marker lines are dropped; links keep their text, images go.
std::vector<NoteLine> parse (const juce::String& notes);

// Removes links (keeping their text), images, bold, underline-bold and code marks.
juce::String stripInlineMarkdown (juce::String text);

// Removes every "**", "__" and "`", also those that removing others brings together
// ("_`_" holds none until its "`" goes), and trims.
juce::String removeMarks (juce::String text);
}
