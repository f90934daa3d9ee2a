#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "compositing/SoftwareCompositingEngine.h"
#include "imaging/ImageBuffer.h"
#include "support/TestCompositionSource.h"

using Pixel = std::array<float, 4>;

inline const CKvPixelFormat& FloatRgba() {
    static const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, true);
    return format;
}

/// A float RGBA picture of the pixels (given top row first), stored top row first or, without `topToBottom`,
/// bottom row first.
inline std::unique_ptr<CKvImageBuffer> MakePicture(std::uint32_t width, std::uint32_t height,
                                                   const std::vector<Pixel>& pixels, bool topToBottom = true) {
    auto picture = CKvImageBuffer::Create(
        width, height,
        topToBottom ? FloatRgba()
                    : CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, false));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) picture->WritePixelRgbaF(x, y, pixels[y * width + x].data());
    return picture;
}

inline std::vector<Pixel> PixelsOf(const CKvImageBuffer& picture) {
    std::vector<Pixel> pixels(std::size_t(picture.GetWidth()) * picture.GetHeight());
    for (std::uint32_t y = 0; y < picture.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < picture.GetWidth(); ++x)
            picture.ReadPixelRgbaF(x, y, pixels[y * picture.GetWidth() + x].data());
    return pixels;
}

/// The test picture: 5 x 3 (an odd width), with black, negative and above-white values.
inline std::vector<Pixel> TestPixels() {
    return {{0, 0, 0, 1},
            {-0.25f, 0.1f, 0.5f, 1},
            {1.5f, 2.0f, 0.75f, 1},
            {0.5f, 0.25f, 0.125f, 1},
            {0.2f, 0.4f, 0.6f, 1},
            {1, 1, 1, 1},
            {0.9f, 0.1f, 0.1f, 1},
            {0.1f, 0.8f, 0.3f, 1},
            {0.05f, 0.05f, 0.9f, 1},
            {0.3f, 0.3f, 0.3f, 0.5f},
            {0.7f, 0.6f, 0.2f, 1},
            {-0.1f, -0.2f, 1.2f, 1},
            {0.45f, 0.55f, 0.65f, 1},
            {0.25f, 0.5f, 0.75f, 1},
            {0.6f, 0.35f, 0.15f, 1}};
}

/// Renders `composition` at the size of the target into it; false when the engine fails.
inline bool RenderInto(IKvCompositingEngine& engine, CTestCompositionSource& source, const CKvString& composition,
                       CKvFrameBuffer& target) {
    const auto width = static_cast<std::int32_t>(target.GetWidth());
    const auto height = static_cast<std::int32_t>(target.GetHeight());
    CKvRenderRequest request;
    request.composition = composition;
    request.source = &source;
    request.canvasWidth = request.outputWidth = width;
    request.canvasHeight = request.outputHeight = height;
    request.outputRect = CKvRect{0, 0, width, height};
    request.target = &target;
    return engine.Render(request);
}

/// Renders `composition` at the size of the picture into a float RGBA target.
struct CRenderResult {
    bool ok = false;
    std::uint32_t error = 0;
    std::vector<Pixel> pixels;
};
inline CRenderResult RenderString(IKvCompositingEngine& engine, CTestCompositionSource& source,
                                  const CKvString& composition, std::int32_t width, std::int32_t height) {
    auto target =
        CKvImageBuffer::Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), FloatRgba());
    CRenderResult result;
    result.ok = RenderInto(engine, source, composition, *target);
    result.error = engine.GetLastError();
    result.pixels = PixelsOf(*target);
    return result;
}

/// Fails where the OpenGL engine's picture differs from the software engine's by more than `tolerance` (relative
/// above 1, where single-precision powers differ in their last bits), naming the first few such samples by their
/// column and row in a picture `width` wide.
inline void ExpectRendersAlike(const CRenderResult& view, const CRenderResult& render, std::int32_t width,
                               const std::string& what, float tolerance = 0.002f) {
    ASSERT_EQ(view.pixels.size(), render.pixels.size()) << what;
    int reported = 0;
    for (std::size_t i = 0; i < render.pixels.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (std::fabs(view.pixels[i][k] - render.pixels[i][k]) >
                    tolerance * std::max(1.0f, std::fabs(render.pixels[i][k])) &&
                ++reported <= 6)
                ADD_FAILURE() << what << " pixel " << i % std::size_t(width) << "," << i / std::size_t(width)
                              << " channel " << k << ": OpenGL " << view.pixels[i][k] << ", software "
                              << render.pixels[i][k];
}
