// The area reducer's line kernel compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "formats/AreaKernels.h"

#define ACCUMULATE_NAME AccumulateWeightedAvx2
#include "formats/AreaKernels.inl"
#undef ACCUMULATE_NAME
