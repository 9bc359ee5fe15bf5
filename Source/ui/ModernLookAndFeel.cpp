/*
 * Supplies JUCE with the application's colours, typefaces and text measuring. A palette is copied
 * in and spread over JUCE's colour ids, while fonts made without a family are answered with one of
 * two embedded faces, loaded on first use and shared process-wide. Installing and uninstalling
 * maintain the list of live instances and set the desktop's default look and feel, and the
 * destructor takes out an instance that is still listed. The text helpers are static and need no
 * instance; the string width helper measures in the studio font, so its results fit labels painted
 * in that font.
 */
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "BinaryData.h"
#include "ui/ModernLookAndFeelDrawing.h"
#include <vector>

juce::Array<ModernLookAndFeel*> ModernLookAndFeel::liveInstances;

ModernLookAndFeel::ModernLookAndFeel()
{
    setPalette (theme::factoryPalette (true));
}

ModernLookAndFeel::~ModernLookAndFeel()
{
    // An instance destroyed while still installed must not stay behind as a dangling
    // entry that a later uninstall would make the default again.
    if (liveInstances.contains (this))
        uninstall (*this);
}

//==============================================================================
void ModernLookAndFeel::setPalette (const StudioThemePalette& newPalette)
{
    palette = newPalette;
    const auto& p = palette;
    const auto white = juce::Colours::white;

    // This must come before the loop below: LookAndFeel_V4 resets its colour ids from the scheme
    // and would overwrite the application's own values. The nine colours go by position: window,
    // widget and menu background, outline, default text, default fill, highlighted text,
    // highlighted fill, menu text.
    setColourScheme ({ p.sectionBg, p.comboBg, p.popupBg, p.comboBorder, p.textPrimary,
                       p.accentBlue, white, p.accentBlue, p.textPrimary });

    const std::pair<int, juce::Colour> colours[] = {
        { juce::ComboBox::backgroundColourId, p.comboBg },
        { juce::ComboBox::outlineColourId, p.comboBorder },
        { juce::ComboBox::textColourId, p.textPrimary },
        { juce::ComboBox::arrowColourId, p.textSecondary },
        { juce::ComboBox::focusedOutlineColourId, p.accentBlue },
        { juce::PopupMenu::backgroundColourId, p.popupBg.withAlpha ((juce::uint8) 0xfc) },
        { juce::PopupMenu::textColourId, p.textPrimary },
        { juce::PopupMenu::headerTextColourId, p.textMuted },
        { juce::PopupMenu::highlightedBackgroundColourId, p.accentBlue.withAlpha ((juce::uint8) (p.dark ? 0x47 : 0x1a)) },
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
        { juce::ScrollBar::trackColourId, juce::Colours::transparentBlack },
        { juce::TooltipWindow::backgroundColourId, p.tooltipBg },
        { juce::TooltipWindow::textColourId, white },
        { juce::TooltipWindow::outlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, p.textPrimary },
        { juce::ResizableWindow::backgroundColourId, p.sectionBg },
        { juce::DocumentWindow::textColourId, p.textPrimary },
        { juce::Slider::rotarySliderFillColourId, p.accentCyan },
    };
    for (auto& [id, colour] : colours)
        setColour (id, colour);
}

//==============================================================================
namespace
{
// The embedded typefaces, made once per process on the first use and shared by every instance.
juce::Typeface::Ptr studioTypeface (bool bold)
{
    struct StudioTypefaces
    {
        juce::Typeface::Ptr medium = juce::Typeface::createSystemTypefaceFor (
            BinaryData::BeVietnamProMedium_ttf, (size_t) BinaryData::BeVietnamProMedium_ttfSize);
        juce::Typeface::Ptr semiBold = juce::Typeface::createSystemTypefaceFor (
            BinaryData::BeVietnamProSemiBold_ttf, (size_t) BinaryData::BeVietnamProSemiBold_ttfSize);
    };
    // Built on the first call, so the font data is parsed once. Either face is null if it cannot
    // be created, and both callers test for that.
    static const StudioTypefaces typefaces;
    return bold ? typefaces.semiBold : typefaces.medium;
}
}

juce::Typeface::Ptr ModernLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A font made without a family carries JUCE's placeholder name for the default sans serif, not
    // a real family name.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        // Matches "Bold" and "Bold Italic" but not "SemiBold", which has no separate word "Bold"
        // and gets the medium face.
        const bool bold = font.getTypefaceStyle().containsWholeWordIgnoreCase ("Bold");
        if (auto face = studioTypeface (bold))
            return face;
    }
    return juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Font ModernLookAndFeel::studioFont (float height, bool bold)
{
    auto face = studioTypeface (bold);
    juce::Font font = face != nullptr ? juce::Font (face) : juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    // A font built from a typeface starts at JUCE's default height, so the requested one is set
    // here.
    font.setHeight (height);
    return font;
}

int ModernLookAndFeel::textWidth (const juce::String& text, float height, bool bold)
{
    return textWidth (studioFont (height, bold), text);
}

void ModernLookAndFeel::paintCheckBox (juce::Graphics& g, juce::Rectangle<float> box, bool on, const StudioThemePalette& p,
                                       juce::Colour tick)
{
    if (on)
    {
        g.setColour (p.accentCyan);
        g.fillRoundedRectangle (box, 4.0f);
        // Running half a pixel inside the box keeps the 1 px line from spilling over its edge.
        g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
        StudioIcons::draw (g, StudioIcons::check, box.reduced (3.0f), tick, 2.4f);
    }
    else
    {
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (box, 4.0f);
        g.setColour (p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    }
}

int ModernLookAndFeel::textWidth (const juce::Font& font, const juce::String& text)
{
    return lafdraw::textWidth (font, text);
}

//==============================================================================
void ModernLookAndFeel::install (ModernLookAndFeel& instance)
{
    liveInstances.addIfNotAlreadyThere (&instance);
    juce::LookAndFeel::setDefaultLookAndFeel (&instance);
    juce::Typeface::clearTypefaceCache();
}

void ModernLookAndFeel::uninstall (ModernLookAndFeel& instance)
{
    liveInstances.removeAllInstancesOf (&instance);
    // The removal comes first, so the departing instance cannot be chosen again. With A and B
    // listed, removing B makes A the default; removing A as well passes null, and JUCE falls back
    // to its own look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel (liveInstances.isEmpty() ? nullptr : liveInstances.getLast());
}

//==============================================================================
juce::String ModernLookAndFeel::toUpperUnicode (const juce::String& text)
{
    auto upper = [] (juce::juce_wchar c) -> juce::juce_wchar
    {
        if (c >= 0x61 && c <= 0x7a)                     // a-z
            return c - 0x20;
        // The range stops before 0xff, whose capital does not lie 0x20 below it.
        if (c >= 0xe0 && c <= 0xfe && c != 0xf7)        // à-þ, not the division sign
            return c - 0x20;
        // Capitals have even codes here and the small letter follows: 0x1ea1 becomes 0x1ea0, while
        // an even code passes through unchanged.
        if (c >= 0x1ea1 && c <= 0x1ef9 && (c & 1) != 0) // Vietnamese letters with tone marks, ạ-ỹ
            return c - 1;
        // These capitals also lie one code lower, but parity cannot find them all: 0x1b0 is even
        // and its capital is 0x1af.
        switch (c)
        {
            case 0x103: case 0x111: case 0x129: case 0x169: case 0x1a1: case 0x1b0:   // ă đ ĩ ũ ơ ư
                return c - 1;
            default:
                return c;
        }
    };

    std::vector<juce::juce_wchar> out;
    out.reserve ((size_t) text.length() + 1);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        out.push_back (upper (p.getAndAdvance()));
    // The String constructor reads up to a zero; for an empty text this is the sole element and
    // the result is empty.
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (out.data()));
}

bool ModernLookAndFeel::splitMenuText (const juce::String& text, juce::String& title, juce::String& description)
{
    if (text.isEmpty() || text.getLastCharacter() != ']')
        return false;

    // The "[" that opens the closing bracket, brackets inside counted in pairs.
    int open = -1;
    int depth = 0;
    // Scanning "Title [a [b] c]" from the right, depth goes 1, 2, 1, 0, so the first "[" is the
    // one found and the description is "a [b] c".
    for (int i = text.length() - 1; i >= 0 && open < 0; --i)
    {
        if (text[i] == ']')
            ++depth;
        else if (text[i] == '[' && --depth == 0)
            open = i;
    }
    if (open < 0)
        return false;

    // This still holds the closing bracket, so "Title []" leaves a length of 1 and an empty
    // description.
    const auto afterBracket = text.substring (open + 1);
    description = afterBracket.length() < 2 ? juce::String() : afterBracket.dropLastCharacters (1).trim();
    title = text.substring (0, open).trimEnd();
    return title.isNotEmpty() && description.isNotEmpty();
}
