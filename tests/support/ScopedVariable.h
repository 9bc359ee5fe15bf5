#pragma once
// An environment variable that a test points elsewhere for a while (DISPLAY at a private
// X server, PULSE_SERVER at a private sound server): set() changes it, and the object's
// end puts back what it held before the first set(), or removes it when it held nothing.
#include <juce_core/juce_core.h>

namespace zorvatest
{
class ScopedVariable
{
public:
    explicit ScopedVariable (const char* variableName) : name (variableName) {}
    ScopedVariable (const char* variableName, const juce::String& value) : name (variableName) { set (value); }
    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;
    ~ScopedVariable();

    void set (const juce::String& value);

private:
    const char* const name;
    bool changed = false, hadValue = false;
    juce::String previous;
};
}
