// The key store over a keyring in memory: trimming, masking, the legacy key file, the
// run without a Secret Service, factory resets that cannot reach the keyring, threads.
#include <gtest/gtest.h>
#include "assistant/SecretStore.h"
#include "support/MemorySecretBackend.h"
#include "support/ScopedVariable.h"
#include "support/TestHome.h"
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace secrets = assistant::secrets;

namespace
{
// A data folder of the test's own (test programs of one run share the home) and a
// memory keyring.
struct KeyStoreTest : ::testing::Test
{
    zorvatest::ScratchFolder scratch;
    zorvatest::ScopedVariable dataHome { "XDG_DATA_HOME", scratch.folder.getFullPathName() };
    zorvatest::MemoryKeyring keyring;

    juce::File legacy() const { return secrets::defaultFile(); }

    // "ZVAK1:" + Base64 of the JSON text, as earlier versions wrote it.
    void writeLegacy (const juce::String& json, const juce::String& prefix = "ZVAK1:") const
    {
        legacy().getParentDirectory().createDirectory();
        legacy().replaceWithText (prefix + juce::Base64::toBase64 (json.toRawUTF8(), json.getNumBytesAsUTF8()));
    }

    juce::Array<juce::File> keptAside() const
    {
        return legacy().getParentDirectory().findChildFiles (juce::File::findFiles, false, "assistant.key.bad-*");
    }

    // True when any file under the folder holds the text.
    static bool anyFileHolds (const juce::File& folder, const juce::String& text)
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            if (bytes.toString().contains (text))
                return true;
        }
        return false;
    }
};
}

TEST (KeyStore, Masked)
{
    const struct { const char* key; const char* shown; } cases[] = {
        { "", "" }, { "    ", "" }, { "abcde", "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2" },
        { "12345678901", "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2" },
        { "abcdefghijkl", "abcd\xe2\x80\xa6jkl" }, { "  sk-proj-1234567890xyz  ", "sk-p\xe2\x80\xa6xyz" },
        // Characters, not bytes.
        { "\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xc4\x91",
          "\xc4\x91\xc4\x91\xc4\x91\xc4\x91\xe2\x80\xa6\xc4\x91\xc4\x91\xc4\x91" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (secrets::masked (juce::String::fromUTF8 (c.key)), juce::String::fromUTF8 (c.shown)) << c.key;
}

TEST_F (KeyStoreTest, SetGetTrimsRemovesAndRefuses)
{
    EXPECT_FALSE (secrets::set ("", "k-1"));
    EXPECT_EQ (keyring.state->writes.load() + keyring.state->reads.load(), 0) << "an empty id touches nothing";
    EXPECT_EQ (secrets::get (""), "");

    EXPECT_TRUE (secrets::set ("gemini", "  k-gemini-1 \t"));
    EXPECT_EQ (keyring.item ("gemini"), "k-gemini-1");
    EXPECT_EQ (secrets::get ("gemini"), "k-gemini-1");
    EXPECT_FALSE (secrets::sessionOnly());

    // A key that would add header lines of its own is never stored.
    EXPECT_FALSE (secrets::set ("gemini", "k-2\r\nX-Other: 1"));
    EXPECT_FALSE (secrets::set ("gemini", juce::String ("k-") + juce::String::charToString (0x7f)));
    EXPECT_EQ (keyring.item ("gemini"), "k-gemini-1");

    // A blank key removes the item, and removing a missing one is fine.
    EXPECT_TRUE (secrets::set ("gemini", "   "));
    EXPECT_EQ (keyring.state->items.count ("gemini"), 0u);
    EXPECT_EQ (secrets::get ("gemini"), "");
    EXPECT_TRUE (secrets::set ("never-stored", ""));

    // The last read or write is remembered: a settings page that reads at every paint
    // asks the keyring once.
    EXPECT_TRUE (secrets::set ("openai", "k-openai"));
    const int reads = keyring.state->reads;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (secrets::get ("openai"), "k-openai");
    EXPECT_EQ (secrets::get ("deepseek"), "");
    EXPECT_EQ (secrets::get ("deepseek"), "");
    EXPECT_EQ (keyring.state->reads - reads, 1);

    // A locked keyring: set fails; a refused read is not asked again at once.
    keyring.state->refuse = true;
    EXPECT_FALSE (secrets::set ("openai", "k-new"));
    const int before = keyring.state->reads;
    EXPECT_EQ (secrets::get ("openai"), "");
    EXPECT_EQ (secrets::get ("openai"), "");
    EXPECT_EQ (keyring.state->reads - before, 1);
    EXPECT_FALSE (secrets::sessionOnly()) << "a locked keyring is not a missing one";
}

TEST_F (KeyStoreTest, LegacyFileMovesIntoTheKeyring)
{
    keyring.state->items["openai"] = "k-newer";
    writeLegacy (R"({"gemini": " k-from-file ", "openai": "k-older", "deepseek": "", "bad": "a\nb", "n": 5})");
    EXPECT_EQ (secrets::get ("gemini"), "k-from-file");
    EXPECT_FALSE (legacy().exists());
    EXPECT_TRUE (keptAside().isEmpty());
    EXPECT_EQ (keyring.item ("gemini"), "k-from-file");
    EXPECT_EQ (keyring.item ("openai"), "k-newer") << "the keyring's key is newer than the file";
    EXPECT_EQ (keyring.item ("n"), "5");
    EXPECT_EQ (keyring.state->items.count ("deepseek") + keyring.state->items.count ("bad"), 0u);
}

TEST_F (KeyStoreTest, MalformedLegacyFilesAreKeptAside)
{
    const struct { const char* what; juce::String content; } cases[] = {
        { "no prefix", juce::Base64::toBase64 (R"({"gemini": "k"})") },
        { "another prefix", "ZVAK2:" + juce::Base64::toBase64 (R"({"gemini": "k"})") },
        { "bad Base64", "ZVAK1:eyJnZW1pbmkiOiAiayJ9*" },
        { "cut Base64", "ZVAK1:eyJnZW1pbmkiOiAiayJ" },
        { "a JSON array", "ZVAK1:" + juce::Base64::toBase64 (R"(["gemini", "k"])") },
        { "not JSON", "ZVAK1:" + juce::Base64::toBase64 ("gemini=k") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        legacy().getParentDirectory().createDirectory();
        legacy().replaceWithText (c.content);
        EXPECT_EQ (secrets::get ("gemini"), "");
        EXPECT_FALSE (legacy().exists());
        const auto aside = keptAside();
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), c.content) << "kept as it was, whatever it holds";
        EXPECT_TRUE (keyring.state->items.empty());
        aside[0].deleteFile();
    }
}

TEST_F (KeyStoreTest, LegacyFilesThatCannotBeReadOrMovedStay)
{
    // A folder of that name, and a pipe (reading it would wait for ever).
    legacy().createDirectory();
    EXPECT_EQ (secrets::get ("gemini"), "");
    EXPECT_TRUE (legacy().isDirectory());
    legacy().deleteRecursively();
    ASSERT_EQ (::mkfifo (legacy().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (secrets::get ("gemini"), "");
    EXPECT_TRUE (legacy().exists());
    legacy().deleteFile();

    if (::geteuid() != 0)
    {
        writeLegacy (R"({"gemini": "k-locked"})");
        legacy().setReadOnly (true);
        ::chmod (legacy().getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (secrets::get ("gemini"), "");
        EXPECT_TRUE (legacy().existsAsFile());
        ::chmod (legacy().getFullPathName().toRawUTF8(), 0600);
        legacy().deleteFile();
    }

    // The keyring refuses the write: the file stays for the next access.
    keyring.state->refuseWrites = true;
    writeLegacy (R"({"gemini": "k-file"})");
    secrets::get ("openai");
    EXPECT_TRUE (legacy().existsAsFile());
    EXPECT_TRUE (keyring.state->items.empty());
}

TEST_F (KeyStoreTest, WithoutASecretServiceKeysLiveForThisRunOnly)
{
    keyring.state->present = false;
    writeLegacy (R"({"openai": "k-legacy"})");
    const auto legacyText = legacy().loadFileAsString();

    EXPECT_TRUE (secrets::sessionOnly());
    EXPECT_TRUE (secrets::set ("gemini", " k-session-only "));
    EXPECT_EQ (secrets::get ("gemini"), "k-session-only");
    EXPECT_EQ (secrets::get ("openai"), "k-legacy") << "the legacy file's keys serve this run";
    EXPECT_EQ (legacy().loadFileAsString(), legacyText) << "and the file stays as it is";
    EXPECT_TRUE (secrets::set ("openai", ""));
    EXPECT_EQ (secrets::get ("openai"), "") << "a removed key does not come back from the file";
    EXPECT_FALSE (secrets::set ("gemini", "a\tb"));
    EXPECT_EQ (keyring.state->writes.load(), 0);
    EXPECT_FALSE (anyFileHolds (juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})), "k-session-only"));
    EXPECT_FALSE (anyFileHolds (scratch.folder, "k-session-only"));

    // Nothing could be deleted in a keyring that is not there.
    EXPECT_FALSE (secrets::removeAll());
    EXPECT_EQ (secrets::get ("gemini"), "");
    EXPECT_FALSE (legacy().exists());
}

TEST_F (KeyStoreTest, RemoveAllAndTheMarkOfAFailedFactoryReset)
{
    keyring.state->items["gemini"] = "k-1";
    keyring.state->items["custom-12345678"] = "k-2";
    writeLegacy (R"({"openai": "k-3"})");
    legacy().getSiblingFile ("assistant.key.bad-20240101-101010").replaceWithText ("ZVAK1:old");

    // The keyring is away at the reset: a mark, and the next starts try again.
    keyring.state->present = false;
    secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring.state));
    const auto mark = scratch.folder.getChildFile (secrets::pendingRemovalMarkName);
    EXPECT_FALSE (secrets::removeAllOrMark (scratch.folder));
    EXPECT_TRUE (mark.existsAsFile());
    EXPECT_FALSE (legacy().exists());
    EXPECT_TRUE (keptAside().isEmpty());
    EXPECT_EQ (keyring.state->items.size(), 2u);
    EXPECT_TRUE (secrets::retryPendingRemoval (scratch.folder)) << "told once";
    EXPECT_FALSE (secrets::retryPendingRemoval (scratch.folder)) << "and not again";
    EXPECT_TRUE (mark.existsAsFile());

    // It comes back: the next start removes the keys and the mark.
    keyring.state->present = true;
    secrets::useBackend (std::make_unique<zorvatest::MemorySecretBackend> (keyring.state));
    EXPECT_FALSE (secrets::retryPendingRemoval (scratch.folder));
    EXPECT_FALSE (mark.exists());
    EXPECT_TRUE (keyring.state->items.empty());
    EXPECT_FALSE (secrets::retryPendingRemoval (scratch.folder)) << "no mark: nothing to do";
    EXPECT_EQ (keyring.state->removeAlls.load(), 1);

    // A reset that reaches the keyring leaves no mark.
    keyring.state->items["gemini"] = "k-4";
    EXPECT_EQ (secrets::get ("gemini"), "k-4");
    EXPECT_TRUE (secrets::removeAllOrMark (scratch.folder));
    EXPECT_FALSE (mark.exists());
    EXPECT_EQ (secrets::get ("gemini"), "") << "nothing remembered survives a reset";
}

TEST_F (KeyStoreTest, EightThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([t, &wrong]
        {
            const auto own = "custom-" + juce::String (t);
            for (int i = 0; i < 300; ++i)
            {
                const auto key = "k-" + juce::String (t) + "-" + juce::String (i);
                if (! secrets::set (own, key) || secrets::get (own) != key)
                    ++wrong;
                secrets::set ("shared", key);
                if (! secrets::get ("shared").startsWith ("k-"))
                    ++wrong;
                if (i % 50 == 0)
                    secrets::sessionOnly();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (wrong.load(), 0);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (keyring.item ("custom-" + juce::String (t)), "k-" + juce::String (t) + "-299");
    EXPECT_EQ (secrets::get ("shared"), keyring.item ("shared"));
}
