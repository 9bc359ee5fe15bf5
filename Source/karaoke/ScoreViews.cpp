/*
 * Supplies the badge colours of each grade and a result view that picks its first remark while it
 * is constructed. That remark is built from the input member, so input has to stay declared before
 * remark.
 */
#include "karaoke/ScoreViews.h"
#include "karaoke/ScoreSession.h"

#include <algorithm>

namespace karaokescore
{
// Rows run from grade 0 to grade 5. Clamping keeps the index inside the table: -1 gives the first
// row and 9 the last.
GradeColours gradeColours (int grade)
{
    static const GradeColours table[] = {
        { juce::Colour (0xfffecdd3), juce::Colour (0xfffb7185), juce::Colour (0xff3f0410) },
        { juce::Colour (0xffe2e8f0), juce::Colour (0xff94a3b8), juce::Colour (0xff0f172a) },
        { juce::Colour (0xffbae6fd), juce::Colour (0xff38bdf8), juce::Colour (0xff03253c) },
        { juce::Colour (0xff99f6e4), juce::Colour (0xff14b8a6), juce::Colour (0xff032a25) },
        { juce::Colour (0xfffbcfe8), juce::Colour (0xfff472b6), juce::Colour (0xff3b0420) },
        { juce::Colour (0xfffde68a), juce::Colour (0xfff59e0b), juce::Colour (0xff2a1700) },
    };
    return table[std::clamp (grade, 0, 5)];
}

// Stand-in until the result screen lands: it keeps its input and first remark and shows nothing.
ScoreResultView::ScoreResultView (ModernLookAndFeel&, ScoreSession& session, Input in)
    : input (std::move (in)),
      remark (session.comments.forResult (input.style, input.result, input.vars))
{
}

void ScoreResultView::showOver (juce::Component&) {}
}
