/*
 * Turns the server's JSON into a catalogue snapshot, and downloads a newer one when a higher
 * revision is announced. requestRev notes the revision and the API base on the calling thread;
 * handleAsyncUpdate then starts a Fetch, whose thread stores its result, sets done and triggers
 * the same handler again. The handler passes the result to take, which parses it, swaps the
 * snapshot if its revision is higher, and saves the document for the next start. catalogueLock
 * guards the snapshot pointer and baseLock the API base.
 */
#include "presets/StudioPresetCatalog.h"
#include "core/compat/ThreadStop.h"
#include "core/CheckedFetch.h"
#include "core/Paths.h"
#include "core/Version.h"
#include "core/compat/JsonText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace serverpresets
{
namespace
{
// One server value: its JSON key, its range, and the setter that puts it into a StudioPreset. With
// allowsUnset a negative number means "not set" and is kept as -1 instead of being raised to min,
// so the server can clear an override that a built-in preset has.
struct Field
{
    const char* key;
    float min, max;
    bool integer;
    bool allowsUnset;
    std::function<void (StudioPreset&, float)> set;
};

const std::vector<Field>& fields()
{
    static const std::vector<Field> table = []
    {
        auto f = [] (float StudioPreset::*member) { return [member] (StudioPreset& p, float v) { p.*member = v; }; };
        auto i = [] (int StudioPreset::*member) { return [member] (StudioPreset& p, float v) { p.*member = (int) v; }; };
        auto eq = [] (int index) { return [index] (StudioPreset& p, float v) { p.eq[index] = v; }; };
        return std::vector<Field> {
            { "tune", 0, 100, false, false, f (&StudioPreset::tune) },
            { "tuneMode", 0, 3, true, false, i (&StudioPreset::tuneMode) },
            { "retune", 1, 400, false, true, f (&StudioPreset::retune) },
            { "humanize", 0, 100, false, true, f (&StudioPreset::humanize) },
            { "flex", 0, 100, false, true, f (&StudioPreset::flex) },
            { "vibrato", 0, 100, false, true, f (&StudioPreset::vibrato) },
            { "lowCut", 20, 300, false, false, f (&StudioPreset::lowCut) },
            { "eq0", -6, 6, false, false, eq (0) },
            { "eq1", -6, 6, false, false, eq (1) },
            { "eq2", -6, 6, false, false, eq (2) },
            { "eq3", -6, 6, false, false, eq (3) },
            { "eq4", -6, 6, false, false, eq (4) },
            { "deEss", 0, 100, false, false, f (&StudioPreset::deEss) },
            { "comp", 0, 100, false, false, f (&StudioPreset::comp) },
            { "compMode", 0, 3, true, false, i (&StudioPreset::compMode) },
            { "reverb", 0, 70, false, false, f (&StudioPreset::reverb) },
            { "reverbMode", 0, 3, true, false, i (&StudioPreset::reverbMode) },
            { "shortRev", 0, 40, false, true, f (&StudioPreset::shortRev) },
            { "echo", 0, 40, false, true, f (&StudioPreset::echo) },
        };
    }();
    return table;
}

juce::String text (const juce::var& v, int limit)
{
    return v.toString().trim().substring (0, limit);
}

// The leading digits of a version part as a number (0 for none), saturating.
int versionPart (const juce::StringArray& parts, int index)
{
    if (index >= parts.size())
        return 0;
    long long value = 0;
    // The cap at 1000000000 fits an int and stops a long run of digits from overflowing; "12beta"
    // gives 12 and "beta" gives 0.
    for (auto p = parts[index].getCharPointer(); ! p.isEmpty() && p.isDigit(); ++p)
        value = std::min<long long> (value * 10 + (*p - '0'), 1000000000LL);
    return (int) value;
}

// Compares three parts as numbers, so 2.9 is below 2.10, and a missing part counts as 0, so 1.2 is
// not below 1.2.0. A fourth part is ignored.
bool versionBelow (const juce::String& app, const juce::String& needed)
{
    const auto a = juce::StringArray::fromTokens (app, ".", {});
    const auto n = juce::StringArray::fromTokens (needed, ".", {});
    for (int i = 0; i < 3; ++i)
        if (versionPart (a, i) != versionPart (n, i))
            return versionPart (a, i) < versionPart (n, i);
    return false;
}

bool validOnlineId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 40 && id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-");
}
}

Catalog::Catalog()
{
    builtins.reserve (kStudioPresets.size());
    for (const auto& p : kStudioPresets)
        builtins.push_back ({ p, {}, {}, false });
}

void applyValues (StudioPreset& preset, const juce::var& values)
{
    if (! jsontext::isObject (values))
        return;
    for (const auto& field : fields())
    {
        const auto* v = values.getDynamicObject()->getProperties().getVarPointer (field.key);
        if (v == nullptr || ! jsontext::isNumber (*v) || ! std::isfinite ((double) *v))
            continue;
        const auto x = (float) (double) *v;
        float value;
        // For example, retune -3 becomes -1, retune 0.5 becomes 1, reverb 90 becomes 70, and deEss
        // -5 becomes 0 because it cannot be unset.
        if (x < 0.0f && field.allowsUnset)
            value = -1.0f;
        else
        {
            value = x < field.min ? field.min : std::min (x, field.max);
            if (field.integer)
                value = std::nearbyint (value);
        }
        field.set (preset, value);
    }
}

// Works on a catalogue of its own and assigns out at the end, so a rejected document leaves out
// unchanged. A wrong outer shape rejects the document, while a bad entry is just skipped.
bool parse (const juce::var& root, const juce::String& appVersion, Catalog& out)
{
    // The document may come wrapped in a "catalog" object or bare; take writes the bare form to
    // the cache, so both have to be read.
    const auto inner = root.getProperty ("catalog", {});
    const auto& doc = jsontext::isObject (inner) ? inner : root;
    if (! jsontext::isObject (doc))
        return false;
    // The pointer stays valid after the temporary var is gone, because doc shares the same
    // reference-counted array.
    const auto* presets = doc.getProperty ("presets", {}).getArray();
    int rev = 0;
    if (presets == nullptr || ! jsontext::toInt (doc.getProperty ("rev", {}), rev) || rev < 0)
        return false;

    Catalog result;
    result.rev = rev;
    for (const auto& entry : *presets)
    {
        if (! jsontext::isObject (entry))
            continue;
        const auto minVersion = entry.getProperty ("min_app_version", {}).toString().trim();
        if (minVersion.isNotEmpty() && versionBelow (appVersion, minVersion))
            continue;

        const auto key = entry.getProperty ("key", {}).toString();
        const bool hidden = (bool) entry.getProperty ("hidden", false);
        const auto values = entry.getProperty ("values", {});

        if (! key.startsWith ("online:"))
        {
            // Built-in presets are matched by their exact English name, so renaming one in
            // kStudioPresets cuts it off from its server entry. An unknown name is ignored.
            for (size_t i = 0; i < kStudioPresets.size(); ++i)
            {
                if (key != kStudioPresets[i].name)
                    continue;
                auto& b = result.builtins[i];
                applyValues (b.preset, values);
                b.descVi = text (entry.getProperty ("desc_vi", {}), 240);
                b.descEn = text (entry.getProperty ("desc_en", {}), 240);
                b.hidden = hidden;
                break;
            }
            continue;
        }

        Online o;
        o.id = key.fromFirstOccurrenceOf ("online:", false, false);
        o.nameVi = text (entry.getProperty ("name_vi", {}), 40);
        o.nameEn = text (entry.getProperty ("name_en", {}), 40);
        o.descVi = text (entry.getProperty ("desc_vi", {}), 240);
        o.descEn = text (entry.getProperty ("desc_en", {}), 240);
        if (! validOnlineId (o.id) || o.nameVi.isEmpty() || o.nameEn.isEmpty())
            continue;
        if (std::any_of (result.online.begin(), result.online.end(), [&] (const Online& other) { return other.id == o.id; }))
            continue;

        const auto sort = entry.getProperty ("sort", {});
        if (! sort.isVoid() && ! jsontext::toInt (sort, o.sort))
            continue;   // not a number, or outside the int range

        // Values the server leaves out come from "Live Stream". The two pointers are cleared
        // because they would still name that preset, so an online preset's texts must be read from
        // Online, not from preset.name.
        o.preset = kStudioPresets[0];
        o.preset.name = nullptr;
        o.preset.description = nullptr;
        applyValues (o.preset, values);
        o.hidden = hidden;
        result.online.push_back (std::move (o));
    }

    std::stable_sort (result.online.begin(), result.online.end(), [] (const Online& a, const Online& b)
    {
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return std::strcmp (a.id.toRawUTF8(), b.id.toRawUTF8()) < 0;
    });
    out = std::move (result);
    return true;
}

// Out-of-range numbers are limited, so 20 gives preset 16 and -1 gives preset 0. The hidden flag
// is not looked at: a hidden preset still yields its values.
StudioPreset effectivePreset (const Catalog* catalogue, int number)
{
    number = juce::jlimit (0, numStudioPresets - 1, number);
    if (catalogue != nullptr && (int) catalogue->builtins.size() > number)
        return catalogue->builtins[(size_t) number].preset;
    return kStudioPresets[(size_t) number];
}

bool allowedAddress (const juce::String& address)
{
    return checkedfetch::isAllowedAddress (address);
}
}

//==============================================================================
class StudioPresetCatalog::Fetch : public juce::Thread
{
public:
    Fetch (StudioPresetCatalog& o, const juce::String& address) : juce::Thread ("Studio presets"), url (address), owner (o) {}

    ~Fetch() override
    {
        signalThreadShouldExit();
        cancel.cancel();
        compat::stopThreadWithoutKill (*this, 10000);
    }

    void run() override
    {
        // This order matters: done is the atomic flag that publishes result, and the handler
        // triggered last must find it set, or it would return and leave the result unused.
        result = download();
        done = true;
        owner.triggerAsyncUpdate();
    }

    juce::String url;
    juce::var result;
    std::atomic<bool> done { false };

private:
    juce::var download()
    {
        // A body longer than the limit is refused, and so is a short or broken one; every
        // redirect hop is checked like the first address.
        checkedfetch::Request request;
        request.url = url;
        request.timeoutMs = 8000;
        request.deadlineMs = maxFetchMs;
        request.maxBytes = maxBodyBytes;
        request.redirects = checkedfetch::Redirects::anyHost;
        request.maxRedirects = 3;
        const auto answer = checkedfetch::fetch (request, &cancel);
        if (! answer.isSuccess() || answer.status != 200 || threadShouldExit())
            return {};
        return jsontext::parseOutside (answer.text());
    }

    StudioPresetCatalog& owner;
    checkedfetch::Cancel cancel;
};

//==============================================================================
StudioPresetCatalog::StudioPresetCatalog()
    : current (std::make_shared<const serverpresets::Catalog>()), cacheFile (defaultFile())
{
    loadCache();
}

StudioPresetCatalog::~StudioPresetCatalog()
{
    cancelPendingUpdate();
    fetch.reset();
}

juce::File StudioPresetCatalog::defaultFile()
{
    return paths::dataFolder().getChildFile ("studio_presets.json");
}

void StudioPresetCatalog::loadCache()
{
    // Only a regular file within the limit: a FIFO in its place would block for good.
    const auto cached = jsontext::parseFile (cacheFile, maxBodyBytes);
    if (! cached.isVoid())
        take (cached, false);
}

// The lock covers just the copy of the pointer; a caller's snapshot stays alive and unchanged when
// take swaps in a new one.
std::shared_ptr<const serverpresets::Catalog> StudioPresetCatalog::get() const
{
    const juce::ScopedLock sl (catalogueLock);
    return current;
}

bool StudioPresetCatalog::take (const juce::var& document, bool save)
{
    auto next = std::make_shared<serverpresets::Catalog>();
    if (! serverpresets::parse (document, appversion::text, *next))
        return false;
    {
        const juce::ScopedLock sl (catalogueLock);
        // The check and the swap share one lock, so an older catalogue cannot replace a newer one.
        // Equal revisions are refused too, so a document of revision 0 never replaces the built-in
        // catalogue.
        if (next->rev <= current->rev)
            return false;
        current = std::move (next);
    }
    if (save)
    {
        // The document is saved unwrapped but otherwise whole, so entries skipped for needing a
        // newer app can appear after an update. Writing outside the lock keeps get from waiting
        // for the disk, and a failed write does not change the return value.
        const auto inner = document.getProperty ("catalog", {});
        const auto& doc = jsontext::isObject (inner) ? inner : document;
        if (cacheFile.getParentDirectory().createDirectory())
            paths::replaceFileAtomically (cacheFile, jsontext::write (doc, jsontext::Layout::singleLine));
    }
    return true;
}

void StudioPresetCatalog::requestRev (int revision, const juce::String& base)
{
    {
        const juce::ScopedLock sl (baseLock);
        apiBase = base;
    }
    lastRequestedRev = revision;
    pendingRev.exchange (revision);
    triggerAsyncUpdate();
}

void StudioPresetCatalog::handleAsyncUpdate()
{
    // One download runs at a time. While it runs, pendingRev keeps its value, and the handler call
    // at the end of the download picks it up.
    if (fetch != nullptr)
    {
        if (! fetch->done)
            return;
        const auto result = fetch->result;
        fetch.reset();
        if (! take (result, true))
        {
            // Dropping the pending revision keeps a failed or outdated answer from starting a
            // download loop; the next announcement starts afresh.
            pendingRev.exchange (0);
            return;
        }
        sendChangeMessage();
    }

    // The exchange reads and clears in one step, so an announcement made just after it is not
    // lost. With nothing pending n is 0 and the handler stops here. If revision 5 has just arrived
    // and 7 is pending, another download follows.
    const int n = pendingRev.exchange (0);
    if (get()->rev >= n)
        return;

    juce::String base;
    {
        const juce::ScopedLock sl (baseLock);
        base = apiBase;
    }
    if (! serverpresets::allowedAddress (base))
        return;

    fetch = std::make_unique<Fetch> (*this, base + "/api/v1/public/studio-presets?rev=" + juce::String (n));
    fetch->startThread();
}
