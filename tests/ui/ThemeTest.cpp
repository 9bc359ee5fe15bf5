// Colour themes: the shipped presets, reading preset files (derived colours, contrast,
// broken or missing values), and the saved choice with its listeners.
#include <gtest/gtest.h>
#include "ui/Theme.h"
#include "core/SharedSettings.h"
#include "support/TestHome.h"
#include "ColourPrinting.h"
#include <functional>

namespace
{
using Token = juce::Colour StudioThemePalette::*;

// Takes 0xAARRGGBB, so an opaque colour needs the leading ff: the text "#101010" in a preset
// corresponds to 0xff101010 here.
juce::Colour argb (juce::uint32 value) { return juce::Colour (value); }

// Wraps one preset object in a whole file's JSON. The parser appends whichever built-in themes the
// list lacks, so callers take front() to get their own preset. That works only with a known key:
// an unknown one is dropped, and front() would then be a built-in theme.
std::vector<theme::Preset> parseOne (const juce::String& presetJson)
{
    return theme::parsePresets ("{ \"presets\": [ " + presetJson + " ] }");
}
}

TEST (ThemePresets, ShippedListHoldsTheTenThemesInFileOrder)
{
    using namespace theme;
    struct Row { ThemeId id; const char* key; const char* name; bool dark; ThemeId pair; };
    // A pair joins a dark theme with a light one but need not be mutual: mint names obsidian,
    // while obsidian names studioLight. The order of the rows matters too, as they are compared by
    // position.
    const Row rows[] = {
        { obsidian, "obsidian", "Dark Studio", true, studioLight },
        { studioLight, "studio_light", "Light Studio", false, obsidian },
        { sakura, "sakura", "Pastel Pink", false, roseNoir },
        { roseNoir, "rose_noir", "Rose Night", true, sakura },
        { lavender, "lavender", "Lavender", false, neon },
        { peach, "peach", "Peach", false, gold },
        { mint, "mint", "Mint", false, obsidian },
        { neon, "neon", "Neon Night", true, lavender },
        { gold, "gold", "Royal Gold", true, peach },
        { highContrast, "high_contrast", "High Contrast", true, studioLight },
    };

    auto ids = all();
    ASSERT_EQ (ids.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto& row = rows[i];
        EXPECT_EQ (ids[i], row.id) << "position " << i;
        const auto& preset = presetFor (row.id);
        EXPECT_EQ (preset.id, row.id);
        EXPECT_EQ (preset.key, row.key);
        EXPECT_EQ (preset.name, row.name);
        EXPECT_EQ (preset.palette.dark, row.dark) << row.key;
        EXPECT_EQ (preset.pair, row.pair) << row.key;
        EXPECT_EQ (idForKey (row.key), row.id);
    }
    // Keys match exactly: another case, a trailing blank or an empty text finds no theme.
    EXPECT_FALSE (idForKey ("Obsidian").has_value());
    EXPECT_FALSE (idForKey ("obsidian ").has_value());
    EXPECT_FALSE (idForKey ("").has_value());
}

TEST (ThemePresets, DarkStudioIsExactlyTheDarkBase)
{
    EXPECT_TRUE (theme::presetFor (theme::obsidian).palette == theme::factoryPalette (true));

    // The comparison above would still hold if the preset and the base were wrong in the same way,
    // so a few colours of both bases are pinned to literal values.
    auto dark = theme::factoryPalette (true), light = theme::factoryPalette (false);
    EXPECT_TRUE (dark.dark);
    EXPECT_FALSE (light.dark);
    EXPECT_EQ (dark.windowBgTop, argb (0xff111723));
    EXPECT_EQ (light.cardHighlight, argb (0x88ffffff));   // eight digits keep their alpha
    EXPECT_EQ (dark.cardHighlight, argb (0x12ffffff));
    EXPECT_EQ (light.catEcho, argb (0xff558b0e));
    EXPECT_EQ (dark.hue.gold, argb (0xfffbbf24));
    EXPECT_EQ (light.hue.teal, argb (0xff2dd4bf));
}

TEST (ThemePresets, ShippedThemesGetTheirOwnAndDerivedColours)
{
    using namespace theme;
    const auto white = argb (0xffffffff);
    // The member pointer picks the colour to check; the token text serves only to name it when a
    // check fails.
    struct Row { ThemeId id; const char* token; Token member; juce::Colour expected; };
    const Row rows[] = {
        // Light Studio gives only family colours; the rest is derived from the light base.
        { studioLight, "knobBodyBottom", &StudioThemePalette::knobBodyBottom, argb (0xffe2e8f2) },
        { studioLight, "controlHover", &StudioThemePalette::controlHover, argb (0xfff1f5fb) },
        { studioLight, "popupBg", &StudioThemePalette::popupBg, white },
        { studioLight, "inputBg", &StudioThemePalette::inputBg, white },
        { studioLight, "catMusic", &StudioThemePalette::catMusic, argb (0xff036eae) },
        { studioLight, "catFx", &StudioThemePalette::catFx, argb (0xff1d95b0) },
        { studioLight, "sidebarTextActive", &StudioThemePalette::sidebarTextActive, white },
        // White on #FFD400 is about 1.43: too faint, so the dark ink is used.
        { highContrast, "sidebarTextActive", &StudioThemePalette::sidebarTextActive, argb (0xff0f172a) },
        { sakura, "sidebarTextActive", &StudioThemePalette::sidebarTextActive, white },
        // High Contrast gives these four itself, so their rules do not apply.
        { highContrast, "accentText", &StudioThemePalette::accentText, argb (0xffffd400) },
        { highContrast, "knobBodyTop", &StudioThemePalette::knobBodyTop, argb (0xff3a3a3a) },
        { highContrast, "knobBodyBottom", &StudioThemePalette::knobBodyBottom, argb (0xff0a0a0a) },
        { highContrast, "knobBorder", &StudioThemePalette::knobBorder, argb (0xff8a8a8a) },
        { highContrast, "sectionBorder", &StudioThemePalette::sectionBorder, white },
        { roseNoir, "popupBorder", &StudioThemePalette::popupBorder, argb (0xff3a2232) },
        { neon, "keyWhite", &StudioThemePalette::keyWhite, argb (0xff1e1738) },
        { mint, "wellBg", &StudioThemePalette::wellBg, argb (0xffc9ebdd) },
        { gold, "keyBlack", &StudioThemePalette::keyBlack, argb (0xff0e0c08) },
    };
    for (auto& row : rows)
        EXPECT_EQ (presetFor (row.id).palette.*row.member, row.expected)
            << presetFor (row.id).key << " " << row.token;

    // Hues follow the family colours; the three greens are never given.
    const auto& lavenderHues = presetFor (lavender).palette.hue;
    EXPECT_EQ (lavenderHues.sky, argb (0xff2352ad));
    EXPECT_EQ (lavenderHues.rose, argb (0xffb40290));
    EXPECT_EQ (lavenderHues.emerald, argb (0xff10b981));
    EXPECT_EQ (lavenderHues.mintLight, argb (0xff6ee7b7));
}

// Both bases get the same source colours, so where the dark and light columns of the table differ,
// the base alone is the cause: a different rule, not different input.
TEST (ThemeParsing, DerivationRulesFollowTheBase)
{
    // Every source colour distinct, so a rule that reads the wrong token shows.
    const juce::String sources = R"("windowBgBottom": "#101010", "sectionBg": "#202020", "sectionBorder": "#303030",
        "cardBgTop": "#404040", "cardBgBottom": "#505050", "cardBorder": "#606060", "textPrimary": "#E0E0E0",
        "textSecondary": "#A0A0A0", "textMuted": "#808080", "accentBlue": "#0000C0", "accentCyan": "#00C0C0",
        "knobTrack": "#707070", "comboBg": "#282828", "sidebarActiveBg2": "#FFD400")";

    // "base" selects the rules, not the key. The keys merely have to be ones the parser knows, and
    // neither is a built-in theme.
    auto dark = parseOne (R"({ "key": "neon", "base": "dark", "colours": { )" + sources + " } }").front().palette;
    auto light = parseOne (R"({ "key": "peach", "base": "light", "colours": { )" + sources + " } }").front().palette;

    const auto white = juce::Colours::white;
    const auto ink = argb (0xff0f172a);
    // These repeat the colours of the JSON text above with full alpha. A colour changed there must
    // be changed here as well, and must stay different from the others.
    const juce::Colour wb = argb (0xff101010), sb = argb (0xff202020), sbo = argb (0xff303030), ct = argb (0xff404040),
                       cb = argb (0xff505050), cbo = argb (0xff606060), tp = argb (0xffe0e0e0), ts = argb (0xffa0a0a0),
                       tm = argb (0xff808080), ab = argb (0xff0000c0), ac = argb (0xff00c0c0), kt = argb (0xff707070),
                       cbg = argb (0xff282828);

    struct Row { const char* token; Token member; juce::Colour darkValue, lightValue; };
    // Mixed colours are computed with JUCE's own brighter, darker and interpolatedWith, so
    // rounding agrees with a rule that uses the same calls. For example, the dark popupBg lies
    // halfway between #202020 and #282828, about #242424. Some rules build on a derived token:
    // keyWhiteOn tints the new keyWhite towards accentBlue, by 35% on dark and 18% on light.
    const Row rows[] = {
        { "sidebarText", &StudioThemePalette::sidebarText, ts, ts },
        { "sidebarTextActive", &StudioThemePalette::sidebarTextActive, ink, ink },
        { "knobBodyTop", &StudioThemePalette::knobBodyTop, sbo, white },
        { "knobBodyBottom", &StudioThemePalette::knobBodyBottom, wb, wb },
        { "comboBorder", &StudioThemePalette::comboBorder, cbo.brighter (0.12f), kt },
        { "knobBorder", &StudioThemePalette::knobBorder, cbo.brighter (0.12f), kt },   // reads the derived comboBorder
        { "meterOff", &StudioThemePalette::meterOff, kt, wb },
        { "controlHover", &StudioThemePalette::controlHover, cbg.interpolatedWith (tp, 0.06f), cb },
        { "popupBg", &StudioThemePalette::popupBg, sb.interpolatedWith (cbg, 0.5f), white },
        { "popupBorder", &StudioThemePalette::popupBorder, sbo, sbo },
        { "tooltipBg", &StudioThemePalette::tooltipBg, cbg.interpolatedWith (tp, 0.08f), tp },
        { "inputBg", &StudioThemePalette::inputBg, wb, white },
        { "raisedTop", &StudioThemePalette::raisedTop, ct, white },
        { "raisedBottom", &StudioThemePalette::raisedBottom, wb.interpolatedWith (cb, 0.5f), cb },
        { "insetBg", &StudioThemePalette::insetBg, wb.darker (0.3f), kt },
        { "insetBorder", &StudioThemePalette::insetBorder, cbo, tm.interpolatedWith (sb, 0.35f) },
        { "wellBg", &StudioThemePalette::wellBg, ct, kt },
        { "accentText", &StudioThemePalette::accentText, ac, ab },
        { "keyWhite", &StudioThemePalette::keyWhite, cbg, white },
        { "keyWhiteOn", &StudioThemePalette::keyWhiteOn, cbg.interpolatedWith (ab, 0.35f), white.interpolatedWith (ab, 0.18f) },
        { "keyBlack", &StudioThemePalette::keyBlack, wb, ts },
    };
    for (auto& row : rows)
    {
        EXPECT_EQ (dark.*row.member, row.darkValue) << "dark " << row.token;
        EXPECT_EQ (light.*row.member, row.lightValue) << "light " << row.token;
    }

    // A token the preset gives is never replaced by its rule, and later rules read it.
    auto given = parseOne (R"({ "key": "gold", "base": "dark",
        "colours": { "comboBorder": "#123456", "keyWhite": "#FFFFFF", "sidebarActiveBg2": "#1D4ED8" } })").front().palette;
    EXPECT_EQ (given.comboBorder, argb (0xff123456));
    // knobBorder is not given, so its rule still runs and copies comboBorder. It must see the
    // given #123456, not the brightened cardBorder that comboBorder would otherwise have received.
    EXPECT_EQ (given.knobBorder, argb (0xff123456));
    EXPECT_EQ (given.keyWhite, white);
    // Starts from the given white instead of comboBg. accentBlue is not in this preset, so its
    // value is taken from the parsed palette.
    EXPECT_EQ (given.keyWhiteOn, white.interpolatedWith (given.accentBlue, 0.35f));
    // White on #1D4ED8 has a contrast of about 6.7, enough to keep white, unlike the #FFD400 used
    // for the two palettes above.
    EXPECT_EQ (given.sidebarTextActive, white);
}

TEST (ThemeParsing, PresetWithoutColoursKeepsItsBaseExactly)
{
    // Without a "colours" member no derivation runs at all, so even tokens that have a rule keep
    // the value of the base.
    auto bare = parseOne (R"({ "key": "peach", "base": "light", "pair": "gold" })").front();
    EXPECT_TRUE (bare.palette == theme::factoryPalette (false));

    // An empty "colours" object already brings the derivation: the light base's
    // knobBodyBottom (#E2E8F0) becomes its windowBgBottom (#E2E8F2).
    auto empty = parseOne (R"({ "key": "peach", "base": "light", "colours": {} })").front();
    EXPECT_EQ (empty.palette.knobBodyBottom, argb (0xffe2e8f2));
}

TEST (ThemeParsing, ColourTexts)
{
    struct Case { const char* text; std::optional<juce::uint32> expected; };
    // Six digits get full alpha, eight are read as AARRGGBB. One "#" is optional and blanks around
    // the text are ignored, but not blanks inside it. "#00000000" is a valid, fully transparent
    // colour, which is why failure is an empty optional and not a colour value.
    const Case cases[] = {
        { "#112233", 0xff112233 },
        { "#80112233", 0x80112233 },
        { "#00000000", 0x00000000 },
        { "#abcdef", 0xffabcdef },
        { "  #ABCDEF ", 0xffabcdef },
        { "112233", 0xff112233 },
        { "", std::nullopt },
        { "#", std::nullopt },
        { "#12345", std::nullopt },
        { "#1234567", std::nullopt },
        { "#1122334455", std::nullopt },
        { "#GG0000", std::nullopt },
        { "#11 2233", std::nullopt },
        { "red", std::nullopt },
        { "##112233", std::nullopt },
    };
    for (auto& c : cases)
    {
        auto colour = theme::parseColour (c.text);
        // Stops the test on a mismatch, so that the expected value below is read only when there
        // is one.
        ASSERT_EQ (colour.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
        if (colour)
        {
            EXPECT_EQ (colour->getARGB(), *c.expected) << "\"" << c.text << "\"";
        }
    }
}

TEST (ThemeParsing, MalformedColoursAreTreatedAsMissing)
{
    // A broken value must not turn into an invisible colour: the token keeps its base
    // value, or gets its derived one when a rule covers it.
    auto preset = parseOne (R"({ "key": "rose_noir", "base": "dark", "colours": {
        "textPrimary": "", "accentBlue": "#GG0000", "sectionBg": 42, "comboBg": null, "knobTrack": "#12345",
        "comboBorder": "oops", "cardBorder": "#606060", "noSuchToken": "#FF0000", "accentCyan": "#80112233",
        "hue.pink": [ "#FF0000" ], "hue.sky": "#0A0B0C" } })").front().palette;
    const auto base = theme::factoryPalette (true);

    // These tokens have no derivation rule, so a broken text, a number or null leaves them at the
    // value of the dark base.
    EXPECT_EQ (preset.textPrimary, base.textPrimary);
    EXPECT_EQ (preset.accentBlue, base.accentBlue);
    EXPECT_EQ (preset.sectionBg, base.sectionBg);
    EXPECT_EQ (preset.comboBg, base.comboBg);
    EXPECT_EQ (preset.knobTrack, base.knobTrack);
    EXPECT_EQ (preset.hue.pink, base.hue.pink);
    // "oops" counts as not given, so the dark rule runs and brightens the cardBorder of this
    // preset, #606060. A broken value therefore doesn't block derivation.
    EXPECT_EQ (preset.comboBorder, argb (0xff606060).brighter (0.12f));
    EXPECT_EQ (preset.accentCyan, argb (0x80112233));
    // Not in the preset: the dark rule copies accentCyan, and its half-transparent alpha of 0x80
    // comes along.
    EXPECT_EQ (preset.accentText, argb (0x80112233));
    // The "hue." prefix reaches the colours of the nested hue member, and lower and upper case
    // digits read alike.
    EXPECT_EQ (preset.hue.sky, argb (0xff0a0b0c));
}

TEST (ThemeParsing, BrokenFilesFallBackToTheTwoBuiltInThemes)
{
    // Three kinds of failure end the same way: text that is no complete JSON, JSON of the wrong
    // shape, and a list in which no entry is usable. In the last kind "Obsidian" fails for its
    // capital letter, and the entry with just a name fails because only the key identifies a
    // theme.
    const char* texts[] = {
        "", "not json", "{}", "[1, 2]", R"({ "presets": 5 })", R"({ "presets": { "key": "mint" } })",
        R"({ "presets": [ 7, null, "mint", { "key": "Obsidian" }, { "name": "Mint" } ] })",
        R"({ "presets": [ { "key": "mint" )",
    };
    for (auto* text : texts)
    {
        auto list = theme::parsePresets (text);
        // Must stop here when the size is wrong, since indexing a vector past its end is
        // undefined. The dark theme comes first, the light one second.
        ASSERT_EQ (list.size(), 2u) << text;
        EXPECT_EQ (list[0].id, theme::obsidian);
        EXPECT_EQ (list[0].key, "obsidian");
        EXPECT_EQ (list[0].name, "Dark Studio");
        EXPECT_EQ (list[0].pair, theme::studioLight);
        EXPECT_TRUE (list[0].palette == theme::factoryPalette (true));
        EXPECT_EQ (list[1].id, theme::studioLight);
        EXPECT_EQ (list[1].key, "studio_light");
        EXPECT_EQ (list[1].name, "Light Studio");
        EXPECT_EQ (list[1].pair, theme::obsidian);
        EXPECT_TRUE (list[1].palette == theme::factoryPalette (false));
    }
}

TEST (ThemeParsing, UnknownKeysTwinsAndMissingPresets)
{
    using namespace theme;
    auto list = parsePresets (R"({ "presets": [
        { "key": "mint", "name": "Mint", "base": "light", "pair": "nope" },
        { "key": "bogus", "name": "Bogus", "base": "dark" },
        { "key": "neon", "name": "Neon Night", "base": "DARK", "pair": "mint" },
        { "key": "gold", "name": "Royal Gold", "base": "dark" },
        { "key": "studio_light", "name": "Mine", "base": "light", "pair": "gold" } ] })");

    // Five entries come from four kept ones plus one added. "bogus" is dropped, which moves neon
    // up to index 1, and the others keep their file order. studio_light is present, so its own
    // name is kept and only obsidian is appended, at the end.
    ASSERT_EQ (list.size(), 5u);
    EXPECT_EQ (list[0].id, mint);
    EXPECT_EQ (list[0].pair, obsidian);          // unknown twin of a light preset
    EXPECT_EQ (list[1].id, neon);
    EXPECT_FALSE (list[1].palette.dark);         // only "dark" exactly is dark
    EXPECT_EQ (list[1].pair, mint);
    EXPECT_EQ (list[2].id, gold);
    EXPECT_EQ (list[2].pair, studioLight);       // missing twin of a dark preset
    EXPECT_EQ (list[3].name, "Mine");
    EXPECT_EQ (list[4].id, obsidian);            // only the missing built-in is added

    // An id without a preset gets Dark Studio's record.
    EXPECT_EQ (&presetIn (list, sakura), &list[4]);
    // Addresses are compared, not contents: presetIn must return a reference into the list passed
    // to it, so the result is valid only as long as that list is.
    EXPECT_EQ (&presetIn (list, gold), &list[2]);
}

TEST (ThemeParsing, ContrastOfWhiteText)
{
    // The ratio is 1.05 / (relative luminance + 0.05), with white at luminance 1 and black at 0.
    // White on itself gives 1.05 / 1.05 = 1, the lowest possible value, and white on black 1.05 /
    // 0.05 = 21, the highest.
    struct Case { juce::uint32 background; double ratio; };
    for (auto c : { Case { 0xffffd400, 1.43 }, Case { 0xffdb2777, 4.60 }, Case { 0xffffffff, 1.0 }, Case { 0xff000000, 21.0 } })
        EXPECT_NEAR (theme::contrastWithWhite (argb (c.background)), c.ratio, 0.01) << std::hex << c.background;
}

namespace
{
// Notes which theme is current at the moment of each call, which shows that the change is already
// in effect when listeners are told. onChange lets a test add or remove listeners from inside the
// notification; left empty, it is skipped.
struct RecordingListener : theme::Listener
{
    std::function<void()> onChange;
    std::vector<theme::ThemeId> seen;
    void themeChanged() override
    {
        seen.push_back (theme::current());
        if (onChange)
            onChange();
    }
};

// Each test starts with no "theme" key in the shared settings and with the theme state reset,
// which makes obsidian current and leaves no saved choice.
class ThemeSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        storeTheme (nullptr);
        theme::resetForTests();
    }
    void TearDown() override
    {
        // A test may have pointed this at a settings file that is a local variable of its body.
        // Clearing it here, which also happens after a failed assertion, keeps the next test from
        // reaching a destroyed object.
        sharedsettings::appCopy() = nullptr;
        theme::resetForTests();
    }

    // Null removes the key, while "" stores an empty value; the two are separate cases for the
    // reader. The save puts the change on disk before the theme code looks for it.
    static void storeTheme (const char* value)
    {
        auto file = sharedsettings::open();
        file->removeValue ("theme");
        if (value != nullptr)
            file->setValue ("theme", value);
        file->save();
    }
    // Opens the settings anew, so it reports what was stored and not what the theme code has in
    // memory. The marker tells a missing key from an empty value.
    static juce::String storedTheme() { return sharedsettings::open()->getValue ("theme", "(missing)"); }
};
}

TEST_F (ThemeSettings, InitialiseReadsTheSavedChoice)
{
    struct Case { const char* stored; theme::ThemeId expected; bool saved; };
    const Case cases[] = {
        { "neon", theme::neon, true },
        { "high_contrast", theme::highContrast, true },
        { "Neon", theme::obsidian, false },
        { "dark", theme::obsidian, false },
        { "", theme::obsidian, false },
        { nullptr, theme::obsidian, false },
    };
    for (auto& c : cases)
    {
        storeTheme (c.stored);
        // Needed for every case: initialise() reads the file only once until the state is reset,
        // so without this each later case would see the first one's theme.
        theme::resetForTests();
        theme::initialise();
        EXPECT_EQ (theme::current(), c.expected) << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ (theme::hasSavedChoice(), c.saved) << (c.stored ? c.stored : "(missing)");
        EXPECT_EQ (storedTheme(), c.stored ? c.stored : "(missing)");   // an unknown value stays as it was
    }

    // Only the first call reads the file.
    storeTheme ("gold");
    // No reset this time. The last case left obsidian current, so the "gold" just stored must go
    // unnoticed.
    theme::initialise();
    EXPECT_EQ (theme::current(), theme::obsidian);
}

TEST_F (ThemeSettings, SetThemeSavesAndTellsListenersOncePerRealChange)
{
    // Declared before appFile and so destroyed after it: the folder object outlives the settings
    // file placed in it.
    zorvatest::ScratchFolder scratch;
    auto options = juce::PropertiesFile::Options();
    sharedsettings::SettingsFile appFile (scratch.folder.getChildFile ("app.settings"), options);
    // With this set, a theme that is saved must reach both the shared settings and this already
    // open copy. The test reads both after each saving call.
    sharedsettings::appCopy() = &appFile;

    RecordingListener listener;
    theme::addListener (&listener);
    theme::addListener (&listener);   // registered once only

    theme::setTheme (theme::obsidian, true);          // already current: saved, nobody told
    EXPECT_TRUE (listener.seen.empty());
    EXPECT_EQ (storedTheme(), "obsidian");
    EXPECT_EQ (appFile.getValue ("theme"), "obsidian");
    EXPECT_TRUE (theme::hasSavedChoice());

    storeTheme (nullptr);
    // Puts obsidian back as the current theme and forgets the saved choice, but keeps the
    // registered listeners: the next change still reaches this one. The key was removed first so
    // that a wrongly saved "neon" would show.
    theme::resetForTests();
    theme::setTheme (theme::neon, false);              // changed, not saved
    // A single entry also proves that the second addListener call had no effect; a double
    // registration would have recorded neon twice.
    EXPECT_EQ (listener.seen, std::vector<theme::ThemeId> { theme::neon });
    EXPECT_EQ (storedTheme(), "(missing)");
    EXPECT_FALSE (theme::hasSavedChoice());

    theme::setTheme (theme::neon, false);
    EXPECT_EQ (listener.seen.size(), 1u);

    theme::setTheme (theme::gold, true);
    EXPECT_EQ (listener.seen, (std::vector<theme::ThemeId> { theme::neon, theme::gold }));
    EXPECT_EQ (storedTheme(), "gold");
    EXPECT_EQ (appFile.getValue ("theme"), "gold");

    // The listener is a local variable and resetForTests() does not unregister it, so it has to be
    // removed before the test ends.
    theme::removeListener (&listener);
    theme::setTheme (theme::mint, false);
    EXPECT_EQ (listener.seen.size(), 2u);
    EXPECT_EQ (theme::current(), theme::mint);
}

TEST_F (ThemeSettings, ListenersChangedDuringANotification)
{
    std::vector<char> calls;
    RecordingListener a, b, c, d;
    // Changes the list while it is being walked: b, which is next in line, goes away and d joins
    // at the end. c must still get its turn, neither skipped nor called twice.
    a.onChange = [&] { calls.push_back ('a'); theme::removeListener (&b); theme::addListener (&d); };
    b.onChange = [&] { calls.push_back ('b'); };
    c.onChange = [&] { calls.push_back ('c'); };
    d.onChange = [&] { calls.push_back ('d'); };
    for (auto* l : { &a, &b, &c })
        theme::addListener (l);

    theme::setTheme (theme::sakura, false);
    EXPECT_EQ (calls, (std::vector<char> { 'a', 'c' }));   // b removed before its turn, d added during the pass

    calls.clear();
    // The callback of a runs again, but b is already gone and d already registered, so nothing
    // changes. d now takes part, last, as calls follow the order of registration.
    theme::setTheme (theme::peach, false);
    EXPECT_EQ (calls, (std::vector<char> { 'a', 'c', 'd' }));

    // All four are local variables, so no pointer to them may stay registered. b left during the
    // first pass, and removing it once more does nothing.
    for (auto* l : { &a, &b, &c, &d })
        theme::removeListener (l);
}
