// The file chooser every place opens: which one a desktop gets, the argument vectors of
// zenity and kdialog, a stand-in zenity run for real (its answer, a cancel, a title that
// a shell would run, the message thread free while it shows, the chooser ended with its
// owner), and JUCE's chooser with translated texts where neither program exists.
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "ui/FilePicker.h"
#include "ui/I18n.h"

#include <csignal>
#include <sys/stat.h>

namespace
{
// A folder of the search path holding the named programs, each a shell script.
juce::File programFolder (const juce::File& root, const juce::String& name, const std::map<juce::String, juce::String>& scripts)
{
    const auto folder = root.getChildFile (name);
    folder.createDirectory();
    for (const auto& [program, body] : scripts)
    {
        const auto file = folder.getChildFile (program);
        // The script's first bytes must be the #! mark, so no byte order mark is written, and line
        // ends are a plain \n because a carriage return would become part of the interpreter's
        // name.
        file.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n");
        ::chmod (file.getFullPathName().toRawUTF8(), 0755);
    }
    return folder;
}

// Holds the replaced search path and KDE flag for one scope. The destructor clears them even when
// an ASSERT leaves the test early, so later tests don't inherit them.
struct PickerEnvironment
{
    explicit PickerEnvironment (const juce::StringArray& path, bool kde = false) { FilePicker::setEnvironmentForTests (path, kde); }
    ~PickerEnvironment() { FilePicker::setEnvironmentForTests (std::nullopt); }
};

// A stand-in zenity in `dir`: it writes its arguments (one per NUL) and its pid, waits for
// the file "go" (the test's word, at most a minute and a half), prints "answer" and ends
// with the code in "code".
juce::String standInZenity (const juce::File& dir)
{
    // The folder's path is put between single quotes in the script, so spaces in it are harmless,
    // but it must not contain a single quote itself.
    const auto d = dir.getFullPathName();
    // The arguments are written before the pid, so once "pid" exists "args" is complete. NUL
    // separates them because an argument may itself hold a newline. Without an "answer" file
    // nothing is printed, and without a "code" file the exit code is 0.
    return "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + d + "/args'\n"
           "echo $$ > '" + d + "/pid'\n"
           "n=0\n"
           "while [ ! -e '" + d + "/go' ] && [ $n -lt 1800 ]; do sleep 0.05; n=$((n+1)); done\n"
           "cat '" + d + "/answer' 2>/dev/null\n"
           "exit $(cat '" + d + "/code' 2>/dev/null || echo 0)\n";
}

// Splits the file at each NUL, keeping empty arguments and dropping bytes after the last NUL. For
// "a\0bc\0", the NUL at index 1 yields "a" and moves start to 2, then the one at index 4 yields
// "bc". A missing file gives an empty list.
juce::StringArray argumentsWritten (const juce::File& dir)
{
    juce::MemoryBlock bytes;
    dir.getChildFile ("args").loadFileAsData (bytes);
    juce::StringArray args;
    const auto* p = static_cast<const char*> (bytes.getData());
    size_t start = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (p[i] == 0)
        {
            args.add (juce::String::fromUTF8 (p + start, (int) (i - start)));
            start = i + 1;
        }
    return args;
}

// The call's parentheses also keep the commas of the braced list from being read as separate
// arguments by the EXPECT_EQ macro.
juce::StringArray list (std::initializer_list<juce::String> items)
{
    juce::StringArray array;
    for (const auto& item : items)
        array.add (item);
    return array;
}

// Signal 0 delivers nothing and only checks that the process exists. Zero and negative numbers
// address process groups, hence the guard; an empty pid file reads as 0. An ended child that its
// parent has not yet reaped still counts as alive.
bool processAlive (int pid) { return pid > 0 && ::kill (pid, 0) == 0; }
} // namespace

TEST (FilePicker, TheDesktopsOwnChooserIsPickedWhereItExists)
{
    zorvatest::ScratchFolder scratch;
    const auto zenity = programFolder (scratch.folder, "z", { { "zenity", "exit 0\n" } });
    const auto kdialog = programFolder (scratch.folder, "k", { { "kdialog", "exit 0\n" } });
    // This zenity has the right name but never gets the execute bit, so a search that looked at
    // names alone would pick it.
    const auto notExecutable = scratch.folder.getChildFile ("n");
    notExecutable.createDirectory();
    notExecutable.getChildFile ("zenity").replaceWithText ("#!/bin/sh\n");
    const auto z = zenity.getFullPathName(), k = kdialog.getFullPathName(), n = notExecutable.getFullPathName();
    using B = FilePicker::Backend;
    // The KDE flag is a preference, not a condition: with only zenity on the path, KDE still gets
    // zenity. The built-in chooser is the result only when no listed folder offers a program that
    // can run.
    const struct
    {
        const char* what;
        juce::StringArray path;
        bool kde;
        B expected;
    } cases[] = {
        { "zenity alone", { z }, false, B::zenity },       { "kdialog alone", { k }, false, B::kdialog },
        { "both, GNOME", { z, k }, false, B::zenity },    { "both, KDE", { k, z }, true, B::kdialog },
        { "KDE without kdialog", { z }, true, B::zenity }, { "neither", { scratch.folder.getFullPathName() }, false, B::builtIn },
        { "a zenity that can't run", { n }, false, B::builtIn }, { "a relative folder", { "z" }, false, B::builtIn },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilePicker::backendFor (c.path, c.kde), c.expected) << c.what;
    // The first two folders hold no kdialog, so the search has to go on to the third and return
    // the full path found there.
    EXPECT_EQ (FilePicker::findProgram ("kdialog", { n, z, k }), kdialog.getChildFile ("kdialog").getFullPathName());
}

TEST (FilePicker, ArgumentVectorsCarryEveryTextAsOneArgument)
{
    zorvatest::ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile ("Bài hát; $(x)");
    folder.createDirectory();
    FilePicker::Request save;
    save.mode = FilePicker::Mode::saveFile;
    // Quotes, a command substitution and backticks must come through unchanged within a single
    // element of the vector.
    save.title = juce::String::fromUTF8 ("Xuất \"bản\" $(rm -rf ~) `id`");
    save.folder = folder;
    save.fileName = "Take 1.mp3";
    save.patterns = { "*.mp3" };
    const auto path = folder.getFullPathName();
    EXPECT_EQ (FilePicker::arguments (FilePicker::Backend::zenity, "/usr/bin/zenity", save, 0),
               list ({ "/usr/bin/zenity", "--file-selection", "--title=" + save.title, "--save", "--confirm-overwrite",
                                    "--filename=" + path + "/Take 1.mp3", "--file-filter=*.mp3" }));
    // A window id other than 0 becomes the pair "--attach", "77". With id 0, as in the later
    // kdialog call, both elements are left out.
    EXPECT_EQ (FilePicker::arguments (FilePicker::Backend::kdialog, "/usr/bin/kdialog", save, 77),
               list ({ "/usr/bin/kdialog", "--title=" + save.title, "--attach", "77", "--getsavefilename",
                                    path + "/Take 1.mp3", "*.mp3" }));

    // Several files from a folder that is gone: the nearest folder that exists; a name
    // given as a path stays a name.
    FilePicker::Request open;
    open.mode = FilePicker::Mode::openFiles;
    // Neither "gone" nor "deeper" exists, so the start folder is found two levels up. The request
    // has no title and no file name either: the title argument is left out, and zenity's path ends
    // in a slash.
    open.folder = folder.getChildFile ("gone/deeper");
    open.patterns = { "*.jpg", "*.JPG" };
    EXPECT_EQ (FilePicker::arguments (FilePicker::Backend::zenity, "zenity", open, 0),
               list ({ "zenity", "--file-selection", "--multiple", "--separator=\n", "--filename=" + path + "/",
                                    "--file-filter=*.jpg *.JPG" }));
    EXPECT_EQ (FilePicker::arguments (FilePicker::Backend::kdialog, "kdialog", open, 0),
               list ({ "kdialog", "--getopenfilename", "--multiple", "--separate-output", path, "*.jpg *.JPG" }));
    // The slashes are removed instead of being followed: the name becomes "....etcpasswd" inside
    // the requested folder.
    save.fileName = "../../etc/passwd";
    const auto args = FilePicker::arguments (FilePicker::Backend::zenity, "zenity", save, 0);
    EXPECT_TRUE (args.contains ("--filename=" + path + "/" + juce::File::createLegalFileName ("../../etc/passwd")))
        << args.joinIntoString (" | ");
    FilePicker::Request nowhere;
    EXPECT_EQ (FilePicker::startFolder (nowhere), juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    // The answer: absolute paths, one for a single choice, every one for several.
    EXPECT_EQ (FilePicker::parseAnswer (open, "/a/b.jpg\n/c d/e.JPG\nrelative.jpg\n").size(), 2);
    EXPECT_EQ (FilePicker::parseAnswer (save, "/a/b.mp3\n/c.mp3\n"), juce::Array<juce::File> ({ juce::File ("/a/b.mp3") }));
    EXPECT_TRUE (FilePicker::parseAnswer (save, "").isEmpty());
}

TEST (FilePicker, AStandInZenityRunsFromItsArgumentsWithoutHoldingTheMessageThread)
{
    zorvatest::ScratchFolder scratch;
    const auto work = scratch.folder.getChildFile ("work");
    work.createDirectory();
    const auto bin = programFolder (scratch.folder, "bin", { { "zenity", standInZenity (work) } });
    PickerEnvironment environment (list ({ bin.getFullPathName() }));

    const auto chosen = scratch.folder.getChildFile (juce::String::fromUTF8 ("Bài \"một\".mp3"));
    work.getChildFile ("answer").replaceWithText (chosen.getFullPathName() + "\n");
    FilePicker::Request request;
    request.mode = FilePicker::Mode::saveFile;
    request.title = "Export $(touch " + work.getFullPathName() + "/pwned) `touch " + work.getFullPathName() + "/pwned2`";
    request.folder = scratch.folder;
    request.fileName = "Take.mp3";

    // Declared before the picker and therefore destroyed after it, since the callbacks hold a
    // reference to this list. All three launches append to it, so its size tells how many have
    // answered.
    std::vector<juce::Array<juce::File>> answers;
    auto picker = std::make_unique<FilePicker>();
    picker->launch (request, [&] (const juce::Array<juce::File>& files) { answers.push_back (files); });
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return work.getChildFile ("pid").existsAsFile(); }, 30000));

    // While the chooser shows, the message thread runs what is posted to it.
    bool ran = false;
    juce::MessageManager::callAsync ([&] { ran = true; });
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ran; }, 30000));
    EXPECT_TRUE (picker->isOpen());
    EXPECT_TRUE (answers.empty());

    work.getChildFile ("go").create();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return ! answers.empty(); }, 30000));
    ASSERT_EQ (answers.size(), 1u);
    // The newline that ends the program's output must not become part of the file name.
    EXPECT_EQ (answers[0], juce::Array<juce::File> ({ chosen }));
    EXPECT_FALSE (picker->isOpen());
    const auto args = argumentsWritten (work);
    EXPECT_TRUE (args.contains ("--title=" + request.title)) << args.joinIntoString (" | ");
    EXPECT_TRUE (args.contains ("--filename=" + scratch.folder.getFullPathName() + "/Take.mp3"));
    // A shell that evaluated the title would have run one of the touch commands and left its file
    // behind.
    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (work.getChildFile ("pwned2").exists());

    // Cancelled: zenity ends with 1 and the answer is empty.
    for (const auto& name : { "go", "pid", "args" })
        work.getChildFile (name).deleteFile();
    // The "answer" file is still there, so the program prints a path again and then ends with 1.
    // The exit code, not missing output, has to make the answer empty.
    work.getChildFile ("code").replaceWithText ("1");
    picker->launch (request, [&] (const juce::Array<juce::File>& files) { answers.push_back (files); });
    work.getChildFile ("go").create();
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return answers.size() == 2; }, 30000));
    EXPECT_TRUE (answers[1].isEmpty());

    // The owner goes while the chooser shows: the chooser is ended and nothing answers.
    for (const auto& name : { "go", "pid", "args", "code" })
        work.getChildFile (name).deleteFile();
    picker->launch (request, [&] (const juce::Array<juce::File>& files) { answers.push_back (files); });
    // Waiting for the file alone is not enough: the shell creates it on redirection before echo
    // writes the number.
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return work.getChildFile ("pid").loadFileAsString().trim().isNotEmpty(); }, 30000));
    const int pid = work.getChildFile ("pid").loadFileAsString().trim().getIntValue();
    // Without this check, a pid that was never alive would satisfy the wait for its end below.
    ASSERT_TRUE (processAlive (pid));
    picker.reset();
    // "go" is never created in this round, and the script's own limit is 1800 waits of 0.05 s, or
    // 90 s. An end within 30 s therefore comes from destroying the picker.
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return ! processAlive (pid); }, 30000));
    // Gives a late callback time to arrive before the count is checked.
    zorvatest::pumpMessages (100);
    EXPECT_EQ (answers.size(), 2u);
}

TEST (FilePicker, WithoutADesktopChooserJucesOpensInTheFolderWithTranslatedTexts)
{
    zorvatest::ScratchFolder scratch;
    PickerEnvironment environment (list ({ scratch.folder.getFullPathName() }));
    i18n::setLanguage (i18n::vi, false);
    // An ASSERT returns from the test at once, so the language is put back by a destructor and not
    // by a last statement.
    struct Back
    {
        ~Back() { i18n::setLanguage (i18n::en, false); }
    } back;

    const auto exports = scratch.folder.getChildFile ("Exports");
    exports.createDirectory();
    FilePicker::Request request;
    request.mode = FilePicker::Mode::saveFile;
    request.title = "Export";
    request.folder = exports;
    request.fileName = "Take.mp3";
    request.patterns = { "*.mp3" };
    auto picker = std::make_unique<FilePicker>();
    picker->launch (request, {});

    // Searches the desktop's top-level components afresh on each call, so it serves both to wait
    // for the dialog and to see that it has gone.
    const auto findDialog = []() -> juce::FileChooserDialogBox*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return box;
        return nullptr;
    };
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return findDialog() != nullptr; }, 30000));
    auto* box = findDialog();
    juce::StringArray texts;
    // A std::function, because the lambda has to call itself by name to walk down the children.
    const std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*box);
    for (const char* english : { "New Folder", "file:", "Save", "Cancel" })
    {
        const auto vietnamese = juce::translate (english);
        // An untranslated text comes back unchanged from translate. Without this check, the
        // English label would then count as its own translation in the next line.
        EXPECT_NE (vietnamese, english);
        EXPECT_TRUE (texts.contains (vietnamese)) << english << " in " << texts.joinIntoString (" | ");
        EXPECT_FALSE (texts.contains (english)) << english;
    }
    juce::FileBrowserComponent* browser = nullptr;
    const std::function<void (juce::Component&)> findBrowser = [&] (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            browser = b;
        for (auto* child : c.getChildren())
            findBrowser (*child);
    };
    findBrowser (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), exports);

    // The box and browser pointers must not be used from here on, as the dialog goes with its
    // picker.
    picker.reset();
    EXPECT_TRUE (zorvatest::pumpUntil ([&] { return findDialog() == nullptr; }, 30000));
}
