/*
 * Turns preset, singer, key and theme data into the names and menu contents that the user sees.
 * The functions keep no state of their own: they build a result from their arguments and the
 * constant preset tables and return it without showing it. The singer, key and theme menus report
 * a choice as an integer id, so the code that shows a menu has to map the id back with the same
 * numbering. ThemeMenuItem paints its own row, using one palette for the pictured theme and
 * another for the menu around it.
 */
#include "presets/PresetMenus.h"
#include "dsp/ParameterTable.h"
#include "presets/StudioPresets.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

// The sign is written apart from the magnitude because integer division would lose it: -1 / 2 is
// 0, yet the result has to be "-0.5". For -5 the magnitude 5 gives 5 / 2 = 2 and a remainder of 1,
// so the text is "-2.5".
juce::String formatToneSteps (int semitones)
{
    if (semitones == 0)
        return "0";
    const int magnitude = std::abs (semitones);
    return juce::String (semitones > 0 ? "+" : "-") + juce::String (magnitude / 2) + (magnitude % 2 != 0 ? ".5" : "");
}

namespace presetui
{
juce::String studioPresetName (int index)
{
    // The folk presets are the tail of the studio index range, so they have to be tested first;
    // the general case below would accept them as well. Their names are UTF-8 text that does not
    // pass through translation. An index outside both tests gives an empty string.
    if (index >= firstFolkPreset && index < numStudioPresets)
        return juce::String::fromUTF8 (kFolkPresetNamesVi[(size_t) (index - firstFolkPreset)]);
    if (index >= 0 && index < numStudioPresets)
        return juce::translate (kStudioPresets[(size_t) index].name);
    return {};
}

juce::String userPresetSummary (const juce::NamedValueSet& values)
{
    // Reads one stored value as a rounded integer. When the id is missing or the number is not
    // finite it returns false and leaves `out` as it was, so callers must test the result before
    // they use the value.
    const auto valueOf = [&values] (const char* id, int& out)
    {
        const auto* v = values.getVarPointer (id);
        if (v == nullptr)
            return false;
        const double number = (double) *v;
        if (! std::isfinite (number))
            return false;
        out = juce::roundToInt (number);
        return true;
    };

    juce::StringArray parts;
    int value = 0;
    // The test runs on the rounded value, so a stored 0.4 becomes 0 and reads as "Tune off", while
    // 0.5 or more can show as a percentage. A missing amount also reads as off.
    if (valueOf (paramid::autotuneAmount, value) && value > 0)
        parts.add (TRANS ("Tune %1 %").replace ("%1", juce::String (value)));
    else
        parts.add (TRANS ("Tune off"));
    // `value` may still hold the tune amount here. The && keeps that from showing, because the
    // number is looked at only after a successful read. Unlike the tune part, an effect at zero is
    // left out entirely.
    if (valueOf (paramid::reverbMix, value) && value > 0)
        parts.add (TRANS ("Reverb") + " " + juce::String (value) + " %");
    if (valueOf (paramid::echoMix, value) && value > 0)
        parts.add (TRANS ("Echo") + " " + juce::String (value) + " %");
    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

int indexOfName (const std::vector<userpresets::Preset>& presets, const juce::String& name)
{
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

juce::String proposedPresetName (const std::vector<userpresets::Preset>& presets)
{
    for (int n = 1;; ++n)
    {
        // The loop ends because the list is finite and one preset can block at most one number:
        // with three presets, N is 4 at the latest. The prefix is translated, so numbers taken
        // under another language's prefix do not count.
        const auto name = TRANS ("My preset") + " " + juce::String (n);
        if (indexOfName (presets, name) < 0)
            return name;
    }
}

static StudioModal::Option option (int id, const juce::String& text, const juce::String& detail, int icon)
{
    StudioModal::Option o;
    o.id = id;
    o.text = text;
    o.detail = detail;
    o.icon = icon;
    return o;
}

StudioModal::Choices singerChoices (const voiceprofiles::Store& store, const juce::String& activeId,
                                    const Advice& advice, const StudioThemePalette& palette)
{
    StudioModal::Choices choices;
    choices.title = TRANS ("Singer");
    choices.icon = StudioModal::micIcon;

    // Points into store.singers, so it is valid only while the store is unchanged. An unknown id
    // returns the title and icon with no sections, which a caller can use as the sign that there
    // is nothing to offer.
    const voiceprofiles::Profile* active = nullptr;
    for (const auto& singer : store.singers)
        if (singer.id == activeId)
            active = &singer;
    if (active == nullptr)
        return choices;
    const auto activeName = active->name;

    // The advice goes in as an information line in a section without a title, ahead of the
    // singers. Its source picks the explanation: 0 is the live singing, 1 the remembered melody,
    // and any other value falls to the song's key.
    if (advice.shown)
    {
        StudioModal::Option line;
        line.id = suggestionId;
        line.text = TRANS ("Suggested %1").replace ("%1", formatToneSteps (advice.shift));
        line.detail = advice.source == 0 ? TRANS ("From what %1 is singing over this song").replace ("%1", activeName)
                    : advice.source == 1 ? TRANS ("From this song's melody, learned when it was sung before")
                                         : TRANS ("From the song's key - it gets more precise as you sing");
        line.icon = StudioIcons::sparkles;
        line.iconColour = palette.caution;
        line.isInfo = true;
        choices.sections.push_back ({ {}, { line } });
    }

    StudioModal::Section who { TRANS ("Who is singing"), {} };
    // The ids are the position plus 1, so the cap of 99 keeps the last singer below
    // measureAgainId, which is 100. An active singer beyond the cap gets no ticked row, but the
    // actions further down still name that singer.
    const int listed = juce::jmin ((int) store.singers.size(), maxListedSingers);
    for (int i = 0; i < listed; ++i)
    {
        const auto& singer = store.singers[(size_t) i];
        const bool isMain = singer.id == store.main;
        StudioModal::Option option;
        option.id = i + 1;
        option.text = singer.name;
        option.detail = (isMain ? TRANS ("Main voice") + juce::String::fromUTF8 (" \xc2\xb7 ") : juce::String())
                        + voiceprofiles::rangeText (singer.comfort);
        option.ticked = singer.id == activeId;
        option.icon = isMain ? StudioIcons::crown : StudioIcons::user;
        option.iconColour = isMain ? palette.accentAmber : juce::Colour();
        who.options.push_back (option);
    }
    choices.sections.push_back (who);

    StudioModal::Section range { TRANS ("Voice range"), {} };
    range.options.push_back (option (measureAgainId, TRANS ("Measure %1's range again").replace ("%1", activeName),
                                     TRANS ("Sing a few lines of any song on the Tune page"), StudioIcons::audioLines));
    range.options.push_back (option (addSingerId, TRANS ("Add a singer"), TRANS ("Measure someone else who sings on this computer"),
                                     StudioIcons::circlePlus));
    choices.sections.push_back (range);

    StudioModal::Section manage { TRANS ("Manage"), {} };
    // Left out when the active singer already is the main voice, since choosing it would change
    // nothing.
    if (activeId != store.main)
        manage.options.push_back (option (makeMainId, TRANS ("Make %1 the main voice").replace ("%1", activeName),
                                          TRANS ("Chosen each time Zorva opens"), StudioIcons::crown));
    manage.options.push_back (option (renameSingerId, TRANS ("Rename %1").replace ("%1", activeName), {}, StudioIcons::pencil));
    manage.options.push_back (option (removeSingerId, TRANS ("Remove %1").replace ("%1", activeName), {}, StudioIcons::trash));
    choices.sections.push_back (manage);
    return choices;
}

juce::PopupMenu toneMenu (int keyId, int scaleId, const std::vector<std::pair<int, juce::String>>& scaleItems)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("Key"));
    // keyName counts from 0 while the item ids count from 1, because JUCE reports 0 when a popup
    // menu is closed without a choice. A keyId of 1 therefore ticks the item made with k = 0.
    for (int k = 0; k < 12; ++k)
        menu.addItem (k + 1, vocaldsp::scales::keyName (k), true, k + 1 == keyId);
    menu.addColumnBreak();
    menu.addSectionHeader (TRANS ("Scale"));
    for (const auto& [id, text] : scaleItems)
        if (id != 0)
            menu.addItem (100 + id, text, true, id == scaleId);
    return menu;
}

//==============================================================================
ThemeMenuItem::ThemeMenuItem (const StudioThemePalette& p, const juce::String& n, bool current)
    : juce::PopupMenu::CustomComponent (true), palette (p), name (n), isCurrent (current)
{
}

ThemeMenuItem::~ThemeMenuItem() = default;

void ThemeMenuItem::getIdealSize (int& width, int& height)
{
    width = 230;
    height = 34;
}

void ThemeMenuItem::paint (juce::Graphics& g)
{
    paintRow (g, getLookAndFeel(), getWidth(), getHeight(), isItemHighlighted(), palette, name, isCurrent);
}

void ThemeMenuItem::paintRow (juce::Graphics& g, juce::LookAndFeel& menuLookAndFeel, int w, int h, bool highlighted,
                              const StudioThemePalette& t, const juce::String& name, bool isCurrent)
{
    // The menu's own colours come from this look and feel. Under any other kind the row stays
    // unpainted.
    auto* modern = dynamic_cast<ModernLookAndFeel*> (&menuLookAndFeel);
    if (modern == nullptr)
        return;
    const auto& menu = modern->getPalette();

    // Sizes are worked out from the row and held at zero or more, so a tiny row cannot give
    // negative widths. For 230 x 34, r is 218 x 30, sw is 38, sh is 20 and s is 30, which puts the
    // swatch at x 10 to 40 and y 7 to 27.
    const juce::Rectangle<int> r (6, 2, juce::jmax (0, w - 12), juce::jmax (0, h - 4));
    const int sw = juce::jmin (38, r.getWidth());
    const int sh = juce::jmax (0, r.getHeight() - 10);
    const int s = juce::jmax (0, sw - 8);

    if (highlighted)
    {
        g.setColour (menu.accentBlue.withAlpha ((juce::uint8) (menu.dark ? 0x47 : 0x1A)));
        g.fillRoundedRectangle (r.toFloat(), 6.0f);
    }

    const juce::Rectangle<float> swatch (10.0f, 7.0f, (float) s, (float) sh);
    g.setGradientFill (juce::ColourGradient (t.windowBgTop, 0.0f, 7.0f, t.windowBgBottom, 0.0f, 7.0f + (float) sh, false));
    g.fillRoundedRectangle (swatch, 4.0f);
    g.setColour (t.sidebarActiveBg1);
    g.fillRoundedRectangle (12.0f, 10.0f, 3.0f, (float) juce::jmax (0, sh - 6), 1.5f);
    g.setColour (t.accentCyan);
    const float dotX = (22.0f + (10.0f + (float) s)) / 2.0f;
    g.fillEllipse (dotX - 4.0f, 7.0f + (float) sh / 2.0f - 4.0f, 8.0f, 8.0f);
    g.setColour (t.accentBlue);
    g.fillRoundedRectangle (33.0f, 12.0f, (float) juce::jmax (0, s - 26), (float) juce::jmax (0, sh - 10), 1.5f);
    g.setColour (t.sectionBorder);
    g.drawRoundedRectangle (10.5f, 7.5f, (float) juce::jmax (0, s - 1), (float) juce::jmax (0, sh - 1), 4.0f, 1.0f);

    // A row that is not current has 218 - 38 = 180 here. The tick takes 16 of that at the right
    // edge, leaving 164, and the text then starts at x 52 and is 148 wide, so it ends at 200,
    // before the tick column at 208.
    int textWidth = r.getWidth() - sw;
    if (isCurrent)
    {
        const int c = juce::jmin (16, textWidth);
        textWidth -= c;
        const auto column = juce::Rectangle<float> ((float) (r.getWidth() + 6 - c), 2.0f, (float) c, (float) r.getHeight());
        StudioIcons::draw (g, StudioIcons::check, column.withSizeKeepingCentre (13.0f, 13.0f), menu.accentBlue, 2.2f);
    }
    g.setColour (menu.textPrimary);
    g.setFont (juce::Font (12.5f, isCurrent ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (name, sw + 14, 2, juce::jmax (0, textWidth - 16), r.getHeight(), juce::Justification::centredLeft, 1, 1.0f);
}

juce::PopupMenu themeMenu (const juce::Array<theme::ThemeId>& list, theme::ThemeId current)
{
    juce::PopupMenu menu;
    for (const bool dark : { false, true })
    {
        menu.addSectionHeader (dark ? TRANS ("Dark themes") : TRANS ("Light themes"));
        for (int i = 0; i < list.size(); ++i)
        {
            const auto& preset = theme::presetFor (list[i]);
            if (preset.palette.dark != dark)
                continue;
            juce::PopupMenu::Item item;
            // The id comes from the position in the whole list, not from the position within the
            // light or dark section, so both passes share one numbering. If a dark theme stands
            // first in the list it keeps id 1 although it is shown after the light ones.
            item.itemID = i + 1;
            // The item holds the component through a reference-counted pointer, which takes over
            // the object made here, so it must not be deleted by hand.
            item.customComponent = new ThemeMenuItem (preset.palette, juce::translate (preset.name), list[i] == current);
            menu.addItem (item);
        }
    }
    return menu;
}
}
