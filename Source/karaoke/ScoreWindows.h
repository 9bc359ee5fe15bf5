#pragma once
// The score hub's two windows. The floating score card: a borderless, always-on-top
// card of 340 x 124 that shows the live score, grade, combo, voice trail and last shout
// while the hub hears a song, and grows into a result card (400 wide) with the total
// counting up, the remark and two buttons when the song ends; the result stays 20 s of
// pointer-away time. The score window: a normal window whose content is the overlay
// theme page from the local overlay server, for capture or a second screen.
// Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>
#include "dsp/SingScore.h"

class KaraokeHost;
class ModernLookAndFeel;

namespace karaoke { class PageView; }

namespace karaokescore
{
class ScoreSession;

class FloatingScoreWindow : public juce::Component,
                            public juce::Timer
{
public:
    struct Hit
    {
        juce::Rectangle<int> area;
        std::function<void()> action;
    };

    static constexpr int liveWidth = 340, liveHeight = 124, resultWidth = 400;
    static constexpr double resultSeconds = 20.0;

    FloatingScoreWindow (ModernLookAndFeel& lookAndFeel, ScoreSession& session, KaraokeHost& host);
    ~FloatingScoreWindow() override;

    std::function<void (juce::Point<int>)> onMoved;
    std::function<void()> onShare, onAnotherRemark, onClose, onResultClosed;

    // Puts the card on the desktop (a temporary window with a shadow) when it is not there.
    void addToDesktopOnce();
    // Keeps the window at least 8 px inside the user area of the display that holds most
    // of it, narrowing it when it is wider or taller than that area allows.
    void keepOnScreen();
    // 172 to 234: the result card's height for the current remark.
    int resultHeight() const;
    // Result mode: the result, remark and a fresh 20 s count-down from now.
    void showResult (const vocaldsp::SingScore::Result& newResult, const juce::String& newRemark, double now);
    // Back to the live card (340 x 124 at the same place); runs onResultClosed.
    void leaveResult();
    // The total shown t ms after the result appeared (an ease-out count-up over 0.9 s).
    static int countUpValue (float total, double elapsedMs);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    ModernLookAndFeel& lookAndFeel;
    ScoreSession& session;
    KaraokeHost& host;
    juce::ComponentDragger dragger;
    std::vector<Hit> hits;
    juce::Point<int> hover { -1, -1 };
    bool pressedOnHit = false;
    juce::String songTitle;
    juce::String shoutKind, shoutLabel, shoutText;
    double shoutAtMs = 0.0;
    bool showingResult = false;
    vocaldsp::SingScore::Result result;
    juce::String remark;
    double resultShownAtMs = 0.0;
    double resultSecondsLeft = 0.0;

    // The high-resolution millisecond clock; tests replace it.
    std::function<double()> clockMs = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void paintResult (juce::Graphics& g, juce::Rectangle<int> content);
    void paintLive (juce::Graphics& g, juce::Rectangle<int> content);
    void button (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool primary,
                 std::function<void()> action);
};

class ScorePopoutWindow : public juce::DocumentWindow
{
public:
    // A window on the desktop, 1024 x 576 centred, showing the address.
    explicit ScorePopoutWindow (const juce::String& address);
    ~ScorePopoutWindow() override;

    void closeButtonPressed() override;

    std::function<void()> onClose;
    const juce::String address;

    // Makes the page view; the default is our WebKit helper embedded without a script
    // and without page events, or a blank view where the helper cannot run. Tests
    // replace it.
    static std::function<std::unique_ptr<karaoke::PageView>()>& pageViewFactory();
    // The default page where the helper can run: the helper program embedded as a plain
    // page. It starts with the first address on a thread of its own; the window keeps
    // turning meanwhile and shows that the page opens.
    static std::unique_ptr<karaoke::PageView> helperPage (const juce::File& helper);

private:
    std::unique_ptr<karaoke::PageView> page;
};
}
