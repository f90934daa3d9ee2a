// The area reducer's line kernel for the baseline instruction set (SSE2 on x86-64), and the choice among the forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "formats/AreaKernels.h"

#include "core/CpuFeatures.h"

#define ACCUMULATE_NAME AccumulateWeightedBase
#include "formats/AreaKernels.inl"
#undef ACCUMULATE_NAME

namespace {

AccumulateKernel ChooseAccumulateKernel() {
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.RunsAvx2()) return AccumulateWeightedAvx2;
#endif
    return AccumulateWeightedBase;
}

}  // namespace

void AccumulateWeighted(const std::uint16_t* samples, float weight, float* sums, std::size_t count) {
    static const AccumulateKernel kernel = ChooseAccumulateKernel();
    kernel(samples, weight, sums, count);
}
