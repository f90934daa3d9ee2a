#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "cpushader/ShaderBuilder.h"
#include "cpushader/ShaderTestImages.h"
#include "cpushader/StripProgram.h"

namespace {

constexpr std::int32_t kRectangleTarget = 0x84F5;

/// One strip of the program over a one-row picture through the given runner; the RGBA results.
std::vector<float> RunStrip(StripRunner runner, const CKvStripProgram& program, const CKvCpuTextureUnit& unit) {
    std::vector<float> planes(std::size_t(program.planeCount) * kShaderStrip);
    for (std::uint32_t u = 0; u < program.uniformCount; ++u)
        std::fill_n(planes.data() + std::size_t(u) * kShaderStrip, kShaderStrip, program.uniformValues[u]);
    const CKvCpuTextureUnit* units[8] = {&unit};
    std::vector<float> out(4 * kShaderStrip);
    runner(program, planes.data(), units, 0, 0, kShaderStrip, out.data());
    return out;
}

}  // namespace

TEST(InstructionSets, PowerAndLogarithmGiveTheSameBitsOnEveryInstructionSet) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
    // Bases across many binades, both sides of sqrt(2) and the special values; exponents of grades and beyond.
    std::vector<float> texels;
    for (int i = 0; i < kShaderStrip; ++i) {
        const float base = std::ldexp(1.0f + float(i % 17) / 16.5f, i % 41 - 20) * (i % 13 == 0 ? -1.0f : 1.0f);
        const float exponent = 0.3f + 0.37f * float(i % 11);
        texels.insert(texels.end(), {i == 5 ? NAN : base, i == 7 ? NAN : exponent, 0.0f, 1.0f});
    }
    CKvCpuTextureUnit unit;
    ASSERT_TRUE(BindTextureUnit(unit, kShaderStrip, 1, 1, kRectangleTarget, 4, texels.data(), false));
    const CKvStripProgram program = CompileStripProgram(shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue t = b.Texel(0, b.PixelCentre());
        b.SetResult(b.Vector(b.Pow(t.x(), t.y()), b.Lg2(t.x()), b.Pow(b.Abs(t.x()), t.y()), t.w()));
    }));
    const std::vector<float> base = RunStrip(stripkernels::RunStripBase, program, unit);
    const std::vector<float> avx2 = RunStrip(stripkernels::RunStripAvx2, program, unit);
    for (std::size_t i = 0; i < base.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(base[i]), std::bit_cast<std::uint32_t>(avx2[i]))
            << "pixel " << i / 4 << " channel " << i % 4 << ": " << base[i] << " against " << avx2[i];
    // And the powers are powers: the machine's fixed rational approximations stay within about 1.2e-5 of the
    // double-precision result over these bases and exponents.
    for (int i = 0; i < kShaderStrip; ++i) {
        const double v = std::fabs(texels[4 * i]), e = texels[4 * i + 1];
        if (std::isnan(v) || std::isnan(e)) continue;
        const double expected = std::pow(v, e);
        EXPECT_NEAR(base[4 * i + 2], expected, expected * 2e-5) << v << " to the power " << e;
    }
}
