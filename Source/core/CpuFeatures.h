#pragma once
// What the processor offers of the vector instruction sets that the program's own
// dispatching code chooses between (the pixel fills, the PSOLA grains, the lag
// correlation, the camera's kernels and segmenter). Each is asked of the processor once,
// at its first use. Functions built as GCC target clones choose for themselves at load
// time and do not ask here.
namespace cpufeatures
{
bool avx2() noexcept;      // AVX2
bool avx2Fma() noexcept;   // AVX2 and FMA
bool avx512() noexcept;    // AVX-512 F, with AVX2 and FMA
}
