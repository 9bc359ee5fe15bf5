/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print into values a test can
 * check. ffprobe() yields a JSON tree, which ffprobeTag() and ffprobeStream() then read, while
 * ebur128Lufs() measures a file on its own. A failed run comes back as a void var or NaN, and the
 * two readers accept a void var, giving an empty string or another void var.
 */
#include "support/FfProbe.h"

#include <cmath>

namespace zorvatest
{
bool hasFfprobe() { return juce::File ("/usr/bin/ffprobe").existsAsFile(); }

juce::var ffprobe (const juce::File& file)
{
    juce::ChildProcess child;
    const juce::StringArray args { "ffprobe", "-v", "error", "-show_entries",
                                   "format=format_name,duration:format_tags:stream=codec_name,sample_rate,channels,bit_rate",
                                   "-of", "json", file.getFullPathName() };
    if (! child.start (args, juce::ChildProcess::wantStdOut))
        return {};
    // The output is UTF-8 (tags in Vietnamese).
    juce::MemoryOutputStream bytes;
    char buffer[4096];
    for (int n; (n = child.readProcessOutput (buffer, (int) sizeof (buffer))) > 0;)
        bytes.write (buffer, (size_t) n);
    // The wait comes after the pipe has been read to its end, since a child that fills an unread
    // pipe would block and not exit.
    child.waitForProcessToFinish (20000);
    if (child.getExitCode() != 0)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize()));
}

juce::String ffprobeTag (const juce::var& info, const juce::String& key)
{
    if (auto* tags = info["format"]["tags"].getDynamicObject())
        for (const auto& p : tags->getProperties())
            if (p.name.toString().equalsIgnoreCase (key))
                return p.value.toString();
    return {};
}

juce::var ffprobeStream (const juce::var& info)
{
    const auto* streams = info["streams"].getArray();
    return streams != nullptr && ! streams->isEmpty() ? streams->getFirst() : juce::var();
}

double ebur128Lufs (const juce::File& file)
{
    juce::ChildProcess child;
    const juce::StringArray args { "ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                   "-af", "ebur128", "-f", "null", "-" };
    // ffmpeg writes its log, with the loudness summary in it, to stderr, so that stream has to be
    // captured too.
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return std::nan ("");
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    // The summary at the end: "Integrated loudness:" then "I:  -12.1 LUFS".
    const auto summary = text.fromLastOccurrenceOf ("Integrated loudness:", false, false);
    const auto line = summary.fromFirstOccurrenceOf ("I:", false, false).upToFirstOccurrenceOf ("LUFS", false, false).trim();
    // NaN marks a failure because 0 would pass for a measured loudness.
    if (child.getExitCode() != 0 || summary.isEmpty() || line.isEmpty())
        return std::nan ("");
    return line.getDoubleValue();
}
}
