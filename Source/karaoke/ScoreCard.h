#pragma once
#include <juce_graphics/juce_graphics.h>

namespace karaoke
{
// One score card (the result of a song) or moment card (a combo streak or a high note),
// as filled by the scoring session and copied by value.
struct ScoreCardData
{
    enum Kind : juce::int32 { result = 0, comboMoment = 1, highNoteMoment = 2 };

    Kind kind = result;
    float total = 0.0f;         // 0..100; 0 on moment cards
    int grade = 0;              // 0..5: C, B, A, S, SS, SSS
    int combo = 0;              // moment: the combo then; result: the longest combo
    juce::String note;          // high-note moments: the note name
    juce::String time;          // moments: "m:ss" in the song
    juce::String song;
    juce::String singer;        // empty when names are hidden
    juce::String date;          // "%d/%m/%Y"
    juce::String remark;
    std::vector<float> trail;   // recent pitch, fractional MIDI notes, 0 = no voice
    float pitch = -1.0f;        // 0..100, -1 when there is none
    float stability = -1.0f;    // 0..100, -1 when there is none
    int gain = 0;               // points the pitch correction added
};

enum class CardFormat : juce::int32 { Portrait = 0, Square = 1, Story = 2 };

// "C4" for 60, "C#4" for 61.4, "C-1" for 0.4.
juce::String noteName (float midiNote);
// "zorva-87-A-bai-ca-so-mot.png", "zorva-combo-x12-….png", "zorva-not-cao-Fs5-….png".
juce::String cardFileName (const ScoreCardData& card);
// The card drawn on its 1080-wide canvas at the scale (clamped to 0.05..1).
juce::Image renderScoreCard (const ScoreCardData& card, CardFormat format, float scale);

namespace cardtext
{
// The card faces: Be Vietnam Pro SemiBold when semiBold is set, else Medium.
juce::Font font (float height, bool semiBold);
// Greedy line breaking at spaces and line feeds; beyond maxLines the last kept line is
// shortened to fit with "…" appended. A word wider than the line stays whole.
juce::StringArray wrap (const juce::String& text, const juce::Font& font, float maxWidth, int maxLines);
}
}
