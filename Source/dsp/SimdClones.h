#pragma once
// For the hot loops of a few DSP sources: ZORVA_SIMD_CLONES compiles a function twice,
// for AVX2 and for the baseline, and picks one at load time. Both clones do the same
// arithmetic in the same order (no FMA contraction, no reassociation), so their results
// are identical. Define ZORVA_NO_SIMD_CLONES to build the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_attribute) && ! defined(ZORVA_NO_SIMD_CLONES)
 #if __has_attribute(target_clones)
  #define ZORVA_SIMD_CLONES __attribute__ ((target_clones ("avx2", "default")))
 #endif
#endif
#ifndef ZORVA_SIMD_CLONES
 #define ZORVA_SIMD_CLONES
#endif

// The 32-byte GCC vectors of these sources live only inside inlined helpers of each
// file, so the ABI note about passing them is irrelevant.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif
