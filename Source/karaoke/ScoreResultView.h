#pragma once
// The result of a finished song: a borderless modal window over the owner's window with
// the grade badge, the total, achievement chips, the remark, the criteria bars, note facts,
// the moments captured during the song and the buttons that decide what comes next (sing
// again, another remark, share, next song with a count-down, close). The same window
// turns into the share screen (ScoreShareView.cpp), where the score card or a moment card
// is copied, saved or shared as a picture.
//
// The view never decides what "next song", "sing again" or "close" mean: it hides itself
// and posts the owner's callback, which normally destroys the view. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>
#include "dsp/SingScore.h"
#include "karaoke/ScoreCard.h"
#include "karaoke/ScoreComments.h"

class ModernLookAndFeel;

namespace karaokescore
{
class ScoreSession;

// The colours of a grade's badge: gradient start (top left), gradient end (bottom right)
// and the letters. Shared by every view that shows a grade.
struct GradeColours
{
    juce::Colour start, end, letter;
};
// The grade is clamped to 0..5 (C .. SSS).
GradeColours gradeColours (int grade) noexcept;

class ScoreResultView : public juce::Component,
                        public juce::Timer
{
public:
    struct Input
    {
        vocaldsp::SingScore::Result result;
        karaoke::ScoreComments::Vars vars;
        juce::String singerName;    // shown in the title line and written on cards; may be empty
        bool isNewBest = false;
        float best = -1.0f;         // the song's stored best before this song, -1 for none
        bool hasNext = false;       // another song waits in the owner's queue
        bool waitForClose = false;  // the next song waits until the view is closed
        juce::String style;         // remark style id
        bool showName = true;       // the singer's name is written on share cards
        bool shareOnly = false;     // opens on the share screen; closing it closes the view
    };

    struct Hit
    {
        juce::Rectangle<int> area;
        std::function<void()> action;
        juce::String id;   // which control drew it ("next", "copy", "format1", ...)
    };

    static constexpr double countdownSeconds = 15.0;
    static constexpr int ticksPerSecond = 30;
    static constexpr double noticeMs = 5000.0;

    ScoreResultView (ModernLookAndFeel& lookAndFeel, ScoreSession& session, Input input);
    ~ScoreResultView() override;

    std::function<void()> onSingAgain, onNext, onClose;
    std::function<void (bool)> onShowNameChanged;
    std::function<void (const juce::String&)> onRemarkChanged;

    // Opens the view as a borderless modal window covering the target's screen rectangle.
    void showOver (juce::Component& target);
    // Hides the view once and posts the next step to the message loop; later calls do nothing.
    void finish (std::function<void()> next);

    // The share screen (ScoreShareView.cpp).
    void shareScoreCard();
    void openShare (karaoke::ScoreCardData card);
    void renderPreview();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override {}
    void inputAttemptWhenModal() override;
    void timerCallback() override;

    // The criteria of a result in the order shown: Pitch, Melody (when measured),
    // Steadiness, Expression, Coverage, Timing (when measured).
    static std::vector<std::pair<juce::String, float>> criteria (const vocaldsp::SingScore::Result& result);
    static juce::TextLayout remarkLayout (const juce::String& text, juce::Colour colour, float maxWidth);
    // One rectangle per label, relative to the chip area, wrapping at the width.
    static std::vector<juce::Rectangle<int>> layoutChips (const juce::StringArray& labels, const juce::Font& font,
                                                          int maxWidth, int chipHeight);
    static int chipsHeight (const std::vector<juce::Rectangle<int>>& chips);

    struct Chip
    {
        juce::String text;
        juce::Colour colour;
    };
    // The chips beside the total: new best or the stored best, the autotune gain, the combo.
    std::vector<Chip> headChips() const;
    // The note facts under the criteria.
    static juce::StringArray factChips (const vocaldsp::SingScore::Result& result);
    // The height kept for the fact chips at a width (fits the real chips and the samples).
    int factChipsHeight (int width) const;
    // The panel rectangle for a view size, on the screen shown now.
    juce::Rectangle<int> panelFor (int viewWidth, int viewHeight) const;

    ModernLookAndFeel& lookAndFeel;
    ScoreSession& session;
    Input input;
    juce::String remark;
    bool shareMode = false;
    std::vector<Hit> hits;
    juce::Point<int> mousePos { -1, -1 };
    juce::Rectangle<int> panelBounds;
    bool shownAsWindow = false, finishing = false;
    double shownAtMs = 0.0;
    double countdown = countdownSeconds;
    bool holdCountdown = false;
    std::vector<karaoke::ScoreCardData> moments;
    std::vector<juce::Image> momentThumbs;

    // The share screen's state.
    karaoke::ScoreCardData card;
    karaoke::CardFormat cardFormat = karaoke::CardFormat::Portrait;
    juce::Image cardImage, previewImage;
    juce::String notice;
    double noticeAtMs = 0.0;
    juce::Rectangle<int> shareAnchor;

    // The high-resolution millisecond clock of the animations and the notice; tests and
    // the gallery may replace it.
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void paintResult (juce::Graphics& g, juce::Rectangle<int> panel);
    void paintShare (juce::Graphics& g, juce::Rectangle<int> panel);
    // Kind 0 plain, 1 primary (with a progress 0..1), 2 outlined; adds its hit.
    void button (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, int kind,
                 std::function<void()> action, float progress, const juce::String& id);
    void anotherRemark();
    void setNotice (const juce::String& text);
    void copyImage();
    juce::File saveImage();
    void shareImage();
    void closeShare();
    double secondsShown() const;
    bool mouseOver (juce::Rectangle<int> area) const { return area.contains (mousePos); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScoreResultView)
};
}
