#pragma once

// Enlarges the whole interface in three steps through JUCE's desktop-wide scale
// factor. The choice is kept under the settings key "textSize"; the level in use can
// be lower than the chosen one when the main display has no room for it.
namespace textsize
{
enum Level { normal = 0, large = 1, extraLarge = 2 };

float scaleOf (Level level);

// Sets the desktop scale from the effective level; call once before any window opens.
void initialise();
Level effective();
Level chosen();
void setChosen (Level level);

// The rule behind effective(): the largest level up to the chosen one whose needed
// area (760 x 500 times its scale) fits a main-display user area of the given size at scale 1.
Level fitting (Level chosenLevel, float width, float height);

// Forgets the loaded choice so the next use reads the settings file again (tests).
void reloadForTests();
}
