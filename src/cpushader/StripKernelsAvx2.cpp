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
namespace avx2 {
#define STRIP_RUNNER RunStrip
#include "cpushader/StripKernels.inl"
#undef STRIP_RUNNER
}  // namespace avx2

void RunStripAvx2(const CKvStripProgram& program, float* planes, const CKvCpuTextureUnit* const* units,
                  std::uint32_t column, std::uint32_t row, int count, float* out) {
    avx2::RunStrip(program, planes, units, column, row, count, out);
}
}  // namespace stripkernels
