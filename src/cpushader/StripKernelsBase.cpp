// The strip interpreter for the baseline instruction set (SSE2 on x86-64).
#pragma GCC optimize("no-math-errno")  // lets sqrt vectorise; its results are unchanged

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cpushader/StripProgram.h"

namespace stripkernels {
#define STRIP_RUNNER RunStripBase
#include "cpushader/StripKernels.inl"
#undef STRIP_RUNNER
}  // namespace stripkernels
