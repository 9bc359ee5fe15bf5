/*
 * Builds a full EQ page around the detailed graph: band rows, type buttons, three knobs and, for
 * the music, a header with master switch, speaker profile and compare button. Most controls are
 * painted rectangles, not components: layoutRows places them, hitTest finds the one under the
 * pointer, mouseDown acts on it and paint draws it. Band values are not cached; readBand fetches
 * them from the host, so graph, knobs and rows follow the same parameters. selectBand moves the
 * knobs to another band, and a timer picks up changes made elsewhere.
 */
#include "pages/EqPage.h"
#include <cmath>
#include "dsp/MusicEq.h"
#include "dsp/ParameterTable.h"
#include "pages/MusicTools.h"
#include "pages/PageParams.h"
#include "pages/PagesHost.h"
#include "presets/MusicEqProfiles.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetPicker.h"
#include "ui/HelpFooter.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/TextFit.h"

namespace
{
// The index is the value of the TYPE parameter. The descriptions below, the type buttons and
// hasGain rely on the same order.
const char* const typeNames[] = { "Low Cut", "Low Shelf", "Bell", "High Shelf", "High Cut" };
const char* const typeDescriptions[] = {
    "Low Cut: removes everything below the point (rumble, stage thumps)",
    "Low Shelf: raises or lowers the whole low end below the point",
    "Bell: raises or lowers a range around the point; Q sets how wide",
    "High Shelf: raises or lowers the whole top end above the point",
    "High Cut: removes everything above the point (hiss, harshness)",
};
// Index 0 means no tier; profileEntries then leaves out both the word and the separator.
const char* const tierNames[] = { "", "Budget", "Mid-range", "Premium" };
// Title i belongs to picker group i + 1. The last one takes the profiles whose group is not 0, 1
// or 2.
const char* const pickerGroupTitles[] = { "Singing alone: headphones and small speakers", "Fun singing at home",
                                          "Small events and live singing", "Music styles" };
// layoutRows measures this text and paint draws it, both through TRANS; sharing one constant keeps
// the box as tall as its text.
const char* const noticeText = "Your headphones hear the original music straight from the computer, not through Zorva. "
                               "The Music EQ still shapes the stream and recordings, but you won't hear it in the headphones.";

// The bytes are UTF-8, and juce::String's plain char constructor expects ASCII, hence the
// CharPointer_UTF8.
juce::String dotSeparator() { return juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")); }

// The same rule as in the graph's source. The two must agree, or the GAIN knob and the node would
// treat a type differently.
bool hasGain (int type) { return type >= 1 && type <= 3; }

juce::Font bold (float size) { return juce::Font (size, juce::Font::bold); }

// Returns the place of a profile in the built-in table, or -1 for an empty or unknown id. Callers
// turn -1 into picker entry 0, nothing chosen.
int profileIndex (const juce::String& id)
{
    for (int i = 0; i < vocaldsp::musiceqprofiles::numProfiles; ++i)
        if (id.isNotEmpty() && id == vocaldsp::musiceqprofiles::kProfiles[(size_t) i].id)
            return i;
    return -1;
}

std::vector<PresetPicker::Entry> profileEntries()
{
    // Loaded again at each build, so a star that was just toggled shows up in the new entries.
    const auto favourites = presetfavs::load (presetfavs::defaultFile());
    std::vector<PresetPicker::Entry> entries;
    for (int i = 0; i < vocaldsp::musiceqprofiles::numProfiles; ++i)
    {
        const auto& profile = vocaldsp::musiceqprofiles::kProfiles[(size_t) i];
        PresetPicker::Entry entry;
        // Entry ids start at 100, which leaves 0 free for "nothing chosen". profileChosen takes
        // the 100 off again, so both must change together.
        entry.id = 100 + i;
        // Profile groups 0 to 2 become picker groups 1 to 3, and other values go to group 4.
        // Profile group 1 is listed as group 2.
        entry.group = profile.group >= 0 && profile.group <= 2 ? profile.group + 1 : 4;
        entry.name = TRANS (profile.name);
        const int tier = juce::jlimit (0, 3, profile.tier);
        entry.detail = tier > 0 ? TRANS (tierNames[tier]) + dotSeparator() + TRANS (profile.description)
                                : TRANS (profile.description);
        // This key is what the picker hands to profileStarToggled, which passes it on unchanged to
        // the favourites file.
        entry.favouriteKey = juce::String ("musiceq:") + profile.id;
        entry.favourite = favourites.contains (entry.favouriteKey, true);
        entries.push_back (std::move (entry));
    }
    return entries;
}

void drawButton (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r, const juce::String& text,
                 bool active, bool hovered, juce::Colour colour)
{
    const auto box = r.toFloat();
    // Active wins over hovered: a button that is on keeps its colour under the pointer.
    g.setColour (active ? colour.withAlpha ((juce::uint8) 0x2e) : hovered ? p.cardBgBottom : p.comboBg);
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (active ? colour : hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
    g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (active ? colour : p.textPrimary);
    g.setFont (bold (12.0f));
    g.drawFittedText (text, r.getX() + 6, r.getY(), juce::jmax (r.getWidth() - 12, 0), r.getHeight(), juce::Justification::centred, 1);
}

void drawNotice (juce::Graphics& g, const StudioThemePalette& p, juce::Rectangle<int> r, juce::Colour colour,
                 const juce::String& text, int pageWidth)
{
    const auto box = r.toFloat();
    const float cy = box.getCentreY();
    g.setColour (colour.withAlpha ((juce::uint8) (p.dark ? 0x1f : 0x1a)));
    g.fillRoundedRectangle (box, 9.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (box.reduced (0.5f), 9.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::circleInfo, { box.getX() + 18.0f, cy - 8.0f, 16.0f, 16.0f }, colour, 1.85f);
    // The 234 px are the room kept beside the text. layoutRows measures with the same width; if
    // one changes alone, the text no longer fits the box height.
    if (text.isNotEmpty() && pageWidth > 234)
    {
        auto layout = textfit::layoutFor (text, juce::Font (12.5f), (float) (pageWidth - 234), juce::Justification::topLeft, p.textPrimary);
        // Centred on the box by its measured height, so one line and several lines both sit level
        // with the icon.
        layout.draw (g, { box.getX() + 56.0f, cy - layout.getHeight() * 0.5f, (float) (pageWidth - 234), layout.getHeight() });
    }
}
}

//==============================================================================
juce::String EqPage::freqText (float hz)
{
    // 250 gives "250 Hz", 2500 gives "2.50 kHz" and 12500 gives "12.5 kHz": one decimal less from
    // 10 kHz up keeps the text short.
    if (hz < 1000.0f)
    {
        return juce::String (juce::roundToInt (hz)) + " Hz";
    }
    return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
}

juce::String EqPage::gainText (float db)
{
    // The plus sign starts above 0.05, so 0.04 reads "0.0 dB" and not "+0.0 dB". 3 reads "+3.0
    // dB"; negative values bring their own sign.
    return (db > 0.05f ? "+" : "") + juce::String (db, 1) + " dB";
}

EqPage::EqPage (PagesHost& h, ModernLookAndFeel& laf, EqGraph::Target t)
    : host (h), lookAndFeel (laf), target (t), footer (std::make_unique<HelpFooter> (laf)), graph (h, laf, true, t)
{
    const bool music = target == EqGraph::Target::music;
    if (music)
    {
        footer->note = "Shapes the music only, not your voice: what you hear through Zorva, the speakers, the stream and recordings. It follows your speakers and room, not the vocal preset.";
        footer->links = { { "Music EQ guide", "eq-nhac-zorva-studio-chinh-am-sac-nhac-nen-theo-loa-va-phong" },
                          { "Speaker profiles", "ho-so-loa-eq-nhac-chon-dung-cho-tai-nghe-loa-keo-tiec-cuoi" } };
    }
    else
    {
        footer->note = "Shapes your mic voice only, not the music, in the stream, headphones and recordings. Drag a point, then fine-tune with the knobs.";
        footer->links = { { "EQ & de-esser guide", "cach-chinh-eq-6-dai-tan-va-de-esser-khu-om-sang-giong-hat-live" } };
    }
    footer->topRule = true;
    addAndMakeVisible (graph);
    addAndMakeVisible (*footer);

    // A click on a node selects the band here too, which moves the knobs. Edits made in the graph
    // are passed on to the page's owner.
    graph.onBandSelected = [this] (int band) { selectBand (band); };
    graph.onEdited = [this] { edited(); };

    for (auto* knob : { &freqSlider, &gainSlider, &qSlider })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The sweep runs from 1.22 pi to 2.78 pi, about 281 degrees, even on both sides of the
        // top. The last argument stops the knob at its ends, so a drag can't jump from maximum to
        // minimum.
        knob->setRotaryParameters (juce::MathConstants<float>::pi * 1.22f, juce::MathConstants<float>::pi * 2.78f, true);
        knob->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        // The attachment writes the value; this merely reports an edit once, when the drag begins.
        knob->onDragStart = [this] { edited(); };
        addAndMakeVisible (*knob);
    }

    if (music)
    {
        // Exists on the music page only, so other code tests the pointer before use.
        toolsChip = std::make_unique<ToolsChip> (host, lookAndFeel);
        toolsChip->onClick = [this]
        {
            if (onOpenMusicTools)
                onOpenMusicTools();
        };
        addAndMakeVisible (*toolsChip);
        // Read before setSize below, so the first layout already has room for the headphones
        // notice if it is due.
        musicDirect = host.routeMode() == 1;
    }
    selectBand (music ? 4 : 0);
    // This calls resized and so layoutRows, which places the footer, the chip and the knobs. They
    // must exist by now.
    setSize (860, 562);
    startTimerHz (20);
}

EqPage::~EqPage()
{
    stopTimer();
    // The page can be closed while the compare button is held. No mouseUp would follow, and the
    // host would be left in compare mode.
    if (comparing)
        host.setMusicCompareHeld (false);
    profilePicker.reset();
    toolsChip.reset();
    // An attachment removes itself from its slider when destroyed, so it has to go while the
    // slider still exists. Doing it here makes that independent of the order of the members.
    qAttachment.reset();
    gainAttachment.reset();
    freqAttachment.reset();
}

//==============================================================================
juce::String EqPage::paramId (int band, const char* field) const
{
    return host.eqParamId (target == EqGraph::Target::music, band, field);
}

void EqPage::writeParam (const juce::String& id, float value)
{
    // A click is a single write without a drag around it, so it goes through the helper that adds
    // the gesture.
    pageparams::setWithGesture (host.parameters(), id, value);
}

float EqPage::rawValue (const char* id) const
{
    return pageparams::raw (host.parameters(), id);
}

// The values for "Reset band", for the knobs' double-click and for bands the host can't supply. A
// music band comes back flat, a voice band comes back switched on.
vocaldsp::ParametricEq::Band EqPage::defaultBand (int band) const
{
    if (target == EqGraph::Target::music)
    {
        auto b = vocaldsp::MusicEq::defaultBand (band);
        b.gainDb = 0.0f;
        return b;
    }
    auto b = vocaldsp::ParametricEq::defaultBand (band);
    b.on = true;
    return b;
}

EqPage::BandValues EqPage::readBand (int band) const
{
    // Clamped, so the result belongs to a real band of this EQ even for a bad index.
    band = juce::jlimit (0, numBands() - 1, band);
    // The music bands follow the six voice bands in the host's table: music band 0 is row 6.
    auto* const* v = host.eqBandValues ((target == EqGraph::Target::music ? 6 : 0) + band);
    // One missing value replaces the whole band with its default, so the rows don't mix real and
    // default numbers.
    if (v[0] == nullptr || v[1] == nullptr || v[2] == nullptr || v[3] == nullptr || v[4] == nullptr)
    {
        const auto d = defaultBand (band);
        return { d.on, (int) d.type, d.freqHz, target == EqGraph::Target::music ? 0.0f : d.gainDb, d.q };
    }
    return { v[0]->load() > 0.5f, (int) v[1]->load(), v[2]->load(), v[3]->load(), v[4]->load() };
}

bool EqPage::isEnabled() const
{
    // The voice EQ has no master switch, so its rows are painted as active.
    return target == EqGraph::Target::voice || rawValue (paramid::musicEqOn) > 0.5f;
}

void EqPage::edited()
{
    if (onEdited)
        onEdited();
}

//==============================================================================
void EqPage::selectBand (int band)
{
    // Runs for clicks on rows and on nodes, and once from the constructor.
    band = juce::jlimit (0, numBands() - 1, band);
    selectedBand = band;
    // The graph keeps its own copy for the highlight and the mouse wheel; it must match, or the
    // wheel would change a band the knobs don't show.
    graph.selectedBand = band;
    graph.repaint();
    // The old attachments go before new ones are made. A new attachment sets the knob to the new
    // band's value, and an old one still listening would write that value into the previous band.
    qAttachment.reset();
    gainAttachment.reset();
    freqAttachment.reset();
    auto attach = [this] (const juce::String& id, juce::Slider& knob)
    {
        auto* parameter = host.parameters().getParameter (id);
        // Without a parameter the knob stays unattached: it can be turned but changes no band.
        if (parameter == nullptr)
            return std::unique_ptr<juce::SliderParameterAttachment>();
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, nullptr);
    };
    freqAttachment = attach (paramId (band, "FREQ"), freqSlider);
    gainAttachment = attach (paramId (band, "GAIN"), gainSlider);
    qAttachment = attach (paramId (band, "Q"), qSlider);
    const auto d = defaultBand (band);
    // Set after attaching, because the attachment installs the parameter's own default as the
    // double-click value. Gain returns to 0 dB whatever gain the default band has.
    freqSlider.setDoubleClickReturnValue (true, d.freqHz);
    gainSlider.setDoubleClickReturnValue (true, 0.0);
    qSlider.setDoubleClickReturnValue (true, d.q);
    repaint();
}

juce::String EqPage::profileText() const
{
    const auto* profile = vocaldsp::musiceqprofiles::find (host.musicEqProfileId());
    // Covers both no profile and an id the table doesn't know.
    if (profile == nullptr)
        return TRANS ("Choose a speaker profile");
    auto text = TRANS (profile->name);
    // The suffix makes the text longer, so the timer compares the whole string and lays the header
    // out again when it appears or goes.
    if (host.musicEqProfileEdited())
        text << dotSeparator() << TRANS ("edited");
    return text;
}

void EqPage::showProfilePicker()
{
    // A second click on the chip closes the open picker instead of building a new one.
    if (profilePicker != nullptr && profilePicker->isVisible() && profilePicker->getParentComponent() != nullptr)
    {
        profilePicker->dismiss();
        return;
    }
    profilePicker = std::make_unique<PresetPicker> (lookAndFeel);
    PresetPicker::Config config;
    config.searchHint = TRANS ("Search speaker profiles");
    config.favouritesEmptyText = TRANS ("Click a star to keep a profile here");
    config.noMatchText = TRANS ("No profile matches \"%1\"");
    // Fills slots 1 to 4 to match the group numbers given by profileEntries; slot 0 is not set
    // here.
    for (int g = 0; g < 4; ++g)
        config.groupTitles[(size_t) g + 1] = TRANS (pickerGroupTitles[g]);
    config.showSaveFooter = false;
    config.userGroupEditable = false;
    config.onlineGroupIcon = false;
    profilePicker->setConfig (config);
    // The picker's callbacks hold a SafePointer, which turns null when the page is deleted, so a
    // late call does nothing.
    juce::Component::SafePointer<EqPage> safe (this);
    profilePicker->onPick = [safe] (int id)
    {
        if (safe != nullptr)
            safe->profileChosen (id);
    };
    profilePicker->onToggleFavourite = [safe] (const juce::String& key)
    {
        if (safe != nullptr)
            safe->profileStarToggled (key);
    };
    const int index = profileIndex (host.musicEqProfileId());
    // The second argument marks the current profile by its entry id, or 0 when there is none.
    profilePicker->setEntries (profileEntries(), index >= 0 ? 100 + index : 0);
    profilePicker->showUnder (*this, profileChipBounds, false);
}

void EqPage::profileChosen (int entryId)
{
    // Ids outside the profile range are ignored, which keeps the table index below valid.
    if (entryId < 100 || entryId >= 100 + vocaldsp::musiceqprofiles::numProfiles)
        return;
    host.applyMusicEqProfile (vocaldsp::musiceqprofiles::kProfiles[(size_t) (entryId - 100)].id);
    // The new name may need another number of lines, and the header height depends on that.
    layoutRows();
    repaint();
}

void EqPage::profileStarToggled (const juce::String& favouriteId)
{
    // The file is changed first and the entries are rebuilt from it, so the picker shows what was
    // stored. The chosen profile is passed again to keep its mark.
    presetfavs::toggle (favouriteId, presetfavs::defaultFile());
    if (profilePicker != nullptr)
    {
        const int index = profileIndex (host.musicEqProfileId());
        profilePicker->setEntries (profileEntries(), index >= 0 ? 100 + index : 0);
    }
}

//==============================================================================
void EqPage::resized()
{
    layoutRows();
}

// Sets all bounds from top to bottom, with each block starting from the end of the one before.
// Called on resize, after a profile choice and from the timer, so it must give the same result
// when repeated.
void EqPage::layoutRows()
{
    const int w = getWidth(), h = getHeight();
    const bool music = target == EqGraph::Target::music;
    // Cleared first: on the voice page these stay empty, and an empty rectangle contains no point,
    // so hitTest can't hit a control that isn't painted.
    musicSwitchBounds = compareBounds = profileChipBounds = musicDirectNoticeBounds = {};
    int rowH = 52;
    if (! music)
    {
        graphArea = { 0, 0, w, 290 };
    }
    else
    {
        // Wide enough for the longer of two translated lines, at least 140, plus 50 px for the
        // icon and margins.
        const int compareW = juce::jmax (140, (int) std::ceil (juce::jmax (bold (13.0f).getStringWidthFloat (TRANS ("Compare before / after")),
                                                                           bold (10.5f).getStringWidthFloat (TRANS ("Now: the music without EQ"))))) + 50;
        // Kept so that paint draws exactly the text measured here and the timer can tell when it
        // has changed.
        shownProfileText = profileText();
        int hdr = 40;
        if (shownProfileText.isNotEmpty())
        {
            // This width is the chip's width less 56: (w - compareW - 262) - 56. paint uses the
            // same 56, so lines break in the same places.
            const auto layout = textfit::layoutFor (shownProfileText, bold (13.0f), (float) juce::jmax (1, (w - compareW) - 318),
                                                    juce::Justification::topLeft, juce::Colours::black);
            // The name starts 21 px below the chip's top, which leaves 5 px under it. One line
            // fits the 40 px minimum; more lines make the whole header taller.
            hdr = juce::jmax (40, (int) std::ceil (layout.getHeight()) + 26);
        }
        // Centred on the chips beside it: with a header of 40 the switch runs from 6 to 38 and the
        // chips from 2 to 42, both around 22.
        musicSwitchBounds = { 0, (hdr - 32) / 2 + 2, 230, 32 };
        compareBounds = { w - compareW, 2, compareW, hdr };
        // Ends 12 px before the compare button, since 250 + (w - compareW) - 262 = w - compareW -
        // 12.
        profileChipBounds = { 250, 2, (w - compareW) - 262, hdr };
        int y = hdr + 8;
        if (musicDirect)
        {
            const auto text = TRANS (noticeText);
            int textH = 18;
            if (text.isNotEmpty())
                textH = (int) std::ceil (textfit::layoutFor (text, juce::Font (12.5f), (float) juce::jmax (1, w - 234),
                                                             juce::Justification::topLeft, juce::Colours::black).getHeight()) + 18;
            const int noticeH = juce::jmax (44, textH);
            musicDirectNoticeBounds = { 0, y, w, noticeH };
            y += noticeH + 8;
        }
        // While the header ends at 118 or above, the graph's bottom stays at 268, so a taller
        // header takes its room from the graph. With y = 48 the graph is 220 high. Past 118 the
        // graph keeps 150 px and everything below moves down.
        graphArea = { 0, y, w, juce::jmax (118, y) + 150 - y };
        // Music rows stack number, type, frequency and gain; voice rows need two lines and 52 px.
        rowH = 74;
    }
    graph.setBounds (graphArea);
    if (toolsChip != nullptr)
    {
        const int textW = (int) std::ceil (bold (12.0f).getStringWidthFloat (toolsChip->text()));
        // Right-aligned, 10 px inside the graph. The chip lies over the graph, so it is brought to
        // the front, without taking the keyboard focus.
        toolsChip->setBounds (graphArea.getRight() - textW - 68, graphArea.getY() + 8, textW + 58, 26);
        toolsChip->toFront (false);
    }

    const int n = numBands();
    const int gb = graphArea.getBottom();
    const int rowsTop = gb + 12;
    const int gap = n == 6 ? 8 : 6;
    // Whole pixels, the rest stays free at the right. At a width of 860, six bands with gaps of 8
    // are 136 px each and eight bands with gaps of 6 are 102 px.
    const int rw = (w - (n - 1) * gap) / n;
    for (int i = 0; i < 8; ++i)
    {
        if (i < n)
        {
            rowBounds[(size_t) i] = { i * (rw + gap), rowsTop, rw, rowH };
            // The switch lies inside its row, 6 px from the right edge, so hitTest has to look at
            // it before the row.
            rowSwitchBounds[(size_t) i] = { i * (rw + gap) + rw - 28, gb + 18, 22, 22 };
        }
        else
        {
            rowBounds[(size_t) i] = rowSwitchBounds[(size_t) i] = {};
        }
    }
    // Five buttons of 88 px with gaps of 4 end at 456, the width of the text below them. The knobs
    // start at 476.
    for (int k = 0; k < 5; ++k)
        typeBounds[(size_t) k] = { 92 * k, rowsTop + rowH + 18, 88, 30 };
    bandSwitchBounds = { 0, rowsTop + rowH + 60, 120, 32 };
    resetBounds = { 128, rowsTop + rowH + 60, 140, 32 };

    const int cw = (w - 476) / 3;
    juce::Slider* knobs[] = { &freqSlider, &gainSlider, &qSlider };
    for (int k = 0; k < 3; ++k)
    {
        knobCells[(size_t) k] = { 476 + k * cw, rowsTop + rowH + 12, cw, 150 };
        const auto& cell = knobCells[(size_t) k];
        // Centres the 72 px knob in its cell. The first knob's own formula comes to the same: at a
        // width of 860 the cells are 128 wide, and both forms give 504.
        const int x = k == 0 ? (w - 476) / 6 + 440 : cell.getX() + cell.getWidth() / 2 - 36;
        knobs[k]->setBounds (x, cell.getY() + 4, 72, 72);
    }
    const int fh = juce::jmax (14, 20);
    footer->setBounds (0, h - (fh + 16), w, fh + 16);
    // Fills the space from the buttons down to 6 px above the footer. On a voice page of 562 px it
    // starts at 456 and is 64 high; a low page still gets 20.
    textArea = { 0, rowsTop + rowH + 102, 456, juce::jmax (20, h - fh - (rowsTop + rowH) - 124) };
}

//==============================================================================
void EqPage::hitTest (juce::Point<int> pos)
{
    // Finds the painted control under a point and stores it as the hover state, which mouseDown
    // then acts on. Despite its name it does not override juce::Component::hitTest, which takes
    // two ints.
    Hover kind = Hover::none;
    int index = -1;
    // The loop ends at the first hit, and the switch is tested before the row that surrounds it.
    // In the other order the switch could not be reached.
    for (int i = 0; i < numBands() && kind == Hover::none; ++i)
    {
        if (rowSwitchBounds[(size_t) i].contains (pos))
            kind = Hover::bandRowSwitch, index = i;
        else if (rowBounds[(size_t) i].contains (pos))
            kind = Hover::bandRow, index = i;
    }
    for (int k = 0; k < 5 && kind == Hover::none; ++k)
        if (typeBounds[(size_t) k].contains (pos))
            kind = Hover::typeButton, index = k;
    if (kind == Hover::none)
    {
        if (bandSwitchBounds.contains (pos)) kind = Hover::bandSwitch;
        else if (resetBounds.contains (pos)) kind = Hover::resetBand;
        else if (musicSwitchBounds.contains (pos)) kind = Hover::musicSwitch;
        else if (compareBounds.contains (pos)) kind = Hover::compare;
        else if (profileChipBounds.contains (pos)) kind = Hover::profileChip;
    }
    // Cursor and repaint are touched only when the target changes, not at each pixel of movement.
    if (kind != hoverKind || index != hoverIndex)
    {
        hoverKind = kind;
        hoverIndex = index;
        setMouseCursor (kind != Hover::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EqPage::mouseMove (const juce::MouseEvent& e) { hitTest (e.getPosition()); }

void EqPage::mouseExit (const juce::MouseEvent&)
{
    hoverKind = Hover::none;
    hoverIndex = -1;
    repaint();
}

void EqPage::mouseDown (const juce::MouseEvent& e)
{
    // Worked out again at the press: a layout change may have moved the controls since the last
    // movement, and a touch may come without one.
    hitTest (e.getPosition());
    switch (hoverKind)
    {
        case Hover::bandRow:
            selectBand (hoverIndex);
            break;
        case Hover::bandRowSwitch:
            // Toggles the band of this row and leaves the selection, and with it the knobs, where
            // they are.
            writeParam (paramId (hoverIndex, "ON"), readBand (hoverIndex).on ? 0.0f : 1.0f);
            edited();
            break;
        case Hover::typeButton:
            // The button's index is the type's value, so the buttons must stay in the order of
            // typeNames.
            writeParam (paramId (selectedBand, "TYPE"), (float) hoverIndex);
            edited();
            break;
        case Hover::bandSwitch:
            writeParam (paramId (selectedBand, "ON"), readBand (selectedBand).on ? 0.0f : 1.0f);
            edited();
            break;
        case Hover::resetBand:
        {
            // Writes the five values one after another, each with its own gesture, and reports one
            // edit at the end.
            const auto d = defaultBand (selectedBand);
            writeParam (paramId (selectedBand, "ON"), d.on ? 1.0f : 0.0f);
            writeParam (paramId (selectedBand, "TYPE"), (float) d.type);
            writeParam (paramId (selectedBand, "FREQ"), d.freqHz);
            writeParam (paramId (selectedBand, "GAIN"), d.gainDb);
            writeParam (paramId (selectedBand, "Q"), d.q);
            edited();
            break;
        }
        case Hover::musicSwitch:
            writeParam (paramid::musicEqOn, rawValue (paramid::musicEqOn) > 0.5f ? 0.0f : 1.0f);
            break;
        case Hover::compare:
            // The flag tells mouseUp and the destructor that a hold has to be ended.
            comparing = true;
            host.setMusicCompareHeld (true);
            break;
        case Hover::profileChip:
            showProfilePicker();
            break;
        case Hover::none:
            break;
    }
    repaint();
}

void EqPage::mouseUp (const juce::MouseEvent&)
{
    // JUCE sends the release to the component that got the press, even when the pointer has left
    // it, so the hold ends wherever the button is let go.
    if (! comparing)
        return;
    comparing = false;
    host.setMusicCompareHeld (false);
    repaint();
}

void EqPage::timerCallback()
{
    // Polled, because the type can change through a button here, through a reset or from outside
    // the page.
    const int type = readBand (selectedBand).type;
    const bool gainOn = hasGain (type);
    // Cut types have no gain, so the knob is locked and faded. The graph ignores vertical drags
    // for them in the same way.
    gainSlider.setEnabled (gainOn);
    gainSlider.setAlpha (gainOn ? 1.0f : 0.35f);
    if (target == EqGraph::Target::music)
    {
        const bool direct = host.routeMode() == 1;
        // Layout runs again only when something that sets the header's height has changed: the
        // route, which brings the notice, or the profile text.
        if (direct != musicDirect || profileText() != shownProfileText)
        {
            musicDirect = direct;
            layoutRows();
        }
        repaint();
    }
    else
    {
        // The graph has its own timer and repaints itself, so the voice page refreshes just the
        // part below it. The music page has live states above the graph too and repaints whole.
        repaint (getLocalBounds().withTop (graphArea.getBottom()));
    }
}

//==============================================================================
void EqPage::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int w = getWidth();
    const bool music = target == EqGraph::Target::music;

    if (music)
    {
        // Master switch.
        {
            const auto r = musicSwitchBounds;
            const float cy = (float) r.getCentreY();
            const bool on = rawValue (paramid::musicEqOn) > 0.5f;
            g.setColour (on ? p.accentCyan : p.comboBorder);
            g.fillRoundedRectangle ((float) r.getX(), cy - 11.0f, 40.0f, 22.0f, 11.0f);
            g.setColour (juce::Colours::white);
            // The 16 px knob sits 3 px from either end of the 40 px track: 3 on the left when off,
            // 21 + 16 = 37 when on.
            g.fillEllipse ((float) r.getX() + (on ? 21.0f : 3.0f), cy - 8.0f, 16.0f, 16.0f);
            const auto label = TRANS ("Music EQ");
            g.setFont (bold (13.0f));
            g.setColour (hoverKind == Hover::musicSwitch ? p.textPrimary : p.textPrimary.withAlpha ((juce::uint8) 0xeb));
            g.drawText (label, r.getX() + 50, r.getY(), ModernLookAndFeel::textWidth (bold (13.0f), label) + 4, r.getHeight(),
                        juce::Justification::centredLeft, false);
        }
        // Speaker-profile chip.
        {
            const auto r = profileChipBounds;
            const bool hovered = hoverKind == Hover::profileChip;
            const float cy = (float) r.getCentreY();
            g.setColour (hovered ? p.cardBgBottom : p.comboBg);
            g.fillRoundedRectangle (r.toFloat(), 8.0f);
            g.setColour (hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
            g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, juce::jmax (0.0f, (float) r.getWidth() - 1.0f),
                                    juce::jmax (0.0f, (float) r.getHeight() - 1.0f), 8.0f, 1.0f);
            StudioIcons::draw (g, StudioIcons::speaker, { (float) r.getX() + 10.0f, cy - 8.0f, 16.0f, 16.0f }, p.accentBlue, 1.85f);
            g.setFont (bold (10.5f));
            g.setColour (p.textMuted);
            g.drawText (TRANS ("Speaker profile"), r.getX() + 34, r.getY() + 5, r.getWidth() - 56, 14, juce::Justification::centredLeft, true);
            if (shownProfileText.isNotEmpty() && r.getWidth() - 56 > 0)
            {
                auto layout = textfit::layoutFor (shownProfileText, bold (13.0f), (float) (r.getWidth() - 56), juce::Justification::topLeft, p.textPrimary);
                layout.draw (g, { (float) r.getX() + 34.0f, (float) r.getY() + 21.0f, (float) (r.getWidth() - 56), layout.getHeight() });
            }
            juce::Path chevron;
            const float right = (float) r.getRight();
            chevron.startNewSubPath (right - 20.0f, cy - 2.0f);
            chevron.lineTo (right - 16.0f, cy + 2.0f);
            chevron.lineTo (right - 12.0f, cy - 2.0f);
            g.setColour (p.textSecondary);
            g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        // Compare button.
        {
            const auto r = compareBounds;
            const bool hovered = hoverKind == Hover::compare;
            const float cy = (float) r.getCentreY();
            // Holding wins over hovering, so the amber state stays visible for as long as the
            // plain music is heard.
            g.setColour (comparing ? p.accentAmber.withAlpha ((juce::uint8) 0x29) : hovered ? p.cardBgBottom : p.comboBg);
            g.fillRoundedRectangle (r.toFloat(), 8.0f);
            g.setColour (comparing ? p.accentAmber : hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
            g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.0f);
            StudioIcons::draw (g, StudioIcons::headphones, { (float) r.getX() + 10.0f, cy - 8.0f, 16.0f, 16.0f },
                               comparing ? p.accentAmber : p.accentBlue, 1.85f);
            g.setFont (bold (10.5f));
            g.setColour (p.textMuted);
            g.drawText (comparing ? TRANS ("Now: the music without EQ") : TRANS ("Hold to hear"),
                        r.getX() + 34, r.getY() + 5, r.getWidth() - 44, 14, juce::Justification::centredLeft, true);
            g.setFont (bold (13.0f));
            g.setColour (comparing ? p.accentAmber : p.textPrimary);
            g.drawText (TRANS ("Compare before / after"), r.getX() + 34, r.getY() + 21, r.getWidth() - 44, 18, juce::Justification::centredLeft, true);
        }
        // layoutRows leaves these bounds empty unless the music goes straight to the headphones.
        if (! musicDirectNoticeBounds.isEmpty())
            drawNotice (g, p, musicDirectNoticeBounds, p.accentAmber, TRANS (noticeText), w);
    }

    const bool enabled = isEnabled();
    const int n = numBands();
    for (int i = 0; i < n; ++i)
    {
        const auto row = rowBounds[(size_t) i];
        const auto values = readBand (i);
        // With the music EQ off, the rows lose their band colours but stay usable.
        const auto base = enabled ? EqGraph::bandColour (i) : p.textMuted;
        const bool selected = i == selectedBand;
        const bool hovered = (hoverKind == Hover::bandRow || hoverKind == Hover::bandRowSwitch) && hoverIndex == i;
        g.setColour (selected ? base.withAlpha ((juce::uint8) (p.dark ? 0x38 : 0x1f)) : hovered ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (row.toFloat(), 9.0f);
        g.setColour (selected ? base : p.comboBorder);
        g.drawRoundedRectangle (row.toFloat().reduced (0.5f), 9.0f, selected ? 1.6f : 1.0f);

        const juce::Rectangle<float> disc ((float) row.getX() + (music ? 8.0f : 10.0f), (float) row.getY() + 8.0f, 18.0f, 18.0f);
        g.setColour (values.on ? base : p.textMuted);
        g.fillEllipse (disc);
        g.setColour (p.onAccent);
        g.setFont (bold (10.5f));
        g.drawText (juce::String (i + 1), disc, juce::Justification::centred, false);

        // Clamped because it indexes typeNames; a value out of range would read past the array.
        const int type = juce::jlimit (0, 4, values.type);
        const auto typeName = TRANS (typeNames[type]);
        if (music)
        {
            g.setFont (bold (11.5f));
            g.setColour (values.on ? p.textPrimary : p.textMuted);
            g.drawText (typeName, row.getX() + 8, row.getY() + 29, row.getWidth() - 16, 14, juce::Justification::centredLeft, true);
            g.setFont (juce::Font (11.0f));
            g.setColour (p.textSecondary);
            g.drawText (freqText (values.freq), row.getX() + 8, row.getY() + 44, row.getWidth() - 16, 13, juce::Justification::centredLeft, true);
            // A cut has a slope and no gain, so the slope takes the place of the gain line.
            g.drawText (hasGain (values.type) ? gainText (values.gain) : juce::String ("12 dB/oct"),
                        row.getX() + 8, row.getY() + 57, row.getWidth() - 16, 13, juce::Justification::centredLeft, true);
        }
        else
        {
            g.setFont (bold (12.0f));
            g.setColour (values.on ? p.textPrimary : p.textMuted);
            g.drawFittedText (typeName, row.getX() + 34, row.getY() + 6, row.getWidth() - 70, 20, juce::Justification::centredLeft, 1);
            g.setFont (juce::Font (11.0f));
            g.setColour (p.textSecondary);
            auto detail = freqText (values.freq);
            if (hasGain (values.type))
                detail << "  " << gainText (values.gain);
            g.drawFittedText (detail, row.getX() + 10, row.getY() + 28, juce::jmax (row.getWidth() - 10, 0),
                              juce::jmax (row.getHeight() - 28, 4) - 4, juce::Justification::centredLeft, 1);
        }

        const auto sw = rowSwitchBounds[(size_t) i].toFloat();
        if (hoverKind == Hover::bandRowSwitch && hoverIndex == i)
        {
            g.setColour (p.cardBgBottom);
            g.fillEllipse (sw);
        }
        const float cx = sw.getCentreX(), cy = sw.getCentreY() + 1.0f;
        juce::Path power;
        // Draws the power sign's ring clockwise from 0.6 rad after the top to 0.6 rad before it,
        // which leaves the gap for the vertical stroke. The small addition to the end makes up for
        // float error piling up over the steps.
        for (float a = 0.6f; a <= juce::MathConstants<float>::twoPi - 0.6f + 1.0e-4f; a += 0.05f)
        {
            const juce::Point<float> pt (cx + 6.0f * std::sin (a), cy - 6.0f * std::cos (a));
            // True for the first point alone, since a starts from this same constant.
            if (a == 0.6f)
                power.startNewSubPath (pt);
            else
                power.lineTo (pt);
        }
        power.startNewSubPath (cx, cy - 6.5f);
        power.lineTo (cx, cy + 0.5f);
        g.setColour (values.on ? base : p.textMuted);
        g.strokePath (power, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Read once, so the type buttons, texts and knob values of one paint agree with each other.
    const auto selectedValues = readBand (selectedBand);
    const auto bandColour = EqGraph::bandColour (selectedBand);
    for (int k = 0; k < 5; ++k)
    {
        const auto r = typeBounds[(size_t) k];
        const bool current = k == juce::jlimit (0, 4, selectedValues.type);
        const bool hovered = hoverKind == Hover::typeButton && hoverIndex == k;
        g.setColour (current ? bandColour : hovered ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
        g.setColour (current ? bandColour : p.comboBorder);
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.0f);
        g.setColour (current ? p.onAccent : p.textPrimary);
        g.setFont (bold (11.5f));
        g.drawFittedText (TRANS (typeNames[k]), r.getX() + 4, r.getY(), juce::jmax (r.getWidth() - 8, 0), r.getHeight(), juce::Justification::centred, 1);
    }

    drawButton (g, p, bandSwitchBounds,
                TRANS ("Band %n%").replace ("%n%", juce::String (selectedBand + 1)) + ": " + (selectedValues.on ? TRANS ("On") : TRANS ("Off")),
                selectedValues.on, hoverKind == Hover::bandSwitch, bandColour);
    drawButton (g, p, resetBounds, TRANS ("Reset band"), false, hoverKind == Hover::resetBand, bandColour);

    {
        const int type = selectedValues.type;
        // An unknown type gets the Bell text here, while the type buttons clamp it to the nearest
        // end.
        const auto description = TRANS (typeDescriptions[type >= 0 && type <= 4 ? type : 2]);
        // The hint goes below the description, whose height depends on the language and the width,
        // so the measured height moves it down.
        int hintY = textArea.getY() + 4;
        if (description.isNotEmpty() && textArea.getWidth() > 0)
        {
            auto layout = textfit::layoutFor (description, juce::Font (12.0f), (float) textArea.getWidth(), juce::Justification::topLeft, p.textSecondary);
            layout.draw (g, { (float) textArea.getX(), (float) textArea.getY(), (float) textArea.getWidth(), layout.getHeight() });
            hintY = textArea.getY() + (int) std::ceil (layout.getHeight()) + 4;
        }
        if (textArea.getWidth() > 0)
        {
            auto hint = textfit::layoutFor (TRANS ("Drag a node to move it, scroll over it to change Q, double-click to switch it on/off"),
                                            juce::Font (11.0f), (float) textArea.getWidth(), juce::Justification::topLeft, p.textMuted);
            hint.draw (g, { (float) textArea.getX(), (float) hintY, (float) textArea.getWidth(), hint.getHeight() });
        }
    }

    // The knobs have no text boxes, so their values are painted here. A cut band shows a dash for
    // its gain, in line with the locked knob.
    const juce::String values[] = { freqText (selectedValues.freq),
                                    hasGain (selectedValues.type) ? gainText (selectedValues.gain) : juce::String ("-"),
                                    juce::String (selectedValues.q, 2) };
    const char* labels[] = { "Freq", "Gain (dB)", "Q (width)" };
    for (int k = 0; k < 3; ++k)
    {
        const auto cell = knobCells[(size_t) k];
        g.setFont (bold (13.0f));
        g.setColour (p.textPrimary);
        g.drawText (values[k], cell.getX(), cell.getY() + 80, cell.getWidth(), 18, juce::Justification::centred, false);
        if (cell.getWidth() - 8 > 0)
        {
            auto label = textfit::layoutFor (TRANS (labels[k]), juce::Font (11.5f), (float) (cell.getWidth() - 8), juce::Justification::centredTop, p.textSecondary);
            label.draw (g, { (float) cell.getX() + 4.0f, (float) cell.getY() + 100.0f, (float) (cell.getWidth() - 8), label.getHeight() });
        }
    }
}
