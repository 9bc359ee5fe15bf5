// The main of a fuzz target built as a plain program (make test's build, where there is
// no libFuzzer): it runs the target once over every file of the folders (or files) it is
// given, in name order, as libFuzzer runs a seed corpus before it starts to mutate. Long
// inputs are cut to the length make fuzz lets libFuzzer build. Arguments that start with
// '-' are libFuzzer's options (a target may add some in its LLVMFuzzerInitialize) and are
// passed over. It fails when it ran nothing: a seed folder left empty is a target that
// has stopped writing its seeds.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

namespace
{
bool readWhole (const std::filesystem::path& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in (path, std::ios::binary);
    bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
}

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i] == nullptr || argv[i][0] == '-')
            continue;
        const std::filesystem::path given (argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory (given, error))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (given, error))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (std::filesystem::is_regular_file (given, error))
            inputs.push_back (given);
        else
        {
            std::fprintf (stderr, "%s: no such seed folder or file\n", argv[i]);
            return 2;
        }
    }
    std::sort (inputs.begin(), inputs.end());
    std::vector<uint8_t> bytes;
    for (const auto& path : inputs)
    {
        if (! readWhole (path, bytes))
        {
            std::fprintf (stderr, "%s: cannot be read\n", path.c_str());
            return 2;
        }
        bytes.resize (std::min (bytes.size(), fuzzsupport::maxInputBytes));
        // An empty vector's data() may be null; libFuzzer hands a valid pointer.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput (bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf ("%zu inputs run once each\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
