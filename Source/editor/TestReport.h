#pragma once
// A hook for the tests that drive the real program from outside, as a user does. When the
// environment variable ZORVA_TEST_REPORT names a file, the program writes there, a few times
// a second and only when something changed, what such a test needs to aim its clicks and to
// judge their effect:
//   scale S                 display pixels per unit of the coordinates below (the text size)
//   window X Y W H          the main window, on the screen
//   editor X Y W H          its content, on the screen
//   deviceline OPEN TEXT    the status line's device segments as painted (joined by " | "),
//                           OPEN 1 while the device manager has a device open, else 0
//   deviceopen TYPE: INPUT  while one is open: its type and input device
//   notice KIND SETTLED     the notice above the page (0 for none) and 1 once the device
//                           check has had the time to show its "no sound" notice
//   region NAME X Y W H     each painted control, in the content's own coordinates
//   inline N                the knob whose value is being typed, -1 for none
//   param ID VALUE          every parameter's plain value
//   hub PHASE               the score hub: 1 while it hears a song, else 0
//   card SHOWN RESULT X Y W H   the floating score card (shown and result 1 or 0), on the screen
//   cardresult GRADE TOTAL  the result card's grade (0 for D .. 5 for SSS) and the total its count-up ends on
//   overlay PORT            the score overlay server's port, 0 while it does not listen
//   scorewindow X Y W H URL the score window, on the screen, and the address it shows
//   menuitem X Y W H TEXT   each item of an open pop-up menu, on the screen
//   settings X Y W H        the Settings dialog's panel, on the screen, while it shows; then
//   settingscurrent I       the selected tab
//   settingstab I X Y W H TITLE         each tab, on the screen
//   settingsrow ID ENABLED SELECTED X Y W H   each row of the selected tab, on the screen
//   settingsoption ID J X Y W H         segment or swatch J of a row, on the screen
//   settingspage TITLE      the sub-page shown over the tab
//   aboutlink X Y W H TARGET            each link of the About tab, on the screen
//   resetbutton X Y W H     "Restore and restart" of the factory reset question, on the screen
//   live LOADING CHECKLIST DETACHED SCREEN   the Livestream page, once built (flags 1 or 0)
//   liveregion NAME X Y W H  a control of the Livestream page, on the screen
//   livebar TEXT            the scene library's state line
//   livetile ID DOWNLOADED PROGRESS   each library tile (progress -1 while none runs)
//   livebackground ID       the active scene's background
//   startup STEP MS         each step of the start-up (core/StartupMarks.h) with the
//                           milliseconds since the program began, in the order they happened
//   starting S              1 while the window says the program is starting, else 0
// Without the variable nothing runs and nothing is written.
#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace testreport
{
// The variable's name.
inline constexpr const char* variable = "ZORVA_TEST_REPORT";

// Starts the writer when the variable is set (null otherwise). editorOf gives the main
// window's editor at each write, or null while there is none.
std::unique_ptr<juce::Timer> startIfAsked (juce::AudioProcessor& processor,
                                           std::function<juce::AudioProcessorEditor*()> editorOf);

// The report's text for one moment (the writer's content; tests read it back).
juce::String describe (juce::AudioProcessor& processor, juce::AudioProcessorEditor* editor);
}
