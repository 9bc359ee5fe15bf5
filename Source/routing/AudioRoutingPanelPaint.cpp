// The routing screen's layout, painting and hit-testing: two cards side by side
// ("Inputs", "Outputs"), then across the width a status banner, the latency line and
// the row that opens the device selector.
#include "routing/AudioRoutingPanel.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"

namespace
{
using Rect = juce::Rectangle<int>;

// Both resized() and paint() take their fonts from here. The line counts measured in resized() fit
// the painted text as long as the two use the same height and weight for a sentence, so change
// them together.
juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Splits the label into an icon slot of up to 18 px, a gap of up to 8 px and the text: a label 410
// px wide leaves 384 px for the text, and one of 20 px leaves none.
void drawLabel (juce::Graphics& g, Rect r, StudioIcons::Id icon, const juce::String& text, const StudioThemePalette& p)
{
    auto rest = r;
    const auto slot = rest.removeFromLeft (juce::jmin (r.getWidth(), 18));
    StudioIcons::draw (g, icon, juce::Rectangle<float> (16.0f, 16.0f).withCentre (slot.toFloat().getCentre()), p.accentBlue, 1.7f);
    rest.removeFromLeft (juce::jmin (rest.getWidth(), 8));
    g.setColour (p.textPrimary);
    g.setFont (font (13.0f, true));
    g.drawFittedText (text, rest, juce::Justification::centredLeft, 1);
}

// A level meter: a track over the whole rectangle and a bar for the value.
void drawMeter (juce::Graphics& g, Rect r, float value, const StudioThemePalette& p)
{
    const auto area = r.toFloat();
    const float radius = area.getHeight() * 0.5f;
    g.setColour (p.meterOff);
    g.fillRoundedRectangle (area, radius);
    const float v = juce::jlimit (0.0f, 1.0f, value);
    // At or below 0.002 the track stays empty; without this test the minimum width below would
    // show a blob during silence.
    if (v > 0.002f)
    {
        g.setColour (v > 0.85f ? p.accentAmber : p.accentGreen);
        // The bar is at least as wide as it is high, so that its rounded ends keep their shape: a
        // value of 0.01 on a 410 x 6 px track would give 4.1 px and is drawn 6 px wide. The colour
        // turns amber above 0.85.
        g.fillRoundedRectangle (area.withWidth (juce::jmax (v * area.getWidth(), area.getHeight())), radius);
    }
}

// Takes alpha in 0 to 255. The cast selects JUCE's 8-bit overload instead of the float one, which
// expects 0 to 1; a value above 255 would wrap around.
juce::Colour withAlpha (juce::Colour c, int alpha)
{
    return c.withAlpha ((juce::uint8) alpha);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not: a row at y 100
// with height 38 takes y 100 to 137. An empty rectangle contains no point, so areas that have not
// been laid out yet take no clicks.
bool inside (Rect r, juce::Point<int> pt)
{
    return pt.x >= r.getX() && pt.y >= r.getY() && pt.x < r.getRight() && pt.y < r.getBottom();
}

// Cuts slices from the top of one column, never past its 10000 - 16 px.
struct Column
{
    int x, width, y = 0;
    static constexpr int limit = 10000 - 16;

    // A request beyond the limit is shortened and a negative one becomes 0. With y at 9980, take
    // (20) returns a slice 4 px high, and slices after that have height 0 at y 9984.
    Rect take (int height)
    {
        height = juce::jlimit (0, juce::jmax (0, limit - y), height);
        Rect r (x, y, width, height);
        y += height;
        return r;
    }
    void gap (int height) { take (height); }
    // Jumps to an absolute position, also upwards, so a value smaller than the current y would
    // make the next slice overlap the previous ones.
    void moveTo (int newY) { y = juce::jmin (newY, limit); }
};
}

// Lays the text out just as a word-wrapped paragraph to count its lines. An empty text or a width
// of 0 or less counts as one line, so the row meant for the sentence keeps its height.
int AudioRoutingPanel::textLines (const juce::String& text, const juce::Font& f, int width)
{
    if (width <= 0 || text.isEmpty())
        return 1;
    juce::AttributedString s;
    s.append (text, f);
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layoutOfText;
    // The huge height keeps the layout from dropping lines at the bottom, so the count depends on
    // the width alone.
    layoutOfText.createLayout (s, (float) width, 10000000.0f);
    return juce::jmax (1, layoutOfText.getNumLines());
}

// Computes the layout from the width and the current texts, then sets the panel's own height to
// fit. The incoming height is just compared at the end. Texts are measured with the strings and
// fonts that paint() uses, so a change of a sentence, of the application list or of the selector's
// height calls for a new run.
void AudioRoutingPanel::resized()
{
    // Setting bounds in here calls back synchronously: the panel's own setBounds() comes back to
    // resized(), and moving the selector reaches childBoundsChanged(). The flag stops both from
    // recursing, and the guard restores it on return.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    const int W = getWidth();
    // Two cards with 16 px between them and 16 px of padding inside. For W = 900, half is 442, and
    // cw and rw are both 410; for W = 901 the right card takes the odd pixel and rw is 411. The
    // lower bound of 0 keeps narrow panels from giving negative widths.
    const int half = (W - 16) / 2;
    const int cw = juce::jmax (half - 32, 0);
    const int rw = juce::jmax (W - half - 48, 0);
    int severity = 0;
    const auto music = describeMusicSource (*host, severity);
    const auto strings = host->copyStrings();

    // Inputs.
    Column left { 16, cw };
    // The rows down to the music label sit at fixed positions. From the application list on,
    // heights vary, so the code goes on with relative gaps.
    left.moveTo (46);
    layout.micLabel = left.take (20);
    inputBox.setBounds (left.take (32));
    left.moveTo (106);
    {
        auto row = left.take (28);
        // A third of the column after two gaps of 6 px: half - 44 equals cw - 12. With half = 442
        // the first two buttons are 132 px wide and the third takes the remaining 134 px, which
        // absorbs the rounding.
        const int b = juce::jmax (0, (juce::jmax (half, 32) - 44) / 3);
        channelButtons[0].setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), b)));
        row.removeFromLeft (juce::jmin (row.getWidth(), 6));
        channelButtons[1].setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), b)));
        row.removeFromLeft (juce::jmin (row.getWidth(), 6));
        channelButtons[2].setBounds (row);
    }
    left.moveTo (142);
    // The label gets up to 150 px and the slider the rest: 260 px of a 410 px column, and nothing
    // once the column is 150 px or narrower.
    auto sliderRow = [] (Rect row, Rect& label, juce::Slider& slider)
    {
        label = row.removeFromLeft (juce::jmin (row.getWidth(), 150));
        slider.setBounds (row);
    };
    sliderRow (left.take (24), layout.micVolumeLabel, micVolumeSlider);
    left.moveTo (172);
    layout.inputMeter = left.take (6);
    left.moveTo (198);
    layout.musicLabel = left.take (20);
    // 28 px per application, the same step that paint() and mouseUp() use to find a row. An empty
    // list still reserves one row.
    layout.appList = left.take (28 * juce::jmax (1, (int) appRows.size()));
    left.gap (6);
    musicDeviceBox.setBounds (left.take (32));
    left.gap (6);
    // Severity 2 is painted bold, and bold text can wrap earlier, so it is measured bold as well.
    // One line gives 28 + 2 = 30 px, two lines give 30 + 2 = 32 px.
    layout.musicStatus = left.take (juce::jmax (15 * textLines (music, font (11.5f, severity == 2), cw), 28) + 2);
    left.gap (6);
    sliderRow (left.take (24), layout.musicVolumeLabel, musicVolumeSlider);
    left.gap (6);
    layout.musicMeter = left.take (6);

    // Outputs.
    Column right { half + 32, rw };
    right.moveTo (46);
    layout.headphonesLabel = right.take (20);
    outputBox.setBounds (right.take (32));
    right.moveTo (104);
    layout.monitorText = right.take (15 * textLines (monitorSentence (host->state()), font (11.5f), rw) + 3);
    right.gap (6);
    sliderRow (right.take (24), layout.monitorLevelLabel, monitorLevelSlider);
    right.gap (6);
    layout.outputMeter = right.take (6);
    right.gap (20);
    layout.livestreamLabel = right.take (20);
    livestreamBox.setBounds (right.take (32));
    right.gap (6);
    layout.livestreamHint = right.take (15 * textLines (obsHintText(), font (11.5f), rw) + 3);
    right.gap (4);
    {
        // The text width is the column less 84 px for the button, 8 px gap, 20 px box padding, 16
        // px icon and 8 px gap, 136 px in total, as paint() cuts it. One line gives 30 px, raised
        // to 32 below; two lines give 48 px.
        const int h = strings.livestream.isNotEmpty()
                          ? 18 * textLines (obsDeviceFor (strings.livestream), font (13.5f, true), rw - 136) + 12
                          : 30;
        auto row = right.take (juce::jmax (h, 32));
        const int buttonY = row.getY() + (row.getHeight() - 30) / 2;
        // The button keeps its 84 px even in a narrower column, where it is centred and sticks out
        // evenly on both sides.
        if (rw < 84)
            copyButton.setBounds (row.getCentreX() - 42, buttonY, 84, 30);
        else
            copyButton.setBounds (row.getRight() - 84, buttonY, 84, 30);
        row.removeFromRight (juce::jmin (rw, 84));
        row.removeFromRight (juce::jmin (row.getWidth(), 8));
        layout.livestreamDeviceBox = row;
    }
    right.gap (6);
    layout.streamMeter = right.take (6);

    // The two meters are the last slices of their columns. The longer column sets the height of
    // both cards, so their bottom edges line up.
    const int bottom = juce::jmax (layout.musicMeter.getBottom(), layout.streamMeter.getBottom());
    layout.leftCard = { 0, 0, half, bottom + 16 };
    layout.rightCard = { half + 16, 0, W - half - 16, bottom + 16 };

    juce::Colour colour;
    int icon = 0;
    const auto status = statusText (colour, icon);
    layout.banner = { 0, bottom + 28, W, juce::jmax (17 * textLines (status, font (12.5f, true), W - 56), 20) + 20 };
    layoutKeyCache = layoutKey();
    const int B = layout.banner.getBottom();
    layout.latencyLine = { 6, B + 6, W - 12, 18 };
    layout.advancedRow = { 0, B + 32, W, 38 };
    int contentHeight = B + 70;
    if (deviceSelector != nullptr && showDeviceSelector)
    {
        // Sets position and width but keeps the selector's present height, with 1 px as the
        // minimum. The bottom is read afterwards, so a height that the selector changes while
        // taking its new width is counted.
        deviceSelector->setBounds (0, B + 82, W, juce::jmax (deviceSelector->getHeight(), 1));
        contentHeight = deviceSelector->getBottom();
    }
    // The nested resized() call this causes returns at once. Nothing is lost by that, because the
    // layout above does not depend on the height.
    if (contentHeight != getHeight())
        setBounds (getX(), getY(), W, contentHeight);
}

// Follows a selector that changes its own height later, for example when it shows other controls,
// so that the panel grows or shrinks with it. Moves of the other children are ignored.
void AudioRoutingPanel::childBoundsChanged (juce::Component* child)
{
    if (! layingOut && child == deviceSelector.get())
        resized();
}

// Needs a selector; mouseUp() checks for one before calling. Visibility is set before resized(),
// which gives the selector a place and counts its height just while it is shown. The repaint also
// turns the chevron.
void AudioRoutingPanel::toggleDeviceSelector()
{
    showDeviceSelector = ! showDeviceSelector;
    deviceSelector->setVisible (showDeviceSelector);
    resized();
    repaint();
}

void AudioRoutingPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto pt = e.getPosition();
    // The same conditions under which paint() shows the cable guide in this box, so the click
    // works exactly when the invitation is visible. Keep the two in step.
    if (noVirtualCable && host->copyStrings().livestream.isEmpty() && inside (layout.livestreamDeviceBox, pt)
        && ! guides::url (cableGuideSlug).isEmpty())
    {
        guides::open (cableGuideSlug);
        return;
    }
    if (inside (layout.appList, pt) && actions.onMusicApp)
    {
        // Integer division gives the row: with the list at y 218, a click at y 250 is 32 px down
        // and hits row 1. The 2 px strips above and below a painted box count as part of its row.
        rowClicked ((pt.y - layout.appList.getY()) / 28);
        return;
    }
    if (inside (layout.advancedRow, pt) && deviceSelector != nullptr)
        toggleDeviceSelector();
}

void AudioRoutingPanel::paint (juce::Graphics& g)
{
    // Strings and state are fetched once per paint and shared by the sections below that use them
    // directly. The mouse position is converted from screen to panel coordinates for the hover
    // colours.
    const auto& p = lookAndFeel.getPalette();
    const bool dark = p.dark;
    const auto strings = host->copyStrings();
    const auto state = host->state();
    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getMousePosition());

    // 1. Cards.
    for (auto [card, title] : { std::pair { layout.leftCard, "Inputs" }, std::pair { layout.rightCard, "Outputs" } })
    {
        const auto f = card.toFloat();
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (f, 12.0f);
        g.setColour (p.cardBorder);
        // Insets the outline by half a pixel on each side, so that the 1 px stroke stays inside
        // the card: a card 442 px wide gets a line from 0.5 to 441.5.
        g.drawRoundedRectangle (f.withTrimmedLeft (0.5f).withTrimmedTop (0.5f).withWidth (f.getWidth() - 1.0f).withHeight (f.getHeight() - 1.0f),
                                12.0f, 1.0f);
        g.setColour (p.textMuted);
        g.setFont (font (11.0f, true));
        // Translates first and converts to capitals afterwards, because the translation is looked
        // up by the mixed-case title.
        g.drawText (ModernLookAndFeel::toUpperUnicode (juce::translate (title)),
                    Rect (card.getX() + 16, card.getY() + 16, juce::jmax (card.getWidth() - 32, 0),
                          juce::jmin (juce::jmax (card.getHeight() - 32, 0), 24)),
                    juce::Justification::centredLeft, true);
    }

    // 2. Input labels.
    drawLabel (g, layout.micLabel, StudioIcons::mic, juce::translate ("Microphone"), p);
    drawLabel (g, layout.musicLabel, StudioIcons::music, juce::translate ("Background music"), p);

    // 3. Application rows.
    if (! layout.appList.isEmpty())
    {
        // No row is highlighted while a playback device or a DAW cable supplies the music, even if
        // an application key is still stored. Without a capture the selected device is not
        // consulted.
        const bool active = (! host->hasCapture() || host->selectedDevice() < 0) && strings.dawCable.isEmpty();
        for (size_t i = 0; i < appRows.size(); ++i)
        {
            const auto& row = appRows[i];
            const int rowY = layout.appList.getY() + 28 * (int) i;
            const Rect box (layout.appList.getX(), rowY + 2, layout.appList.getWidth(), 24);
            const bool selected = active && row.key == strings.musicApp;
            g.setColour (selected ? withAlpha (p.accentBlue, dark ? 46 : 20) : inside (box, mouse) ? p.controlHover : p.comboBg);
            g.fillRoundedRectangle (box.toFloat(), 7.0f);
            g.setColour (selected ? withAlpha (p.accentBlue, 204) : p.comboBorder);
            g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 7.0f, selected ? 1.3f : 1.0f);

            auto content = box.reduced (10, 0);
            const auto iconSlot = content.removeFromLeft (juce::jmin (content.getWidth(), 16));
            StudioIcons::draw (g, i == 0 ? StudioIcons::audioWaveform : StudioIcons::music,
                               juce::Rectangle<float> ((float) iconSlot.getCentreX() - 7.5f, (float) box.getY() + 4.5f, 15.0f, 15.0f),
                               selected ? p.accentBlue : p.textSecondary, 1.7f);
            content.removeFromLeft (juce::jmin (content.getWidth(), 8));
            if (selected)
            {
                const auto check = content.removeFromRight (juce::jmin (content.getWidth(), 16));
                StudioIcons::draw (g, StudioIcons::check,
                                   juce::Rectangle<float> ((float) check.getCentreX() - 7.0f, (float) box.getY() + 5.0f, 14.0f, 14.0f),
                                   p.accentBlue, 2.0f);
            }
            // The first row has no meter, so its name can use that space; it also gets the
            // waveform icon above.
            if (i > 0)
            {
                const auto meter = content.removeFromRight (juce::jmin (content.getWidth(), 110));
                content.removeFromRight (juce::jmin (content.getWidth(), 8));
                const float level = host->musicAppLevel (row.key);
                // Both conditions must hold for "waiting". An application that runs but is silent
                // shows an empty track, and one not marked as running still shows its level when
                // sound is measured.
                if (! row.runningOutput && level <= 0.001f)
                {
                    g.setColour (p.textMuted);
                    g.setFont (font (11.0f));
                    g.drawText (juce::translate ("waiting"), meter.withY (box.getY()).withHeight (box.getHeight()),
                                juce::Justification::centredRight, false);
                }
                else
                {
                    // Raises the level by 1.6 so that moderate signals are easier to see: 0.5
                    // fills 80% in green, 0.55 fills 88% in amber, and from 0.625 the bar is full.
                    const float v = juce::jmin (1.6f * level, 1.0f);
                    const juce::Rectangle<float> track ((float) meter.getX(), (float) (rowY + 11), (float) meter.getWidth(), 6.0f);
                    g.setColour (p.meterOff);
                    g.fillRoundedRectangle (track, 3.0f);
                    if (v > 0.002f)
                    {
                        g.setColour (v > 0.85f ? p.accentAmber : p.accentGreen);
                        g.fillRoundedRectangle (track.withWidth (juce::jmax (v * track.getWidth(), 6.0f)), 3.0f);
                    }
                }
            }
            g.setColour (p.textPrimary);
            g.setFont (font (12.5f, selected));
            // A scale of 1.0 forbids squeezing the letters, so a name that is too long is cut with
            // an ellipsis.
            g.drawFittedText (row.displayName, content.withY (box.getY()).withHeight (box.getHeight()),
                              juce::Justification::centredLeft, 1, 1.0f);
        }
    }

    // 4. Output labels.
    drawLabel (g, layout.headphonesLabel, StudioIcons::headphones, juce::translate ("Headphones / speakers (monitor)"), p);
    drawLabel (g, layout.livestreamLabel, StudioIcons::broadcast, juce::translate ("Livestream (OBS, TikTok, Facebook, YouTube...)"), p);

    // 5. Slider labels.
    auto sliderLabel = [&] (Rect r, const char* word, const juce::Slider& s)
    {
        g.setColour (p.textSecondary);
        g.setFont (font (12.0f));
        // The slider's value is printed directly as a percentage, so the sliders must work in
        // percent rather than 0 to 1: 74.6 shows as "75%".
        g.drawText (juce::translate (word) + "  " + juce::String (juce::roundToInt (s.getValue())) + "%", r,
                    juce::Justification::centredLeft, true);
    };
    sliderLabel (layout.micVolumeLabel, "Mic volume", micVolumeSlider);
    sliderLabel (layout.musicVolumeLabel, ! state.karaokeWindow && state.tapDirectMonitor ? "Music (livestream)" : "Music volume",
                 musicVolumeSlider);
    sliderLabel (layout.monitorLevelLabel, "Monitor level", monitorLevelSlider);

    // 6-8. Sentences.
    int severity = 0;
    const auto music = describeMusicSource (*host, severity);
    // Weight and size must match the measurement in resized(). The limit of 20 lines lets the
    // sentence wrap, and the scale of 1.0 keeps the letters unsqueezed, as they were measured.
    g.setFont (font (11.5f, severity == 2));
    g.setColour (severity == 2 ? p.accentRed : severity == 1 ? p.accentAmber : p.textMuted);
    g.drawFittedText (music, layout.musicStatus, juce::Justification::centredLeft, 20, 1.0f);
    g.setFont (font (11.5f));
    g.setColour (p.textMuted);
    g.drawFittedText (monitorSentence (state), layout.monitorText, juce::Justification::centredLeft, 20, 1.0f);
    g.setColour (p.textSecondary);
    g.drawFittedText (obsHintText(), layout.livestreamHint, juce::Justification::centredLeft, 20, 1.0f);

    // 9. Livestream device box.
    {
        const auto box = layout.livestreamDeviceBox;
        const auto inner = box.toFloat().reduced (0.5f);
        auto content = box.reduced (10, 0);
        const auto iconSlot = content.removeFromLeft (juce::jmin (content.getWidth(), 16));
        content.removeFromLeft (juce::jmin (content.getWidth(), 8));
        const auto iconArea = juce::Rectangle<float> (15.0f, 15.0f).withCentre (iconSlot.toFloat().getCentre());
        // A tinted box with an icon and its text.
        auto filled = [&] (juce::Colour c, int fillAlpha, int outlineAlpha, StudioIcons::Id icon, const juce::String& text,
                           float height, int lines)
        {
            g.setColour (withAlpha (c, fillAlpha));
            g.fillRoundedRectangle (box.toFloat(), 7.0f);
            g.setColour (withAlpha (c, outlineAlpha));
            g.drawRoundedRectangle (inner, 7.0f, 1.2f);
            StudioIcons::draw (g, icon, iconArea, c, 1.8f);
            g.setColour (p.textPrimary);
            g.setFont (font (height, true));
            g.drawFittedText (text, content, juce::Justification::centredLeft, lines);
        };
        // A chosen livestream output comes first and shows the device to record in the streaming
        // software. Without one, the box offers the cable guide if no virtual cable was found and
        // the guide has an address; otherwise it is a bare outline.
        if (strings.livestream.isNotEmpty())
            filled (p.accentBlue, dark ? 56 : 31, 204, StudioIcons::mic, obsDeviceFor (strings.livestream), 13.5f, 20);
        else if (noVirtualCable && ! guides::url (cableGuideSlug).isEmpty())
            filled (p.accentAmber, dark ? 41 : 26, 191, StudioIcons::circleInfo,
                    juce::translate ("How to set up a virtual cable") + "  >", 12.5f, 1);
        else
        {
            g.setColour (p.cardBorder);
            g.drawRoundedRectangle (inner, 7.0f, 1.0f);
        }
    }

    // 10. Meters.
    const auto m = host->meters();
    const auto mix = host->mixOut();
    drawMeter (g, layout.inputMeter, m.voice, p);
    // Stereo pairs share one bar that shows the louder side, so a signal on one channel alone is
    // still visible.
    drawMeter (g, layout.musicMeter, juce::jmax (m.musicLeft, m.musicRight), p);
    drawMeter (g, layout.outputMeter, juce::jmax (m.outputLeft, m.outputRight), p);
    // The stream level counts only while the mix exists and runs; otherwise the meter is drawn
    // empty, whatever value the host reports.
    drawMeter (g, layout.streamMeter, mix.exists && mix.running ? m.stream : 0.0f, p);

    // 11. Status banner.
    {
        juce::Colour c;
        int icon = 0;
        const auto text = statusText (c, icon);
        const auto b = layout.banner;
        g.setColour (withAlpha (c, 31));
        g.fillRoundedRectangle (b.toFloat(), 10.0f);
        g.setColour (withAlpha (c, 115));
        g.drawRoundedRectangle (b.toFloat().reduced (0.5f), 10.0f, 1.0f);
        auto content = b.reduced (14, 0);
        const auto slot = content.removeFromLeft (juce::jmin (content.getWidth(), 18));
        StudioIcons::draw (g, (StudioIcons::Id) icon, juce::Rectangle<float> (17.0f, 17.0f).withCentre (slot.toFloat().getCentre()), c, 1.8f);
        content.removeFromLeft (juce::jmin (content.getWidth(), 10));
        g.setColour (p.textPrimary);
        g.setFont (font (12.5f, true));
        g.drawFittedText (text, content, juce::Justification::centredLeft, 20);
    }

    // 12. Latency line.
    {
        bool warn = false;
        const auto text = latencyText (warn);
        g.setColour (warn ? p.accentAmber : p.textMuted);
        g.setFont (font (11.5f, warn));
        // The latency line has a fixed height of 18 px and is not measured in resized(), so its
        // text must stay on one line.
        g.drawFittedText (text, layout.latencyLine, juce::Justification::centredLeft, 1);
    }

    // 13. Advanced row.
    {
        const auto r = layout.advancedRow;
        g.setColour (inside (r, mouse) ? p.controlHover : p.cardBgTop);
        g.fillRoundedRectangle (r.toFloat(), 10.0f);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 10.0f, 1.0f);
        auto content = r.reduced (14, 0);
        const auto slot = content.removeFromLeft (juce::jmin (content.getWidth(), 18));
        StudioIcons::draw (g, StudioIcons::slidersHorizontal, juce::Rectangle<float> (16.0f, 16.0f).withCentre (slot.toFloat().getCentre()),
                           p.textSecondary, 1.7f);
        content.removeFromLeft (juce::jmin (content.getWidth(), 10));
        const auto chevron = content.removeFromRight (juce::jmin (content.getWidth(), 18));
        StudioIcons::draw (g, showDeviceSelector ? StudioIcons::chevronUp : StudioIcons::chevronDown,
                           juce::Rectangle<float> (16.0f, 16.0f).withCentre (chevron.toFloat().getCentre()), p.textSecondary, 1.7f);
        g.setColour (p.textPrimary);
        g.setFont (font (12.5f, true));
        g.drawFittedText (juce::translate ("Advanced: driver, devices, channels, sample rate and buffer"), content,
                          juce::Justification::centredLeft, 1);
    }
}
