// The strip interpreter compiled for AVX2 (without FMA: no operation may fuse).
#if defined(__x86_64__)
#pragma GCC target("avx2")
#endif
#pragma GCC optimize("no-math-errno")  // lets sqrt vectorise; its results are unchanged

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
