#pragma once
// The Livestream page's first-time checklist.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

namespace zvlive
{
class LiveContext;

// The first-time checklist card: four steps, the page chooses the current one.
class LiveOnboarding : public juce::Component
{
public:
    explicit LiveOnboarding (LiveContext& context);

    void paint (juce::Graphics&) override;

    // 0 the camera delivers a picture, 1 a scene was chosen, 2 the mask is done, 3 the
    // virtual camera or the output window is on.
    bool stepDone (int step) const;
    // Recomputes the card's texts for `step`.
    void refresh();
    int titleHeight() const { return 40; }

    std::function<void()> onLayoutChanged;
    int step = 0;
    juce::String stepText, statusText;
    LiveContext& live;
};
}
