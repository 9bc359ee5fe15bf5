// The real program has its Livestream tab: the page is registered before the main window
// is built (a registration left to a static object of a library would be dropped by the
// linker and the tab would silently be missing), and a press on the tab builds the page,
// whose studio saves the first scene of a new user.
#include <gtest/gtest.h>
#include "support/TestHome.h"
#include "ProgramSession.h"

using zorvatest::waitFor;

namespace
{
struct Program : zorvatest::ProgramDisplay, zorvatest::ScratchFolder, zorvatest::ProgramSession
{
    Program() : zorvatest::ProgramSession (folder) {}
    ~Program()
    {
        if (! stop())
            ADD_FAILURE() << "the program did not end";
    }

    bool studioStarted() const
    {
        return ! folder.findChildFiles (juce::File::findFiles, true, "scene.json").isEmpty();
    }
};
}

TEST (ProgramLive, TheProgramShowsTheLivestreamTabAndBuildsItsPage)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Program program;
    if (! program.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";
    if (const auto problem = program.start(); problem.isNotEmpty())
        FAIL() << problem;

    EXPECT_FALSE (program.report().region ("liveTab").isEmpty()) << "no Livestream tab";
    EXPECT_FALSE (program.report().region ("cameraPill").isEmpty()) << "no camera pill";
    EXPECT_FALSE (program.studioStarted()) << "the page waits for the tab's first showing";
    EXPECT_TRUE (program.pressUntil ("liveTab", [&] { return program.studioStarted(); }));
}
