#pragma once
// Reading the sound library's catalogue as the server sends it and the cache keeps it.
// Apart from PkLibrary so that the reader can be driven alone (tests/fuzz).
#include "pads/PkLibrary.h"

namespace pkcatalog
{
// What a catalogue lists.
struct Contents
{
    juce::int64 version = 0;
    juce::String baseUrl;
    std::vector<PkLibrary::Group> groups;
    std::vector<PkLibrary::Pack> packs;
    std::vector<PkLibrary::Item> items;
};

// Bytes from outside (the server's answer, the cached file) through the bounded JSON
// reader: a void var for text that is not JSON or nests or counts beyond its limits. The
// server's names count in the services' ledger, the cached file's in the stored files'.
enum class Source { server, cache };
juce::var parse (const void* data, size_t size, Source source = Source::cache);

// The contents of a parsed catalogue. False when it has no list of items or names an
// id that cannot be a file name (ids become file and folder names).
bool read (const juce::var& catalogue, Contents& out);

// Ids of groups, packs and items: only [A-Za-z0-9_-]{1,64}.
bool isSafeId (const juce::String& id);
}
