/*
 * Turns the knob and card tables into pixel rectangles: it counts the knobs on each card, sizes
 * the cards from their shares, then gives each knob, in table order, the next slot of its card. It
 * keeps no state between calls.
 */
#include "editor/MainKnobs.h"

namespace mainknobs
{
Placement place (std::span<const Knob> table, std::span<const Card> cardTable, int width, int cardY, int cardH)
{
    using Rect = juce::Rectangle<int>;
    Placement out;
    out.cards.resize (cardTable.size());
    out.slots.resize (table.size());
    out.knobs.resize (table.size());
    out.labels.resize (table.size());

    std::vector<int> knobsOn (cardTable.size(), 0);
    for (const auto& knob : table)
        if (knob.card >= 0 && knob.card < (int) cardTable.size())
            ++knobsOn[(size_t) knob.card];
    int shares = 0;
    for (size_t c = 0; c < cardTable.size(); ++c)
        shares += cardTable[c].perKnob * knobsOn[c];

    // 10 px margins on both sides and 8 px between the cards.
    const int inner = width - 20 - 8 * (cardTable.empty() ? 0 : (int) cardTable.size() - 1);
    int x = 10, left = inner, meter = 0;
    std::vector<int> slotWidth (cardTable.size(), 0);
    for (size_t c = 0; c < cardTable.size(); ++c)
    {
        const bool last = c + 1 == cardTable.size();
        // Dividing by the sum scales shares that miss 1000, and the last card absorbs the
        // rounding: a width of 920 gives 203, 388 and 293.
        const int w = last ? left : shares > 0 ? inner * cardTable[c].perKnob * knobsOn[c] / shares : 0;
        out.cards[c] = { x, cardY, w, cardH };
        const int keep = cardTable[c].meter ? 20 : 6;
        slotWidth[c] = knobsOn[c] > 0 ? (w - keep) / knobsOn[c] : 0;
        if (cardTable[c].meter && meter < (int) out.meters.size())
            out.meters[(size_t) meter++] = { x + w - 14, cardY + (cardH - 104) / 2, 8, 104 };
        x += w + 8;
        left -= w;
    }

    std::vector<int> placed (cardTable.size(), 0);
    for (size_t i = 0; i < table.size(); ++i)
    {
        // A knob without a valid card keeps empty rectangles, so the result indices still match
        // the table.
        const int c = table[i].card;
        if (c < 0 || c >= (int) cardTable.size())
            continue;
        const int sw = slotWidth[(size_t) c];
        const Rect s (out.cards[(size_t) c].getX() + 3 + placed[(size_t) c]++ * sw, cardY, sw, cardH);
        out.slots[i] = s;
        // The 44 px are 21 above the knob, 4 below it and 19 for the label. In a narrow slot the
        // 46 px minimum wins.
        const int size = juce::jlimit (46, 72, juce::jmin (s.getWidth() - 6, s.getHeight() - 44));
        const int cx = s.getX() + s.getWidth() / 2;
        out.knobs[i] = { cx - size / 2, s.getY() + (s.getHeight() - 44 - size) / 2 + 21, size, size };
        const int lw = juce::jmin (s.getWidth() - 6, 58);
        out.labels[i] = { cx - lw / 2, out.knobs[i].getBottom() + 4, lw, 19 };
    }
    return out;
}
} // namespace mainknobs
