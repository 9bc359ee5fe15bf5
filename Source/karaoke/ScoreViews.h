#pragma once
// The end-of-song result view the karaoke window opens, in the form the window calls it:
// the figures it is given, its first remark and the five actions it hands back.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include "dsp/SingScore.h"
#include "karaoke/ScoreComments.h"

class ModernLookAndFeel;

namespace karaokescore
{
class ScoreSession;

// Badge colours of a grade index (clamped to 0..5): gradient start, gradient end, letter.
struct GradeColours
{
    juce::Colour start, end, letter;
};
GradeColours gradeColours (int grade);

class ScoreResultView : public juce::Component
{
public:
    struct Input
    {
        vocaldsp::SingScore::Result result;
        karaoke::ScoreComments::Vars vars;
        juce::String singerName;
        bool isNewBest = false;
        float best = -1.0f;
        bool hasNext = false;
        bool waitForClose = false;
        juce::String style;
        bool showName = true;
        bool shareOnly = false;
    };

    ScoreResultView (ModernLookAndFeel& lookAndFeel, ScoreSession& session, Input input);

    std::function<void()> onSingAgain, onNext, onClose;
    std::function<void (bool)> onShowNameChanged;
    std::function<void (const juce::String&)> onRemarkChanged;

    void showOver (juce::Component& target);

    Input input;
    juce::String remark;
};
}
