// The final blend compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

#include "cpushader/RowKernels.h"

#define BLEND_NAME BlendRowRgbaFAvx2
#include "cpushader/RowKernels.inl"
#undef BLEND_NAME
