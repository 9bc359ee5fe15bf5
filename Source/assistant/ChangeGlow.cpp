/*
 * Draws fading violet outlines around a set of rectangles and clears them when their time is up.
 * Each paint works out the strength from the clock and startMs, so a late timer tick makes the
 * fade less smooth but does not shift it. The timer callback asks for the repaints and, once the
 * duration has passed, stops the timer, empties the areas and hides the component.
 */
#include "assistant/ChangeGlow.h"
#include "ui/ModernLookAndFeel.h"

namespace assistant::ui
{
namespace
{
juce::uint8 alphaByte (double alpha)
{
    return (juce::uint8) juce::jlimit (0, 255, (int) std::round (alpha * 255.0));
}
}

ChangeGlow::ChangeGlow (ModernLookAndFeel& laf) : lookAndFeel (laf)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

ChangeGlow::~ChangeGlow() { stopTimer(); }

float ChangeGlow::fadeAt (double elapsedMs)
{
    const double t = elapsedMs / durationMs;
    if (t >= 1.0)
        return 0.0f;
    // The fall is scaled to start from 1 at t = 0.33 and reach 0 at t = 1; at 1000 ms, t is about
    // 0.67 and the strength about 0.5.
    return t < 0.33 ? 1.0f : (float) (1.0 - (t - 0.33) / 0.67);
}

std::array<juce::uint8, 4> ChangeGlow::alphaBytes (float f)
{
    const double a = 0.08 * f;
    // The outlines get stronger towards the control: at full strength the bytes are 20, 41, 61 and
    // 191.
    return { alphaByte (a), alphaByte (2.0 * a), alphaByte (3.0 * a), alphaByte (0.75 * f) };
}

void ChangeGlow::paint (juce::Graphics& g)
{
    const double t = (clock() - startMs) / durationMs;
    if (t >= 1.0 || areas.isEmpty())
        return;
    const auto alphas = alphaBytes (fadeAt (clock() - startMs));
    const auto violet = lookAndFeel.getPalette().catViolet;

    struct Ring
    {
        float grow, corner, line;
    };
    // Outermost first, in the order of alphaBytes, because one index picks both the ring and its
    // alpha.
    static constexpr Ring rings[] = { { 7.5f, 13.0f, 2.0f }, { 6.0f, 12.0f, 2.0f }, { 4.5f, 11.0f, 2.0f }, { 3.0f, 10.0f, 1.4f } };
    for (const auto& area : areas)
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& ring = rings[i];
            const juce::Rectangle<float> r ((float) area.getX() - ring.grow, (float) area.getY() - ring.grow,
                                            juce::jmax (0.0f, (float) area.getWidth() + 2.0f * ring.grow),
                                            juce::jmax (0.0f, (float) area.getHeight() + 2.0f * ring.grow));
            g.setColour (violet.withAlpha (alphas[i]));
            g.drawRoundedRectangle (r, ring.corner, ring.line);
        }
}

void ChangeGlow::timerCallback()
{
    if (clock() - startMs >= durationMs)
    {
        stopTimer();
        areas.clearQuick();
        areas.minimiseStorageOverheads();
        setVisible (false);
    }
    repaint();
}
}
