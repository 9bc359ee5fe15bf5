// Fuzz target: the sound library's catalogue reader (pkcatalog::parse and read), fed
// the bytes the server answers or the cache file holds. A catalogue it accepts names
// only ids that are safe as file names, and survives being written to the cache and
// read back. With ZORVA_FUZZ_SEEDS=<folder> set it writes the seed inputs (the
// program's own catalogue, a server answer, hard cases) there and exits.
#include "FuzzSupport.h"
#include "core/compat/JsonText.h"
#include "pads/PkCatalog.h"

#include <clocale>
#include <cstdlib>

namespace
{
using fuzzsupport::require;
using fuzzsupport::writeSeed;

void writeSeeds (const juce::File& folder, const juce::File& builtIn)
{
    folder.createDirectory();
    const auto own = builtIn.loadFileAsString();
    writeSeed (folder, "catalog.json", own);
    writeSeed (folder, "answer.json", "{\"catalog\":" + own + "}");
    writeSeed (folder, "small.json",
               "{\"version\":7,\"baseUrl\":\"https://media.example.com/\",\"groups\":[{\"id\":\"sfx\",\"name\":\"Sound effects\","
               "\"embedded\":true}],\"packs\":[{\"id\":\"p-1\",\"group\":\"sfx\",\"key\":\"packs/p-1.zip\",\"sha256\":\"ab\","
               "\"bytes\":1024,\"items\":[\"a\",\"b\"]}],\"items\":[{\"id\":\"a\",\"name\":\"A\",\"group\":\"sfx\",\"pack\":\"p-1\","
               "\"seconds\":2.5},{\"id\":\"b\",\"name\":\"\\u00c2m thanh \\ud83d\\ude00\",\"group\":\"sfx\",\"pack\":\"p-1\",\"seconds\":1}]}");
    writeSeed (folder, "numbers.json",
               "{\"version\":1e999,\"items\":[{\"id\":\"a\",\"seconds\":-1e400}],\"packs\":[{\"id\":\"p\",\"bytes\":123456789012345678,"
               "\"items\":[1,2.5,true]}],\"groups\":[{\"id\":\"g\",\"embedded\":\"-9223372036854775808\"}]}");
    writeSeed (folder, "strings.json",
               "{\"version\":\"-9223372036854775808\",\"items\":[{\"id\":\"../x\"}],\"groups\":[{\"id\":\"g\",\"embedded\":\"2147483648\"}]}");
    writeSeed (folder, "minus.json", "{\"version\":-\"9223372036854775808\",\"items\":[],\"x\":[- 1,-2e-3]}");
    fuzzsupport::writeDeepSeeds (folder, "{\"version\":9,\"items\":[]");
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::setlocale (LC_ALL, "C.UTF-8");
    if (const char* seeds = std::getenv ("ZORVA_FUZZ_SEEDS"))
    {
        writeSeeds (juce::File (juce::String::fromUTF8 (seeds)), juce::File (ZORVA_BUILT_IN_CATALOGUE));
        std::_Exit (0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > fuzzsupport::maxInputBytes)
        return 0;
    const auto parsed = pkcatalog::parse (data, size);
    // The server may wrap the catalogue; both forms go through the same reader.
    const juce::var inner = parsed["catalog"];
    for (const auto& catalogue : { parsed, inner })
    {
        pkcatalog::Contents contents;
        if (! pkcatalog::read (catalogue, contents))
            continue;
        for (auto& g : contents.groups)
            require (pkcatalog::isSafeId (g.id));
        for (auto& p : contents.packs)
        {
            require (pkcatalog::isSafeId (p.id) && (p.group.isEmpty() || pkcatalog::isSafeId (p.group)));
            for (auto& id : p.items)
                require (pkcatalog::isSafeId (id));
        }
        for (auto& i : contents.items)
            require (pkcatalog::isSafeId (i.id) && (i.group.isEmpty() || pkcatalog::isSafeId (i.group))
                     && (i.pack.isEmpty() || pkcatalog::isSafeId (i.pack)));

        // An accepted catalogue is cached as JUCE writes it, and read again at the next start.
        const auto cached = juce::JSON::toString (catalogue);
        pkcatalog::Contents again;
        require (pkcatalog::read (pkcatalog::parse (cached.toRawUTF8(), cached.getNumBytesAsUTF8()), again));
        require (again.version == contents.version && again.items.size() == contents.items.size()
                 && again.packs.size() == contents.packs.size() && again.groups.size() == contents.groups.size());
    }
    return 0;
}
