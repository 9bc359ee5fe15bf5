// The look and feel's palette, its embedded typefaces, installing it as the
// desktop's default, and the two text functions.
#include <gtest/gtest.h>
#include "ui/ModernLookAndFeel.h"
#include "core/compat/FontOptions.h"
#include "ColourPrinting.h"
#include <cwctype>
#include <memory>

namespace
{
// The literals hold UTF-8 bytes, which juce::String's plain char constructor does not decode, so
// both inputs and expected texts go through here. The pointer must not be null: the tables below
// that use null as a marker test for it first.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (LookAndFeelText, ToUpperUnicode)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        { "đường phố", "ĐƯỜNG PHỐ" },
        { "hát karaoke đêm nay", "HÁT KARAOKE ĐÊM NAY" },
        { "ơi ư ỹ", "ƠI Ư Ỹ" },
        { "giọng hát", "GIỌNG HÁT" },
        { "ă ĩ ũ ạ ặ ệ ộ ự ỵ", "Ă Ĩ Ũ Ạ Ặ Ệ Ộ Ự Ỵ" },
        { "çñøþ", "ÇÑØÞ" },
        { "ÿ ÷ ß", "ÿ ÷ ß" },                          // no capital in Latin-1, or not a letter
        { "αβγ жук ā", "αβγ жук ā" },                 // outside the handled letters
        { "Take 12 - ĐÃ LƯU", "TAKE 12 - ĐÃ LƯU" },   // capitals, digits, punctuation kept
        { "", "" },
        { "🎤 mic", "🎤 MIC" },
    };
    for (auto& c : cases)
        EXPECT_EQ (ModernLookAndFeel::toUpperUnicode (utf8 (c.in)), utf8 (c.out)) << c.in;

    // The result is dropped on purpose. juce::String copies share one buffer, so upper-casing in
    // place instead of in a new string would show up here as a changed input.
    auto input = utf8 ("đêm");
    ModernLookAndFeel::toUpperUnicode (input);
    EXPECT_EQ (input, utf8 ("đêm"));
}

TEST (LookAndFeelText, ToUpperUnicodeCoversEveryVietnameseLetter)
{
    // The whole lower-case Vietnamese alphabet, precomposed, each vowel with its five tones.
    const auto letters = utf8 ("aàáảãạăằắẳẵặâầấẩẫậbcdđeèéẻẽẹêềếểễệghiìíỉĩịklmnoòóỏõọôồốổỗộơờớởỡợpqrstuùúủũụưừứửữựvxyỳýỷỹỵ");
    // 12 vowels (a ă â e ê i o ô ơ u ư y) in 6 forms each make 72, plus 17 consonants is 89. A
    // letter stored as base plus combining mark would count more than once and fail here.
    ASSERT_EQ (letters.length(), 89);
    const auto upper = ModernLookAndFeel::toUpperUnicode (letters);
    // Fatal, because the loop below reads both strings at the same index.
    ASSERT_EQ (upper.length(), letters.length());
    // std::towupper answers by the process's current LC_CTYPE locale, so this comparison relies on
    // a locale that knows these letters. The table in ToUpperUnicode does not depend on it.
    for (int i = 0; i < letters.length(); ++i)
        EXPECT_EQ ((wint_t) upper[i], std::towupper ((wint_t) letters[i]))
            << "U+" << juce::String::toHexString ((int) letters[i]);
}

TEST (LookAndFeelText, SplitMenuText)
{
    // A null title or description means that splitMenuText must leave that argument alone; an
    // empty string means that it must write an empty one. The two differ from the result: "Title
    // []" returns false and still hands back "Title".
    struct Case { const char* text; bool result; const char* title; const char* description; };
    // The split is at the "[" that balances the final "]", not at the nearest or the first one. In
    // "[4] All files [Everything in [3] plus the raw mic]" the pair around 3 cancels out, so the
    // match is the "[" before "Everything". True needs both parts to be non-empty after trimming.
    const Case cases[] = {
        { "Load a saved state... [Restore settings from a file]", true, "Load a saved state...", "Restore settings from a file" },
        { "Xuất [  Lưu bản thu  ]", true, "Xuất", "Lưu bản thu" },
        { "A [first] B [second]", true, "A [first] B", "second" },          // splits at the "[" of the closing "]"
        { "[4] All files [Everything in [3] plus the raw mic]", true, "[4] All files", "Everything in [3] plus the raw mic" },
        { "Takes [x [y] z]]", false, nullptr, nullptr },                    // the closing "]" opened by none
        { "Title[x]", true, "Title", "x" },
        { "Plain text", false, nullptr, nullptr },
        { "", false, nullptr, nullptr },
        { "Title [desc] more words", false, nullptr, nullptr },          // does not end with "]"
        { "Title [", false, nullptr, nullptr },
        { "Title ]", false, nullptr, nullptr },                          // no "["
        { "[Only a description]", false, "", "Only a description" },
        { "   [Only a description]", false, "", "Only a description" },
        { "Title []", false, "Title", "" },
        { "Title [   ]", false, "Title", "" },
        { "]", false, nullptr, nullptr },
        { "[]", false, "", "" },
    };
    for (auto& c : cases)
    {
        // Set afresh for each case, so that a text left over from the case before cannot pass for
        // one written now, and an untouched argument can be told from an emptied one.
        juce::String title = "(untouched)", description = "(untouched)";
        EXPECT_EQ (ModernLookAndFeel::splitMenuText (utf8 (c.text), title, description), c.result) << c.text;
        EXPECT_EQ (title, c.title != nullptr ? utf8 (c.title) : juce::String ("(untouched)")) << c.text;
        EXPECT_EQ (description, c.description != nullptr ? utf8 (c.description) : juce::String ("(untouched)")) << c.text;
    }
}

TEST (LookAndFeelPalette, SetPaletteFillsTheColourIds)
{
    ModernLookAndFeel laf;
    // A new instance already holds the dark factory palette, before any call to setPalette.
    EXPECT_TRUE (laf.getPalette() == theme::factoryPalette (true));

    // A palette whose tokens are all different, so a wrong source token shows.
    auto distinct = [] (bool dark)
    {
        auto p = theme::factoryPalette (dark);
        // Token number n becomes red n, green 2n and blue 3n: the first is 0xff102030 and the
        // thirteenth, with n = 0x1c, is 0xff1c3854. No channel overflows into the next, so all
        // thirteen stay distinct and opaque.
        juce::uint32 n = 0x10;
        for (auto* c : { &p.sectionBg, &p.comboBg, &p.popupBg, &p.comboBorder, &p.textPrimary, &p.textSecondary,
                         &p.textMuted, &p.accentBlue, &p.accentCyan, &p.onAccent, &p.cardBgBottom, &p.cardBorder,
                         &p.tooltipBg })
            *c = juce::Colour (0xff000000 | (n++ * 0x010203));
        return p;
    };

    // The numbered tokens have the same values in both passes. What changes in the table is the
    // alpha of the highlighted menu row: 0x1a when light, 0x47 when dark.
    for (bool dark : { false, true })
    {
        const auto p = distinct (dark);
        laf.setPalette (p);
        EXPECT_TRUE (laf.getPalette() == p);

        // These two are fixed colours that must not follow the palette.
        const auto white = juce::Colours::white, none = juce::Colours::transparentBlack;
        const std::pair<int, juce::Colour> expected[] = {
            { juce::ComboBox::backgroundColourId, p.comboBg },
            { juce::ComboBox::outlineColourId, p.comboBorder },
            { juce::ComboBox::textColourId, p.textPrimary },
            { juce::ComboBox::arrowColourId, p.textSecondary },
            { juce::ComboBox::focusedOutlineColourId, p.accentBlue },
            { juce::PopupMenu::backgroundColourId, p.popupBg.withAlpha ((juce::uint8) 0xfc) },
            { juce::PopupMenu::textColourId, p.textPrimary },
            { juce::PopupMenu::headerTextColourId, p.textMuted },
            { juce::PopupMenu::highlightedBackgroundColourId, p.accentBlue.withAlpha ((juce::uint8) (dark ? 0x47 : 0x1a)) },
            { juce::PopupMenu::highlightedTextColourId, p.textPrimary },
            { juce::TextButton::buttonColourId, p.comboBg },
            { juce::TextButton::buttonOnColourId, p.accentBlue },
            { juce::TextButton::textColourOffId, p.textPrimary },
            { juce::TextButton::textColourOnId, p.onAccent },
            { juce::ToggleButton::textColourId, p.textPrimary },
            { juce::ToggleButton::tickColourId, white },
            { juce::ToggleButton::tickDisabledColourId, p.comboBorder },
            { juce::ListBox::backgroundColourId, p.cardBgBottom },
            { juce::ListBox::outlineColourId, p.cardBorder },
            { juce::ListBox::textColourId, p.textPrimary },
            { juce::ScrollBar::thumbColourId, p.textMuted.withAlpha ((juce::uint8) 0x73) },
            { juce::ScrollBar::trackColourId, none },
            { juce::TooltipWindow::backgroundColourId, p.tooltipBg },
            { juce::TooltipWindow::textColourId, white },
            { juce::TooltipWindow::outlineColourId, none },
            { juce::Label::textColourId, p.textPrimary },
            { juce::ResizableWindow::backgroundColourId, p.sectionBg },
            { juce::DocumentWindow::textColourId, p.textPrimary },
            { juce::Slider::rotarySliderFillColourId, p.accentCyan },
            // Left to the base class, derived from the scheme.
            { juce::TextEditor::backgroundColourId, p.comboBg },
            { juce::TextEditor::outlineColourId, p.comboBorder },
        };
        for (auto& [id, colour] : expected)
            EXPECT_EQ (laf.findColour (id), colour) << (dark ? "dark" : "light") << " id 0x" << std::hex << id;

        using UI = juce::LookAndFeel_V4::ColourScheme;
        // The scheme is checked apart from the colour ids because the two can disagree: its menu
        // background is the opaque popupBg, while the popup menu's own id carries alpha 0xfc.
        auto& scheme = laf.getCurrentColourScheme();
        EXPECT_EQ (scheme.getUIColour (UI::windowBackground), p.sectionBg);
        EXPECT_EQ (scheme.getUIColour (UI::menuBackground), p.popupBg);
        EXPECT_EQ (scheme.getUIColour (UI::highlightedText), white);
        EXPECT_EQ (scheme.getUIColour (UI::highlightedFill), p.accentBlue);
    }
}

namespace
{
// Names the typeface a font really resolves to, not the one it asked for. JUCE resolves it through
// the default look and feel, so the answer depends on which instance is installed at the time of
// the call.
juce::String faceOf (const juce::Font& font)
{
    auto face = font.getTypefacePtr();
    return face == nullptr ? juce::String ("(none)") : face->getName() + " / " + face->getStyle();
}
}

TEST (LookAndFeelTypefaces, DefaultFontsUseTheEmbeddedTypefaces)
{
    ModernLookAndFeel laf;
    ModernLookAndFeel::install (laf);

    EXPECT_EQ (faceOf (juce::Font (14.0f)), "Be Vietnam Pro / Medium");
    // Italic has no face of its own here: it gets the upright one of the same weight, as does bold
    // italic below.
    EXPECT_EQ (faceOf (juce::Font (14.0f, juce::Font::italic)), "Be Vietnam Pro / Medium");
    EXPECT_EQ (faceOf (juce::Font (14.0f, juce::Font::bold)), "Be Vietnam Pro / SemiBold");
    EXPECT_EQ (faceOf (juce::Font (14.0f, juce::Font::bold | juce::Font::italic)), "Be Vietnam Pro / SemiBold");
    EXPECT_EQ (faceOf (juce::FontOptions (13.0f).withStyle ("Bold")), "Be Vietnam Pro / SemiBold");
    EXPECT_EQ (faceOf (juce::FontOptions (13.0f, juce::Font::plain)), "Be Vietnam Pro / Medium");
    // A chosen family is left to the system.
    EXPECT_FALSE (faceOf (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain)).startsWith ("Be Vietnam Pro"));
    EXPECT_FALSE (faceOf (juce::FontOptions ("DejaVu Sans", 14.0f, juce::Font::bold)).startsWith ("Be Vietnam Pro"));

    // The typefaces are made once and shared by every instance.
    ModernLookAndFeel other;
    // Compares addresses, not names: equal names could still be two loaded copies. The second
    // instance is never installed, so sharing does not depend on that.
    EXPECT_EQ (other.getTypefaceForFont (juce::Font (12.0f)).get(), laf.getTypefaceForFont (juce::Font (12.0f)).get());

    // The list of live instances is static and outlives this test; the install test below expects
    // to start with it empty.
    ModernLookAndFeel::uninstall (laf);
}

TEST (LookAndFeelInstall, DefaultIsTheLastLiveInstance)
{
    auto isDefault = [] (const juce::LookAndFeel& laf) { return &juce::LookAndFeel::getDefaultLookAndFeel() == &laf; };
    ModernLookAndFeel a, b;

    ModernLookAndFeel::install (a);
    ModernLookAndFeel::install (b);
    // Installing the same instance twice must not list it twice. Otherwise the single uninstall
    // below would leave b as the default.
    ModernLookAndFeel::install (b);
    EXPECT_EQ (ModernLookAndFeel::liveInstances, (juce::Array<ModernLookAndFeel*> { &a, &b }));
    EXPECT_TRUE (isDefault (b));

    ModernLookAndFeel::uninstall (b);
    EXPECT_TRUE (isDefault (a));

    // Removing the only live instance leaves JUCE's own default.
    ModernLookAndFeel::uninstall (a);
    EXPECT_TRUE (ModernLookAndFeel::liveInstances.isEmpty());
    EXPECT_FALSE (isDefault (a) || isDefault (b));

    // An instance destroyed while installed takes itself out, so no dangling default remains.
    {
        // Held by pointer so that it can be destroyed at a chosen moment, while it is the default
        // and a is still installed beneath it.
        auto c = std::make_unique<ModernLookAndFeel>();
        ModernLookAndFeel::install (a);
        ModernLookAndFeel::install (*c);
        c.reset();
    }
    EXPECT_EQ (ModernLookAndFeel::liveInstances, juce::Array<ModernLookAndFeel*> { &a });
    EXPECT_TRUE (isDefault (a));
    ModernLookAndFeel::uninstall (a);
}
