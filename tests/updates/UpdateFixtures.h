#pragma once
// What the update tests share: private settings and data folders, the release host in
// force, a recording launcher with a stand-in for the desktop's package handler, test
// packages, payloads, and waiting for the manager's posted results.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include "core/linux/Launcher.h"
#include "core/Paths.h"
#include "support/LocalHttpServer.h"
#include "support/TestHome.h"
#include "updates/UpdateManager.h"
#include "updates/linux/PackageInstall.h"
#include <cstdlib>
#include <optional>
#include <vector>

namespace uptest
{
// XDG_CONFIG_HOME and XDG_DATA_HOME in a scratch folder of the test's own; the data
// folder may be given a name of its own (a space, a quote).
struct PrivateFolders
{
    explicit PrivateFolders (const juce::String& dataName = "data")
    {
        for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        {
            const char* old = std::getenv (name);
            saved.push_back (old != nullptr ? std::optional<juce::String> (old) : std::nullopt);
        }
        config = scratch.folder.getChildFile ("config");
        data = scratch.folder.getChildFile (dataName);
        config.createDirectory();
        data.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        UpdateManager::forgetHosts();
    }

    ~PrivateFolders()
    {
        const char* names[] = { "XDG_CONFIG_HOME", "XDG_DATA_HOME" };
        for (size_t i = 0; i < 2; ++i)
            if (saved[i]) ::setenv (names[i], saved[i]->toRawUTF8(), 1);
            else ::unsetenv (names[i]);
        UpdateManager::forgetHosts();
    }

    zorvatest::ScratchFolder scratch;
    juce::File config, data;
    std::vector<std::optional<juce::String>> saved;
};

// The hosts in force while it lives.
struct ScopedHosts
{
    explicit ScopedHosts (const UpdateManager::Hosts& hosts) { UpdateManager::setHosts (hosts); }
    ~ScopedHosts() { UpdateManager::forgetHosts(); }
};

// Everything a release host serves from one test server: its pages, its API, the mirror.
inline UpdateManager::Hosts releaseHostAt (const juce::String& base, const juce::String& makerApi = {})
{
    UpdateManager::Hosts h;
    h.apiBase = makerApi;
    h.releaseWebBase = base;
    h.releaseApiBase = base;
    h.owner = "zorva";
    h.repository = "studio";
    h.mirrorBase = base;
    return h;
}

// Records what the launcher would start, and stands in for "xdg-mime query default".
struct RecordingLauncher
{
    explicit RecordingLauncher (juce::String handler = "org.debian.apt.desktop") : packageHandler (std::move (handler))
    {
        platform::setRunnerForTests ([this] (const juce::StringArray& argv)
        {
            const std::lock_guard<std::mutex> l (mutex);
            launched.push_back (argv);
            return true;
        });
        packageinstall::setHandlerQueryForTests ([this] { return packageHandler; });
    }
    ~RecordingLauncher()
    {
        platform::setRunnerForTests ({});
        packageinstall::setHandlerQueryForTests ({});
    }
    std::vector<juce::StringArray> all()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return launched;
    }

    std::mutex mutex;
    std::vector<juce::StringArray> launched;
    juce::String packageHandler;
};

// Bytes that stand for a package, different for each seed.
inline juce::MemoryBlock packageBytes (size_t size, int seed = 1)
{
    juce::MemoryBlock block (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);
    return block;
}

inline juce::String sha256Of (const juce::MemoryBlock& block) { return juce::SHA256 (block).toHexString(); }

// The package name of a version for this computer, and one for another architecture.
inline juce::String packageName (const juce::String& version)
{
    return "Zorva-Studio-" + version + "-linux-" + UpdateManager::packageArchitecture() + ".deb";
}
inline juce::String foreignPackageName (const juce::String& version)
{
    return "Zorva-Studio-" + version + "-linux-" + (UpdateManager::packageArchitecture() == "arm64" ? "amd64" : "arm64") + ".deb";
}

// A JSON object of the given members.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    for (const auto& [key, value] : members)
        o->setProperty (key, value);
    return juce::var (o.get());
}

inline zorvatest::LocalHttpServer::Answer bytesAnswer (const juce::MemoryBlock& body, int status = 200)
{
    zorvatest::LocalHttpServer::Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// A check's result as it reached the message thread.
struct CheckOutcome
{
    bool called = false, available = false, required = false;
    UpdateManager::ReleaseInfo release;
    juce::String error;

    UpdateManager::CheckResult callback()
    {
        return [this] (bool a, bool r, const UpdateManager::ReleaseInfo& info, const juce::String& e)
        {
            called = true;
            available = a;
            required = r;
            release = info;
            error = e;
        };
    }
    bool waitForIt (int ms = 20000) { return zorvatest::pumpUntil ([this] { return called; }, ms); }
};

// A download's result as it reached the message thread.
struct DownloadOutcome
{
    bool done = false, ok = false;
    juce::String message;
    int progressCalls = 0;

    std::function<void (float)> progress() { return [this] (float) { ++progressCalls; }; }
    std::function<void (bool, const juce::String&)> finished()
    {
        return [this] (bool o, const juce::String& m)
        {
            done = true;
            ok = o;
            message = m;
        };
    }
    bool waitForIt (int ms = 30000) { return zorvatest::pumpUntil ([this] { return done; }, ms); }
};

// Waits until every worker and posted call has let go of the manager's token: only the
// owners counted remain (the test's copy, and the manager's while it lives).
inline bool waitForWorkers (const std::shared_ptr<WorkerToken>& token, long owners, int ms = 20000)
{
    return zorvatest::pumpUntil ([&token, owners] { return token.use_count() <= owners; }, ms);
}
}
