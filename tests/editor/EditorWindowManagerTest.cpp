// The main window with a real window manager (openbox) on a private display: compact
// mode hides it, and the bar's open-full-window callback brings it back, un-minimised
// and active. The window parts run in a child process, whose display is the private one.
#include "ChildRun.h"
#include "StandaloneWindowFixture.h"
#include "../ui/X11TestServer.h"
#include "ui/linux/X11Session.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <iostream>

extern char** environ;

using namespace edtest;

namespace
{
bool isChild (const char* role)
{
    return juce::SystemStats::getEnvironmentVariable ("ZORVA_TEST_CHILD", {}) == role;
}

// openbox on the given display, stopped when the object dies.
class WindowManager
{
public:
    explicit WindowManager (const juce::String& display)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "DISPLAY=", 8) != 0)
                env.emplace_back (*e);
        env.push_back (("DISPLAY=" + display).toStdString());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = { "openbox", "--sm-disable", nullptr };
        if (posix_spawnp (&pid, "openbox", &actions, nullptr, const_cast<char**> (argv), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~WindowManager() { x11test::stopProcess (pid); }

    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// The window the window manager reports as active; 0 when none.
Window activeWindow (Display* display)
{
    auto active = x11session::readLong (display, DefaultRootWindow (display),
                                        x11session::atom (display, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return active ? (Window) *active : 0;
}

Window windowOf (juce::Component& c)
{
    auto* peer = c.getPeer();
    return peer != nullptr ? (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()) : 0;
}

// Asks the window manager to activate a window, as a task bar would.
void activateForUser (Display* display, Window window)
{
    x11session::sendToWindowManager (display, window, x11session::atom (display, "_NET_ACTIVE_WINDOW"), { 2, 0, 0 });
    XSync (display, False);
}

// Another program's window, shown and made the active one.
Window showOtherWindow (Display* display)
{
    auto other = XCreateSimpleWindow (display, DefaultRootWindow (display), 10, 10, 200, 150, 0, 0, 0);
    XMapWindow (display, other);
    XSync (display, False);
    // Once the window manager manages it (it gave it a WM_STATE), it can be activated.
    pumpUntil ([&] { return ! x11session::readLongs (display, other, x11session::atom (display, "WM_STATE"),
                                                     x11session::atom (display, "WM_STATE")).empty(); });
    // Asked again while waiting: a window of ours that was still settling may take the
    // focus back once.
    auto asked = juce::Time::getMillisecondCounter() - 1000;
    pumpUntil ([&]
    {
        if (juce::Time::getMillisecondCounter() - asked >= 500)
        {
            activateForUser (display, other);
            asked = juce::Time::getMillisecondCounter();
        }
        return activeWindow (display) == other;
    });
    return other;
}
}

TEST (EditorWindowManager, CompactModeHidesTheWindowAndTheBarBringsItBackUnminimisedAndActive)
{
    if (isChild ("wm"))
        GTEST_SKIP() << "the parent's part";
    x11test::PrivateServer server;
    if (server.name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    WindowManager openbox (server.name());
    ASSERT_TRUE (openbox.started()) << "openbox is installed by scripts/setup.sh";

    Display* display = XOpenDisplay (server.name().toRawUTF8());
    ASSERT_NE (display, nullptr);
    const bool managed = pumpUntil ([display] { return x11session::windowManagerRunning (display); }, 30000);
    XCloseDisplay (display);
    ASSERT_TRUE (managed) << "openbox did not come up";

    const auto result = runChildTests ("EditorWindowManagerChild.*", "wm", { { "DISPLAY", server.name() } });
    ASSERT_TRUE (result.finished) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("[  PASSED  ] 1 test")) << result.output;
}

TEST (EditorWindowManagerChild, Run)
{
    if (! isChild ("wm"))
        GTEST_SKIP() << "runs in the child of EditorWindowManager.CompactModeHidesTheWindowAndTheBarBringsItBackUnminimisedAndActive";

    x11session::setDisplayNameForTests ({});
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ASSERT_TRUE (x11session::windowManagerRunning (display));

    StandaloneFixture fixture;
    auto& window = *fixture.window;
    auto* editor = window.editor();
    ASSERT_NE (editor, nullptr);
    // The window's native id changes when its style changes (the frameless look is set
    // on the first timer tick): ask for it every time.
    auto ours = [&window] { return windowOf (window); };
    ASSERT_TRUE (pumpUntil ([&] { return window.getTitleBarHeight() == 0 && window.isShowing() && activeWindow (display) == ours(); }))
        << "the new window was never activated";

    // Minimised behind another program's window: bringing it to the front restores it
    // and makes it the active one.
    auto other = showOtherWindow (display);
    ASSERT_TRUE (pumpUntil ([&] { return activeWindow (display) == other; }));
    window.setMinimised (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isMinimised(); })) << "openbox did not minimise the window";
    editor->bringMainWindowToFront();
    EXPECT_TRUE (pumpUntil ([&] { return ! window.isMinimised() && activeWindow (display) == ours(); }))
        << "minimised " << window.isMinimised() << ", active " << activeWindow (display) << " (ours " << ours() << ")";

    // Compact mode hides it; the other program comes to the front meanwhile.
    editor->enterEdgeBar();
    ASSERT_TRUE (editor->isCompactMode());
    EXPECT_TRUE (pumpUntil ([&] { XWindowAttributes a {}; return XGetWindowAttributes (display, ours(), &a) != 0 && a.map_state == IsUnmapped; }))
        << "the main window stayed on screen: " << [&] { XWindowAttributes a {}; XGetWindowAttributes (display, ours(), &a); return a.map_state; }();
    const auto another = showOtherWindow (display);
    ASSERT_TRUE (pumpUntil ([&] { return activeWindow (display) == another; }));

    // The bar's logo: the full window again, shown, not minimised and active.
    ASSERT_TRUE (editor->getEdgeBar()->onShowMainWindow);
    editor->getEdgeBar()->onShowMainWindow();
    EXPECT_FALSE (editor->isCompactMode());
    EXPECT_TRUE (pumpUntil ([&]
    {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, ours(), &a) != 0 && a.map_state == IsViewable && ! window.isMinimised()
               && activeWindow (display) == ours();
    })) << "active " << activeWindow (display) << " (ours " << ours() << ")";

    // The karaoke window's button restores a minimised karaoke window, never closes it.
    editor->toggleKaraokeWindow();
    auto* karaoke = editor->getKaraokeWindow();
    ASSERT_NE (karaoke, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return karaoke->isShowing() && karaoke->getPeer() != nullptr; }));
    // Asked again while waiting: a request sent before the window manager took the new
    // window on is dropped.
    auto minimiseAsked = juce::Time::getMillisecondCounter() - 1000;
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (juce::Time::getMillisecondCounter() - minimiseAsked >= 500)
        {
            karaoke->getPeer()->setMinimised (true);
            minimiseAsked = juce::Time::getMillisecondCounter();
        }
        return karaoke->getPeer()->isMinimised();
    }));
    editor->toggleKaraokeWindow();
    EXPECT_EQ (editor->getKaraokeWindow(), karaoke);
    EXPECT_TRUE (pumpUntil ([&] { return ! karaoke->getPeer()->isMinimised() && karaoke->isVisible(); }));

    XDestroyWindow (display, other);
    XCloseDisplay (display);
}
