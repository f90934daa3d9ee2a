#include "compositing/software/SoftwareMasking.h"

#include "grading/Mask.h"
#include "grading/MaskRenderer.h"

std::vector<float> MaskCoverage(const std::vector<CKvMask*>& masks, std::int32_t width, std::int32_t height) {
    std::vector<float> total(std::size_t(width) * std::size_t(height), 0.0f);
    std::vector<float> one(total.size());
    for (const CKvMask* mask : masks) {
        const CKvMaskCoverage coverage(*mask, mask->GetCurrentTime());
        coverage.Render(one.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        static_cast<std::size_t>(width));
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += one[i];
    }
    return total;
}

void Composite(const CKvWorkingPicture& input, CKvWorkingPicture& result, float opacity, std::uint32_t alphaMode,
               const float* mask, bool invertMask) {
    const std::size_t count = std::size_t(result.width) * std::size_t(result.height);
    for (std::size_t i = 0; i < count; ++i) {
        const float* in = input.pixels.data() + i * 4;
        float* out = result.pixels.data() + i * 4;
        float w = opacity;
        if (alphaMode == 1)
            w = in[3] * opacity;
        else if (alphaMode != 0)
            w = opacity - in[3] * opacity;
        if (mask) w *= invertMask ? 1.0f - mask[i] : mask[i];
        for (int c = 0; c < 4; ++c) out[c] = in[c] + w * (out[c] - in[c]);
    }
}
