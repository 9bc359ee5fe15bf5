/*
 * Runs a panel that edits two values of a take, the song colour (master) and the backing music,
 * both held as juce::var. A click or a slider move parses the held value, changes it and sends it
 * whole through sendMaster or sendMusic, which store it, call the owner back and repaint.
 * onBeforeEdit comes before each edit, but once for a whole slider drag. setState brings values in
 * without calling the owner. Only the two sliders are child components: the chips, the EQ box and
 * the button are rectangles that resized fills and that hoverAt, mouseDown and paint share.
 */
#include "takes/editor/MasterPanel.h"
#include "dsp/ParameterTable.h"
#include "presets/MusicEqProfiles.h"
#include "takes/MasterColor.h"
#include "takes/MusicRenderKey.h"
#include "takes/OnAirStrip.h"
#include "takes/editor/PanelRules.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/Theme.h"

using namespace takepanels;
using takeeditorpaint::font;
using takeeditorpaint::withAlphaFraction;

namespace
{
struct Look
{
    const char* name;
    int icon;
    const char* description;
};
// The position in this table is the preset number kept in the master settings, with 0 for off, so
// reordering the rows would give existing settings another look. The icon -1 goes with a chip
// measured at 28 px beyond its text; chips with an icon get 48.
constexpr Look looks[6] = {
    { "Off", -1, "" },
    { "Warm", StudioIcons::flame, "More body in the lows, softer highs, a little tube colour" },
    { "Bright", StudioIcons::sun, "Clearer voice and more air on top, less mud, a bit wider" },
    { "Vintage (tape)", StudioIcons::tape, "Tape: a bass bump, rolled-off highs, warm saturation, a bit narrower" },
    { "Loud for livestream", StudioIcons::broadcast, "Dense and forward: the voice cuts through phone speakers, quiet parts come up" },
    { "Soft ballad", StudioIcons::favourite, "Gentle: less edge, light compression, wider and airy" },
};

// The EQ menu's section headings, for the profile groups 0 to 3.
const char* const eqGroups[4] = { "Singing alone", "At home", "Events", "Music styles" };

// Pixels kept free at the left of a control row for its label and, in the slider rows, at the
// right for the value that paint writes there.
constexpr int labelColumn = 174, valueColumn = 56;

int chipTextWidth (const juce::String& text) { return ModernLookAndFeel::textWidth (text, 12.5f, true); }

// A parameter's value in its own units, or none when the host gives no such parameter.
std::optional<float> liveValue (const ParameterView& tree, const juce::String& id)
{
    if (auto* raw = tree.getRawParameterValue (id))
        return raw->load();
    return std::nullopt;
}

// The height never exceeds the row's, so a control shrinks with a row that was cut short: asked
// for 28, a 46 px row gives 28 and a 20 px row gives 20.
juce::Rectangle<int> centredRow (juce::Rectangle<int> row, int height)
{
    return row.withSizeKeepingCentre (row.getWidth(), std::min (height, row.getHeight()));
}
} // namespace

MasterPanel::MasterPanel (ModernLookAndFeel& laf, TakesHost& host) : lookAndFeel (laf), processor (host)
{
    for (auto* slider : { &amountSlider, &vocalSlider })
    {
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange (0.0, 100.0, 1.0);
        // JUCE calls this before the drag changes the value, so the owner hears of the edit while
        // the old settings still stand. The flag then keeps beforeEdit quiet until the drag ends.
        slider->onDragStart = [this]
        {
            dragging = true;
            if (onBeforeEdit)
                onBeforeEdit();
        };
        slider->onDragEnd = [this] { dragging = false; };
        addAndMakeVisible (*slider);
    }
    amountSlider.setValue (60.0, juce::dontSendNotification);
    amountSlider.onValueChange = [this] { amountMoved(); };
    vocalSlider.onValueChange = [this] { vocalMoved(); };
    // Runs the enabling and fading once with empty settings, so that the sliders match the held
    // values before the owner's first setState.
    setState ({}, {}, true);
}

MasterPanel::~MasterPanel() = default;

//==============================================================================
// State from the editor

void MasterPanel::setState (const juce::var& m, const juce::var& mu, bool stems)
{
    master = m;
    music = mu;
    hasStems = stems;
    const auto colour = mastercolor::Settings::fromVar (master);
    // The owner may answer a value sent during a drag with setState. The new values are stored,
    // but the thumbs stay where the mouse holds them.
    if (! dragging)
    {
        // While the look is off the slider rests at 60 whatever amount is stored, because 60 is
        // what clickLook starts the next look with.
        amountSlider.setValue (colour.preset != 0 ? colour.amount : 60.0, juce::dontSendNotification);
        vocalSlider.setValue (musicrender::Settings::fromVar (music).vocalReduce, juce::dontSendNotification);
    }
    amountSlider.setEnabled (colour.preset != 0);
    vocalSlider.setEnabled (hasStems);
    amountSlider.setAlpha (amountSlider.isEnabled() ? 1.0f : 0.4f);
    vocalSlider.setAlpha (vocalSlider.isEnabled() ? 1.0f : 0.4f);
    repaint();
}

void MasterPanel::setMasterStatus (const juce::String& text, bool isError)
{
    // Reporting the same status again costs no repaint, and a new one redraws its own row only.
    if (text == masterStatus && isError == masterStatusIsError)
        return;
    masterStatus = text;
    masterStatusIsError = isError;
    repaint (masterStatusRow);
}

void MasterPanel::setMusicStatus (const juce::String& text, bool isError)
{
    if (text == musicStatus && isError == musicStatusIsError)
        return;
    musicStatus = text;
    musicStatusIsError = isError;
    repaint (musicStatusRow);
}

//==============================================================================
// Edits

void MasterPanel::beforeEdit()
{
    // During a drag onDragStart has already told the owner. Without this check each step of the
    // slider would count as an edit of its own.
    if (! dragging && onBeforeEdit)
        onBeforeEdit();
}

void MasterPanel::sendMaster (const juce::var& value)
{
    // Stored before the callback, so that if the owner calls setState from inside it, the owner's
    // value is the one that stays.
    master = value;
    if (onMaster)
        onMaster (master);
    repaint();
}

void MasterPanel::sendMusic (const juce::var& value)
{
    music = value;
    if (onMusic)
        onMusic (music);
    repaint();
}

void MasterPanel::clickLook (int look)
{
    auto colour = mastercolor::Settings::fromVar (master);
    look = juce::jlimit (0, 5, look);
    // A second click on the chosen look does not switch it off and sends nothing; only the first
    // chip, Off, does that.
    if (look == colour.preset)
        return;
    beforeEdit();
    // Between two looks the amount is kept, but coming from Off it starts again at 60. Warm at 35
    // and then Bright stays at 35; Warm at 35, Off and then Bright gives 60.
    if (colour.preset == 0)
        colour.amount = 60.0f;
    colour.preset = look;
    // Set silently: master still holds the old preset here, so a notification would let
    // amountMoved send that preset once more before the new one.
    amountSlider.setValue (colour.amount, juce::dontSendNotification);
    amountSlider.setEnabled (look != 0);
    amountSlider.setAlpha (look != 0 ? 1.0f : 0.4f);
    sendMaster (colour.toVar());
}

void MasterPanel::amountMoved()
{
    auto colour = mastercolor::Settings::fromVar (master);
    if (colour.preset == 0)
        return;
    beforeEdit();
    colour.amount = (float) juce::roundToInt (amountSlider.getValue());
    sendMaster (colour.toVar());
}

void MasterPanel::vocalMoved()
{
    if (! hasStems)
        return;
    // Parsed afresh from the held value on each move, so the EQ and the level chosen earlier go
    // back to the owner along with the new amount.
    auto settings = musicrender::Settings::fromVar (music);
    beforeEdit();
    settings.vocalReduce = (float) juce::roundToInt (vocalSlider.getValue());
    sendMusic (settings.toVar());
}

void MasterPanel::clickLevel (int level)
{
    if (! hasStems)
        return;
    auto settings = musicrender::Settings::fromVar (music);
    const float target = kLevels[juce::jlimit (0, 3, level)];
    // Clicking the level already in force returns before beforeEdit, so the owner hears of no
    // edit.
    if (target == settings.levelLufs)
        return;
    beforeEdit();
    settings.levelLufs = target;
    sendMusic (settings.toVar());
}

void MasterPanel::pickEq (const juce::String& id)
{
    if (! hasStems)
        return;
    auto settings = musicrender::Settings::fromVar (music);
    // An id that no profile has gives nullptr, the same as an empty id: the EQ goes off. Unlike
    // the chips, picking the profile already chosen is still announced and sent, which puts its
    // bands back if they differed.
    const auto* profile = id.isNotEmpty() ? vocaldsp::musiceqprofiles::find (id) : nullptr;
    beforeEdit();
    if (profile != nullptr)
    {
        settings.eq = true;
        // The bands are copied into the settings, and the id beside them serves the menu's tick
        // and the box's text. Switching off below leaves the bands as they were and clears only
        // the switch and the name.
        for (int b = 0; b < 8; ++b)
            settings.bands[b] = profile->bands[(size_t) b];
        settings.eqName = id;
    }
    else
    {
        settings.eq = false;
        settings.eqName.clear();
    }
    sendMusic (settings.toVar());
}

juce::var MasterPanel::currentMusicSettings() const
{
    auto& tree = processor.parameters();
    // Starts from defaults and not from the held music, so pressing the button replaces all the
    // music settings. A tool whose live switch is off, or whose switch parameter is missing, stays
    // at its default.
    musicrender::Settings settings;   // neutral: EQ off, the music EQ's default bands
    if (liveValue (tree, paramid::musicEqOn).value_or (0.0f) > 0.5f)
    {
        settings.eq = true;
        for (int b = 0; b < 8; ++b)
        {
            // The parameters count bands from 1 and the array from 0: b = 0 reads MEQ1_ON and b =
            // 7 reads MEQ8_ON. A band parameter that is missing leaves that one field at its
            // default.
            const auto field = [b] (const char* name) { return "MEQ" + juce::String (b + 1) + "_" + name; };
            auto& band = settings.bands[b];
            if (const auto on = liveValue (tree, field ("ON")))
                band.on = *on > 0.5f;
            if (const auto type = liveValue (tree, field ("TYPE")))
                band.type = (std::int32_t) *type;
            if (const auto freq = liveValue (tree, field ("FREQ")))
                band.freqHz = *freq;
            if (const auto gain = liveValue (tree, field ("GAIN")))
                band.gainDb = *gain;
            if (const auto q = liveValue (tree, field ("Q")))
                band.q = *q;
        }
        const auto profile = processor.musicEqProfileId();
        // A curve changed since its profile was chosen must not carry the profile's name, or the
        // menu would tick a profile whose bands it no longer has. "live" is the marker that
        // eqBoxText shows as the main window's EQ.
        settings.eqName = profile.isEmpty() || processor.musicEqProfileEdited() ? juce::String ("live") : profile;
    }
    if (liveValue (tree, paramid::musicVoxOn).value_or (0.0f) > 0.5f)
        if (const auto amount = liveValue (tree, paramid::musicVoxAmount))
            settings.vocalReduce = *amount;
    if (liveValue (tree, paramid::musicLevelOn).value_or (0.0f) > 0.5f)
    {
        // The parameter's choices count from 0 and leave out the first entry of kLevels, hence the
        // + 1: choice 0 gives kLevels[1] and choice 2 gives kLevels[3]. A missing parameter counts
        // as choice 1, so kLevels[2]. The lower limit of 1 keeps the first entry out of reach
        // while the leveller is on.
        const int choice = juce::roundToInt (liveValue (tree, paramid::musicLevelTarget).value_or (1.0f));
        settings.levelLufs = kLevels[juce::jlimit (1, 3, choice + 1)];
    }
    return settings.toVar();
}

//==============================================================================
// The EQ menu

juce::PopupMenu MasterPanel::eqMenu() const
{
    const auto settings = musicrender::Settings::fromVar (music);
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Item ids are a contract with chooseEq: 1 is Off and 100 + i is the profile at index i of
    // kProfiles. No item may use 0, which JUCE reports when the menu is dismissed.
    menu.addItem (1, TRANS ("Off"), true, ! settings.eq);
    const auto& profiles = vocaldsp::musiceqprofiles::kProfiles;
    for (int group = 0; group < 4; ++group)
    {
        menu.addSectionHeader (juce::translate (eqGroups[group]));
        for (int i = 0; i < (int) profiles.size(); ++i)
        {
            const auto& profile = profiles[(size_t) i];
            // The id comes from the index in the whole table, not from the place in the menu, so
            // skipping a profile or grouping them shifts nothing: index 3 is item 103 under
            // whichever heading it stands.
            if (profile.group != group || juce::String (profile.id) == "flat")
                continue;
            menu.addItem (100 + i, juce::translate (profile.name), true, settings.eq && settings.eqName == profile.id);
        }
    }
    return menu;
}

void MasterPanel::chooseEq (int itemId)
{
    const auto& profiles = vocaldsp::musiceqprofiles::kProfiles;
    if (itemId == 1)
        pickEq ({});
    else if (itemId >= 100 && itemId < 100 + (int) profiles.size())
        pickEq (profiles[(size_t) (itemId - 100)].id);
}

void MasterPanel::showEqMenu()
{
    // The menu returns at once and answers later, when the panel may already be deleted. The safe
    // pointer is then null and the choice is dropped.
    juce::Component::SafePointer<MasterPanel> self (this);
    const auto area = localAreaToGlobal (eqBox);
    eqMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (area).withMinimumWidth (eqBox.getWidth()),
                            [self] (int result)
                            {
                                if (self != nullptr && result > 0)
                                    self->chooseEq (result);
                            });
}

juce::String MasterPanel::eqBoxText() const
{
    const auto settings = musicrender::Settings::fromVar (music);
    if (! settings.eq)
        return TRANS ("Off");
    // Tested before the profiles are searched, since "live" is a marker and not a choice in the
    // menu. A name that is neither this nor a profile's id reads as Custom, with the EQ still on.
    if (settings.eqName == "live")
        return TRANS ("Music EQ of the main window");
    if (const auto* profile = vocaldsp::musiceqprofiles::find (settings.eqName))
        return juce::translate (profile->name);
    return TRANS ("Custom");
}

juce::String MasterPanel::lookName (int look) { return juce::translate (looks[juce::jlimit (0, 5, look)].name); }

juce::String MasterPanel::levelName (int level)
{
    const float target = kLevels[juce::jlimit (0, 3, level)];
    // The targets are negative, so the sign is taken off and the panel's own minus put in front: a
    // target of -14 becomes 14, then the minus, the number and the unit. Zero stands for no
    // levelling.
    return target == 0.0f ? TRANS ("Off") : minus + juce::String (juce::roundToInt (-target)) + " LUFS";
}

//==============================================================================
// Mouse

int MasterPanel::hoverAt (juce::Point<int> point) const
{
    // A chip's code is its group's base plus its index, so hoverLook + 2 is the third look. The
    // bases must lie far enough apart for six looks and four levels, or two chips would light up
    // together.
    int code = hoverNone;
    for (size_t i = 0; i < lookChips.size(); ++i)
        if (lookChips[i].contains (point))
            code = hoverLook + (int) i;
    // Without stems the backing controls give no hover and no hand cursor, in step with mouseDown,
    // which ignores clicks on them.
    if (hasStems)
    {
        for (size_t i = 0; i < levelChips.size(); ++i)
            if (levelChips[i].contains (point))
                code = hoverLevel + (int) i;
        if (eqBox.contains (point))
            code = hoverEqBox;
        if (useCurrentButton.contains (point))
            code = hoverUseCurrent;
    }
    return code;
}

void MasterPanel::mouseMove (const juce::MouseEvent& e)
{
    const int code = hoverAt (e.getPosition());
    // Moves within one control end here, so the panel repaints only when the mouse enters or
    // leaves one.
    if (code == hover)
        return;
    hover = code;
    setMouseCursor (code != hoverNone ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MasterPanel::mouseExit (const juce::MouseEvent&)
{
    hover = hoverNone;
    repaint();
}

void MasterPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    // The looks are tested before hasStems because the colour works on the whole mix, which a take
    // without stems has too.
    for (size_t i = 0; i < lookChips.size(); ++i)
        if (lookChips[i].contains (point))
            return clickLook ((int) i);
    if (! hasStems)
        return;
    for (size_t i = 0; i < levelChips.size(); ++i)
        if (levelChips[i].contains (point))
            return clickLevel ((int) i);
    if (eqBox.contains (point))
        return showEqMenu();
    if (useCurrentButton.contains (point))
    {
        beforeEdit();
        const auto settings = currentMusicSettings();
        // sendMusic does not move the slider, so it is set here, and silently: a notification
        // would make vocalMoved first send the old music settings with the new vocal amount.
        vocalSlider.setValue (musicrender::Settings::fromVar (settings).vocalReduce, juce::dontSendNotification);
        sendMusic (settings);
    }
}

//==============================================================================
// Layout

void MasterPanel::resized()
{
    const int x = 12, W = std::max (0, getWidth() - 24);
    int y = 0;
    // Hands out rows from the top down and cuts them off at the panel's lower edge, so y never
    // passes the height. In a panel 50 px high the title gets 34, the description the remaining 16
    // and every later row 0.
    const auto take = [&] (int height)
    {
        const int h = juce::jlimit (0, height, getHeight() - y);
        juce::Rectangle<int> row (x, y, W, std::max (0, h));
        y += std::max (0, h);
        return row;
    };

    titleRow = take (34);
    descriptionRow = take (40);

    // The look chips, wrapping onto rows of 38 px.
    lookChips.clear();
    {
        // The places are worked out before the row is taken, because take needs to know how many
        // lines the chips fill.
        int cx = 0, rows = 1;
        std::vector<juce::Point<int>> at;
        std::vector<int> widths;
        for (int i = 0; i < 6; ++i)
        {
            const int w = std::min (W, chipTextWidth (lookName (i)) + (i == 0 ? 28 : 48));
            // A chip that would pass the right edge starts a new line, unless the line is still
            // empty. With W = 300 and widths 60, 100, 100 and 100, the first three start at 0, 68
            // and 176; the fourth would end at 384, so it moves to the next line.
            if (cx > 0 && cx + w > W)
            {
                cx = 0;
                ++rows;
            }
            at.push_back ({ cx, (rows - 1) * 38 });
            widths.push_back (w);
            cx += w + 8;
        }
        chipsRow = take (38 * rows);
        // Each chip is 30 px high with 4 px above and below it in its 38 px line. Cutting it to
        // chipsRow keeps chips that no longer fit from being clicked over other rows, while the
        // six entries stay, so an index is still a look.
        for (size_t i = 0; i < at.size(); ++i)
            lookChips.push_back (juce::Rectangle<int> (chipsRow.getX() + at[i].x, chipsRow.getY() + at[i].y + 4, widths[i], 30)
                                     .getIntersection (chipsRow));
    }

    lookDescriptionRow = take (36);
    amountRow = take (46);
    masterStatusRow = take (26);
    backingTitleRow = take (34);
    backingDescriptionRow = take (40);
    eqRow = take (46);
    vocalRow = take (46);
    levelRow = take (46);
    musicStatusRow = take (30);

    const int label = std::min (W, labelColumn);
    const auto controls = [label] (juce::Rectangle<int> row) { return row.withTrimmedLeft (label); };
    // The label comes off the left and the value off the right: with W = 400, a row leaves 400 -
    // 174 - 56 = 170 px for the slider. paint writes the value from the slider's right edge, in
    // the space freed here.
    const auto sliderIn = [&] (juce::Rectangle<int> row)
    {
        auto rest = controls (row);
        rest.removeFromRight (std::min (rest.getWidth(), valueColumn));
        return centredRow (rest, 28);
    };
    amountSlider.setBounds (sliderIn (amountRow));
    vocalSlider.setBounds (sliderIn (vocalRow));

    {
        // The button takes its width first and the EQ box gets what is left, so in a narrow panel
        // the box is the one to vanish. paint skips either when it is empty.
        auto rest = controls (eqRow);
        const int buttonWidth = std::min (rest.getWidth(), chipTextWidth (TRANS ("Use current music settings")) + 48);
        useCurrentButton = centredRow (rest.removeFromRight (buttonWidth), 30);
        rest.removeFromRight (std::min (rest.getWidth(), 10));
        eqBox = centredRow (rest, 32);
    }

    levelChips.clear();
    {
        // These chips do not wrap. One that finds no room gets a width of 0 but keeps its entry,
        // since its index is the level that clickLevel receives.
        auto rest = controls (levelRow);
        for (int i = 0; i < 4; ++i)
        {
            const int w = std::min (rest.getWidth(), chipTextWidth (levelName (i)) + 28);
            levelChips.push_back (centredRow (rest.removeFromLeft (w), 30));
            rest.removeFromLeft (std::min (rest.getWidth(), 8));
        }
    }
}

//==============================================================================
// Painting

void MasterPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // The chips and the EQ box are drawn from the held values, but the slider texts from the
    // sliders themselves, so that a number matches its thumb even while setState leaves a dragged
    // slider alone.
    const auto colour = mastercolor::Settings::fromVar (master);
    const auto settings = musicrender::Settings::fromVar (music);

    const auto title = [&] (juce::Rectangle<int> row, int icon, const juce::String& text)
    {
        rowIcon (g, icon, row, p.accentBlue);
        g.setColour (p.textPrimary);
        g.setFont (font (13.5f, true));
        g.drawText (text, row.withTrimmedLeft (24), juce::Justification::centredLeft, true);
    };
    const auto description = [&] (juce::Rectangle<int> row, const juce::String& text, juce::Colour ink)
    {
        // Rows that resized cut down to nothing get no text, which saves laying it out.
        if (row.getHeight() <= 0 || text.isEmpty())
            return;
        wrapped (text, font (12.5f, false), ink, (float) row.getWidth()).draw (g, row.toFloat());
    };
    const auto rowLabel = [&] (juce::Rectangle<int> row, int icon, const juce::String& text, bool enabled)
    {
        const float alpha = enabled ? 1.0f : 0.45f;
        rowIcon (g, icon, row, p.textSecondary.withMultipliedAlpha (alpha));
        g.setColour (p.textPrimary.withMultipliedAlpha (alpha));
        g.setFont (font (13.0f, true));
        // 150 is the label column of 174 less the 24 px for the icon, so a long translation wraps
        // onto a second line and stays clear of the controls.
        g.drawFittedText (text, row.withTrimmedLeft (24).withWidth (std::min (150, std::max (0, row.getWidth() - 24))),
                          juce::Justification::centredLeft, 2, 1.0f);
    };
    const auto sliderValue = [&] (const juce::Slider& slider, const juce::String& text)
    {
        const auto b = slider.getBounds();
        juce::Rectangle<int> area (b.getRight(), b.getY(), valueColumn, b.getHeight());
        g.setColour (p.textSecondary.withMultipliedAlpha (slider.isEnabled() ? 1.0f : 0.45f));
        g.setFont (font (12.5f, false));
        g.drawText (text, area, juce::Justification::centredRight, false);
    };
    const auto status = [&] (juce::Rectangle<int> row, const juce::String& text, bool isError)
    {
        if (text.isNotEmpty())
            description (row, text, isError ? p.errorText : p.textMuted);
    };

    // The song colour.
    title (titleRow, StudioIcons::palette, TRANS ("Song colour (the whole mix)"));
    description (descriptionRow,
                 TRANS ("A finishing colour on the whole mix: EQ, light saturation, a 3-band compressor and the stereo width, then the limiter to the loudness you export at. Colour amount 0 % is off."),
                 p.textSecondary);
    for (size_t i = 0; i < lookChips.size(); ++i)
        paintChip (g, p, lookChips[i], looks[i].icon, lookName ((int) i),
                   { colour.preset == (int) i, hover == hoverLook + (int) i, true });
    if (colour.preset != 0)
        description (lookDescriptionRow.withTrimmedTop (4), juce::translate (looks[colour.preset].description), p.textSecondary);
    rowLabel (amountRow, StudioIcons::gauge, TRANS ("Colour amount"), colour.preset != 0);
    sliderValue (amountSlider, juce::String (juce::roundToInt (amountSlider.getValue())) + " %");
    status (masterStatusRow, masterStatus, masterStatusIsError);

    // The backing.
    if (backingTitleRow.getHeight() > 0)
    {
        g.setColour (p.comboBorder);
        g.fillRect (backingTitleRow.getX(), backingTitleRow.getY() + 4, backingTitleRow.getWidth(), 1);
        title (backingTitleRow.withTrimmedTop (10), StudioIcons::music, TRANS ("Backing music"));
    }
    if (hasStems)
        description (backingDescriptionRow,
                     TRANS ("The music tools of the main window, run once on this take's backing (the original Backing.wav does not change). The leveller knows the whole song: one gain, verse and chorus keep their difference."),
                     p.textSecondary);
    else
        description (backingDescriptionRow, TRANS ("This take has only the Mix: the music can't be changed on its own."),
                     p.warnText);

    rowLabel (eqRow, StudioIcons::slidersVertical, TRANS ("Music EQ"), hasStems);
    if (! eqBox.isEmpty())
    {
        // hover changes only with the mouse, so it may date from before setState took the stems
        // away; hence hasStems is asked again.
        const bool hot = hover == hoverEqBox && hasStems;
        paintDropFace (g, p, eqBox.toFloat(), hot);
        const auto ink = p.textPrimary.withMultipliedAlpha (hasStems ? 1.0f : 0.45f);
        auto inner = eqBox.withTrimmedLeft (12);
        takeeditorpaint::icon (g, StudioIcons::speaker, inner.removeFromLeft (15).withSizeKeepingCentre (15, 15).toFloat(), ink);
        auto chevron = inner.removeFromRight (std::min (inner.getWidth(), 26));
        takeeditorpaint::icon (g, StudioIcons::chevronDown, chevron.withSizeKeepingCentre (14, 14).toFloat(), ink);
        g.setColour (ink);
        g.setFont (font (13.0f, true));
        g.drawText (eqBoxText(), inner.withTrimmedLeft (8), juce::Justification::centredLeft, true);
    }
    if (! useCurrentButton.isEmpty())
        paintChip (g, p, useCurrentButton, StudioIcons::download, TRANS ("Use current music settings"),
                   { false, hover == hoverUseCurrent, hasStems });

    rowLabel (vocalRow, StudioIcons::micOff, TRANS ("Reduce original vocals"), hasStems);
    const int vocal = juce::roundToInt (vocalSlider.getValue());
    sliderValue (vocalSlider, vocal == 0 ? TRANS ("Off") : juce::String (vocal) + " %");

    rowLabel (levelRow, StudioIcons::gauge, TRANS ("Song leveller"), hasStems);
    // A chip lights up only on an exact match with its kLevels entry, so a stored level outside
    // the table leaves all four unlit.
    for (size_t i = 0; i < levelChips.size(); ++i)
        paintChip (g, p, levelChips[i], -1, levelName ((int) i),
                   { kLevels[i] == settings.levelLufs, hover == hoverLevel + (int) i, hasStems });
    status (musicStatusRow, musicStatus, musicStatusIsError);
}
