#include <gtest/gtest.h>
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "support/TestHome.h"
#include <cstdlib>

TEST (Paths, FollowTheXdgFolders)
{
    auto config = juce::File (std::getenv ("XDG_CONFIG_HOME"));
    auto data = juce::File (std::getenv ("XDG_DATA_HOME"));
    EXPECT_EQ (paths::settingsFile(), config.getChildFile ("Zorva Studio/Zorva Studio.settings"));
    EXPECT_EQ (paths::earlierSettingsFile(), config.getChildFile ("Kestro Studio/Kestro Studio.settings"));
    EXPECT_EQ (paths::dataFolder(), data.getChildFile ("Zorva Studio"));
    EXPECT_EQ (paths::settingsOptions().getDefaultFile(), paths::settingsFile());
    EXPECT_EQ (paths::earlierSettingsOptions().getDefaultFile(), paths::earlierSettingsFile());
    EXPECT_TRUE (paths::scratchFolder().isDirectory());
}

TEST (Paths, AtomicReplaceWritesWholeFilesOnly)
{
    zorvatest::ScratchFolder scratch;
    auto target = scratch.folder.getChildFile ("sub/store.json");
    ASSERT_TRUE (paths::replaceFileAtomically (target, juce::String ("{\"a\":1}")));
    EXPECT_EQ (target.loadFileAsString(), "{\"a\":1}");
    ASSERT_TRUE (paths::replaceFileAtomically (target, juce::String ("{}")));
    EXPECT_EQ (target.loadFileAsString(), "{}");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (Launcher, OnlySafeAddressesAreOpened)
{
    struct Case { const char* url; bool ok; };
    const Case cases[] = {
        { "https://example.org/help", true },
        { "mailto:support@example.org", true },
        { "http://127.0.0.1:17890/index.html", true },
        { "http://localhost/x", true },
        { "http://[::1]:8080/", true },
        { "http://example.org/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://a.org/\n--help", false },
        { " https://a.org", false },
        { "", false },
        { "http://127.0.0.1.evil.org/", false },
    };
    juce::StringArray calls;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { calls.add (argv.joinIntoString ("|")); return true; });
    for (auto& c : cases)
    {
        calls.clear();
        EXPECT_EQ (platform::openUrl (c.url), c.ok) << c.url;
        EXPECT_EQ (calls.size(), c.ok ? 1 : 0) << c.url;
        if (c.ok)
        {
            EXPECT_EQ (calls[0], juce::String ("xdg-open|") + c.url);
        }
    }
    platform::setRunnerForTests ({});
}

TEST (Launcher, ArgumentsPassUnchangedWithoutAShell)
{
    zorvatest::ScratchFolder scratch;
    auto out = scratch.folder.getChildFile ("args.txt");
    auto tricky = juce::String ("a b; touch ") + scratch.folder.getChildFile ("pwned").getFullPathName() + " $(id)";
    ASSERT_TRUE (platform::launch ({ "/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, out.getFullPathName() }));
    for (int i = 0; i < 100 && ! out.existsAsFile(); ++i)
        juce::Thread::sleep (20);
    juce::Thread::sleep (50);
    EXPECT_EQ (out.loadFileAsString(), tricky);
    EXPECT_FALSE (scratch.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (platform::launch ({ "/no/such/program" }));
}

TEST (Launcher, RevealAsksTheFileManagerThenFallsBackToTheFolder)
{
    zorvatest::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("take.wav");
    file.create();
    juce::StringArray calls;
    bool fileManagerAnswers = false;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv)
    {
        calls.add (argv[0]);
        return argv[0] == "xdg-open" || fileManagerAnswers;
    });
    EXPECT_TRUE (platform::revealFile (file));
    EXPECT_EQ (calls, juce::StringArray ({ "dbus-send", "xdg-open" }));

    calls.clear();
    fileManagerAnswers = true;
    EXPECT_TRUE (platform::revealFile (file));
    EXPECT_EQ (calls, juce::StringArray ({ "dbus-send" }));

    EXPECT_FALSE (platform::revealFile (scratch.folder.getChildFile ("missing.wav")));
    platform::setRunnerForTests ({});
}
