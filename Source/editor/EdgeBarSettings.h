#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>
#include <vector>

// The compact edge bar's vocabulary and its stored choices. The choices live as
// properties of the processor's state tree, so they are saved with the plug-in state;
// the functions here read and write them on any juce::ValueTree (an invalid tree reads
// as the defaults and ignores writes) and do the geometry of docking. No windows.
// Message thread only.
namespace edgebar
{
enum class Edge : int { Left = 0, Right = 1, Top = 2, Bottom = 3, Free = 4 };
enum class Align : int { Start = 0, Centre = 1, End = 2 };
enum class WheelMode : int { On = 0, Modifier = 1, Off = 2 };

// The fourteen quick buttons, in their canonical order. The number is also the
// button's hit id on the bar.
enum class Button : int
{
    Talk = 0, Music, Mic, Tune, Reverb, Echo, Harmony, Preset, PadButton, Karaoke, Score,
    Headphones, Speakers, Rec
};
constexpr int numButtons = 14;

// Where the bar stands: docked at an edge with an alignment along it, or free at a
// position (-1 for "not set") standing up or lying down.
struct Placement
{
    Edge edge = Edge::Right;
    Align align = Align::Centre;
    int freeX = -1;
    int freeY = -1;
    bool freeVertical = true;
};

// The button's word in the stored list ("talk", "monitor", ...); empty outside 0..13.
const char* tokenOf (Button);
// The English short label and the English full name of a button (translate them before
// showing); empty outside 0..13.
const char* displayNameOf (Button);
const char* fullNameOf (Button);

// The ten buttons a bar has before the user chooses.
std::vector<Button> defaultButtons();

// "x y v" or "x y h".
juce::String formatFree (const Placement&);
// Reads "x y v|h" into the free fields; any other text leaves them as they are.
void parseFree (const juce::String&, Placement&);
// The known tokens of a comma list, each once, in canonical order.
std::vector<Button> parseButtons (const juce::String&);
juce::String formatButtons (const std::vector<Button>&);

// The rectangle of a width x height bar placed in the area.
juce::Rectangle<int> place (const Placement&, int width, int height, juce::Rectangle<int> area);
// The edge (never Free) and alignment a bar dropped at the point would dock at.
std::pair<Edge, Align> dropTarget (juce::Point<int> point, juce::Rectangle<int> bar, juce::Rectangle<int> area);

// One display: its whole area and the part not covered by panels and docks.
struct Screen
{
    juce::Rectangle<int> total, user;
    bool main = false;
};
// The display under a point: the one whose whole area holds it, else the one whose
// centre is nearest (the later one on a tie), else the main one; -1 without displays.
int screenAt (const std::vector<Screen>&, juce::Point<int>);
// The display that holds most of the rectangle; -1 when none holds any of it.
int screenHoldingMost (const std::vector<Screen>&, juce::Rectangle<int>);
// The user area of the display whose whole area holds the point (when there is one),
// else of the main display, else 0, 0, 1440 x 900.
juce::Rectangle<int> userAreaFor (const std::vector<Screen>&, const juce::Point<int>* point);

// The stored choices on a state tree.
Placement placementOf (const juce::ValueTree&);
void setPlacement (juce::ValueTree&, const Placement&);
int sizeOf (const juce::ValueTree&);
void setSizeChoice (juce::ValueTree&, int);
bool labelsOf (const juce::ValueTree&);
void setLabels (juce::ValueTree&, bool);
float opacityOf (const juce::ValueTree&);
void setOpacity (juce::ValueTree&, float);
std::vector<Button> buttonsOf (const juce::ValueTree&);
void setButtons (juce::ValueTree&, const std::vector<Button>&);
WheelMode wheelModeOf (const juce::ValueTree&);
void setWheelMode (juce::ValueTree&, WheelMode);
// The headphone level the Headphones button brings back (80 when none was stored).
double monitorLastOf (const juce::ValueTree&);
void setMonitorLast (juce::ValueTree&, double);
// The centre of the display the bar was last dropped on; false when none is stored or
// the text is not two blank-separated parts.
bool screenPointOf (const juce::ValueTree&, juce::Point<int>& point);
void setScreenPoint (juce::ValueTree&, juce::Point<int>);
}
