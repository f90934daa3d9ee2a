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
std::vector<float> RunStrip(StripRunner runner, const CKvStripProgram& program, const CKvCpuTextureUnit* const* units) {
    std::vector<float> planes(std::size_t(program.planeCount) * kShaderStrip);
    for (std::uint32_t u = 0; u < program.uniformCount; ++u)
        std::fill_n(planes.data() + std::size_t(u) * kShaderStrip, kShaderStrip, program.uniformValues[u]);
    std::vector<float> out(4 * kShaderStrip);
    runner(program, planes.data(), units, 0, 0, kShaderStrip, out.data());
    return out;
}

std::vector<float> RunStrip(StripRunner runner, const CKvStripProgram& program, const CKvCpuTextureUnit& unit) {
    const CKvCpuTextureUnit* units[8] = {&unit};
    return RunStrip(runner, program, units);
}

struct Runner {
    const char* name;
    StripRunner run;
};

/// The runners of the instruction sets above the baseline that this processor has.
std::vector<Runner> WiderRunners() {
    std::vector<Runner> runners;
    if (__builtin_cpu_supports("avx2")) runners.push_back({"AVX2", stripkernels::RunStripAvx2});
    if (stripkernels::CanRunAvx512()) runners.push_back({"AVX-512", stripkernels::RunStripAvx512});
    return runners;
}

std::uint32_t BitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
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
    for (const Runner& runner : WiderRunners()) {
        const std::vector<float> wide = RunStrip(runner.run, program, unit);
        for (std::size_t i = 0; i < base.size(); ++i)
            EXPECT_EQ(BitsOf(base[i]), BitsOf(wide[i])) << runner.name << " pixel " << i / 4 << " channel " << i % 4
                                                        << ": " << base[i] << " against " << wide[i];
    }
    // And the powers are powers: the machine's fixed rational approximations stay within about 1.2e-5 of the
    // double-precision result over these bases and exponents.
    for (int i = 0; i < kShaderStrip; ++i) {
        const double v = std::fabs(texels[4 * i]), e = texels[4 * i + 1];
        if (std::isnan(v) || std::isnan(e)) continue;
        const double expected = std::pow(v, e);
        EXPECT_NEAR(base[4 * i + 2], expected, expected * 2e-5) << v << " to the power " << e;
    }
}

TEST(InstructionSets, EveryOperationGivesTheSameBitsOnEveryInstructionSet) {
    const std::vector<Runner> runners = WiderRunners();
    if (runners.empty()) GTEST_SKIP() << "this processor has no instruction set above the baseline";
    // Pixels and their right-hand neighbours over ordinary values, the edges of the tables and the special values.
    const float special[] = {0.25f,   -0.75f,   1.5f,      3.0f,   -0.0f,   0.0f,      1e-40f,     -1e-40f,
                             NAN,     INFINITY, -INFINITY, 1e30f,  -1e30f,  8388609.f, -2.5f,      0.999f,
                             1.0001f, 7.0f,     0.5f,      -1e-7f, 65504.f, 0.0625f,   -8388609.f, 2.0f};
    constexpr int kSpecial = std::size(special);
    std::vector<float> texels;
    for (int i = 0; i < kShaderStrip; ++i)
        for (int k = 0; k < 4; ++k) texels.push_back(special[(i * (k + 3) + k * 5) % kSpecial]);
    // Tables with uneven steps, so that every interpolation shows.
    std::vector<float> table;
    for (int i = 0; i < 5 * 3 * 4 * 4; ++i) table.push_back(float(i * i % 23) / 7.0f - 0.5f);
    CKvCpuTextureUnit picture, row1D, rows2D, cube;
    ASSERT_TRUE(BindTextureUnit(picture, kShaderStrip, 1, 1, kRectangleTarget, 4, texels.data(), false));
    ASSERT_TRUE(BindTextureUnit(row1D, 5, 1, 1, 0x0DE0, 4, table.data(), false));
    ASSERT_TRUE(BindTextureUnit(rows2D, 4, 3, 1, 0x0DE1, 4, table.data(), false));
    ASSERT_TRUE(BindTextureUnit(cube, 5, 3, 4, 0x806F, 4, table.data(), false));
    const CKvCpuTextureUnit* units[8] = {&picture, &row1D, &rows2D, &cube};

    using V = CKvShaderValue;
    using Body = V (*)(CKvShaderBuilder&, const V& t, const V& u);
    const struct {
        const char* name;
        Body body;
    } programs[] = {
        {"abs, saturate, negate", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Sat(b.Neg(b.Abs(t))); }},
        {"floor", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Flr(t); }},
        {"fraction", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Frc(t); }},
        {"square root", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Sqrt(t); }},
        {"add", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Add(t, u); }},
        {"subtract", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Sub(t, u); }},
        {"multiply", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Mul(t, u); }},
        {"maximum", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Max(t, u); }},
        {"minimum", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Min(t, u); }},
        {"set if not less", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.SetGe(t, u); }},
        {"set if less", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.SetLt(t, u); }},
        {"multiply-add", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Mad(t, u, t.Swizzle("wzyx")); }},
        {"multiply-add by constants",
         [](CKvShaderBuilder& b, const V& t, const V&) {
             return b.Mad(t, b.Constant(1.1f, -0.9f, 3.0f, 0.3f), b.Constant(0.01f, 0.0f, -7.0f, 1e-8f));
         }},
        {"interpolate", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Lrp(t, u, t.Swizzle("yxwz")); }},
        {"compare", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Cmp(t, u, t.Swizzle("zwxy")); }},
        {"dot products",
         [](CKvShaderBuilder& b, const V& t, const V& u) {
             return b.Vector(b.Dp3(t, u), b.Dp4(t, u), b.Dph(t, u), b.Dp3(t, b.Constant(0.2126f, 0.7152f, 0.0722f, 0)));
         }},
        {"cross product", [](CKvShaderBuilder& b, const V& t, const V& u) { return b.Xpd(t, u); }},
        {"reciprocals and logarithm",
         [](CKvShaderBuilder& b, const V& t, const V& u) {
             return b.Vector(b.Rcp(t.x()), b.Rsq(u.y()), b.Lg2(t.z()), b.Pow(u.w(), b.Constant(2.2f)));
         }},
        {"table lookups",
         [](CKvShaderBuilder& b, const V& t, const V& u) {
             return b.Vector(b.Lookup1D(1, t).x(), b.LookupRow(2, t.Swizzle("yzxw")).y(), b.Lookup3D(3, t).z(),
                             b.Lookup3D(3, u.Swizzle("wxyz")).w());
         }},
        // Whole texels of the cube, as a LUT takes them: every channel, and the colour without its alpha.
        {"cube lookups of every channel", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Lookup3D(3, t); }},
        {"cube lookups of the colour",
         [](CKvShaderBuilder& b, const V& t, const V& u) {
             const V colour = b.Lookup3D(3, u.Swizzle("zxyw"));
             return b.Vector(colour.x(), colour.y(), colour.z(), t.w());
         }},
        {"texels elsewhere", [](CKvShaderBuilder& b, const V& t, const V&) { return b.Texel(0, b.Mul(t, t)); }},
    };
    for (const auto& [name, body] : programs) {
        const CKvStripProgram program = CompileStripProgram(shadertest::Build([&](CKvShaderBuilder& b) {
            const V t = b.Texel(0, b.PixelCentre());
            b.SetResult(body(b, t, b.Neighbour(0, 1, 0)));
        }));
        const std::vector<float> base = RunStrip(stripkernels::RunStripBase, program, units);
        for (const Runner& runner : runners) {
            const std::vector<float> wide = RunStrip(runner.run, program, units);
            int differences = 0;
            for (std::size_t i = 0; i < base.size(); ++i)
                if (BitsOf(base[i]) != BitsOf(wide[i]) && differences++ < 3)
                    ADD_FAILURE() << name << " on " << runner.name << ", pixel " << i / 4 << " channel " << i % 4
                                  << ": " << base[i] << " against " << wide[i];
        }
    }
}
