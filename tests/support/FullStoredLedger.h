#pragma once
// Fills the stored files' name ledger of this test process to its bound with names no
// file of the program uses, so that the next text bringing a new name is refused for now.
#include <gtest/gtest.h>
#include "core/compat/JsonText.h"

namespace zorvatest
{
inline void fillStoredNames()
{
    for (int first = 0; jsontext::storedNames().size() < jsontext::maxStoredNames; first += jsontext::maxMembers)
    {
        const int count = std::min (jsontext::maxMembers, jsontext::maxStoredNames - jsontext::storedNames().size());
        juce::String text ("{");
        for (int i = 0; i < count; ++i)
            text << (i > 0 ? "," : "") << "\"filler" << (first + i) << "\":" << i;
        ASSERT_TRUE (jsontext::parseUntrusted (text + "}").isObject());
    }
}
}
