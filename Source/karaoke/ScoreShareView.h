#pragma once
// The share screen of the result view: the three card sizes it offers, their preview
// sizes and the screen's title for a card. The screen itself is drawn and handled by
// karaokescore::ScoreResultView (ScoreShareView.cpp). Message thread only.
#include <juce_graphics/juce_graphics.h>
#include "karaoke/ScoreCard.h"

namespace karaokescore::sharescreen
{
constexpr karaoke::CardFormat formats[] = { karaoke::CardFormat::Portrait, karaoke::CardFormat::Square, karaoke::CardFormat::Story };
constexpr int cardWidth = 1080;
constexpr int previewHeight = 940;

// "Portrait 4:5", "Square 1:1", "Story 9:16", translated.
juce::String formatLabel (karaoke::CardFormat format);
// 1350, 1080 or 1920: the card's height in pixels at full size (1080 wide).
int cardHeight (karaoke::CardFormat format) noexcept;
// The on-screen copy of a card: 940 high, as wide as the format's aspect gives.
juce::Point<int> previewSize (karaoke::CardFormat format) noexcept;
// "Share the score card", "Moment: combo x15" or "Moment: high note".
juce::String titleFor (const karaoke::ScoreCardData& card);
}
