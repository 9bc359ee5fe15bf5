/*
 * Holds the table of colour tokens, builds the theme presets from bundled JSON, and keeps track of
 * the theme in use. Each preset starts from a light or dark factory palette, takes the colours its
 * JSON element gives, and then has some of the remaining tokens derived from those. The preset
 * list is built once and shared, while the current theme, the saved-choice flag and the listeners
 * sit in a single state object. The saved theme is loaded on the first call to initialise(),
 * current() or setTheme(), and a change of theme is announced to the listeners after the state has
 * been updated.
 */
#include "ui/Theme.h"
#include "core/SharedSettings.h"
#include "BinaryData.h"
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace theme
{
namespace
{
// One row per token, in palette order: its key in "presets.json", its light and dark
// base colours (ARGB) and where it lives in the palette.
struct Token
{
    const char* name;
    juce::uint32 light, dark;
    // Returns a reference into whichever palette it is handed, so one row serves both for writing
    // a token and for identifying it by address.
    juce::Colour& (*in) (StudioThemePalette&);
};

// The lambda captures nothing, which lets it convert to the plain function pointer in Token; the
// member may be nested, as in hue.teal.
#define TOKEN(member) [] (StudioThemePalette& p) -> juce::Colour& { return p.member; }

// factoryPalette() writes every row and readPreset() looks up every row's name, so a palette
// colour without a row here is reached by neither.
const Token tokens[] = {
    { "windowBgTop",       0xFFEFF4FA, 0xFF111723, TOKEN (windowBgTop) },
    { "windowBgBottom",    0xFFE2E8F2, 0xFF0A0E16, TOKEN (windowBgBottom) },
    { "sidebarBg",         0xFFF8FAFC, 0xFF0C121E, TOKEN (sidebarBg) },
    { "sidebarActiveBg1",  0xFF2563EB, 0xFF0D9488, TOKEN (sidebarActiveBg1) },
    { "sidebarActiveBg2",  0xFF1D4ED8, 0xFF115E59, TOKEN (sidebarActiveBg2) },
    { "sidebarText",       0xFF475569, 0xFF94A3B8, TOKEN (sidebarText) },
    { "sidebarTextActive", 0xFFFFFFFF, 0xFFFFFFFF, TOKEN (sidebarTextActive) },
    { "sectionBg",         0xFFFFFFFF, 0xFF111824, TOKEN (sectionBg) },
    { "sectionBorder",     0xFFD5DFEC, 0xFF222F43, TOKEN (sectionBorder) },
    { "cardBgTop",         0xFFF8FAFD, 0xFF161F2E, TOKEN (cardBgTop) },
    { "cardBgBottom",      0xFFF1F5FB, 0xFF111824, TOKEN (cardBgBottom) },
    { "cardBorder",        0xFFDCE5F2, 0xFF243248, TOKEN (cardBorder) },
    { "cardHighlight",     0x88FFFFFF, 0x12FFFFFF, TOKEN (cardHighlight) },
    { "textPrimary",       0xFF0F172A, 0xFFF1F5F9, TOKEN (textPrimary) },
    { "textSecondary",     0xFF475569, 0xFF94A3B8, TOKEN (textSecondary) },
    { "textMuted",         0xFF64748B, 0xFF64748B, TOKEN (textMuted) },
    { "accentBlue",        0xFF2563EB, 0xFF38BDF8, TOKEN (accentBlue) },
    { "accentCyan",        0xFF0284C7, 0xFF2DD4BF, TOKEN (accentCyan) },
    { "accentGreen",       0xFF059669, 0xFF34D399, TOKEN (accentGreen) },
    { "accentRed",         0xFFEF4444, 0xFFF43F5E, TOKEN (accentRed) },
    { "accentAmber",       0xFFD97706, 0xFFFBBF24, TOKEN (accentAmber) },
    { "knobTrack",         0xFFCBD5E1, 0xFF233044, TOKEN (knobTrack) },
    { "knobBodyTop",       0xFFFFFFFF, 0xFF222F43, TOKEN (knobBodyTop) },
    { "knobBodyBottom",    0xFFE2E8F0, 0xFF0D131D, TOKEN (knobBodyBottom) },
    { "knobBorder",        0xFFCBD5E1, 0xFF33445E, TOKEN (knobBorder) },
    { "meterOff",          0xFFE2E8F0, 0xFF1B263B, TOKEN (meterOff) },
    { "comboBg",           0xFFFFFFFF, 0xFF192334, TOKEN (comboBg) },
    { "comboBorder",       0xFFCBD5E1, 0xFF2B3A52, TOKEN (comboBorder) },
    { "controlHover",      0xFFF1F5F9, 0xFF233148, TOKEN (controlHover) },
    { "popupBg",           0xFFFFFFFF, 0xFF131C2B, TOKEN (popupBg) },
    { "popupBorder",       0xFFD5DFEC, 0xFF2C3D57, TOKEN (popupBorder) },
    { "onAccent",          0xFFFFFFFF, 0xFFFFFFFF, TOKEN (onAccent) },
    { "ink",               0xFF0F172A, 0xFF0F172A, TOKEN (ink) },
    { "info",              0xFF2563EB, 0xFF60A5FA, TOKEN (info) },
    { "okText",            0xFF065F46, 0xFFA7F3D0, TOKEN (okText) },
    { "warnText",          0xFF92400E, 0xFFFCD34D, TOKEN (warnText) },
    { "errorText",         0xFFBE123C, 0xFFFDA4AF, TOKEN (errorText) },
    { "tooltipBg",         0xFF0F172A, 0xFF1E293B, TOKEN (tooltipBg) },
    { "toastBg",           0xFF0B1220, 0xFF0B1220, TOKEN (toastBg) },
    { "inputBg",           0xFFFFFFFF, 0xFF090F1A, TOKEN (inputBg) },
    { "raisedTop",         0xFFFFFFFF, 0xFF162032, TOKEN (raisedTop) },
    { "raisedBottom",      0xFFF1F5F9, 0xFF0E1624, TOKEN (raisedBottom) },
    { "insetBg",           0xFFCBD5E1, 0xFF070B12, TOKEN (insetBg) },
    { "insetBorder",       0xFF94A3B8, 0xFF243247, TOKEN (insetBorder) },
    { "wellBg",            0xFFCBD5E1, 0xFF141D2E, TOKEN (wellBg) },
    { "accentText",        0xFF2563EB, 0xFF2DD4BF, TOKEN (accentText) },
    { "keyWhite",          0xFFFFFFFF, 0xFF1B263B, TOKEN (keyWhite) },
    { "keyWhiteOn",        0xFFDBEAFE, 0xFF1E3A6E, TOKEN (keyWhiteOn) },
    { "keyBlack",          0xFF334155, 0xFF0B111E, TOKEN (keyBlack) },
    { "caution",           0xFFF59E0B, 0xFFF59E0B, TOKEN (caution) },
    { "cautionDeep",       0xFFFBBF24, 0xFFFBBF24, TOKEN (cautionDeep) },
    { "alert",             0xFFEA580C, 0xFFEA580C, TOKEN (alert) },
    { "alertDeep",         0xFFF97316, 0xFFF97316, TOKEN (alertDeep) },
    { "danger",            0xFFEF4444, 0xFFEF4444, TOKEN (danger) },
    { "dangerDeep",        0xFFE11D48, 0xFFE11D48, TOKEN (dangerDeep) },
    { "catMusic",          0xFF0284C7, 0xFF38BDF8, TOKEN (catMusic) },
    { "catVoice",          0xFF059669, 0xFF34D399, TOKEN (catVoice) },
    { "catSpace",          0xFF7C3AED, 0xFFA78BFA, TOKEN (catSpace) },
    { "catSpaceAlt",       0xFF9333EA, 0xFFC084FC, TOKEN (catSpaceAlt) },
    { "catEcho",           0xFF558B0E, 0xFFA3E635, TOKEN (catEcho) },
    { "catTune",           0xFFC2690A, 0xFFFBBF24, TOKEN (catTune) },
    { "catHarmony",        0xFFE11D48, 0xFFFB7185, TOKEN (catHarmony) },
    { "catFx",             0xFFEA580C, 0xFFFB923C, TOKEN (catFx) },
    { "catKaraoke",        0xFFE11D48, 0xFFF43F5E, TOKEN (catKaraoke) },
    { "catViolet",         0xFF8B5CF6, 0xFF8B5CF6, TOKEN (catViolet) },
    { "hue.teal",          0xFF2DD4BF, 0xFF2DD4BF, TOKEN (hue.teal) },
    { "hue.sky",           0xFF38BDF8, 0xFF38BDF8, TOKEN (hue.sky) },
    { "hue.blue",          0xFF60A5FA, 0xFF60A5FA, TOKEN (hue.blue) },
    { "hue.emerald",       0xFF10B981, 0xFF10B981, TOKEN (hue.emerald) },
    { "hue.mint",          0xFF34D399, 0xFF34D399, TOKEN (hue.mint) },
    { "hue.mintLight",     0xFF6EE7B7, 0xFF6EE7B7, TOKEN (hue.mintLight) },
    { "hue.violet",        0xFFA78BFA, 0xFFA78BFA, TOKEN (hue.violet) },
    { "hue.pink",          0xFFF472B6, 0xFFF472B6, TOKEN (hue.pink) },
    { "hue.rose",          0xFFF43F5E, 0xFFF43F5E, TOKEN (hue.rose) },
    { "hue.red",           0xFFEF4444, 0xFFEF4444, TOKEN (hue.red) },
    { "hue.orange",        0xFFFB923C, 0xFFFB923C, TOKEN (hue.orange) },
    { "hue.amber",         0xFFF59E0B, 0xFFF59E0B, TOKEN (hue.amber) },
    { "hue.gold",          0xFFFBBF24, 0xFFFBBF24, TOKEN (hue.gold) },
};

#undef TOKEN

struct KeyRow
{
    ThemeId id;
    const char* key;
};

// These keys are used both for the presets in the JSON and for the saved setting; changing one
// makes existing settings with the old key unrecognised.
const KeyRow keyRows[] = {
    { studioLight, "studio_light" }, { obsidian, "obsidian" }, { sakura, "sakura" },
    { roseNoir, "rose_noir" },       { lavender, "lavender" }, { peach, "peach" },
    { mint, "mint" },                { neon, "neon" },         { gold, "gold" },
    { highContrast, "high_contrast" },
};

// Fills every token that "colours" did not give from the ones already set, in a
// fixed order: later rules see the results of earlier ones.
void deriveMissing (StudioThemePalette& p, const std::unordered_set<const juce::Colour*>& given)
{
    const auto white = juce::Colours::white;
    // A token counts as given by its address, so the set must hold pointers into this very palette
    // and not into a copy. Tokens without a rule below, such as accentBlue, keep their factory
    // colour.
    auto rule = [&] (juce::Colour& token, juce::Colour value)
    {
        if (given.count (&token) == 0)
            token = value;
    };
    const bool d = p.dark;

    rule (p.sidebarText, p.textSecondary);
    // White text is kept while its contrast on the active background reaches 4.5, which means a
    // luminance of at most about 0.183; on lighter backgrounds the text switches to ink.
    rule (p.sidebarTextActive, contrastWithWhite (p.sidebarActiveBg2) >= 4.5 ? white : p.ink);
    rule (p.knobBodyTop, d ? p.sectionBorder : white);
    rule (p.knobBodyBottom, p.windowBgBottom);
    rule (p.comboBorder, d ? p.cardBorder.brighter (0.12f) : p.knobTrack);
    // The dark case reads comboBorder, so this has to stay below the rule that settles it.
    rule (p.knobBorder, d ? p.comboBorder : p.knobTrack);
    rule (p.meterOff, d ? p.knobTrack : p.windowBgBottom);
    rule (p.controlHover, d ? p.comboBg.interpolatedWith (p.textPrimary, 0.06f) : p.cardBgBottom);
    rule (p.popupBg, d ? p.sectionBg.interpolatedWith (p.comboBg, 0.5f) : white);
    rule (p.popupBorder, p.sectionBorder);
    rule (p.tooltipBg, d ? p.comboBg.interpolatedWith (p.textPrimary, 0.08f) : p.textPrimary);
    rule (p.inputBg, d ? p.windowBgBottom : white);
    rule (p.raisedTop, d ? p.cardBgTop : white);
    rule (p.raisedBottom, d ? p.windowBgBottom.interpolatedWith (p.cardBgBottom, 0.5f) : p.cardBgBottom);
    rule (p.insetBg, d ? p.windowBgBottom.darker (0.3f) : p.knobTrack);
    rule (p.insetBorder, d ? p.cardBorder : p.textMuted.interpolatedWith (p.sectionBg, 0.35f));
    rule (p.wellBg, d ? p.cardBgTop : p.knobTrack);
    rule (p.accentText, d ? p.accentCyan : p.accentBlue);
    rule (p.keyWhite, d ? p.comboBg : white);
    // Blends the accent into the key colour settled just above, 35 percent in dark themes and 18
    // percent in light ones, so a preset that gives only keyWhite still gets a matching pressed
    // key.
    rule (p.keyWhiteOn, p.keyWhite.interpolatedWith (p.accentBlue, d ? 0.35f : 0.18f));
    rule (p.keyBlack, d ? p.windowBgBottom : p.textSecondary);
}

// Stands in for a preset the JSON lacks. It is meant for obsidian and studioLight only, since any
// other id would get the light texts and palette.
Preset builtIn (ThemeId id)
{
    Preset preset;
    preset.id = id;
    preset.key = id == obsidian ? "obsidian" : "studio_light";
    preset.name = id == obsidian ? "Dark Studio" : "Light Studio";
    preset.pair = id == obsidian ? studioLight : obsidian;
    preset.palette = factoryPalette (id == obsidian);
    return preset;
}

Preset readPreset (ThemeId id, const juce::var& element)
{
    Preset preset;
    preset.id = id;
    preset.key = element["key"].toString();
    preset.name = element["name"].toString();
    // Anything but the exact text "dark", including a missing base, selects the light palette.
    const bool dark = element["base"].toString() == "dark";
    // An absent or unknown pair falls back to the standard theme of the opposite brightness, so a
    // dark preset pairs with studioLight.
    preset.pair = idForKey (element["pair"].toString()).value_or (dark ? studioLight : obsidian);
    preset.palette = factoryPalette (dark);

    auto* colours = element["colours"].getDynamicObject();
    // Without a colours object the factory palette is used unchanged and no derivation takes
    // place.
    if (colours == nullptr)
        return preset;

    // A value that is not a colour text leaves its token as if it were not given, so the
    // base colour or the derived one stands in for it instead of an invisible colour.
    std::unordered_set<const juce::Colour*> given;
    for (auto& token : tokens)
    {
        const auto& value = colours->getProperty (token.name);
        if (! value.isString())
            continue;
        if (auto colour = parseColour (value.toString()))
        {
            // The reference points into preset.palette itself; recording its address is what
            // protects this colour from the rules in deriveMissing().
            auto& slot = token.in (preset.palette);
            slot = *colour;
            given.insert (&slot);
        }
    }
    // Runs after the whole loop because the rules read other tokens, which must already hold the
    // preset's own colours.
    deriveMissing (preset.palette, given);
    return preset;
}

struct State
{
    bool initialised = false;
    bool savedChoice = false;
    // Remains in force when no theme is saved or the saved key is unknown.
    ThemeId current = obsidian;
    std::vector<Listener*> listeners;
};

State& state()
{
    // Created on first use, so it is ready even for a caller that runs during static
    // initialisation.
    static State s;
    return s;
}
}

std::optional<ThemeId> idForKey (const juce::String& key)
{
    for (auto& row : keyRows)
        if (key == row.key)
            return row.id;
    return std::nullopt;
}

// Sets every token in the table, so callers start from a full palette and can override single
// colours. For windowBgTop this gives 0xFF111723 when dark and 0xFFEFF4FA when light.
StudioThemePalette factoryPalette (bool dark)
{
    StudioThemePalette p;
    p.dark = dark;
    for (auto& token : tokens)
        token.in (p) = juce::Colour (dark ? token.dark : token.light);
    return p;
}

std::optional<juce::Colour> parseColour (const juce::String& text)
{
    auto digits = text.trim();
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);
    // Exactly six or eight hex digits are accepted after one optional "#"; short forms such as
    // "#FFF" and empty text give no colour.
    if ((digits.length() != 6 && digits.length() != 8) || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;
    auto argb = (juce::uint32) digits.getHexValue64();
    // Six digits carry no alpha and would be fully transparent without this: "#2563EB" becomes
    // 0xFF2563EB. With eight digits the first two are the alpha, so "88FFFFFF" is a translucent
    // white.
    if (digits.length() == 6)
        argb |= 0xff000000u;
    return juce::Colour (argb);
}

// Computes the WCAG contrast ratio of white against the background, from 1 for white to 21 for
// black. Alpha is ignored, so the result describes the colour as if it were opaque.
double contrastWithWhite (juce::Colour background)
{
    auto linear = [] (juce::uint8 value)
    {
        // Undoes the sRGB encoding, which is linear near black and a power curve above; the
        // weights below apply to linear light only.
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear (background.getRed())
                           + 0.7152 * linear (background.getGreen())
                           + 0.0722 * linear (background.getBlue());
    // The numerator is white's luminance of 1 plus the same 0.05 that is added to the background,
    // which also keeps black from dividing by zero.
    return 1.05 / (luminance + 0.05);
}

std::vector<Preset> parsePresets (const juce::String& json)
{
    std::vector<Preset> list;
    const auto root = juce::JSON::parse (json);
    // Text that does not parse, or has no "presets" array, skips this block and leaves just the
    // two built-in presets.
    if (const auto* elements = root["presets"].getArray())
    {
        // Elements with a missing or unknown key are dropped; the others keep their order from the
        // JSON.
        for (const auto& element : *elements)
            if (auto id = idForKey (element["key"].toString()))
                list.push_back (readPreset (*id, element));
    }

    // Guarantees that both standard themes exist whatever the JSON holds. presetIn() relies on
    // obsidian as its fallback, and readPreset() names these two as default pairs.
    for (auto id : { obsidian, studioLight })
        if (std::none_of (list.begin(), list.end(), [id] (const Preset& p) { return p.id == id; }))
            list.push_back (builtIn (id));
    return list;
}

// Returns a reference into the list, so the list must outlive it. If an id occurs twice, the first
// entry wins.
const Preset& presetIn (const std::vector<Preset>& list, ThemeId id)
{
    for (auto& p : list)
        if (p.id == id)
            return p;
    for (auto& p : list)
        if (p.id == obsidian)
            return p;
    // Lists from parsePresets() contain obsidian and never get this far; a list from elsewhere
    // must at least not be empty, as front() needs an element.
    jassert (! list.empty());
    return list.front();
}

const std::vector<Preset>& presets()
{
    // Parsed on the first call and never changed afterwards, so references handed out by
    // presetFor() stay valid until static destruction. The explicit size means the data needs no
    // terminating zero.
    static const std::vector<Preset> list = parsePresets (
        juce::String::fromUTF8 (BinaryData::presets_json, BinaryData::presets_jsonSize));
    return list;
}

juce::Array<ThemeId> all()
{
    juce::Array<ThemeId> ids;
    for (auto& p : presets())
        ids.add (p.id);
    return ids;
}

const Preset& presetFor (ThemeId id) { return presetIn (presets(), id); }

void initialise()
{
    auto& s = state();
    if (s.initialised)
        return;
    // Set before the settings are opened, so a failed open is not tried again on each call to
    // current().
    s.initialised = true;

    if (auto file = sharedsettings::open())
    {
        // An absent or unknown key leaves both the default theme and the saved-choice flag
        // untouched.
        if (auto id = idForKey (file->getValue ("theme")))
        {
            s.current = *id;
            s.savedChoice = true;
        }
    }
}

ThemeId current()
{
    initialise();
    return state().current;
}

// Does not trigger the load itself, so it stays false until initialise(), current() or setTheme()
// has run.
bool hasSavedChoice() { return state().savedChoice; }

void setTheme (ThemeId id, bool save)
{
    // Loading first matters: a later first call to current() would otherwise read the settings and
    // replace the theme set here.
    initialise();
    auto& s = state();

    // Comes before the early return below, so choosing the theme already in use still records it
    // as the user's choice without notifying the listeners.
    if (save)
    {
        sharedsettings::setValue ("theme", presetFor (id).key);
        s.savedChoice = true;
    }

    if (id == s.current)
        return;
    // Updated before the callbacks, so a listener that asks current() gets the new theme.
    s.current = id;

    // Listeners may add or remove listeners from their callback: only those registered
    // before the loop, and still registered when their turn comes, are called.
    const auto snapshot = s.listeners;
    // The copy keeps the iteration valid when a callback changes the list. Membership is checked
    // before the pointer is used, so a listener that was unregistered and destroyed by an earlier
    // callback is not touched.
    for (auto* listener : snapshot)
        if (std::find (s.listeners.begin(), s.listeners.end(), listener) != s.listeners.end())
            listener->themeChanged();
}

void addListener (Listener* listener)
{
    auto& list = state().listeners;
    // Null and repeated registrations are ignored, so a listener is called once per change and a
    // single removal is enough. The list does not own its listeners; they must unregister before
    // they are destroyed.
    if (listener != nullptr && std::find (list.begin(), list.end(), listener) == list.end())
        list.push_back (listener);
}

void removeListener (Listener* listener)
{
    auto& list = state().listeners;
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}

// Makes the next use read the settings again. Registered listeners stay registered and are not
// told, and the parsed presets are kept.
void resetForTests()
{
    auto& s = state();
    s.initialised = false;
    s.savedChoice = false;
    s.current = obsidian;
}
}
