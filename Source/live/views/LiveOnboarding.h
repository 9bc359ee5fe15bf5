#pragma once
// The Livestream page's first-time checklist.
#include <juce_gui_basics/juce_gui_basics.h>
#include "live/kit/Kit.h"
#include <functional>
#include <memory>

namespace zvlive
{
class LiveContext;

// The card that leads a new user through the four things a first live needs: a camera,
// a scene, a background removal the user has looked at, and a way into the live app (the
// virtual camera or the output window). It shows one step at a time with its explanation,
// its state and one or two action buttons, a progress bar per step, buttons to move
// between the steps, the illustrated guide and a button that hides it. Everything is read
// from the context and the engine, again twice a second while it shows. Until the user
// picks a step (previous, next, a chip of the page), a shown step that gets done gives
// way to the first step not done. Where the page has little height it shows the card as
// one row: the heading, the step's title, its buttons. Message thread only.
class LiveOnboarding : public juce::Component, private juce::Timer
{
public:
    explicit LiveOnboarding (LiveContext& context);
    ~LiveOnboarding() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Whether step n (0 to 3) is complete; false for any other n.
    bool stepDone (int n) const;
    // The first of the steps 0 to 2 not complete, else 3.
    int firstStepNotDone() const;
    // Shows step n as the user's choice: the card stays on it when it gets done.
    void showStep (int n);
    // Recomputes the texts and buttons of the shown step.
    void refresh();
    // The timer's work while the card shows: a done step not picked by hand gives way to
    // the first step not done, then refresh.
    void followProgress();
    // The main and second buttons' actions on the shown step.
    void primaryAction();
    void secondaryAction();

    // The heading's height (N, ". " and the title) wrapped at the text width, at least 20.
    int titleHeight() const;
    // The card's height for its current texts, as one row while compact.
    int neededHeight() const;
    // The whole card's height for its current texts.
    int fullHeight() const;
    // Shows the card whole or as one row.
    void setCompact (bool oneRow);
    // The height of a text with bold spans at a size and width, to a whole pixel; 0 when empty.
    static int textHeight (const juce::String& text, float size, int width);

    // Called when the texts changed and the card's height is no longer the one it needs,
    // and when the card is shown or hidden (the page makes room for it while it shows).
    std::function<void()> onHeightChanged;
    void visibilityChanged() override;

    LiveContext& ctx;
    int step = 0;
    bool pickedByHand = false;
    bool compact = false;
    juce::String title, body, status, primaryText, secondaryText;
    bool done = false;

    // The main and second actions, hide, previous, next and the illustrated guide.
    struct Parts
    {
        explicit Parts (ModernLookAndFeel& laf);
        kit::Btn primary, secondary, hide, previous, next, guide;
    };
    std::unique_ptr<Parts> parts;

    static constexpr int textWidth = 332;
    static constexpr int textX = 14;
    static constexpr int compactHeight = 52;

private:
    void timerCallback() override;
    void finish();
    void layOutRow();
    void paintRow (juce::Graphics&);
    int fullAtLayout = 0;   // the whole card's height when the page last chose the row
};
}
