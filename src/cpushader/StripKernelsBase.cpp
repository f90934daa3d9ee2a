// The strip interpreter for the baseline instruction set (SSE2 on x86-64).
#pragma GCC optimize("no-math-errno")  // lets sqrt vectorise; its results are unchanged

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cpushader/StripProgram.h"

namespace stripkernels {
namespace base {
#define STRIP_RUNNER RunStrip
#include "cpushader/StripKernels.inl"
#undef STRIP_RUNNER
}  // namespace base

void RunStripBase(const CKvStripProgram& program, float* planes, const CKvCpuTextureUnit* const* units,
                  std::uint32_t column, std::uint32_t row, int count, float* out) {
    base::RunStrip(program, planes, units, column, row, count, out);
}
}  // namespace stripkernels
