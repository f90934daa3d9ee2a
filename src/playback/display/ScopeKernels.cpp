// The scopes' row loops for the baseline instruction set (SSE2 on x86-64), and the choice among the forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "playback/display/ScopeKernels.h"

#include "core/CpuFeatures.h"

#define SCOPE_KERNEL(name) name##Base
#include "playback/display/ScopeKernels.inl"
#undef SCOPE_KERNEL

namespace {

bool HasAvx2() {
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    return features.IsEnabled(ECpuFeature::AVX2) && features.IsEnabled(ECpuFeature::AVX);
#else
    return false;
#endif
}

}  // namespace

void KvHalfCodes(const float* in, std::uint16_t* out, std::size_t count) {
    static const KvHalfCodesKernel kernel = HasAvx2() ? KvHalfCodesAvx2 : KvHalfCodesBase;
    kernel(in, out, count);
}

void KvPlaceOnWheel(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* columns,
                    std::uint32_t* rows) {
    static const KvPlaceOnWheelKernel kernel = HasAvx2() ? KvPlaceOnWheelAvx2 : KvPlaceOnWheelBase;
    kernel(wheel, sums, count, columns, rows);
}
