// The start-up repair of takes and its notice. It runs once at start, on the thread that
// makes the recordings folder (never the message thread: it reads, pads and syncs stems)
// and may wait on the disk. It touches only regular files inside a take folder: no
// symbolic link is followed (every file is opened with O_NOFOLLOW and looked at through its
// descriptor), and a linked take folder is never entered. Takes a recorder of this
// process is writing are left alone.
#include "takes/SessionRecorder.h"
#include "core/Paths.h"
#include "takes/RecorderSession.h"
#include "takes/TakeJson.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool SessionRecorder::repairWavHeader (const juce::File& wav)
{
    const int fd = stemfile::openRegularFile (wav, true);
    if (fd < 0)
        return false;
    const bool ok = stemfile::repairHeaderAt (fd);
    ::close (fd);
    return ok;
}

namespace
{
// What is at a path, without following a link there.
enum class Entry
{
    missing,
    regularFile,
    other   // a link, a folder, a FIFO or a device: never touched
};

Entry entryAt (const juce::File& file)
{
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT ? Entry::missing : Entry::other;
    return S_ISREG (info.st_mode) ? Entry::regularFile : Entry::other;
}

// The stems a take's "recording.json" lists that are regular files in its folder (or,
// with `missingToo`, that are not there at all): plain file names inside the take folder
// only, and never a link.
juce::Array<juce::File> listedStems (const juce::File& folder, juce::DynamicObject& info, bool missingToo = false)
{
    juce::Array<juce::File> stems;
    if (const auto* files = info.getProperty ("files").getArray())
        for (const auto& name : *files)
        {
            const auto text = name.toString();
            if (text.isEmpty() || text.containsChar ('/') || text.contains ("..") || text.startsWithChar ('~'))
                continue;
            const auto stem = folder.getChildFile (text);
            const auto entry = entryAt (stem);
            if (entry == Entry::regularFile || (missingToo && entry == Entry::missing))
                stems.add (stem);
        }
    return stems;
}

// The stems the recorder writes, with the format it writes them in.
struct StemKind
{
    const char* name;
    int channels, bits;
};
constexpr StemKind stemKinds[] = { { "Mix.wav", 2, 24 }, { "Vocal (processed).wav", 2, 32 }, { "Vocal (dry).wav", 1, 32 }, { "Backing.wav", 2, 32 } };

const StemKind* kindOf (const juce::File& stem)
{
    for (const auto& kind : stemKinds)
        if (stem.getFileName() == kind.name)
            return &kind;
    return nullptr;
}

juce::String stemName (const juce::File& stem) { return stem.getFileNameWithoutExtension(); }
juce::String secondsText (double seconds) { return juce::String (seconds, 2); }

// A file that holds no header at all: missing, empty, or only the zeros a power cut
// leaves in blocks the disk had reserved but not yet written.
bool holdsNothing (const juce::File& file)
{
    if (entryAt (file) == Entry::missing)
        return true;
    const int fd = stemfile::openRegularFile (file, false);
    if (fd < 0)
        return false;
    struct stat info {};
    bool nothing = false;
    if (::fstat (fd, &info) == 0 && info.st_size <= (1 << 20))
    {
        juce::MemoryBlock bytes ((size_t) info.st_size);
        const auto* p = static_cast<const unsigned char*> (bytes.getData());
        nothing = bytes.isEmpty()
                  || (::pread (fd, bytes.getData(), bytes.getSize(), 0) == (ssize_t) bytes.getSize()
                      && std::all_of (p, p + bytes.getSize(), [] (unsigned char b) { return b == 0; }));
    }
    ::close (fd);
    return nothing;
}

// Writes a header of the stem's format and no frames in place of what the file held.
bool writeEmptyStem (const juce::File& wav, const StemKind& kind, double rate)
{
    auto stream = stemfile::openStemStream (wav, SessionRecorder::streamBufferBytes);
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) kind.channels, kind.bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    writer.reset();
    return true;
}

// Gives a WAV file exactly `frames` frames: the bytes of a broken last frame go, and a
// file with fewer frames gets silence (zero bytes) after its own. A RIFF file grows at
// most to what its 32-bit sizes can describe. The frames it now has go to `now`.
bool setWavLength (const juce::File& wav, juce::int64 frames, juce::int64& now)
{
    const int fd = stemfile::openRegularFile (wav, true);
    if (fd < 0)
        return false;
    stemfile::WavLayout layout;
    bool ok = stemfile::readWavLayout (fd, layout);
    if (ok)
    {
        if (layout.riff)
            frames = std::min (frames, (0xfffffffeLL - layout.data) / layout.blockAlign);
        const auto kept = std::min (frames, layout.frames);
        ok = ::ftruncate (fd, (off_t) (layout.data + kept * layout.blockAlign)) == 0
             && ::ftruncate (fd, (off_t) (layout.data + frames * layout.blockAlign)) == 0;
        layout.frames = frames;
        ok = ok && stemfile::writeWavSizes (fd, layout) && stemfile::syncDescriptor (wav, fd);
    }
    ::close (fd);
    now = ok ? frames : 0;
    return ok;
}

// Marks a finished take whose audio was found shorter than it says, so that the user
// is told of it once.
constexpr const char* shortNoticedKey = "shortAudioNoticed";

// The same mark for takes whose folder cannot be written (a read-only mount): kept in the
// program's data folder, one entry a take, its "recording.json" path with the size and
// time that file had when the take was told of. A file that has changed since is a take
// to look at again. The latest entries are kept.
class NoticedElsewhere
{
public:
    static constexpr int maxEntries = 256;

    static juce::File file() { return paths::dataFolder().getChildFile ("noticed-short-takes.json"); }

    bool contains (const juce::File& json)
    {
        load();
        const auto wanted = markOf (json);
        return std::any_of (marks.begin(), marks.end(), [&] (const Mark& e) { return e == wanted; });
    }

    // Adds the take and writes the list out (synced with its folder); false when it could not.
    bool add (const juce::File& json)
    {
        load();
        const auto mark = markOf (json);
        marks.erase (std::remove_if (marks.begin(), marks.end(), [&] (const Mark& e) { return e.path == mark.path; }),
                     marks.end());
        marks.push_back (mark);
        if ((int) marks.size() > maxEntries)
            marks.erase (marks.begin(), marks.end() - maxEntries);
        juce::Array<juce::var> list;
        for (const auto& e : marks)
        {
            juce::DynamicObject::Ptr item (new juce::DynamicObject());
            item->setProperty ("path", e.path);
            item->setProperty ("size", e.size);
            item->setProperty ("modified", e.modified);
            list.add (juce::var (item.get()));
        }
        juce::DynamicObject::Ptr doc (new juce::DynamicObject());
        doc->setProperty ("takes", list);
        return paths::createFolderDurably (file().getParentDirectory())
            && paths::replaceFileAtomically (file(), juce::JSON::toString (juce::var (doc.get()), false, 15));
    }

private:
    struct Mark
    {
        juce::String path;
        juce::int64 size = 0, modified = 0;
        bool operator== (const Mark&) const = default;
    };

    static Mark markOf (const juce::File& json)
    {
        return { json.getFullPathName(), json.getSize(), json.getLastModificationTime().toMilliseconds() };
    }

    // Read once, on first use; a damaged list counts as empty.
    void load()
    {
        if (loaded)
            return;
        loaded = true;
        const auto doc = takejson::read (file());
        if (const auto* list = doc["takes"].getArray())
            for (const auto& item : *list)
                if (item["path"].isString())
                    marks.push_back ({ item["path"].toString(), (juce::int64) item["size"], (juce::int64) item["modified"] });
    }

    bool loaded = false;
    std::vector<Mark> marks;
};

// A finished take whose stems hold fewer frames than its "seconds" says (stems a power
// cut left empty or cut off): its headers are set to what is on the disk, so that every
// frame there can be read, and nothing is cut or deleted. Gives what it found of each
// short stem; nothing when the take is whole.
juce::StringArray checkFinishedTake (const juce::File& folder, const juce::File& json, juce::DynamicObject& info,
                                     NoticedElsewhere& noticed)
{
    if (info.hasProperty (shortNoticedKey) || noticed.contains (json))
        return {};
    const double seconds = info.getProperty ("seconds");
    const double rate = info.getProperty ("sampleRate");
    if (! (seconds > 0.0) || ! (rate > 0.0))
        return {};
    // One frame of leeway for the rounding of the stored length.
    const auto expected = (juce::int64) std::llround (seconds * rate) - 1;
    juce::StringArray found;
    for (const auto& stem : listedStems (folder, info))
    {
        juce::int64 frames = 0;
        double stemRate = 0.0;
        // A stem this user may not read (a take copied from another account, say) tells
        // nothing of what is on the disk: it is left out, never counted as empty. A file
        // that holds no WAV header holds no audio.
        if (stemfile::framesOnDisk (stem, frames, stemRate) == stemfile::Measured::unreadable)
            continue;
        if (frames < expected)
        {
            SessionRecorder::repairWavHeader (stem);
            found.add (TRANS ("%stem%: holds %kept% s of the %seconds% s recorded; what is on the disk was kept")
                           .replace ("%stem%", stemName (stem))
                           .replace ("%kept%", secondsText ((double) frames / rate))
                           .replace ("%seconds%", secondsText (seconds)));
        }
    }
    if (found.isEmpty())
        return {};
    info.setProperty (shortNoticedKey, true);
    if (! paths::replaceFileAtomically (json, juce::JSON::toString (juce::var (&info), false, 15)))
        noticed.add (json);
    return found;
}

// Finishes a take that was never stopped: its stems as described at recoverUnfinishedTakes,
// its "recording.json" (`info`, made anew when `json` did not exist) finished. Adds what
// was done to `repairs` and gives the number of stems whose headers were set.
int finishUnfinishedTake (const juce::File& folder, const juce::File& json, juce::DynamicObject& info,
                          const juce::Array<juce::File>& stems, juce::StringArray& repairs)
{
    struct Found
    {
        juce::File file;
        bool readable = false;
        juce::int64 frames = 0;
    };
    std::vector<Found> found;
    int patched = 0;
    juce::int64 longest = 0;
    double rate = 0.0;
    juce::Time lastWritten = json.existsAsFile() ? json.getLastModificationTime() : juce::Time();
    for (const auto& stem : stems)
    {
        Found f { stem };
        double stemRate = 0.0;
        if (SessionRecorder::repairWavHeader (stem) && stemfile::framesOnDisk (stem, f.frames, stemRate) == stemfile::Measured::wav)
        {
            ++patched;
            f.readable = true;
            longest = std::max (longest, f.frames);
            // The mix's rate first: it is always recorded.
            if (rate <= 0.0 || stem.getFileName() == "Mix.wav")
                rate = stemRate;
        }
        if (entryAt (stem) == Entry::regularFile)
            lastWritten = std::max (lastWritten, stem.getLastModificationTime());
        found.push_back (f);
    }
    if (! (rate > 0.0))
        rate = info.getProperty ("sampleRate");
    const double seconds = rate > 0.0 ? (double) longest / rate : 0.0;

    for (auto& f : found)
    {
        const auto* kind = kindOf (f.file);
        if (! f.readable)
        {
            // A stem whose header never reached the disk holds no audio: it is made again
            // in its format, so the take opens with all its tracks.
            if (kind != nullptr && rate > 0.0 && holdsNothing (f.file) && writeEmptyStem (f.file, *kind, rate))
            {
                f.readable = true;
                ++patched;
                repairs.add (TRANS ("%stem%: nothing of it had reached the disk; it was made again as %seconds% s of silence")
                                 .replace ("%stem%", stemName (f.file))
                                 .replace ("%seconds%", secondsText (seconds)));
            }
            else
            {
                repairs.add (TRANS ("%stem%: could not be read and was left as it is").replace ("%stem%", stemName (f.file)));
                // Told now: the check of finished takes does not tell of it again.
                info.setProperty (shortNoticedKey, true);
                continue;
            }
        }
        else if (f.frames < longest)
        {
            repairs.add (TRANS ("%stem%: %kept% s had reached the disk; silence was added up to %seconds% s to match the other tracks")
                             .replace ("%stem%", stemName (f.file))
                             .replace ("%kept%", secondsText ((double) f.frames / rate))
                             .replace ("%seconds%", secondsText (seconds)));
        }
        juce::int64 now = 0;
        setWavLength (f.file, longest, now);
    }

    // Finished, with the fields a stopped take has, so the next start leaves it alone.
    // What the program held when it died is unknown: "end" stays null, as when a take
    // stops without take information, and the dropped blocks are not counted. Fields of
    // the file that are not set here stay as they were.
    info.setProperty ("finished", true);
    if (! info.hasProperty ("stoppedAt"))
        info.setProperty ("stoppedAt", (lastWritten.toMilliseconds() > 0 ? lastWritten : juce::Time::getCurrentTime()).toISO8601 (true));
    info.setProperty ("seconds", seconds);
    if (! info.hasProperty ("end"))
        info.setProperty ("end", juce::var());
    repairs.insert (0, TRANS ("not stopped (the program ended or the power went): finished with %seconds% s of audio")
                           .replace ("%seconds%", secondsText (seconds)));
    paths::replaceFileAtomically (json, juce::JSON::toString (juce::var (&info), false, 15));
    return patched;
}
} // namespace

namespace
{
// A name beside `json` for a damaged "recording.json" to be kept under.
juce::File placeForDamaged (const juce::File& json)
{
    const auto folder = json.getParentDirectory();
    auto aside = folder.getChildFile ("recording (damaged).json");
    for (int n = 2; entryAt (aside) != Entry::missing; ++n)
        aside = folder.getChildFile ("recording (damaged " + juce::String (n) + ").json");
    return aside;
}

// Makes a take's "recording.json" again from the stems in its folder, for a take whose
// file was lost or could not be read, and finishes the take.
int rebuildTakeInfo (const juce::File& folder, const juce::File& json, juce::StringArray& repairs)
{
    juce::DynamicObject::Ptr info (new juce::DynamicObject());
    info->setProperty ("format", 1);
    info->setProperty ("startedAt", folder.getCreationTime().toISO8601 (true));
    juce::Array<juce::File> stems;
    juce::Array<juce::var> files;
    for (const auto& kind : stemKinds)
        if (const auto stem = folder.getChildFile (kind.name); entryAt (stem) == Entry::regularFile)
        {
            stems.add (stem);
            files.add (juce::String (kind.name));
        }
    // The rate is the mix's; set before the repair so that its "seconds" can use it.
    juce::int64 frames = 0;
    double rate = 0.0;
    stemfile::framesOnDisk (folder.getChildFile ("Mix.wav"), frames, rate);
    info->setProperty ("sampleRate", rate);
    info->setProperty ("files", files);
    info->setProperty ("finished", false);
    info->setProperty ("start", juce::var());
    return finishUnfinishedTake (folder, json, *info, stems, repairs);
}
} // namespace

int SessionRecorder::recoverUnfinishedTakes (const juce::File& recordingsFolder, std::vector<RepairedTake>* repaired)
{
    int patched = 0;
    if (! recordingsFolder.isDirectory())
        return 0;
    const auto report = [repaired] (const juce::File& folder, const juce::StringArray& repairs)
    {
        if (repaired != nullptr && ! repairs.isEmpty())
            repaired->push_back ({ folder.getFileName(), repairs });
    };
    NoticedElsewhere noticed;
    for (const auto& entry : juce::RangedDirectoryIterator (recordingsFolder, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        const auto json = folder.getChildFile ("recording.json");
        // A linked folder may lie anywhere: it is no take of this folder's.
        if (recorderfolders::isActive (folder) || folder.isSymbolicLink())
            continue;
        const bool hasMix = entryAt (folder.getChildFile ("Mix.wav")) == Entry::regularFile;
        const auto jsonEntry = entryAt (json);
        if (jsonEntry == Entry::missing)
        {
            // A power cut just after a take started can leave its stems without the
            // "recording.json" that names them: a folder the recorder named, holding its
            // mix, is such a take.
            if (! folder.getFileName().startsWith ("Take ") || ! hasMix)
                continue;
            juce::StringArray repairs;
            patched += rebuildTakeInfo (folder, json, repairs);
            repairs.add (TRANS ("its recording information was lost and was made again from its audio files"));
            report (folder, repairs);
            continue;
        }
        if (jsonEntry != Entry::regularFile)
            continue;
        const auto reading = takejson::reading (json);
        if (reading.notNow())
            continue;   // not damaged: read again on a later pass
        const auto& info = reading.value;
        auto* object = info.getDynamicObject();
        if (object == nullptr || ! object->getProperty ("finished").isBool())
        {
            // Empty or damaged (a disk that lost it, another program): the take is repaired
            // as one without the file, which is kept aside, not lost.
            if (! hasMix)
                continue;
            const auto aside = placeForDamaged (json);
            if (::rename (json.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
                continue;
            juce::StringArray repairs;
            patched += rebuildTakeInfo (folder, json, repairs);
            repairs.add (TRANS ("its recording information could not be read; it was kept as %file% and made again from its audio files")
                             .replace ("%file%", aside.getFileName()));
            report (folder, repairs);
            continue;
        }
        if ((bool) object->getProperty ("finished"))
        {
            report (folder, checkFinishedTake (folder, json, *object, noticed));
            continue;
        }
        juce::StringArray repairs;
        // A stem the list names that is not there lost its entry to a power cut: it is made
        // again as silence, as one whose header never reached the disk.
        patched += finishUnfinishedTake (folder, json, *object, listedStems (folder, *object, true), repairs);
        report (folder, repairs);
    }
    return patched;
}

juce::String SessionRecorder::repairNotice (const std::vector<RepairedTake>& repaired)
{
    juce::String text = TRANS ("Some takes were not stopped or not fully written, most likely because the program ended or the "
                               "computer lost power during a recording. Nothing that was on the disk was removed.");
    // A long list is cut after a few takes; every take was repaired all the same.
    constexpr size_t shown = 8;
    for (size_t i = 0; i < repaired.size() && i < shown; ++i)
    {
        text << "\n\n" << repaired[i].name;
        for (const auto& line : repaired[i].repairs)
            text << "\n- " << line;
    }
    if (repaired.size() > shown)
        text << "\n\n" << TRANS ("And %n% more takes.").replace ("%n%", juce::String ((int) (repaired.size() - shown)));
    return text;
}
