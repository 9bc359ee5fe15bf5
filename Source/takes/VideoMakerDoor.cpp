/*
 * Passes each request for the video maker to the callbacks of one process-wide Door, so open and
 * openForTake call whatever set stored last.
 */
#include "takes/VideoMakerDoor.h"

namespace videomakerdoor
{
namespace
{
Door& door()
{
    // Built on first use, with both callbacks empty until set replaces them.
    static Door current;
    return current;
}
}

void set (Door d) { door() = std::move (d); }

void open (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, const TakeEdit& edit,
           juce::Component* caller)
{
    if (door().openWithEdit)
        door().openWithEdit (host, lookAndFeel, takeFolder, edit, caller);
}

void openForTake (TakesHost& host, ModernLookAndFeel& lookAndFeel, const juce::File& takeFolder, juce::Component* caller,
                  std::function<void (const juce::File&)> editSound, bool hideCaller)
{
    if (door().openForTake)
        door().openForTake (host, lookAndFeel, takeFolder, caller, std::move (editSound), hideCaller);
}
}
