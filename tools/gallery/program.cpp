// Pictures of the real program, a group of its own ("program"): ZorvaStudio started in a
// scratch home on a private virtual display of its own (Xvfb; the developer's pointer and
// screen are left alone), the pointer moved by the display's test extension as a user moves
// it, and the window's picture taken from the screen. One sheet per theme
// (light and dark), "program_<theme key>.png": the de-esser's value opened for typing with
// "42" typed, and the pointer resting on the footer's "EQ" button. Without the display's
// XTest extension, or when the program does not come up, the group says so and paints nothing.
#include "Sheets.h"
#include "app/ProgramSession.h"
#include <iostream>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A virtual display of the gallery's own while it lives: Xvfb picks a free display number
// and tells it through a pipe. name is empty when none could be started.
struct PrivateDisplay
{
    PrivateDisplay()
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        const auto fd = std::to_string (fds[1]);
        std::string exe = "Xvfb", displayFd = "-displayfd", screenFlag = "-screen", screen = "0", size = "1400x1000x24",
                    noTcp = "-nolisten", tcp = "tcp";
        std::string fdText = fd;
        char* argv[] = { exe.data(), displayFd.data(), fdText.data(), screenFlag.data(), screen.data(), size.data(),
                         noTcp.data(), tcp.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        const bool spawned = posix_spawnp (&pid, exe.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);
        std::string number;
        pollfd p { fds[0], POLLIN, 0 };
        while (spawned && poll (&p, 1, 15000) > 0)
        {
            char c = 0;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close (fds[0]);
        if (! spawned)
            pid = -1;
        else if (! number.empty())
            name = ":" + number;
    }

    ~PrivateDisplay()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t pid = -1;
    std::string name;
};

// While it lives, DISPLAY names the private display (for the program and the test's own
// connections), and afterwards what it named before.
struct DisplayVariable
{
    explicit DisplayVariable (const std::string& name)
    {
        if (const char* old = std::getenv ("DISPLAY"))
            saved = old, hadOld = true;
        setenv ("DISPLAY", name.c_str(), 1);
    }
    ~DisplayVariable()
    {
        if (hadOld)
            setenv ("DISPLAY", saved.c_str(), 1);
        else
            unsetenv ("DISPLAY");
    }
    std::string saved;
    bool hadOld = false;
};

// The sheet's picture of the program in one theme, or an invalid image with the reason told.
juce::Image programShot (const juce::String& themeKey)
{
    PrivateDisplay display;
    if (display.name.empty())
    {
        std::cerr << "zorva_gallery: no private display (Xvfb) could be started; no pictures of the program\n";
        return {};
    }
    struct Home
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("zorva-gallery-program", {}, false);
        Home() { folder.createDirectory(); }
        ~Home() { folder.deleteRecursively(); }
    } home;
    DisplayVariable variable (display.name);
    zorvatest::ProgramSession program (home.folder);
    if (! program.input.hasXTest())
    {
        std::cerr << "zorva_gallery: the display has no XTest extension; no pictures of the program\n";
        return {};
    }
    if (const auto problem = program.start ([&themeKey] (juce::PropertiesFile& p) { p.setValue ("theme", themeKey); });
        problem.isNotEmpty())
    {
        std::cerr << "zorva_gallery: " << problem << "; no picture of the program\n";
        return {};
    }
    if (program.pressUntil ("knobLabel3", [&program] { return program.report().inlineKnob == 3; }))
        program.type ({ XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_4, XK_2 });
    else
        std::cerr << "zorva_gallery: the knob's field did not open in the program\n";
    program.input.moveTo (program.onScreen (program.report().region ("eq").getCentre()));
    // Time to paint the hover and the typed text.
    juce::Thread::sleep (1200);
    // From the screen, so that the tooltip over the window is in the picture too.
    return program.input.screenPicture (program.input.bounds (program.refreshMainWindow()));
}
}

namespace gallery
{
void renderProgramSheets (const juce::File& outputFolder)
{
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        const auto& preset = theme::presetFor (id);
        const auto shot = programShot (preset.key);
        if (! shot.isValid())
            return;
        writeCaptionedSheet ({ { "The running program: the de-esser's value typed, the pointer on EQ", shot } }, preset.palette,
                             preset.name,
                             outputFolder.getChildFile ("program_" + preset.key + ".png"));
    }
}
}
