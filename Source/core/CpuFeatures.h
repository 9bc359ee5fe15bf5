#pragma once
// What the processor offers of the vector instruction sets that the program's own
// dispatching code chooses between (the pixel fills, the PSOLA grains, the lag
// correlation, the camera's kernels and segmenter). Each is asked of the processor once,
// at its first use. Functions built as GCC target clones choose for themselves at load
// time and do not ask here.
//
// The environment variable ZORVA_VECTOR_PATH, read once with the first question, caps
// what these answers offer: "plain" offers none of them, "avx2" AVX2 and FMA but not
// AVX-512, "avx512" (or anything else, or nothing) all the processor has. The reference
// tests run every dispatched path on one machine this way.
namespace cpufeatures
{
bool avx2() noexcept;      // AVX2
bool avx2Fma() noexcept;   // AVX2 and FMA
bool avx512() noexcept;    // AVX-512 F, with AVX2 and FMA

// The widest set ZORVA_VECTOR_PATH allows.
enum class Cap { plain, avx2, avx512 };
Cap cap() noexcept;
}
