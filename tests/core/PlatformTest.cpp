#include <gtest/gtest.h>
#include "core/Paths.h"
#include "core/linux/Launcher.h"
#include "support/TestHome.h"
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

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

    // A disk that fills up part way: the file size limit stands in for it. The short
    // write is reported and the earlier file stays whole.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            oldHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }
        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, oldHandler);
        }
        rlimit saved {};
        void (*oldHandler) (int) = nullptr;
    };
    {
        FileSizeLimit limit (1000);
        EXPECT_FALSE (paths::replaceFileAtomically (target, juce::String::repeatedString ("x", 5000)));
        const juce::String big = juce::String::repeatedString ("y", 5000);
        paths::ReplaceFailure failure;
        EXPECT_FALSE (paths::replaceFileAtomically (target, big.toRawUTF8(), 5000, failure));
        EXPECT_EQ (failure.step, paths::ReplaceFailure::Step::writeTemporary);
        EXPECT_EQ (failure.file.getParentDirectory(), target.getParentDirectory());
        EXPECT_NE (failure.file, target);
    }
    EXPECT_EQ (target.loadFileAsString(), "{}");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (Paths, AtomicReplaceSaysWhichStepFailed)
{
    zorvatest::ScratchFolder scratch;
    const auto blocker = scratch.folder.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // A target that is a folder with something in it cannot be replaced by a file.
    const auto busy = scratch.folder.getChildFile ("busy");
    ASSERT_TRUE (busy.getChildFile ("inside").create().wasOk());

    using Step = paths::ReplaceFailure::Step;
    const struct
    {
        juce::File target;
        Step step;
        juce::File concerned;   // empty: the temporary file, whose name is not known before
    } cases[] = {
        { blocker.getChildFile ("sub/store.json"), Step::createFolder, blocker.getChildFile ("sub") },
        { busy, Step::replaceTarget, busy },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName().toStdString());
        paths::ReplaceFailure failure;
        EXPECT_FALSE (paths::replaceFileAtomically (c.target, "{}", 2, failure));
        EXPECT_EQ (failure.step, c.step);
        EXPECT_EQ (failure.file, c.concerned);
        EXPECT_TRUE (failure.reason.isNotEmpty());
    }
    EXPECT_TRUE (busy.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 1);   // no temporary file left

    paths::ReplaceFailure failure;
    failure.step = Step::createFolder;
    EXPECT_TRUE (paths::replaceFileAtomically (scratch.folder.getChildFile ("ok.json"), "{}", 2, failure));
    EXPECT_EQ (failure.step, Step::none);
}

TEST (Paths, InsideAFolderMeansNoWayOut)
{
    zorvatest::ScratchFolder scratch;
    const auto root = scratch.folder.getChildFile ("Library");
    ASSERT_TRUE (root.getChildFile ("item").createDirectory());
    zorvatest::ScratchFolder elsewhere;
    ASSERT_TRUE (elsewhere.folder.createSymbolicLink (root.getChildFile ("link"), true));
    const struct
    {
        juce::File file;
        bool inside;
    } cases[] = {
        { root.getChildFile ("item/a.mp4"), true },
        { root.getChildFile ("not-yet/a.mp4"), true },
        { root.getChildFile ("link"), true },             // the link itself: deleting it removes only the link
        { root.getChildFile ("link/a.mp4"), false },      // through the link: elsewhere
        { root, false },
        { scratch.folder.getChildFile ("Library-2/a"), false },
        { juce::File (root.getFullPathName() + "/../escape"), false },
        { scratch.folder.getChildFile ("other"), false },
    };
    for (auto& c : cases)
        EXPECT_EQ (paths::isInside (root, c.file), c.inside) << c.file.getFullPathName();
    EXPECT_FALSE (paths::isInside (juce::File(), root));
}

TEST (Launcher, OnlySafeAddressesAreOpened)
{
    // `opened` is what reaches xdg-open when it differs from the address given.
    struct Case { const char* url; bool ok; const char* opened = nullptr; };
    const Case cases[] = {
        { "https://example.org/help", true },
        { "https://example.org:8443/x?q=1#top", true },
        { "mailto:support@example.org", true },
        { "http://127.0.0.1:17890/index.html", true },
        { "http://localhost/x", true },
        { "HTTP://LOCALHOST", true },
        { "http://127.0.0.1?x=1", true },
        { "http://[::1]:8080/", true },
        { "http://example.org/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://a.org/\n--help", false },
        { " https://a.org", false },
        { "https://a.org/a b", false },
        { "", false },
        { "https://", false },
        { "https:///path", false },
        { "https:example.org", false },
        { "http://127.0.0.1.evil.org/", false },
        // A user part: the browser's host is the one after "@".
        { "http://127.0.0.1:80@example.com/", false },
        { "http://localhost@example.com", false },
        { "http://user@localhost/", false },
        { "https://user:secret@example.org/", false },
        { "http://localhost\\@example.com/", false },
        { "http://%6cocalhost/", false },
        { "http://localhost:8o/", false },
        { "http://[::1]evil.org/", false },
        { "http://[]/", false },
        // Mail links keep only the subject, body, cc and bcc fields.
        { "mailto:a@b.org?subject=Hi&attach=/etc/passwd&body=Yo&cc=c@d.org&bcc=e@f.org&x-mailer=1", true,
          "mailto:a@b.org?subject=Hi&body=Yo&cc=c@d.org&bcc=e@f.org" },
        { "mailto:a@b.org?ATTACH=~/.ssh/id_rsa", true, "mailto:a@b.org" },
        { "mailto:a@b.org?Subject=Hello%20there&to=f@g.org", true, "mailto:a@b.org?Subject=Hello%20there" },
    };
    juce::StringArray calls;
    platform::setRunnerForTests ([&] (const juce::StringArray& argv) { calls.add (argv.joinIntoString ("|")); return true; });
    for (auto& c : cases)
    {
        calls.clear();
        EXPECT_EQ (platform::isOpenableUrl (c.url), c.ok) << c.url;
        EXPECT_EQ (platform::openUrl (c.url), c.ok) << c.url;
        EXPECT_EQ (calls.size(), c.ok ? 1 : 0) << c.url;
        if (c.ok)
        {
            EXPECT_EQ (calls[0], juce::String ("xdg-open|") + (c.opened != nullptr ? c.opened : c.url));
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

TEST (Launcher, RevealedNamesReachTheFileManagerWhole)
{
    // dbus-send splits array items at commas: a name with commas (and spaces, "#", "%",
    // non-ASCII letters) must arrive as one URI that decodes to the file's path.
    zorvatest::ScratchFolder scratch;
    for (auto name : { "take 1, final.wav", "a,b,,c.wav", "50% #2?.wav", "bài hát, mới.wav" })
    {
        auto file = scratch.folder.getChildFile (juce::String::fromUTF8 (name));
        ASSERT_TRUE (file.create());
        juce::StringArray argv;
        platform::setRunnerForTests ([&] (const juce::StringArray& a) { argv = a; return true; });
        EXPECT_TRUE (platform::revealFile (file));
        platform::setRunnerForTests ({});

        ASSERT_EQ (argv[0], "dbus-send") << name;
        const auto item = argv[argv.size() - 2];
        ASSERT_TRUE (item.startsWith ("array:string:file://")) << argv.joinIntoString ("|");
        const auto uri = item.fromFirstOccurrenceOf ("array:string:", false, false);
        EXPECT_FALSE (uri.containsAnyOf (", #?")) << uri;
        EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)),
                   file.getFullPathName()) << uri;
        EXPECT_EQ (argv[argv.size() - 1], "string:");
    }
}
