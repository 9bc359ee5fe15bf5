/*
 * Draws and runs the Tune page: mode chips, key, scale and tuning selectors, a clickable keyboard,
 * five knobs, a scrolling pitch view and a strip that measures a singer's range. Clicks write
 * parameters or note masks to the host, and painting reads the values back, so the host holds the
 * truth. A 30 Hz timer copies the host's pitch frames into history, moves the view and, while
 * listening, evaluates the measure. The strip is a small state machine (idle, listening, result,
 * nameTaken); each change of voiceState must be followed by layoutVoiceStrip, since the buttons
 * and their widths depend on it.
 */
#include "pages/TunePage.h"
#include "dsp/ParameterTable.h"
#include "pages/PagesHost.h"
#include "presets/VoiceProfiles.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <algorithm>
#include <cmath>

namespace vr = vocaldsp::voicerange;

namespace
{
// The fixed description of one knob. resetValue is in the parameter's own units, not 0 to 1, and
// switchesToCustom marks knobs whose dragging leaves a preset mode.
struct KnobSpec
{
    const char* paramId;
    const char* label;
    bool switchesToCustom;
    double resetValue;
};

// The order is the order on screen: entry i describes knobs[i] and is drawn in knobCells[i].
constexpr KnobSpec knobSpecs[5] = {
    { paramid::autotuneAmount, "Amount", false, 50.0 },
    { paramid::retuneSpeed, "Retune Speed", true, 40.0 },
    { paramid::humanize, "Humanize", true, 20.0 },
    { paramid::flexTune, "Flex-Tune", true, 0.0 },
    { paramid::vibrato, "Vibrato", true, 100.0 },
};

// Chip i selects the tune mode chipModes[i] ("AUTOTUNE_MODE": 0 Classic, 1 Natural,
// 2 Hard Tune, 3 Off, 4 Custom).
constexpr int chipModes[5] = { 3, 0, 1, 2, 4 };
constexpr const char* chipTexts[5] = { "Off", "Classic", "Natural", "Hard Tune", "Custom" };
constexpr int customMode = 4;
// The position of "Custom" in scaleNames in paintSelectors; the two must stay in step.
constexpr int customScale = 5;

constexpr const char* pitchNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr int whiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackKeys[5] = { 1, 3, 6, 8, 10 };
// Distance of each black key's left edge from the page's right edge, in the order of blackKeys.
// Each 35-pixel key sits over the gap between two white keys: 389 puts C# 45 pixels into the
// 434-pixel keyboard, centred at 62.5, where the first white key's 62-pixel step ends.
constexpr int blackKeyOffsets[5] = { 389, 327, 203, 141, 79 };

// Times are in seconds and spans in semitones. A measure finishes only when both
// measureSecondsNeeded and minimumSpan are reached; narrowCheckSeconds only decides when the hint
// about a too narrow melody may appear.
constexpr float measureSecondsNeeded = 12.0f;
constexpr float narrowCheckSeconds = 6.0f;
constexpr float minimumSpan = 4.0f;
constexpr float comfortWidth = 7.0f;
constexpr double savedNoticeMs = 5000.0;
constexpr int newSingerItem = 1000;

const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);

juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// The middle of the first non-empty bin at which the running sum reaches q of the total;
// 96 when none does.
float percentileNote (const PagesHost::RangeBins& bins, float total, float q)
{
    // Bins are a quarter of a semitone wide and start at note 24, so bin 100 stands for (100 +
    // 0.5) * 0.25 + 24 = 49.125. With a total of 12 and q = 0.10, the answer is the first filled
    // bin where the sum reaches 1.2.
    float sum = 0.0f;
    for (int k = 0; k < (int) bins.size(); ++k)
    {
        sum += bins[(size_t) k];
        // The test for a filled bin matters when q * total is zero: without it bin 0 would be
        // returned although nothing was heard there.
        if (bins[(size_t) k] > 0.0f && sum >= q * total)
            return ((float) k + 0.5f) * 0.25f + 24.0f;
    }
    return 96.0f;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway (float v) { return (int) std::round (v); }

// "+12 c" / "−7 c"
juce::String centsText (float cents)
{
    return (cents >= 0.0f ? juce::String ("+") : minusSign) + juce::String (roundHalfAway (std::abs (cents))) + " c";
}

juce::Colour brightened (juce::Colour c)
{
    // Shrinks each channel's distance to white by 1.12, so no channel can pass 255: 100 becomes
    // 117 and 255 stays as it is. Alpha is kept.
    auto channel = [] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / 1.12f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// A selector's box: combo fill with its 1-pixel outline.
void drawComboBox (juce::Graphics& g, juce::Rectangle<int> box, const StudioThemePalette& p)
{
    g.setColour (p.comboBg);
    g.fillRoundedRectangle (box.toFloat(), 8.0f);
    g.setColour (p.comboBorder);
    g.drawRoundedRectangle (box.toFloat().reduced (0.5f), 8.0f, 1.0f);
}

void drawArrow (juce::Graphics& g, juce::Rectangle<int> box, bool right, bool hovered, const StudioThemePalette& p)
{
    g.setColour (hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x26) : p.cardBgBottom);
    g.fillRoundedRectangle (box.toFloat(), 6.0f);
    const auto c = box.toFloat().getCentre();
    // The sign of dx turns the chevron round: its tip lies at c.x - dx, which is 2.5 pixels right
    // of centre for a right arrow.
    const float dx = right ? -2.5f : 2.5f;
    juce::Path chevron;
    chevron.startNewSubPath (c.x + dx, c.y - 5.0f);
    chevron.lineTo (c.x - dx, c.y);
    chevron.lineTo (c.x + dx, c.y + 5.0f);
    g.setColour (hovered ? p.accentBlue : p.textSecondary);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

//==============================================================================
TunePage::TunePage (std::unique_ptr<PagesHost> h, ModernLookAndFeel& laf)
    : host (std::move (h)), lookAndFeel (laf), footer (laf)
{
    footer.note = "Applies at once to the live Tune: stream, headphones and recordings. Pick a mode, sing and watch the lines.";
    footer.links = { { "Smooth, natural Tune", "cach-chinh-auto-tune-muot-tu-nhien-khong-bi-meo-giong-robot" },
                     { "Song key & voice range", "cach-do-tone-bai-hat-ai-chinh-auto-tune-muot-nhu-ca-si" } };
    footer.topRule = true;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        const auto& spec = knobSpecs[i];
        knob.paramId = spec.paramId;
        knob.label = spec.label;
        knob.switchesToCustom = spec.switchesToCustom;
        auto& s = knob.slider;
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        s.setRotaryParameters (juce::MathConstants<float>::pi * 1.22f, juce::MathConstants<float>::pi * 2.78f, true);
        s.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        addAndMakeVisible (s);
        // When the host has no such parameter the knob stays without an attachment and moves
        // without effect.
        if (auto* parameter = host->parameters().getParameter (spec.paramId))
            knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, s);
        // Set after the attachment, because creating the attachment sets the parameter's default
        // as the double-click value. Alt-click resets the knob as well.
        s.setDoubleClickReturnValue (true, spec.resetValue, juce::ModifierKeys::altModifier);
        if (spec.switchesToCustom)
        {
            s.onDragStart = [this]
            {
                // Dragging in Classic, Natural or Hard Tune (0 to 2) changes the mode to Custom.
                // Off (3) stays off. Only the mode is written, without applyTuneModeDefaults, so
                // the other knobs are not asked to take new values.
                const int mode = intValue (paramid::autotuneMode);
                if (mode >= 0 && mode <= 2)
                    writeParameter (paramid::autotuneMode, (float) customMode);
            };
        }
    }

    nameEditor.setInputRestrictions (24);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setIndents (10, 0);
    nameEditor.onReturnKey = [this]
    {
        // Return saves only in the result state. When a name is taken, overwriting needs a click
        // on the button.
        if (voiceState == VoiceState::result)
            saveVoice();
    };
    nameEditor.onTextChange = [this] { repaint (voiceStrip.getIntersection (getLocalBounds())); };
    // Added hidden; showNameField makes it visible when there is a result to name.
    addChildComponent (nameEditor);

    addAndMakeVisible (footer);
    // Filled with silent samples before the timer starts and before anything is painted, since
    // both expect the full length.
    history.assign (PagesHost::tuneScopeSize, Sample {});

    // Setting the size calls resized at once, so the child components must have been set up by
    // now.
    setSize (860, 642);
    startTimerHz (30);
}

TunePage::~TunePage()
{
    // The timer stops first so that no tick runs during the teardown. The measure is released and
    // the attachments are dropped while the host, which gives access to the parameters, still
    // exists.
    stopTimer();
    releaseMeasure();
    for (auto& knob : knobs)
        knob.attachment.reset();
}

juce::String TunePage::noteName (int midiNote) { return voiceprofiles::noteName ((float) midiNote); }

// Only positive values need a sign added: 5 gives "+5 ct", 0 gives "0 ct" and -7 gives "-7 ct".
juce::String TunePage::tuningText (int cents) { return (cents > 0 ? "+" : "") + juce::String (cents) + " ct"; }

juce::String TunePage::referenceText (int cents)
{
    // 1200 cents make an octave, which doubles the frequency: +10 cents gives 442.5 Hz and -50
    // gives 427.5 Hz.
    return "A4 = " + juce::String (440.0 * std::pow (2.0, cents / 1200.0), 1) + " Hz";
}

//==============================================================================
// Parameters

float TunePage::rawValue (const char* id, float fallback) const
{
    // The value is in the parameter's own units. An id the host does not know gives the fallback
    // instead of failing.
    if (auto* value = host->parameters().getRawParameterValue (id))
        return value->load();
    return fallback;
}

// The cast cuts off the fraction, which suits whole-number choices. The tuning offset goes through
// roundHalfAway on rawValue instead.
int TunePage::intValue (const char* id, int fallback) const { return (int) rawValue (id, (float) fallback); }

// Takes a value in the parameter's own units and converts it to the 0 to 1 that the notification
// expects. The begin and end calls mark it as one complete user gesture; an unknown id does
// nothing.
void TunePage::writeParameter (const char* id, float value)
{
    if (auto* parameter = host->parameters().getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}

void TunePage::stepKey (int delta)
{
    // The + 12 in the key's wrap keeps the remainder from going negative: stepping down from C (0)
    // gives 11, B, and up from B gives 0.
    const int k = intValue (paramid::key);
    if (intValue (paramid::scale) == customScale)
    {
        // The custom notes move with the key.
        const int s = delta >= 0 ? delta : delta + 12;
        // Turns the 12-bit mask in a circle by s; a step down is a turn by 11. The C major mask
        // 0xAB5 turned by 1 is 0x56B, the notes of C# major. Bits pushed past the twelfth come
        // back at the bottom through the right shift, and 0xfff cuts off the rest.
        const unsigned m = host->effectiveNoteMask();
        host->setCustomNoteMask ((uint16_t) (((m << s) | (m >> (12 - s))) & 0xfffu));
    }
    writeParameter (paramid::key, (float) ((k + delta + 12) % 12));
    repaint();
}

void TunePage::stepScale (int delta)
{
    // Wraps over the seven scales: from Major (0) a step down gives 6, Harmonic Minor.
    const int n = (intValue (paramid::scale) + delta + 7) % 7;
    if (n == customScale)
        host->setCustomNoteMask (host->effectiveNoteMask());   // the previous scale's notes become the custom ones
    else
        writeParameter (paramid::scale, (float) n);
    repaint();
}

void TunePage::stepTuning (int delta)
{
    // The current value is rounded before the step, so 12.4 goes up to 13 and not 13.4. The limit
    // of 50 cents either way is half a semitone, the same limit the painting code uses.
    const float cents = (float) juce::jlimit (-50, 50, roundHalfAway (rawValue (paramid::tuningOffset)) + delta);
    writeParameter (paramid::tuningOffset, cents);
    repaint();
}

//==============================================================================
// Layout and pointer

void TunePage::resized()
{
    // Works out every rectangle that painting and hit testing share, so what is drawn and what can
    // be clicked agree. Rows have fixed heights; the width moves the right-hand parts and the
    // knobs.
    const int W = getWidth(), H = getHeight();
    for (int i = 0; i < 5; ++i)
        modeChips[(size_t) i] = { 94 * i, 6, 90, 32 };
    liveBox = { W - 320, 0, 320, 46 };
    pitchView = { 0, 58, W, 216 };
    voiceStrip = { 0, 284, W, 52 };

    keyRow = { 0, 366, 300, 36 };
    keyDownBox = { 228, 370, 28, 28 };
    keyUpBox = { 266, 370, 28, 28 };
    scaleRow = { 0, 410, 300, 36 };
    scaleDownBox = { 228, 414, 28, 28 };
    scaleUpBox = { 266, 414, 28, 28 };

    // Below a width of 852 the tuning box stops shrinking and keeps 96 pixels, so its two arrows
    // and the value between them still fit.
    const int M = std::max (W, 852);
    tuningBox = { 310, 366, M - 756, 80 };
    tuningDownBox = { 314, 394, 24, 24 };
    tuningUpBox = { M - 474, 394, 24, 24 };

    keyboardArea = { W - 434, 362, 434, 86 };
    for (int i = 0; i < 7; ++i)
    {
        // At width 860 the first key lands on 427.5, which becomes 428. All seven keys share the
        // same half, as the step of 62 is even, so their spacing stays equal.
        const int x = (int) std::nearbyint ((double) (W - 434 + 62 * i) + 1.5);   // ties to even
        keyBoxes[(size_t) whiteKeys[i]] = { x, 362, 59, 86 };
    }
    for (int i = 0; i < 5; ++i)
        keyBoxes[(size_t) blackKeys[i]] = { W - blackKeyOffsets[i], 362, 35, 49 };

    const int C = W / 5;
    for (int i = 0; i < 5; ++i)
    {
        knobCells[(size_t) i] = { i * C, 466, C, 136 };
        // The 76-pixel slider is centred in its cell: at width 860 the first cell is 172 wide, its
        // middle is 86 and the slider starts at 48.
        knobs[(size_t) i].slider.setBounds (W / 10 + i * C - 38, 470, 76, 76);
    }

    // Needs voiceStrip, set above, and the current voiceState.
    layoutVoiceStrip();
    const int F = std::max (20, 14) + 16;
    footer.setBounds (0, H - F, W, F);
}

void TunePage::layoutVoiceStrip()
{
    // Clearing the boxes first matters: an empty box is how hitTest and paintVoiceStrip know that
    // a control is absent in this state.
    voiceMainBox = voiceSecondBox = singerPickerBox = {};
    const int x = voiceStrip.getX(), y = voiceStrip.getY(), w = voiceStrip.getWidth(), h = voiceStrip.getHeight();
    const int bh = h > 20 ? h - 20 : 0;
    // The width still free, after 12 pixels of padding at each side. Controls are placed from the
    // right edge leftward, and each takes at most what is left, so t never goes negative however
    // narrow the strip is.
    int t = w < 25 ? 0 : w - 24;
    juce::String mainText, secondText;
    voiceButtonTexts (mainText, secondText);
    const auto f = font (12.5f, true);

    // The text plus 32 pixels, but at least 96: a text of 50.2 pixels needs 83 and gets 96, one of
    // 90 gets 122. The font must match the one in drawStripButton.
    int width = std::min (t, std::max (96, (int) std::ceil (f.getStringWidthFloat (mainText)) + 32));
    voiceMainBox = { x + 12 + t - width, y + 10, width, bh };
    t -= width;
    if (secondText.isNotEmpty())
    {
        t -= std::min (t, 8);
        width = std::min (t, std::max (90, (int) std::ceil (f.getStringWidthFloat (secondText)) + 32));
        voiceSecondBox = { x + 12 + t - width, y + 10, width, bh };
        t -= width;
    }
    t -= std::min (t, 8);

    if (voiceState == VoiceState::nameTaken)
    {
        // No singer picker in this state, so the name field takes its place directly beside the
        // buttons, up to 170 pixels wide.
        nameEditor.setBounds (x + 12 + t - std::min (t, 170), y + 10, std::min (t, 170), bh);
    }
    else if (voiceState == VoiceState::result)
    {
        width = std::min (t, 32);
        singerPickerBox = { x + 12 + t - width, y + 10, width, bh };
        t -= width;
        t -= std::min (t, 6);
        nameEditor.setBounds (x + 12 + t - std::min (t, 170), y + 10, std::min (t, 170), bh);
    }
}

void TunePage::hitTest (juce::Point<int> pos)
{
    Hit hit = Hit::none;
    int index = -1;
    // The first match wins, and the loops stop looking once hit is set. index is used only for
    // chips and keyboard notes.
    for (int i = 0; i < 5 && hit == Hit::none; ++i)
        if (modeChips[(size_t) i].contains (pos))
            hit = Hit::modeChip, index = i;

    const std::pair<juce::Rectangle<int>, Hit> boxes[] = {
        { keyDownBox, Hit::keyDown }, { keyUpBox, Hit::keyUp }, { scaleDownBox, Hit::scaleDown },
        { scaleUpBox, Hit::scaleUp }, { tuningDownBox, Hit::tuningDown }, { tuningUpBox, Hit::tuningUp },
        { voiceMainBox, Hit::voiceMain }, { voiceSecondBox, Hit::voiceSecond }, { singerPickerBox, Hit::singerPicker },
    };
    for (const auto& [box, kind] : boxes)
        if (hit == Hit::none && ! box.isEmpty() && box.contains (pos))
            hit = kind;

    if (hit == Hit::none && keyboardArea.contains (pos))
    {
        // Black keys are tested before white ones because they lie on top of them; the other way
        // round, a click on a black key would find the white key beneath.
        for (int pc : blackKeys)
            if (hit == Hit::none && keyBoxes[(size_t) pc].contains (pos))
                hit = Hit::noteKey, index = pc;
        for (int pc : whiteKeys)
            if (hit == Hit::none && keyBoxes[(size_t) pc].contains (pos))
                hit = Hit::noteKey, index = pc;
    }

    // Most pointer movements stay within one control, so leaving here avoids a cursor change and a
    // repaint for each of them.
    if (hit == hoverHit && index == hoverIndex)
        return;
    hoverHit = hit;
    hoverIndex = index;
    setMouseCursor (hit == Hit::none ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaint();
}

void TunePage::mouseMove (const juce::MouseEvent& e) { hitTest (e.getPosition()); }

void TunePage::mouseExit (const juce::MouseEvent&)
{
    hoverHit = Hit::none;
    hoverIndex = -1;
    repaint();
}

void TunePage::mouseDown (const juce::MouseEvent& e)
{
    // Found afresh at the press: there may have been no movement before it, or the strip may have
    // changed its layout under a resting pointer.
    hitTest (e.getPosition());
    switch (hoverHit)
    {
        case Hit::modeChip:
        {
            // The chip's position is not the mode's number: chip 0, "Off", is mode 3. The mode is
            // written before the host is asked to apply that mode's defaults.
            const int mode = chipModes[juce::jlimit (0, 4, hoverIndex)];
            writeParameter (paramid::autotuneMode, (float) mode);
            host->applyTuneModeDefaults (mode);
            repaint();
            break;
        }
        case Hit::keyDown: stepKey (-1); break;
        case Hit::keyUp: stepKey (1); break;
        case Hit::scaleDown: stepScale (-1); break;
        case Hit::scaleUp: stepScale (1); break;
        case Hit::tuningDown: stepTuning (-1); break;
        case Hit::tuningUp: stepTuning (1); break;
        case Hit::noteKey:
        {
            // Flips one note of the mask in effect, whatever the scale is. With C major, 0xAB5, a
            // click on C# gives 0xAB7. Blocking the last allowed note would give 0 and is ignored.
            const unsigned mask = (host->effectiveNoteMask() ^ (1u << hoverIndex)) & 0xfffu;
            if (mask != 0)   // at least one note stays allowed
            {
                host->setCustomNoteMask ((uint16_t) mask);
                repaint();
            }
            break;
        }
        case Hit::voiceMain:
            // These actions belong to the labels in voiceButtonTexts; a change to one switch needs
            // the same change in the other.
            switch (voiceState)
            {
                case VoiceState::idle: startVoiceMeasure (host->activeSingerId()); break;
                case VoiceState::listening: setVoiceState (VoiceState::idle); break;
                case VoiceState::result: saveVoice(); break;
                case VoiceState::nameTaken: storeVoice (conflictSingerId); break;
            }
            break;
        case Hit::voiceSecond:
            if (voiceState == VoiceState::result)
            {
                startVoiceMeasure (measureSingerId);
                repaint();
            }
            else if (voiceState == VoiceState::nameTaken)
            {
                useAnotherName();
            }
            break;
        case Hit::singerPicker: showSingerPicker(); break;
        case Hit::none: break;
    }
}

//==============================================================================
// Timer and measure

void TunePage::timerCallback()
{
    const int size = PagesHost::tuneScopeSize;
    const auto scope = host->tuneScope();
    // The acquire load comes before the frames are read, so frames published by a matching release
    // store up to this index are visible here.
    const int w = scope.write.load (std::memory_order_acquire);
    for (int k = 0; k < size; ++k)
    {
        // Unrolls the ring so that history runs from oldest to newest. The write index points at
        // the slot after the newest frame: with a size of 100 and w = 5, k = 0 reads slot 5 and k
        // = 99 reads slot 4. The second remainder handles negative values.
        const auto& frame = scope.frames[(size_t) (((w - size + k) % size + size) % size)];
        history[(size_t) k] = { frame[0], frame[1], frame[2] };
    }
    latest = history.back();

    // Follow the singer: the view's centre moves 8 % toward the median of the last
    // 160 voiced frames.
    std::array<float, 160> voiced {};
    // Only frames with a pitch are counted, so the view stays where it is during silence.
    size_t count = 0;
    for (int k = size - 160; k < size; ++k)
        if (history[(size_t) k].inputNote > 0.0f)
            voiced[count++] = history[(size_t) k].inputNote;
    if (count > 0)
    {
        const auto middle = voiced.begin() + (std::ptrdiff_t) (count / 2);
        // Only the middle element has to be in place, so a full sort is not needed. With an even
        // count this is the upper of the two middle values.
        std::nth_element (voiced.begin(), middle, voiced.begin() + (std::ptrdiff_t) count);
        // A fixed share per tick gives a smooth glide: from 60 toward a median of 70 the first
        // step goes to 60.8.
        viewCentre += (*middle - viewCentre) * 0.08f;
    }

    // May end the listening state and open the name field, so voiceState can be different after
    // this call.
    if (voiceState == VoiceState::listening)
        evaluateMeasure();
    repaint();
}

void TunePage::evaluateMeasure()
{
    const auto measure = host->voiceMeasure();
    const float T = measure.total;
    // With less than one second of singing the percentiles would mean little, so earlier findings
    // are cleared and only the progress is kept.
    if (T < 1.0f)
    {
        heard = {};
        candidate = {};
        measureDone = measureNarrow = false;
        heardSeconds = T;
        return;
    }

    const auto& bins = measure.histogram;
    // Leaving out the lowest and highest tenth keeps short slips and stray detections out of the
    // comfortable range.
    const float p10 = percentileNote (bins, T, 0.10f), p90 = percentileNote (bins, T, 0.90f);
    heard = { p10, p90 };
    const float span = p90 - p10;
    // Only switches on a hint. The measure goes on, and the hint disappears once the span reaches
    // four semitones.
    measureNarrow = T >= narrowCheckSeconds && span < minimumSpan;

    // Both conditions are needed and there is no time limit: someone who holds one note stays in
    // listening however long it lasts.
    if (T < measureSecondsNeeded || span < minimumSpan)
    {
        candidate = {};
        measureDone = false;
    }
    else
    {
        vr::Range comfort { p10, p90 };
        // A narrow span is widened evenly around its middle to seven semitones: 57 to 62 has its
        // middle at 59.5 and becomes 56 to 63.
        if (span < comfortWidth)
        {
            const float m = (p10 + p90) / 2.0f;
            comfort = { m - comfortWidth / 2.0f, m + comfortWidth / 2.0f };
        }
        const float p2 = percentileNote (bins, T, 0.02f), p98 = percentileNote (bins, T, 0.98f);
        // The reach goes at least three semitones beyond comfort on both sides. With comfort 56 to
        // 63 and percentiles of 55 and 64, it becomes 53 to 66.
        candidate.range = { std::min (p2, comfort.low - 3.0f), std::max (p98, comfort.high + 3.0f) };
        candidate.comfort = comfort;
        measureDone = true;
    }
    heardSeconds = T;

    if (measureDone)
    {
        // Copied to result because candidate is wiped when another measure starts. showResult
        // leaves the listening state, so this branch runs once for each measure.
        result = candidate;
        showResult();
    }
}

void TunePage::showResult()
{
    // The measure is released first, so nothing more is counted. The focus is taken last, because
    // a component has to be visible to receive it.
    releaseMeasure();
    voiceState = VoiceState::result;
    prepareSingerName();
    showNameField (true);
    layoutVoiceStrip();
    repaint();
    nameEditor.grabKeyboardFocus();
}

void TunePage::releaseMeasure()
{
    // A later start (from this page or another) owns the measure now: leave it running.
    const auto measure = host->voiceMeasure();
    // Each start raises the owner count and keeps the new value as its token. If this page holds 4
    // and a later start made the owner 5, the flag is left alone. Token 0 means this page never
    // started one.
    if (measureToken != 0 && measure.owner == measureToken)
        measure.on.store (false);
}

void TunePage::startVoiceMeasure (const juce::String& singerId)
{
    // Assigned before anything else, since the argument may be measureSingerId itself, as when
    // measuring again from a result.
    measureSingerId = singerId;
    conflictSingerId = {};
    measureDone = measureNarrow = false;
    heardSeconds = 0.0f;
    heard = {};
    candidate = {};

    const auto measure = host->voiceMeasure();
    // The local object refers to the host's shared measure, so these writes reach it. Bins and
    // total are emptied before the flag goes up, so the new count starts from zero.
    measure.histogram.fill (0.0f);
    measure.total = 0.0f;
    measure.on.store (true);
    measureToken = ++measure.owner;

    voiceState = VoiceState::listening;
    hideNameField();
    layoutVoiceStrip();
    repaint();
}

void TunePage::setVoiceState (VoiceState state)
{
    // Hides the name field, so this fits only states without one; showResult and saveVoice set
    // result and nameTaken by themselves.
    releaseMeasure();
    voiceState = state;
    hideNameField();
    layoutVoiceStrip();
    repaint();
}

void TunePage::showNameField (bool editable)
{
    // Visible but disabled is the nameTaken case: the disputed name stays readable and cannot be
    // changed until another button is chosen.
    nameEditor.setVisible (true);
    nameEditor.setEnabled (editable);
}

void TunePage::hideNameField()
{
    nameEditor.setVisible (false);
    nameEditor.setEnabled (false);
}

void TunePage::saveVoice()
{
    // The cleaned name is what gets compared and stored. If nothing is left after cleaning, the
    // result stays and the field gets the focus back.
    const auto name = voiceprofiles::cleanName (nameEditor.getText());
    if (name.isEmpty())
    {
        nameEditor.grabKeyboardFocus();
        return;
    }

    // Reloaded so that the name is checked against the profiles as stored now, which may have
    // changed since the page last read them.
    host->reloadVoiceProfiles();
    for (const auto& singer : host->singers().singers)
    {
        if (! singer.name.equalsIgnoreCase (name))
            continue;
        // The same name is no conflict when it belongs to the singer being measured. For a new
        // singer measureSingerId is empty, so any existing singer of that name counts as a
        // conflict.
        if (singer.id != measureSingerId)
        {
            conflictSingerId = singer.id;
            releaseMeasure();
            voiceState = VoiceState::nameTaken;
            showNameField (false);
            layoutVoiceStrip();
            repaint();
            return;
        }
        break;
    }
    storeVoice (measureSingerId);
}

void TunePage::storeVoice (const juce::String& singerId)
{
    // singerId may be a reference to conflictSingerId or measureSingerId. Both can be cleared
    // further down, so it must not be used after the store call.
    const auto name = voiceprofiles::cleanName (nameEditor.getText());
    const auto stored = host->storeSinger (singerId, name, result);
    // Set on failure as well: together with an empty savedName it makes stripTexts show the "not
    // saved" notice for the same five seconds.
    savedAtMs = juce::Time::getMillisecondCounterHiRes();
    releaseMeasure();
    if (stored.isNotEmpty())
    {
        savedName = name;
        conflictSingerId = {};
        voiceState = VoiceState::idle;
        hideNameField();
    }
    else
    {
        // Nothing was written: keep the result so the user can try again.
        savedName = {};
        voiceState = VoiceState::result;
        prepareSingerName();
        showNameField (true);
    }
    layoutVoiceStrip();
    repaint();
}

void TunePage::useAnotherName()
{
    // Goes back to the result state without losing the measured range. The field is filled again
    // with the singer's own name or a suggestion, so the rejected name is gone.
    showResult();
    nameEditor.selectAll();
}

void TunePage::prepareSingerName()
{
    const auto& p = lookAndFeel.getPalette();
    // Font and colours are applied each time the field is prepared, so it takes on the palette in
    // use at that moment.
    nameEditor.setFont (font (13.5f, true));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, p.comboBg);
    nameEditor.setColour (juce::TextEditor::outlineColourId, p.comboBorder);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, p.accentBlue);
    nameEditor.setColour (juce::TextEditor::textColourId, p.textPrimary);
    nameEditor.setColour (juce::TextEditor::highlightColourId, p.accentBlue.withAlpha ((juce::uint8) 0x4c));
    nameEditor.setColour (juce::TextEditor::highlightedTextColourId, p.textPrimary);
    nameEditor.setColour (juce::CaretComponent::caretColourId, p.accentCyan);

    host->reloadVoiceProfiles();
    const auto& singers = host->singers().singers;
    juce::String name;
    const auto found = std::find_if (singers.begin(), singers.end(), [&] (const auto& s) { return s.id == measureSingerId; });
    if (found != singers.end())
    {
        name = found->name;
    }
    else
    {
        // The chosen singer may be gone after the reload. Clearing the id makes the save create a
        // new singer instead of naming one that no longer exists.
        measureSingerId = {};
        // With no singers the suggestion is "Main voice"; with two it is "Singer 3". The number
        // comes from the count alone, and saveVoice still checks for a clash.
        name = singers.empty() ? TRANS ("Main voice")
                               : TRANS ("Singer %n%").replace ("%n%", juce::String ((int) singers.size() + 1));
    }
    // Text set without a change message; the whole text is selected for typing over.
    nameEditor.setText (name, false);
    nameEditor.selectAll();
}

void TunePage::showSingerPicker()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    const auto& store = host->singers();
    // Item ids start at 1 because the menu reports 0 when it is dismissed. chooseSinger subtracts
    // 1 to get back to the position in the list.
    int k = 1;
    for (const auto& singer : store.singers)
    {
        auto text = singer.name;
        if (singer.id == store.main)
            text << "  (" << TRANS ("main voice") << ")";
        menu.addItem (k++, text, true, singer.id == measureSingerId);
    }
    if (! store.singers.empty())
        menu.addSeparator();
    menu.addItem (newSingerItem, TRANS ("New singer"), true, measureSingerId.isEmpty());

    // The menu is asynchronous and the page may be deleted while it is open; the safe pointer then
    // turns null and the choice is dropped.
    juce::Component::SafePointer<TunePage> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameEditor).withMinimumWidth (nameEditor.getWidth() + 38),
                        [self] (int id)
                        {
                            if (self != nullptr && id != 0)
                                self->chooseSinger (id);
                        });
}

void TunePage::chooseSinger (int menuId)
{
    const auto& singers = host->singers().singers;
    // An empty id stands for a new singer. An id outside the list changes nothing, so the previous
    // choice stays.
    if (menuId == newSingerItem)
        measureSingerId = {};
    else if (menuId >= 1 && menuId <= (int) singers.size())
        measureSingerId = singers[(size_t) menuId - 1].id;
    prepareSingerName();
    nameEditor.grabKeyboardFocus();
    repaint();
}

void TunePage::voiceButtonTexts (juce::String& main, juce::String& second) const
{
    // An empty second text means there is no second button, and layoutVoiceStrip then leaves its
    // box empty.
    second = {};
    switch (voiceState)
    {
        case VoiceState::idle:
            main = host->activeSingerId().isNotEmpty() ? TRANS ("Measure again") : TRANS ("Measure");
            break;
        case VoiceState::listening: main = TRANS ("Cancel"); break;
        case VoiceState::result:
            main = TRANS ("Save voice");
            second = TRANS ("Measure again");
            break;
        case VoiceState::nameTaken:
            main = TRANS ("Overwrite");
            second = TRANS ("Use another name");
            break;
    }
}

TunePage::StripTexts TunePage::stripTexts() const
{
    const auto& p = lookAndFeel.getPalette();
    StripTexts t;
    t.detailColour = p.textSecondary;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // savedAtMs of 0 means nothing has been saved yet. The timer repaints the page, so the notice
    // goes away by itself after five seconds.
    const bool recentSave = savedAtMs > 0.0 && now - savedAtMs < savedNoticeMs;

    switch (voiceState)
    {
        case VoiceState::idle:
        {
            const auto activeId = host->activeSingerId();
            const auto& singers = host->singers().singers;
            const auto found = std::find_if (singers.begin(), singers.end(), [&] (const auto& s) { return s.id == activeId; });
            if (activeId.isNotEmpty() && found != singers.end())
            {
                t.title = TRANS ("Voice range") + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + found->name;
                t.detail = TRANS ("Comfortable %1 - reach %2")
                               .replace ("%1", voiceprofiles::rangeText (found->comfort))
                               .replace ("%2", voiceprofiles::rangeText (found->range));
            }
            else
            {
                t.title = TRANS ("Voice range");
                t.detail = TRANS ("Sing a few lines of any song and Zorva suggests the beat key that suits you");
            }
            // Replaces the normal detail after a successful save. A failed save empties savedName
            // and is reported in the result state instead.
            if (savedName.isNotEmpty() && recentSave)
            {
                t.detail = TRANS ("Saved for %1. The Transpose box now suggests a key for them.").replace ("%1", savedName);
                t.detailColour = p.accentGreen;
            }
            break;
        }
        case VoiceState::listening:
            t.title = TRANS ("Listening - sing a few lines, any song you know");
            // The order is the priority: a muted mic explains any missing sound, then comes the
            // hint about a narrow melody, then the range heard so far.
            if (host->micMuted())
                t.detail = TRANS ("Your mic is muted: turn it on to be heard"), t.detailColour = p.accentAmber;
            else if (measureNarrow)
                t.detail = TRANS ("Sing a melody that goes up and down, not one held note"), t.detailColour = p.accentAmber;
            else if (heard.high > heard.low)
                t.detail = TRANS ("Heard so far: %1").replace ("%1", voiceprofiles::rangeText (heard));
            else
                t.detail = TRANS ("Pauses are fine: only the notes you sing count");
            break;
        case VoiceState::result:
            t.title = TRANS ("Your range: %1").replace ("%1", voiceprofiles::rangeText (result.range));
            if (recentSave && savedName.isEmpty())
                t.detail = TRANS ("Voice range not saved");
            else
                t.detail = TRANS ("Comfortable %1 - save it under a name").replace ("%1", voiceprofiles::rangeText (result.comfort));
            break;
        case VoiceState::nameTaken:
        {
            const auto& singers = host->singers().singers;
            const auto found = std::find_if (singers.begin(), singers.end(), [&] (const auto& s) { return s.id == conflictSingerId; });
            // If the conflicting singer can no longer be found, the title falls back to the typed
            // name.
            const auto name = found != singers.end() ? found->name : nameEditor.getText();
            t.title = TRANS ("\"%1\" already exists").replace ("%1", name);
            t.detail = TRANS ("Overwrite their saved range with the one you just sang?");
            t.detailColour = p.accentAmber;
            break;
        }
    }
    return t;
}

//==============================================================================
// Painting

void TunePage::paint (juce::Graphics& g)
{
    paintModeChips (g);
    paintLiveNote (g);
    paintPitchView (g);
    paintVoiceStrip (g);
    paintSelectors (g);
    paintKeyboard (g);
    paintKnobTexts (g);
}

void TunePage::paintModeChips (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const int mode = intValue (paramid::autotuneMode);
    g.setFont (font (12.5f, true));
    for (int i = 0; i < 5; ++i)
    {
        const auto chip = modeChips[(size_t) i];
        const bool selected = chipModes[i] == mode;
        const bool hovered = hoverHit == Hit::modeChip && hoverIndex == i;
        g.setColour (selected ? p.accentBlue : hovered ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (chip.toFloat(), 8.0f);
        g.setColour (selected ? p.accentBlue : hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (chip.toFloat().reduced (0.5f), 8.0f, 1.0f);
        g.setColour (selected ? p.onAccent : p.textPrimary);
        g.drawFittedText (TRANS (chipTexts[i]), chip.reduced (4, 0), juce::Justification::centred, 1, 1.0f);
    }
}

void TunePage::paintLiveNote (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto box = liveBox;
    // A note of zero or below means no pitch was found; the meter is then replaced by the prompt.
    if (latest.inputNote <= 0.0f)
    {
        g.setColour (p.textMuted);
        g.setFont (font (13.0f));
        g.drawText (TRANS ("Sing to see your pitch"), box, juce::Justification::centredRight, true);
        return;
    }

    // The tuning offset in semitones: 25 cents is 0.25. Notes are compared with a grid shifted by
    // this much, not with the plain A4 = 440 Hz grid.
    const float o = juce::jlimit (-0.5f, 0.5f, rawValue (paramid::tuningOffset) / 100.0f);
    const bool hasTarget = latest.targetNote > 0.0f;
    const float shown = hasTarget ? latest.targetNote : latest.inputNote;
    // The offset is removed before rounding: with an offset of 0.25, a target of 69.25 gives 69,
    // the note's own number.
    const int n = roundHalfAway (shown - o);
    const int A = std::min (box.getWidth(), 78);
    const int B = std::min (box.getWidth() - A, 96);
    g.setColour (p.textPrimary);
    g.setFont (font (28.0f, true));
    g.drawText (noteName (n), box.getX(), box.getY(), A, box.getHeight(), juce::Justification::centredLeft, true);

    const float ref = (float) n + o;
    // Distance in cents from the shifted note: an input of 69.40 against 69.25 is +15 c, which is
    // shown in amber. The colour uses the rounded figure, so it agrees with the number printed.
    const float vc = (latest.inputNote - ref) * 100.0f;
    const float oc = (latest.outputNote - ref) * 100.0f;
    const float magnitude = std::abs ((float) roundHalfAway (vc));
    const int upper = std::min (box.getHeight(), 23);
    g.setFont (font (12.0f, true));
    g.setColour (magnitude <= 10.0f ? p.accentGreen : magnitude <= 25.0f ? p.accentAmber : p.accentRed);
    g.drawText (TRANS ("Voice") + " " + centsText (vc), box.getX() + A, box.getY(), B, upper, juce::Justification::bottomLeft, true);
    g.setColour (hasTarget ? p.accentCyan : p.textMuted);
    g.drawText (TRANS ("Out") + " " + centsText (oc), box.getX() + A, box.getY() + upper, B, box.getHeight() - upper,
                juce::Justification::topLeft, true);

    const float left = (float) (box.getX() + A + B + 4), right = (float) (box.getRight() - 4);
    // In a narrow box the note name and the readings take all the room, and the meter is left out.
    if (right <= left)
        return;
    const float width = right - left;
    const juce::Rectangle<float> track (left, box.toFloat().getCentreY() - 9.0f, width, 18.0f);
    g.setColour (p.meterOff);
    g.fillRoundedRectangle (track, 9.0f);
    g.setColour (p.accentGreen.withAlpha ((juce::uint8) 0x40));
    // The track covers 100 cents, so a fifth of it marks 10 cents either side, the same limit at
    // which the reading turns green.
    g.fillRoundedRectangle (track.withSizeKeepingCentre (width * 0.2f, track.getHeight()), 4.0f);
    g.setColour (p.textMuted);
    g.fillRect (juce::Rectangle<float> (track.getCentreX() - 0.5f, track.getY() - 3.0f, 1.0f, 24.0f));
    // 0 cents falls in the middle, -50 on the left end and +50 on the right end; readings beyond
    // that stay at the ends.
    auto xAt = [&] (float cents) { return left + (juce::jlimit (-50.0f, 50.0f, cents) / 100.0f + 0.5f) * width; };
    g.setColour (p.textSecondary.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle ({ xAt (vc) - 1.5f, track.getY() - 4.0f, 3.0f, 26.0f }, 1.5f);
    if (hasTarget)
    {
        g.setColour (p.accentCyan);
        g.fillRoundedRectangle ({ xAt (oc) - 2.0f, track.getY() - 4.0f, 4.0f, 26.0f }, 2.0f);
    }
}

void TunePage::paintPitchView (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto view = pitchView.toFloat();
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (view, 10.0f);
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (view.reduced (0.5f), 10.0f, 1.0f);

    const float x = view.getX(), y = view.getY(), w = view.getWidth(), h = view.getHeight();
    const float L = std::min (w, 46.0f);
    const juce::Rectangle<float> plot (x + L + 6.0f, y + 8.0f, std::max (0.0f, w - L - 12.0f), std::max (0.0f, h - 16.0f));
    // The view always shows 14 semitones, seven on each side of the gliding centre. yOf places
    // higher notes nearer the top.
    const float lo = viewCentre - 7.0f, hi = viewCentre + 7.0f;
    auto yOf = [&] (float note) { return plot.getBottom() - (note - lo) / 14.0f * plot.getHeight(); };
    const float o = juce::jlimit (-0.5f, 0.5f, rawValue (paramid::tuningOffset) / 100.0f);
    const unsigned mask = host->effectiveNoteMask();
    const float semitone = plot.getHeight() / 14.0f;

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Rows are drawn past both ends of the window and traces may leave it, so drawing is
        // limited to the card. The saved state ends with this block, and the legend is drawn
        // without the clip.
        g.reduceClipRegion (pitchView);

        for (int j = (int) std::floor (lo) - 1; j <= (int) std::ceil (hi) + 1; ++j)
        {
            // The second remainder keeps the result in 0 to 11 for negative notes too: -1 gives
            // 11.
            const int pc = ((j % 12) + 12) % 12;
            const bool allowed = ((mask >> pc) & 1u) != 0;
            const float pos = yOf ((float) j + o);
            if (allowed)
            {
                g.setColour (p.accentBlue.withAlpha ((juce::uint8) (p.dark ? 0x1a : 0x0f)));
                g.fillRect (juce::Rectangle<float> (plot.getX(), pos - semitone / 2.0f, plot.getWidth(), semitone));
            }
            g.setColour (p.cardBorder.withAlpha ((juce::uint8) (allowed ? 0xe6 : 0x73)));
            g.fillRect (juce::Rectangle<float> (plot.getX(), pos - 0.5f, plot.getWidth(), 1.0f));
            // Labels too near the top or bottom edge are skipped, as they would be cut off. C is
            // labelled even when blocked, to keep the octaves readable.
            if (pos > plot.getY() + 4.0f && pos < plot.getBottom() - 4.0f && (allowed || pc == 0))
            {
                g.setColour (allowed ? p.textSecondary : p.textMuted);
                g.setFont (font (10.5f, pc == 0));
                g.drawText (noteName (j), juce::Rectangle<float> (x + 6.0f, pos - 7.0f, L - 8.0f, 14.0f), juce::Justification::centredLeft, true);
            }
        }

        // The zone band of the current state.
        vr::Range band;
        // A band that stays empty, with high not above low, is not drawn. This happens early in
        // listening or when no singer is active.
        juce::String bandLabel;
        if (voiceState == VoiceState::listening)
        {
            if (heard.high > heard.low)
                band = heard, bandLabel = TRANS ("Sung so far");
        }
        else if (voiceState == VoiceState::result || voiceState == VoiceState::nameTaken)
        {
            band = result.comfort, bandLabel = TRANS ("Comfortable zone");
        }
        else
        {
            const auto activeId = host->activeSingerId();
            for (const auto& singer : host->singers().singers)
                if (activeId.isNotEmpty() && singer.id == activeId)
                    band = singer.comfort, bandLabel = TRANS ("%1's comfortable zone").replace ("%1", singer.name);
        }
        if (band.high > band.low)
        {
            // Half a semitone is added at each end so that the band covers the full rows of its
            // lowest and highest notes.
            const float top = juce::jlimit (plot.getY(), plot.getBottom(), yOf (band.high + 0.5f));
            const float bottom = juce::jlimit (plot.getY(), plot.getBottom(), yOf (band.low - 0.5f));
            if (bottom > top)
            {
                g.setColour (p.accentGreen.withAlpha ((juce::uint8) (p.dark ? 0x12 : 0x0f)));
                g.fillRect (juce::Rectangle<float> (plot.getX(), top, plot.getWidth(), bottom - top));
                g.setColour (p.accentGreen.withAlpha ((juce::uint8) 0x73));
                // An edge line is drawn only where the band really ends inside the plot. When it
                // was cut off at the border, a line there would show a false limit.
                if (top > plot.getY() + 0.5f)
                    g.fillRect (juce::Rectangle<float> (plot.getX(), top - 0.5f, plot.getWidth(), 1.0f));
                if (bottom < plot.getBottom())
                    g.fillRect (juce::Rectangle<float> (plot.getX(), bottom - 0.5f, plot.getWidth(), 1.0f));
                // Keeps the label below the legend, which uses the top 18 pixels, and above the
                // bottom edge even when the band starts very low.
                const float labelY = std::min (std::max (plot.getY() + 18.0f, top + 2.0f), plot.getBottom() - 16.0f);
                g.setColour (p.accentGreen.withAlpha ((juce::uint8) 0xd9));
                g.setFont (font (10.0f, true));
                g.drawText (bandLabel, juce::Rectangle<float> (plot.getX() + 8.0f, labelY, 240.0f, 14.0f), juce::Justification::centredLeft, true);
            }
        }

        // The three traces; silences leave gaps.
        const size_t count = history.size();
        const float step = count > 1 ? plot.getWidth() / (float) (count - 1) : 0.0f;
        // Takes a pointer to the Sample field to draw, so one routine serves all three traces. A
        // value of zero or less ends the run, and the next voiced sample starts a new line instead
        // of bridging the silence.
        auto stroke = [&] (float Sample::*field, float thickness, juce::Colour colour)
        {
            juce::Path path;
            bool inRun = false;
            for (size_t i = 0; i < count; ++i)
            {
                const float v = history[i].*field;
                if (v <= 0.0f)
                {
                    inRun = false;
                    continue;
                }
                const juce::Point<float> pt (plot.getX() + (float) i * step, yOf (v));
                if (inRun)
                    path.lineTo (pt);
                else
                    path.startNewSubPath (pt);
                inRun = true;
            }
            g.setColour (colour);
            g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        };
        // Drawn from back to front: the wide target line lies beneath, the corrected voice on top.
        stroke (&Sample::targetNote, 6.0f, p.accentGreen.withAlpha ((juce::uint8) 0x59));
        stroke (&Sample::inputNote, 1.6f, p.textMuted.withAlpha ((juce::uint8) 0xd9));
        stroke (&Sample::outputNote, 2.4f, p.accentCyan);
    }

    // Legend.
    const std::pair<const char*, juce::Colour> legend[] = {
        { "Your voice", p.textMuted }, { "Corrected", p.accentCyan }, { "Target note", p.accentGreen.withAlpha ((juce::uint8) 0x99) },
    };
    // Three entries of 96 pixels make 288, which leaves 2 pixels to the plot's right edge.
    float lx = plot.getRight() - 290.0f;
    const float ly = plot.getY() + 2.0f;
    g.setFont (font (10.5f));
    for (const auto& [label, colour] : legend)
    {
        g.setColour (colour);
        g.fillRoundedRectangle ({ lx, ly + 6.5f, 14.0f, 3.0f }, 1.5f);
        g.setColour (p.textSecondary);
        g.drawText (TRANS (label), juce::Rectangle<float> (lx + 18.0f, ly, 96.0f - 18.0f, 16.0f), juce::Justification::centredLeft, true);
        lx += 96.0f;
    }
}

void TunePage::paintVoiceStrip (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto strip = voiceStrip;
    const bool listening = voiceState == VoiceState::listening;
    g.setColour (listening ? p.cardBgTop.interpolatedWith (p.accentGreen, p.dark ? 0.07f : 0.04f) : p.cardBgTop);
    g.fillRoundedRectangle (strip.toFloat(), 10.0f);
    g.setColour (listening ? p.accentGreen.withAlpha ((juce::uint8) 0x8c) : p.cardBorder);
    g.drawRoundedRectangle (strip.toFloat().reduced (0.5f), 10.0f, 1.0f);

    // Swings between 0 and 1 about once a second (2 pi / 0.006 is roughly 1047 ms). The timer's
    // repaints keep it moving.
    const float pulse = listening ? 0.5f + 0.5f * (float) std::sin (0.006 * (double) juce::Time::getMillisecondCounter()) : 0.0f;
    const juce::Point<float> centre ((float) strip.getX() + 27.0f, (float) strip.getY() + (float) strip.getHeight() / 2.0f);
    const float diameter = 30.0f + 4.0f * pulse;
    g.setColour (p.accentGreen.withAlpha (0.14f + 0.12f * pulse));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
    StudioIcons::draw (g, StudioIcons::audioLines, juce::Rectangle<float> (15.0f, 15.0f).withCentre (centre), p.accentGreen, 1.9f);

    // Finds the leftmost control, where the text must end. The name field lies left of the buttons
    // and the picker whenever it is visible, so it is asked first.
    int controlsLeft = voiceMainBox.getX();
    if (nameEditor.isVisible())
        controlsLeft = nameEditor.getX();
    else if (! voiceSecondBox.isEmpty())
        controlsLeft = voiceSecondBox.getX();
    const int textX = strip.getX() + 54;
    const int textW = std::max (0, controlsLeft - 12 - textX);
    const auto texts = stripTexts();
    const int half = (strip.getHeight() - 16) / 2;
    g.setColour (p.textPrimary);
    g.setFont (font (13.0f, true));
    g.drawFittedText (texts.title, { textX, strip.getY() + 8, textW, half }, juce::Justification::centredLeft, 1, 1.0f);
    g.setColour (texts.detailColour);
    // A detail in any colour but the normal one is a notice or a warning and is set in bold.
    g.setFont (font (11.5f, texts.detailColour != p.textSecondary));
    g.drawFittedText (texts.detail, { textX, strip.getY() + 8 + half, textW, strip.getHeight() - 16 - half },
                      juce::Justification::centredLeft, 1, 1.0f);

    if (listening)
    {
        const juce::Rectangle<float> track ((float) textX, (float) strip.getBottom() - 8.0f, (float) std::max (0, textW - 24), 3.0f);
        g.setColour (p.knobTrack);
        g.fillRoundedRectangle (track, 1.5f);
        // Half full at 6 of the 12 seconds. It can be full while listening goes on, because the
        // span has to be wide enough too.
        const float filled = track.getWidth() * juce::jlimit (0.0f, 1.0f, heardSeconds / measureSecondsNeeded);
        if (filled > 0.0f)
        {
            // The gradient spans the whole track, not the filled part, so the colours stay in
            // place as the bar grows.
            g.setGradientFill (juce::ColourGradient (p.accentGreen, track.getX(), 0.0f, p.accentCyan, track.getRight(), 0.0f, false));
            g.fillRoundedRectangle (track.withWidth (filled), 1.5f);
        }
    }

    juce::String mainText, secondText;
    voiceButtonTexts (mainText, secondText);
    // The main button is highlighted when it is the natural next step: saving, overwriting or a
    // first measure. Measuring again and cancelling stay plain.
    const bool accent = voiceState == VoiceState::result || voiceState == VoiceState::nameTaken
                        || (voiceState == VoiceState::idle && host->activeSingerId().isEmpty());
    drawStripButton (g, voiceMainBox, mainText, accent, hoverHit == Hit::voiceMain);
    if (! voiceSecondBox.isEmpty())
        drawStripButton (g, voiceSecondBox, secondText, false, hoverHit == Hit::voiceSecond);

    if (! singerPickerBox.isEmpty())
    {
        const bool hovered = hoverHit == Hit::singerPicker;
        const auto box = singerPickerBox.toFloat();
        g.setColour (hovered ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 7.0f, 1.0f);
        StudioIcons::draw (g, (StudioIcons::Id) 102, juce::Rectangle<float> (14.0f, 14.0f).withCentre (box.getCentre()), p.textSecondary, 1.8f);
    }
}

void TunePage::drawStripButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, bool accent, bool hovered)
{
    if (area.isEmpty())
        return;
    const auto& p = lookAndFeel.getPalette();
    const auto box = area.toFloat();
    // Half the height makes fully round ends at whatever height the strip gives the button.
    const float radius = box.getHeight() / 2.0f;
    if (accent)
    {
        const float alpha = hovered ? 0.9f : 1.0f;
        g.setGradientFill (juce::ColourGradient (p.accentBlue.withMultipliedAlpha (alpha), box.getTopLeft(),
                                                 p.accentCyan.withMultipliedAlpha (alpha), box.getBottomRight(), false));
        g.fillRoundedRectangle (box, radius);
        g.setColour (p.onAccent);
    }
    else
    {
        g.setColour (hovered ? p.cardBgBottom : p.comboBg);
        g.fillRoundedRectangle (box, radius);
        g.setColour (hovered ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), radius, 1.0f);
        g.setColour (p.textPrimary);
    }
    g.setFont (font (12.5f, true));
    g.drawFittedText (text, area.reduced (10, 0), juce::Justification::centred, 1, 1.0f);
}

void TunePage::paintSelectors (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    // Indexed by the scale parameter's value, so the order must not change.
    static const char* const scaleNames[] = { "Major", "Minor", "Chromatic", "Major Pentatonic", "Minor Pentatonic", "Custom", "Harmonic Minor" };

    auto row = [&] (juce::Rectangle<int> r, const juce::String& label, const juce::String& value, juce::Rectangle<int> down,
                    juce::Rectangle<int> up, Hit downHit, Hit upHit)
    {
        drawComboBox (g, r, p);
        g.setColour (p.textSecondary);
        g.setFont (font (11.5f));
        g.drawText (label, r.getX() + 12, r.getY(), 70, r.getHeight(), juce::Justification::centredLeft, true);
        // The width left between the label column and the down arrow: 228 - 4 - 84 = 140 pixels in
        // the key row. Without room the value is left out.
        const int valueW = down.getX() - 4 - (r.getX() + 84);
        if (valueW > 0)
        {
            g.setColour (p.textPrimary);
            g.setFont (font (13.0f, true));
            g.drawFittedText (value, { r.getX() + 84, r.getY(), valueW, r.getHeight() }, juce::Justification::centredLeft, 1, 1.0f);
        }
        drawArrow (g, down, false, hoverHit == downHit, p);
        drawArrow (g, up, true, hoverHit == upHit, p);
    };

    // The limit keeps the index inside the table. A missing scale parameter reads as 2, Chromatic.
    const int scale = juce::jlimit (0, 6, intValue (paramid::scale, 2));
    row (keyRow, TRANS ("Key"), pitchNames[juce::jlimit (0, 11, intValue (paramid::key))], keyDownBox, keyUpBox,
         Hit::keyDown, Hit::keyUp);
    row (scaleRow, TRANS ("Scale"), scale == customScale ? TRANS ("Custom") : juce::String (scaleNames[scale]), scaleDownBox,
         scaleUpBox, Hit::scaleDown, Hit::scaleUp);

    // Tuning reference.
    const auto box = tuningBox;
    drawComboBox (g, box, p);
    g.setColour (p.textSecondary);
    g.setFont (font (11.0f));
    g.drawFittedText (rawValue (paramid::aiKey) > 0.5f ? TRANS ("Tuning (AI)") : TRANS ("Tuning"),
                      { box.getX() + 8, box.getY(), box.getWidth() - 16, 26 }, juce::Justification::centred, 2, 1.0f);

    // The rounded offset feeds both the cents and the A4 line, so the two always agree.
    const int c = roundHalfAway (rawValue (paramid::tuningOffset));
    g.setColour (c != 0 ? p.textPrimary : p.textSecondary);
    g.setFont (font (14.0f, true));
    g.drawText (tuningText (c),
                juce::Rectangle<int>::leftTopRightBottom (tuningDownBox.getRight(), tuningDownBox.getY(), tuningUpBox.getX(), tuningUpBox.getBottom()),
                juce::Justification::centred, true);
    drawArrow (g, tuningDownBox, false, hoverHit == Hit::tuningDown, p);
    drawArrow (g, tuningUpBox, true, hoverHit == Hit::tuningUp, p);

    g.setColour (p.textMuted);
    g.setFont (font (10.5f));
    const int arrowsBottom = tuningDownBox.getBottom();
    g.drawFittedText (referenceText (c),
                      { box.getX() + 4, arrowsBottom + 2, box.getWidth() - 8, box.getBottom() - arrowsBottom - 4 },
                      juce::Justification::centred, 2, 1.0f);
}

void TunePage::paintKeyboard (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.textMuted);
    g.setFont (font (11.0f));
    // The hint sits in the gap between the voice strip and the keyboard, 22 pixels high with the
    // layout in resized.
    g.drawFittedText (TRANS ("Click a key on the keyboard to allow or block that note"),
                      { keyboardArea.getX(), voiceStrip.getBottom() + 2, keyboardArea.getWidth(), keyboardArea.getY() - voiceStrip.getBottom() - 4 },
                      juce::Justification::centredRight, 1, 1.0f);

    const float o = juce::jlimit (-0.5f, 0.5f, rawValue (paramid::tuningOffset) / 100.0f);
    // Removes the tuning offset, rounds and reduces to one of twelve notes: 69.25 with an offset
    // of 0.25 gives 9, A. Without a pitch it gives -1, which matches no key.
    auto keyOf = [o] (float note) { return note > 0.0f ? ((roundHalfAway (note - o) % 12) + 12) % 12 : -1; };
    const int sung = keyOf (latest.inputNote), target = keyOf (latest.targetNote);
    const unsigned mask = host->effectiveNoteMask();

    auto drawKey = [&] (int pc, bool white)
    {
        const auto key = keyBoxes[(size_t) pc].toFloat();
        const bool allowed = ((mask >> pc) & 1u) != 0;
        const float radius = white ? 6.0f : 4.0f;
        auto fill = white ? (allowed ? p.keyWhiteOn : p.keyWhite) : (allowed ? p.accentBlue : p.keyBlack);
        if (hoverHit == Hit::noteKey && hoverIndex == pc)
            fill = brightened (fill);
        g.setColour (fill);
        g.fillRoundedRectangle (key, radius);
        g.setColour (p.cardBorder);
        g.drawRoundedRectangle (key.reduced (0.5f), radius, 1.0f);
        if (pc == sung)
        {
            g.setColour (p.accentCyan);
            g.drawRoundedRectangle (key.reduced (1.5f), radius, 2.2f);
        }
        // The dot shows the target and the cyan outline the sung note, so both can appear on one
        // key. It sits higher on white keys to stay clear of the letter.
        if (pc == target)
        {
            g.setColour (p.accentGreen);
            g.fillEllipse (key.getCentreX() - 3.5f, key.getBottom() - (white ? 26.0f : 11.0f), 7.0f, 7.0f);
        }
        if (white)
        {
            g.setColour (allowed ? p.accentBlue : p.textMuted);
            g.setFont (font (11.0f, allowed));
            const float labelH = std::min (key.getHeight(), 18.0f);
            g.drawText (pitchNames[pc], key.withTrimmedTop (key.getHeight() - labelH), juce::Justification::centred, true);
        }
    };
    // White keys first, as the black ones overlap them; hitTest goes the other way so that the key
    // on top is also the one clicked.
    for (int pc : whiteKeys)
        drawKey (pc, true);
    for (int pc : blackKeys)
        drawKey (pc, false);
}

void TunePage::paintKnobTexts (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto cell = knobCells[i];
        const auto& knob = knobs[i];
        // Read from the slider, so the text follows a drag directly and also works for a knob
        // without an attachment.
        const double v = knob.slider.getValue();
        juce::String value;
        // Compared as strings, because comparing the two ids directly could compare addresses.
        // Below 0.5 the time would round to "0 ms", so "Instant" is shown instead.
        if (juce::String (knob.paramId) == paramid::retuneSpeed)
            value = v < 0.5 ? TRANS ("Instant") : juce::String (juce::roundToInt (v)) + " ms";
        else
            value = juce::String (juce::roundToInt (v)) + "%";
        g.setColour (p.textPrimary);
        g.setFont (font (13.0f, true));
        g.drawText (value, cell.getX(), cell.getY() + 84, cell.getWidth(), 18, juce::Justification::centred, true);
        g.setColour (p.textSecondary);
        g.setFont (font (11.5f));
        g.drawFittedText (TRANS (knob.label), { cell.getX() + 4, cell.getY() + 104, cell.getWidth() - 8, 16 }, juce::Justification::centred, 1, 1.0f);
    }
}
