#pragma once
#include <juce_core/juce_core.h>
#include "dsp/SingScore.h"
#include <deque>
#include <map>
#include <vector>

namespace karaoke
{
// The remark banks of karaoke scoring: short Vietnamese remarks in several styles
// (tones of voice), picked at random without repeating the lines used most recently,
// with their placeholders filled from the performance. The built-in bank is embedded;
// the user's "ScoreComments.json" can add lines and whole styles. Message thread only.
class ScoreComments
{
public:
    struct Style
    {
        juce::String id, name, description;
    };

    struct Vars
    {
        juce::String singer, song;
    };

    static constexpr int recentLines = 12;
    static constexpr int maxLineLength = 240;
    static constexpr juce::int64 maxUserBankBytes = 2 * 1024 * 1024 - 1;

    ScoreComments();

    // Merges a parsed bank; false (and nothing changed) when its "styles" is not an array.
    bool addBank (const juce::var& bank);
    static juce::File userBankFile();
    void loadUserBank();

    static juce::String traitFor (const vocaldsp::SingScore::Result& result);
    juce::String pick (const juce::String& styleId, const juce::String& key);
    static juce::String fill (const juce::String& line, const vocaldsp::SingScore::Result* result,
                              const Vars& vars, int combo);
    static juce::String gradeKey (int grade);

    juce::String forResult (const juce::String& styleId, const vocaldsp::SingScore::Result& result, const Vars& vars);
    juce::String forChallenge (const juce::String& styleId, float best, const juce::String& holder,
                               bool ownRecord, const Vars& vars);
    juce::String forEvent (const juce::String& styleId, const vocaldsp::SingScore::Event& event, const Vars& vars);

    std::vector<Style> styles;
    std::map<juce::String, std::map<juce::String, juce::StringArray>> banks;
    std::deque<juce::String> recent;
    juce::Random random;
};
}
