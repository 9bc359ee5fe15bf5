/*
 * Keeps the bar's settings as properties of a ValueTree and computes where the bar goes on the
 * screen. Readers supply a default for a missing property, and setters leave an invalid tree alone
 * and write without an undo manager. A stored placement travels from placementOf to place, which
 * turns it into a rectangle within a given area. A drop goes the other way: dropTarget runs place
 * for the three alignments and picks the one closest to where the bar was let go. The only data
 * shared between the functions are the constant name table and the property keys.
 */
#include "editor/EdgeBarSettings.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace edgebar
{
namespace
{
struct ButtonNames
{
    const char* token;
    const char* display;
    const char* full;
};

// Rows must follow the order of the Button values, because namesOf and the two button list
// functions use the value as the index. The token is what gets stored, so changing one makes saved
// lists lose that button; the other two texts can change freely.
const ButtonNames names[numButtons] = {
    { "talk", "Talk", "Talk" },
    { "music", "Music", "Background music" },
    { "mic", "Mic", "Mic" },
    { "tune", "Tune", "Tune amount" },
    { "reverb", "Reverb", "Reverb" },
    { "echo", "Echo", "Echo" },
    { "harmony", "Harmony", "Harmony" },
    { "preset", "Preset", "Preset" },
    { "pad", "Pad button", "Sound pads" },
    { "karaoke", "Karaoke", "Sing Karaoke" },
    { "score", "Score", "Score" },
    { "monitor", "Headphones", "Headphone monitor" },
    { "speaker", "Speakers", "Sing through speakers" },
    { "rec", "Rec", "Rec" },
};

// Null for a value outside the table; the three public lookups turn that into an empty text.
const ButtonNames* namesOf (Button b)
{
    const auto i = (int) b;
    return i >= 0 && i < numButtons ? &names[i] : nullptr;
}

// Splits at every occurrence of the separator; two in a row make an empty part.
std::vector<juce::String> split (const juce::String& text, juce::juce_wchar separator)
{
    std::vector<juce::String> parts;
    int start = 0;
    for (;;)
    {
        const int at = text.indexOfChar (start, separator);
        if (at < 0)
        {
            // The rest is added even when empty, so the result has at least one part: "a," gives
            // "a" and "", and an empty text gives one empty part.
            parts.push_back (text.substring (start));
            return parts;
        }
        parts.push_back (text.substring (start, at));
        start = at + 1;
    }
}

// The optional minus sign and the digits after it; 0 without digits. Values beyond an
// int are held at its limits.
int leadingInteger (const juce::String& part)
{
    auto p = part.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at every digit keeps a long run of digits from overflowing the 64 bit value. The
        // cap is one above the largest int so that "-2147483648" still comes out exactly; without
        // the minus sign the final clamp brings it down to 2147483647.
        value = std::min<juce::int64> (value * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
        ++p;
    }
    if (negative)
        value = -value;
    return (int) std::clamp<juce::int64> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// A stored number. State restored from a file holds every property as text: a text that
// is not a whole number reads as the fallback rather than as 0.
double numberOr (const juce::var& value, double fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty())
            return fallback;
        char* end = nullptr;
        // Held in a local because end points into its buffer and is read after the call.
        const auto utf8 = text.toStdString();
        const double parsed = std::strtod (utf8.c_str(), &end);
        // Rejects text without a number, text with something left over such as "0.5x", and the
        // "inf" and "nan" that strtod accepts.
        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (parsed))
            return fallback;
        return parsed;
    }
    const double d = (double) value;
    return std::isfinite (d) ? d : fallback;
}

// Along one axis: Start, Centre or End, kept 14 px from both ends of the edge.
int alongEdge (Align align, int origin, int length, int size)
{
    // For an edge 1000 long from 0 and a bar of 300, Centre gives 350, Start 70 and End 630. A bar
    // of 950 may only lie between 14 and 36, so Start is pulled back from 70 to 36.
    int pos = origin + (length - size) / 2;
    if (align == Align::Start)
        pos = origin + 70;
    else if (align == Align::End)
        pos = origin + length - size - 70;
    const int lo = origin + 14, hi = origin + length - size - 14;
    // A bar too long for both margins keeps the one at the start. The test has to come first, as
    // std::clamp is undefined when its upper bound is below the lower one.
    return hi < lo ? lo : std::clamp (pos, lo, hi);
}

int clampFree (int pos, int origin, int length, int size)
{
    // With a length of 1000 and a size of 300 the position may run from 8 to 692. If the bar
    // doesn't fit, hi falls below lo and the outer max lets lo win, so the bar's start stays in
    // view.
    const int lo = origin + 8, hi = origin + 8 + std::max (0, length - 16) - size;
    return std::max (lo, std::min (pos, hi));
}

// These names are the saved format. State stored under a renamed key would no longer be found and
// would read as the default.
const juce::Identifier edgeKey ("edgeBarEdge"), alignKey ("edgeBarAlign"), freeKey ("edgeBarFree"),
    sizeKey ("edgeBarSize"), labelsKey ("edgeBarLabels"), opacityKey ("edgeBarOpacity"),
    buttonsKey ("edgeBarButtons"), wheelKey ("edgeBarWheel"), monitorKey ("edgeBarMonitorLast"),
    screenKey ("edgeBarScreen");
}

const char* tokenOf (Button b) { auto* n = namesOf (b); return n != nullptr ? n->token : ""; }
const char* displayNameOf (Button b) { auto* n = namesOf (b); return n != nullptr ? n->display : ""; }
const char* fullNameOf (Button b) { auto* n = namesOf (b); return n != nullptr ? n->full : ""; }

std::vector<Button> defaultButtons()
{
    return { Button::Talk, Button::Music, Button::Mic, Button::Tune, Button::Reverb, Button::Echo,
             Button::Harmony, Button::Preset, Button::PadButton, Button::Rec };
}

juce::String formatFree (const Placement& p)
{
    return juce::String (p.freeX) + " " + juce::String (p.freeY) + " " + (p.freeVertical ? "v" : "h");
}

// On any mismatch p is left untouched, so the caller's values survive. "120 -40 h" gives 120, -40
// and a horizontal bar; a third part other than "h" means vertical.
void parseFree (const juce::String& text, Placement& p)
{
    const auto parts = split (text, ' ');
    if (parts.size() != 3 || ! parts[0].containsOnly ("-0123456789") || ! parts[1].containsOnly ("-0123456789"))
        return;
    p.freeX = leadingInteger (parts[0]);
    p.freeY = leadingInteger (parts[1]);
    p.freeVertical = parts[2] != "h";
}

// Walks the table instead of the text, so the result is in table order, without duplicates or
// unknown tokens: "rec,talk,talk,foo" gives Talk and Rec. Tokens must match exactly, with no
// spaces around them.
std::vector<Button> parseButtons (const juce::String& text)
{
    const auto parts = split (text, ',');
    std::vector<Button> list;
    for (int i = 0; i < numButtons; ++i)
        if (std::find (parts.begin(), parts.end(), juce::String (names[i].token)) != parts.end())
            list.push_back ((Button) i);
    return list;
}

// Puts the list in table order and drops duplicates in the same way, so the order of the caller's
// list is not kept.
juce::String formatButtons (const std::vector<Button>& list)
{
    juce::StringArray tokens;
    for (int i = 0; i < numButtons; ++i)
        if (std::find (list.begin(), list.end(), (Button) i) != list.end())
            tokens.add (names[i].token);
    return tokens.joinIntoString (",");
}

// The size passes through unchanged; only the position is computed. Docked bars sit 14 px in from
// their edge, and alongEdge handles the other axis.
juce::Rectangle<int> place (const Placement& p, int w, int h, juce::Rectangle<int> a)
{
    int x = 0, y = 0;
    switch (p.edge)
    {
        case Edge::Left:
        case Edge::Right:
            x = p.edge == Edge::Left ? a.getX() + 14 : a.getX() + a.getWidth() - w - 14;
            y = alongEdge (p.align, a.getY(), a.getHeight(), h);
            break;
        case Edge::Top:
        case Edge::Bottom:
            y = p.edge == Edge::Top ? a.getY() + 14 : a.getY() + a.getHeight() - h - 14;
            x = alongEdge (p.align, a.getX(), a.getWidth(), w);
            break;
        case Edge::Free:
        default:
            // The pair -1, -1 stands for no position chosen yet. The bar then goes to the right,
            // halfway down: 60 by 400 in an area of 1440 by 900 lands at 1366, 250. Other negative
            // positions are taken as they are, as on a screen left of the main one, and then
            // clamped.
            if (p.freeX == -1 && p.freeY == -1)
            {
                x = a.getX() + a.getWidth() - w - 14;
                y = a.getY() + a.getHeight() / 2 - h / 2;
            }
            else
            {
                x = p.freeX;
                y = p.freeY;
            }
            x = clampFree (x, a.getX(), a.getWidth(), w);
            y = clampFree (y, a.getY(), a.getHeight(), h);
            break;
    }
    return { x, y, w, h };
}

// The pointer decides the edge, while the centre of the bar decides the alignment along it.
std::pair<Edge, Align> dropTarget (juce::Point<int> pt, juce::Rectangle<int> bar, juce::Rectangle<int> a)
{
    // The winning index is cast to Edge, so the order Left, Right, Top, Bottom must match that
    // enum. A pointer beyond an edge gives a negative distance, which makes that edge the nearest.
    // On a tie the earlier one stays.
    const juce::int64 distances[4] = { (juce::int64) pt.x - a.getX(), (juce::int64) a.getRight() - pt.x,
                                       (juce::int64) pt.y - a.getY(), (juce::int64) a.getBottom() - pt.y };
    int nearest = 0;
    for (int i = 1; i < 4; ++i)
        if (distances[i] < distances[nearest])
            nearest = i;
    const auto edge = (Edge) nearest;
    const bool vertical = edge == Edge::Left || edge == Edge::Right;

    auto centreOf = [vertical] (juce::Rectangle<int> r)
    {
        return vertical ? r.getY() + r.getHeight() * 0.5 : r.getX() + r.getWidth() * 0.5;
    };
    auto offset = [&] (Align align)
    {
        // Going through place means the clamped positions are compared, the ones the bar would
        // really take. The free coordinates are fillers, since the edge is one of the four sides
        // here.
        const auto candidate = place ({ edge, align, -1, -1, true }, bar.getWidth(), bar.getHeight(), a);
        return std::abs (centreOf (candidate) - centreOf (bar));
    };
    const double start = offset (Align::Start), centre = offset (Align::Centre), end = offset (Align::End);
    // Centre wins a tie with Start, and End has to be strictly closer than both. With a height of
    // 900 and a bar of 300 the candidate centres are 220, 450 and 680; a bar centred at 340 is
    // 120, 110 and 340 away and goes to Centre.
    auto align = centre <= start ? Align::Centre : Align::Start;
    if (end < std::min (start, centre))
        align = Align::End;
    return { edge, align };
}

// Index of the first screen that contains the point, or else of the one whose centre is closest;
// -1 for an empty list.
int screenAt (const std::vector<Screen>& screens, juce::Point<int> point)
{
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].total.contains (point))
            return (int) i;
    int nearest = -1;
    double best = 0.0;
    for (size_t i = 0; i < screens.size(); ++i)
    {
        const double d = screens[i].total.toDouble().getCentre().getDistanceFrom (point.toDouble());
        // The less-or-equal test gives a tie to the later screen.
        if (nearest < 0 || d <= best)
        {
            nearest = (int) i;
            best = d;
        }
    }
    if (nearest >= 0)
        return nearest;
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].main)
            return (int) i;
    return screens.empty() ? -1 : 0;
}

// Returns -1 when the rectangle touches no screen, because an area of zero never exceeds the
// initial most. Equal shares keep the earlier screen.
int screenHoldingMost (const std::vector<Screen>& screens, juce::Rectangle<int> r)
{
    int best = -1;
    juce::int64 most = 0;
    for (size_t i = 0; i < screens.size(); ++i)
    {
        const auto overlap = screens[i].total.getIntersection (r);
        const auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
        if (area > most)
        {
            most = area;
            best = (int) i;
        }
    }
    return best;
}

// The point is looked up in the total area but the user area is returned. Unlike screenAt, a point
// outside all screens leads to the main screen and not to the nearest; after that come the first
// screen and, with none at all, a fixed size.
juce::Rectangle<int> userAreaFor (const std::vector<Screen>& screens, const juce::Point<int>* point)
{
    if (point != nullptr)
        for (const auto& s : screens)
            if (s.total.contains (*point))
                return s.user;
    for (const auto& s : screens)
        if (s.main)
            return s.user;
    return screens.empty() ? juce::Rectangle<int> (0, 0, 1440, 900) : screens.front().user;
}

// Unknown words read as the right edge and centred. A missing free position arrives as an empty
// text, which parseFree ignores, so the defaults of Placement remain.
Placement placementOf (const juce::ValueTree& state)
{
    Placement p;
    const auto edge = state.getProperty (edgeKey, "right").toString();
    p.edge = edge == "left" ? Edge::Left : edge == "top" ? Edge::Top : edge == "bottom" ? Edge::Bottom
           : edge == "free" ? Edge::Free : Edge::Right;
    const auto align = state.getProperty (alignKey, "center").toString();
    p.align = align == "start" ? Align::Start : align == "end" ? Align::End : Align::Centre;
    parseFree (state.getProperty (freeKey, juce::String()).toString(), p);
    return p;
}

void setPlacement (juce::ValueTree& state, const Placement& p)
{
    if (! state.isValid())
        return;
    const char* edge = p.edge == Edge::Left ? "left" : p.edge == Edge::Top ? "top" : p.edge == Edge::Bottom ? "bottom"
                     : p.edge == Edge::Free ? "free" : "right";
    const char* align = p.align == Align::Start ? "start" : p.align == Align::End ? "end" : "center";
    // These are three separate writes, and listeners on the tree are told after each change, so
    // one may see the new edge together with the old alignment. The free position is saved for
    // docked bars as well.
    state.setProperty (edgeKey, edge, nullptr);
    state.setProperty (alignKey, align, nullptr);
    state.setProperty (freeKey, formatFree (p), nullptr);
}

int sizeOf (const juce::ValueTree& state)
{
    const double v = numberOr (state.getProperty (sizeKey), 1.0);
    // Clamped while still a double, because converting one beyond the int range is undefined. The
    // cast then cuts off the fraction: 2.9 gives 2, and 7 gives 3.
    return (int) std::clamp (v, 0.0, 3.0);
}

void setSizeChoice (juce::ValueTree& state, int size)
{
    if (state.isValid())
        state.setProperty (sizeKey, std::clamp (size, 0, 3), nullptr);
}

// Also works on state restored as text, since juce::var reads "1" as true and "0" as false.
bool labelsOf (const juce::ValueTree& state) { return (bool) state.getProperty (labelsKey, false); }

void setLabels (juce::ValueTree& state, bool on)
{
    if (state.isValid())
        state.setProperty (labelsKey, on, nullptr);
}

float opacityOf (const juce::ValueTree& state)
{
    // The lower limit keeps the bar from fading out entirely: a stored 0.05 reads as 0.2.
    return std::clamp ((float) numberOr (state.getProperty (opacityKey), 0.8), 0.2f, 1.0f);
}

void setOpacity (juce::ValueTree& state, float opacity)
{
    // NaN has to be replaced before the clamp, which would pass it through because every
    // comparison with it is false.
    if (state.isValid())
        state.setProperty (opacityKey, (double) std::clamp (std::isfinite (opacity) ? opacity : 0.8f, 0.2f, 1.0f), nullptr);
}

std::vector<Button> buttonsOf (const juce::ValueTree& state)
{
    // Tells a list that was never saved from one saved empty: the first gives the defaults, the
    // second a bar without buttons.
    if (! state.hasProperty (buttonsKey))
        return defaultButtons();
    return parseButtons (state.getProperty (buttonsKey).toString());
}

void setButtons (juce::ValueTree& state, const std::vector<Button>& list)
{
    if (state.isValid())
        state.setProperty (buttonsKey, formatButtons (list), nullptr);
}

WheelMode wheelModeOf (const juce::ValueTree& state)
{
    const auto mode = state.getProperty (wheelKey, "on").toString();
    return mode == "off" ? WheelMode::Off : mode == "modifier" ? WheelMode::Modifier : WheelMode::On;
}

void setWheelMode (juce::ValueTree& state, WheelMode mode)
{
    if (state.isValid())
        state.setProperty (wheelKey, mode == WheelMode::Off ? "off" : mode == WheelMode::Modifier ? "modifier" : "on", nullptr);
}

// Neither this nor the setter limits the level, so callers get whatever finite number was stored.
double monitorLastOf (const juce::ValueTree& state) { return numberOr (state.getProperty (monitorKey), 80.0); }

void setMonitorLast (juce::ValueTree& state, double level)
{
    if (state.isValid())
        state.setProperty (monitorKey, level, nullptr);
}

// The point is written only when the result is true; otherwise the caller's value stays as it was.
bool screenPointOf (const juce::ValueTree& state, juce::Point<int>& point)
{
    if (! state.hasProperty (screenKey))
        return false;
    const auto parts = split (state.getProperty (screenKey).toString(), ' ');
    if (parts.size() != 2)
        return false;
    point = { parts[0].getIntValue(), parts[1].getIntValue() };
    return true;
}

void setScreenPoint (juce::ValueTree& state, juce::Point<int> point)
{
    if (state.isValid())
        state.setProperty (screenKey, juce::String (point.x) + " " + juce::String (point.y), nullptr);
}
}
