// The strip interpreter compiled for AVX-512 (foundation, with the VL, BW and DQ extensions; without FMA: no
// operation may fuse), over 16 floats to a register: half the loop trips of AVX2, and 32 registers, so that the
// constants of the power's polynomials stay in registers.
#if defined(__x86_64__)
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512")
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
#define STRIP_RUNNER RunStripAvx512
#include "cpushader/StripKernels.inl"
#undef STRIP_RUNNER
}  // namespace stripkernels
