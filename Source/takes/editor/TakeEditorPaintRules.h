#pragma once
// The decisions the take editor's painting takes: number texts, alpha bytes, where a
// button's icon and label go, the loudness target's name, the size of the exported file,
// the loudness the file will have, how tall a line's trace is drawn. Painting, the menus
// and the tests call the same functions, so what the tests judge is what the user sees.
// Pure and cheap; any thread (the texts are translated, so the translation table must
// not change meanwhile). With them, the two drawing helpers the painting shares.
#include <juce_graphics/juce_graphics.h>
#include <functional>
#include <vector>

class TakeEdit;

namespace takeeditorpaint
{
// "+3.0 dB", "0.0 dB", "-6.5 dB": one decimal, a plus sign from 0.05 on.
juce::String formatDb (double db);
// "1023 KB" below a mebibyte (at least "1 KB"), then "1.0 MB", from a gibibyte "1.0 GB".
juce::String formatBytes (juce::int64 bytes);

// The byte nearest to fraction x 255, halves to the even byte (0.9 gives 230); 0..255.
int alphaByte (double fraction) noexcept;
// The editor's text in the application's typeface, bold or plain.
juce::Font font (float height, bool bold);
// A shared-set icon (StudioIcons::Id) in a box, stroked.
void icon (juce::Graphics& g, int id, juce::Rectangle<float> box, juce::Colour colour, float stroke = 1.9f);

// A palette colour with its alpha byte replaced.
inline juce::Colour withAlphaByte (juce::Colour colour, int byte) noexcept
{
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, byte));
}
inline juce::Colour withAlphaFraction (juce::Colour colour, double fraction) noexcept
{
    return withAlphaByte (colour, alphaByte (fraction));
}

// Where a button's icon and label go: the two as one group centred in the button, the
// 14 px icon first, 7 px before the label. A drawn button keeps the group at least 20 px
// narrower than itself (the label then gets what is left, down to nothing); a tab does
// not, and its group spills over both edges.
struct ButtonGroup
{
    juce::Rectangle<int> icon, label;
};
ButtonGroup buttonGroup (juce::Rectangle<int> button, int labelWidth, bool limitToButton);

// The loudness target's name ("Very loud", "Loud", "Streaming", translated) and the
// chooser's text, "Loud  (-11 LUFS)".
juce::String targetName (float targetLufs);
juce::String targetText (float targetLufs);

// The estimated size in bytes of a file of the kept length (seconds) in the file type
// (AudioExporter::Format), for the take's sample rate.
juce::int64 estimatedBytes (int format, double seconds, double sampleRate);
// "about 6.9 MB, 03:00".
juce::String sizeText (int format, double seconds, double sampleRate);

// The gain that evens a take of `rawLufs` out to the target: target - raw within -30 and
// +24 dB; none for a take at -70 LUFS or below.
double eveningGainDb (double rawLufs, double targetLufs) noexcept;
// The loudness the exported file will have, from the take's measured loudness of an edit
// (TakeAnalysis::lufsFor): with evening on, the loudness with the line gains at 0 dB and
// no regions evened out, and with a song colour that works on it the target itself.
double fileLoudness (const TakeEdit& edit, const std::function<double (const TakeEdit&)>& lufsFor);
// "file -11.0 LUFS", or "file silent" at -70 LUFS or below.
juce::String fileLoudnessText (double lufs);

// How tall a line's trace is drawn: the line gain as a factor, at least 0.05 (a muted
// line too) and at most 1.6.
float laneZoom (float gainDb, bool muted) noexcept;
// The preview volume: "off" at -40 dB, else formatDb.
juce::String volumeText (float db);

// A comp names its take when its box is wider than 42 px; a silenced stretch says
// "silence" when wider than 70 px.
inline bool compLabelShown (float width) noexcept { return width - 12.0f > 30.0f; }
inline bool silenceWordShown (float width) noexcept { return width > 70.0f; }
// The hover time's bubble: right of the mouse, or left of it within 64 px of the edge.
inline int hoverBubbleX (int hoverX, int waveRight) noexcept { return hoverX + 64 <= waveRight ? hoverX + 6 : hoverX - 64; }
// The x of the 45-degree lines that hatch a silenced stretch from x1, w wide and h high.
std::vector<float> hatchStarts (float x1, float w, float h);
} // namespace takeeditorpaint
