#include "cpushader/RowKernels.h"

#include <algorithm>
#include <array>

void BlendRowRgbaF(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                   std::uint32_t blendMode, std::uint32_t maskMode) {
    if (!mask) maskMode = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        float* r = result + 4 * static_cast<std::size_t>(i);
        const float* in = input + 4 * static_cast<std::size_t>(i);
        const float a = blendMode == 0 ? 1.0f : blendMode == 1 ? in[3] : 1.0f - in[3];
        const float m = maskMode == 0 ? 1.0f : maskMode == 1 ? mask[i] : 1.0f - mask[i];
        const float factor = (opacity * a) * m;
        for (int k = 0; k < 3; ++k) r[k] = in[k] + (r[k] - in[k]) * factor;
    }
}

namespace {
template <std::size_t Bytes>
void ReverseElements(void* row, std::size_t count) {
    using Element = std::array<unsigned char, Bytes>;
    auto* first = static_cast<Element*>(row);
    std::reverse(first, first + count);
}
}  // namespace

void ReverseRow16(void* row, std::size_t count) {
    ReverseElements<16>(row, count);
}
void ReverseRow8(void* row, std::size_t count) {
    ReverseElements<8>(row, count);
}
void ReverseRow4(void* row, std::size_t count) {
    ReverseElements<4>(row, count);
}
