#pragma once
#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>

// The program's icon in the system tray, which stands for the macOS Dock icon: a click
// calls the reopen handler, the secondary button opens a menu with one item. The icon
// exists while a hook is set and a system tray is running. Message thread only.
namespace docktray
{
void setReopenHandler (std::function<void()> handler);
void setMenuItem (const juce::String& title, std::function<void()> action);

// The icon while one is shown, else null.
juce::SystemTrayIconComponent* icon();

// What a click on the icon does. The hooks run from the message loop afterwards, never
// inside the icon's own mouse handling, so they may remove the icon.
void handleClick (bool secondaryButton);

// The menu the secondary button opens now: the one item, or nothing.
juce::PopupMenu menu();
}
