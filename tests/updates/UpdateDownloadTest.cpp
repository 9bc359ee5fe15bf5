// Downloading the release's package from the test server: the sources tried in turn,
// the size and SHA-256 checks, the hand-over to the package installer (a recording
// launcher), and a manager destroyed in the middle.
#include "UpdateFixtures.h"
#include <sys/stat.h>

using namespace uptest;
using Server = zorvatest::LocalHttpServer;

namespace
{
// A release host on the test server with one package of the given bytes.
struct PackageServer
{
    PackageServer() : hosts (releaseHostAt (server.base())) {}

    juce::String downloads() const { return server.base() + "/zorva/studio/releases/download/v1.14.0/"; }
    // The mirror has an address of its own on the same server, so a test can choose which of the
    // two serves the package.
    juce::String mirror() const { return server.base() + "/download/v1.14.0/"; }

    // The payload of version 1.14.0 whose package is at `url` (and the other sources).
    juce::var payload (const juce::String& url, const juce::String& sha, juce::int64 size, const juce::StringArray& sources = {})
    {
        // Without further sources the payload carries an empty list and the package address stands
        // alone.
        juce::Array<juce::var> list;
        for (const auto& s : sources)
            list.add (s);
        return object ({ { "latest_version", "1.14.0" }, { "linux_installer_url", url }, { "linux_installer_sha256", sha },
                         { "linux_installer_size_bytes", size }, { "linux_installer_sources", list } });
    }

    // Serves `bytes` as version 1.14.0's package on the mirror.
    void serveOnMirror (const juce::MemoryBlock& bytes)
    {
        server.answer ("/download/v1.14.0/" + packageName ("1.14.0"), bytesAnswer (bytes));
    }

    // Offers the mirror's package of `bytes` (its SHA-256, no stated size) to the manager.
    void offerFromMirror (UpdateManager& manager, const juce::MemoryBlock& bytes)
    {
        manager.applyServerUpdatePayload (payload (mirror() + packageName ("1.14.0"), sha256Of (bytes), 0), false);
    }

    // The server must be declared before the hosts: members are initialised in this order, and the
    // constructor builds the hosts from the server's address.
    Server server { true };
    UpdateManager::Hosts hosts;
};

// Where the package is expected to end up; the file need not exist.
juce::File packageFile() { return UpdateManager::downloadFolder().getChildFile (packageName ("1.14.0")); }

// Lists files but not folders, by name and sorted. A folder that does not exist gives an empty
// list, so an empty result also covers a download folder that was never made.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
}

TEST (UpdateDownload, AVerifiedPackageGoesToThePackageInstallerAsOneArgument)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    RecordingLauncher launcher;
    // Well above 64 KiB, a size that a test below expects to be refused as no package.
    const auto bytes = packageBytes (300000);
    s.server.answer ("/zorva/studio/releases/download/v1.14.0/" + packageName ("1.14.0"), bytesAnswer (bytes));

    UpdateManager manager (false);
    int saves = 0;
    manager.saveProgramState = [&saves] { ++saves; };
    // Digest and size both match the bytes served, so either check alone or both together must let
    // this package through.
    manager.applyServerUpdatePayload (s.payload (s.downloads() + packageName ("1.14.0"), sha256Of (bytes), (juce::int64) bytes.getSize()), false);
    DownloadOutcome outcome;
    manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
    // Set before the call returns, which is what lets a second start be refused while this one
    // runs.
    EXPECT_EQ (manager.status.load(), UpdateManager::downloading);
    ASSERT_TRUE (outcome.waitForIt());

    EXPECT_TRUE (outcome.ok) << outcome.message;
    EXPECT_EQ (outcome.message, "Downloaded v1.14.0. Starting the installer...");
    EXPECT_GE (outcome.progressCalls, 1);
    EXPECT_EQ (manager.status.load(), UpdateManager::installing);
    EXPECT_EQ (saves, 1) << "the program's state is saved before the installer opens";

    const auto file = packageFile();
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock onDisk;
    file.loadFileAsData (onDisk);
    // The file is compared byte by byte, apart from the manager's own check of the digest.
    EXPECT_EQ (onDisk, bytes);
    struct stat info {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // Masks out the three execute bits, for owner, group and others; the package is meant to be
    // read by an installer and not run.
    EXPECT_EQ (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH), 0u) << "never made executable";

    const auto launched = launcher.all();
    ASSERT_EQ (launched.size(), 1u);
    // The path is an element of its own in the list, so spaces or quotes in it need no escaping
    // here. The command shown to the user is one line of text and does quote it.
    EXPECT_EQ (launched[0], juce::StringArray ("xdg-open", file.getFullPathName()));
    EXPECT_EQ (manager.installCommand(), "sudo apt install '" + file.getFullPathName() + "'");

    // Backups were made before the download and before the installer.
    EXPECT_TRUE (paths::dataFolder().getChildFile ("backups").isDirectory());
    EXPECT_FALSE (filesIn (UpdateManager::downloadFolder()).joinIntoString (",").contains (".part"));
}

TEST (UpdateDownload, WithoutAPackageInstallerTheFileIsShownAndTheCommandStays)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    RecordingLauncher launcher ("");   // no program is registered for packages
    const auto bytes = packageBytes (100000);
    s.serveOnMirror (bytes);

    UpdateManager manager (false);
    s.offerFromMirror (manager, bytes);
    DownloadOutcome outcome;
    manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
    ASSERT_TRUE (outcome.waitForIt());
    // The result is false because nothing was opened, yet the status below is ready: the package
    // was downloaded, passed its check and can still be installed by hand.
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, "The installer has been shown in its folder so you can open it yourself.");
    EXPECT_EQ (manager.status.load(), UpdateManager::ready);
    const auto launched = launcher.all();
    // The lines below index the first launch, so an empty list must end the test here.
    ASSERT_FALSE (launched.empty());
    EXPECT_NE (launched[0][0], "xdg-open") << "the file is shown, not opened";
    EXPECT_TRUE (launched[0].joinIntoString (" ").contains ("ShowItems"));
    EXPECT_TRUE (manager.installCommand().startsWith ("sudo apt install '"));
}

TEST (UpdateDownload, SourcesAreTriedInTurnUntilOneIsWholeAndMatches)
{
    PrivateFolders folders;
    // Both have the same length and differ in their bytes, so the digest is what tells the right
    // package from the wrong one.
    const auto good = packageBytes (200000, 1), other = packageBytes (200000, 2);
    // Exactly 64 times 1024 bytes. Its row states the right digest, so the refusal comes from the
    // size.
    const auto small = packageBytes (65536, 3);

    auto cut = bytesAnswer (good);
    cut.cutAfter = 150000;
    // One byte more than the 200000 its row states, which makes it the smallest excess there is.
    auto longer = bytesAnswer (packageBytes (200001, 1));
    auto missing = Server::text (404, "no");

    struct Row
    {
        const char* name;
        std::vector<Server::Answer> answers;   // one per source
        const juce::MemoryBlock* expected;     // whose digest the release states
        juce::int64 statedSize;
        bool verified;
        const char* message;                   // the start of the failure's message
    };
    // Each row gives the answers in the order of the sources. In the second, the first source
    // delivers a whole package with the wrong digest, so the download must go on to the next
    // source instead of failing there.
    const Row rows[] = {
        { "a missing first source, then the package", { missing, bytesAnswer (good) }, &good, 0, true, "" },
        { "a wrong package, then the right one", { bytesAnswer (other), bytesAnswer (good) }, &good, 0, true, "" },
        { "wrong everywhere", { bytesAnswer (other), bytesAnswer (other) }, &good, 0, false, "The SHA-256 checksum" },
        { "a body cut short, then the package", { cut, bytesAnswer (good) }, &good, 0, true, "" },
        { "64 KiB is no package", { bytesAnswer (small) }, &small, 0, false, "Couldn't download the installer" },
        { "longer than the release states", { longer }, &good, 200000, false, "Couldn't download the installer" },
        { "as long as the release states", { bytesAnswer (good) }, &good, 200000, true, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A new server for each row, so its request count belongs to that row alone.
        PackageServer s;
        const ScopedHosts hosts (s.hosts);
        RecordingLauncher launcher;
        juce::StringArray sources;
        for (size_t i = 0; i < row.answers.size(); ++i)
        {
            // The index makes the addresses differ while the last part stays the package's name,
            // which has to fit this computer.
            const auto path = "/zorva/studio/releases/download/v1.14.0/" + juce::String ((int) i) + "/" + packageName ("1.14.0");
            s.server.answer (path, row.answers[i]);
            sources.add (s.server.base() + path);
        }
        UpdateManager manager (false);
        // The first source is given twice, as the package address and as the head of the list. The
        // count of requests below shows that it is asked once.
        manager.applyServerUpdatePayload (s.payload (sources[0], sha256Of (*row.expected), row.statedSize, sources), false);
        DownloadOutcome outcome;
        manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
        ASSERT_TRUE (outcome.waitForIt());

        EXPECT_EQ (outcome.ok, row.verified) << outcome.message;
        EXPECT_EQ (s.server.requestCount(), (int) row.answers.size());
        if (row.verified)
        {
            // The finished package is the one file left, with no partial file from the sources
            // that failed before it.
            EXPECT_EQ (filesIn (UpdateManager::downloadFolder()), juce::StringArray (packageName ("1.14.0")));
        }
        else
        {
            EXPECT_TRUE (outcome.message.startsWith (row.message)) << outcome.message;
            EXPECT_EQ (manager.status.load(), UpdateManager::failed);
            // A failed download leaves neither a partial file nor a package that did not match.
            EXPECT_TRUE (filesIn (UpdateManager::downloadFolder()).isEmpty()) << filesIn (UpdateManager::downloadFolder()).joinIntoString (", ");
        }
    }
}

TEST (UpdateDownload, AReleaseThatCannotBeCheckedOpensItsPageInstead)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    const auto url = s.downloads() + packageName ("1.14.0");
    // A digest of the right form, 64 hex digits. It belongs to no served package, as these rows
    // are turned down before anything is downloaded.
    const auto sha = juce::String::repeatedString ("a", 64);

    struct Row
    {
        const char* name;
        juce::var payload;
        const char* message;
    };
    // The rows differ from an acceptable payload in one point each. The letter "g" replaces one
    // digit, so that row keeps 64 characters and fails on the letter alone. The last two rows get
    // another message, since no package for this computer is on offer there.
    const Row rows[] = {
        { "a digest of 63 characters", s.payload (url, sha.dropLastCharacters (1), 0), "This update can't be verified" },
        { "a digest of 65 characters", s.payload (url, sha + "a", 0), "This update can't be verified" },
        { "a digest with a letter past f", s.payload (url, sha.replaceSection (5, 1, "g"), 0), "This update can't be verified" },
        { "an untrusted package address", s.payload ("https://evil.example/" + packageName ("1.14.0"), sha, 0), "This update can't be verified" },
        { "no package", s.payload ({}, sha, 0), "This version has no automatic Linux package" },
        { "another architecture's package", s.payload (s.downloads() + foreignPackageName ("1.14.0"), sha, 0), "This version has no automatic Linux package" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        RecordingLauncher launcher;
        UpdateManager manager (false);
        manager.applyServerUpdatePayload (row.payload, false);
        DownloadOutcome outcome;
        manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
        ASSERT_TRUE (outcome.waitForIt());
        EXPECT_FALSE (outcome.ok);
        EXPECT_TRUE (outcome.message.startsWith (row.message)) << outcome.message;
        // Back to available and not failed, so the update stays on offer.
        EXPECT_EQ (manager.status.load(), UpdateManager::available);
        const auto launched = launcher.all();
        ASSERT_EQ (launched.size(), 1u);
        EXPECT_EQ (launched[0], juce::StringArray ("xdg-open", s.server.base() + "/zorva/studio/releases"));
        // The server is shared by the rows, so this also covers those before: the package was not
        // asked for.
        EXPECT_EQ (s.server.requestCount(), 0);
    }
}

TEST (UpdateDownload, EarlierPackagesGoAndOtherFilesStay)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    RecordingLauncher launcher;
    const auto folder = UpdateManager::downloadFolder();
    folder.createDirectory();
    // An older version, a partial file and a file that has nothing to do with updates; the first
    // two are expected to go.
    for (auto* name : { "Zorva-Studio-1.12.0-linux-amd64.deb", "Zorva-Studio-1.14.0-linux-amd64.deb.part", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("old");
    folder.getChildFile (packageName ("1.14.0")).replaceWithText ("the same version, from before");

    const auto bytes = packageBytes (80000);
    s.serveOnMirror (bytes);
    UpdateManager manager (false);
    s.offerFromMirror (manager, bytes);
    DownloadOutcome outcome;
    manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
    // A second start while the package downloads is refused.
    DownloadOutcome second;
    // Started without pumping messages in between, right after the first call has set the status
    // to downloading.
    manager.startDownloadAndInstallAsync (second.progress(), second.finished());
    ASSERT_TRUE (outcome.waitForIt());
    EXPECT_TRUE (outcome.ok);
    EXPECT_FALSE (second.done);
    // One request proves two things: the second start fetched nothing, and the old file of the
    // same name was not taken for the new package.
    EXPECT_EQ (s.server.requestCount(), 1);
    // Capital letters sort before small ones in filesIn(), so the package comes before
    // "notes.txt".
    EXPECT_EQ (filesIn (folder), juce::StringArray (packageName ("1.14.0"), "notes.txt"));
}

TEST (UpdateDownload, AManagerDestroyedMidBodyLeavesNoPartAndHearsNothing)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    RecordingLauncher launcher;
    // Half the body, then a server that says no more.
    const auto bytes = packageBytes (200000);
    auto half = bytesAnswer (packageBytes (100000));
    // The server announces 200000 bytes and sends 100000, so the download keeps waiting for the
    // rest and is still open when the manager goes.
    half.declaredLength = 200000;
    half.hang = true;
    s.server.answer ("/download/v1.14.0/" + packageName ("1.14.0"), half);

    DownloadOutcome outcome;
    std::shared_ptr<WorkerToken> token;
    {
        UpdateManager manager (false);
        // Shared with the worker, so the test can tell after the manager's end when the worker has
        // finished.
        token = manager.lifetime;
        s.offerFromMirror (manager, bytes);
        manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
        // Progress above zero means that part of the body has arrived, so the manager is destroyed
        // in the middle of the file and not before its start.
        ASSERT_TRUE (zorvatest::pumpUntil ([&manager] { return manager.downloadProgress.load() > 0.0f; }, 20000));
        EXPECT_TRUE (packageFile().getSiblingFile (packageName ("1.14.0") + ".part").existsAsFile());
    }
    // The folder is checked after the worker has let go; before that it could still be busy with
    // the partial file.
    ASSERT_TRUE (waitForWorkers (token, 1));
    zorvatest::pumpMessages (50);
    EXPECT_FALSE (outcome.done);
    EXPECT_TRUE (filesIn (UpdateManager::downloadFolder()).isEmpty());

    // A part that a killed program left behind is gone at the next start.
    const auto stale = UpdateManager::downloadFolder().getChildFile (packageName ("1.14.0") + ".part");
    stale.replaceWithText ("half");
    // Making the manager is enough to clear the stale file; no check or download is started here.
    UpdateManager next (false);
    EXPECT_FALSE (stale.exists());
}

TEST (UpdateDownload, TheInstallStepChecksThePackageAgain)
{
    PrivateFolders folders;
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    // With no program to open packages the download stops at ready, which leaves the test free to
    // change the file and then call the install step itself.
    RecordingLauncher launcher ("");
    const auto bytes = packageBytes (90000);
    s.serveOnMirror (bytes);

    UpdateManager manager (false);
    // Before any download there is no file to open, and the error says what to press.
    EXPECT_FALSE (manager.launchDownloadedInstallerAndQuit());
    EXPECT_EQ (manager.getLastError(), "The downloaded installer is missing. Press \"Update now\" to download it again.");

    // Offers the release again at each call and waits for the end. It looks at the status and not
    // at the outcome's `ok`, which is false when no installer could be opened. The wait also keeps
    // the local outcome alive while its callbacks may come.
    auto download = [&]
    {
        s.offerFromMirror (manager, bytes);
        DownloadOutcome outcome;
        manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
        return outcome.waitForIt() && manager.status.load() == UpdateManager::ready;
    };
    ASSERT_TRUE (download());
    const auto file = packageFile();
    // Takes the file away between download and installation, as another program might.
    file.deleteFile();
    EXPECT_FALSE (manager.launchDownloadedInstallerAndQuit());
    EXPECT_TRUE (manager.getLastError().startsWith ("The installer was removed from " + UpdateManager::downloadFolder().getFullPathName() + " right after"))
        << manager.getLastError();
    // Available again, so the update can be downloaded afresh, which the next download() does.
    EXPECT_EQ (manager.status.load(), UpdateManager::available);

    ASSERT_TRUE (download());
    // Appending changes both length and digest of a package that had passed its check when it was
    // downloaded.
    file.appendText ("changed");
    EXPECT_FALSE (manager.launchDownloadedInstallerAndQuit());
    EXPECT_TRUE (manager.getLastError().startsWith ("The downloaded installer has changed"));
    // The changed file is removed, so it cannot be opened by hand from the folder later.
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (manager.status.load(), UpdateManager::available);
}

TEST (UpdateDownload, TheShownCommandGivesBackThePathInAShell)
{
    // A data folder whose path holds a space and a quote.
    PrivateFolders folders ("it's my data");
    PackageServer s;
    const ScopedHosts hosts (s.hosts);
    RecordingLauncher launcher;
    const auto bytes = packageBytes (70000);
    s.serveOnMirror (bytes);
    UpdateManager manager (false);
    s.offerFromMirror (manager, bytes);
    DownloadOutcome outcome;
    manager.startDownloadAndInstallAsync (outcome.progress(), outcome.finished());
    ASSERT_TRUE (outcome.waitForIt());
    ASSERT_TRUE (outcome.ok) << outcome.message;

    const auto command = manager.installCommand();
    const juce::String prefix = "sudo apt install ";
    ASSERT_TRUE (command.startsWith (prefix));
    const auto path = packageFile().getFullPathName();
    // Makes sure that the path really holds both characters; without them the quoting would hardly
    // be tested.
    ASSERT_TRUE (path.containsChar ('\'') && path.containsChar (' '));

    // The shell reads the quoted path back as one word, unchanged.
    juce::ChildProcess shell;
    // The quoted part of the command goes to the shell exactly as shown to the user. If it fell
    // apart into several words, printf would use its format once for each and print them without
    // the spaces, so "a b" would come back as "ab".
    ASSERT_TRUE (shell.start (juce::StringArray { "sh", "-c", "printf '%s' " + command.substring (prefix.length()) }));
    // Read to the end before waiting for the exit, so the shell cannot block on output that nobody
    // takes.
    EXPECT_EQ (shell.readAllProcessOutput(), path);
    EXPECT_TRUE (shell.waitForProcessToFinish (20000));
}
