/*
 * Notes the variable's earlier value at the first set(), so that later calls cannot overwrite what
 * the destructor puts back.
 */
#include "support/ScopedVariable.h"
#include <cstdlib>

namespace zorvatest
{
void ScopedVariable::set (const juce::String& value)
{
    if (! changed)
        if (const char* before = std::getenv (name))
        {
            hadValue = true;
            previous = before;
        }
    changed = true;
    setenv (name, value.toRawUTF8(), 1);
}

ScopedVariable::~ScopedVariable()
{
    if (! changed)
        return;
    // An earlier value that was empty is put back as empty, not removed.
    if (hadValue)
        setenv (name, previous.toRawUTF8(), 1);
    else
        unsetenv (name);
}
}
