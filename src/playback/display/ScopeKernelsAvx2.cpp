// The scopes' row loops compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#if defined(__x86_64__)
#include <immintrin.h>
#define SCOPE_KERNEL_PAIRS
#endif

#define SCOPE_KERNEL(name) name##Avx2
#include "playback/display/ScopeKernels.inl"
#undef SCOPE_KERNEL
