#include "compositing/software/WorkingPicture.h"

#include <algorithm>
#include <cmath>

#include "imaging/ImageBuffer.h"

std::unique_ptr<CKvImageBuffer> CKvWorkingPicture::Wrap() {
    static const CKvPixelFormat floatRgba(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    const std::size_t bytes = pixels.size() * sizeof(float);
    CKvRef<CKvSharedBuffer> block =
        MakeRef<CKvSharedBuffer>(reinterpret_cast<std::uint8_t*>(pixels.data()), bytes, bytes);
    return std::make_unique<CKvImageBuffer>(block.Get(), static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height), floatRgba, 0);
}

void CKvWorkingPicture::Sample(double u, double v, bool linear, float* rgba) const {
    const auto texel = [&](std::int32_t x, std::int32_t y, float* out) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            std::fill_n(out, 4, 0.0f);
        else
            std::copy_n(At(x, y), 4, out);
    };
    if (!linear) {
        texel(static_cast<std::int32_t>(std::floor(u)), static_cast<std::int32_t>(std::floor(v)), rgba);
        return;
    }
    const double fu = u - 0.5, fv = v - 0.5;
    const std::int32_t x0 = static_cast<std::int32_t>(std::floor(fu));
    const std::int32_t y0 = static_cast<std::int32_t>(std::floor(fv));
    const float ax = static_cast<float>(fu - x0), ay = static_cast<float>(fv - y0);
    float a[4], b[4], c[4], d[4];
    texel(x0, y0, a);
    texel(x0 + 1, y0, b);
    texel(x0, y0 + 1, c);
    texel(x0 + 1, y0 + 1, d);
    for (int k = 0; k < 4; ++k) {
        const float upper = a[k] + (b[k] - a[k]) * ax;
        const float lower = c[k] + (d[k] - c[k]) * ax;
        rgba[k] = upper + (lower - upper) * ay;
    }
}
