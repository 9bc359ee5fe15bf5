#include "core/CpuFeatures.h"

namespace cpufeatures
{
bool avx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}

bool avx2Fma() noexcept
{
    static const bool has = avx2() && __builtin_cpu_supports ("fma");
    return has;
}

bool avx512() noexcept
{
    static const bool has = avx2Fma() && __builtin_cpu_supports ("avx512f");
    return has;
}
}
