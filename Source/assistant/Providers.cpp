#include "assistant/Providers.h"
#include "core/CheckedFetch.h"
#include "core/SharedSettings.h"
#include "core/compat/JsonText.h"
#include "ui/Guides.h"
#include "BinaryData.h"
#include <map>
#include <memory>
#include <mutex>

namespace assistant::providers
{
namespace
{
juce::String textOf (const juce::var& object, const char* key)
{
    return object.getProperty (key, {}).toString().trim();
}

// One provider object, as the table and the stored custom list write it.
Provider readOne (const juce::var& object)
{
    Provider p;
    p.id = textOf (object, "id");
    p.name = object.hasProperty ("name") ? textOf (object, "name") : p.id;
    if (p.name.isEmpty())
        p.name = p.id;
    p.api = object.getProperty ("api", "openai").toString().equalsIgnoreCase ("anthropic") ? ApiStyle::anthropic : ApiStyle::openai;
    p.baseUrl = normaliseBaseUrl (object.getProperty ("baseUrl", {}).toString(), p.api);
    p.defaultModel = textOf (object, "defaultModel");
    p.keyUrl = textOf (object, "keyUrl");
    const auto needsKey = object.getProperty ("needsKey", {});
    p.needsKey = needsKey.isVoid() ? true : (bool) needsKey;
    const auto extra = object.getProperty ("extraBody", {});
    if (jsontext::isObject (extra))
        p.extraBody = extra;
    if (auto* words = object.getProperty ("modelPrefer", {}).getArray())
        for (const auto& w : *words)
            p.modelPrefer.add (w.toString());
    if (auto* headers = object.getProperty ("headers", {}).getDynamicObject())
        for (const auto& h : headers->getProperties())
            p.headers.set (h.name.toString(), h.value.toString());
    return p;
}

bool hasId (const std::vector<Provider>& list, const juce::String& id)
{
    for (const auto& p : list)
        if (p.id == id)
            return true;
    return false;
}

// The table as shipped, before the web site address is put in.
const std::vector<Provider>& shippedTable()
{
    static const std::vector<Provider> table = []
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource ("providers_json", size);
        if (data == nullptr || size <= 0)
            return std::vector<Provider>();
        return parse (jsontext::fromUtf8Bytes (data, (size_t) size));
    }();
    return table;
}

const juce::StringArray& skipWords()
{
    static const juce::StringArray words { "lite", "preview", "exp", "image", "tts", "audio", "embed", "live",
                                           "vision", "search", "realtime", "transcribe", "guard", "thinking", "nano", "codex" };
    return words;
}
}

std::vector<Provider> parse (const juce::String& json)
{
    std::vector<Provider> list;
    const auto root = jsontext::parseUntrusted (json);
    if (auto* entries = root.getProperty ("providers", {}).getArray())
        for (const auto& entry : *entries)
        {
            auto p = readOne (entry);
            if (p.id.isNotEmpty() && p.baseUrl.isNotEmpty() && ! hasId (list, p.id))
                list.push_back (std::move (p));
        }
    return list;
}

const std::vector<Provider>& builtInFor (const juce::String& webBase)
{
    // One list per web site address, kept for the life of the process, so that a
    // reference handed out stays valid.
    static std::mutex lock;
    static std::map<juce::String, std::unique_ptr<std::vector<Provider>>> lists;
    const std::lock_guard<std::mutex> l (lock);
    auto& slot = lists[webBase];
    if (slot == nullptr)
    {
        auto list = std::make_unique<std::vector<Provider>> (shippedTable());
        const auto keyPage = guides::address (webBase, keyGuideSlug);
        const auto site = keyPage.isEmpty() ? juce::String() : webBase.trim().trimCharactersAtEnd ("/");
        for (auto& p : *list)
        {
            // "#anchor" names a place on the key-guide page.
            if (p.keyUrl.startsWithChar ('#'))
                p.keyUrl = keyPage.isEmpty() ? juce::String() : keyPage + p.keyUrl;
            if (p.headers.containsKey ("HTTP-Referer"))
            {
                if (site.isEmpty())
                    p.headers.remove ("HTTP-Referer");
                else
                    p.headers.set ("HTTP-Referer", site);
            }
        }
        slot = std::move (list);
    }
    return *slot;
}

const std::vector<Provider>& builtIn()
{
    return builtInFor (sharedsettings::getValue (guides::baseSettingKey));
}

std::vector<Provider> customFromVar (const juce::var& stored)
{
    std::vector<Provider> list;
    if (auto* entries = stored.getArray())
        for (const auto& entry : *entries)
        {
            auto p = readOne (entry);
            p.api = ApiStyle::openai;
            p.keyUrl = {};
            p.needsKey = false;
            p.custom = true;
            p.headers.clear();
            p.modelPrefer.clear();
            p.extraBody = juce::var();
            if (p.id.startsWith ("custom-") && p.baseUrl.isNotEmpty() && ! hasId (list, p.id))
                list.push_back (std::move (p));
        }
    return list;
}

juce::var customToVar (const std::vector<Provider>& custom)
{
    juce::Array<juce::var> array;
    for (const auto& p : custom)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", p.id);
        object->setProperty ("name", p.name);
        object->setProperty ("baseUrl", p.baseUrl);
        object->setProperty ("defaultModel", p.defaultModel);
        array.add (juce::var (object));
    }
    return array;
}

Provider makeCustom (const juce::String& name, const juce::String& baseUrl, const juce::String& model)
{
    Provider p;
    p.id = "custom-" + juce::Uuid().toString().substring (0, 8);
    p.baseUrl = normaliseBaseUrl (baseUrl, ApiStyle::openai);
    p.name = name.trim();
    if (p.name.isEmpty())
    {
        auto rest = p.baseUrl.fromFirstOccurrenceOf (":", false, false);
        while (rest.startsWithChar ('/'))
            rest = rest.substring (1);
        const int end = rest.indexOfAnyOf ("/:");
        p.name = end < 0 ? rest : rest.substring (0, end);
    }
    p.defaultModel = model.trim();
    p.needsKey = false;
    p.custom = true;
    return p;
}

juce::String normaliseBaseUrl (const juce::String& baseUrl, ApiStyle style)
{
    auto text = baseUrl.trim();
    for (int pass = 0; pass < 4; ++pass)
    {
        const auto before = text;
        while (text.endsWithChar ('/'))
            text = text.dropLastCharacters (1);
        if (text.endsWithIgnoreCase ("/chat/completions"))
            text = text.dropLastCharacters (17);
        if (text.endsWithIgnoreCase ("/completions"))
            text = text.dropLastCharacters (12);
        if (style == ApiStyle::anthropic && text.endsWithIgnoreCase ("/messages"))
            text = text.dropLastCharacters (9);
        if (text == before)
            break;
    }
    return text;
}

std::vector<Provider> all (const std::vector<Provider>& custom)
{
    auto list = builtIn();
    for (const auto& p : custom)
        if (! hasId (list, p.id))
            list.push_back (p);
    return list;
}

int checkBaseUrl (const juce::String& text)
{
    if (text.isEmpty())
        return 2;
    const bool secure = text.startsWithIgnoreCase ("https://");
    if (! secure && ! text.startsWithIgnoreCase ("http://"))
        return 3;
    const auto authority = text.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    if (authority.isEmpty() || authority.containsAnyOf ("@ \t\r\n"))
        return 5;
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);
    if (host.isEmpty())
        return 5;
    if (secure)
        return 0;
    auto lower = host.toLowerCase();
    if (lower.startsWithChar ('[') && lower.endsWithChar (']'))
        lower = lower.substring (1, lower.length() - 1);
    return checkedfetch::isPrivateNetworkHost (lower) ? 1 : 4;
}

bool keyMayGoTo (const juce::String& baseUrl)
{
    if (baseUrl.startsWithIgnoreCase ("https://"))
        return true;
    return baseUrl.startsWithIgnoreCase ("http://") && checkedfetch::isLoopbackHost (checkedfetch::hostOf (baseUrl));
}

juce::String cleanModelId (const juce::String& modelId)
{
    auto text = modelId.trim();
    if (text.startsWith ("models/"))
        text = text.fromFirstOccurrenceOf ("models/", false, false);
    return text;
}

juce::String pickModel (const juce::StringArray& available, const juce::StringArray& prefer, const juce::String& current)
{
    if (prefer.isEmpty())
        return {};
    juce::StringArray candidates;
    for (const auto& id : available)
    {
        const auto cleaned = cleanModelId (id);
        const auto lower = cleaned.toLowerCase();
        bool preferred = false;
        for (const auto& word : prefer)
            preferred = preferred || lower.contains (word.toLowerCase());
        bool skipped = false;
        for (const auto& word : skipWords())
            skipped = skipped || lower.contains (word);
        if (preferred && ! skipped && ! candidates.contains (cleaned))
            candidates.add (cleaned);
    }
    candidates.sortNatural();
    const auto now = cleanModelId (current);
    for (int i = candidates.size(); --i >= 0;)
        if (candidates[i] != now)
            return candidates[i];
    return {};
}
}
