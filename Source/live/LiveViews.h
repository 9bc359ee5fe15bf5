#pragma once
// The Livestream page's screens beside the scene editor and the Scenes screen, its
// first-time checklist and its detached window; and the plain card a screen shows
// until its view is built.
#include <juce_gui_basics/juce_gui_basics.h>

struct StudioThemePalette;

namespace zvlive
{
class LiveContext;

// A card filling `card` in the palette's card colours.
void paintCard (juce::Graphics&, const StudioThemePalette&, juce::Rectangle<float> card, float radius);

// The plain card of a screen not built yet: the title centred on a card over the window.
void paintPlainCard (juce::Graphics&, const StudioThemePalette&, juce::Rectangle<int> area, const juce::String& text);

// A screen that names itself until its view is built.
class PlainScreen : public juce::Component
{
public:
    PlainScreen (LiveContext& context, const char* englishTitle);
    void paint (juce::Graphics&) override;

    LiveContext& live;
    const char* title;
};
}

#include "live/views/MaskView.h"
#include "live/views/OutputView.h"
#include "live/views/StageView.h"
#include "live/views/LiveOnboarding.h"
#include "live/views/LiveWindow.h"
