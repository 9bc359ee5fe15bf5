#pragma once
// How the take editor's and the recordings browser's "Make a video" open the video maker.
// The video maker is built on the takes library, so this library cannot name it: it
// reaches the window through this door, which the video maker's own code fills in
// (VideoMakerWindow::serveTakes, called as the main window is built). While no door is
// set, the buttons open nothing.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

class ModernLookAndFeel;
class TakeEdit;
class TakesHost;

namespace videomakerdoor
{
struct Door
{
    // Opened by the take editor with the edit in hand (saved first): the caller's window
    // hides while the video maker is open.
    std::function<void (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, const TakeEdit& edit,
                        juce::Component* caller)>
        openWithEdit;
    // Opened for a take folder. `editSound` opens the take editor for a folder; with
    // `hideCaller` the caller's window hides while the video maker is open.
    std::function<void (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, juce::Component* caller,
                        std::function<void (const juce::File&)> editSound, bool hideCaller)>
        openForTake;
};

// Puts the door in place of the one before (message thread).
void set (Door door);

// Open the video maker through the door; nothing happens while none is set. Message thread.
void open (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, const TakeEdit& edit,
           juce::Component* caller);
void openForTake (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, juce::Component* caller,
                  std::function<void (const juce::File&)> editSound, bool hideCaller);
}
