#pragma once
// What the Livestream sheet files (live*.cpp) share: a context's seams, the message loop
// run for a while, a component's picture, mouse events, a stand-in photo and the loop over
// languages and themes.
#include "ui/Theme.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ModernLookAndFeel;

namespace zvlive { struct LiveContextSeams; class LiveHost; }

namespace gallery::livesheets
{
// A live context's seams for a sheet: the test back end's synthetic camera at 640 x 360,
// the camera granted and listed, no virtual camera, no notices, the camera folder given.
zvlive::LiveContextSeams seams (const juce::File& cameraFolder);
// The studio's host for a sheet: no sound link, no notification centre, no maker's server.
std::unique_ptr<zvlive::LiveHost> host();
// Runs the message loop for about that long.
void pump (int ms);
// The component painted (children included) over the palette's window background.
juce::Image shotOf (juce::Component& component, const StudioThemePalette& palette);
// A mouse event at `at` of a gesture pressed at `down`, as JUCE hands it to the component.
juce::MouseEvent mouse (juce::Component& component, juce::Point<int> down, juce::Point<int> at);
// A stand-in photo: a diagonal gradient with a pale sun.
juce::Image picture (juce::Colour top, juce::Colour bottom, int width, int height);
// One captioned sheet per language and theme (English and Vietnamese, light and dark),
// "<prefix>_<language>_<theme key>.png", with the language's texts and the theme's
// palette in force while `shots` paints them.
void renderInLanguagesAndThemes (const juce::File& outputFolder, const juce::String& prefix, const char* headingEn, const char* headingVi,
                                 const std::function<std::vector<std::pair<juce::String, juce::Image>> (ModernLookAndFeel&, bool vietnamese)>& shots);
}
