// Time of reading 125 files of 4000 different member names each through the stored-file
// reader: the files together bring far more names than its ledger takes within a window,
// so the first dozen are read and the rest are refused for now without reaching JUCE's
// reader. Without that bound the same files cost JUCE's name pool minutes.
#include "Bench.h"
#include "core/compat/JsonText.h"

#include <cstdio>

namespace
{
juce::String fileOfNames (int count, int first)
{
    juce::StringArray objects;
    for (int done = 0; done < count; done += jsontext::maxMembers)
    {
        juce::String object ("{");
        for (int i = done; i < std::min (count, done + jsontext::maxMembers); ++i)
            object << (i > done ? "," : "") << "\"bench" << (first + i) << "\":" << i;
        objects.add (object + "}");
    }
    return "[" + objects.joinIntoString (",") + "]";
}

bench::Result jsonFiles (double)
{
    const int files = 125, perFile = jsontext::maxNames;
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    juce::Array<juce::File> written;
    for (int i = 0; i < files; ++i)
    {
        written.add (folder.getChildFile (juce::String (i) + ".json"));
        written.getLast().replaceWithText (fileOfNames (perFile, i * perFile));
    }
    // A ledger of the stored files' bound of its own, so that the program's ledger (and the
    // benches after this one) are left as they were.
    jsontext::NameLedger ledger (jsontext::maxStoredNames);
    int read = 0, notNow = 0;
    bench::Result r;
    r.wallSeconds = bench::timeSeconds ([&]
    {
        for (const auto& file : written)
        {
            const auto reading = jsontext::readFile (file, -1, ledger);
            read += reading.outcome == jsontext::Outcome::read ? 1 : 0;
            notNow += reading.notNow() ? 1 : 0;
        }
    });
    r.audioSeconds = r.wallSeconds;
    std::printf ("  %-40s %9.3f s (%d read, %d refused for now)\n", "125 files of 4000 names", r.wallSeconds, read, notNow);
    folder.deleteRecursively();
    return r;
}
}

ZORVA_BENCH ("JsonFiles", { 0.0 }, jsonFiles);
