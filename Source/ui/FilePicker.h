#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>

// The file chooser every place of the program opens. Where the desktop has one, its own:
// kdialog in a KDE session (or where zenity is missing), else zenity. It runs as a child
// process started from an argument vector, never through a shell, so no title, folder or
// file name can become a command; a worker thread waits for its answer, so the message
// thread never does. Without either program, JUCE's chooser opens instead, its texts
// through the translation table. Every chooser starts in the folder it is given (the
// nearest one that exists). Message thread only.
class FilePicker
{
public:
    enum class Mode { openFile, openFiles, saveFile };
    enum class Backend { zenity, kdialog, builtIn };

    struct Request
    {
        Mode mode = Mode::openFile;
        juce::String title;
        juce::File folder;            // where the chooser starts
        juce::String fileName;        // the name it proposes (save) or picks first (open)
        juce::StringArray patterns;   // "*.mp3", "*.wav"; empty: every file
    };

    // The chosen files, in order; none when the chooser was cancelled.
    using Answer = std::function<void (const juce::Array<juce::File>& chosen)>;

    FilePicker();
    // A chooser still open is closed (a desktop one is ended) and its answer dropped.
    ~FilePicker();

    // Opens the chooser (closing one this picker still has open, without its answer).
    // The answer runs once, later, on the message thread, unless the picker goes first.
    void launch (const Request& request, Answer answer);
    bool isOpen() const;

    // The chooser a desktop gets from the folders of its search path and whether its
    // session is KDE's.
    static Backend backendFor (const juce::StringArray& searchPath, bool kdeSession);
    // The program's full path in the first folder of the search path that holds it as an
    // executable file; empty when none does.
    static juce::String findProgram (const juce::String& name, const juce::StringArray& searchPath);
    // The argument vector of a desktop chooser (argv[0] is `program`); `parentWindow` is
    // the window kdialog is kept above, 0 for none.
    static juce::StringArray arguments (Backend backend, const juce::String& program, const Request& request,
                                        juce::uint64 parentWindow);
    // The files of a desktop chooser's printed answer: absolute paths only.
    static juce::Array<juce::File> parseAnswer (const Request& request, const juce::String& output);
    // The folder a chooser starts in: the request's, or the nearest parent of it that
    // exists, else the home folder.
    static juce::File startFolder (const Request& request);

    // Tests: the search path and the session kind that pickers see instead of the
    // environment's; nullopt goes back to the environment.
    static void setEnvironmentForTests (std::optional<juce::StringArray> searchPath, bool kdeSession = false);

private:
    struct Impl;
    std::shared_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (FilePicker)
};
