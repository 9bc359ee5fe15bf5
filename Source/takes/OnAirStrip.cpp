/*
 * Draws the strip and turns pointer events into switch changes on the host. paint() works out the
 * pills' places as it draws and keeps the rectangles, and the mouse handlers test against those,
 * so a click reaches only what was last painted. paint() also stores the playing and switch state
 * it drew, which timerCallback() compares with the live state to decide on a repaint. A click
 * changes the host first and then repaints, so the pill is redrawn from the host's own answer.
 */
#include "takes/OnAirStrip.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

#include <cmath>

namespace
{
// The pills need more than this width; a narrower strip shows only its message.
constexpr int widestWithoutPills = 260;
// A pill is its label plus the icon, the gaps and the rounded ends.
constexpr int pillExtra = 41, pillPad = 10, pillIcon = 14, pillIconGap = 5;
constexpr float iconStroke = 1.9f;

juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }
} // namespace

// Members are initialised in the order they are declared, `owned` before `processor`, so the
// reference binds to a host that is already held. The pointer must not be null, as it is
// dereferenced here.
OnAirStrip::OnAirStrip (std::unique_ptr<TakesHost> ownHost, ModernLookAndFeel& laf)
    : owned (std::move (ownHost)), processor (*owned), lookAndFeel (laf)
{
    startTimerHz (8);
}

// `owned` stays empty here, so the destructor leaves the host alone.
OnAirStrip::OnAirStrip (TakesHost& h, ModernLookAndFeel& laf) : processor (h), lookAndFeel (laf)
{
    startTimerHz (8);
}

OnAirStrip::~OnAirStrip()
{
    stopTimer();
    setTooltip ({});
}

// Recording is tested first, so its message wins even if the player reports playing at the same
// moment.
juce::String OnAirStrip::statusText() const
{
    if (processor.recorder().isRecording())
        return TRANS ("Recording: stop it to listen to a take");
    if (processor.player().isPlaying())
        return TRANS ("On air: the audience hears this take too. Turn the mic and music off to hear it alone");
    return TRANS ("Plays to your headphones and the livestream, like any other source");
}

void OnAirStrip::mouseMove (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // An empty rectangle contains no point, so while no pill is painted this always gives 0.
    setHot (micRect.contains (at) ? 1 : musicRect.contains (at) ? 2 : 0);
}

void OnAirStrip::mouseExit (const juce::MouseEvent&)
{
    setHot (0);
}

void OnAirStrip::mouseUp (const juce::MouseEvent& e)
{
    // A pill switches its source the other way: the value passed is "was it muted".
    const auto at = e.getPosition();
    // Only the place of the release counts: a press on a pill that is dragged off it before the
    // release switches nothing.
    if (micRect.contains (at))
        processor.setOn (QuickActions::Toggle::Mic, processor.micMuted());
    else if (musicRect.contains (at))
        processor.setOn (QuickActions::Toggle::Music, processor.musicMuted());
    else
        return;
    // Shows the new state at once instead of up to 125 ms later, at the next timer tick.
    repaint();
}

void OnAirStrip::setHot (int h)
{
    // The mouse moves many times inside one pill; only a change of pill sets the cursor and
    // tooltip and repaints.
    if (h == hot)
        return;
    hot = h;
    setMouseCursor (h != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setTooltip (h == 1   ? TRANS ("Mic on / off (the same as the Mic switch)")
                : h == 2 ? TRANS ("Music on / off (the same as the Music switch)")
                         : juce::String());
    repaint();
}

void OnAirStrip::timerCallback()
{
    const bool playing = processor.player().isPlaying();
    const bool micOn = ! processor.micMuted();
    const bool musicOn = ! processor.musicMuted();
    const bool recording = processor.recorder().isRecording();
    if (playing == shownPlaying && micOn == shownMicOn && musicOn == shownMusicOn && recording == shownRecording)
        return;
    // The only state stored here, because paint() does not store it. The other three are stored by
    // paint(), so until a paint has run they still differ and each tick asks again.
    shownRecording = recording;
    repaint();
}

void OnAirStrip::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    shownPlaying = processor.player().isPlaying();
    shownMicOn = ! processor.micMuted();
    shownMusicOn = ! processor.musicMuted();
    // Cleared before the layout, so that pills left out of this paint can't be hovered or clicked
    // at their old places.
    micRect = {};
    musicRect = {};

    const int w = getWidth(), h = getHeight();
    auto area = getLocalBounds();
    if (shownPlaying && w > widestWithoutPills)
    {
        // At most 28 px high and centred: a strip 40 px high gives ph = 28 and y = 6.
        const int ph = juce::jmin (h, 28), y = (h - ph) / 2;
        // Each pill is centred in a slot cut from the right of what is left; a slot never
        // takes more than there is, so a pill may stand out of a very narrow one.
        const auto placePill = [&] (const juce::String& label)
        {
            // The fixed parts of a pill take 10 + 14 + 5 + 10 = 39 px, so an extra of 41 leaves
            // the label 2 px to spare before it would be cut short.
            const int pw = ModernLookAndFeel::textWidth (label, 12.0f, true) + pillExtra;
            const auto slot = area.removeFromRight (juce::jmin (area.getWidth(), pw));
            return juce::Rectangle<int> (slot.getX() + (slot.getWidth() - pw) / 2, y, pw, ph);
        };
        const auto micLabel = TRANS ("Mic"), musicLabel = TRANS ("Music");
        // Slots are cut from the right, so Music goes first to end up outermost, with Mic on its
        // left.
        musicRect = placePill (musicLabel);
        area.removeFromRight (juce::jmin (area.getWidth(), 6));
        micRect = placePill (micLabel);
        area.removeFromRight (juce::jmin (area.getWidth(), 10));

        drawPill (g, micRect, micLabel, shownMicOn ? StudioIcons::mic : StudioIcons::micOff, shownMicOn, hot == 1);
        drawPill (g, musicRect, musicLabel, StudioIcons::music, shownMusicOn, hot == 2);
    }

    if (shownPlaying)
    {
        const auto column = area.removeFromLeft (18);
        StudioIcons::draw (g, StudioIcons::broadcast, column.toFloat().withSizeKeepingCentre (16.0f, 16.0f), p.warnText,
                           iconStroke);
        area.removeFromLeft (juce::jmin (area.getWidth(), 6));
        g.setColour (p.warnText);
        g.setFont (boldFont (12.0f));
    }
    else
    {
        g.setColour (p.textMuted);
        g.setFont (juce::Font (11.5f, juce::Font::plain));
    }
    // The text gets what the pills and the icon left over: at most two lines, and a minimum scale
    // of 1 so that the letters are never squeezed.
    g.drawFittedText (statusText(), area, juce::Justification::centredLeft, 2, 1.0f);
}

void OnAirStrip::drawPill (juce::Graphics& g, juce::Rectangle<int> pill, const juce::String& label, int icon, bool on,
                           bool isHot)
{
    const auto& p = lookAndFeel.getPalette();
    // Inset by half a pixel so that the 1 px outline lies on whole pixels and inside the pill; the
    // limits keep a tiny pill from getting a negative size.
    const juce::Rectangle<float> r ((float) pill.getX() + 0.5f, (float) pill.getY() + 0.5f,
                                    (float) juce::jmax (0, pill.getWidth() - 1), (float) juce::jmax (0, pill.getHeight() - 1));
    const float radius = r.getHeight() * 0.5f;
    g.setColour (isHot ? p.controlHover : p.raisedTop);
    g.fillRoundedRectangle (r, radius);
    g.setColour (on ? p.cardBorder : p.errorText.withAlpha ((juce::uint8) 0xB2));
    g.drawRoundedRectangle (r, radius, 1.0f);

    const auto content = on ? p.textPrimary : p.errorText;
    // The music note becomes a crossed-out speaker while the music is off.
    const int drawn = (icon == StudioIcons::music && ! on) ? (int) StudioIcons::volumeMute : icon;
    const juce::Rectangle<float> box ((float) (pill.getX() + pillPad),
                                      (float) pill.getY() + (float) (pill.getHeight() - pillIcon) * 0.5f,
                                      (float) pillIcon, (float) pillIcon);
    StudioIcons::draw (g, static_cast<StudioIcons::Id> (drawn), box, content, iconStroke);

    g.setColour (content);
    g.setFont (boldFont (12.0f));
    // The label starts 29 px in, after the padding, icon and gap that `box` is placed by; change
    // them together.
    const auto text = pill.withTrimmedLeft (pillPad + pillIcon + pillIconGap).withTrimmedRight (pillPad);
    g.drawText (label, text, juce::Justification::centredLeft, true);
}
