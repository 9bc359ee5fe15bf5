// The Settings dialog of the real program on a private sound server, used as a new user
// would (XTest): every tab
// visited, English and back, Large then Normal text, another theme, speaker mode on with
// its three rows, the state saved to a file and loaded back, the routing screen and Auto Mic Setup, compact mode's free position, the
// support page and a link from About, and "Restore and restart", which starts the program
// again clean. The program tells where it painted the dialog through its test report.
#include <gtest/gtest.h>
#include "dsp/ParameterTable.h"
#include "support/TestHome.h"
#include "core/Paths.h"
#include "ProgramSession.h"
#include "support/PrivatePulseServer.h"
#include <csignal>

using zorvatest::waitFor;

namespace
{
// What the report says of the Settings dialog.
struct SettingsReport
{
    struct Row { int id = 0; bool enabled = true; int selected = -1; juce::Rectangle<int> area; };
    bool shown = false, chooser = false;   // chooser: the one of a state file to save or load
    int current = -1;
    juce::StringArray tabTitles;
    std::vector<juce::Rectangle<int>> tabs;
    std::vector<Row> rows;
    std::map<std::pair<int, int>, juce::Rectangle<int>> options;
    juce::String page;
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> links;
    juce::Rectangle<int> reset;
    double scale = 1.0;

    static SettingsReport read (const juce::File& file)
    {
        SettingsReport r;
        for (const auto& line : zorvatest::ProgramReport::linesOf (file))
        {
            const auto& t = line.t;
            if (t[0] == "scale")
                r.scale = t[1].getDoubleValue();
            else if (t[0] == "settings")
                r.shown = true;
            else if (t[0] == "settingscurrent")
                r.current = t[1].getIntValue();
            else if (t[0] == "settingstab" && t.size() >= 7)
            {
                r.tabs.push_back (line.rect (2));
                r.tabTitles.add (line.text.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false)
                                     .fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false)
                                     .fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));
            }
            else if (t[0] == "settingsrow" && t.size() == 8)
                r.rows.push_back ({ t[1].getIntValue(), t[2] == "1", t[3].getIntValue(), line.rect (4) });
            else if (t[0] == "settingsoption" && t.size() == 7)
                r.options[{ t[1].getIntValue(), t[2].getIntValue() }] = line.rect (3);
            else if (t[0] == "settingspage")
                r.page = line.rest();
            else if (t[0] == "aboutlink" && t.size() == 6)
                r.links.push_back ({ t[5], line.rect (1) });
            else if (t[0] == "resetbutton")
                r.reset = line.rect (1);
            else if (t[0] == "statechooser")
                r.chooser = true;
        }
        return r;
    }
    const Row* row (int id) const
    {
        for (const auto& r : rows)
            if (r.id == id)
                return &r;
        return nullptr;
    }
};

// A stand-in for xdg-open first on the path: it writes what it was asked to open.
struct LauncherStub
{
    explicit LauncherStub (const juce::File& folder) : bin (folder.getChildFile ("stub-bin")), log (folder.getChildFile ("opened.txt"))
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\necho \"$@\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);
        const char* old = std::getenv ("PATH");
        savedPath = old != nullptr ? old : "";
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }
    ~LauncherStub() { ::setenv ("PATH", savedPath.toRawUTF8(), 1); }
    juce::File bin, log;
    juce::String savedPath;
};

// The processes started from the program's own file with the argument, in this home.
std::vector<int> relaunched (const juce::File& home)
{
    std::vector<int> found;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const int pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // Both files hold NUL-separated strings; their size reads as 0, so they are read as streams.
        auto lines = [] (const juce::File& file)
        {
            juce::MemoryBlock block;
            juce::FileInputStream in (file);
            if (! in.openedOk())
                return juce::String();
            in.readIntoMemoryBlock (block);
            auto* bytes = static_cast<char*> (block.getData());
            for (size_t i = 0; i < block.getSize(); ++i)
                if (bytes[i] == 0)
                    bytes[i] = '\n';
            return juce::String::fromUTF8 (bytes, (int) block.getSize());
        };
        const auto words = juce::StringArray::fromLines (lines (entry.getChildFile ("cmdline")));
        const auto environment = lines (entry.getChildFile ("environ"));
        if (words.contains ("--after-factory-reset") && words[0] == ZORVA_STUDIO_EXE
            && environment.contains ("HOME=" + home.getFullPathName() + "\n"))
            found.push_back (pid);
    }
    return found;
}

struct Program : zorvatest::ProgramDisplay, zorvatest::ScratchFolder, zorvatest::ProgramSession
{
    Program() : zorvatest::ProgramSession (folder) {}
    ~Program()
    {
        if (::testing::Test::HasFailure() && pressLog.isNotEmpty())
            ADD_FAILURE() << "presses that changed nothing:" << pressLog;
        stop();
        for (const int pid : relaunched (home))
            kill (pid, SIGKILL);
    }

    SettingsReport settings() const { return SettingsReport::read (reportFile); }

    // Clicks a point of the dialog (in the program's screen units) until the condition holds.
    bool clickUntil (const std::function<juce::Rectangle<int> (const SettingsReport&)>& target, const std::function<bool()>& done,
                     const juce::String& what)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto s = settings();
            const auto area = target (s);
            if (area.isEmpty())
            {
                pressLog << "\n" << what << ": not reported";
                return false;
            }
            input.click ((area.getCentre().toDouble() * s.scale).roundToInt());
            if (waitFor (done, 12000))
                return true;
            pressLog << "\n" << what << ", click " << (attempt + 1) << ": nothing changed";
        }
        return false;
    }
    bool clickTab (const juce::String& title)
    {
        return clickUntil ([title] (const SettingsReport& s) { const int i = s.tabTitles.indexOf (title); return i < 0 ? juce::Rectangle<int>() : s.tabs[(size_t) i]; },
                           [this, title] { const auto s = settings(); return s.current >= 0 && s.tabTitles[s.current] == title && s.page.isEmpty(); },
                           "tab " + title);
    }
    bool clickOption (int id, int option, const std::function<bool()>& done)
    {
        return clickUntil ([id, option] (const SettingsReport& s) { const auto i = s.options.find ({ id, option }); return i == s.options.end() ? juce::Rectangle<int>() : i->second; },
                           done, "row " + juce::String (id) + " option " + juce::String (option));
    }
    bool clickRow (int id, const std::function<bool()>& done)
    {
        return clickUntil ([id] (const SettingsReport& s) { const auto* r = s.row (id); return r == nullptr ? juce::Rectangle<int>() : r->area; },
                           done, "row " + juce::String (id));
    }
    bool openSettings()
    {
        return settings().shown || pressUntil ("settings", [this] { return settings().shown; });
    }
    bool selected (int id, int option) const
    {
        const auto s = settings();
        const auto* r = s.row (id);
        return r != nullptr && r->selected == option;
    }
};
}

// On a private sound server, as the program plays at a singer's home.
class ProgramSettings : public pulsetest::PrivatePulseTest
{
};

TEST_F (ProgramSettings, ANewUserGoesThroughTheSettingsDialog)
{
    Program program;
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    if (! program.input.hasXTest())
        GTEST_SKIP() << "the display has no XTest extension";
    LauncherStub launcher (program.folder);
    const auto problem = program.start ([] (juce::PropertiesFile& settings)
    {
        zorvatest::ProgramSession::useTestOutputs (settings);
        settings.setValue ("webBase", "https://zorva.example");   // the About tab shows its web site
        settings.setValue ("zorvaTestMark", "before the reset");
        settings.setValue ("lastStateFile", settings.getFile().getParentDirectory().getParentDirectory().getParentDirectory()
                                                .getChildFile ("Documents/evening.state").getFullPathName());
    });
    ASSERT_TRUE (problem.isEmpty()) << problem;

    ASSERT_TRUE (program.openSettings());
    const auto titles = program.settings().tabTitles;
    EXPECT_EQ (titles, juce::StringArray ({ "Audio", "Appearance", "Community", "AI Assistant", "Floating recording button", "Compact mode",
                                            "Session", "About" }));
    for (const auto& title : titles)
        EXPECT_TRUE (program.clickTab (title)) << title;

    // Appearance: Vietnamese and back, Large then Normal text, another theme.
    ASSERT_TRUE (program.clickTab ("Appearance"));
    EXPECT_TRUE (program.clickOption (30, 0, [&] { return program.settings().tabTitles.contains (juce::String::fromUTF8 ("Giao di\xe1\xbb\x87n")); }));
    EXPECT_EQ (program.settings().current, 1);   // reopened on the same tab
    EXPECT_TRUE (program.clickOption (30, 1, [&] { return program.settings().tabTitles.contains ("Appearance"); }));
    EXPECT_TRUE (program.clickOption (31, 1, [&] { return std::abs (program.settings().scale - 1.12) < 0.01 && program.selected (31, 1); }));
    EXPECT_TRUE (program.clickOption (31, 0, [&] { return std::abs (program.settings().scale - 1.0) < 0.01 && program.selected (31, 0); }));
    const auto* themes = program.settings().row (10);
    ASSERT_NE (themes, nullptr);
    const int otherTheme = themes->selected == 1 ? 2 : 1;
    EXPECT_TRUE (program.clickOption (10, otherTheme, [&] { return program.selected (10, otherTheme); }));

    // Audio: speaker mode asks first; confirmed, three rows appear.
    ASSERT_TRUE (program.clickTab ("Audio"));
    EXPECT_TRUE (program.clickOption (70, 1, [&] { return ! program.settings().shown; }));   // the question replaces the dialog
    for (int i = 0; i < 5 && program.report().param (paramid::speakerMode) < 0.5; ++i)
    {
        program.input.key (XK_Return);
        waitFor ([&] { return program.report().param (paramid::speakerMode) > 0.5; }, 4000);
    }
    EXPECT_GT (program.report().param (paramid::speakerMode), 0.5);
    ASSERT_TRUE (program.openSettings());
    EXPECT_TRUE (waitFor ([&] { const auto s = program.settings(); return s.row (71) != nullptr && s.row (72) != nullptr && s.row (73) != nullptr; }, 20000));

    // Session: the state saved to a file and loaded back. The file dialogs open on the file
    // named last, so Return in them saves and loads it.
    const auto stateFile = program.home.getChildFile ("Documents/evening.state");
    auto pressReturnUntil = [&] (const std::function<bool()>& done)
    {
        for (int i = 0; i < 6 && ! done(); ++i)
        {
            program.input.key (XK_Return);
            waitFor (done, 3000);
        }
        return done();
    };
    // Settings stays open under the chooser and closes once a file is chosen.
    ASSERT_TRUE (program.clickTab ("Session"));
    EXPECT_TRUE (program.clickRow (20, [&] { const auto s = program.settings(); return s.chooser && s.shown; }));
    EXPECT_TRUE (pressReturnUntil ([&] { return stateFile.existsAsFile(); })) << "no state was saved";
    EXPECT_TRUE (waitFor ([&] { return ! program.settings().shown; }, 20000));
    ASSERT_TRUE (program.openSettings());
    ASSERT_TRUE (program.clickTab ("Audio"));
    EXPECT_TRUE (program.clickOption (70, 0, [&] { return program.report().param (paramid::speakerMode) < 0.5; }));
    ASSERT_TRUE (program.clickTab ("Session"));

    // A cancelled chooser comes back to the Session tab, Settings still open, nothing loaded.
    EXPECT_TRUE (program.clickRow (21, [&] { return program.settings().chooser; }));
    for (int i = 0; i < 6 && program.settings().chooser; ++i)
    {
        program.input.key (XK_Escape);
        waitFor ([&] { return ! program.settings().chooser; }, 3000);
    }
    {
        const auto s = program.settings();
        EXPECT_FALSE (s.chooser);
        EXPECT_TRUE (s.shown) << "a cancel closed Settings";
        EXPECT_TRUE (s.current >= 0 && s.tabTitles[s.current] == "Session");
        EXPECT_LT (program.report().param (paramid::speakerMode), 0.5);
    }

    EXPECT_TRUE (program.clickRow (21, [&] { return program.settings().chooser; }));
    EXPECT_TRUE (pressReturnUntil ([&] { return program.report().param (paramid::speakerMode) > 0.5; })) << "the saved state was not loaded";
    ASSERT_TRUE (program.openSettings());
    ASSERT_TRUE (program.clickTab ("Audio"));

    // The routing screen is a page of the Audio tab; Auto Mic Setup takes the dialog's place.
    EXPECT_TRUE (program.clickRow (1, [&] { return program.settings().page == "Audio Routing"; }));
    EXPECT_TRUE (program.clickTab ("Audio"));   // the current tab closes the page
    EXPECT_TRUE (program.clickRow (2, [&] { return ! program.settings().shown && ! program.others().empty(); }));
    program.closeOthers();

    // Compact mode: "Free position" dims the point on the edge and enables the direction.
    ASSERT_TRUE (program.openSettings());
    ASSERT_TRUE (program.clickTab ("Compact mode"));
    EXPECT_TRUE (program.clickOption (80, 4, [&] {
        const auto s = program.settings();
        return s.row (81) != nullptr && ! s.row (81)->enabled && s.row (82) != nullptr && s.row (82)->enabled;
    }));

    // About: a link reaches the launcher; "Report a problem" opens the support page on the tab.
    ASSERT_TRUE (program.clickTab ("About"));
    auto linkTo = [] (const juce::String& target)
    {
        return [target] (const SettingsReport& s)
        {
            for (const auto& [to, area] : s.links)
                if (to == target)
                    return area;
            return juce::Rectangle<int>();
        };
    };
    ASSERT_TRUE (waitFor ([&] { return ! program.settings().links.empty(); }, 20000));
    EXPECT_TRUE (program.clickUntil (linkTo ("https://zorva.example/"),
                                     [&] { return launcher.log.loadFileAsString().contains ("https://zorva.example/"); }, "web site link"));
    EXPECT_TRUE (program.clickUntil (linkTo ("zorva-internal:support"),
                                     [&] { return program.settings().page == "Report a problem to support"; }, "support link"));
    EXPECT_FALSE (launcher.log.loadFileAsString().contains ("support"));

    // Session: "Restore and restart" starts the program again, clean but for the language.
    ASSERT_TRUE (program.clickTab ("Session"));
    ASSERT_TRUE (program.clickRow (22, [&] { return ! program.settings().reset.isEmpty(); }));
    const int before = program.app->pid;
    EXPECT_TRUE (program.clickUntil ([] (const SettingsReport& s) { return s.reset; },
                                     [&] { return program.app->pid <= 0 || program.app->exitStatusNow() >= 0 || ! relaunched (program.home).empty(); },
                                     "Restore and restart"));
    EXPECT_TRUE (waitFor ([&] { return program.app->pid <= 0 || program.app->exitStatusNow() >= 0; }, 30000)) << "the program did not quit";
    EXPECT_TRUE (waitFor ([&] { return ! relaunched (program.home).empty(); }, 30000)) << "no process started with --after-factory-reset";
    const auto relaunch = relaunched (program.home);
    EXPECT_TRUE (std::none_of (relaunch.begin(), relaunch.end(), [before] (int pid) { return pid == before; }));
    juce::PropertiesFile after (zorvatest::settingsIn (program.home, "Zorva Studio"), paths::settingsOptions());
    EXPECT_FALSE (after.containsKey ("zorvaTestMark"));
    EXPECT_FALSE (after.containsKey ("webBase"));
    EXPECT_EQ (after.getValue ("language"), "en");
}
