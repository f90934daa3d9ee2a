// The quantising kernel compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "imaging/QuantiseKernels.h"

#define QUANTISE_NAME QuantiseRgba16Avx2
#include "imaging/QuantiseKernels.inl"
#undef QUANTISE_NAME
