// The DPX line kernels for the baseline instruction set (SSE2 on x86-64), and the choice among the forms.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "formats/DpxLineKernels.h"

#include "core/CpuFeatures.h"

#define DPX_KERNEL(name) name##Base
#include "formats/DpxLineKernels.inl"
#undef DPX_KERNEL

namespace {

[[nodiscard]] bool HasAvx2() {
#if defined(__x86_64__)
    return CKvCpuFeatures::Instance().RunsAvx2();
#else
    return false;
#endif
}

}  // namespace

void ImportDpxWords10(const std::uint8_t* words, float* rgba, std::size_t width, bool swap) {
    static const DpxImportKernel kernel = HasAvx2() ? ImportDpxWords10Avx2 : ImportDpxWords10Base;
    kernel(words, rgba, width, swap);
}

void ExportDpxWords10(const std::uint16_t* rgba, std::uint8_t* words, std::size_t width, bool swap) {
    static const DpxExportKernel kernel = HasAvx2() ? ExportDpxWords10Avx2 : ExportDpxWords10Base;
    kernel(rgba, words, width, swap);
}
