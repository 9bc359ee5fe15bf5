#pragma once
// A scratch home for benchmarks that build the processor: it keeps settings and data
// under the user's folders, so they point at a scratch folder for the run, which is
// removed afterwards.
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace bench
{
struct ScratchHome
{
    ScratchHome()
    {
        folder = juce::File::createTempFile ("zorva-bench-home");
        folder.createDirectory();
        for (auto [name, sub] : { std::pair { "HOME", "" }, { "XDG_CONFIG_HOME", ".config" },
                                  { "XDG_DATA_HOME", ".local/share" }, { "XDG_CACHE_HOME", ".cache" },
                                  { "XDG_DOCUMENTS_DIR", "Documents" }, { "XDG_RUNTIME_DIR", "runtime" } })
        {
            const char* old = std::getenv (name);
            saved.push_back ({ name, old != nullptr ? juce::String (old) : juce::String(), old != nullptr });
            auto dir = *sub != 0 ? folder.getChildFile (sub) : folder;
            dir.createDirectory();
            ::setenv (name, dir.getFullPathName().toRawUTF8(), 1);
        }
    }

    ~ScratchHome()
    {
        for (const auto& s : saved)
        {
            if (s.existed)
                ::setenv (s.name, s.value.toRawUTF8(), 1);
            else
                ::unsetenv (s.name);
        }
        folder.deleteRecursively();
    }

    struct Saved { const char* name; juce::String value; bool existed; };
    juce::File folder;
    std::vector<Saved> saved;
};
}
