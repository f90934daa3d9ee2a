#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "cpushader/CpuShaderMachine.h"
#include "cpushader/ShaderBuilder.h"
#include "imaging/ImageBuffer.h"

/// Float RGBA pictures and one-program runs for the machine's tests.
namespace shadertest {

inline CKvPixelFormat RgbaFloat() {
    return CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
}

using Pixel = std::array<float, 4>;

/// A picture whose pixel (x, y) is `colour(x, y)`.
inline std::unique_ptr<CKvImageBuffer> MakePicture(std::uint32_t width, std::uint32_t height,
                                                   const std::function<Pixel(std::uint32_t, std::uint32_t)>& colour,
                                                   const CKvPixelFormat& format = RgbaFloat()) {
    auto image = CKvImageBuffer::Create(width, height, format);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Pixel pixel = colour(x, y);
            image->WritePixelRgbaF(x, y, pixel.data());
        }
    return image;
}

inline Pixel PixelAt(const CKvImageBuffer& image, std::uint32_t x, std::uint32_t y) {
    Pixel pixel{};
    image.ReadPixelRgbaF(x, y, pixel.data());
    return pixel;
}

inline CKvShaderProgram Build(const std::function<void(CKvShaderBuilder&)>& body) {
    CKvShaderBuilder builder("test");
    body(builder);
    return builder.Take();
}

/// The program run once, unmixed, over a one-row picture of the given pixels; the result pixels.
inline std::vector<Pixel> RunOverPixels(CKvCpuShaderMachine& machine, const CKvShaderProgram& program,
                                        const std::vector<Pixel>& pixels) {
    auto source = MakePicture(static_cast<std::uint32_t>(pixels.size()), 1,
                              [&](std::uint32_t x, std::uint32_t) { return pixels[x]; });
    auto destination = CKvImageBuffer::Create(source->GetWidth(), 1, RgbaFloat());
    std::vector<Pixel> result;
    if (!machine.RunPrograms(destination.get(), source.get(), &program, 1, nullptr, {})) return result;
    for (std::uint32_t x = 0; x < source->GetWidth(); ++x) result.push_back(PixelAt(*destination, x, 0));
    return result;
}

}  // namespace shadertest
