/*
 * Paints a strip of six quick tiles below a Sing/Talk switch and turns mouse input on them into
 * changes of state. Toggles, talk mode and shortcuts live in QuickActions and parameter values in
 * the host; the panel itself holds mainly hover, layout and meter data. Mouse positions become a
 * Target through hitTest, which relies on the same tileBounds and switchArea as painting. A timer
 * moves the meters and repaints when a digest of the drawn state changes, and broadcasts from
 * QuickActions repaint too. Menu picks return as numeric ids, so the choice builders and the apply
 * methods must agree on them.
 */
#include "pads/QuickControlsPanel.h"
#include "dsp/ParameterTable.h"
#include "pads/PadsUi.h"
#include "pads/ShortcutCapture.h"
#include "pads/PadsHost.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <cmath>

namespace
{
using Toggle = QuickActions::Toggle;
// Toggle values double as indices into target, level, peak, peakHold and peakFall, so the order of
// the enum matters, while the order on screen comes from placeOf alone.
constexpr int numTiles = QuickActions::numToggles;
// The top edge of the tiles. paintTile and hitTest also use literal y values that assume 28, such
// as 32 for the options button, 35 for the name and 51 for the value text; moving the tiles means
// changing those as well.
constexpr int tileTop = 28;

// Left-to-right place of each toggle (Echo sits before Harmony).
constexpr int placeOf[numTiles] = { 0, 1, 2, 3, 5, 4 };

// NaN is caught first because comparisons with it are false, so it could pass through jlimit and
// then stay in the smoothed meter values for good.
float clamp01 (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v); }
// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundAway (float v) { return (int) std::lround (v); }
juce::String percent (float v) { return juce::String (roundAway (v)) + "%"; }

juce::Colour categoryColour (const StudioThemePalette& p, Toggle t)
{
    switch (t)
    {
        case Toggle::Music:   return p.catMusic;
        case Toggle::Mic:     return p.catVoice;
        case Toggle::Tune:    return p.catTune;
        case Toggle::Reverb:  return p.catSpace;
        case Toggle::Harmony: return p.catHarmony;
        case Toggle::Echo:    return p.catEcho;
    }
    // Reached only when an int outside the six enumerators was cast to Toggle. With no default
    // label in the switch, compilers can still warn when a new enumerator is not handled.
    return p.catMusic;
}

StudioIcons::Id toggleIcon (Toggle t, bool on)
{
    switch (t)
    {
        case Toggle::Music:   return StudioIcons::music;
        // Mic is the one toggle whose icon depends on its state; the others show off through
        // colour alone.
        case Toggle::Mic:     return on ? StudioIcons::mic : StudioIcons::micOff;
        case Toggle::Tune:    return StudioIcons::wand;
        case Toggle::Reverb:  return StudioIcons::waves;
        case Toggle::Harmony: return StudioIcons::layers;
        case Toggle::Echo:    return (StudioIcons::Id) 88;
    }
    return StudioIcons::music;
}

juce::Colour towardWhite (juce::Colour c, float amount) { return c.interpolatedWith (juce::Colours::white, amount); }

// The preset nearest to the value; a tie goes to the earlier (lower) preset.
int nearestPreset (float value, std::initializer_list<float> presets)
{
    int best = 0, i = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (float preset : presets)
    {
        const float d = std::abs (value - preset);
        // The strict comparison is what lets the earlier preset win a tie. A value of 40 against
        // 30, 50 and 75 has distances 10, 10 and 35, so index 0 stays. A value of 63 has distances
        // 33, 13 and 12 and gives index 2.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
        ++i;
    }
    return best;
}

using padsui::option;

// Ids 1 and 2 are reserved for the shortcut in both the tile menus and the talk menu, so no other
// option there may use them. An empty KeyPress has key code 0, which is how an unbound shortcut is
// recognised.
StudioModal::Section shortcutSection (const juce::KeyPress& key)
{
    const bool has = key.getKeyCode() != 0;
    return { TRANS ("Shortcut"),
             { option (1, TRANS ("Set shortcut..."), padsui::keyOrNone (key)),
               option (2, TRANS ("Remove shortcut"), {}, false, has) } };
}
}

//==============================================================================
QuickControlsPanel::QuickControlsPanel (std::unique_ptr<PadsHost> h, ModernLookAndFeel& laf, StudioModal& d)
    : host (std::move (h)), actions (host->quickActions()), lookAndFeel (laf), dialog (d)
{
    // The initialiser list reads quickActions() through the member host, since the argument h has
    // already been moved from. Members are initialised in the order of their declaration, so host
    // has to stay declared before actions.
    actions.addChangeListener (this);
    startTimerHz (30);
}

QuickControlsPanel::~QuickControlsPanel()
{
    // Both sources of callbacks are cut off here, while host and the QuickActions reached through
    // it still exist; members are destroyed only after this body has run.
    stopTimer();
    actions.removeChangeListener (this);
}

void QuickControlsPanel::setKnobDrawerOpen (bool open)
{
    // Setting the same state again does nothing, so onStateChanged runs only on a real change and
    // may call back in here without looping. The new value is stored before the callback, which
    // can therefore read it.
    if (open == knobDrawerOpen)
        return;
    knobDrawerOpen = open;
    if (onStateChanged)
        onStateChanged();
    repaint();
}

float QuickControlsPanel::param (const char* id) const
{
    // Music and Mic have no on/off parameter, so a null id is an expected input and reads as 0, as
    // does an id the host does not know. The result is in the parameter's plain units, not in
    // 0..1.
    if (id == nullptr)
        return 0.0f;
    auto* v = host->parameters().getRawParameterValue (id);
    return v != nullptr ? v->load() : 0.0f;
}

void QuickControlsPanel::setParam (const char* id, float value)
{
    // Takes a plain value, while setValueNotifyingHost expects a normalised one, hence the
    // conversion: on a linear range of 0 to 100, 50 is sent as 0.5. An unknown id changes nothing.
    if (auto* p = host->parameters().getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

//==============================================================================
void QuickControlsPanel::resized()
{
    const int W = getWidth();
    stripArea = { 0, 10, W, 72 };
    toggleRowX = stripArea.getX();
    // The 56 pixels are two outer margins of 8 and five gaps of 8. With W = 600 a tile is 544 / 6
    // = 90 wide, and the 4 pixels lost to integer division go to the last tile in tileBounds.
    tileWidth = (W - 56) / 6;
    tileHeight = 46;
    // Both halves get the width of the wider label, so the switch stays symmetric in every
    // language. With a widest label of 24 pixels, m is 2 * 24 + 84 = 132.
    const int m = 2 * juce::jmax (ModernLookAndFeel::textWidth (TRANS ("Sing"), 11.5f, true),
                                  ModernLookAndFeel::textWidth (TRANS ("Talk"), 11.5f, true)) + 84;
    switchArea = { W / 2 - m / 2, 0, m, 20 };
}

juce::Rectangle<int> QuickControlsPanel::tileBounds (Toggle t) const
{
    // The index is clamped before the lookup, so a stray Toggle value cannot read outside placeOf.
    // Harmony has value 4 but sits at place 5, and Echo the other way round.
    const int place = placeOf[juce::jlimit (0, numTiles - 1, (int) t)];
    const int x0 = stripArea.getX(), w = tileWidth;
    if (place == 5)
    {
        // The same start as the general formula gives, 8 + 5 * (w + 8), but the width runs to 8
        // pixels before the right edge. With W = 600 and w = 90 the tile starts at 498 and is 94
        // wide, which takes up the rounding remainder.
        const int x = x0 + 5 * w + 48;
        return { x, tileTop, juce::jmax (0, x0 + getWidth() - 8 - x), tileHeight };
    }
    return { x0 + 8 + place * (w + 8), tileTop, w, tileHeight };
}

QuickControlsPanel::Target QuickControlsPanel::hitTest (juce::Point<int> pt) const
{
    // The switch is tested first because it reaches from y 0 to 20 and so overlaps the strip,
    // which begins at 10. The band between 20 and 28 belongs to neither and counts as background.
    if (switchArea.contains (pt))
    {
        // This must give the same split as leftW in paintSwitch. A switch at x 234 and 132 wide
        // gives 234 + 64 + 2 = 300, which is also where the painted Talk half begins; index 1
        // means Talk.
        const int half = switchArea.getX() + juce::jmax (switchArea.getWidth() - 4, 0) / 2 + 2;
        return { Target::Switch, pt.x >= half ? 1 : 0 };
    }
    if (pt.y < tileTop)
        return {};
    // Places 1 to 4, then 6, then 5.
    for (auto t : { Toggle::Music, Toggle::Mic, Toggle::Tune, Toggle::Reverb, Toggle::Harmony, Toggle::Echo })
    {
        const auto r = tileBounds (t);
        if (pt.x < r.getX() || pt.x >= r.getRight() || pt.y >= tileTop + tileHeight)
            continue;
        // The same 16 by 14 rectangle that paintTile fills behind the three dots. A tile too
        // narrow to have a positive width cannot be hit at all, as the x test above rejects every
        // point.
        const bool options = pt.x >= r.getRight() - 20 && pt.x < r.getRight() - 4 && pt.y >= 32 && pt.y < 46;
        return { options ? Target::TileOptions : Target::Tile, (int) t };
    }
    return {};
}

bool QuickControlsPanel::hitTest (int x, int y)
{
    // Returning false makes JUCE offer the point to whatever lies behind this component. That
    // applies to the top 10 pixels beside the switch and to the rectangles in passThroughAreas;
    // all other points follow the normal component rule.
    if (y < 10 && ! switchArea.contains (x, y))
        return false;
    for (const auto& r : passThroughAreas)
        if (r.contains (x, y))
            return false;
    return juce::Component::hitTest (x, y);
}

//==============================================================================
void QuickControlsPanel::updateMeterBallistics()
{
    // Each run computes a target per tile and then moves level and peak one step towards it. The
    // steps are per call and not per unit of time, so the speed of the meters depends on the 30 Hz
    // timer.
    std::array<float, numTiles> target {};
    const auto meters = host->meters();
    const float musV = clamp01 (param (paramid::musicVolume) / 100.0f);
    {
        const bool muted = host->musicMuted();
        // Averages both channels, then shapes the result with a square root so that quiet music
        // still moves the bar. With both channels at 0.35 and the volume at 80: 1.4 * 0.35 = 0.49,
        // the root is 0.7, and the target is 0.56. When nothing is playing, the bar shows the
        // volume setting itself.
        const float a = muted ? 0.0f : clamp01 (0.5f * (meters.musicLeft + meters.musicRight));
        if (muted)
            target[0] = 0.0f;
        else if (a <= 0.005f && ! meters.musicPresent)
            target[0] = musV;
        else
            target[0] = std::sqrt (juce::jmin (1.0f, 1.4f * a)) * musV;
    }
    const float micV = clamp01 (param (paramid::micVolume) / 100.0f);
    {
        const bool muted = host->micMuted();
        // Works like the music branch with a slightly higher gain. Voice 0.4 and voiceAlt 0.2
        // average 0.3; 1.5 * 0.3 = 0.45, whose root is about 0.67 before the volume is applied.
        const float v = muted ? 0.0f : clamp01 (0.5f * (meters.voice + meters.voiceAlt));
        if (muted)
            target[1] = 0.0f;
        else if (v <= 0.006f && ! meters.voicePresent)
            target[1] = micV;
        else
            target[1] = std::sqrt (juce::jmin (1.0f, 1.5f * v)) * micV;
    }
    // The four effects have no measured signal here: their bar shows the level setting while the
    // effect is on and 0 while it is off. On/off parameters are floats, hence the 0.5 threshold.
    for (int t = 2; t < numTiles; ++t)
        target[(size_t) t] = param (QuickActions::toggleParamIds[t]) > 0.5f
                                 ? clamp01 (param (QuickActions::levelParamId ((Toggle) t)) / 100.0f) : 0.0f;

    // A negative stored volume means that no run has happened yet. The values saved at the end are
    // clamped to 0 or more, so this holds for one run only.
    const bool first = lastVolumes[0] < 0.0f;
    for (size_t i = 0; i < (size_t) numTiles; ++i)
    {
        if (first)
        {
            // The first run jumps straight to the target, so the meters do not sweep up from zero
            // when the panel appears.
            level[i] = peak[i] = target[i];
            peakFall[i] = 0.0f;
            peakHold[i] = 0;
            continue;
        }
        // Rises faster than it falls. From 0 towards 1 the level goes 0.36, then about 0.59; from
        // 1 towards 0 it goes 0.85, then about 0.72. The snap below ends the approach, which would
        // otherwise creep on and keep changing the digest.
        level[i] += (target[i] - level[i]) * (target[i] >= level[i] ? 0.36f : 0.15f);
        if (std::abs (target[i] - level[i]) < 0.002f)
            level[i] = target[i];
        if (level[i] >= peak[i])
        {
            // A level that reaches the peak carries it along and restarts the hold: 8 runs, about
            // a quarter of a second at 30 Hz, before the peak starts to drop.
            peak[i] = level[i];
            peakHold[i] = 8;
            peakFall[i] = 0.004f;
        }
        else if (peakHold[i] > 0)
            --peakHold[i];
        else
        {
            // The fall speeds up by 0.0018 each run, from 0.0058 on the first to at most 0.026,
            // and the peak never drops below the level.
            peakFall[i] = juce::jmin (peakFall[i] + 0.0018f, 0.026f);
            peak[i] = juce::jmax (peak[i] - peakFall[i], level[i]);
        }
    }
    lastVolumes = { musV, micV };
}

int QuickControlsPanel::computeDigest() const
{
    // Unsigned arithmetic, because the hash is meant to wrap and signed overflow would be
    // undefined behaviour.
    juce::uint32 h = 0x2f1b5c3du;
    auto mix = [&h] (int v) { h = h * 31u + (juce::uint32) v; };
    auto meters = [&] (int i)
    {
        // Rounding down to 1/200 hides changes too small to see: 0.503 and 0.504 both give 100, so
        // they cause no repaint, while 0.506 gives 101.
        mix ((int) (level[(size_t) i] * 200.0f));
        mix ((int) (peak[(size_t) i] * 200.0f));
    };
    mix (host->musicMuted() ? 0 : 1);
    meters (0);
    mix (host->micMuted() ? 0 : 1);
    meters (1);
    for (auto t : { Toggle::Tune, Toggle::Reverb, Toggle::Harmony, Toggle::Echo })
    {
        // Anything new that paint draws and that can change without a broadcast or a mouse event
        // has to be mixed in here, or the screen will lag behind it.
        mix (param (QuickActions::toggleParamIds[(int) t]) > 0.5f ? 1 : 0);
        meters ((int) t);
    }
    mix (actions.isTalkOn() ? 1 : 0);
    mix (actions.isHeldByTalk (Toggle::Music, nullptr) ? 1 : 0);
    return (int) h;
}

void QuickControlsPanel::timerCallback()
{
    // The meters move on every tick, even when nothing is repainted, since the digest is computed
    // from their new values.
    updateMeterBallistics();
    const int digest = computeDigest();
    if (digest != repaintDigest)
    {
        repaintDigest = digest;
        ++timerRepaints;
        repaint();
    }
}

// Shortcuts and failed bindings are not part of the digest, so a change to them gets on screen
// through this broadcast.
void QuickControlsPanel::changeListenerCallback (juce::ChangeBroadcaster*) { repaint(); }

//==============================================================================
void QuickControlsPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto target = hitTest (e.getPosition());
    padsui::updateHover (*this, hover, target, target.kind != Target::None);
}

void QuickControlsPanel::mouseExit (const juce::MouseEvent&)
{
    // Clearing the hover also ends the dimming that previews talk mode while the pointer is over
    // Talk.
    hover = {};
    repaint();
}

void QuickControlsPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto target = hitTest (e.getPosition());
    // Ctrl with a click counts as a right click on every platform, so it opens a menu and does not
    // switch the tile.
    const bool popup = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    // Remembered for mouseDrag, so a drag that began on a tile or on the switch is not passed to
    // the background handler when the pointer leaves it.
    pressedOnBackground = target.kind == Target::None && ! popup;
    switch (target.kind)
    {
        case Target::None:
            if (! popup && onBackgroundMouseDown)
                onBackgroundMouseDown (e);
            break;
        case Target::Tile:
        {
            const auto t = (Toggle) target.index;
            if (popup)
            {
                // A right click on Music or Mic asks the owner for its device menu. With Shift
                // held, or when no onDeviceMenu is set, the tile's own options open, as they do
                // for the effects.
                if ((t == Toggle::Music || t == Toggle::Mic) && ! e.mods.isShiftDown() && onDeviceMenu)
                    onDeviceMenu (t);
                else
                    openToggleOptions (t);
            }
            else
            {
                // Acts on the press and not on the release, so the sound changes at once.
                actions.setOn (t, ! actions.isOn (t));
                if (onStateChanged)
                    onStateChanged();
            }
            break;
        }
        case Target::TileOptions:
            openToggleOptions ((Toggle) target.index);
            break;
        case Target::Switch:
            if (popup)
                openTalkOptions();
            else
            {
                // Each half sets its own state and does not flip the current one: pressing Sing
                // while singing asks for the same state again. Hover is cleared so that the
                // pressed half loses its highlight until the mouse moves.
                actions.setTalk (target.index == 1);
                hover = {};
                if (onStateChanged)
                    onStateChanged();
            }
            break;
    }
    repaint();
}

void QuickControlsPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedOnBackground && onBackgroundMouseDrag)
        onBackgroundMouseDrag (e);
}

void QuickControlsPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto target = hitTest (e.getPosition());
    if ((target.kind != Target::Tile && target.kind != Target::TileOptions) || e.y < tileTop)
        return;
    // Uses the axis that moved more, so horizontal wheel movement works as well. Movement of
    // almost nothing is dropped below, because the minimum step would turn it into a full unit.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    if (std::abs (delta) <= 0.0001f)
        return;
    float step = delta * (e.mods.isShiftDown() ? 4.0f : 18.0f);
    // Each event moves the level by at least one whole unit in the direction of the wheel. A delta
    // of 0.1 gives 1.8 and so 2, a delta of 0.02 gives 0.36 and so 1, and with Shift a delta of
    // 0.25 gives exactly 1.
    step = std::abs (step) < 1.0f ? (delta > 0.0f ? 1.0f : -1.0f) : (float) std::lround (step);
    // The limit of -1 means no limit other than the range of the parameter itself.
    actions.nudgeLevel ((Toggle) target.index, step, -1.0f);
    // Runs one meter step now, so the bar reacts with this repaint and does not wait for the next
    // tick.
    updateMeterBallistics();
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
juce::String QuickControlsPanel::valueText (Toggle t) const
{
    float restore = 0.0f;
    const bool held = actions.isHeldByTalk (t, &restore);
    const int hint = host->loopbackHint();
    // Gathers the live state and leaves the wording to valueTextFor, which depends on its
    // arguments alone and touches no panel state.
    return valueTextFor (t, actions.isOn (t), held, restore, param (QuickActions::levelParamId (t)), hint);
}

juce::String QuickControlsPanel::valueTextFor (Toggle t, bool on, bool held, float restore, float value, int hint)
{
    switch (t)
    {
        case Toggle::Music:
            // While talk mode holds the music, the text shows the level to return to and the
            // present one: restore 80 and value 15 give 80, an arrow and 15%. paintTile searches
            // for this exact arrow string, spaces included, so both must stay the same.
            if (held)
                return on ? juce::String (roundAway (restore)) + juce::String::fromUTF8 (" \xe2\x86\x92 ") + percent (value)
                          : percent (value);
            if (! on)
                return TRANS ("Off");
            // On Linux a monitor source always exists; 1 means none could be opened.
            if (hint == 1)
                return TRANS ("! No source");
            if (hint == 2)
                return TRANS ("! Connect");
            return percent (value);
        case Toggle::Mic:
            return on ? percent (value) : TRANS ("Off");
        default:
            // An effect that talk mode has switched off still shows its percentage, which tells it
            // apart from one the user turned off.
            return on || held ? percent (value) : TRANS ("Off");
    }
}

bool QuickControlsPanel::isDimmed (Toggle t) const
{
    // Dimming is a preview: it applies only while the pointer is over Talk, talk mode is off and
    // the tile is on, and it marks what entering talk mode would change.
    if (hover.kind != Target::Switch || hover.index != 1 || actions.isTalkOn() || ! actions.isOn (t))
        return false;
    if (t == Toggle::Mic)
        return false;
    // With the setting to turn the music down, the tile dims only above 15, the talk level shown
    // in talkChoices. A volume of 15.4 rounds to 15 and stays bright, while 15.5 rounds to 16 and
    // dims.
    if (t == Toggle::Music)
        return actions.talkMusic == 1 || (actions.talkMusic == 0 && roundAway (param (paramid::musicVolume)) > 15);
    return true;
}

void QuickControlsPanel::paint (juce::Graphics& g)
{
    // A paint can arrive before the first timer tick; this fills the meters so that they are not
    // drawn from their starting values.
    if (lastVolumes[0] < 0.0f)
        updateMeterBallistics();
    for (int t = 0; t < numTiles; ++t)
        paintTile (g, (Toggle) t);
    paintSwitch (g);
}

void QuickControlsPanel::paintTile (juce::Graphics& g, Toggle t)
{
    const auto& p = lookAndFeel.getPalette();
    const bool light = ! p.dark;
    const auto r = tileBounds (t);
    if (r.getWidth() <= 0)
        return;
    const auto rf = r.toFloat();
    const float x = rf.getX(), w = rf.getWidth(), h = (float) tileHeight;
    const size_t i = (size_t) t;
    const bool on = actions.isOn (t);
    float restore = 0.0f;
    const bool held = actions.isHeldByTalk (t, &restore);
    // Red is kept for a Music or Mic tile that is off and not held by talk mode. An effect that is
    // off gets the neutral look.
    const bool mutedLook = (t == Toggle::Music || t == Toggle::Mic) && ! on && ! held;
    const bool hovered = (hover.kind == Target::Tile || hover.kind == Target::TileOptions) && hover.index == (int) t;
    const bool optionsHovered = hover.kind == Target::TileOptions && hover.index == (int) t;
    const bool dimmed = isDimmed (t);
    const auto cat = categoryColour (p, t);
    const auto red = p.accentRed;
    const auto redTint = towardWhite (red, 0.35f);

    // Fades the tile as a whole, so overlapping shapes do not show through one another. The layer
    // must be closed at the end of the method, so no return may be added in between.
    if (dimmed)
        g.beginTransparencyLayer (0.5f);

    // 1-3: background, hover wash, outline.
    if (on || mutedLook)
    {
        const auto c = on ? cat : red;
        const float top = on ? (light ? 0.14f : 0.22f) : (light ? 0.18f : 0.30f);
        const float bottom = on ? (light ? 0.06f : 0.08f) : (light ? 0.08f : 0.14f);
        g.setGradientFill (juce::ColourGradient (p.cardBgTop.interpolatedWith (c, top), 0, rf.getY(),
                                                 p.cardBgBottom.interpolatedWith (c, bottom), 0, rf.getBottom(), false));
    }
    else
        g.setColour (p.comboBg);
    g.fillRoundedRectangle (rf, 8.0f);
    if (hovered)
    {
        g.setColour ((mutedLook ? red : cat).withAlpha (0.10f));
        g.fillRoundedRectangle (rf, 8.0f);
    }
    if (on)
        g.setColour (cat.withAlpha (0.55f));
    else if (mutedLook)
        g.setColour (red.withAlpha (0.78f));
    else
        g.setColour (hovered ? p.comboBorder : p.cardBorder);
    g.drawRoundedRectangle (rf.reduced (0.5f), 8.0f, on || mutedLook ? 1.4f : 1.0f);

    // 4: icon badge.
    const juce::Rectangle<float> badge (x + 8.0f, (float) tileTop + h / 2.0f - 16.0f, 30.0f, 30.0f);
    g.setColour (on ? cat.withAlpha (0.18f) : mutedLook ? red.withAlpha (0.22f) : p.sectionBg);
    g.fillRoundedRectangle (badge, 7.0f);
    g.setColour (on ? cat.withAlpha (0.35f) : mutedLook ? red.withAlpha (0.5f) : p.cardBorder);
    g.drawRoundedRectangle (badge.reduced (0.5f), 7.0f, 1.0f);
    StudioIcons::draw (g, toggleIcon (t, on), badge.withSizeKeepingCentre (17.0f, 17.0f),
                       on ? cat : mutedLook ? redTint : p.textMuted, 2.0f);

    // 5: name.
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.setColour (on ? p.textPrimary : mutedLook ? redTint : p.textSecondary);
    const juce::String name = t == Toggle::Tune ? juce::String ("Tune") : TRANS (QuickActions::toggleName (t));
    // The text starts 46 pixels in, past the badge, and the 66 leaves 20 at the right, so a long
    // name cannot run under the options button.
    g.drawFittedText (name, r.getX() + 46, 35, juce::jmax (0, r.getWidth() - 66), 16, juce::Justification::centredLeft, 1, 1.0f);

    // 6: value text.
    const juce::Font valueFont (11.0f, juce::Font::bold);
    g.setFont (valueFont);
    g.setColour (on ? cat : mutedLook ? red : p.textMuted);
    const auto value = valueText (t);
    const int valueBox = juce::jmax (0, r.getWidth() - 54);
    const auto arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");
    if (value.contains (arrow))
    {
        // The application's typeface has no arrow glyph: the arrow is drawn as a line.
        const auto from = value.upToFirstOccurrenceOf (arrow, false, false);
        const auto to = value.fromFirstOccurrenceOf (arrow, false, false);
        // The text before the arrow is measured so that the line can begin 3 pixels after it. The
        // arrow is 8 pixels long, and the second number starts 4 pixels after its tip.
        const float fromW = valueFont.getStringWidthFloat (from);
        const float ax = (float) r.getX() + 46.0f + fromW + 3.0f, ay = 58.0f;
        g.drawText (from, r.getX() + 46, 51, (int) std::ceil (fromW) + 1, 14, juce::Justification::centredLeft, false);
        juce::Path a;
        a.startNewSubPath (ax, ay);
        a.lineTo (ax + 8.0f, ay);
        a.startNewSubPath (ax + 5.0f, ay - 3.0f);
        a.lineTo (ax + 8.0f, ay);
        a.lineTo (ax + 5.0f, ay + 3.0f);
        g.strokePath (a, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawFittedText (to, (int) (ax + 12.0f), 51, juce::jmax (0, r.getX() + 46 + valueBox - (int) (ax + 12.0f)), 14,
                          juce::Justification::centredLeft, 1, 1.0f);
    }
    else
        g.drawFittedText (value, r.getX() + 46, 51, valueBox, 14, juce::Justification::centredLeft, 1, 1.0f);

    // 7: the right corner: the options button while hovered, else the status dot and key.
    if (hovered)
    {
        if (optionsHovered)
        {
            g.setColour (p.controlHover);
            g.fillRoundedRectangle (x + w - 20.0f, 32.0f, 16.0f, 14.0f, 4.0f);
        }
        g.setColour (optionsHovered ? p.textPrimary : p.textSecondary);
        for (int d = 0; d < 3; ++d)
            g.fillEllipse (x + w - 16.5f + 4.0f * (float) d, 38.0f, 2.2f, 2.2f);
    }
    else
    {
        const juce::Point<float> c (x + w - 12.0f, 38.0f);
        auto dot = [&g, c] (float size, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (juce::Rectangle<float> (size, size).withCentre (c));
        };
        // Held is tested before on, so music that is turned down but still playing shows the cyan
        // dot and not its category colour.
        if (held)
        {
            dot (9.0f, p.accentCyan.withAlpha (0.25f));
            dot (6.0f, p.accentCyan);
        }
        else if (on)
        {
            dot (11.0f, cat.withAlpha (0.28f));
            dot (7.0f, cat);
        }
        else if (mutedLook)
        {
            dot (11.0f, red.withAlpha (0.32f));
            dot (7.0f, red);
        }
        else
        {
            dot (7.0f, p.meterOff);
            g.setColour (p.cardBorder);
            g.drawEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (c), 1.0f);
        }

        const auto key = actions.getToggleHotkey (t);
        if (key.getKeyCode() != 0)
        {
            const auto keyText = GlobalHotkeys::describe (key);
            const juce::Font keyFont (8.5f, juce::Font::bold);
            // Finds where the value text ends, so the shortcut can use the rest of the row. The
            // key is drawn only if it fits in full: in a tile 90 wide with a value 22 wide, 90 - 6
            // - (46 + 22 + 6) = 10 pixels remain, so a wider key is left out.
            const int valueEnd = r.getX() + 46 + juce::jmin (valueBox, (int) std::ceil (valueFont.getStringWidthFloat (value)));
            const int left = valueEnd + 6, right = r.getRight() - 6;
            if (right - left >= (int) std::ceil (keyFont.getStringWidthFloat (keyText)))
            {
                g.setFont (keyFont);
                // Toggle values equal action ids 0 to 5, so the tile index can be looked up
                // directly. Amber marks a key that works only inside the program.
                g.setColour (actions.failedHotkeys.count ((int) t) > 0 ? p.accentAmber : p.textMuted.withMultipliedAlpha (0.75f));
                g.drawText (keyText, left, 52, right - left, 12, juce::Justification::centredRight, false);
            }
        }
    }

    // 8: level meter.
    const juce::Rectangle<float> track (x + 9.0f, (float) tileTop + h - 6.5f, w - 18.0f, 3.6f);
    g.setColour (on ? cat.withAlpha (0.18f) : mutedLook ? red.withAlpha (0.30f) : p.meterOff);
    g.fillRoundedRectangle (track, 1.8f);
    if (on && level[i] > 0.005f)
    {
        // The fill is at least 3% of the track, so a faint level stays visible: on a track 72
        // wide, a level of 0.01 would be 0.7 pixels and is drawn as about 2.2.
        const auto fill = track.withWidth (track.getWidth() * juce::jmax (juce::jmin (level[i], 1.0f), 0.03f));
        g.setGradientFill (juce::ColourGradient (cat.withMultipliedBrightness (0.89f), fill.getX(), 0,
                                                 towardWhite (cat, 0.22f), fill.getRight(), 0, false));
        g.fillRoundedRectangle (fill, 1.8f);
    }
    // The peak marker appears only when it is clearly ahead of the bar; closer than 0.018 it would
    // merge with the end of the fill.
    if (on && peak[i] > 0.02f && peak[i] > level[i] + 0.018f)
    {
        const float px = juce::jlimit (track.getX() + 1.8f, track.getRight() - 1.8f,
                                       track.getX() + track.getWidth() * juce::jmin (peak[i], 1.0f));
        const juce::Point<float> c (px, track.getCentreY());
        g.setColour (cat.withAlpha (0.38f));
        g.fillRoundedRectangle (juce::Rectangle<float> (5.6f, 4.8f).withCentre (c), 2.0f);
        g.setColour (towardWhite (cat, 0.39f));
        g.fillRoundedRectangle (juce::Rectangle<float> (3.6f, 3.6f).withCentre (c), 1.5f);
    }
    if (on && held)
    {
        // A thin mark shows the level that talk mode will put back. With restore at 80 on a track
        // 72 wide, it is centred 57.6 pixels from the left.
        g.setColour (p.textMuted);
        g.fillRect (track.getX() + track.getWidth() * juce::jmin (restore / 100.0f, 1.0f) - 1.0f, track.getY() - 2.0f, 2.0f, 7.6f);
    }

    if (dimmed)
        g.endTransparencyLayer();
}

void QuickControlsPanel::paintSwitch (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const bool talk = actions.isTalkOn();
    const auto area = switchArea.toFloat();
    g.setColour (p.sectionBg);
    g.fillRoundedRectangle (area, area.getHeight() / 2.0f);
    g.setColour (talk ? p.accentCyan.withAlpha (0.55f) : p.sectionBorder);
    g.drawRoundedRectangle (area.reduced (0.5f), area.getHeight() / 2.0f, 1.0f);

    const auto inner = switchArea.reduced (2);
    // An odd pixel goes to the Talk half, which takes whatever width is left. hitTest repeats this
    // division, so change both together.
    const int leftW = juce::jmax (0, (switchArea.getWidth() - 4) / 2);
    const juce::Rectangle<int> sing (inner.getX(), inner.getY(), leftW, inner.getHeight());
    const juce::Rectangle<int> talkSeg (inner.getX() + leftW, inner.getY(), inner.getWidth() - leftW, inner.getHeight());
    const float radius = (float) inner.getHeight() / 2.0f;
    if (! talk)
    {
        g.setColour (p.controlHover);
        g.fillRoundedRectangle (sing.toFloat(), radius);
    }
    else
    {
        g.setColour (p.accentCyan);
        g.fillRoundedRectangle (talkSeg.toFloat(), radius);
    }

    const bool overSing = hover.kind == Target::Switch && hover.index == 0;
    const bool overTalk = hover.kind == Target::Switch && hover.index == 1;
    const juce::Font font (11.5f, juce::Font::bold);
    auto segment = [&] (juce::Rectangle<int> seg, StudioIcons::Id icon, const juce::String& label, juce::Colour colour)
    {
        // The icon takes 13 pixels and the gap 5, together 18, and the group is centred as one. In
        // a half 64 wide, a label of 24 makes a group of 42 that starts 11 pixels in.
        const int group = (int) std::ceil (font.getStringWidthFloat (label)) + 18;
        const int gx = seg.getX() + (seg.getWidth() - group) / 2;
        StudioIcons::draw (g, icon, juce::Rectangle<float> ((float) gx, (float) seg.getCentreY() - 6.5f, 13.0f, 13.0f), colour, 2.0f);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (label, gx + 18, seg.getY(), juce::jmax (0, seg.getRight() - gx - 18), seg.getHeight(), juce::Justification::centredLeft, false);
    };
    segment (sing, StudioIcons::micVocal, TRANS ("Sing"), talk && ! overSing ? p.textSecondary : p.textPrimary);
    segment (talkSeg, (StudioIcons::Id) 154, TRANS ("Talk"), talk ? p.ink : overTalk ? p.accentCyan : p.textSecondary);
}

//==============================================================================
StudioModal::Choices QuickControlsPanel::toggleChoices (Toggle t) const
{
    StudioModal::Choices c;
    c.title = TRANS (QuickActions::toggleName (t));
    switch (t)
    {
        case Toggle::Music: c.subtitle = TRANS ("Quick switch options"); c.icon = StudioModal::musicIcon; break;
        case Toggle::Mic:   c.subtitle = TRANS ("Quick switch options"); c.icon = StudioModal::micIcon; break;
        case Toggle::Tune:  c.subtitle = TRANS ("How your voice is pulled onto the notes of the Key / Scale"); c.icon = StudioModal::slidersIcon; break;
        case Toggle::Reverb: c.subtitle = TRANS ("The space your voice sits in"); c.icon = StudioModal::slidersIcon; break;
        case Toggle::Harmony: c.subtitle = TRANS ("A second voice that follows your Key / Scale"); c.icon = StudioModal::slidersIcon; break;
        case Toggle::Echo:  c.subtitle = TRANS ("Repeats of your voice after each phrase"); c.icon = StudioModal::slidersIcon; break;
    }

    auto presets = [] (const juce::String& title, int firstId, float value, std::initializer_list<float> levels)
    {
        StudioModal::Section s { title, {} };
        // Ticks the nearest preset even when the value matches none of them, since the wheel can
        // set levels in between.
        const int ticked = nearestPreset (value, levels);
        // Three names exist, so a list of levels passed to this lambda may hold at most three
        // entries.
        const char* names[] = { "Soft", "Medium", "Strong" };
        int k = 0;
        for (float level : levels)
        {
            s.options.push_back (option (firstId + k, TRANS (names[k]), juce::String (roundAway (level)) + "%", k == ticked));
            ++k;
        }
        return s;
    };
    auto modes = [this] (const juce::String& title, const char* paramId, std::vector<std::tuple<int, int, const char*, const char*>> rows)
    {
        StudioModal::Section s { title, {} };
        // The mode parameter holds the index of the choice as a float, so it is cut to an int and
        // compared with the value column of each row, not with the menu id.
        const int current = (int) param (paramId);
        for (auto& [id, value, text, detail] : rows)
            s.options.push_back (option (id, TRANS (text), TRANS (detail), current == value));
        return s;
    };

    switch (t)
    {
        case Toggle::Harmony:
            c.sections.push_back (modes (TRANS ("Harmony voice"), paramid::harmonyVoice, {
                { 10, 0, "3rd Up", "The classic backing voice above the melody" },
                { 11, 1, "5th Up", "Open and powerful - great for choruses" },
                { 12, 2, "3rd Down", "A warm voice under the melody" },
                { 13, 3, "Octave Down", "Deep double one octave lower" },
                { 14, 4, "Octave Up", "Bright double one octave higher" } }));
            c.sections.push_back (presets (TRANS ("Harmony level"), 20, param (paramid::harmonyMix), { 30.0f, 50.0f, 75.0f }));
            break;
        case Toggle::Tune:
            // The rows run from the gentlest style to the strongest, which differs from the order
            // of the parameter: id 60 stands for mode 1 and id 61 for mode 0. applyToggleChoice
            // repeats this mapping.
            c.sections.push_back (modes (TRANS ("Tune style"), paramid::autotuneMode, {
                { 60, 1, "Natural", "Gentle and slow, keeps slides and ornaments - not heard as an effect" },
                { 61, 0, "Classic", "Clearly in tune, still a natural voice - most songs" },
                { 62, 2, "Hard Tune", "Snaps to each note at once - the robotic effect" } }));
            c.sections.push_back (presets (TRANS ("Correction amount"), 70, param (paramid::autotuneAmount), { 50.0f, 75.0f, 100.0f }));
            break;
        case Toggle::Reverb:
            c.sections.push_back (modes (TRANS ("Reverb Type"), paramid::reverbMode, {
                { 50, 0, "Room", "Small and natural - talk, rap, fast songs" },
                { 51, 1, "Hall", "Long, warm tail - lower voices, most men" },
                { 52, 2, "Plate", "Bright and smooth - high voices, children, most women" },
                { 53, 3, "Lush Echo", "Long reverb with echo - bolero, slow ballads" } }));
            break;
        case Toggle::Echo:
            c.sections.push_back (presets (TRANS ("Echo level"), 40, param (paramid::echoMix), { 12.0f, 22.0f, 38.0f }));
            break;
        case Toggle::Music:
            c.sections.push_back ({ TRANS ("EQ"), { option (80, TRANS ("Music EQ"), TRANS ("8 bands, for your speakers and room")) } });
            break;
        case Toggle::Mic:
            c.sections.push_back ({ TRANS ("EQ"), { option (80, TRANS ("Voice EQ"), TRANS ("6 bands, the colour of your voice")) } });
            break;
    }
    c.sections.push_back (shortcutSection (actions.getToggleHotkey (t)));
    return c;
}

void QuickControlsPanel::applyToggleChoice (Toggle t, int id)
{
    // The flag passed on is true for the music equaliser and false for the voice one, since both
    // tiles use id 80.
    if (id == 80)
    {
        if (onOpenEq)
            onOpenEq (t == Toggle::Music);
        return;
    }
    // An empty key removes the binding.
    if (id == 2)
        actions.setToggleHotkey (t, {});
    else if (id == 1)
        captureShortcut (TRANS (QuickActions::toggleName (t)), [this, t] (const juce::KeyPress& k) { return actions.setToggleHotkey (t, k); });
    else if (id >= 10 && id <= 14)
    {
        // The ids follow the parameter values, so 13 selects voice 3, Octave Down. Here and in
        // most branches below, the setting is written before the toggle goes on, so the effect
        // starts with the chosen value.
        setParam (paramid::harmonyVoice, (float) (id - 10));
        actions.setOn (Toggle::Harmony, true);
    }
    else if (id >= 20 && id <= 22)
        setParam (paramid::harmonyMix, id == 20 ? 30.0f : id == 21 ? 50.0f : 75.0f);   // leaves Harmony as it was
    else if (id >= 40 && id <= 42)
    {
        // These percentages repeat the preset list in toggleChoices. If one list changes alone,
        // the menu will show one level and apply another.
        setParam (paramid::echoMix, id == 40 ? 12.0f : id == 41 ? 22.0f : 38.0f);
        actions.setOn (Toggle::Echo, true);
    }
    else if (id >= 50 && id <= 53)
    {
        setParam (paramid::reverbMode, (float) (id - 50));
        actions.setOn (Toggle::Reverb, true);
    }
    else if (id >= 60 && id <= 62)
    {
        const int mode = id == 60 ? 1 : id == 61 ? 0 : 2;
        setParam (paramid::autotuneMode, (float) mode);
        // The defaults for the style are requested after the mode has been written and before Tune
        // is switched on.
        host->applyTuneModeDefaults (mode);
        actions.setOn (Toggle::Tune, true);
    }
    else if (id >= 70 && id <= 72)
    {
        setParam (paramid::autotuneAmount, id == 70 ? 50.0f : id == 71 ? 75.0f : 100.0f);
        actions.setOn (Toggle::Tune, true);
    }
    repaint();
}

StudioModal::Choices QuickControlsPanel::talkChoices() const
{
    StudioModal::Choices c;
    c.title = TRANS ("Talk");
    c.subtitle = TRANS ("Turns Tune, Reverb, Echo and Harmony off and the music down to talk to your viewers. Sing puts back what it changed");
    c.icon = StudioModal::micIcon;
    c.sections.push_back ({ TRANS ("Music while talking"),
                            { option (10, TRANS ("Turn down"), "15%", actions.talkMusic == 0),
                              option (11, TRANS ("Mute fully"), {}, actions.talkMusic == 1),
                              option (12, TRANS ("Leave as it is"), {}, actions.talkMusic == 2) } });
    c.sections.push_back (shortcutSection (actions.getTalkHotkey()));
    return c;
}

void QuickControlsPanel::applyTalkChoice (int id)
{
    if (id == 2)
        actions.setTalkHotkey ({});
    else if (id == 1)
        captureShortcut (TRANS ("Talk"), [this] (const juce::KeyPress& k) { return actions.setTalkHotkey (k); });
    else if (id >= 10 && id <= 12)
    {
        // talkMusic is a plain field that neither saves nor announces a change, so both steps
        // follow here. Id 12 stores 2, which leaves the music as it is.
        actions.talkMusic = id - 10;
        actions.saveSettings();
        actions.sendChangeMessage();
    }
    repaint();
}

void QuickControlsPanel::openToggleOptions (Toggle t)
{
    // The choice arrives later through a callback, when the panel may already be gone. SafePointer
    // then turns null and the choice is dropped.
    juce::Component::SafePointer<QuickControlsPanel> self (this);
    StudioModal::showChoicesDropdown (toggleChoices (t), this, {}, [self, t] (int id)
    {
        if (self != nullptr)
            self->applyToggleChoice (t, id);
    });
}

void QuickControlsPanel::openTalkOptions()
{
    juce::Component::SafePointer<QuickControlsPanel> self (this);
    StudioModal::showChoicesDropdown (talkChoices(), this, {}, [self] (int id)
    {
        if (self != nullptr)
            self->applyTalkChoice (id);
    });
}

void QuickControlsPanel::captureShortcut (const juce::String& subtitle, std::function<bool (const juce::KeyPress&)> onKey)
{
    // The capture content is handed over to the dialog, so its close callback needs a pointer to
    // the dialog alone and not to this panel. onKey reports whether the key could be bound.
    auto* modal = &dialog;
    auto capture = std::make_unique<QuickDialogs::ShortcutCapture> (lookAndFeel, actions, juce::KeyPress(), std::move (onKey),
                                                                    [modal] { modal->close(); });
    dialog.begin (TRANS ("Set shortcut"), subtitle, StudioModal::hashIcon, 480);
    dialog.dimBehind = true;
    dialog.attachContent (std::move (capture));
}
