// The final blend for the baseline instruction set (SSE2 on x86-64), and the choice among its forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")

#include "cpushader/RowKernels.h"

#include "core/CpuFeatures.h"

#define BLEND_NAME BlendRowRgbaFBase
#include "cpushader/RowKernels.inl"
#undef BLEND_NAME

void BlendRowRgbaF(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                   std::uint32_t blendMode, std::uint32_t maskMode) {
    static const BlendRowKernel kernel = [] {
#if defined(__x86_64__)
        const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
        if (features.RunsAvx2()) return BlendRowRgbaFAvx2;
#endif
        return BlendRowRgbaFBase;
    }();
    kernel(result, input, mask, count, opacity, blendMode, maskMode);
}
