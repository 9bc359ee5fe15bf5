/*
 * Lays out, paints and operates four tool cards, and a small chip that counts the tools switched
 * on. The parameters hold the real state: painting reads them afresh, clicks write them through
 * pageparams, and the sliders are tied to them by attachments. The page repaints the panel on a
 * timer and the chip polls the count, so a change made elsewhere shows up without a listener.
 * resized stores the card geometry that painting and the mouse handlers then share, and it relies
 * on the same height calculations the page uses to size the panel.
 */
#include "pages/MusicTools.h"
#include <cmath>
#include "dsp/ParameterTable.h"
#include "dsp/VocalReducer.h"
#include "pages/PageParams.h"
#include "pages/PagesHost.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/TextFit.h"

namespace
{
// One card's fixed data. Title and explanation are translation keys that go through TRANS at each
// use, so measuring and painting see the same translated text.
struct Tool
{
    const char* title;
    const char* switchId;
    juce::uint32 accent;
    StudioIcons::Id icon;
    const char* explanation;
};

// The row index is the card number everywhere: 0 and 1 form the top row, 2 and 3 the bottom one,
// and statusText, paint and the extra height of card 3 choose by it. Moving a row here means
// changing those places too.
const Tool tools[4] = {
    { "Auto music balance", paramid::musicSpaceOn, 0xfff59e0b, StudioIcons::moveHorizontal,
      "While you sing, the music eases back around 1-4 kHz so the words come through; when you stop, it returns in full" },
    { "Song leveller", paramid::musicLevelOn, 0xff10b981, StudioIcons::audioLines,
      "Loud and quiet songs play at one loudness, so you don't reach for the volume between songs; within a song, quiet and loud parts keep their difference" },
    { "Reduce the original vocal", paramid::musicVoxOn, 0xff8b5cf6, StudioIcons::micOff,
      "For a backing that still has the singer: lowers what sits in the centre between 150 Hz and 6 kHz; bass, hi-hat and wide parts stay. Not AI separation: a centred snare goes down too, and a mono song is left as it is" },
    { "Small speakers & width", paramid::musicSpkOn, 0xff38bdf8, StudioIcons::speaker,
      "Virtual bass lets a laptop, mini Bluetooth or desk speaker suggest the low notes it can't play; width opens or narrows the stereo image, 0 % plays mono for a single speaker" },
};

const char* const helpSlug = "tu-can-nhac-giup-loi-hat-ro-hon-tren-nen-nhac";
// The Unicode minus sign, put before negative readings in place of the ASCII hyphen.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

juce::Font titleFont() { return juce::Font (13.0f, juce::Font::bold); }
juce::Font smallFont (bool bold) { return juce::Font (11.5f, bold ? juce::Font::bold : juce::Font::plain); }

// Must wrap with the same font and width as the drawing in paint, or the controls placed below
// would overlap the text. The card index is not clamped here, so callers pass 0 to 3.
int explanationHeight (int card, int width)
{
    const auto text = TRANS (tools[card].explanation);
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (textfit::layoutFor (text, smallFont (false), (float) width, juce::Justification::topLeft,
                                                juce::Colours::black).getHeight());
}

float raw (PagesHost& host, const char* id)
{
    return pageparams::raw (host.parameters(), id);
}
}

//==============================================================================
MusicToolsPanel::MusicToolsPanel (PagesHost& h, ModernLookAndFeel& laf) : host (h), lookAndFeel (laf)
{
    openGuide = [] (const char* slug) { guides::open (slug); };
    // The ids, the resets and the sliders array run in parallel: index 1 is musicVoxAmount, 70 and
    // takeSlider.
    const char* ids[] = { paramid::musicSpaceDb, paramid::musicVoxAmount, paramid::musicSpkBass, paramid::musicSpkWidth };
    const double resets[] = { 3.0, 70.0, 50.0, 100.0 };
    for (size_t i = 0; i < 4; ++i)
    {
        auto& slider = *sliders[i];
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Without the parameter the slider stays unattached: it can still be moved but writes
        // nothing.
        if (auto* parameter = host.parameters().getParameter (ids[i]))
            attachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
        // Set after attaching, because the attachment installs the parameter's own default as the
        // double-click value.
        slider.setDoubleClickReturnValue (true, resets[i]);
        addAndMakeVisible (slider);
    }
}

MusicToolsPanel::~MusicToolsPanel()
{
    // An attachment unregisters from its slider when it is destroyed, so all four go while the
    // sliders are still alive.
    for (int i = 3; i >= 0; --i)
        attachments[(size_t) i].reset();
}

// Static, so the chip can count without a panel. A switch whose parameter does not exist reads 0
// and counts as off.
int MusicToolsPanel::countOn (PagesHost& host)
{
    int n = 0;
    for (const auto& tool : tools)
        if (raw (host, tool.switchId) > 0.5f)
            ++n;
    return n;
}

float MusicToolsPanel::value (const char* id) const { return raw (host, id); }

void MusicToolsPanel::setParameter (const char* id, float newValue)
{
    pageparams::setWithGesture (host.parameters(), id, newValue);
}

// Height from 14 px below the card's top to the end of the title. The width passed in is the
// column less 28; taking off 74 more gives the title's width in paint: a 424 px column gives 396,
// then 322.
int MusicToolsPanel::headerHeight (int card, int width) const
{
    const auto font = titleFont();
    const auto title = TRANS (tools[juce::jlimit (0, 3, card)].title);
    int lines = 1;
    if (title.isNotEmpty())
        lines = juce::jmax (1, textfit::layoutFor (title, font, (float) (width - 74), juce::Justification::topLeft,
                                                   juce::Colours::black).getNumLines());
    // The first title line is centred on the switch, 11 px down, so the text reaches lines - 0.5
    // line heights below that centre. With a 13 px font one line gives 7 + 11 = 18, raised to the
    // switch's 22; two lines give 20 + 11 = 31.
    return juce::jmax (22, (int) std::ceil (font.getHeight() * ((float) lines - 0.5f)) + 11);
}

int MusicToolsPanel::cardHeight (int card, int columnWidth) const
{
    card = juce::jlimit (0, 3, card);
    const int w = columnWidth - 28;
    // The 114 is what resized spends around the two texts: 18 above the status row, 16 for the
    // row, 40 down to the control, 26 for the control and 14 below it. Card 3 has a second slider
    // 58 px further down. With a header of 22 and an explanation of 30, a card is 166 high and
    // card 3 is 224.
    return headerHeight (card, w) + explanationHeight (card, w) + 114 + (card == 3 ? 58 : 0);
}

void MusicToolsPanel::resized()
{
    const int t = (getWidth() - 12) / 2;
    // Both cards of a row take the height of the taller one, so their boxes line up; the shorter
    // card keeps the spare space at its bottom.
    const int h0 = juce::jmax (cardHeight (0, t), cardHeight (1, t));
    const int h1 = juce::jmax (cardHeight (2, t), cardHeight (3, t));
    const juce::Point<int> origins[] = { { 0, 0 }, { t + 12, 0 }, { 0, h0 + 12 }, { t + 12, h0 + 12 } };
    for (int i = 0; i < 4; ++i)
    {
        auto& c = cards[(size_t) i];
        const int cx = origins[i].x, cy = origins[i].y;
        // The inner width t - 28 has to match the one in cardHeight, or the wrapped texts would
        // take a different height from the one reserved.
        const int hh = headerHeight (i, t - 28);
        c.bounds = { cx, cy, t, i < 2 ? h0 : h1 };
        c.switchBounds = { cx + t - 54, cy + 14, 40, 22 };
        c.statusRow = { cx + 14, cy + hh + 18, t - 28, 16 };
        c.explanationTop = c.statusRow.getY() + 24;
        c.explanationHeight = explanationHeight (i, t - 28);
        c.controlLeft = cx + 14;
        c.controlWidth = t - 28;
        // Leaves 32 px below the explanation; the control's label starts 22 px above the control,
        // so 10 px stay free between them.
        c.controlTop = c.statusRow.getY() + 16 + c.explanationHeight + 40;
    }
    // The slider ends 8 px before the 48 px value box that paint puts at the right: with a control
    // width of 396 it runs from -4 to 340 and the box starts at 348.
    auto place = [] (juce::Slider& s, const Card& c, int dy)
    { s.setBounds (c.controlLeft - 4, c.controlTop + dy, c.controlWidth - 52, 26); };
    place (roomSlider, cards[0], 0);
    place (takeSlider, cards[2], 0);
    place (bassSlider, cards[3], 0);
    // The same 58 px as in cardHeight; paint shifts the width's value box by 58 too and puts its
    // label at 36, which is 58 - 22.
    place (widthSlider, cards[3], 58);

    const auto& c1 = cards[1];
    // Each segment is 4 px narrower than its slot, which makes the gap: 396 / 3 = 132, so segments
    // are 128 wide and start at 0, 132 and 264.
    const int third = c1.controlWidth / 3;
    for (int k = 0; k < 3; ++k)
        segmentBounds[(size_t) k] = { c1.controlLeft + k * third, c1.controlTop, third - 4, 26 };

    const auto& c0 = cards[0];
    // The label is measured as translated, and the 20 px added to it hold the icon. When the
    // bounds are left empty they contain no point, so the link cannot be hovered or clicked, and
    // paint skips it.
    const int tw = ModernLookAndFeel::textWidth (smallFont (true), TRANS ("How it works"));
    // Without the maker's web site the guide has no address: no link that opens nothing.
    helpLinkBounds = guides::url (helpSlug).isEmpty() ? juce::Rectangle<int>()
                                                      : juce::Rectangle<int> (c0.controlLeft + c0.controlWidth - tw - 20, c0.statusRow.getY() - 1, tw + 20, 18);
}

juce::String MusicToolsPanel::statusText (int card) const
{
    card = juce::jlimit (0, 3, card);
    // Tested before any live reading, so a tool that is off shows no measurement.
    if (value (tools[card].switchId) <= 0.5f)
        return TRANS ("Off");
    switch (card)
    {
        case 0:
        {
            const float cut = host.vocalSpaceCut();
            // The cut is a positive amount shown with a minus: 2.34 reads as −2.3 dB. Up to 0.05
            // it reads as a plain 0.0, which avoids a signed zero.
            return TRANS ("Giving way now") + "  " + (cut > 0.05f ? minus + juce::String (cut, 1) : juce::String ("0.0")) + " dB";
        }
        case 1:
        {
            const float loudness = host.songLoudness();
            // A loudness under -90 is taken as no measurement yet.
            if (loudness < -90.0f)
                return TRANS ("Measuring the song");
            const float gain = host.songGainDb();
            // The sign is chosen here and the number printed from its absolute value, so a gain of
            // -3.8 reads −3.8 dB, while 0.03 reads 0.0 dB with no sign.
            const juce::String sign = gain > 0.05f ? "+" : gain < -0.05f ? minus : juce::String();
            return TRANS ("Song %1 LUFS, Zorva %2")
                .replace ("%1", juce::String (loudness, 1).replace ("-", minus))
                .replace ("%2", sign + juce::String (std::abs (gain), 1) + " dB");
        }
        case 2:
        {
            const auto& reducer = host.vocalReducer();
            // The order matters: nearMono is only believed once monoChecked is set. The relaxed
            // loads are independent of each other, which is enough for a line of text that is soon
            // repainted.
            if (! reducer.monoChecked.load (std::memory_order_relaxed))
                return TRANS ("Listening to the song");
            if (reducer.nearMono.load (std::memory_order_relaxed))
                return TRANS ("Mono song: music left as it is");
            return TRANS ("Taking %1 % of the centre")
                .replace ("%1", juce::String (juce::roundToInt (reducer.amountPercent.load (std::memory_order_relaxed))));
        }
        default:
        {
            const float width = value (paramid::musicSpkWidth);
            return TRANS ("Bass %1 %, width %2")
                .replace ("%1", juce::String (juce::roundToInt (value (paramid::musicSpkBass))))
                .replace ("%2", width < 0.5f ? TRANS ("mono") : juce::String (juce::roundToInt (width)) + " %");
        }
    }
}

void MusicToolsPanel::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // In card order, like the tools table. The second label of card 3 is drawn separately below.
    const char* const controlLabels[] = { "How much room", "Target loudness", "How much to take", "Virtual bass" };
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cards[(size_t) i];
        const auto accent = juce::Colour (tools[i].accent);
        const bool active = value (tools[i].switchId) > 0.5f;
        const auto box = c.bounds.toFloat();
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (box, 10.0f);
        g.setColour (active ? accent.withAlpha ((juce::uint8) 0x8c) : p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 10.0f, 1.0f);

        const float switchCy = (float) c.switchBounds.getCentreY();
        StudioIcons::draw (g, tools[i].icon, { (float) c.bounds.getX() + 14.0f, switchCy - 8.0f, 16.0f, 16.0f },
                           active ? accent : p.textMuted, 1.85f);

        const auto font = titleFont();
        const float titleX = (float) c.bounds.getX() + 38.0f;
        // Ends 10 px before the switch. It comes to the width headerHeight wraps at, so the number
        // of lines drawn is the number reserved. In a very narrow card it drops to zero or less
        // and the title is left out.
        const float titleW = (float) c.switchBounds.getX() - 10.0f - titleX;
        if (titleW > 0.0f)
        {
            auto layout = textfit::layoutFor (TRANS (tools[i].title), font, titleW, juce::Justification::topLeft, p.textPrimary);
            // Starts half a line above the switch's centre, so the first line sits level with the
            // switch and further lines run downwards.
            layout.draw (g, { titleX, switchCy - font.getHeight() * 0.5f, titleW, layout.getHeight() });
        }

        const auto sw = c.switchBounds.toFloat();
        g.setColour (active ? accent : p.comboBorder);
        g.fillRoundedRectangle (sw, 11.0f);
        g.setColour (juce::Colours::white);
        // The 16 px knob keeps 3 px from either end of the switch: 19 back from the right edge
        // when on, 3 in from the left when off.
        g.fillEllipse (active ? sw.getRight() - 19.0f : sw.getX() + 3.0f, sw.getY() + 3.0f, 16.0f, 16.0f);

        auto status = c.statusRow;
        // Only the first card shares its status row with the link; the text gives up the link's
        // width plus 6 px and is shortened rather than drawn beneath it.
        if (i == 0 && ! helpLinkBounds.isEmpty())
            status.setWidth (juce::jmax (0, status.getWidth() - (helpLinkBounds.getWidth() + 6)));
        g.setFont (smallFont (active));
        g.setColour (active ? p.textSecondary : p.textMuted);
        g.drawText (statusText (i), status, juce::Justification::centredLeft, true);

        if (i == 0 && ! helpLinkBounds.isEmpty())
        {
            const auto colour = hoverHelpLink ? p.accentBlue.brighter (0.2f) : p.accentBlue;
            g.setColour (colour);
            g.setFont (smallFont (true));
            g.drawText (TRANS ("How it works"), helpLinkBounds.withTrimmedRight (18), juce::Justification::centredRight, false);
            StudioIcons::draw (g, StudioIcons::externalLink,
                               { (float) helpLinkBounds.getRight() - 13.0f, (float) helpLinkBounds.getCentreY() - 6.0f, 12.0f, 12.0f },
                               colour, 1.85f);
        }

        const auto explanation = TRANS (tools[i].explanation);
        if (explanation.isNotEmpty() && c.controlWidth > 0)
        {
            auto layout = textfit::layoutFor (explanation, smallFont (false), (float) c.controlWidth,
                                              juce::Justification::topLeft, p.textSecondary);
            layout.draw (g, { (float) c.controlLeft, (float) c.explanationTop, (float) c.controlWidth, layout.getHeight() });
        }

        g.setFont (smallFont (true));
        g.setColour (p.textSecondary);
        g.drawText (TRANS (controlLabels[i]), c.controlLeft, c.controlTop - 22, c.controlWidth, 18, juce::Justification::centredLeft, true);
        if (i == 3)
            g.drawText (TRANS ("Stereo width"), c.controlLeft, c.controlTop + 36, c.controlWidth, 18, juce::Justification::centredLeft, true);

        const juce::Rectangle<int> valueBox (c.controlLeft + c.controlWidth - 48, c.controlTop, 48, 26);
        g.setColour (p.textPrimary);
        if (i == 0)
            g.drawText (juce::String (value (paramid::musicSpaceDb), 1) + " dB", valueBox, juce::Justification::centredRight, false);
        else if (i == 2)
            g.drawText (juce::String (juce::roundToInt (value (paramid::musicVoxAmount))) + " %", valueBox, juce::Justification::centredRight, false);
        else if (i == 3)
        {
            g.drawText (juce::String (juce::roundToInt (value (paramid::musicSpkBass))) + " %", valueBox, juce::Justification::centredRight, false);
            const float width = value (paramid::musicSpkWidth);
            g.drawText (width < 0.5f ? TRANS ("Mono") : juce::String (juce::roundToInt (width)) + " %",
                        valueBox.translated (0, 58), juce::Justification::centredRight, false);
        }
        else
        {
            // The parameter holds the segment's index, not a loudness: 1 is Medium, labelled −18
            // LUFS. The lufs values are stored positive because the minus is added as text.
            const int selected = juce::roundToInt (value (paramid::musicLevelTarget));
            const char* names[] = { "Soft", "Medium", "Loud" };
            const int lufs[] = { 20, 18, 16 };
            for (int k = 0; k < 3; ++k)
            {
                const auto seg = segmentBounds[(size_t) k].toFloat();
                const bool chosen = k == selected;
                g.setColour (chosen ? accent.withAlpha ((juce::uint8) 0x33) : (k == hoverSegment ? p.cardBgBottom : p.cardBgTop));
                g.fillRoundedRectangle (seg, 7.0f);
                g.setColour (chosen ? accent : p.comboBorder);
                g.drawRoundedRectangle (seg.reduced (0.5f), 7.0f, 1.0f);
                g.setColour (chosen ? p.textPrimary : p.textSecondary);
                g.drawText (TRANS (names[k]) + " " + minus + juce::String (lufs[k]) + " LUFS", seg, juce::Justification::centred, true);
            }
        }
    }
}

// Acts on the press, and the first area hit ends the handling. The sliders are child components
// and receive their own clicks.
void MusicToolsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    for (int i = 0; i < 4; ++i)
        if (cards[(size_t) i].switchBounds.contains (pos))
        {
            // Flips the parameter's current value rather than the last painted one, so a change
            // made elsewhere since then is respected.
            setParameter (tools[i].switchId, value (tools[i].switchId) > 0.5f ? 0.0f : 1.0f);
            repaint();
            return;
        }
    for (int k = 0; k < 3; ++k)
        if (segmentBounds[(size_t) k].contains (pos))
        {
            setParameter (paramid::musicLevelTarget, (float) k);
            repaint();
            return;
        }
    if (helpLinkBounds.contains (pos) && openGuide)
        openGuide (helpSlug);
}

void MusicToolsPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto pos = e.getPosition();
    int segment = -1;
    for (int k = 0; k < 3; ++k)
        if (segmentBounds[(size_t) k].contains (pos))
            segment = k;
    const bool link = helpLinkBounds.contains (pos);
    // Switches affect only the cursor. They have no hover look, so they take no part in the
    // repaint test below.
    bool pointing = segment >= 0 || link;
    for (const auto& c : cards)
        pointing = pointing || c.switchBounds.contains (pos);
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (segment != hoverSegment || link != hoverHelpLink)
    {
        hoverSegment = segment;
        hoverHelpLink = link;
        repaint();
    }
}

void MusicToolsPanel::mouseExit (const juce::MouseEvent&)
{
    hoverSegment = -1;
    hoverHelpLink = false;
    repaint();
}

//==============================================================================
MusicToolsPage::MusicToolsPage (PagesHost& h, ModernLookAndFeel& laf) : panel (h, laf), footer (laf)
{
    footer.note = "These tools shape the music only, in this order: Reduce the original vocal, Song leveller, Small speakers & width, the Music EQ, Auto music balance.";
    footer.links = { { "Music EQ guide", "eq-nhac-zorva-studio-chinh-am-sac-nhac-nen-theo-loa-va-phong" } };
    footer.topRule = true;
    addAndMakeVisible (panel);
    addAndMakeVisible (footer);
    startTimerHz (15);
}

MusicToolsPage::~MusicToolsPage()
{
    stopTimer();
}

void MusicToolsPage::resized()
{
    const int w = getWidth(), h = getHeight();
    const int f = 16 + juce::jmax (20, 14);
    footer.setBounds (0, h - f, w, f);
    const int c = (w - 12) / 2;
    // Repeats the panel's own layout sum with the same column width, as the panel gets the full
    // width w; a change to the row heights or the gap in the panel must be made here too.
    const int needed = juce::jmax (panel.cardHeight (0, c), panel.cardHeight (1, c))
                       + juce::jmax (panel.cardHeight (2, c), panel.cardHeight (3, c)) + 12;
    // The panel takes the height it needs but stops 8 px above the 36 px footer: in a page 562
    // high it gets at most 518, and taller cards are cut off at the bottom.
    panel.setBounds (0, 0, w, juce::jmax (0, juce::jmin (h - 44, needed)));
}

void MusicToolsPage::timerCallback()
{
    // The status lines come from values that send no change signal here, so the whole panel is
    // redrawn at each tick, which also shows switches changed elsewhere.
    panel.repaint();
}

//==============================================================================
ToolsChip::ToolsChip (PagesHost& h, ModernLookAndFeel& laf) : host (h), lookAndFeel (laf)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Counted before the timer starts, so the first painted text is already right.
    count = MusicToolsPanel::countOn (host);
    startTimerHz (4);
}

ToolsChip::~ToolsChip()
{
    stopTimer();
}

juce::String ToolsChip::text() const
{
    if (count <= 0)
        return TRANS ("Music tools");
    return TRANS ("Music tools: %1 on").replace ("%1", juce::String (count));
}

void ToolsChip::timerCallback()
{
    const int now = MusicToolsPanel::countOn (host);
    if (now == count)
        return;
    // Stored before the parent lays out again, because text() reads it and its length changes with
    // the count: none on gives the bare name, two on adds the number.
    count = now;
    if (auto* parent = getParentComponent())
        parent->resized();
    repaint();
}

void ToolsChip::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void ToolsChip::mouseExit (const juce::MouseEvent&) { hover = false; repaint(); }

void ToolsChip::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not taken as a click.
    if (onClick && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}

void ToolsChip::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto amber = juce::Colour (0xfff59e0b);
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (p.cardBgTop.withAlpha ((juce::uint8) 0xf0));
    g.fillRoundedRectangle (box, 13.0f);
    // With no tool on, hovering swaps the plain border for blue; with one or more on, the border
    // is amber either way and hovering only makes it stronger.
    g.setColour (count <= 0 ? (hover ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.cardBorder)
                            : amber.withAlpha ((juce::uint8) (hover ? 0xf2 : 0x99)));
    g.drawRoundedRectangle (box, 13.0f, 1.0f);
    const float h = (float) getHeight(), w = (float) getWidth();
    StudioIcons::draw (g, StudioIcons::moveHorizontal, { 9.5f, h * 0.5f - 7.0f, 14.0f, 14.0f }, count > 0 ? amber : p.textMuted, 1.85f);
    g.setColour (p.textPrimary);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The text starts 6 px after the icon, which ends at 23.5, and stops 20 px before the right
    // edge to leave room for the chevron; a chip 120 wide leaves it 70.5.
    g.drawText (text(), juce::Rectangle<float> (29.5f, 0.0f, juce::jmax (0.0f, w - 20.0f - 29.5f), h), juce::Justification::centredLeft, true);
    const float cx = w - 12.5f, cy = h * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 2.0f, cy - 4.0f);
    chevron.lineTo (cx + 2.0f, cy);
    chevron.lineTo (cx - 2.0f, cy + 4.0f);
    g.setColour (p.textSecondary);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
