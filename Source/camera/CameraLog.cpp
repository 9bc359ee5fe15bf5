// The camera log: one line at a time to the system log, or to the sink a test installed.
#include "camera/CameraPlatform.h"
#include <mutex>

namespace zvcam
{
namespace
{
std::mutex& sinkMutex()
{
    static std::mutex m;
    return m;
}
std::function<void (const juce::String&)>& logSink()
{
    static std::function<void (const juce::String&)> sink;
    return sink;
}
}

void logLine (const juce::String& line)
{
    // Lines come from the message, render and capture threads; one at a time.
    const std::lock_guard<std::mutex> lock (sinkMutex());
    if (auto& sink = logSink())
        sink (line);
    else
        juce::Logger::writeToLog (line);
}

std::function<void (const juce::String&)> setLogSink (std::function<void (const juce::String&)> sink)
{
    const std::lock_guard<std::mutex> lock (sinkMutex());
    auto previous = std::move (logSink());
    logSink() = std::move (sink);
    return previous;
}
}
