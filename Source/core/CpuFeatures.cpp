/*
 * Settles which vector paths may run by combining the environment's cap with the processor's own
 * answers. Each check builds on the narrower one, so a wider set is never reported without those
 * below it.
 */
#include "core/CpuFeatures.h"

#include <cstdlib>
#include <cstring>

namespace cpufeatures
{
Cap cap() noexcept
{
    static const Cap allowed = []
    {
        // Matched exactly, case included: "AVX2" in capitals sets no cap.
        const char* wanted = std::getenv ("ZORVA_VECTOR_PATH");
        if (wanted != nullptr && std::strcmp (wanted, "plain") == 0)
            return Cap::plain;
        if (wanted != nullptr && std::strcmp (wanted, "avx2") == 0)
            return Cap::avx2;
        return Cap::avx512;
    }();
    return allowed;
}

bool avx2() noexcept
{
    static const bool has = cap() != Cap::plain && __builtin_cpu_supports ("avx2");
    return has;
}

bool avx2Fma() noexcept
{
    static const bool has = avx2() && __builtin_cpu_supports ("fma");
    return has;
}

bool avx512() noexcept
{
    static const bool has = cap() == Cap::avx512 && avx2Fma() && __builtin_cpu_supports ("avx512f");
    return has;
}
}
