// The strip interpreter compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
// Vectorise the strip loops fully (-O2 alone keeps loops that need alias checks scalar); no-math-errno lets sqrt
// vectorise, no-trapping-math lets float-to-integer conversions vectorise (nothing here reads the exception
// flags). None of them changes a result.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-math-errno", "no-trapping-math")

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cpushader/StripProgram.h"

namespace stripkernels {
#define STRIP_RUNNER RunStripAvx2
#include "cpushader/StripKernels.inl"
#undef STRIP_RUNNER
}  // namespace stripkernels
