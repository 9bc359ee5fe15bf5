#pragma once
// The main window as the sheets paint it (pages.cpp, liveheader.cpp): the program's own
// editor on one fixed screen.
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class CalvaneAudioProcessor;
class CalvaneAudioProcessorEditor;

namespace gallery
{
// While it lives, the main window is painted as the program shows it: running as the
// application without starting one, on one fixed 1440 x 900 screen. Without an X display
// `ready` is false and the reason is printed for the sheets named.
struct ProgramScreen
{
    explicit ProgramScreen (const char* sheets);
    ~ProgramScreen();
    bool ready = false;
    juce::JUCEApplicationBase* (*savedCreateInstance)() = nullptr;
};

// The main window's editor shown on the desktop at (60, 60).
std::unique_ptr<CalvaneAudioProcessorEditor> editorOnScreen (CalvaneAudioProcessor& processor);
}
