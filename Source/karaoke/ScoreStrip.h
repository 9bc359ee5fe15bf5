#pragma once
// The live score as the application's own windows draw it: the score strip under the
// karaoke video (score, grade badge, voice trail, combo and the latest remark), the
// voice trail alone (also drawn by the floating score window) and the colours of each
// shout kind, which match those of the overlay pages. Message thread, inside paint.
#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>
#include <vector>

class KaraokeHost;
class ModernLookAndFeel;

namespace karaokescore
{
class ScoreSession;

// Fill and text colour of a shout kind ("perfect", "good", "miss", "combo", "high",
// "challenge"; any other kind gets the colours of "ok").
std::pair<juce::Colour, juce::Colour> shoutColours (const juce::String& kind);

// The pitch range (semitones) a voice trail is drawn over: the voiced values with two
// semitones of room, at least an octave high; 55..71 when nothing was sung.
std::pair<float, float> voiceTrailRange (const std::vector<float>& values);

// The session's voice trail drawn into the area: a line per sung stretch, cyan where the
// voice sits on a note of the key, amber where it does not, over the key's note lanes
// once a key is detected. Nothing is drawn in an area 60 px wide or less.
void paintVoiceTrail (juce::Graphics& g, juce::Rectangle<float> area, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      KaraokeHost& host);

// Where the strip's parts go in its bounds. Laying out measures the remark and updates
// the session's remembered remark width: the remark block grows at once and shrinks
// only when the remark got 81 px or more shorter, so it does not jump with every line.
struct ScoreStripLayout
{
    juce::Rectangle<int> score, outOf, badgeArea, badge, trail, block, comboIcon, comboText, remark;
};
ScoreStripLayout layoutScoreStrip (juce::Rectangle<int> bounds, ScoreSession& session, const juce::String& remark);

// The remark the strip shows: the latest shout, else the challenge, else the idle line.
juce::String scoreStripRemark (const ScoreSession& session);

// The strip under the karaoke video while scoring is on.
void paintScoreStrip (juce::Graphics& g, juce::Rectangle<int> bounds, ModernLookAndFeel& lookAndFeel, ScoreSession& session,
                      KaraokeHost& host);
}
