#include "takes/OnAirStrip.h"
#include "ui/ModernLookAndFeel.h"

namespace
{
constexpr int pillWidth = 62, pillHeight = 22, pillGap = 6, minWidthForPills = 260;
}

OnAirStrip::OnAirStrip (std::unique_ptr<TakesHost> ownHost, ModernLookAndFeel& laf)
    : owned (std::move (ownHost)), host (*owned), lookAndFeel (laf)
{
    lastState = watchedState();
    startTimerHz (8);
}

OnAirStrip::OnAirStrip (TakesHost& h, ModernLookAndFeel& laf) : host (h), lookAndFeel (laf)
{
    lastState = watchedState();
    startTimerHz (8);
}

OnAirStrip::~OnAirStrip()
{
    stopTimer();
}

OnAirStrip::State OnAirStrip::state() const
{
    if (host.recorder().isRecording())
        return State::recording;
    return host.player().isPlaying() ? State::playing : State::stopped;
}

juce::String OnAirStrip::statusText() const
{
    switch (state())
    {
        case State::recording: return TRANS ("Recording: stop it to listen to a take");
        case State::playing:   return TRANS ("On air: the audience hears this take too. Turn the mic and music off to hear it alone");
        case State::stopped:   break;
    }
    return TRANS ("Plays to your headphones and the livestream, like any other source");
}

bool OnAirStrip::showsPills() const
{
    return state() == State::playing && getWidth() > minWidthForPills;
}

juce::Rectangle<int> OnAirStrip::pillArea (int index) const
{
    if (! showsPills())
        return {};
    // The two pills sit at the right end, the microphone first.
    const int right = getWidth() - (1 - index) * (pillWidth + pillGap);
    return { right - pillWidth, (getHeight() - pillHeight) / 2, pillWidth, pillHeight };
}

juce::Rectangle<int> OnAirStrip::micPill() const { return pillArea (0); }
juce::Rectangle<int> OnAirStrip::musicPill() const { return pillArea (1); }

int OnAirStrip::watchedState() const
{
    return (int) state() | (host.micMuted().load() ? 4 : 0) | (host.musicMuted().load() ? 8 : 0);
}

void OnAirStrip::timerCallback()
{
    const int now = watchedState();
    if (now != lastState)
    {
        lastState = now;
        repaint();
    }
}

void OnAirStrip::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto current = state();
    auto text = getLocalBounds();
    if (showsPills())
    {
        text.setRight (micPill().getX() - 10);
        const bool on[2] = { ! host.micMuted().load(), ! host.musicMuted().load() };
        const juce::String labels[2] = { TRANS ("Mic"), TRANS ("Music") };
        for (int i = 0; i < 2; ++i)
        {
            const auto r = pillArea (i).toFloat();
            const auto tint = on[i] ? p.accentRed : p.textMuted;
            g.setColour (on[i] ? tint.withAlpha ((juce::uint8) 0x29) : (hoveredPill == i ? p.controlHover : p.comboBg));
            g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
            g.setColour (on[i] ? tint.withAlpha ((juce::uint8) 0xD9) : (hoveredPill == i ? p.textSecondary : p.comboBorder));
            g.drawRoundedRectangle (r.reduced (0.5f), r.getHeight() / 2.0f - 0.5f, 1.0f);
            // A dot lit while the source is live, hollow while it is off.
            const juce::Rectangle<float> dot (r.getX() + 9.0f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
            g.setColour (on[i] ? p.accentRed : p.textMuted);
            if (on[i])
                g.fillEllipse (dot);
            else
                g.drawEllipse (dot.reduced (0.5f), 1.2f);
            g.setColour (on[i] ? p.textPrimary : p.textMuted);
            g.setFont (juce::Font (11.5f, juce::Font::bold));
            g.drawFittedText (labels[i], r.toNearestInt().withTrimmedLeft (20).withTrimmedRight (6),
                              juce::Justification::centredLeft, 1, 1.0f);
        }
    }
    g.setColour (current == State::recording ? p.accentRed : current == State::playing ? p.textPrimary : p.textMuted);
    g.setFont (juce::Font (11.5f, current == State::stopped ? juce::Font::plain : juce::Font::bold));
    g.drawFittedText (statusText(), text, juce::Justification::centredLeft, 2, 1.0f);
}

void OnAirStrip::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < 2; ++i)
        if (pillArea (i).contains (e.getPosition()))
        {
            auto& flag = i == 0 ? host.micMuted() : host.musicMuted();
            flag.store (! flag.load());
            lastState = watchedState();
            repaint();
            return;
        }
}

void OnAirStrip::mouseMove (const juce::MouseEvent& e)
{
    int over = -1;
    for (int i = 0; i < 2; ++i)
        if (pillArea (i).contains (e.getPosition()))
            over = i;
    if (over != hoveredPill)
    {
        hoveredPill = over;
        setMouseCursor (over >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void OnAirStrip::mouseExit (const juce::MouseEvent&)
{
    if (hoveredPill != -1)
    {
        hoveredPill = -1;
        repaint();
    }
}
