#pragma once
// A logger that keeps the lines written while it is JUCE's current logger, for a test to
// wait for a line or check that one never came. It takes its place on construction and
// gives it back on destruction.
#include <juce_core/juce_core.h>

namespace zorvatest
{
struct KeptLog : juce::Logger
{
    KeptLog() { juce::Logger::setCurrentLogger (this); }
    ~KeptLog() override { stop(); }

    // JUCE's current logger is none again; the lines stay.
    void stop()
    {
        if (juce::Logger::getCurrentLogger() == this)
            juce::Logger::setCurrentLogger (nullptr);
    }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    // True when a line kept so far begins with the text.
    bool has (const juce::String& start) const
    {
        const juce::ScopedLock sl (lock);
        for (const auto& l : lines)
            if (l.startsWith (start))
                return true;
        return false;
    }

    juce::StringArray all() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};
}
