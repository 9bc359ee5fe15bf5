#include "assistant/SecretStore.h"
#include "assistant/JsonValues.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "core/RegularFile.h"
#include <map>
#include <sys/stat.h>

namespace assistant::secrets
{
namespace
{
using Result = Backend::Result;

// A read the keyring refused is not asked again before this long (the settings page
// reads the key at every paint; a locked keyring would hold each paint for seconds).
constexpr double refusedReadPauseMs = 30000.0;

struct Known
{
    juce::String key;          // empty: no key
    bool failed = false;       // the keyring refused the read
    double at = 0.0;
};

struct Store
{
    std::unique_ptr<Backend> backend;
    bool probed = false;
    bool memoryOnly = false;               // no Secret Service: `known` is the store
    std::map<juce::String, Known> known;   // the last read or write per provider id
    double legacyRefusedAt = -1.0e300;     // the last move of the legacy file that failed
    bool legacyServed = false;             // memory only: the legacy file's keys were taken in
};

Store& store()
{
    static Store s;
    return s;
}

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

Backend& backendOf (Store& s)
{
    if (s.backend == nullptr)
        s.backend = makeSecretServiceBackend();
    if (! s.probed)
    {
        s.probed = true;
        s.memoryOnly = ! s.backend->available();
    }
    return *s.backend;
}

// No Secret Service after all (the bus or the service went away): memory from now on.
void lost (Store& s)
{
    s.memoryOnly = true;
}

bool hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// Strict standard Base64: the RFC 4648 alphabet, whole groups of four, "=" only at the end.
bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
{
    const auto t = text.toStdString();
    if (t.empty() || t.size() % 4 != 0)
        return false;
    const auto padding = t.size() - t.find_last_not_of ('=') - 1;
    if (padding > 2)
        return false;
    for (size_t i = 0; i < t.size() - padding; ++i)
    {
        const char c = t[i];
        if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    juce::MemoryOutputStream decoded (out, false);
    return juce::Base64::convertFromBase64 (decoded, text);
}

enum class Legacy
{
    none,        // no file, a folder, or a file that cannot be read: left as it is
    malformed,   // read, but no "ZVAK1:" + Base64 of a JSON object
    keys
};

// Only a regular file: a folder, a pipe (which would block the read) or a device is left alone.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

Legacy readLegacy (const juce::File& file, std::vector<std::pair<juce::String, juce::String>>& keys)
{
    if (! isRegularFile (file))
        return Legacy::none;
    // Opened as a regular file again: the check above looked at the path, not at what opens.
    const auto in = regularfile::openInput (file);
    if (in == nullptr)
        return Legacy::none;
    juce::MemoryBlock bytes;
    in->readIntoMemoryBlock (bytes);
    const auto text = jsontext::fromUtf8Bytes (static_cast<const char*> (bytes.getData()), bytes.getSize()).trim();
    if (! text.startsWith ("ZVAK1:"))
        return Legacy::malformed;
    juce::MemoryBlock decoded;
    if (! decodeBase64 (text.substring (6), decoded))
        return Legacy::malformed;
    const auto reading = jsontext::parseStored (jsontext::fromUtf8Bytes (static_cast<const char*> (decoded.getData()), decoded.getSize()));
    // Refused only for now: the file stays as it is and is read on a later try.
    if (reading.notNow())
        return Legacy::none;
    const auto& root = reading.value;
    if (! jsontext::isObject (root))
        return Legacy::malformed;
    for (const auto& p : root.getDynamicObject()->getProperties())
    {
        const auto key = json::text (p.value).trim();
        // A key with a line break could never be sent; it is not a key.
        if (key.isNotEmpty() && ! hasControlCharacters (key) && p.name.toString().isNotEmpty())
            keys.emplace_back (p.name.toString(), key);
    }
    return Legacy::keys;
}

// Moves the legacy file's keys into the keyring (a key already there is newer and stays),
// then deletes the file. Without a Secret Service its keys serve this run and the file
// stays; a malformed file is kept aside with whatever it holds.
void moveLegacy (Store& s)
{
    const auto file = defaultFile();
    if (! isRegularFile (file))
        return;
    auto& backend = backendOf (s);
    if (s.memoryOnly ? s.legacyServed : now() - s.legacyRefusedAt < refusedReadPauseMs)
        return;

    std::vector<std::pair<juce::String, juce::String>> keys;
    const auto kind = readLegacy (file, keys);
    if (kind == Legacy::none)
        return;
    if (kind == Legacy::malformed)
    {
        // Kept aside rather than deleted: it may hold keys in a form this version cannot
        // read. Without a keyring it stays where it is, read once.
        if (s.memoryOnly)
            s.legacyServed = true;
        else
            paths::keepAsideBadFile (file);
        return;
    }

    bool allMoved = true;
    for (const auto& [id, key] : keys)
    {
        if (s.memoryOnly)
        {
            auto& k = s.known[id];
            if (k.key.isEmpty())
                k = { key, false, now() };
            continue;
        }
        juce::String existing;
        auto r = backend.read (id, existing);
        if (r == Result::missing)
            r = backend.write (id, key);
        if (r == Result::ok)
        {
            s.known[id] = { existing.isNotEmpty() ? existing : key, false, now() };
            continue;
        }
        if (r == Result::unavailable)
        {
            lost (s);
            s.known[id] = { key, false, now() };
        }
        allMoved = false;
    }
    if (s.memoryOnly)
    {
        // Read once: a key the user removes in this run does not come back from the file.
        s.legacyServed = true;
        return;
    }
    if (allMoved)
        file.deleteFile();
    else
        s.legacyRefusedAt = now();
}
}

std::recursive_mutex& lock()
{
    static std::recursive_mutex m;
    return m;
}

void useBackend (std::unique_ptr<Backend> backend)
{
    const std::lock_guard<std::recursive_mutex> l (lock());
    auto& s = store();
    s = Store();
    s.backend = std::move (backend);
}

juce::File defaultFile()
{
    return paths::dataFolder().getChildFile ("assistant.key");
}

juce::String get (const juce::String& providerId)
{
    if (providerId.isEmpty())
        return {};
    const std::lock_guard<std::recursive_mutex> l (lock());
    auto& s = store();
    moveLegacy (s);
    auto& backend = backendOf (s);

    const auto found = s.known.find (providerId);
    if (found != s.known.end() && (s.memoryOnly || ! found->second.failed || now() - found->second.at < refusedReadPauseMs))
        return found->second.key;
    if (s.memoryOnly)
        return {};

    juce::String key;
    switch (backend.read (providerId, key))
    {
        case Result::ok:
            s.known[providerId] = { key.trim(), false, now() };
            return key.trim();
        case Result::missing:
            s.known[providerId] = { {}, false, now() };
            return {};
        case Result::unavailable:
            lost (s);
            return {};
        case Result::refused:
            s.known[providerId] = { {}, true, now() };
            return {};
    }
    return {};
}

bool set (const juce::String& providerId, const juce::String& key)
{
    if (providerId.isEmpty())
        return false;
    const auto trimmed = key.trim();
    if (hasControlCharacters (trimmed))
        return false;
    const std::lock_guard<std::recursive_mutex> l (lock());
    auto& s = store();
    moveLegacy (s);
    auto& backend = backendOf (s);

    if (! s.memoryOnly)
    {
        const auto r = trimmed.isEmpty() ? backend.remove (providerId) : backend.write (providerId, trimmed);
        if (r == Result::refused)
        {
            // What the keyring holds now is not known: ask it again at the next read.
            s.known.erase (providerId);
            return false;
        }
        if (r == Result::unavailable)
            lost (s);
    }
    s.known[providerId] = { trimmed, false, now() };
    return true;
}

juce::String masked (const juce::String& key)
{
    const auto t = key.trim();
    const int n = t.length();
    if (n == 0)
        return {};
    if (n < 12)
        return juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x80\xa2"), juce::jmin (n, 8));
    return t.substring (0, 4) + juce::String::fromUTF8 ("\xe2\x80\xa6") + t.getLastCharacters (3);
}

bool removeAll()
{
    const std::lock_guard<std::recursive_mutex> l (lock());
    auto& s = store();
    auto& backend = backendOf (s);
    // Without a Secret Service nothing could be deleted: keys stored in an earlier run
    // with the keyring at hand may still be there.
    const bool keyring = ! s.memoryOnly && backend.removeAll() == Result::ok;
    s.known.clear();
    s.legacyRefusedAt = -1.0e300;

    // The legacy file and any copy of it kept aside hold keys too.
    const auto legacy = defaultFile();
    bool filesGone = true;
    if (legacy.existsAsFile())
        filesGone = legacy.deleteFile();
    for (const auto& aside : legacy.getParentDirectory().findChildFiles (juce::File::findFiles, false, legacy.getFileName() + ".bad-*"))
        filesGone = aside.deleteFile() && filesGone;
    return keyring && filesGone;
}

bool sessionOnly()
{
    const std::lock_guard<std::recursive_mutex> l (lock());
    auto& s = store();
    backendOf (s);
    return s.memoryOnly;
}

bool removeAllOrMark (const juce::File& dataFolder)
{
    if (removeAll())
        return true;
    paths::replaceFileAtomically (dataFolder.getChildFile (pendingRemovalMarkName), juce::String ("pending"));
    return false;
}

bool retryPendingRemoval (const juce::File& dataFolder)
{
    const auto mark = dataFolder.getChildFile (pendingRemovalMarkName);
    if (! mark.existsAsFile())
        return false;
    if (removeAll())
    {
        mark.deleteFile();
        return false;
    }
    if (regularfile::readText (mark, 64).trim() == "told")
        return false;
    paths::replaceFileAtomically (mark, juce::String ("told"));
    return true;
}
}
