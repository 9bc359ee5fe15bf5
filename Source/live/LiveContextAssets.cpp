// The live context's assets: backgrounds and picture layers, the user's own files and
// their thumbnails, the scene library's catalogue, downloads and new-scene notices.
#include "live/LiveContext.h"
#include "core/CheckedFetch.h"
#include "core/compat/JsonText.h"
#include "live/BuiltinScenes.h"
#include "live/LivePlatform.h"
#include "live/ThumbQueue.h"
#include "ui/UiClock.h"
#include "updates/NotificationCenter.h"
#include "core/PictureFile.h"

namespace zvlive
{
namespace
{
const juce::String filePrefix { "file:" };
const char* const pictureExtensions = "png;jpg;jpeg;heic;webp;gif;bmp;tif;tiff";

bool isFileId (const juce::String& id) { return id.startsWith (filePrefix); }
// An asset the library never downloads: the user's own file or a built-in scene.
bool isLocalId (const juce::String& id) { return isFileId (id) || builtin::isBuiltin (id); }

bool hasExtension (const juce::File& file, const char* list)
{
    return file.hasFileExtension (list);
}

const zvcam::CameraLibrary::Item* findItem (const zvcam::CameraLibrary& library, const juce::String& id)
{
    for (const auto& item : library.items)
        if (item.id == id)
            return &item;
    return nullptr;
}
}

bool LiveContext::useBackground (const juce::String& id)
{
    if (! settings.sceneChosen)
    {
        settings.sceneChosen = true;
        saveSettings();
    }
    if (isLocalId (id) || library->isDownloaded (id, orientation()))
    {
        pendingBackground = {};
        activeScene().background.assetId = id;
        engine->setScene (activeScene());
        updateStageKeys();
        sceneDirty = true;
        lastEditMs = (juce::int64) uiclock::nowMs();
    }
    else
    {
        pendingBackground = id;
        library->download (id, orientation());
    }
    sendChangeMessage();
    return true;
}

bool LiveContext::addSticker (const juce::String& id, int kind)
{
    auto& scene = activeScene();
    if ((int) scene.foreground.size() >= maxPictureLayers)
    {
        toast (StudioToast::Type::warning, TRANS ("Up to 15 picture layers"), TRANS ("Remove one before adding another."));
        return false;
    }
    bool backdrop = kind == 1;
    if (kind < 0)
    {
        const auto* item = findItem (*library, id);
        backdrop = item != nullptr && item->group.startsWith ("backdrop");
    }
    zvcam::ForegroundItem layer;
    layer.assetId = id;
    layer.x = 0.5f;
    layer.rotate = 0.0f;
    layer.sway = 0.0f;
    layer.visible = true;
    layer.behind = backdrop;
    layer.y = backdrop ? 0.78f : 0.97f;
    layer.scale = backdrop ? 0.9f : 0.3f;
    scene.foreground.push_back (layer);
    if (! isLocalId (id) && ! library->isDownloaded (id, orientation()))
        library->download (id, orientation());
    markEdited();
    return true;
}

bool LiveContext::addImageFile (const juce::File& file, bool backdrop)
{
    if (! file.existsAsFile() || ! file.hasFileExtension ("png;jpg;jpeg;webp;heic"))
        return false;
    return addSticker (filePrefix + file.getFullPathName(), backdrop ? 1 : 0);
}

void LiveContext::addMyMedia (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    if (library->isLibraryFile (file))
    {
        toast (StudioToast::Type::warning, TRANS ("This is a Zorva library scene"),
               TRANS ("Pick it in the library instead; your own videos and pictures are welcome here."));
        return;
    }
    const auto path = file.getFullPathName();
    if (! settings.myMedia.contains (path))
        settings.myMedia.add (path);
    saveSettings();
    useBackground (filePrefix + path);
    toast (StudioToast::Type::info, TRANS ("Added to My videos"), file.getFileNameWithoutExtension());
}

juce::String LiveContext::assetName (const juce::String& id) const
{
    if (id.isEmpty())
        return TRANS ("None");
    if (isFileId (id))
    {
        const auto path = id.substring (filePrefix.length());
        return juce::File::isAbsolutePath (path) ? juce::File (path).getFileNameWithoutExtension() : path;
    }
    if (const auto* item = findItem (*library, id))
        return item->name;
    if (const auto* scene = builtin::find (id))
        return builtin::nameOf (*scene);
    // An item of a catalogue not here (yet): its id says more than nothing, without the
    // library's "bg." or "st." kind.
    auto shown = (id.containsChar ('.') ? id.fromFirstOccurrenceOf (".", false, false) : id).replaceCharacter ('-', ' ').trim();
    return shown.isEmpty() ? id : shown.substring (0, 1).toUpperCase() + shown.substring (1);
}

juce::Image LiveContext::thumbnail (const juce::String& id) const
{
    if (id.isEmpty())
        return {};
    if (builtin::isBuiltin (id))
        return builtin::thumbnail (id, thumbHeight);
    // A library item shows its thumbnail, else its own picture. Like the user's files,
    // they are decoded on the thumbnail thread, never while a screen paints.
    juce::Array<juce::File> files;
    if (! isFileId (id))
    {
        if (const auto thumb = library->thumbnailFor (id); platform::isRegularFile (thumb))
            files.add (thumb);
        if (const auto full = library->fileFor (id, zvcam::Orientation::portrait); hasExtension (full, pictureExtensions) && platform::isRegularFile (full))
            files.add (full);
        if (files.isEmpty())
            return {};
    }
    const auto path = isFileId (id) ? id.substring (filePrefix.length()) : juce::String();
    const auto own = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto key = files.isEmpty() ? "thumb:" + id : "library:" + files[0].getFullPathName();
    auto loadPicture = seams.loadPicture ? seams.loadPicture : picturefile::loadPicture;
    auto videoThumbnail = seams.videoThumbnail;
    return pictures->get (key, files.isEmpty() ? own : files[0],
                          [files, own, loadPicture, videoThumbnail] (const std::function<bool()>& shouldStop) {
        juce::Image picture;
        for (const auto& file : files)
            if (! picture.isValid() && ! shouldStop())
                picture = loadPicture (file);
        // Only a regular file is opened: a FIFO or a device would hold the thread.
        if (files.isEmpty() && own != juce::File() && platform::isRegularFile (own) && ! shouldStop())
            picture = hasExtension (own, pictureExtensions) ? loadPicture (own)
                      : videoThumbnail ? videoThumbnail (own, thumbHeight)
                                       : platform::videoThumbnail (own, thumbHeight, shouldStop);
        if (picture.isValid() && picture.getHeight() > thumbHeight && ! shouldStop())
            picture = picture.rescaled (juce::jmax (1, picture.getWidth() * thumbHeight / picture.getHeight()), thumbHeight,
                                        juce::Graphics::mediumResamplingQuality);
        return picture;
    }).picture;
}

LiveContext::LaterPicture LiveContext::pictureLater (const juce::File& file, int width) const
{
    if (file == juce::File() || ! platform::isRegularFile (file))
        return {};
    auto loadPicture = seams.loadPicture ? seams.loadPicture : picturefile::loadPicture;
    return pictures->get ("picture:" + file.getFullPathName() + "@" + juce::String (width), file,
                          [file, width, loadPicture] (const std::function<bool()>&) {
        auto picture = loadPicture (file);
        if (picture.isValid() && width > 0 && picture.getWidth() != width)
            picture = picture.rescaled (width, juce::jmax (1, picture.getHeight() * width / picture.getWidth()),
                                        juce::Graphics::mediumResamplingQuality);
        return picture;
    });
}

void LiveContext::requestVariants()
{
    const auto o = orientation();
    auto request = [&] (const juce::String& id) {
        if (id.isEmpty() || isFileId (id) || findItem (*library, id) == nullptr)
            return;
        if (library->isDownloaded (id, o) || library->isDownloading (id, o))
            return;
        library->download (id, o);
    };
    request (activeScene().background.assetId);
    for (const auto& layer : activeScene().foreground)
        request (layer.assetId);
}

void LiveContext::checkLibraryUpdate()
{
    checkRequested = true;
    knownItems.clear();
    for (const auto& item : library->items)
        knownItems.add (item.id);
    library->refreshCatalog();
}

void LiveContext::downloadBasicPack()
{
    if (const auto problem = library->checkWritable(); problem.isNotEmpty())
    {
        toast (StudioToast::Type::warning, TRANS ("Could not save the scene library"), problem);
        return;
    }
    settings.basicDeclined = false;
    saveSettings();
    library->downloadBasic (orientation());
    watchBasic = library->getBasicProgress() >= 0.0f;   // the "#basic" job runs
}

void LiveContext::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto o = orientation();
    if (const int s = library->catalogState; s != catalogStatusSeen)
    {
        catalogStatusSeen = s;
        if (s == zvcam::CameraLibrary::failed)
        {
            if ((checkRequested || firstFetch) && library->hasServer())
                toast (StudioToast::Type::warning, TRANS ("Could not load the scene library"), library->catalogError);
        }
        else if (s == zvcam::CameraLibrary::upToDate || s == zvcam::CameraLibrary::updated)
        {
            if (checkRequested)
                toast (StudioToast::Type::info,
                       s == zvcam::CameraLibrary::updated ? TRANS ("Scene library updated") : TRANS ("Scene library is up to date"),
                       TRANS ("%d items").replace ("%d", juce::String ((int) library->items.size())));
            if (s == zvcam::CameraLibrary::updated && checkRequested && ! knownItems.isEmpty())
            {
                juce::StringArray names;
                int fresh = 0;
                for (const auto& item : library->items)
                    if (! item.sticker && ! knownItems.contains (item.id))
                    {
                        if (++fresh <= 4)
                            names.add (item.name);
                    }
                if (fresh > 0)
                    if (auto* centre = host->notifications())
                    {
                        NotificationCenter::Item note;
                        note.id = "local:library:" + juce::String (library->version);
                        note.icon = "library";
                        note.title = TRANS ("The scene library has %n% new scenes").replace ("%n%", juce::String (fresh));
                        note.body = names.joinIntoString (", ");
                        note.cta_label = TRANS ("Open the library");
                        note.cta_action = "open_library";
                        centre->upsertLocal (note);
                    }
            }
            if ((firstFetch || (s == zvcam::CameraLibrary::updated && checkRequested))
                && ! settings.basicDeclined && ! library->isBasicDownloaded (o))
                downloadBasicPack();
        }
        if (s != zvcam::CameraLibrary::checking)
        {
            checkRequested = false;
            firstFetch = false;
        }
    }

    if (watchBasic && library->getBasicProgress() < 0.0f)
    {
        watchBasic = false;
        if (const auto problem = library->getBasicError(); problem.isNotEmpty())
            toast (StudioToast::Type::warning, TRANS ("The basic scene pack did not finish"), problem);
        else
            toast (StudioToast::Type::info, TRANS ("Basic scene pack ready"), TRANS ("The library now works offline"));
    }

    if (library->version != catalogVersionSeen)
    {
        catalogVersionSeen = library->version;
        library->downloadThumbnails();
        requestVariants();
    }

    if (pendingBackground.isNotEmpty())
    {
        if (library->isDownloaded (pendingBackground, o))
        {
            activeScene().background.assetId = pendingBackground;
            pendingBackground = {};
            sceneDirty = true;
            lastEditMs = (juce::int64) uiclock::nowMs();
        }
        else if (! library->isDownloading (pendingBackground, o))
        {
            if (const auto problem = library->getDownloadError (pendingBackground, o); problem.isNotEmpty())
            {
                toast (StudioToast::Type::warning, TRANS ("Could not download the scene"), problem);
                pendingBackground = {};
            }
        }
    }

    engine->setScene (activeScene());
    sendChangeMessage();
}

//==============================================================================
juce::String downloadAddress (const juce::String& apiBase, const juce::String& id, const juce::String& variant,
                              juce::String& error, int timeoutMs, checkedfetch::Cancel* cancel)
{
    if (apiBase.isEmpty())
    {
        error = zvcam::library::unreachableText (apiBase, checkedfetch::Outcome::noAnswer);
        return {};
    }
    auto* body = new juce::DynamicObject();
    body->setProperty ("id", id);
    body->setProperty ("variant", variant);
    const auto text = jsontext::write (juce::var (body), jsontext::Layout::compact);

    checkedfetch::Request request;
    request.url = apiBase + "/api/v1/camera-library/download";
    request.method = "POST";
    request.headers.set ("Content-Type", "application/json");
    request.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    request.timeoutMs = timeoutMs;
    request.deadlineMs = timeoutMs;
    request.maxBytes = 64 * 1024;
    const auto result = checkedfetch::fetch (request, cancel);
    if (result.outcome != checkedfetch::Outcome::done)
    {
        error = zvcam::library::unreachableText (request.url, result.outcome);
        return {};
    }
    const auto answer = jsontext::parseOutside (result.text());
    const auto url = answer["url"].toString();
    // A signed address carries a token: it is taken only where it travels safely.
    if (result.status == 200 && checkedfetch::isAllowedAddress (url))
        return url;
    auto reason = answer["error"].toString();
    if (reason.isEmpty())
        reason = juce::String (result.status);
    error = TRANS ("The Zorva server refused the download") + " (" + reason + ")";
    return {};
}
}
