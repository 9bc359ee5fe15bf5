#pragma once
#include <juce_core/juce_core.h>
#include "updates/WorkerToken.h"
#include <atomic>
#include <functional>
#include <memory>

// The one object that knows the newest release of the program: whether the running
// version must be updated, whether the user put the update off, and the package of the
// release once it is downloaded and checked. The processor owns one for the whole run.
//
// Checks and downloads run on detached worker threads; every result reaches the
// message thread through posted calls, which a destroyed manager's token drops. With no
// address set (the default) nothing is ever asked of any server.
class UpdateManager
{
public:
    enum Status : int
    {
        idle = 0,
        checking = 1,
        upToDate = 2,
        available = 3,
        downloading = 4,
        ready = 5,        // the package is downloaded and checked
        installing = 6,   // the package was handed to the desktop's package installer
        failed = 7        // lastError says why
    };

    // The latest known release; copied whole, always under `lock`.
    struct ReleaseInfo
    {
        ReleaseInfo();

        juce::String currentVersion;
        juce::String latestVersion;      // plain, without a leading "v"
        juce::String minimumVersion;
        juce::String tagName;
        juce::String title;
        juce::String publishedDate;      // shown as given; empty when the server sent none
        juce::StringArray notesLines;    // cleaned lines of the notes
        juce::String notes;              // the whole cleaned notes text
        juce::String installerUrl;       // the Linux package, or empty
        juce::StringArray installerSources;   // download addresses in order; installerUrl among them
        juce::String releasePageUrl;
        juce::String installerSha256;    // hexadecimal, or empty
        juce::int64 installerSize = 25480000;   // bytes; 0 when the server sent none
        bool updateAvailable = false;
        bool updateRequired = false;
        int skipHours = 24;
    };

    // Where releases are looked up and downloaded from: the maker's API and the release
    // host (web pages, REST API, owner and repository) and the maker's mirror. A base is
    // a scheme and host ("https://host", or plain http to this computer); anything else
    // is dropped, as are owner and repository names other than letters, digits, ".", "-"
    // and "_". Empty parts switch off what needs them.
    struct Hosts
    {
        juce::String apiBase, releaseWebBase, releaseApiBase, owner, repository, mirrorBase;

        // The values of the settings file (makersettings::), checked as above.
        static Hosts fromSettings();
        Hosts checked() const;

        // The addresses the rules compare with (lower case), empty while a part is missing.
        juce::String defaultReleasePage() const;      // <web>/<owner>/<repository>/releases
        juce::String repositoryPrefix() const;        // <web>/<owner>/<repository>/
        juce::String releaseDownloadPrefix() const;   // <repository prefix>releases/
        juce::String assetApiPrefix() const;          // <api>/repos/<owner>/<repository>/releases/assets/
        juce::String mirrorPrefix() const;            // <mirror>/download/
        juce::String latestReleaseUrl() const;        // <api>/repos/<owner>/<repository>/releases/latest
    };

    // The hosts in force for the whole process: read once from the settings file on first
    // use, or set by the program or a test. Any thread.
    static Hosts hosts();
    static void setHosts (const Hosts& hosts);
    // Back to "not read yet" (tests).
    static void forgetHosts();

    // Shared with every worker and every posted call: once `alive` is false nothing
    // touches the manager again, and the requests in flight are ended.
    using Lifetime = WorkerToken;

    // Sets the built-in release, loads "update_state.json", removes package parts that a
    // killed program left behind and, with checkOnStart, starts an automatic check. (The
    // damaged settings files are put back by the application at its very start, before
    // anything reads them: restoreCorruptedSettingsIfNeeded.)
    explicit UpdateManager (bool checkOnStart);
    // Marks the token dead and ends the requests in flight; does not wait for the workers.
    ~UpdateManager();

    //==============================================================================
    // The check (message thread). onResult runs once on the message thread, unless the
    // manager is gone first, with the flags, a copy of the release and, when the check
    // failed, why (empty when it was answered). Only an automatic check may ask for the
    // dialog (promptPending).
    using CheckResult = std::function<void (bool updateAvailable, bool updateRequired, const ReleaseInfo& release,
                                            const juce::String& error)>;
    void checkForUpdatesAsync (bool userInitiated, CheckResult onResult);

    // Hides the latest version for the release's skip interval (not a required one).
    void skipCurrentUpdateFor24Hours();

    // Downloads the package of the latest release, checks its size and SHA-256 and hands
    // it to the package installer; a release that cannot be installed that way opens its
    // web page instead. onProgress gets the fraction; onDone once whether the installer
    // was opened and the message to show. Refused while a download runs.
    void startDownloadAndInstallAsync (std::function<void (float)> onProgress,
                                       std::function<void (bool, const juce::String&)> onDone);

    // Checks the downloaded package again, backs up the user's data and hands the
    // package to the desktop's package installer (the user confirms there; nothing here
    // runs with privileges). Without an installer for packages the file is shown in its
    // folder. The program keeps running. False with lastError set when it was not opened.
    bool launchDownloadedInstallerAndQuit();

    // Turns one update payload into the release model, the flags and the status (check
    // worker, holding the token's mutex; tests call it directly).
    void applyServerUpdatePayload (const juce::var& payload, bool allowPrompt);

    // Saves the program's state before the package installer opens (set by the application).
    std::function<void()> saveProgramState;

    // The command that installs the downloaded package in a terminal, the path quoted for
    // the shell; empty while no package is downloaded.
    juce::String installCommand() const;

    //==============================================================================
    // Copies the settings files into a new snapshot folder and "latest_valid" under
    // "backups" in the data folder.
    static void createPreUpdateDataBackup();
    // Puts back from "latest_valid" each settings file that is missing or damaged; a
    // damaged file that is not empty is kept aside first. Returns the files put back.
    static juce::Array<juce::File> restoreCorruptedSettingsIfNeeded();
    // The copy of a settings file in "latest_valid" (it may not exist).
    static juce::File preUpdateCopyOf (const juce::File& file);

    // Version texts: major x 10000 + minor x 100 + patch.
    static int parseVersionCode (const juce::String& version);
    static bool isPlainVersion (const juce::String& version);
    static bool isGithubAssetApiUrl (const juce::String& url);
    static bool isTrustedInstallerUrl (const juce::String& url);
    // True for an address (or file name) whose path ends in "-linux-<arch>.deb" for this
    // computer's architecture (dpkg's name for it), compared without case.
    static bool isLinuxPackageUrl (const juce::String& url);
    // dpkg's name of this computer's architecture ("amd64", "arm64", ...).
    static juce::String packageArchitecture();
    static juce::File getUpdateStateFile();
    // "updates" in the data folder, where packages are downloaded.
    static juce::File downloadFolder();

    //==============================================================================
    mutable juce::CriticalSection lock;   // guards release, the skip and the three download texts
    ReleaseInfo release;
    juce::String skippedVersion;
    juce::int64 skippedUntilEpoch = 0;
    juce::String lastError;
    juce::String downloadedInstallerPath;
    juce::String downloadedInstallerSha256;
    // The notes as the server sent them in each language; while builtInNotes, this
    // version's own notes are shown, translated when read.
    juce::String serverNotesEnglish, serverNotesVietnamese;
    bool builtInNotes = true;

    std::atomic<int> status { idle };
    std::atomic<bool> updateAvailable { false };
    std::atomic<bool> updateRequired { false };
    std::atomic<bool> promptPending { false };
    std::atomic<float> downloadProgress { 0.0f };
    double downloadSpeed = 0.0;   // MB/s, written under the token's mutex
    std::atomic<bool> stopRequested { false };
    std::shared_ptr<Lifetime> lifetime;

    // A copy of the release, taken under the lock, its notes in the interface's language.
    ReleaseInfo getReleaseInfo() const;
    // Whether the release's package can be downloaded, checked and installed on this
    // computer: a trusted address of a Linux package of this architecture with its
    // SHA-256. Without one, "Update now" could only open the release page.
    static bool installsHere (const ReleaseInfo& release);
    juce::String getLastError() const;

private:
    struct CheckWorker;
    struct DownloadWorker;

    void initDefaultReleaseInfo();
    void loadStateFromDisk();
    void saveStateToDisk() const;

    JUCE_DECLARE_NON_COPYABLE (UpdateManager)
};
