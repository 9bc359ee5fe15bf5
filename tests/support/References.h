#pragma once
// Reference outputs of the fast code: a checksum (64-bit FNV-1a) of the bytes a render
// produced, kept in tests/reference/NAME.txt. The vector paths promise the same bytes as
// the plain code, so one stored checksum serves every path; the test program runs with
// ZORVA_VECTOR_PATH capping the dispatched paths, and a program built without the target
// clones (ZORVA_NO_SIMD_CLONES) runs the baseline clones.
//
// ZORVA_REFERENCE_PRINT=1 writes the checksums of this run into the files instead of
// comparing them (see docs/testing.md).
#include <gtest/gtest.h>

#include "core/CpuFeatures.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZORVA_REPO_DIR
 #error "the reference tests read tests/reference through ZORVA_REPO_DIR"
#endif

namespace zorvatest::reference
{
struct Sum
{
    std::uint64_t hash = 14695981039346656037ull;
    std::uint64_t bytes = 0;

    void add (const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
        bytes += size;
    }

    void add (const std::vector<float>& values) { add (values.data(), values.size() * sizeof (float)); }

    template <typename T>
    void addValue (T value)
    {
        add (&value, sizeof (value));
    }
};

// The paths this run takes, for messages: the capped dispatch and the clones' build (a
// baseline build has neither clones nor dispatched paths).
inline std::string pathName()
{
#ifdef ZORVA_NO_SIMD_CLONES
    return "baseline build";
#else
    const auto cap = cpufeatures::cap();
    return std::string (cap == cpufeatures::Cap::plain ? "plain" : cap == cpufeatures::Cap::avx2 ? "avx2" : "avx512")
           + " dispatch, target clones";
#endif
}

// Why the path ZORVA_VECTOR_PATH asks for cannot run on this processor; empty when it can.
inline std::string missingPath()
{
    const auto cap = cpufeatures::cap();
    if (cap == cpufeatures::Cap::avx512 && std::getenv ("ZORVA_VECTOR_PATH") != nullptr && ! cpufeatures::avx512())
        return "this processor has no AVX-512F: the AVX-512 path is not run here";
    if (cap == cpufeatures::Cap::avx2 && ! cpufeatures::avx2Fma())
        return "this processor has no AVX2 with FMA: the AVX2 path is not run here";
    return {};
}

#define ZORVA_SKIP_MISSING_VECTOR_PATH()                                                  \
    do                                                                                    \
    {                                                                                     \
        if (const auto why = ::zorvatest::reference::missingPath(); ! why.empty())        \
            GTEST_SKIP() << why;                                                          \
    } while (false)

inline std::string fileOf (const std::string& name)
{
    const auto folder = juce::File (ZORVA_REPO_DIR).getChildFile ("tests").getChildFile ("reference");
    return folder.getChildFile (juce::String (name) + ".txt").getFullPathName().toStdString();
}

inline std::string hexOf (std::uint64_t v)
{
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) v);
    return text;
}

inline bool printing()
{
    const char* print = std::getenv ("ZORVA_REFERENCE_PRINT");
    return print != nullptr && std::strcmp (print, "1") == 0;
}

// Compares the sum with the stored reference `name` (a file name without folders), or
// stores it in print mode. `input` says in a few words what was rendered, for the file.
inline ::testing::AssertionResult matches (const std::string& name, const Sum& sum, const std::string& input)
{
    const auto file = fileOf (name);
    const auto line = "fnv1a64 " + hexOf (sum.hash) + " bytes " + std::to_string (sum.bytes);
    if (printing())
    {
        std::ofstream out (file, std::ios::trunc);
        out << "# " << input << "\n" << line << "\n";
        if (! out)
            return ::testing::AssertionFailure() << "could not write " << file;
        std::printf ("reference %s written: %s (%s)\n", name.c_str(), line.c_str(), pathName().c_str());
        return ::testing::AssertionSuccess();
    }
    std::ifstream in (file);
    std::string stored, text;
    while (std::getline (in, text))
        if (text.rfind ("fnv1a64 ", 0) == 0)
            stored = text;
    if (stored.empty())
        return ::testing::AssertionFailure() << "no reference in " << file
                                             << " (ZORVA_REFERENCE_PRINT=1 writes it)";
    if (stored != line)
        return ::testing::AssertionFailure()
               << "reference " << name << " differs on the " << pathName() << " path: this run gives \"" << line
               << "\", " << file << " holds \"" << stored
               << "\". If the change is meant, write the references anew with ZORVA_REFERENCE_PRINT=1 and say why in the commit.";
    return ::testing::AssertionSuccess();
}
} // namespace zorvatest::reference
