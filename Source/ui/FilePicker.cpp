/*
 * Opens one file chooser at a time and delivers its answer on the message thread. launch() closes
 * what is open, picks a backend and starts either a child process, watched by a detached thread,
 * or JUCE's own chooser. Both paths post their result as a message that holds the shared Impl only
 * weakly and checks that its chooser is still the current one, so a late answer from a closed
 * picker is dropped.
 */
#include "ui/FilePicker.h"
#include <atomic>
#include <thread>
#include <unistd.h>
#include <pthread.h>

namespace
{
// The session flag counts only while a search path is set; without one both values come from the
// real environment.
struct TestEnvironment
{
    std::optional<juce::StringArray> searchPath;
    bool kdeSession = false;
};

TestEnvironment& testEnvironment()
{
    static TestEnvironment environment;
    return environment;
}

juce::StringArray searchPath()
{
    if (const auto& forTests = testEnvironment().searchPath)
        return *forTests;
    juce::StringArray dirs;
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"), ":", {});
    // An empty entry in PATH conventionally means the current directory; here it is dropped.
    dirs.removeEmptyStrings();
    return dirs;
}

bool kdeSession()
{
    if (testEnvironment().searchPath.has_value())
        return testEnvironment().kdeSession;
    // The desktop variable can hold a colon-separated list, so it is searched rather than
    // compared.
    return juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true")
           || juce::SystemStats::getEnvironmentVariable ("XDG_CURRENT_DESKTOP", {}).containsIgnoreCase ("KDE");
}

// The window a chooser belongs above: the one that has the keyboard focus.
juce::uint64 focusedWindow()
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (auto* peer = focused->getPeer())
            return (juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle();
    return 0;
}

// One run of a desktop chooser, shared with the thread that waits for it.
struct Run
{
    juce::ChildProcess child;
    // Written on the message thread and read by the waiting thread, hence atomic.
    std::atomic<bool> dropped { false };
};
} // namespace

// At most one of the two members is set, since launch() calls close() before it fills either.
struct FilePicker::Impl
{
    std::shared_ptr<Run> run;
    std::unique_ptr<juce::FileChooser> builtIn;

    void close()
    {
        if (run != nullptr)
        {
            // The flag goes up before the kill: the kill ends the output the worker is reading,
            // and the worker must then find the flag set. The reset gives up only this reference;
            // the worker's own keeps the child process object alive until it is done.
            run->dropped = true;
            run->child.kill();
            run.reset();
        }
        builtIn.reset();
    }
};

FilePicker::FilePicker() : impl (std::make_shared<Impl>()) {}

FilePicker::~FilePicker() { impl->close(); }

bool FilePicker::isOpen() const { return impl->run != nullptr || (impl->builtIn != nullptr); }

juce::String FilePicker::findProgram (const juce::String& name, const juce::StringArray& path)
{
    for (const auto& dir : path)
    {
        // Relative folders are skipped, so the result never depends on the current directory.
        if (! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile (name);
        // A file this process may not execute is passed over, and the search goes on in later
        // folders.
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName();
    }
    return {};
}

FilePicker::Backend FilePicker::backendFor (const juce::StringArray& path, bool kde)
{
    const bool hasZenity = findProgram ("zenity", path).isNotEmpty();
    const bool hasKdialog = findProgram ("kdialog", path).isNotEmpty();
    if (hasKdialog && (kde || ! hasZenity))
        return Backend::kdialog;
    if (hasZenity)
        return Backend::zenity;
    return Backend::builtIn;
}

juce::File FilePicker::startFolder (const Request& request)
{
    auto folder = request.folder;
    // Climbs until a folder exists: a missing "/data/music/new" gives "/data/music" if that is
    // there. The root is its own parent, which ends the loop.
    while (folder != juce::File() && ! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    // Ending at the root means nothing useful was left of the path, so the home folder is used; a
    // request for the root itself goes there too.
    if (folder == juce::File() || ! folder.isDirectory() || folder.isRoot())
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}

juce::StringArray FilePicker::arguments (Backend backend, const juce::String& program, const Request& request,
                                         juce::uint64 parentWindow)
{
    const auto folder = startFolder (request);
    // A proposed name is a name, never a path of its own.
    const auto name = juce::File::createLegalFileName (request.fileName);
    // Path separators are removed from the name, so "a/b.mp3" becomes "ab.mp3" inside the folder.
    // Without a name, the closing slash tells zenity that this is a folder to open, not a file to
    // select.
    const auto start = name.isNotEmpty() ? folder.getChildFile (name).getFullPathName() : folder.getFullPathName() + "/";
    juce::StringArray args { program };
    if (backend == Backend::zenity)
    {
        args.add ("--file-selection");
        // Joined with "=", a title that begins with dashes remains a value and can't turn into an
        // option.
        if (request.title.isNotEmpty())
            args.add ("--title=" + request.title);
        if (request.mode == Mode::saveFile)
            args.addArray ({ "--save", "--confirm-overwrite" });
        // One path per line is the form parseAnswer() splits; kdialog gets it through
        // --separate-output.
        if (request.mode == Mode::openFiles)
            args.addArray ({ "--multiple", "--separator=\n" });
        args.add ("--filename=" + start);
        if (! request.patterns.isEmpty())
            args.add ("--file-filter=" + request.patterns.joinIntoString (" "));
        return args;
    }

    if (request.title.isNotEmpty())
        args.add ("--title=" + request.title);
    if (parentWindow != 0)
        args.addArray ({ "--attach", juce::String (parentWindow) });
    if (request.mode == Mode::saveFile)
        args.add ("--getsavefilename");
    else if (request.mode == Mode::openFiles)
        args.addArray ({ "--getopenfilename", "--multiple", "--separate-output" });
    else
        args.add ("--getopenfilename");
    // The start path is an absolute path: it can't be read as an option.
    args.add (name.isNotEmpty() ? start : folder.getFullPathName());
    // kdialog takes the filter by position, so it has to follow the start path.
    if (! request.patterns.isEmpty())
        args.add (request.patterns.joinIntoString (" "));
    return args;
}

juce::Array<juce::File> FilePicker::parseAnswer (const Request& request, const juce::String& output)
{
    juce::StringArray lines;
    lines.addLines (output);
    juce::Array<juce::File> files;
    for (const auto& line : lines)
    {
        const auto path = line.trimCharactersAtEnd ("\r");
        // Lines that are not absolute paths, such as a stray message on standard output, are
        // ignored.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            files.add (juce::File (path));
        // A single-file request ends at the first usable path, even if more lines follow.
        if (request.mode != Mode::openFiles && ! files.isEmpty())
            break;
    }
    return files;
}

void FilePicker::setEnvironmentForTests (std::optional<juce::StringArray> path, bool kde)
{
    testEnvironment().searchPath = std::move (path);
    testEnvironment().kdeSession = kde;
}

void FilePicker::launch (const Request& request, Answer answer)
{
    impl->close();
    const auto path = searchPath();
    const auto backend = backendFor (path, kdeSession());
    const std::weak_ptr<Impl> weak = impl;

    if (backend != Backend::builtIn)
    {
        const auto program = findProgram (backend == Backend::zenity ? "zenity" : "kdialog", path);
        auto run = std::make_shared<Run>();
        // Only standard output is captured, so warnings on standard error don't mix with the
        // answer.
        if (run->child.start (arguments (backend, program, request, focusedWindow()), juce::ChildProcess::wantStdOut))
        {
            impl->run = run;
            std::thread ([run, request, answer, weak]
            {
                pthread_setname_np (pthread_self(), "File picker");
                // Reads before waiting: a child blocked on a full pipe would never exit. The read
                // lasts as long as the chooser keeps its output open.
                const auto output = run->child.readAllProcessOutput();
                run->child.waitForProcessToFinish (10000);
                // zenity and kdialog answer 0 with the choice; anything else is a cancel.
                const auto chosen = run->child.getExitCode() == 0 ? parseAnswer (request, output) : juce::Array<juce::File>();
                if (run->dropped)
                    return;
                juce::MessageManager::callAsync ([run, answer, weak, chosen]
                {
                    const auto owner = weak.lock();
                    // Checked again on the message thread, because the picker may have been
                    // closed, destroyed or launched anew while this message was queued.
                    if (owner == nullptr || run->dropped || owner->run != run)
                        return;
                    // Cleared before the answer runs, so isOpen() is already false and the answer
                    // may launch again. `owner` keeps the Impl alive even if the answer destroys
                    // the picker.
                    owner->run.reset();
                    if (answer)
                        answer (chosen);
                });
            }).detach();
            return;
        }
        // A program that would not start: the built-in chooser instead.
    }

    const auto folder = startFolder (request);
    const auto name = juce::File::createLegalFileName (request.fileName);
    const auto initial = name.isNotEmpty() ? folder.getChildFile (name) : folder;
    int flags = juce::FileBrowserComponent::canSelectFiles;
    if (request.mode == Mode::saveFile)
        flags |= juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting;
    else
        flags |= juce::FileBrowserComponent::openMode;
    if (request.mode == Mode::openFiles)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;

    // The final false asks for JUCE's own browser instead of a native dialog.
    impl->builtIn = std::make_unique<juce::FileChooser> (request.title, initial, request.patterns.joinIntoString (";"), false);
    auto* opened = impl->builtIn.get();
    // `opened` serves only for comparison in the later message and is never dereferenced there, as
    // the chooser may be gone by then.
    opened->launchAsync (flags, [weak, answer, opened] (const juce::FileChooser& chooser)
    {
        // The results are copied now, while the chooser certainly exists.
        const auto chosen = chooser.getResults();
        // The chooser is not deleted from inside its own callback: a turn later.
        juce::MessageManager::callAsync ([weak, answer, chosen, opened]
        {
            const auto owner = weak.lock();
            if (owner == nullptr || owner->builtIn.get() != opened)
                return;
            owner->builtIn.reset();
            if (answer)
                answer (chosen);
        });
    });
}
