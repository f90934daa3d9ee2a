// The body of the final blend, included once per instruction set with BLEND_NAME naming the function. The
// modes are chosen before the loop, so that each loop is plain and vectorises; the arithmetic is the same in
// every mode and form (nothing fuses), so every form gives the same bits. The helpers stay in this file's
// anonymous namespace, so that the linker cannot merge one set's instances into another's.

namespace {

template <std::uint32_t kBlendMode, std::uint32_t kMaskMode>
void BlendLoop(float* result, const float* input, const float* mask, std::uint32_t count, float opacity) {
    for (std::uint32_t i = 0; i < count; ++i) {
        float* r = result + 4 * static_cast<std::size_t>(i);
        const float* in = input + 4 * static_cast<std::size_t>(i);
        const float a = kBlendMode == 0 ? 1.0f : kBlendMode == 1 ? in[3] : 1.0f - in[3];
        const float m = kMaskMode == 0 ? 1.0f : kMaskMode == 1 ? mask[i] : 1.0f - mask[i];
        const float factor = (opacity * a) * m;
        r[0] = in[0] + (r[0] - in[0]) * factor;
        r[1] = in[1] + (r[1] - in[1]) * factor;
        r[2] = in[2] + (r[2] - in[2]) * factor;
    }
}

template <std::uint32_t kBlendMode>
void BlendWithMask(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                   std::uint32_t maskMode) {
    if (maskMode == 0) return BlendLoop<kBlendMode, 0>(result, input, mask, count, opacity);
    if (maskMode == 1) return BlendLoop<kBlendMode, 1>(result, input, mask, count, opacity);
    BlendLoop<kBlendMode, 2>(result, input, mask, count, opacity);
}

}  // namespace

void BLEND_NAME(float* result, const float* input, const float* mask, std::uint32_t count, float opacity,
                std::uint32_t blendMode, std::uint32_t maskMode) {
    if (!mask) maskMode = 0;
    if (blendMode == 0) return BlendWithMask<0>(result, input, mask, count, opacity, maskMode);
    if (blendMode == 1) return BlendWithMask<1>(result, input, mask, count, opacity, maskMode);
    BlendWithMask<2>(result, input, mask, count, opacity, maskMode);
}
