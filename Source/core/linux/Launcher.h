#pragma once
#include <juce_core/juce_core.h>
#include <functional>

// Starts other programs and opens links and folders. Every start goes through an
// argument vector, never a shell, so no text from outside can become a command.
namespace platform
{
// Starts a program with the given arguments (argv[0] is the program) and does not wait.
// Returns false when it could not be started.
bool launch (const juce::StringArray& argv);

// Opens an address in the user's browser or mail program through xdg-open.
// Only "https:", "http:" to a loopback host and "mailto:" are opened; anything
// else is refused and false returned.
bool openUrl (const juce::String& url);

// Shows a file in the file manager, selected where the file manager can do that
// (org.freedesktop.FileManager1), else opens its folder.
bool revealFile (const juce::File& file);

// Opens a folder in the file manager.
bool openFolder (const juce::File& folder);

// Whether the desktop names a program for folders ("inode/directory") in its XDG lists
// (mimeapps.list, defaults.list, mimeinfo.cache) and that program's desktop file exists.
// Without one, revealFile and openFolder start a program that shows nothing. Reads a few
// small files; starts nothing.
bool hasFileManager();

// Starts this program again with the given arguments.
bool relaunchSelf (const juce::StringArray& arguments);

// True for the addresses openUrl accepts.
bool isOpenableUrl (const juce::String& url);

// The text's UTF-8 bytes with every byte outside the URI's unreserved set
// (A-Z a-z 0-9 - . _ ~, and "/" when keepSlashes) written as %XX.
juce::String percentEncode (const juce::String& text, bool keepSlashes);

// Tests replace the real starter with a recorder; an empty function restores it.
using Runner = std::function<bool (const juce::StringArray& argv)>;
void setRunnerForTests (Runner runner);
}
