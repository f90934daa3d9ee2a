// The DPX line kernels compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "formats/DpxLineKernels.h"

#define DPX_KERNEL(name) name##Avx2
#include "formats/DpxLineKernels.inl"
#undef DPX_KERNEL
