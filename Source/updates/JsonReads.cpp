/*
 * Turns JSON values of unknown type into text, bools and integers by testing the type first.
 * toInt64 sends strings through leadingInteger; toText and toBool give up early on whatever
 * isPlain refuses.
 */
#include "updates/JsonReads.h"
#include "core/compat/JsonText.h"
#include <cmath>
#include <limits>

namespace jsonread
{
bool isPlain (const juce::var& v)
{
    return v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool();
}

juce::int64 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = (int) (*p - '0');
        // Tested before multiplying, so nothing overflows; once at the limit, further digits leave
        // it there. "12" goes 0, 1, 12.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

juce::int64 toInt64 (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (juce::int64) v;
    if (v.isDouble())
    {
        const double d = v;
        // NaN and the infinities become 0 before the range tests, which NaN would slip through.
        if (! std::isfinite (d))
            return 0;
        // A cast of a double outside the range would be undefined.
        if (d >= 9.2e18) return std::numeric_limits<juce::int64>::max();
        if (d <= -9.2e18) return std::numeric_limits<juce::int64>::min();
        return (juce::int64) d;
    }
    if (v.isString())
        return leadingInteger (v.toString());
    return 0;
}

int clampToInt (juce::int64 v)
{
    // Compared as 64-bit values: 3000000000 becomes 2147483647 instead of wrapping.
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
}

juce::String toText (const juce::var& v) { return isPlain (v) ? v.toString() : juce::String(); }

bool toBool (const juce::var& v)
{
    // NaN is unequal to 0.0 and would count as true without the finite test.
    if (v.isDouble())
        return std::isfinite ((double) v) && (double) v != 0.0;
    return isPlain (v) && (bool) v;
}

bool has (const juce::var& object, const juce::String& key)
{
    return jsontext::isObject (object) && object.getDynamicObject()->hasProperty (key);
}
}
