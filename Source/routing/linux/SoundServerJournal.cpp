#include "routing/linux/SoundServerJournal.h"
#include "routing/linux/SoundServer.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "core/RegularFile.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <signal.h>
#include <unistd.h>

namespace soundserver
{
namespace
{
const juce::String filePrefix ("sound-server-");
const juce::String fileSuffix (".journal");

// One lock for every journal file of the process: several taps and the capture
// thread write the same file.
std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

// Journal files this process has written (full paths). A file under this process's
// id that is not among them was left by an earlier program with the same id.
std::set<juce::String>& writtenHere()
{
    static std::set<juce::String> files;
    return files;
}

juce::File folderOrDefault (const juce::File& folder)
{
    return folder == juce::File() ? paths::dataFolder() : folder;
}

// The entries of a journal, in file order; lines that are not JSON objects are skipped.
// The file is stored text that a crash may have cut or a disk damaged: it is read
// through the bounded JSON reader.
juce::Array<juce::var> readEntries (const juce::File& file)
{
    juce::Array<juce::var> entries;
    // Only a regular file is read: a FIFO in its place would block the read for good.
    const auto lines = juce::StringArray::fromLines (regularfile::readText (file, std::numeric_limits<juce::int64>::max()));
    for (auto& line : lines)
    {
        if (line.trim().isEmpty())
            continue;
        auto parsed = jsontext::parseUntrusted (line);
        if (parsed.getDynamicObject() != nullptr)
            entries.add (parsed);
    }
    return entries;
}

bool writeEntries (const juce::File& file, const juce::Array<juce::var>& entries)
{
    if (entries.isEmpty())
        return ! file.exists() || file.deleteFile();
    juce::String text;
    for (auto& e : entries)
        text << juce::JSON::toString (e, true) << "\n";
    return paths::replaceFileAtomically (file, text);
}

bool matches (const juce::var& entry, const juce::var& pattern)
{
    auto* wanted = pattern.getDynamicObject();
    if (wanted == nullptr)
        return false;
    for (auto& p : wanted->getProperties())
        if (entry.getProperty (p.name, {}) != p.value)
            return false;
    return true;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    for (auto& p : properties)
        o->setProperty (p.first, p.second);
    return juce::var (o);
}

// The process id a journal file belongs to; 0 when the name is not a journal's.
int pidOfFile (const juce::File& file)
{
    auto name = file.getFileName();
    if (! name.startsWith (filePrefix) || ! name.endsWith (fileSuffix))
        return 0;
    auto digits = name.substring (filePrefix.length(), name.length() - fileSuffix.length());
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return 0;
    return digits.getIntValue();
}

bool processIsGone (int pid)
{
    return ::kill ((pid_t) pid, 0) != 0 && errno == ESRCH;
}

// The id of this boot of the machine; empty where the system does not give one.
juce::String bootId()
{
    static const auto id = juce::File ("/proc/sys/kernel/random/boot_id").loadFileAsString().trim();
    return id;
}

// When a process started, in clock ticks since boot (field 22 of its stat file);
// empty when the process is gone or cannot be seen. The name before it is in
// parentheses and may hold spaces, so the fields are counted after the last ')'.
juce::String startTimeOf (int pid)
{
    const auto text = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    if (! text.containsChar (')'))
        return {};
    auto fields = juce::StringArray::fromTokens (text.fromLastOccurrenceOf (")", false, false), " \n", "");
    fields.removeEmptyStrings();
    return fields.size() > 19 ? fields[19] : juce::String();
}

// Each entry carries who wrote it: a process id alone may since belong to another
// process (or, after a restart of the machine, to any process).
juce::var stamped (juce::var entry)
{
    static const auto ownStart = startTimeOf ((int) ::getpid());
    if (auto* o = entry.getDynamicObject())
    {
        o->setProperty ("boot", bootId());
        o->setProperty ("started", ownStart);
    }
    return entry;
}

// Whether the process that wrote these entries under `pid` still runs. Journals
// written before entries carried their writer fall back on the process id alone;
// `writtenHere` tells this process's own file from an earlier one with its id.
bool writerRuns (int pid, const juce::Array<juce::var>& entries, bool writtenHere)
{
    for (auto& e : entries)
    {
        const auto boot = e.getProperty ("boot", {}).toString();
        const auto started = e.getProperty ("started", {}).toString();
        if (boot.isEmpty() || started.isEmpty())
            continue;
        if (boot != bootId())
            return false;
        const auto now = startTimeOf (pid);
        if (now.isNotEmpty())
            return now == started;
        break;   // a process the system hides from this one: its id alone decides
    }
    return pid == (int) ::getpid() ? writtenHere : ! processIsGone (pid);
}

// A stream index as written in a journal; invalidIndex when the value is not one.
std::uint32_t indexOf (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return invalidIndex;
    const auto n = (double) value;
    return n >= 0 && n < (double) invalidIndex && n == std::floor (n) ? (std::uint32_t) n : invalidIndex;
}

// Puts back what one journal recorded. Returns the number of changes undone.
int undo (Server& server, const juce::Array<juce::var>& entries)
{
    int undone = 0;
    auto devices = server.getDevices();

    // The default output first: a null sink that is unloaded below sends its streams
    // to whatever the default is then.
    for (auto& e : entries)
        if (e.getProperty ("kind", {}).toString() == "default")
        {
            const auto previous = e.getProperty ("previous", {}).toString();
            const auto routed = e.getProperty ("routed", {}).toString();
            if (previous.isNotEmpty() && routed.isNotEmpty()
                && server.getState().defaultSink == routed && findSink (devices, previous) != nullptr
                && server.setDefaultSink (previous))
                ++undone;
        }

    const auto defaultSink = server.getState().defaultSink;
    auto streams = server.getPlaybackStreams();
    for (auto& e : entries)
    {
        if (e.getProperty ("kind", {}).toString() != "move")
            continue;
        const auto stream = indexOf (e.getProperty ("stream", {}));
        const auto from = e.getProperty ("from", {}).toString();
        const auto to = e.getProperty ("to", {}).toString();
        const auto* toSink = findSink (devices, to);
        // Only streams in a sink the program makes (a null sink) are moved back.
        if (stream == invalidIndex || toSink == nullptr || ! toSink->facts.isNullSink)
            continue;
        for (auto& s : streams)
            if (s.index == stream && s.sink == toSink->index)
            {
                auto target = findSink (devices, from) != nullptr ? from : defaultSink;
                if (target.isNotEmpty() && target != to && server.moveAppStream (stream, target))
                    ++undone;
                break;
            }
    }

    for (auto& e : entries)
    {
        if (e.getProperty ("kind", {}).toString() != "module")
            continue;
        // Only the program's own null sinks are unloaded: a journal naming a sound card
        // (damaged, or written by hand) never takes its module away.
        const auto* sink = findSink (devices, e.getProperty ("sink", {}).toString());
        if (sink != nullptr && sink->facts.isNullSink && sink->ownerModule != invalidIndex
            && server.unloadModule (sink->ownerModule))
            ++undone;
    }
    return undone;
}
}

Journal::Journal (const juce::File& folder)
    : file (folderOrDefault (folder).getChildFile (filePrefix + juce::String ((int) ::getpid()) + fileSuffix))
{
}

juce::File Journal::getFile() const { return file; }

bool Journal::change (const juce::var& removeWhere, const juce::var& entry)
{
    std::lock_guard<std::mutex> g (fileLock());
    auto entries = readEntries (file);
    if (! removeWhere.isVoid())
        entries.removeIf ([&removeWhere] (const juce::var& e) { return matches (e, removeWhere); });
    if (! entry.isVoid())
        entries.add (entry);
    // The caller learns whether it reached the disk: a change that is not written down
    // could not be put back after a crash, so the callers do not make it.
    if (! file.getParentDirectory().createDirectory() || ! writeEntries (file, entries))
        return false;
    if (entries.isEmpty())
        writtenHere().erase (file.getFullPathName());
    else
        writtenHere().insert (file.getFullPathName());
    return true;
}

bool Journal::addModule (const juce::String& sinkName)
{
    return change (object ({ { "kind", "module" }, { "sink", sinkName } }),
            stamped (object ({ { "kind", "module" }, { "sink", sinkName } })));
}

void Journal::removeModule (const juce::String& sinkName)
{
    change (object ({ { "kind", "module" }, { "sink", sinkName } }), {});
}

bool Journal::addMove (std::uint32_t stream, const juce::String& fromSink, const juce::String& toSink)
{
    return change (object ({ { "kind", "move" }, { "stream", (juce::int64) stream } }),
            stamped (object ({ { "kind", "move" }, { "stream", (juce::int64) stream }, { "from", fromSink }, { "to", toSink } })));
}

void Journal::removeMove (std::uint32_t stream)
{
    change (object ({ { "kind", "move" }, { "stream", (juce::int64) stream } }), {});
}

bool Journal::addDefaultSink (const juce::String& previous, const juce::String& routed)
{
    return change (object ({ { "kind", "default" } }),
            stamped (object ({ { "kind", "default" }, { "previous", previous }, { "routed", routed } })));
}

void Journal::removeDefaultSink()
{
    change (object ({ { "kind", "default" } }), {});
}

int Journal::undoOwn (Server& server, const juce::String& sinkPrefix)
{
    if (! server.isConnected() || sinkPrefix.isEmpty())
        return 0;
    auto leftover = [&sinkPrefix] (const juce::var& e)
    {
        const auto kind = e.getProperty ("kind", {}).toString();
        return (kind == "module" && e.getProperty ("sink", {}).toString().startsWith (sinkPrefix))
               || (kind == "move" && e.getProperty ("to", {}).toString().startsWith (sinkPrefix));
    };

    juce::Array<juce::var> entries;
    {
        std::lock_guard<std::mutex> g (fileLock());
        for (auto& e : readEntries (file))
            if (leftover (e))
                entries.add (e);
    }
    if (entries.isEmpty())
        return 0;
    const int undone = undo (server, entries);

    // A server that went away half-way keeps the entries for the next try.
    if (server.isConnected())
    {
        std::lock_guard<std::mutex> g (fileLock());
        auto kept = readEntries (file);
        kept.removeIf (leftover);
        if (writeEntries (file, kept) && kept.isEmpty())
            writtenHere().erase (file.getFullPathName());
    }
    return undone;
}

int Journal::recover (Server& server, const juce::File& folder, bool includeOwn)
{
    if (! server.isConnected())
        return 0;   // nothing can be put back now; the journals wait for the next try

    const int ownPid = (int) ::getpid();
    int undone = 0;
    for (auto& f : folderOrDefault (folder).findChildFiles (juce::File::findFiles, false, filePrefix + "*" + fileSuffix))
    {
        const int pid = pidOfFile (f);
        if (pid <= 0)
            continue;

        juce::Array<juce::var> entries;
        {
            std::lock_guard<std::mutex> g (fileLock());
            entries = readEntries (f);
            const bool runs = writerRuns (pid, entries, writtenHere().count (f.getFullPathName()) > 0);
            if (runs && ! (pid == ownPid && includeOwn))
                continue;
        }

        undone += undo (server, entries);

        // A server that went away half-way keeps the journal for the next try.
        if (server.isConnected())
        {
            std::lock_guard<std::mutex> g (fileLock());
            f.deleteFile();
            writtenHere().erase (f.getFullPathName());
        }
    }
    return undone;
}
}
