/*
 * Draws and lays out the chat's change cards, and measures and draws the marked-up text they are
 * built from. Wrapped text goes through styled() both when it is measured and when it is drawn, so
 * the two agree. heightForWidth() adds up the same blocks that paint() draws; resized() forces the
 * card to that height and stores the button rectangles, which painting and hit-testing then read.
 * After a change of applied or undone the card must therefore be laid out again before its buttons
 * are right. A click only calls the matching callback and leaves the card's state to the owner.
 */
#include "assistant/PatchCard.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <fontconfig/fontconfig.h>

namespace assistant::ui
{
namespace
{
// Serves as an unlimited width as well as a height: textWidth() lays text out in it so that word
// wrap cannot shorten the line.
constexpr float maxLayoutHeight = 10000000.0f;


// The accent of the card's outline and icon: the violet, softened towards the border.
juce::Colour accentOf (const StudioThemePalette& p)
{
    return p.catViolet.withAlpha ((juce::uint8) 0x73).interpolatedWith (p.cardBorder, 0.35f);
}

// The first family in fontconfig's order for the generic name ("monospace",
// "sans-serif") that holds every character given (and is monospaced when asked); else
// the first one of the right spacing. JUCE draws each text with one face and no
// fallback, so a face without them would show empty boxes or nothing.
juce::String familyHolding (const char* generic, std::initializer_list<FcChar32> needs, bool mono)
{
    // first keeps the best-ranked family of the right spacing, in case no face holds every
    // character. Both stay empty when the search finds no usable family at all.
    juce::String name, first;
    if (FcInit() == FcFalse)
        return {};
    if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> (generic)))
    {
        // Both substitutions must come before the sort: they apply the font configuration to the
        // generic name and fill in the defaults that matching expects.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        // The sort is untrimmed (FcFalse). Trimming drops faces that add no new characters to the
        // earlier ones, and could so remove the one face that holds all the needed characters
        // because several earlier faces cover them between them.
        if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
        {
            for (int i = 0; i < sorted->nfont && name.isEmpty(); ++i)
            {
                auto* font = sorted->fonts[i];
                int spacing = 0;
                FcChar8* found = nullptr;
                // A face that states no spacing counts as not monospaced. The family string
                // belongs to the sorted set, so it is copied into a juce::String before the set is
                // destroyed.
                if ((mono && (FcPatternGetInteger (font, FC_SPACING, 0, &spacing) != FcResultMatch || spacing != FC_MONO))
                    || FcPatternGetString (font, FC_FAMILY, 0, &found) != FcResultMatch || found == nullptr)
                    continue;
                const auto family = juce::String::fromUTF8 (reinterpret_cast<const char*> (found));
                if (first.isEmpty())
                    first = family;
                FcCharSet* chars = nullptr;
                bool all = FcPatternGetCharSet (font, FC_CHARSET, 0, &chars) == FcResultMatch && chars != nullptr;
                // The && stops at the first failure, so a face without a character set never
                // reaches FcCharSetHasChar with a null pointer.
                for (auto c : needs)
                    all = all && FcCharSetHasChar (chars, c) != FcFalse;
                if (all)
                    name = family;
            }
            FcFontSetDestroy (sorted);
        }
        FcPatternDestroy (pattern);
    }
    return name.isNotEmpty() ? name : first;
}

// The monospaced texts show the key fields' bullet and the Vietnamese letters of the
// status pill ("Chưa kết nối") and of typed model names.
juce::String monoFamily()
{
    // The search runs once, at the first use, because sorting the installed fonts is slow; a font
    // installed later is not noticed while the program runs.
    static const juce::String family = []
    {
        const auto found = familyHolding ("monospace", { 0x2022, 0x0111, 0x01B0, 0x01A1, 0x1EBF, 0x1ED1, 0x1EA1, 0x1EC7 }, true);
        return found.isNotEmpty() ? found : juce::Font::getDefaultMonospacedFontName();
    }();
    return family;
}

// The program's typeface has no arrow: the cards' "before → after" draws it from a
// system face that has one.
constexpr juce::juce_wchar arrowChar = 0x2192;

juce::String arrowFamily()
{
    // This can be empty when no family is found; appendWithArrows() then leaves the arrow in the
    // text's own font.
    static const juce::String family = familyHolding ("sans-serif", { arrowChar }, false);
    return family;
}

// Appends the text, its arrows in the arrow face of the same size and style.
void appendWithArrows (juce::AttributedString& s, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    int start = 0;
    for (;;)
    {
        // Works from arrow to arrow: "440  →  880" becomes three runs, the text before, the arrow
        // alone, and the text after. An arrow at either end of the text leaves an empty piece,
        // which is skipped.
        const int at = text.indexOfChar (start, arrowChar);
        const auto piece = at < 0 ? text.substring (start) : text.substring (start, at);
        if (piece.isNotEmpty())
            s.append (piece, font, colour);
        if (at < 0)
            return;
        auto arrow = font;
        if (arrowFamily().isNotEmpty())
            arrow = juce::Font (arrowFamily(), font.getHeight(), font.getStyleFlags());
        s.append (juce::String::charToString (arrowChar), arrow, colour);
        start = at + 1;
    }
}
}

juce::Font plainFont (float height) { return juce::Font (height, juce::Font::plain); }
juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

// Measures the string as it stands in one font and knows nothing of bold marks or the arrow face.
// It suits badges and button labels, which are drawn with drawText; marked-up text needs
// textWidth().
int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::Font monoFont (float height)
{
    return juce::Font (monoFamily(), height, juce::Font::plain);
}

juce::AttributedString styled (const juce::String& text, juce::Font font, juce::Colour colour, juce::Justification just)
{
    juce::AttributedString s;
    s.setJustification (just);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setReadingDirection (juce::AttributedString::natural);
    s.setLineSpacing (2.0f);
    const auto boldFont = font.boldened();
    // Each mark flips this state and is itself left out: "Cut **200 Hz** now" gives a plain, a
    // bold and a plain piece. A mark without a partner turns the rest of the text bold.
    bool inBold = false;
    int start = 0;
    for (;;)
    {
        const int mark = text.indexOf (start, "**");
        const auto piece = mark < 0 ? text.substring (start) : text.substring (start, mark);
        if (piece.isNotEmpty())
            appendWithArrows (s, piece, inBold ? boldFont : font, colour);
        if (mark < 0)
            break;
        inBold = ! inBold;
        start = mark + 2;
    }
    return s;
}

int textWidth (const juce::String& text, juce::Font font)
{
    juce::TextLayout layout;
    layout.createLayout (styled (text, font, juce::Colours::black, juce::Justification::topLeft), maxLayoutHeight, maxLayoutHeight);
    return (int) std::ceil (layout.getWidth());
}

int textHeight (const juce::String& text, juce::Font font, float width)
{
    juce::TextLayout layout;
    // The floor of 10 px is the same as in drawWrapped(), so a very narrow or negative width wraps
    // alike when measured and when drawn.
    layout.createLayout (styled (text, font, juce::Colours::black, juce::Justification::topLeft), juce::jmax (width, 10.0f), maxLayoutHeight);
    return (int) std::ceil (layout.getHeight());
}

void drawWrapped (juce::Graphics& g, const juce::String& text, juce::Font font, juce::Colour colour, juce::Rectangle<float> area,
                  juce::Justification just)
{
    juce::TextLayout layout;
    layout.createLayout (styled (text, font, colour, just), juce::jmax (area.getWidth(), 10.0f), maxLayoutHeight);
    layout.draw (g, area);
}

juce::String changeText (const juce::String& from, const juce::String& to)
{
    return from.isEmpty() ? to : from + juce::String::fromUTF8 ("  \xe2\x86\x92  ") + to;
}

//==============================================================================
PatchCard::PatchCard (CardModel m, ModernLookAndFeel& laf) : lookAndFeel (laf), model (std::move (m))
{
    // The model gives only the starting state. From here on the buttons and the status line follow
    // the card's own applied and undone.
    applied = model.applied;
}

PatchCard::~PatchCard() = default;

juce::String PatchCard::buttonLabel (int index) const
{
    switch (index)
    {
        case applyButton:  return undone ? TRANS ("Apply again") : TRANS ("Apply changes");
        case listenButton: return hearingBefore ? TRANS ("Hearing BEFORE") : TRANS ("Listen A/B");
        case undoButton:   return TRANS ("Undo");
        case saveButton:   return TRANS ("Save preset");
        case actionButton: return model.actionLabel;
        default:           return {};
    }
}

// The model's flags say what the card may offer at all, the state says what fits now. Before
// applying, only Apply and the free action can show; once applied, Listen, Undo and Save take
// Apply's place; after an undo Apply returns as "Apply again". applied may stay true while undone
// is set.
bool PatchCard::buttonShown (int index) const
{
    switch (index)
    {
        case applyButton:  return model.canApply && (! applied || undone);
        case listenButton: return model.canListen && applied && ! undone && listenAvailable;
        case undoButton:   return model.canUndo && applied && ! undone;
        case saveButton:   return model.canSave && applied && ! undone;
        case actionButton: return model.actionLabel.isNotEmpty();
        default:           return false;
    }
}

int PatchCard::buttonTextWidth (int index) const
{
    // The A/B button keeps one width for both of its labels, which change while it plays.
    if (index == listenButton)
        return juce::jmax (widthOf (boldFont (12.5f), TRANS ("Listen A/B")), widthOf (boldFont (12.5f), TRANS ("Hearing BEFORE")));
    return widthOf (boldFont (12.5f), buttonLabel (index));
}

// Counts rows by the same wrapping rule that resized() uses to place the buttons; the two must
// change together. A button takes its text plus 24 px of padding, then a 6 px gap. At width 300
// with texts of 90 and 150 px, the second button starts at 12 + 90 + 30 = 132 and would end at
// 306, past the limit of 288, so there are two rows.
int PatchCard::buttonRows (int width) const
{
    int rows = 0, x = 12;
    for (int i = 0; i < 5; ++i)
    {
        if (! buttonShown (i))
            continue;
        const int bw = buttonTextWidth (i);
        // The x > 12 test keeps a button that is too wide for any row in the row it starts,
        // instead of counting an empty row before it.
        const bool newRow = rows == 0 || (x > 12 && x + bw + 24 > width - 12);
        if (newRow)
        {
            ++rows;
            x = 12;
        }
        x += bw + 30;
    }
    return rows;
}

int PatchCard::heightForWidth (int W) const
{
    const float inner = (float) (W - 24);
    const int d = model.badge.isNotEmpty() ? widthOf (boldFont (11.0f), model.badge) + 16 : 0;
    const int th = textHeight (model.title, boldFont (13.5f), inner - 22.0f - (float) d);
    // Equals the max(th, 20) + 16 in paint(): a title of up to 20 px gives 36, one of 34 px gives
    // 50.
    int y = th < 21 ? 36 : th + 16;

    for (const auto& line : model.lines)
    {
        const auto v = changeText (line.from, line.to);
        // The value gets its natural width plus 2 px of slack, up to 62 % of the inner width; the
        // label gets the rest less an 8 px gap. On a 324 px card inner is 300, so a long value
        // wraps at 186 px and leaves 106 px for its label.
        const float vw = juce::jmin ((float) textWidth (v, boldFont (12.5f)) + 2.0f, 0.62f * inner);
        const int lh = textHeight (line.label, plainFont (12.0f), inner - vw - 8.0f);
        const int vh = textHeight (v, boldFont (12.5f), vw);
        y += juce::jmax (lh, vh) + 6;
    }
    for (const auto& note : model.notes)
        y += textHeight (note, plainFont (12.0f), inner) + 4;

    const int r = buttonRows (W);
    const bool status = statusShown();
    // Rows are 30 px high with 6 px between them, so two rows take 36 * 2 - 6 = 66 px.
    const int block = r < 2 ? 30 * r : 36 * r - 6;
    // The status line adds 26 px above the buttons, or takes 22 px when it stands alone. With one
    // row of buttons the block is 30 + 26 + 6 = 62 px, without buttons 22 + 6 = 28 px.
    if (status || r > 0)
        y += juce::jmax (status ? 22 : 0, block) + (status && r > 0 ? 26 : 0) + 6;
    return y + 10;
}

void PatchCard::resized()
{
    // The owner chooses the width, the card its height. heightForWidth() does not depend on the
    // current height, so the nested call finds the two equal and the recursion ends there.
    const int wanted = heightForWidth (getWidth());
    if (wanted != getHeight())
    {
        setSize (getWidth(), wanted);   // calls resized again with the new height
        return;
    }

    const int W = getWidth();
    int x = 12, rowTop = 0, lowest = 0;
    bool first = true;
    for (int i = 0; i < 5; ++i)
    {
        // Emptied first, so that a hidden button keeps no rectangle from an earlier layout; the
        // shift below and paint() skip empty ones.
        buttons[(size_t) i] = {};
        if (! buttonShown (i))
            continue;
        const int bw = buttonTextWidth (i);
        if (! first && x > 12 && x + bw + 24 > W - 12)
        {
            x = 12;
            rowTop += 36;
        }
        first = false;
        // A label too long for the card gets a button cut to the inner width.
        buttons[(size_t) i] = { x, rowTop, juce::jmin (W - 24, bw + 24), 30 };
        lowest = juce::jmax (lowest, buttons[(size_t) i].getBottom());
        x += bw + 30;
    }
    // The rows were placed downwards from 0. Moving them together puts the last one 10 px above
    // the bottom edge: at height 200 with two rows, lowest is 66 and the shift 124.
    const int shift = getHeight() - 10 - lowest;
    for (auto& b : buttons)
        if (! b.isEmpty())
            b.translate (0, shift);
}

int PatchCard::buttonAt (juce::Point<int> point) const
{
    // A rectangle counts only while its button is shown, since the owner may have changed the
    // state after the last layout.
    for (int i = 0; i < 5; ++i)
        if (buttonShown (i) && buttons[(size_t) i].contains (point))
            return i;
    return -1;
}

void PatchCard::mouseMove (const juce::MouseEvent& e)
{
    const int now = buttonAt (e.getPosition());
    if (now != hovered)
    {
        hovered = now;
        repaint();
    }
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::ParentCursor);
}

void PatchCard::mouseExit (const juce::MouseEvent&)
{
    if (hovered >= 0)
    {
        hovered = -1;
        repaint();
    }
}

void PatchCard::mouseUp (const juce::MouseEvent& e)
{
    // The order must follow the Button values, because the hit index picks the callback. A
    // callback that was not set is skipped.
    const std::function<void()>* callbacks[] = { &onApply, &onListen, &onUndo, &onSave, &onAction };
    const int hit = buttonAt (e.getPosition());
    if (hit >= 0 && *callbacks[hit])
        (*callbacks[hit])();
}

void PatchCard::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int W = getWidth(), H = getHeight();
    const float inner = (float) (W - 24);
    const auto accent = accentOf (p);

    const juce::Rectangle<float> box (0.5f, 0.5f, (float) W - 1.0f, (float) H - 1.0f);
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (accent);
    g.drawRoundedRectangle (box, 10.0f, 1.0f);

    // Every kind other than these two gets the sliders icon.
    const auto icon = model.kind == CardModel::appearance ? StudioIcons::palette
                    : model.kind == CardModel::information ? StudioIcons::circleInfo : StudioIcons::slidersHorizontal;
    StudioIcons::draw (g, icon, { 12.0f, 12.0f, 15.0f, 15.0f }, accent, 1.8f);

    int d = 0;
    if (model.badge.isNotEmpty())
    {
        const auto c = model.badgeWarn ? p.warnText : p.textSecondary;
        const int bwb = widthOf (boldFont (11.0f), model.badge);
        d = bwb + 16;
        // The pill ends 12 px from the right edge, and its left edge is exactly where the title's
        // area, shortened by d, stops.
        const juce::Rectangle<float> pill ((float) (W - bwb - 28), 10.0f, (float) (bwb + 16), 20.0f);
        g.setColour (c.withAlpha ((juce::uint8) 0x1F));
        g.fillRoundedRectangle (pill, 10.0f);
        g.setColour (c);
        g.setFont (boldFont (11.0f));
        g.drawText (model.badge, pill, juce::Justification::centred, false);
    }

    // The measurements from here down repeat those of heightForWidth(). A font, gap or width
    // changed in only one of the two would push text into the buttons or leave a hole, because the
    // buttons hang from the bottom edge.
    const int th = textHeight (model.title, boldFont (13.5f), inner - 22.0f - (float) d);
    drawWrapped (g, model.title, boldFont (13.5f), p.textPrimary, { 34.0f, 11.0f, inner - 22.0f - (float) d, (float) juce::jmax (th, 20) },
                 juce::Justification::topLeft);
    int y = juce::jmax (th, 20) + 16;

    for (const auto& line : model.lines)
    {
        const auto v = changeText (line.from, line.to);
        const float vw = juce::jmin ((float) textWidth (v, boldFont (12.5f)) + 2.0f, 0.62f * inner);
        const int lh = textHeight (line.label, plainFont (12.0f), inner - vw - 8.0f);
        const int vh = textHeight (v, boldFont (12.5f), vw);
        const int h = juce::jmax (lh, vh);
        drawWrapped (g, line.label, plainFont (12.0f), p.textSecondary, { 12.0f, (float) y, inner - vw - 8.0f, (float) h },
                     juce::Justification::topLeft);
        drawWrapped (g, v, boldFont (12.5f), line.clamped ? p.warnText : p.textPrimary, { 12.0f + inner - vw, (float) y, vw, (float) h },
                     juce::Justification::topRight);
        if (W > 24)
        {
            g.setColour (p.cardBorder.withAlpha ((juce::uint8) 0x99));
            // The separator lies inside the 6 px gap between lines, so it adds no height.
            g.fillRect (12, y + h + 3, W - 24, 1);
        }
        y += h + 6;
    }

    for (const auto& note : model.notes)
    {
        const int nh = textHeight (note, plainFont (12.0f), inner);
        drawWrapped (g, note, plainFont (12.0f), p.textMuted, { 12.0f, (float) y, inner, (float) nh }, juce::Justification::topLeft);
        y += nh + 4;
    }

    if (statusShown())
    {
        // undone decides before applied, since both can be set at once.
        const auto colour = undone ? p.textMuted : p.okText;
        StudioIcons::draw (g, undone ? StudioIcons::undo : StudioIcons::circleCheck, { 12.0f, (float) y + 6.0f, 14.0f, 14.0f }, colour, 1.8f);
        g.setColour (colour);
        g.setFont (boldFont (12.0f));
        g.drawText (undone ? TRANS ("Undone") : TRANS ("Changes applied"), juce::Rectangle<float> (32.0f, (float) y + 3.0f, inner - 20.0f, 20.0f),
                    juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < 5; ++i)
    {
        const auto area = buttons[(size_t) i];
        // Both tests matter between a state change and the next layout: a button newly shown has
        // no rectangle yet, and one newly hidden still has its old one.
        if (area.isEmpty() || ! buttonShown (i))
            continue;
        const bool over = hovered == i;
        const auto r = area.toFloat();
        juce::Colour text = p.textPrimary;
        if (i == applyButton)
        {
            g.setColour (over ? p.accentBlue.brighter (0.1f) : p.accentBlue);
            g.fillRoundedRectangle (r, 8.0f);
            text = p.onAccent;
        }
        else
        {
            g.setColour (over ? p.controlHover : p.inputBg);
            g.fillRoundedRectangle (r, 8.0f);
            // While the before-values are heard, the A/B button's outline and text take the
            // warning colour.
            const bool warn = i == listenButton && hearingBefore;
            g.setColour (warn ? p.warnText : p.comboBorder);
            g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
            if (warn)
                text = p.warnText;
        }
        g.setColour (text);
        g.setFont (boldFont (12.5f));
        g.drawText (buttonLabel (i), area, juce::Justification::centred, false);
    }
}
}
