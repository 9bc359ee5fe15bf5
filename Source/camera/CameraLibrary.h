#pragma once
// The Livestream studio's online scene library: ready-made backgrounds and stickers from
// the maker's server. The library keeps its catalogue (every item with the address, size
// and SHA-256 of each file) and the downloaded files in one folder, "Library" in the camera
// data folder. It fetches the catalogue when asked, keeps it in "catalog.json", and
// downloads files one request at a time on threads of their own: each file goes through
// the checked web fetch into a part file beside its place and is renamed onto its final
// name only when its size and digest match the catalogue. Each item lives in a folder
// named by its id; a file is named by its variant and the start of its digest, so a new
// version never overwrites an old one in place.
//
// Every operation runs on the message thread; listeners hear of a check or a request that
// starts or ends through change messages.
#include "camera/Scene.h"
#include "core/CheckedFetch.h"
#include "core/MakerSettings.h"
#include <juce_events/juce_events.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace checkedfetch
{
class Cancel;
}

namespace zvcam
{
class CameraLibrary : public juce::ChangeBroadcaster, public juce::AsyncUpdater
{
public:
    // catalogState values.
    enum : int32_t { idle = 0, checking = 1, upToDate = 2, updated = 3, failed = 4 };

    struct Group
    {
        juce::String id, name;
    };

    // One downloadable file.
    struct Media
    {
        juce::String key;      // path relative to baseUrl
        juce::String sha256;   // 64 lower-case hexadecimal digits
        juce::int64 bytes = 0;
        bool isSigned = false; // its address is asked for per download
        juce::String url;      // an optional absolute address; empty when absent
    };

    struct Item
    {
        juce::String id, name, group;
        bool sticker = false;
        std::map<juce::String, Media> variants;   // "portrait", "landscape" or "image"; at least one
        Media thumb;                              // empty key: no thumbnail
        bool basic = false;                       // part of the basic pack
    };

    // One file to fetch.
    struct Job
    {
        Media media;
        juce::File file;        // its target, currentFile of the media
        juce::String id;
        juce::String variant;   // or "thumb"
    };

    class CatalogFetch;
    class Download;
    class Claims;

    // The library in the folder, reading "catalog.json" there when it is usable; part
    // files that an interrupted run left in the item folders are deleted. Nothing is
    // fetched. The catalogue address is the maker's API base followed by
    // "/api/v1/public/camera-library"; with an empty base nothing is ever requested.
    explicit CameraLibrary (const juce::File& folder, const juce::String& apiBase = makersettings::apiBase());
    ~CameraLibrary() override;

    // Gives the address of a media file marked signed: called on a download thread with
    // the item id, the variant name, an error text to fill and the download's cancel
    // switch, which a stop of the download throws (a request to a server must end with
    // it); returns empty when there is none. Installed by the owner before any download
    // starts.
    using SignedUrlResolver = std::function<juce::String (const juce::String& id, const juce::String& variant,
                                                          juce::String& error, checkedfetch::Cancel& cancel)>;
    SignedUrlResolver resolveSignedUrl;

    const juce::File folder;
    const juce::String catalogUrl;   // empty while the maker's API base is not set
    bool hasServer() const { return catalogUrl.isNotEmpty(); }

    // The applied catalogue; read on the message thread.
    juce::String baseUrl;
    std::vector<Group> groups;
    std::vector<Item> items;
    juce::int64 version = -1;        // -1: no catalogue
    int32_t catalogState = idle;
    juce::String catalogError;       // why the last check failed

    // Catalogue.
    void refreshCatalog();
    bool applyCatalog (const juce::var& catalogue);
    juce::Time lastChecked() const;
    juce::String checkWritable() const;

    // Items and their files.
    juce::String variantFor (const juce::String& id, Orientation orientation) const;
    juce::File currentFile (const juce::String& id, const juce::String& variant, const Media& media) const;
    juce::File newestLocal (const juce::String& id, const juce::String& variant) const;
    juce::File fileFor (const juce::String& id, Orientation orientation) const;
    bool isDownloaded (const juce::String& id, Orientation orientation) const;
    juce::File thumbnailFor (const juce::String& id) const;
    bool isLibraryFile (const juce::File& file) const;
    std::vector<const Item*> basicItems() const;

    // Downloads.
    void download (const juce::String& id, Orientation orientation);
    void downloadThumbnails();
    void downloadBasic (Orientation orientation);
    void cancelBasic();
    std::vector<Job> missingJobs (const Item& item, Orientation orientation) const;
    juce::int64 basicBytesToDownload (Orientation orientation) const;
    bool isBasicDownloaded (Orientation orientation) const;
    bool isDownloading (const juce::String& id, Orientation orientation) const;
    float getDownloadProgress (const juce::String& id, Orientation orientation) const;
    juce::String getDownloadError (const juce::String& id, Orientation orientation) const;
    float getBasicProgress() const;
    juce::String getBasicError() const;
    void start (const juce::String& key, std::vector<Job> jobs);

    // "<id>/<variant>", the key of one item's request; "#thumbs" and "#basic" name the others.
    static juce::String jobKey (const juce::String& id, const juce::String& variant);
    // An id or variant name that may name a file: 1 to 64 of "a-z0-9.-", not beginning
    // with "." and without "..".
    static bool validId (const juce::String& id);
    // Whether a media record may be fetched: a plain relative key, a digest of 64
    // hexadecimal digits and 1 byte to 200 MiB.
    static bool isValidMedia (const Media& media);
    // Longest catalogue taken from the server or the cache.
    static constexpr int maxCatalogBytes = 8 * 1024 * 1024;
    static constexpr juce::int64 maxMediaBytes = 200LL * 1024 * 1024;

    void handleAsyncUpdate() override;

private:
    const Item* findItem (const juce::String& id) const;
    bool collectCatalog();
    bool collectDownloads();
    void deleteLeftoverParts();

    std::map<juce::String, std::unique_ptr<Download>> downloads;
    std::map<juce::String, juce::String> downloadErrors;
    std::unique_ptr<CatalogFetch> fetch;
    // The target files the download threads are fetching; the destructor ends every
    // thread before the members go.
    std::unique_ptr<Claims> claims;

    JUCE_DECLARE_NON_COPYABLE (CameraLibrary)
};

namespace library
{
// Why a request of the scene library to the address got no answer: no server set up in
// this copy (an empty address), this computer offline, or the server silent.
juce::String unreachableText (const juce::String& address, checkedfetch::Outcome outcome);
}
}
