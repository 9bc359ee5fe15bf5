/*
 * Turns loose Markdown notes into typed lines of plain text. parse splits the text, drops lines
 * with nothing to show, picks a kind from how a line begins or is wrapped, and then passes its
 * text through stripInlineMarkdown, which ends in removeMarks. No state is kept between calls, but
 * the order of the tests in parse decides the kind.
 */
#include "updates/ReleaseNotes.h"
#include <optional>

namespace releasenotes
{
juce::String stripInlineMarkdown (juce::String text)
{
    // Links and images: at most 32, so that a hostile text cannot keep the loop busy.
    for (int round = 0; round < 32; ++round)
    {
        const int open = text.indexOfChar ('[');
        if (open < 0)
            break;
        const int middle = text.indexOf (open, "](");
        if (middle < 0)
            break;
        const int close = text.indexOfChar (middle + 2, ')');
        if (close < 0)
            break;
        // An image goes with its "!", a link leaves its label: "See [log](x)!" has open 4, middle
        // 8 and close 11, which gives "See log!".
        if (open > 0 && text[open - 1] == '!')
            text = text.substring (0, open - 1) + text.substring (close + 1);
        else
            text = text.substring (0, open) + text.substring (open + 1, middle) + text.substring (close + 1);
    }
    return removeMarks (text);
}

juce::String removeMarks (juce::String text)
{
    // A round that changes anything shortens the text, so the loop must end.
    for (;;)
    {
        const auto shorter = text.replace ("**", {}).replace ("__", {}).replace ("`", {});
        if (shorter == text)
            return text.trim();
        text = shorter;
    }
}

namespace
{
bool isRuleLine (const juce::String& line)
{
    return line.length() >= 3 && line.containsOnly ("-=*_ ");
}

// "1. text" or "12) text": the text after the mark, or nothing when the line is not one.
std::optional<juce::String> numberedBullet (const juce::String& line)
{
    const int dot = line.indexOfChar ('.'), paren = line.indexOfChar (')');
    int mark = dot < 0 ? paren : (paren < 0 ? dot : juce::jmin (dot, paren));
    // Up to three digits may precede the mark, so "2024. Text" stays a paragraph; -1 (no mark) and
    // 0 fail here too.
    if (mark < 1 || mark > 3)
        return std::nullopt;
    // The space keeps "1.5 times faster" out of the bullets.
    if (! line.substring (0, mark).containsOnly ("0123456789") || line[mark + 1] != ' ')
        return std::nullopt;
    return line.substring (mark + 1).trim();
}

bool wrappedIn (const juce::String& line, const char* mark)
{
    return line.length() > 4 && line.startsWith (mark) && line.endsWith (mark);
}
}

std::vector<NoteLine> parse (const juce::String& notes)
{
    const auto text = notes.replace ("\\r\\n", "\n").replace ("\\n", "\n").replace ("\\r", "\n").replace ("\\t", " ");
    juce::StringArray lines;
    lines.addLines (text);

    std::vector<NoteLine> result;
    for (auto line : lines)
    {
        line = line.trim();
        if (line.isEmpty())
            continue;
        // payloadFromRelease looks for the same two marks in the raw notes, so change both
        // together.
        if (line.containsIgnoreCase ("[FORCE_UPDATE]") || line.containsIgnoreCase ("mandatory: true"))
            continue;
        // Must come before the bullet test, or "- - -" would become a bullet.
        if (isRuleLine (line))
            continue;

        NoteLine note;
        if (line.startsWithChar ('#'))
        {
            note.kind = NoteLine::heading;
            note.text = line.trimCharactersAtStart ("#").trim();
        }
        else if (line.startsWith ("- ") || line.startsWith ("* ") || line.startsWith ("+ ")
                 || line.startsWithChar ((juce::juce_wchar) 0x2022))
        {
            note.kind = NoteLine::bullet;
            note.text = line.substring (1).trim();
        }
        else if (auto numbered = numberedBullet (line))
        {
            note.kind = NoteLine::bullet;
            note.text = *numbered;
        }
        else if (wrappedIn (line, "**") || wrappedIn (line, "__"))
        {
            note.kind = NoteLine::heading;
            note.text = line;
        }
        else
        {
            note.kind = NoteLine::paragraph;
            note.text = line;
        }

        note.text = stripInlineMarkdown (note.text);
        // A line that held only an image or "#" is empty by now and is dropped.
        if (note.text.isNotEmpty())
            result.push_back (std::move (note));
    }
    return result;
}
}
