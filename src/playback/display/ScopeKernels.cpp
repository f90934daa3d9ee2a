// The scopes' row loops for the baseline instruction set (SSE2 on x86-64), and the choice among the forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "playback/display/ScopeKernels.h"

#include <vector>

#include "core/CpuFeatures.h"
#include "imaging/HalfFloat.h"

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

bool HasF16c() {
    return HasAvx2() && CKvCpuFeatures::Instance().IsEnabled(ECpuFeature::F16C);
}

}  // namespace

const float* KvHalfValueTable() {
    static const std::vector<float> values = [] {
        std::vector<float> table(65536);
        for (std::uint32_t code = 0; code < 65536; ++code)
            table[code] = (code & 0x7C00u) == 0x7C00u ? 0.0f : HalfToFloat(static_cast<std::uint16_t>(code));
        table[0x8000] = 0.0f;
        return table;
    }();
    return values.data();
}

void KvHalfValuesBase(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue) {
    const float* value = KvHalfValueTable();
    for (std::size_t i = 0; i < count; ++i, samples += 3) {
        red[i] = value[samples[0]];
        green[i] = value[samples[1]];
        blue[i] = value[samples[2]];
    }
}

void KvHalfValues(const std::uint16_t* samples, std::size_t count, float* red, float* green, float* blue) {
    static const KvHalfValuesKernel kernel = HasF16c() ? KvHalfValuesF16c : KvHalfValuesBase;
    kernel(samples, count, red, green, blue);
}

void KvHalfCodes(const float* in, std::uint16_t* out, std::size_t count) {
    static const KvHalfCodesKernel kernel = HasF16c() ? KvHalfCodesF16c : HasAvx2() ? KvHalfCodesAvx2 : KvHalfCodesBase;
    kernel(in, out, count);
}

void KvPlaceOnWheel(const SKvWheel& wheel, const float* sums, std::size_t count, std::uint32_t* cells) {
    static const KvPlaceOnWheelKernel kernel = HasAvx2() ? KvPlaceOnWheelAvx2 : KvPlaceOnWheelBase;
    kernel(wheel, sums, count, cells);
}
