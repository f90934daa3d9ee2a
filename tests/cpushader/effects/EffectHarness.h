#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/ScriptInterpreter.h"
#include "cpushader/CpuShaderMachine.h"
#include "cpushader/ShaderTestImages.h"
#include "cpushader/TextureUnit.h"

/// Runs effects of the catalogue by name over small float pictures, with named parameters, for the effect tests.
namespace effecttest {

using shadertest::Pixel;
using Picture = std::function<Pixel(std::uint32_t, std::uint32_t)>;

struct Harness {
    CKvCpuShaderMachine machine;
    CKvScriptInterpreter parameters;
    std::unique_ptr<CKvImageBuffer> output;

    void Set(const char* name, double x, double y = 0, double z = 0, double w = 0) {
        ASSERT_TRUE(parameters.SetVector(CKvString(name), std::array{x, y, z, w}));
    }

    /// The effects in a chain over a width x height picture; false (with the machine's message) when the run fails.
    [[nodiscard]] bool Run(std::initializer_list<const char*> names, std::uint32_t width, std::uint32_t height,
                           const Picture& picture, const std::uint8_t* options = nullptr, std::uint32_t mode = 0) {
        auto source = shadertest::MakePicture(width, height, picture);
        return RunOver(names, *source, options, mode);
    }

    [[nodiscard]] bool RunOver(std::initializer_list<const char*> names, CKvImageBuffer& source,
                               const std::uint8_t* options = nullptr, std::uint32_t mode = 0) {
        std::vector<CKvString> list(names.begin(), names.end());
        output = CKvImageBuffer::Create(source.GetWidth(), source.GetHeight(), shadertest::RgbaFloat());
        const bool ran = machine.Run(output.get(), &source, list.data(), static_cast<std::uint32_t>(list.size()),
                                     &parameters, {}, options, mode);
        EXPECT_TRUE(ran) << machine.LastError().GetText();
        return ran;
    }

    [[nodiscard]] Pixel At(std::uint32_t x, std::uint32_t y = 0) const { return shadertest::PixelAt(*output, x, y); }
};

/// A one-pixel-wide run: each pixel of `pixels` through the effect, in a row.
inline std::vector<Pixel> OverPixels(Harness& h, const char* name, const std::vector<Pixel>& pixels,
                                     const std::uint8_t* options = nullptr, std::uint32_t mode = 0) {
    std::vector<Pixel> result;
    if (!h.Run(
            {name}, static_cast<std::uint32_t>(pixels.size()), 1,
            [&](std::uint32_t x, std::uint32_t) { return pixels[x]; }, options, mode))
        return result;
    for (std::uint32_t x = 0; x < pixels.size(); ++x) result.push_back(h.At(x));
    return result;
}

/// Each component within `tolerance` of the double reference, relative above 1 in magnitude.
inline void ExpectNear(const Pixel& got, const std::array<double, 4>& want, double tolerance, const char* what) {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], tolerance * std::max(1.0, std::fabs(want[k]))) << what << " component " << k;
}

inline double Sat(double v) {
    return std::isnan(v) ? 0.0 : std::min(std::max(v, 0.0), 1.0);
}
inline double Dot3(const Pixel& c, double x, double y, double z) {
    return c[0] * x + c[1] * y + c[2] * z;
}

}  // namespace effecttest
