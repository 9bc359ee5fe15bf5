#include "support/FfProbe.h"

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
}
