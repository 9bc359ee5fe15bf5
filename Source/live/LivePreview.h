#pragma once
// The row that shows the engine's newest composed picture at the output's aspect, with
// an optional badge along its top. It takes no clicks and repaints 15 times a second
// while it shows.
#include "live/kit/Kit.h"

namespace zvlive
{
class LiveContext;

class LivePreview : public kit::Row, private juce::Timer
{
public:
    LivePreview (LiveContext& context, int baseSize);
    ~LivePreview() override;

    void paint (juce::Graphics&) override;
    int heightFor (int width) const override;

    // The picture's rectangle in a row of the size (empty for an empty row).
    juce::Rectangle<float> pictureArea (int width, int height) const;

    LiveContext& live;
    int baseSize;
    juce::String hudLabel;
    bool hudLive = false;

private:
    void timerCallback() override;
    bool landscape() const;
};
}
