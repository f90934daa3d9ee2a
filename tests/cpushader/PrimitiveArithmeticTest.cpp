// The primitives against formulas written here in double precision: every single operation must be the
// correctly rounded float of its exact result, the approximated functions within their stated error.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "cpushader/ShaderBuilder.h"
#include "cpushader/ShaderTestImages.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

using shadertest::Pixel;

namespace {

using Op = CKvShaderValue (*)(CKvShaderBuilder&, const CKvShaderValue& t);
using Formula = double (*)(double a, double b, double c);

struct Case {
    const char* name;
    Op op;                 // of t = (a, b, c, 0), the texel of the pixel
    Formula formula;       // the exact result, rounded to float by the test
    double relativeError;  // of the larger of 1 and the result; 0: bit for bit
};

float F(double value) {
    return static_cast<float>(value);
}
double Log2Clamped(double a) {
    return std::log2(std::max(a, 1.17549435e-38));
}

const Case kCases[] = {
    {"ADD", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Add(t.x(), t.y()); },
     [](double a, double b, double) { return a + b; }, 0},
    {"SUB", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sub(t.x(), t.y()); },
     [](double a, double b, double) { return a - b; }, 0},
    {"MUL", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Mul(t.x(), t.y()); },
     [](double a, double b, double) { return a * b; }, 0},
    {"MAD", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Mad(t.x(), t.y(), t.z()); },
     [](double a, double b, double c) { return double(F(a * b)) + c; }, 0},
    {"LRP", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lrp(t.x(), t.y(), t.z()); },
     [](double a, double b, double c) { return double(F(a * b)) + double(F(double(F(1.0 - a)) * c)); }, 0},
    {"DP3",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Dp3(t, b.Constant(0.2126f, 0.7152f, 0.0722f, 5)); },
     [](double a, double b, double c) {
         return double(F(double(F(a * double(0.2126f))) + double(F(b * double(0.7152f))))) +
                double(F(c * double(0.0722f)));
     },
     0},
    {"DPH", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Dph(t, b.Constant(4, 5, 6, 7)); },
     [](double a, double b, double c) { return double(F(double(F(a * 4)) + double(F(b * 5)))) + double(F(c * 6 + 7)); },
     0},
    {"RCP", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rcp(t.x()); },
     [](double a, double, double) { return 1.0 / a; }, 2e-7},
    {"RSQ", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rsq(t.x()); },
     [](double a, double, double) { return 1.0 / std::sqrt(a); }, 3e-7},
    {"SQRT", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sqrt(t.x()); },
     [](double a, double, double) { return std::sqrt(a); }, 0},
    {"LG2", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); },
     [](double a, double, double) { return Log2Clamped(a); }, 1e-6},
    {"POW", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); },
     [](double a, double b, double) { return a > 0 ? std::pow(a, b) : 0.0; }, 1e-5},
    {"FLR", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Flr(t.x()); },
     [](double a, double, double) { return std::floor(a); }, 0},
    {"FRC", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Frc(t.x()); },
     [](double a, double, double) { return a - std::floor(a); }, 0},
};

// Non-neutral operands: signs, magnitudes far apart, values whose sums and products round.
const Pixel kOperands[] = {
    {0.37f, -2.5f, 1.25f, 0},         {7.0f / 3.0f, 0.001f, -123.456f, 0}, {3.0f, 0.5f, 0.1f, 0},
    {1e10f, 3.3f, -1e-5f, 0},         {0.0031308f, 2.4f, 0.055f, 0},       {18.5f, -0.45f, 1.0f / 3.0f, 0},
    {1.5e-3f, 1.0f / 2.2f, 7.25f, 0}, {65504.0f, 1e-4f, -3.0f, 0},
};

}  // namespace

TEST(PrimitiveArithmetic, MatchesDoublePrecisionFormulasAtNonNeutralValues) {
    CKvCpuShaderMachine machine;
    const std::vector<Pixel> pixels(std::begin(kOperands), std::end(kOperands));
    for (const Case& c : kCases) {
        const CKvShaderProgram program =
            shadertest::Build([&](CKvShaderBuilder& b) { b.SetResult(c.op(b, b.Texel(0, b.PixelCentre()))); });
        const std::vector<Pixel> results = shadertest::RunOverPixels(machine, program, pixels);
        ASSERT_EQ(results.size(), pixels.size()) << c.name << ": " << machine.LastError().GetText();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const Pixel& p = pixels[i];
            const double exact = c.formula(p[0], p[1], p[2]);
            const float got = results[i][0];
            if (std::isnan(exact)) {
                EXPECT_TRUE(std::isnan(got)) << c.name << " of operands " << i;
            } else if (c.relativeError == 0) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(F(exact)))
                    << c.name << " of operands " << i << ": " << got << " against " << F(exact);
            } else {
                EXPECT_NEAR(got, exact, c.relativeError * std::max(1.0, std::fabs(exact)))
                    << c.name << " of operands " << i;
            }
            for (int k = 1; k < 4; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(results[i][k]), std::bit_cast<std::uint32_t>(got))
                    << c.name << " broadcast";
        }
    }
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Special {
    const char* name;
    Op op;
    Pixel operands;
    float expected;  // compared bit for bit; NaN means any NaN
};

const Special kSpecials[] = {
    {"MAX(NaN, 1)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Max(t.x(), t.y()); },
     {kNaN, 1, 0, 0},
     1},
    {"MAX(1, NaN)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Max(t.x(), t.y()); },
     {1, kNaN, 0, 0},
     kNaN},
    {"MAX(+0, -0)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Max(t.x(), t.y()); },
     {0.0f, -0.0f, 0, 0},
     -0.0f},
    {"MIN(-0, +0)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Min(t.x(), t.y()); },
     {-0.0f, 0.0f, 0, 0},
     0.0f},
    {"SAT(NaN)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sat(t.x()); }, {kNaN, 0, 0, 0}, 0.0f},
    {"SAT(-0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sat(t.x()); }, {-0.0f, 0, 0, 0}, 0.0f},
    {"SAT(3)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sat(t.x()); }, {3.0f, 0, 0, 0}, 1.0f},
    {"SAT(-inf)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sat(t.x()); }, {-kInf, 0, 0, 0}, 0.0f},
    {"ABS(-0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Abs(t.x()); }, {-0.0f, 0, 0, 0}, 0.0f},
    {"NEG(+0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Neg(t.x()); }, {0.0f, 0, 0, 0}, -0.0f},
    {"FLR(-0.5)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Flr(t.x()); }, {-0.5f, 0, 0, 0}, -1.0f},
    {"FLR(-0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Flr(t.x()); }, {-0.0f, 0, 0, 0}, -0.0f},
    {"FLR(3e9)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Flr(t.x()); }, {3.0e9f, 0, 0, 0}, 3.0e9f},
    {"FLR(-inf)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Flr(t.x()); }, {-kInf, 0, 0, 0}, -kInf},
    {"FRC(-0.25)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Frc(t.x()); }, {-0.25f, 0, 0, 0}, 0.75f},
    {"FRC(inf)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Frc(t.x()); }, {kInf, 0, 0, 0}, kNaN},
    {"CMP(-0)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Cmp(t.x(), t.y(), t.z()); },
     {-0.0f, 1, 2, 0},
     2},
    {"CMP(-1e-30)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Cmp(t.x(), t.y(), t.z()); },
     {-1e-30f, 1, 2, 0},
     1},
    {"CMP(NaN)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Cmp(t.x(), t.y(), t.z()); },
     {kNaN, 1, 2, 0},
     1},
    {"SGE(NaN, 1)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.SetGe(t.x(), t.y()); },
     {kNaN, 1, 0, 0},
     1},
    {"SLT(NaN, 1)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.SetLt(t.x(), t.y()); },
     {kNaN, 1, 0, 0},
     0},
    {"SGE(2, 2)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.SetGe(t.x(), t.y()); }, {2, 2, 0, 0}, 1},
    {"SLT(2, 2)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.SetLt(t.x(), t.y()); }, {2, 2, 0, 0}, 0},
    {"RCP(0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rcp(t.x()); }, {0.0f, 0, 0, 0}, kNaN},
    {"RCP(inf)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rcp(t.x()); }, {kInf, 0, 0, 0}, kNaN},
    {"RSQ(-4)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rsq(t.x()); }, {-4.0f, 0, 0, 0}, kNaN},
    {"RSQ(0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Rsq(t.x()); }, {0.0f, 0, 0, 0}, kNaN},
    {"SQRT(-1)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sqrt(t.x()); }, {-1.0f, 0, 0, 0}, kNaN},
    {"SQRT(-0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Sqrt(t.x()); }, {-0.0f, 0, 0, 0}, -0.0f},
    {"LG2(1)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {1, 0, 0, 0}, 0},
    {"LG2(8)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {8, 0, 0, 0}, 3},
    {"LG2(0.5)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {0.5f, 0, 0, 0}, -1},
    {"LG2(-2)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {-2, 0, 0, 0}, -126},
    {"LG2(NaN)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {kNaN, 0, 0, 0}, -126},
    {"LG2(inf)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Lg2(t.x()); }, {kInf, 0, 0, 0}, 128},
    {"POW(-8, 1/3)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); },
     {-8, 1.0f / 3, 0, 0},
     0},
    {"POW(0, 0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); }, {0, 0, 0, 0}, 0},
    {"POW(NaN, 2)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); },
     {kNaN, 2, 0, 0},
     0},
    {"POW(1, 7.5)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); },
     {1, 7.5f, 0, 0},
     1},
    {"POW(3, 0)", [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); }, {3, 0, 0, 0}, 1},
    {"POW(2, -200)",
     [](CKvShaderBuilder& b, const CKvShaderValue& t) { return b.Pow(t.x(), t.y()); },
     {2, -200, 0, 0},
     0},
};

bool SameResult(float got, float expected) {
    if (std::isnan(expected)) return std::isnan(got);
    return std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(expected);
}

}  // namespace

TEST(PrimitiveArithmetic, FollowsTheMachinesRulesForZeroSignsNaNAndInfinity) {
    CKvCpuShaderMachine machine;
    for (const Special& s : kSpecials) {
        const CKvShaderProgram program =
            shadertest::Build([&](CKvShaderBuilder& b) { b.SetResult(s.op(b, b.Texel(0, b.PixelCentre()))); });
        const std::vector<Pixel> results = shadertest::RunOverPixels(machine, program, {s.operands});
        ASSERT_EQ(results.size(), 1u) << s.name;
        EXPECT_TRUE(SameResult(results[0][0], s.expected)) << s.name << " gave " << results[0][0];
    }
}

TEST(PrimitiveArithmetic, ApproximationsMeetTheirStatedAccuracyAndLimits) {
    CKvCpuShaderMachine machine;
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue t = b.Texel(0, b.PixelCentre());
        b.SetResult(b.Pow(t.x(), t.y()));
    });
    const std::vector<Pixel> results =
        shadertest::RunOverPixels(machine, program, {{2, 200, 0, 0}, {2, kNaN, 0, 0}, {2, 0.5f, 0, 0}});
    ASSERT_EQ(results.size(), 3u);
    const double ceiling = std::exp2(double(std::bit_cast<float>(0x42FEFFFFu)));  // the largest float below 127.5
    EXPECT_TRUE(std::isfinite(results[0][0]));
    EXPECT_NEAR(results[0][0], ceiling, ceiling * 1e-5);
    EXPECT_NEAR(results[1][0], ceiling, ceiling * 1e-5);
    EXPECT_NEAR(results[2][0], 1.41421356, 1.41421356 * 1e-5);  // sqrt(2) by the rational approximation
    EXPECT_EQ(results[2][0], 1.4142065f);                       // what the stated steps give with exact estimates

    const CKvShaderProgram log =
        shadertest::Build([](CKvShaderBuilder& b) { b.SetResult(b.Lg2(b.Texel(0, b.PixelCentre()).x())); });
    const std::vector<Pixel> logs = shadertest::RunOverPixels(machine, log, {{3, 0, 0, 0}});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NEAR(logs[0][0], std::log2(3.0), 1e-7);
}

TEST(PrimitiveArithmetic, CrossProductAndSwizzlesWriteTheNamedComponents) {
    CKvCpuShaderMachine machine;
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue t = b.Texel(0, b.PixelCentre());
        const CKvShaderValue cross = b.Xpd(t, b.Constant(0, 1, 0, 9));
        // .wzyx of the cross product, then its y replaced by t.w: a swizzle and a one-component write mask.
        b.SetResult(cross.Swizzle("wzyx").With(1, t.w()));
    });
    const std::vector<Pixel> results = shadertest::RunOverPixels(machine, program, {{1, 0, 0, 9}, {2, 3, 4, 5}});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (Pixel{0, 9, 0, 0}));   // (1,0,0) x (0,1,0) = (0,0,1); w = 0
    EXPECT_EQ(results[1], (Pixel{0, 5, 0, -4}));  // (2,3,4) x (0,1,0) = (-4, 0, 2)
}

TEST(PrimitiveArithmetic, ComponentsThatNothingReadsAreLeftOutWithoutMovingTheOthers) {
    // Only some components of each vector are read, in another order: what is computed must stay with them.
    CKvCpuShaderMachine machine;
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue t = b.Texel(0, b.PixelCentre());
        const CKvShaderValue s = b.Sub(t, t.Swizzle("wzyx"));
        const CKvShaderValue m = b.Mad(s, t, b.Constant(10, 20, 30, 40));
        const CKvShaderValue unread = b.Dp4(m, t, 4);
        (void)unread;
        b.SetResult(b.Vector(m.w(), m.y(), s.y(), b.Dp3(s.Swizzle("wzyx"), t, 4).z()));
    });
    const std::vector<Pixel> results = shadertest::RunOverPixels(machine, program, {{2, 3, 5, 7}});
    ASSERT_EQ(results.size(), 1u);
    // s = (-5, -2, 2, 5), m = (0, 14, 40, 75); (5, 2, -2, -5) . (2, 3, 5) = 6.
    EXPECT_EQ(results[0], (Pixel{75, 14, -2, 6}));
}

TEST(PrimitiveArithmetic, ApproximationsFollowTheirStatedStepsBitForBitAsNumpyWorksThemOut) {
    const std::string python = NumpyPython();
    if (python.empty()) GTEST_SKIP() << "numpy is not installed";
    // Bases over every binade, subnormals, both signs and the special values; exponents of grades and beyond.
    std::vector<Pixel> pixels;
    const float specials[] = {0.0f,   -0.0f,           1.0f,    2.0f,      0.5f,      kNaN, kInf, -kInf, 1e-45f,
                              3e-39f, 1.17549435e-38f, 3.4e38f, 0.999999f, 1.0000001f};
    for (int i = 0; i < 600; ++i) {
        const float base = i < 28 ? specials[i % std::size(specials)]
                                  : std::ldexp(1.0f + float(i % 23) / 22.7f, i % 270 - 140) * (i % 11 == 0 ? -1 : 1);
        const float exponents[] = {0.45f, 2.2f, 1.0f / 3, -1.7f, 0.0f, 40.0f, -300.0f, kNaN, 1.0f};
        pixels.push_back({base, exponents[i % std::size(exponents)], 0, 0});
    }
    CKvCpuShaderMachine machine;
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue t = b.Texel(0, b.PixelCentre());
        b.SetResult(b.Vector(b.Lg2(t.x()), b.Pow(t.x(), t.y()), b.Rcp(t.x()), b.Rsq(t.x())));
    });
    const std::vector<Pixel> results = shadertest::RunOverPixels(machine, program, pixels);
    ASSERT_EQ(results.size(), pixels.size()) << machine.LastError().GetText();

    TempFolder folder;
    std::string pairs;
    for (const Pixel& p : pixels) pairs.append(reinterpret_cast<const char*>(p.data()), 2 * sizeof(float));
    folder.WriteFile("pairs.f32", pairs);
    const std::string script = std::string(TINTARA_SOURCE_DIR) + "/tests/cpushader/approximations_reference.py";
    const std::string raw = Shell(python + " '" + script + "' '" + folder.File("pairs.f32") + "'");
    ASSERT_EQ(raw.size(), pixels.size() * sizeof(Pixel));
    std::vector<Pixel> expected(pixels.size());
    std::memcpy(expected.data(), raw.data(), raw.size());
    const char* names[] = {"LG2", "POW", "RCP", "RSQ"};
    int wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int k = 0; k < 4; ++k)
            if (!SameResult(results[i][k], expected[i][k]) && wrong++ < 8)
                ADD_FAILURE() << names[k] << " of " << pixels[i][0] << ", " << pixels[i][1] << ": " << results[i][k]
                              << " where the steps give " << expected[i][k];
    EXPECT_EQ(wrong, 0);
}
