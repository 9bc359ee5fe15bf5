#include "live/views/LiveOnboarding.h"
#include "live/LiveViews.h"
#include "live/LiveContext.h"
#include "live/kit/Kit.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
namespace
{
constexpr const char* stepLabels[4] = { "Choose camera", "Choose scene", "Check the background removal",
                                        "Turn on the virtual camera" };
}

LiveOnboarding::LiveOnboarding (LiveContext& context) : live (context) { refresh(); }

bool LiveOnboarding::stepDone (int n) const
{
    switch (n)
    {
        case 0: return live.engine != nullptr && live.engine->stats().cameraFps > 0.0f;
        case 1: return live.settings.sceneChosen;
        case 2: return live.settings.maskDone;
        case 3: return live.settings.virtualCamera || live.settings.captureWindow;
        default: return false;
    }
}

void LiveOnboarding::refresh()
{
    step = juce::jlimit (0, 3, step);
    stepText = TRANS (stepLabels[step]);
    statusText = stepDone (step) ? TRANS ("Done") : juce::String();
    repaint();
    if (onLayoutChanged)
        onLayoutChanged();
}

void LiveOnboarding::paint (juce::Graphics& g)
{
    const auto& p = live.lookAndFeel.getPalette();
    paintCard (g, p, getLocalBounds().toFloat(), 12.0f);
    g.setColour (p.textPrimary);
    g.setFont (kit::font (14.0f, true));
    g.drawText (TRANS ("First time:"), 16, 0, getWidth() - 32, titleHeight(), juce::Justification::centredLeft);
    kit::rich (stepText, p.textSecondary, 12.0f).draw (g, { 16.0f, (float) titleHeight(), 332.0f, (float) getHeight() });
    g.setColour (p.accentGreen);
    g.setFont (kit::font (11.5f, false));
    g.drawText (statusText, 16, getHeight() - 40, getWidth() - 32, 18, juce::Justification::centredLeft);
}
}
