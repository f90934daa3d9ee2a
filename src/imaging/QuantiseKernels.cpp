// The quantising kernel for the baseline instruction set (SSE2 on x86-64), and the choice among the forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "imaging/QuantiseKernels.h"

#include "core/CpuFeatures.h"

#define QUANTISE_NAME QuantiseRgba16Base
#include "imaging/QuantiseKernels.inl"
#undef QUANTISE_NAME

namespace {

QuantiseKernel ChooseQuantiseKernel() {
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.RunsAvx2()) return QuantiseRgba16Avx2;
#endif
    return QuantiseRgba16Base;
}

}  // namespace

void QuantiseRgba16(const float* in, std::uint16_t* out, std::size_t count) {
    static const QuantiseKernel kernel = ChooseQuantiseKernel();
    kernel(in, out, count);
}
