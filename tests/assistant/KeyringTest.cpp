// API keys in a real desktop keyring: a private session bus (dbus-run-session) with
// gnome-keyring-daemon on a fresh keyring of the test's own, driven through the driver
// program so that a key can be seen across runs, and checked with secret-tool. Without
// any bus the keys last one run, and nothing is started or written.
#include <gtest/gtest.h>
#include "ProgramRun.h"
#include "assistant/SecretStore.h"
#include "support/TestHome.h"
#include <dirent.h>

using assisttest::Environment;
using assisttest::Ran;

namespace
{
// Handed to each daemon shell in start() as its $0, though only the unlocking command line reads
// it.
constexpr const char* password = "zorva-test-keyring";

// Looks for a file of that name in each PATH folder, without asking whether it can be executed.
bool onPath (const char* program)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", ""))
        if (juce::File (dir).getChildFile (program).existsAsFile())
            return true;
    return false;
}

// An empty string means that all four were found, which is what the skip macro tests for.
juce::String missingPrograms()
{
    juce::StringArray missing;
    for (const auto* p : { "dbus-run-session", "dbus-send", "gnome-keyring-daemon", "secret-tool" })
        if (! onPath (p))
            missing.add (p);
    return missing.joinIntoString (", ");
}

// The processes that carry the mark in their environment.
int processesWith (const std::string& mark)
{
    int found = 0;
    if (DIR* proc = ::opendir ("/proc"))
    {
        while (auto* entry = ::readdir (proc))
        {
            // Only the numeric names in /proc are processes; entries such as "meminfo" or "self"
            // are passed over, and so is the test process itself.
            if (! juce::String (entry->d_name).containsOnly ("0123456789") || std::atoi (entry->d_name) == (int) ::getpid())
                continue;
            juce::MemoryBlock env;
            // A process can end between the listing and this read, or belong to another user so
            // that its environment is closed to us. Neither counts.
            if (! juce::File ("/proc/" + juce::String (entry->d_name) + "/environ").loadFileAsData (env))
                continue;
            // Built with its length because the entries are separated by NUL bytes; built from the
            // pointer alone, the text would stop after the first entry.
            const std::string text (static_cast<const char*> (env.getData()), env.getSize());
            size_t at = 0;
            // Runs one step past the end so that a last entry without a closing NUL is compared
            // too. For "A=1\0B=2\0" the entries start at 0 and 4, and the empty rest at 8 matches
            // nothing.
            for (size_t i = 0; i <= text.size(); ++i)
                if (i == text.size() || text[i] == '\0')
                {
                    // The whole entry has to equal the mark; a longer value that merely begins
                    // with it is not counted.
                    if (text.compare (at, i - at, mark) == 0)
                        ++found;
                    at = i + 1;
                }
        }
        ::closedir (proc);
    }
    return found;
}

// A home of the test's own, and a session bus with a keyring in it when started.
class PrivateKeyring
{
public:
    // The runtime folders are for their owner alone (0700), as XDG_RUNTIME_DIR has to be. There
    // are two so that a program run without the bus does not find what the keyring daemon keeps in
    // its own.
    PrivateKeyring()
    {
        for (auto* sub : { "home", "home/.local/share", "home/.config", "run", "run-without-bus" })
            scratch.folder.getChildFile (sub).createDirectory();
        ::chmod (scratch.folder.getChildFile ("run").getFullPathName().toRawUTF8(), 0700);
        ::chmod (scratch.folder.getChildFile ("run-without-bus").getFullPathName().toRawUTF8(), 0700);
    }

    ~PrivateKeyring()
    {
        // The session has to be ended before the wait, or the marked processes would still be
        // running when the 10 s are over. The scratch folder is a member, so it is destroyed only
        // after this body.
        stop();
        // Nothing started by the test outlives it.
        zorvatest::waitUntil ([this] { return processesWith (mark) == 0; }, 10000);
    }

    juce::File home() const { return scratch.folder.getChildFile ("home"); }
    juce::File dataFolder() const { return home().getChildFile (".local/share/Zorva Studio"); }

    // The environment of the programs: the private home, the bus when there is one.
    Environment environment (bool withBus) const
    {
        // Before start() and after stop() the address is empty, so asking for the bus then gives
        // an empty address as well.
        Environment changes {
            { "HOME", home().getFullPathName().toStdString() },
            { "XDG_DATA_HOME", home().getChildFile (".local/share").getFullPathName().toStdString() },
            { "XDG_CONFIG_HOME", home().getChildFile (".config").getFullPathName().toStdString() },
            { "XDG_RUNTIME_DIR", scratch.folder.getChildFile (withBus ? "run" : "run-without-bus").getFullPathName().toStdString() },
            { "DBUS_SESSION_BUS_ADDRESS", withBus ? address.toStdString() : std::string() },
            { "ZORVA_TEST_HOME", home().getFullPathName().toStdString() },
        };
        auto env = assisttest::environmentWith (changes);
        // The mark has the form NAME=value and is split at its first '='. Child processes inherit
        // it, so processesWith() also finds daemons that have left their parent.
        env[mark.substr (0, mark.find ('='))] = mark.substr (mark.find ('=') + 1);
        return env;
    }

    // A bus, and the keyring daemon on it: unlocked with the password (creating the
    // keyring the first time), or left locked.
    bool start (bool unlocked)
    {
        // A second start() on the same object would otherwise find the first bus's address file at
        // once and talk to a bus that is gone.
        const auto addressFile = scratch.folder.getChildFile ("bus-address");
        addressFile.deleteFile();
        int in[2];
        // Close-on-exec keeps the write end out of the child. If the session held a copy of it,
        // closing ours in stop() would never give its cat an end of file.
        if (::pipe2 (in, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The copy on descriptor 0 does not inherit close-on-exec, so the shell has the pipe as
        // its standard input.
        posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        // There is no address to pass yet: dbus-run-session sets the variable for the shell it
        // runs.
        const assisttest::EnvironmentBlock envp (environment (false));
        // The session lasts while its shell reads the pipe the test holds.
        busPid = zorvatest::spawnTiedToTest ({ "dbus-run-session", "--", "sh", "-c",
                                               "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0.part\" && mv \"$0.part\" \"$0\" && exec cat",
                                               addressFile.getFullPathName().toStdString() },
                                             &actions, envp.get());
        posix_spawn_file_actions_destroy (&actions);
        ::close (in[0]);
        // Kept before the checks below, so that stop() can end the session even when start()
        // returns false.
        holdOpen = in[1];
        // The shell writes to a ".part" name and renames it, so the file holds the whole address
        // from the moment it exists.
        if (busPid <= 0 || ! zorvatest::waitUntil ([&] { return addressFile.existsAsFile(); }, 10000))
            return false;
        address = addressFile.loadFileAsString().trim();

        // With sh -c the first argument after the script is $0, which is how the password gets in.
        // printf %s adds no newline, which the daemon would take as part of the password.
        const auto daemon = unlocked ? "printf %s \"$0\" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1"
                                     : "gnome-keyring-daemon --components=secrets --daemonize >/dev/null 2>&1";
        if (assisttest::run ({ "sh", "-c", daemon, password }, environment (true), 20000).status != 0)
            return false;
        // The daemon in the background may not have its name on the bus yet, so the bus is asked
        // until the name has an owner. NameHasOwner only asks; it does not start the service.
        return zorvatest::waitUntil ([this]
        {
            return assisttest::run ({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets" },
                                    environment (true), 5000).out.contains ("boolean true");
        }, 15000);
    }

    // Closing the pipe gives the shell's cat its end of file, which ends the session; waitpid then
    // collects it. The other way round the wait would never return. Both numbers go back to -1, so
    // the destructor's call after a test's own stop() does nothing more.
    void stop()
    {
        if (holdOpen >= 0)
            ::close (holdOpen);
        holdOpen = -1;
        if (busPid > 0)
        {
            int status = 0;
            ::waitpid (busPid, &status, 0);
        }
        busPid = -1;
        // Programs run from now on must not be given the address of the bus that has ended.
        address = {};
    }

    Ran driver (std::vector<std::string> arguments, bool withBus = true, int timeoutMs = 30000) const
    {
        arguments.insert (arguments.begin(), ZORVA_ASSISTANT_DRIVER_EXE);
        return assisttest::run (arguments, environment (withBus), timeoutMs);
    }

    // Expects exit status 0 and exactly one line of JSON. Anything else gives a void var, whose
    // members read as false or as an empty string.
    juce::var driverLine (std::vector<std::string> arguments, bool withBus = true) const
    {
        const auto ran = driver (std::move (arguments), withBus);
        const auto lines = assisttest::jsonLines (ran.out);
        return ran.status == 0 && lines.size() == 1 ? lines[0] : juce::var();
    }

    // secret-tool's lookup by the two attributes; empty when nothing is found.
    juce::String lookup (const juce::String& service, const juce::String& account) const
    {
        const auto ran = assisttest::run ({ "secret-tool", "lookup", "service", service.toStdString(), "account", account.toStdString() },
                                          environment (true), 15000);
        return ran.status == 0 ? ran.out : juce::String();
    }

    int itemsOf (const juce::String& service) const
    {
        const auto ran = assisttest::run ({ "secret-tool", "search", "--all", "service", service.toStdString() }, environment (true), 15000, true);
        int items = 0;
        // secret-tool opens each item with a bracketed heading, so two items give two such lines,
        // whatever their attributes. The exit status is not looked at; no output counts as 0.
        for (const auto& line : juce::StringArray::fromLines (ran.out))
            items += line.startsWith ("[") ? 1 : 0;
        return items;
    }

    // A fresh Uuid for each object, so that tests running side by side do not count each other's
    // processes.
    const std::string mark = "ZORVA_KEYRING_TEST=" + juce::Uuid().toString().toStdString();

private:
    // Lives as long as the object, so a keyring made by one start() is still on disk for the next,
    // which the locked test needs.
    zorvatest::ScratchFolder scratch;
    juce::String address;
    int busPid = -1;
    // The write end of the session's pipe, or -1 when there is none; the bus lasts as long as it
    // is open.
    int holdOpen = -1;
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the test
// itself. It comes before the PrivateKeyring, so a skipped test starts nothing.
#define SKIP_WITHOUT_KEYRING()                                                                 \
    if (const auto missing = missingPrograms(); missing.isNotEmpty())                          \
        GTEST_SKIP() << "not installed: " << missing << " (Debian: dbus, gnome-keyring, libsecret-tools)"
}

TEST (Keyring, SavedKeysLiveInTheKeyringAcrossRunsUntilAFactoryReset)
{
    SKIP_WITHOUT_KEYRING();
    PrivateKeyring keyring;
    ASSERT_TRUE (keyring.start (true)) << "no private keyring";
    const juce::String service = assistant::secrets::serviceName;

    // The blanks around the key are not stored: the reads below expect it without them.
    auto set = keyring.driverLine ({ "key-set", "gemini", "  k-gemini-one  " });
    EXPECT_TRUE ((bool) set["set"]);
    EXPECT_FALSE ((bool) set["sessionOnly"]);
    EXPECT_EQ (keyring.driverLine ({ "key-get", "gemini" })["key"].toString(), "k-gemini-one") << "another run reads it";
    // Read by secret-tool as well, so the check does not rest on the driver reading back what it
    // wrote itself.
    EXPECT_EQ (keyring.lookup (service, "gemini"), "k-gemini-one");

    // Replaced, not added.
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "gemini", "k-gemini-two" })["set"]);
    EXPECT_EQ (keyring.lookup (service, "gemini"), "k-gemini-two");
    // lookup() gives a single secret and could hide an old item next to the new one; the count
    // cannot.
    EXPECT_EQ (keyring.itemsOf (service), 1);

    // A blank key deletes it.
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "gemini", " " })["set"]);
    EXPECT_EQ (keyring.lookup (service, "gemini"), "");
    EXPECT_EQ (keyring.driverLine ({ "key-get", "gemini" })["key"].toString(), "");

    // A factory reset removes every key of ours and the legacy file, and only those.
    ASSERT_EQ (assisttest::run ({ "sh", "-c", "printf %s other-secret | secret-tool store --label=other service other-app account gemini" },
                                keyring.environment (true)).status, 0);
    // Two accounts under one service, so the reset has to find more than a single provider's key.
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "openai", "k-openai" })["set"]);
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "custom-1a2b3c4d", "k-custom" })["set"]);
    keyring.dataFolder().createDirectory();
    // The legacy format is a prefix and the Base64 of a JSON object from provider to key. It is
    // written after the last key-set, since a driver run with the keyring at hand may move the
    // file in.
    keyring.dataFolder().getChildFile ("assistant.key").replaceWithText ("ZVAK1:" + juce::Base64::toBase64 (R"({"deepseek": "k-old"})"));
    EXPECT_TRUE ((bool) keyring.driverLine ({ "factory-reset" })["removed"]);
    EXPECT_EQ (keyring.lookup (service, "openai"), "");
    EXPECT_EQ (keyring.lookup (service, "custom-1a2b3c4d"), "");
    EXPECT_EQ (keyring.itemsOf (service), 0);
    // This item has the same account name but another service, so a removal that went by account
    // alone would fail here.
    EXPECT_EQ (keyring.lookup ("other-app", "gemini"), "other-secret");
    EXPECT_FALSE (keyring.dataFolder().getChildFile ("assistant.key").exists());
    // The mark stands for a removal still to be done; with the keyring at hand nothing is left
    // over.
    EXPECT_FALSE (keyring.dataFolder().getChildFile (assistant::secrets::pendingRemovalMarkName).exists());
    EXPECT_EQ (keyring.driverLine ({ "key-get", "openai" })["key"].toString(), "");
}

TEST (Keyring, TheLegacyFileMovesIn)
{
    SKIP_WITHOUT_KEYRING();
    PrivateKeyring keyring;
    ASSERT_TRUE (keyring.start (true));
    const juce::String service = assistant::secrets::serviceName;
    // Stored first, so that the file written below has one provider the keyring already knows and
    // one it does not.
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "openai", "k-newer" })["set"]);
    keyring.dataFolder().createDirectory();
    const auto legacy = keyring.dataFolder().getChildFile ("assistant.key");
    legacy.replaceWithText ("ZVAK1:" + juce::Base64::toBase64 (R"({"gemini": "k-from-file", "openai": "k-older"})"));

    // Asking for one provider moves the whole file in: gemini is taken over, while openai keeps
    // the keyring's "k-newer" over the file's "k-older".
    EXPECT_EQ (keyring.driverLine ({ "key-get", "gemini" })["key"].toString(), "k-from-file");
    EXPECT_FALSE (legacy.exists());
    EXPECT_EQ (keyring.lookup (service, "gemini"), "k-from-file");
    EXPECT_EQ (keyring.lookup (service, "openai"), "k-newer");
}

TEST (Keyring, ALockedKeyringRefusesInTime)
{
    SKIP_WITHOUT_KEYRING();
    PrivateKeyring keyring;
    ASSERT_TRUE (keyring.start (true));
    EXPECT_TRUE ((bool) keyring.driverLine ({ "key-set", "gemini", "k-locked-away" })["set"]);
    // Ends the daemon that held the keyring open. Its file stays in the private home, now readable
    // only with the password.
    keyring.stop();

    // The same keyring, not unlocked this time: where a display is set the daemon asks for
    // the password in a window nobody answers.
    ASSERT_TRUE (keyring.start (false));
    const std::vector<std::vector<std::string>> calls { { "key-set", "gemini", "k-new" }, { "key-get", "gemini" } };
    for (const auto& args : calls)
    {
        SCOPED_TRACE (args[0]);
        // The run may take 60 s, far more than the 12 s checked below, so a slow refusal shows up
        // as a failed time check and not as a run cut short.
        const auto ran = keyring.driver (args, true, 60000);
        ASSERT_EQ (ran.status, 0) << ran.out;
        const auto line = assisttest::jsonLines (ran.out).at (0);
        if (args[0] == "key-set")
            EXPECT_FALSE ((bool) line["set"]);
        else
            EXPECT_EQ (line["key"].toString(), "");
        // Together with "set" being false this says the key was refused outright, not quietly kept
        // for this run.
        EXPECT_FALSE ((bool) line["sessionOnly"]) << "a locked keyring is there";
        EXPECT_LT (ran.ms, 12000.0) << "each keyring call gives up after a few seconds";
    }
}

TEST (Keyring, WithoutABusKeysLastOneRunAndNothingIsStarted)
{
    SKIP_WITHOUT_KEYRING();
    PrivateKeyring keyring;

    // No DBUS_SESSION_BUS_ADDRESS, no bus socket; the test's display stays set, where
    // GLib would start a bus through dbus-launch if it were asked.
    const auto both = keyring.driverLine ({ "key-set-get", "gemini", "k-this-run-only" }, false);
    // Set and read in one process, because without a bus the key is held in memory only and a
    // second run could not see it.
    EXPECT_TRUE ((bool) both["set"]);
    EXPECT_TRUE ((bool) both["sessionOnly"]);
    EXPECT_EQ (both["key"].toString(), "k-this-run-only");
    const auto later = keyring.driverLine ({ "key-get", "gemini" }, false);
    EXPECT_EQ (later["key"].toString(), "") << "not in the next run";
    EXPECT_TRUE ((bool) later["sessionOnly"]);
    for (const auto& f : keyring.home().findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_FALSE (f.loadFileAsString().contains ("k-this-run-only")) << f.getFullPathName();
    // start() has not been called yet, so any marked process found here was started by a driver
    // run.
    EXPECT_TRUE (zorvatest::waitUntil ([&] { return processesWith (keyring.mark) == 0; }, 20000)) << "a bus or daemon was left running";

    // A factory reset without the keyring leaves the mark; the next start with the keyring
    // back removes the keys and the mark.
    EXPECT_FALSE ((bool) keyring.driverLine ({ "factory-reset" }, false)["removed"]);
    const auto mark = keyring.dataFolder().getChildFile (assistant::secrets::pendingRemovalMarkName);
    EXPECT_TRUE (mark.existsAsFile());
    // Each call is a process of its own, so that the user was told has to be remembered outside
    // memory, while the mark stays.
    EXPECT_TRUE ((bool) keyring.driverLine ({ "retry-removal" }, false)["tell"]) << "told once";
    EXPECT_FALSE ((bool) keyring.driverLine ({ "retry-removal" }, false)["tell"]);
    EXPECT_TRUE (mark.existsAsFile()) << "the mark stays while the keyring is away";

    ASSERT_TRUE (keyring.start (true));
    // Stored with secret-tool and not through the driver, so that retry-removal is the first
    // driver run to meet the keyring again.
    ASSERT_EQ (assisttest::run ({ "sh", "-c", "printf %s k-stored | secret-tool store --label=x service \"$0\" account gemini",
                                  assistant::secrets::serviceName },
                                keyring.environment (true)).status, 0);
    EXPECT_FALSE ((bool) keyring.driverLine ({ "retry-removal" })["tell"]);
    EXPECT_FALSE (mark.exists());
    EXPECT_EQ (keyring.lookup (assistant::secrets::serviceName, "gemini"), "");
}
