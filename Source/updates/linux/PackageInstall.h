#pragma once
#include <juce_core/juce_core.h>
#include <functional>

// Handing a downloaded Linux package to the desktop: the desktop's own package installer
// opens it (through xdg-open, the path as one argument) and asks the user to confirm; the
// program never runs apt, dpkg, sudo or pkexec itself, and never makes the file
// executable. Where no program is registered for packages the file is shown in its
// folder instead, with the command the user can run in a terminal.
namespace packageinstall
{
// The MIME type of a Debian package.
inline constexpr const char* debMimeType = "application/vnd.debian.binary-package";

// The desktop file of the program registered for packages ("xdg-mime query default"),
// or empty when there is none or xdg-mime is missing.
juce::String packageHandler();

// Opens the package in the registered installer. False when there is none or it could
// not be started (the caller then shows the file in its folder).
bool openInInstaller (const juce::File& package);

// The text in single quotes for a POSIX shell ("'" inside written as '\'').
juce::String shellQuoted (const juce::String& text);

// "sudo apt install '<path>'": what the user may run in a terminal instead.
juce::String terminalCommand (const juce::File& package);

// Where the package installs the program.
inline constexpr const char* installedProgram = "/usr/bin/zorva-studio";

// Tests stand in for the xdg-mime query (an empty function restores the real one).
void setHandlerQueryForTests (std::function<juce::String()> query);
}
