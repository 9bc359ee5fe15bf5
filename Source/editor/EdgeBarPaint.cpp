// Painting the edge bar and its drop guide, in the current theme's colours.
#include "editor/EdgeBar.h"
#include "app/PluginProcessor.h"
#include "takes/RecordingPanel.h"
#include "ui/LogoDisc.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/UiClock.h"
#include <cmath>

namespace
{
using edgebar::Button;

const juce::Colour recRed (0xffc62828);

juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

// Fits a float text box to the whole pixels that drawText takes here. Position and width are
// rounded, while the height is cut off: a box 12.6 high becomes 12.
juce::Rectangle<int> roundedText (juce::Rectangle<float> r)
{
    return { juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()), (int) r.getHeight() };
}
}

// Takes an int rather than a Button so that ids outside the enum, such as the logo's, can be
// passed too; they end in the default cyan along with Talk and Preset.
juce::Colour EdgeBar::accentOf (const StudioThemePalette& p, int id)
{
    switch (id)
    {
        case (int) Button::Music: return p.catMusic;
        case (int) Button::Mic: return p.catVoice;
        case (int) Button::Tune: return p.catTune;
        case (int) Button::Reverb: return p.catSpace;
        case (int) Button::Echo: return p.catEcho;
        case (int) Button::Harmony: return p.catHarmony;
        case (int) Button::PadButton:
        case (int) Button::Karaoke:
        case (int) Button::Score: return p.accentAmber;
        case (int) Button::Headphones: return p.accentGreen;
        case (int) Button::Speakers: return p.caution;
        case (int) Button::Rec: return juce::Colour (0xffe53935);
        case (int) Button::Talk:
        case (int) Button::Preset:
        default: return p.accentCyan;
    }
}

// The numbers are StudioIcons ids, which paint casts back before drawing. Only the mic has two
// pictures. Rec has no case and gives -1, so paint must draw it by itself and leave the loop body
// before it asks for an icon.
int EdgeBar::iconOf (int id, bool micMuted)
{
    switch (id)
    {
        case (int) Button::Talk: return 154;
        case (int) Button::Music: return 11;
        case (int) Button::Mic: return micMuted ? 13 : 12;
        case (int) Button::Tune: return 14;
        case (int) Button::Reverb: return 15;
        case (int) Button::Echo: return 88;
        case (int) Button::Harmony: return 16;
        case (int) Button::Preset: return 36;
        case (int) Button::PadButton: return 22;
        case (int) Button::Karaoke: return 153;
        case (int) Button::Score: return 103;
        case (int) Button::Headphones: return 38;
        case (int) Button::Speakers: return 41;
        case gripId: return 132;
        case logoId: return 97;
        default: return -1;
    }
}

// Paints back to front: panel, border, attention ring, then the items in list order. Grip,
// separator, logo and Rec each finish their own drawing and continue; the code at the end of the
// loop body serves the remaining buttons.
void EdgeBar::paint (juce::Graphics& g)
{
    // Kept in a local so that the begin here and the end at the bottom always agree. A return
    // added between them would leave the transparency layer open.
    const bool layer = currentOpacity < 1.0f;
    if (layer)
        g.beginTransparencyLayer (currentOpacity);   // the X11 peer ignores window alpha

    const auto& pal = lookAndFeel.getPalette();
    const double now = uiclock::nowMs();
    // From here on everything is in unscaled base units, the same as baseSize and the item bounds.
    // At a scale of 1.5 a 20 unit icon covers 30 pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    const float bw = (float) baseSize.x, bh = (float) baseSize.y;

    // The uint8 cast picks the withAlpha overload that counts from 0 to 255; the float overload
    // expects 0 to 1.
    g.setColour (pal.popupBg.withAlpha ((juce::uint8) 0xF7));
    g.fillRoundedRectangle (0.0f, 0.0f, bw, bh, 12.0f);
    g.setColour (pal.popupBorder);
    // A stroke is centred on its path, so the half unit inset keeps the 1 unit line inside the
    // bar. The max calls stop a tiny bar from giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, bw - 1.0f), std::max (0.0f, bh - 1.0f), 12.0f, 1.0f);

    if (now < attentionUntilMs)
    {
        // r is the time left and p the progress through 1600 ms. The cosine makes two full pulses
        // that start and end at zero: with 1200 ms left p is 0.25, the cosine is -1 and a peaks at
        // 0.9; with 800 ms left it is back to 0.
        const double r = attentionUntilMs - now;
        const double p = (1600.0 - r) / 1600.0;
        const double a = (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * 2.0 * p)) * 0.9;
        const auto alpha = (juce::uint8) (a <= 0.0 ? 0 : a >= 1.0 ? 255 : juce::roundToInt (a * 255.0));
        g.setColour (pal.accentCyan.withAlpha (alpha));
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (0.0f, bw - 2.0f), std::max (0.0f, bh - 2.0f), 12.0f, 2.0f);
    }

    const bool vertical = isVertical();
    const bool micMuted = processor.micMuted.load();
    const auto& recorder = processor.getSessionRecorder();

    for (const auto& item : items)
    {
        const auto b = item.bounds.toFloat();
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const float cx = b.getCentreX(), cy = b.getCentreY();

        // The line runs across the bar, so it lies flat in a vertical bar and stands upright in a
        // horizontal one, 6 units clear of both sides.
        if (item.kind == Item::Kind::separator)
        {
            g.setColour (pal.popupBorder);
            if (vertical)
                g.fillRect (x + 6.0f, cy - 0.5f, w - 12.0f, 1.0f);
            else
                g.fillRect (cx - 0.5f, y + 6.0f, 1.0f, h - 12.0f);
            continue;
        }
        if (item.kind == Item::Kind::grip)
        {
            // The dots stay bright during a drag even if hoveredId no longer names the grip.
            g.setColour (pal.textMuted.withAlpha ((juce::uint8) (hoveredId == gripId || dragging ? 0xF2 : 0x99)));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 2; ++j)
                {
                    // Three dots at -5, 0 and 5 along one axis and two at -2.5 and 2.5 along the
                    // other. The longer row lies across the bar, so the axes swap with its
                    // direction.
                    const float along = (float) (i - 1) * 5.0f, across = j == 0 ? -2.5f : 2.5f;
                    const float dx = vertical ? along : across, dy = vertical ? across : along;
                    g.fillEllipse (cx + dx - 1.5f, cy + dy - 1.5f, 3.0f, 3.0f);
                }
            continue;
        }

        // hoveredId holds button values and special ids alike, so the logo needs an id of its own
        // before the comparison.
        const int id = item.kind == Item::Kind::logo ? logoId : (int) item.button;
        if (hoveredId == id)
        {
            g.setColour (pal.controlHover);
            g.fillRoundedRectangle (b, 9.0f);
        }
        // Starts as the whole cell and is shortened from below, which moves the icon up because
        // icons are centred in it. In a labelled cell 52 high the centre goes from 26 to 18, and
        // the text takes 33 to 46.
        auto iconArea = b;
        if (labels)
        {
            const auto text = item.kind == Item::Kind::logo ? juce::String ("Zorva") : buttonName (item.button);
            g.setColour (pal.textSecondary);
            g.setFont (font (10.5f, true));
            g.drawText (text, roundedText ({ x, y + h - 19.0f, w, 13.0f }), juce::Justification::centred, false);
            iconArea.setHeight (std::max (0.0f, h - 16.0f));
        }

        if (item.kind == Item::Kind::logo)
        {
            paintLogoDisc (g, logo, juce::Rectangle<float> (28.0f, 28.0f).withCentre (iconArea.getCentre()),
                           recdraw::brightened (pal.popupBorder, 0.2f));
            continue;
        }

        if (item.button == Button::Rec)
        {
            // Recording is tested first, so a new take hides the notice that the previous one was
            // saved.
            if (recorder.isRecording())
            {
                g.setColour (recRed);
                g.fillRoundedRectangle (x + 2.0f, y + 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f), 8.0f);
                // Leaves the lower 13 units to the running time. With labels the area is already
                // shortened and the time is not drawn.
                if (! labels)
                    iconArea.setHeight (std::max (0.0f, h - 13.0f));
                // The phase comes from the clock, not from a counter, so extra repaints don't
                // disturb the blink. At 1200 ms the count is 2 and the square is full white; at
                // 1700 ms it is 3 and the square is dimmed.
                const bool even = ((juce::int64) (now / 500.0)) % 2 == 0;
                g.setColour (juce::Colours::white.withAlpha (even ? 1.0f : 0.7f));
                g.fillRoundedRectangle (juce::Rectangle<float> (11.0f, 11.0f).withCentre (iconArea.getCentre()), 2.0f);
                if (! labels)
                {
                    const double rate = recorder.getSampleRate();
                    // The rate is checked first because it is the divisor; without one the time
                    // shows as zero. 441000 samples at 44100 Hz give 10 seconds.
                    const double seconds = rate > 0.0 ? (double) recorder.samplesWritten.load() / rate : 0.0;
                    g.setColour (juce::Colours::white);
                    g.setFont (font (10.0f, true));
                    g.drawText (RecordingPanel::formatDuration (seconds, seconds >= 3600.0),
                                roundedText ({ x, y + h - 15.0f, w, 12.0f }), juce::Justification::centred, false);
                }
            }
            else if (now < takeSavedUntilMs)
            {
                g.setColour (recRed.withAlpha ((juce::uint8) 41));
                g.fillRoundedRectangle (x + 2.0f, y + 2.0f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 4.0f), 8.0f);
                StudioIcons::draw (g, (StudioIcons::Id) 155, juce::Rectangle<float> (20.0f, 20.0f).withCentre (iconArea.getCentre()),
                                   juce::Colour (0xffd45f5f), 2.0f);
            }
            else
            {
                // Idle state: a faint disc 18 wide with a solid one 12 wide on top, since reduced
                // takes 3 off every side.
                const auto outer = juce::Rectangle<float> (18.0f, 18.0f).withCentre (iconArea.getCentre());
                g.setColour (recRed.withAlpha ((juce::uint8) 76));
                g.fillEllipse (outer);
                g.setColour (recRed);
                g.fillEllipse (outer.reduced (3.0f));
            }
            continue;
        }

        const bool on = isOn (item.button);
        const auto accent = accentOf (pal, id);
        // Music and Mic turn red when off, while the other buttons only fade to the muted text
        // colour.
        const auto colour = on ? accent
                          : (item.button == Button::Music || item.button == Button::Mic) ? pal.accentRed : pal.textMuted;
        // Used here only as a flag: a null pointer means that the button has no level, so it gets
        // no track and its icon stays centred.
        const char* param = levelParamOf (id);
        auto icon = juce::Rectangle<float> (20.0f, 20.0f).withCentre (iconArea.getCentre());
        if (param != nullptr && ! labels)
            icon.translate (0.0f, -2.0f);
        StudioIcons::draw (g, (StudioIcons::Id) iconOf (id, micMuted), icon, colour, 2.0f);

        // The slash marks a button that is off. Mic is left out because iconOf already swaps its
        // picture when muted.
        if (! on && item.button != Button::Talk && item.button != Button::Mic && item.button != Button::Karaoke
            && item.button != Button::Score)
        {
            g.setColour (colour);
            g.drawLine (icon.getX() + 1.0f, icon.getBottom() - 1.0f, icon.getRight() - 1.0f, icon.getY() + 1.0f, 2.0f);
        }

        if (param != nullptr)
        {
            // The track lies below the label: in a labelled cell 52 high it fills 48 to 51, while
            // the text box ends at 46.
            const juce::Rectangle<float> track (x + 8.0f, y + h - (labels ? 4.0f : 6.0f), w - 16.0f, 3.0f);
            g.setColour (pal.meterOff);
            g.fillRoundedRectangle (track, 1.5f);
            // The limits keep the filled part inside the track when the level lies outside its
            // range. A level of 50 with an end of 200 fills a quarter.
            const float fraction = juce::jlimit (0.0f, 1.0f, levelOf (id) / levelEndOf (id));
            g.setColour (on ? accent : pal.textMuted);
            g.fillRoundedRectangle (track.withWidth (std::max (0.0f, track.getWidth() * fraction)), 1.5f);
        }

        // Outlines the preset button for as long as its flyout is the open one.
        if (item.button == Button::Preset && flyoutId == (int) Button::Preset)
        {
            g.setColour (accent.withAlpha ((juce::uint8) 0x99));
            g.drawRoundedRectangle (x + 1.0f, y + 1.0f, std::max (0.0f, w - 2.0f), std::max (0.0f, h - 2.0f), 9.0f, 1.2f);
        }
    }

    if (layer)
        g.endTransparencyLayer();
}

// Works in the guide's own pixels, without the scale used for the bar. The 1 pixel inset leaves
// room for the outer half of the 2 pixel outline, and the fill is kept faint so that what lies
// behind stays visible.
void EdgeBar::DropGuide::paint (juce::Graphics& g)
{
    const auto& pal = bar.lookAndFeel.getPalette();
    const juce::Rectangle<float> r (1.0f, 1.0f, std::max (0.0f, (float) getWidth() - 2.0f), std::max (0.0f, (float) getHeight() - 2.0f));
    const float radius = cornerRadius + 5.0f;
    g.setColour (pal.accentCyan.withAlpha ((juce::uint8) 0x24));
    g.fillRoundedRectangle (r, radius);
    g.setColour (pal.accentCyan.withAlpha ((juce::uint8) 0xE6));
    g.drawRoundedRectangle (r, radius, 2.0f);
}
