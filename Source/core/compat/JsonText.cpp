#include "core/compat/JsonText.h"
#include "core/RegularFile.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <mutex>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <cmath>
#include <limits>

namespace jsontext
{
namespace
{
void writeString (juce::MemoryOutputStream& out, const juce::String& s)
{
    out << '"';
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c < 32)
                {
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                }
                else
                {
                    char utf8[8] = {};
                    const auto n = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor (c);
                    juce::CharPointer_UTF8 w (utf8);
                    w.write (c);
                    out.write (utf8, n);
                }
        }
    }
    out << '"';
}

void writeNumber (juce::MemoryOutputStream& out, double d, int decimals)
{
    if (! std::isfinite (d))
    {
        out << "null";
        return;
    }
    char buf[64] = {};
    std::to_chars_result r;
    const double a = std::abs (d);
    if (a >= 1.0e15)
        r = std::to_chars (buf, buf + sizeof (buf) - 1, d, std::chars_format::general, 17);
    else
        r = std::to_chars (buf, buf + sizeof (buf) - 1, d, std::chars_format::fixed, decimals);
    std::string text (buf, r.ptr);
    if (a < 1.0e15 && text.find ('.') != std::string::npos)
    {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    if (text == "-0")
        text = "0";
    out << text.c_str();
}

void newLine (juce::MemoryOutputStream& out, int indent)
{
    out << "\r\n";
    out.writeRepeatedByte (' ', (size_t) indent);
}

void writeValue (juce::MemoryOutputStream& out, const juce::var& v, Layout layout, int indent)
{
    const bool multi = layout == Layout::multiLine || layout == Layout::multiLineShort;
    const int decimals = (layout == Layout::compact || layout == Layout::multiLineShort) ? 4 : 15;
    const char* comma = layout == Layout::compact ? "," : ", ";
    const char* colon = layout == Layout::compact ? ":" : ": ";

    if (v.isString())
        writeString (out, v.toString());
    else if (v.isBool())
        out << ((bool) v ? "true" : "false");
    else if (v.isInt())
        out << juce::String ((int) v);
    else if (v.isInt64())
        out << juce::String ((juce::int64) v);
    else if (v.isDouble())
        writeNumber (out, (double) v, decimals);
    else if (const auto* array = v.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (multi)
                newLine (out, indent + 2);
            writeValue (out, array->getReference (i), layout, indent + 2);
            if (i < array->size() - 1)
                out << (multi ? "," : comma);
        }
        if (multi && ! array->isEmpty())
            newLine (out, indent);
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& props = object->getProperties();
        out << '{';
        for (int i = 0; i < props.size(); ++i)
        {
            if (multi)
                newLine (out, indent + 2);
            writeString (out, props.getName (i).toString());
            out << (multi ? ": " : colon);
            writeValue (out, props.getValueAt (i), layout, indent + 2);
            if (i < props.size() - 1)
                out << (multi ? "," : comma);
        }
        if (multi)
            newLine (out, indent);
        out << '}';
    }
    else
        out << "null";
}
}

namespace
{
bool isQuote (juce::juce_wchar c) { return c == '"' || c == '\''; }
}

juce::String write (const juce::var& value, Layout layout)
{
    juce::MemoryOutputStream out;
    writeValue (out, value, layout, 0);
    return out.toUTF8();
}

namespace
{
// FNV-1a over a name's bytes as they stand in the text.
juce::uint64 nameHash (std::string_view name)
{
    juce::uint64 h = 0xcbf29ce484222325ull;
    for (const char c : name)
        h = (h ^ (unsigned char) c) * 0x100000001b3ull;
    return h;
}

// How many characters the scan reads between two looks at the cancel flag.
constexpr int cancelStride = 1 << 16;
}

struct NameLedger::Impl
{
    const int limit;
    const double window;
    const Clock clock;
    mutable std::mutex lock;
    // Each name with the time a text last brought it; the queue holds every time a name
    // was brought, oldest first, and an entry is stale once its name was brought again.
    std::unordered_map<juce::uint64, double> names;
    std::deque<std::pair<double, juce::uint64>> times;

    void forgetOld (double now)
    {
        bool forgot = false;
        while (! times.empty() && times.front().first <= now - window)
        {
            const auto [at, h] = times.front();
            times.pop_front();
            const auto found = names.find (h);
            if (found != names.end() && found->second == at)
            {
                names.erase (found);
                forgot = true;
            }
        }
        if (forgot)
            juce::StringPool::getGlobalPool().garbageCollect();
    }
};

NameLedger::NameLedger (int maxNames, double windowSeconds, Clock clock)
    : impl (new Impl { maxNames, windowSeconds,
                       clock != nullptr ? std::move (clock)
                                        : Clock ([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }),
                       {}, {}, {} })
{
}

NameLedger::~NameLedger() = default;

bool NameLedger::admit (const std::vector<juce::uint64>& hashes)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    const double now = impl->clock();
    impl->forgetOld (now);
    size_t fresh = 0;
    for (const auto h : hashes)
        fresh += impl->names.count (h) == 0 ? 1 : 0;
    if (impl->names.size() + fresh > (size_t) impl->limit)
        return false;
    // A name brought again is kept longer; its time is moved on only now and then, so
    // that a source repeating the same names keeps the queue short.
    for (const auto h : hashes)
    {
        auto [at, added] = impl->names.try_emplace (h, now);
        if (added || now - at->second >= impl->window / 8)
        {
            at->second = now;
            impl->times.emplace_back (now, h);
        }
    }
    return true;
}

int NameLedger::size() const
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->forgetOld (impl->clock());
    return (int) impl->names.size();
}

NameLedger& outsideNames()
{
    static NameLedger ledger (maxOutsideNames);
    return ledger;
}

NameLedger& storedNames()
{
    static NameLedger ledger (maxStoredNames);
    return ledger;
}

struct Budget::Impl
{
    const int limit;
    const std::atomic<bool>* cancel;
    NameLedger* ledger;
    std::unordered_set<juce::uint64> names;
    bool exhausted = false;
    bool deferred = false;
};

Budget::Budget (int maxNames, const std::atomic<bool>* cancel, NameLedger* ledger)
    : impl (new Impl { maxNames, cancel, ledger, {} })
{
}

Budget::~Budget() = default;

bool Budget::cancelled() const { return impl->cancel != nullptr && impl->cancel->load(); }
bool Budget::exhausted() const { return impl->exhausted; }
bool Budget::deferred() const { return impl->deferred; }

bool withinLimits (const juce::String& text)
{
    Budget own;
    return withinLimits (text, own);
}

bool withinLimits (const juce::String& text, Budget& budget)
{
    auto& names = budget.impl->names;
    budget.impl->deferred = false;
    // The names this text brings that the budget had not met, for the ledger.
    std::vector<juce::uint64> fresh;
    int untilCancelCheck = cancelStride;
    // Integer parts are summed into a 64-bit integer and exponents into an int by
    // JUCE's reader; fraction digits beyond the 18th are skipped by it.
    int depth = 0, digits = 0, limit = maxDigits;
    bool escaped = false;
    // Per open array or object: whether it is an object, and how many of its members
    // or items the commas seen so far have begun. Every level beyond maxDepth is refused
    // before it needs a slot.
    bool isObjectAt[maxDepth + 1] = {};
    int countAt[maxDepth + 1] = {};
    // The member names met so far, as they stand in the text (escapes not undone, so a
    // name written two ways counts twice), and the string that ended last while a name
    // may still follow it.
    const char* stringStart = nullptr;
    std::string_view lastString;
    // JUCE's reader takes a value in single quotes as a string too, with the same
    // escapes, so a string ends only at the quote that opened it. Outside a string a
    // quote of either kind can only start one: anywhere else the reader stops there.
    juce::juce_wchar quote = 0;
    juce::juce_wchar before = 0, last = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (--untilCancelCheck == 0)
        {
            if (budget.cancelled())
                return false;
            untilCancelCheck = cancelStride;
        }
        const auto* at = p.getAddress();
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
            {
                quote = 0;
                lastString = std::string_view (stringStart, (size_t) (at - stringStart));
            }
            continue;
        }
        if (c == ':' && lastString.data() != nullptr)
        {
            const auto h = nameHash (lastString);
            if (names.insert (h).second)
            {
                fresh.push_back (h);
                if ((int) names.size() > budget.impl->limit)
                {
                    budget.impl->exhausted = true;
                    return false;
                }
            }
        }
        if (! juce::CharacterFunctions::isWhitespace (c))
            lastString = {};   // white space may stand between a name and its colon
        if (c >= '0' && c <= '9')
        {
            if (digits == 0)
            {
                const bool exponent = last == 'e' || last == 'E'
                                      || ((last == '+' || last == '-') && (before == 'e' || before == 'E'));
                limit = last == '.' ? std::numeric_limits<int>::max() : (exponent ? 4 : maxDigits);
            }
            if (++digits > limit)
                return false;
            continue;
        }
        digits = 0;
        before = last;
        last = c;
        // JUCE's reader skips white space after a minus sign and takes whatever follows
        // as the number's digits, a string included, where no digit limit applies.
        if (c == '-')
        {
            auto next = p;
            while (juce::CharacterFunctions::isWhitespace (*next))
                ++next;
            if (! juce::CharacterFunctions::isDigit (*next))
                return false;
        }
        if (isQuote (c))
        {
            quote = c;
            stringStart = p.getAddress();
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
            isObjectAt[depth] = c == '{';
            countAt[depth] = 1;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;   // a closer too many must not pay for deeper nesting later
        else if (c == ',' && depth > 0 && ++countAt[depth] > (isObjectAt[depth] ? maxMembers : maxItems))
            return false;
    }
    if (budget.cancelled())
        return false;
    if (budget.impl->ledger != nullptr && ! budget.impl->ledger->admit (fresh))
    {
        // The budget keeps the names it met, as for a text it took: the text's own
        // bounds held, and only the ledger has no room for now.
        budget.impl->exhausted = true;
        budget.impl->deferred = true;
        return false;
    }
    return true;
}

namespace
{
int hexQuad (juce::String::CharPointerType p)
{
    int value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (digit < 0)
            return -1;
        value = (value << 4) | digit;
    }
    return value;
}

bool isHigh (int u) { return u >= 0xd800 && u <= 0xdbff; }
bool isLow (int u) { return u >= 0xdc00 && u <= 0xdfff; }

// JUCE's reader turns each \uXXXX of a surrogate pair into a character of its own, so an
// emoji that JUCE's own writer stored comes back as two broken ones. Here a pair inside a
// string becomes the character itself and a lone half becomes U+FFFD; the rest of the
// text is left as it is.
juce::String joinSurrogatePairs (const juce::String& text)
{
    if (! text.containsIgnoreCase ("\\ud"))
        return text;
    std::u32string out;
    out.reserve ((size_t) text.length());
    auto p = text.getCharPointer();
    juce::juce_wchar quote = 0;   // as in withinLimits: the quote that opened the string
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (quote == 0)
        {
            if (isQuote (c))
                quote = c;
            out += (char32_t) c;
            continue;
        }
        if (c == quote)
        {
            quote = 0;
            out += (char32_t) c;
            continue;
        }
        if (c != '\\')
        {
            out += (char32_t) c;
            continue;
        }
        const auto next = *p;
        if (next != 'u' && next != 'U')
        {
            out += (char32_t) c;
            if (! p.isEmpty())
                out += (char32_t) p.getAndAdvance();
            continue;
        }
        auto digits = p;
        ++digits;
        const int unit = hexQuad (digits);
        if (unit < 0 || ! (isHigh (unit) || isLow (unit)))
        {
            out += (char32_t) c;   // an ordinary escape (or a broken one, for the reader to refuse)
            continue;
        }
        auto after = digits;
        after += 4;
        if (isHigh (unit) && *after == '\\')
        {
            auto low = after;
            ++low;
            if (*low == 'u' || *low == 'U')
            {
                ++low;
                const int second = hexQuad (low);
                if (isLow (second))
                {
                    out += (char32_t) (0x10000 + ((unit - 0xd800) << 10) + (second - 0xdc00));
                    low += 4;
                    p = low;
                    continue;
                }
            }
        }
        out += U"\\uFFFD";
        p = after;
    }
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (out.c_str())));
}
}

namespace
{
juce::var parseChecked (const juce::String& text)
{
    juce::var result;
    if (juce::JSON::parse (joinSurrogatePairs (text), result).failed())
        return {};
    return result;
}
}

Reading parseStored (const juce::String& text, NameLedger& ledger)
{
    Budget budget (maxNames, nullptr, &ledger);
    Reading r;
    if (! withinLimits (text, budget))
    {
        r.outcome = budget.deferred() ? Outcome::notNow : Outcome::unreadable;
        return r;
    }
    r.value = parseChecked (text);
    r.outcome = r.value.isVoid() ? Outcome::unreadable : Outcome::read;
    return r;
}

Reading readFile (const juce::File& file, juce::int64 maxBytes, NameLedger& ledger)
{
    // Only a regular file is read: a FIFO in its place would block the read for good.
    juce::MemoryBlock bytes;
    if (! regularfile::read (file, maxBytes >= 0 ? maxBytes : std::numeric_limits<juce::int64>::max(), bytes))
        return {};
    return parseStored (fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()), ledger);
}

juce::var parseUntrusted (const juce::String& text)
{
    return parseStored (text).value;
}

juce::var parseUntrusted (const juce::String& text, Budget& budget)
{
    if (! withinLimits (text, budget))
        return {};
    return parseChecked (text);
}

juce::var parseOutside (const juce::String& text)
{
    Budget budget (maxNames, nullptr, &outsideNames());
    return parseUntrusted (text, budget);
}

juce::var parseFile (const juce::File& file, juce::int64 maxBytes)
{
    return readFile (file, maxBytes).value;
}

juce::String fromUtf8Bytes (const char* data, size_t size)
{
    std::string out;
    out.reserve (size);
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char c = bytes[i];
        if (c == 0)
        {
            ++i;
            continue;
        }
        if (c < 0x80)
        {
            out += (char) c;
            ++i;
            continue;
        }
        const size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool ok = length > 0 && i + length <= size;
        std::uint32_t cp = length == 2 ? (c & 0x1fu) : length == 3 ? (c & 0x0fu) : (c & 0x07u);
        for (size_t k = 1; ok && k < length; ++k)
        {
            ok = (bytes[i + k] & 0xc0) == 0x80;
            cp = (cp << 6) | (bytes[i + k] & 0x3fu);
        }
        static constexpr std::uint32_t smallest[5] = { 0, 0, 0x80, 0x800, 0x10000 };
        ok = ok && cp >= smallest[length] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        if (ok)
        {
            out.append (data + i, length);
            i += length;
        }
        else
        {
            out += '?';
            ++i;
        }
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String sanitised (const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return fromUtf8Bytes (raw, std::strlen (raw));
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

std::optional<double> finiteNumber (const juce::var& value, bool boolsCount)
{
    if (boolsCount && value.isBool())
        return (bool) value ? 1.0 : 0.0;
    if (! isNumber (value))
        return std::nullopt;
    const double d = (double) value;
    if (! std::isfinite (d))
        return std::nullopt;
    return d;
}

bool isObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

bool toInt (const juce::var& value, int& out)
{
    if (value.isInt())
    {
        out = (int) value;
        return true;
    }
    if (! isNumber (value))
        return false;
    const double d = std::trunc ((double) value);
    if (! std::isfinite (d) || d < (double) std::numeric_limits<int>::min() || d > (double) std::numeric_limits<int>::max())
        return false;
    out = (int) d;
    return true;
}
}
