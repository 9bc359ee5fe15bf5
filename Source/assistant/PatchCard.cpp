#include "assistant/PatchCard.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <fontconfig/fontconfig.h>

namespace assistant::ui
{
namespace
{
constexpr float maxLayoutHeight = 10000000.0f;

int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::Font plain (float height) { return juce::Font (height, juce::Font::plain); }
juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

// The accent of the card's outline and icon: the violet, softened towards the border.
juce::Colour accentOf (const StudioThemePalette& p)
{
    return p.catViolet.withAlpha ((juce::uint8) 0x73).interpolatedWith (p.cardBorder, 0.35f);
}

// The family name fontconfig gives for "monospace" with the bullet among its characters.
juce::String monoFamily()
{
    static const juce::String family = []
    {
        juce::String name;
        if (FcInit() == FcFalse)
            return juce::Font::getDefaultMonospacedFontName();
        if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("monospace")))
        {
            if (auto* chars = FcCharSetCreate())
            {
                FcCharSetAddChar (chars, 0x2022);
                FcPatternAddCharSet (pattern, FC_CHARSET, chars);
                FcCharSetDestroy (chars);
            }
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);
            FcResult result = FcResultNoMatch;
            if (auto* match = FcFontMatch (nullptr, pattern, &result))
            {
                FcChar8* found = nullptr;
                if (FcPatternGetString (match, FC_FAMILY, 0, &found) == FcResultMatch && found != nullptr)
                    name = juce::String::fromUTF8 (reinterpret_cast<const char*> (found));
                FcPatternDestroy (match);
            }
            FcPatternDestroy (pattern);
        }
        return name.isNotEmpty() ? name : juce::Font::getDefaultMonospacedFontName();
    }();
    return family;
}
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
    bool inBold = false;
    int start = 0;
    for (;;)
    {
        const int mark = text.indexOf (start, "**");
        const auto piece = mark < 0 ? text.substring (start) : text.substring (start, mark);
        if (piece.isNotEmpty())
            s.append (piece, inBold ? boldFont : font, colour);
        if (mark < 0)
            break;
        inBold = ! inBold;
        start = mark + 2;
    }
    return s;
}

int textHeight (const juce::String& text, juce::Font font, float width)
{
    juce::TextLayout layout;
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

int PatchCard::buttonRows (int width) const
{
    int rows = 0, x = 12;
    for (int i = 0; i < 5; ++i)
    {
        if (! buttonShown (i))
            continue;
        const int bw = widthOf (bold (12.5f), buttonLabel (i));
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
    const int d = model.badge.isNotEmpty() ? widthOf (bold (11.0f), model.badge) + 16 : 0;
    const int th = textHeight (model.title, bold (13.5f), inner - 22.0f - (float) d);
    int y = th < 21 ? 36 : th + 16;

    for (const auto& line : model.lines)
    {
        const auto v = changeText (line.from, line.to);
        const float vw = juce::jmin ((float) widthOf (bold (12.5f), v) + 2.0f, 0.62f * inner);
        const int lh = textHeight (line.label, plain (12.0f), inner - vw - 8.0f);
        const int vh = textHeight (v, bold (12.5f), vw);
        y += juce::jmax (lh, vh) + 6;
    }
    for (const auto& note : model.notes)
        y += textHeight (note, plain (12.0f), inner) + 4;

    const int r = buttonRows (W);
    const bool status = statusShown();
    const int block = r < 2 ? 30 * r : 36 * r - 6;
    if (status || r > 0)
        y += juce::jmax (status ? 22 : 0, block) + (status && r > 0 ? 26 : 0) + 6;
    return y + 10;
}

void PatchCard::resized()
{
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
        buttons[(size_t) i] = {};
        if (! buttonShown (i))
            continue;
        const int bw = widthOf (bold (12.5f), buttonLabel (i));
        if (! first && x > 12 && x + bw + 24 > W - 12)
        {
            x = 12;
            rowTop += 36;
        }
        first = false;
        buttons[(size_t) i] = { x, rowTop, juce::jmin (W - 24, bw + 24), 30 };
        lowest = juce::jmax (lowest, buttons[(size_t) i].getBottom());
        x += bw + 30;
    }
    const int shift = getHeight() - 10 - lowest;
    for (auto& b : buttons)
        if (! b.isEmpty())
            b.translate (0, shift);
}

int PatchCard::buttonAt (juce::Point<int> point) const
{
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

    const auto icon = model.kind == CardModel::appearance ? StudioIcons::palette
                    : model.kind == CardModel::information ? StudioIcons::circleInfo : StudioIcons::slidersHorizontal;
    StudioIcons::draw (g, icon, { 12.0f, 12.0f, 15.0f, 15.0f }, accent, 1.8f);

    int d = 0;
    if (model.badge.isNotEmpty())
    {
        const auto c = model.badgeWarn ? p.warnText : p.textSecondary;
        const int bwb = widthOf (bold (11.0f), model.badge);
        d = bwb + 16;
        const juce::Rectangle<float> pill ((float) (W - bwb - 28), 10.0f, (float) (bwb + 16), 20.0f);
        g.setColour (c.withAlpha ((juce::uint8) 0x1F));
        g.fillRoundedRectangle (pill, 10.0f);
        g.setColour (c);
        g.setFont (bold (11.0f));
        g.drawText (model.badge, pill, juce::Justification::centred, false);
    }

    const int th = textHeight (model.title, bold (13.5f), inner - 22.0f - (float) d);
    drawWrapped (g, model.title, bold (13.5f), p.textPrimary, { 34.0f, 11.0f, inner - 22.0f - (float) d, (float) juce::jmax (th, 20) },
                 juce::Justification::topLeft);
    int y = juce::jmax (th, 20) + 16;

    for (const auto& line : model.lines)
    {
        const auto v = changeText (line.from, line.to);
        const float vw = juce::jmin ((float) widthOf (bold (12.5f), v) + 2.0f, 0.62f * inner);
        const int lh = textHeight (line.label, plain (12.0f), inner - vw - 8.0f);
        const int vh = textHeight (v, bold (12.5f), vw);
        const int h = juce::jmax (lh, vh);
        drawWrapped (g, line.label, plain (12.0f), p.textSecondary, { 12.0f, (float) y, inner - vw - 8.0f, (float) h },
                     juce::Justification::topLeft);
        drawWrapped (g, v, bold (12.5f), line.clamped ? p.warnText : p.textPrimary, { 12.0f + inner - vw, (float) y, vw, (float) h },
                     juce::Justification::topRight);
        if (W > 24)
        {
            g.setColour (p.cardBorder.withAlpha ((juce::uint8) 0x99));
            g.fillRect (12, y + h + 3, W - 24, 1);
        }
        y += h + 6;
    }

    for (const auto& note : model.notes)
    {
        const int nh = textHeight (note, plain (12.0f), inner);
        drawWrapped (g, note, plain (12.0f), p.textMuted, { 12.0f, (float) y, inner, (float) nh }, juce::Justification::topLeft);
        y += nh + 4;
    }

    if (statusShown())
    {
        const auto colour = undone ? p.textMuted : p.okText;
        StudioIcons::draw (g, undone ? StudioIcons::undo : StudioIcons::circleCheck, { 12.0f, (float) y + 6.0f, 14.0f, 14.0f }, colour, 1.8f);
        g.setColour (colour);
        g.setFont (bold (12.0f));
        g.drawText (undone ? TRANS ("Undone") : TRANS ("Changes applied"), juce::Rectangle<float> (32.0f, (float) y + 3.0f, inner - 20.0f, 20.0f),
                    juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < 5; ++i)
    {
        const auto area = buttons[(size_t) i];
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
            const bool warn = i == listenButton && hearingBefore;
            g.setColour (warn ? p.warnText : p.comboBorder);
            g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
            if (warn)
                text = p.warnText;
        }
        g.setColour (text);
        g.setFont (bold (12.5f));
        g.drawText (buttonLabel (i), area, juce::Justification::centred, false);
    }
}
}
