#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/CpuFeatures.h"
#include "core/ScriptInterpreter.h"
#include "cpushader/EffectCatalogue.h"
#include "cpushader/RowKernels.h"
#include "cpushader/ShaderTestImages.h"
#include "imaging/PlanarImage.h"
#include "imaging/RowReversal.h"

using shadertest::Pixel;

namespace {

Pixel Colour(std::uint32_t x, std::uint32_t y) {
    return {0.01f * x, 0.02f * y, 0.5f - 0.003f * x, 0.25f + 0.01f * y};
}

void SetVector(CKvScriptInterpreter& parameters, const char* name, double x, double y, double z, double w) {
    ASSERT_TRUE(parameters.SetVector(CKvString(name), std::array{x, y, z, w}));
}

CKvShaderProgram Scaled(float factor) {
    return shadertest::Build(
        [factor](CKvShaderBuilder& b) { b.SetResult(b.Mul(b.Texel(0, b.PixelCentre()), b.Constant(factor))); });
}

}  // namespace

TEST(EffectCatalogue, FindsEffectsByTheComplementedCrcOfTheUpperCasedName) {
    // Standard CRC-32 of "GAIN" is 0xE600C0B4; the key is its complement.
    EXPECT_EQ(CpuEffectKey("gain"), 0x19FF3F4Bu);
    EXPECT_EQ(CpuEffectKey("passThrough"), 0x15B51B61u);
    for (const char* name : {"gain", "GAIN", "GaIn"}) EXPECT_EQ(FindCpuEffect(name), FindCpuEffect("gain")) << name;
    EXPECT_NE(FindCpuEffect("gain"), nullptr);
    EXPECT_EQ(FindCpuEffect("gain "), nullptr);
    EXPECT_EQ(FindCpuEffect("DeBayerRGGB"), nullptr);
    // No two effects share a key.
    for (const CKvCpuEffect& a : CpuEffectTable())
        for (const CKvCpuEffect& b : CpuEffectTable())
            if (&a != &b) {
                EXPECT_NE(CpuEffectKey(a.name), CpuEffectKey(b.name)) << a.name << " " << b.name;
            }
}

TEST(EffectRun, GainReadsItsParameterByName) {
    auto source = shadertest::MakePicture(20, 3, Colour);
    auto destination = CKvImageBuffer::Create(20, 3, shadertest::RgbaFloat());
    CKvScriptInterpreter parameters;
    SetVector(parameters, "gain", 2.0, 3.0, 0.5, 1.0);
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"GAIN"};
    ASSERT_TRUE(machine.Run(destination.get(), source.get(), names, 1, &parameters, {}))
        << machine.LastError().GetText();
    const Pixel c = Colour(7, 2);
    EXPECT_EQ(shadertest::PixelAt(*destination, 7, 2), (Pixel{c[0] * 2, c[1] * 3, c[2] * 0.5f, c[3]}));

    // Components that the variable leaves undefined read 0.
    CKvScriptInterpreter partial;
    ASSERT_TRUE(partial.SetVariable("gain.x", nullptr, 4.0));
    ASSERT_TRUE(partial.SetVariable("gain.y", nullptr, 0.5));
    ASSERT_TRUE(machine.Run(destination.get(), source.get(), names, 1, &partial, {}));
    EXPECT_EQ(shadertest::PixelAt(*destination, 7, 2), (Pixel{c[0] * 4, c[1] * 0.5f, 0, 0}));

    // Without a parameter source every parameter reads 0.
    ASSERT_TRUE(machine.Run(destination.get(), source.get(), names, 1, nullptr, {}));
    EXPECT_EQ(shadertest::PixelAt(*destination, 7, 2), (Pixel{0, 0, 0, 0}));
}

TEST(EffectRun, AnUnknownNameFailsTheRunBeforeAnyEffectRuns) {
    auto source = shadertest::MakePicture(16, 8, Colour);
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"passThrough", "gain "};
    EXPECT_FALSE(machine.Run(source.get(), source.get(), names, 2, nullptr, {}));
    EXPECT_NE(machine.LastError().Find("gain "), -1);
    EXPECT_EQ(shadertest::PixelAt(*source, 3, 3), Colour(3, 3));
    auto other = CKvImageBuffer::Create(16, 7, shadertest::RgbaFloat());
    EXPECT_FALSE(machine.Run(other.get(), source.get(), names, 1, nullptr, {}));
    EXPECT_FALSE(machine.Run(nullptr, source.get(), names, 1, nullptr, {}));
}

TEST(EffectRun, AMosaicIsInterpolatedFirstUnlessTheChainStartsWithARawStage) {
    // A flat colour sampled through an RGGB mosaic: red at (0, 0), green at (1, 0), blue at (1, 1).
    const CKvPixelFormat grey(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::None, false, true);
    auto mosaic = CKvImageBuffer::Create(20, 12, grey);
    const float colour[3] = {0.2f, 0.5f, 0.8f};
    for (std::uint32_t y = 0; y < 12; ++y) {
        auto* row = reinterpret_cast<float*>(mosaic->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < 20; ++x) row[x] = colour[(x % 2) + (y % 2)];
    }
    mosaic->Attributes().isBayer = true;
    mosaic->Attributes().bayerPattern = EBayerPattern::Rggb;
    CKvScriptInterpreter parameters;
    SetVector(parameters, "gain4", 2, 2, 2, 2);
    const struct {
        const char* name;
        Pixel at11;  // pixel (11, 7): a blue site
    } cases[] = {
        {"passThrough", {0.2f, 0.5f, 0.8f, 1}},  // interpolated first: the colour itself
        {"RAWGain", {1.6f, 1.6f, 1.6f, 1.6f}},   // the mosaic's own sample, gained
        {"DeBayerNONE", {0.8f, 0.8f, 0.8f, 0.8f}},
    };
    CKvCpuShaderMachine machine;
    for (const auto& c : cases) {
        auto destination = CKvImageBuffer::Create(20, 12, shadertest::RgbaFloat());
        const CKvString names[] = {c.name};
        ASSERT_TRUE(machine.Run(destination.get(), mosaic.get(), names, 1, &parameters, {}))
            << c.name << ": " << machine.LastError().GetText();
        const Pixel got = shadertest::PixelAt(*destination, 11, 7);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.at11[k], 1e-5) << c.name << " channel " << k;
    }
    EXPECT_TRUE(mosaic->Attributes().isBayer);  // the source is left a mosaic
}

TEST(EffectRun, ChainsSeeThePreviousPassOnUnitZeroAndTheInputOnUnitOne) {
    auto source = shadertest::MakePicture(37, 11, Colour);
    const CKvShaderProgram difference = shadertest::Build(
        [](CKvShaderBuilder& b) { b.SetResult(b.Sub(b.Texel(0, b.PixelCentre()), b.Texel(1, b.PixelCentre()))); });
    const CKvShaderProgram sum = shadertest::Build(
        [](CKvShaderBuilder& b) { b.SetResult(b.Add(b.Texel(0, b.PixelCentre()), b.Texel(1, b.PixelCentre()))); });
    CKvCpuShaderMachine machine;
    auto destination = CKvImageBuffer::Create(37, 11, shadertest::RgbaFloat());
    const CKvShaderProgram two[] = {Scaled(4), difference};             // 4c - c
    const CKvShaderProgram three[] = {Scaled(4), sum, difference};      // (4c + c) - c
    const CKvShaderProgram four[] = {Scaled(4), sum, sum, difference};  // ((4c + c) + c) - c
    const struct {
        const CKvShaderProgram* programs;
        std::uint32_t count;
        float factor;
    } chains[] = {{two, 2, 3}, {three, 3, 4}, {four, 4, 5}};
    for (const auto& chain : chains) {
        ASSERT_TRUE(machine.RunPrograms(destination.get(), source.get(), chain.programs, chain.count, nullptr, {}));
        for (std::uint32_t y : {0u, 10u})
            for (std::uint32_t x : {0u, 36u}) {
                const Pixel c = Colour(x, y);
                const Pixel got = shadertest::PixelAt(*destination, x, y);
                for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c[k] * chain.factor, 1e-6) << chain.count;
            }
    }
}

TEST(EffectRun, TheFinalMixFollowsOpacityAlphaAndMask) {
    auto source = shadertest::MakePicture(12, 2, Colour);
    const CKvShaderProgram white =
        shadertest::Build([](CKvShaderBuilder& b) { b.SetResult(b.Constant(1, 1, 1, 0.5f)); });
    std::vector<float> mask(24);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = 0.05f * static_cast<float>(i);
    const struct {
        CKvCpuShaderMachine::Mix mix;
        float (*factor)(const Pixel& input, float mask);
    } cases[] = {
        {{false, 0.0f, nullptr, 0, 0}, [](const Pixel&, float) { return 0.0f; }},
        {{false, 0.6f, nullptr, 0, 0}, [](const Pixel&, float) { return 0.6f; }},
        {{false, 0.6f, nullptr, 1, 0}, [](const Pixel& in, float) { return 0.6f * in[3]; }},
        {{false, 0.6f, nullptr, 2, 0}, [](const Pixel& in, float) { return 0.6f * (1 - in[3]); }},
        {{false, 0.6f, mask.data(), 0, 1}, [](const Pixel&, float m) { return 0.6f * m; }},
        {{false, 0.6f, mask.data(), 1, 7}, [](const Pixel& in, float m) { return (0.6f * in[3]) * (1 - m); }},
        {{true, 0.0f, mask.data(), 1, 1}, [](const Pixel&, float) { return 1.0f; }},
    };
    CKvCpuShaderMachine machine;
    auto destination = CKvImageBuffer::Create(12, 2, shadertest::RgbaFloat());
    int index = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(machine.RunPrograms(destination.get(), source.get(), &white, 1, nullptr, c.mix));
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 12; ++x) {
                const Pixel in = Colour(x, y);
                const float f = c.factor(in, mask[y * 12 + x]);
                const Pixel got = shadertest::PixelAt(*destination, x, y);
                for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], in[k] + (1 - in[k]) * f) << index << " " << x;
                EXPECT_EQ(got[3], 0.5f) << "alpha stays the effect's";
            }
        ++index;
    }
}

TEST(EffectRun, RunsInPlaceAndOverOtherPixelFormats) {
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"gain"};
    CKvScriptInterpreter parameters;
    SetVector(parameters, "gain", 0.5, 0.5, 0.5, 1);
    // In place: the effect reads its neighbours' input, not results written already.
    auto picture = shadertest::MakePicture(19, 9, Colour);
    const CKvShaderProgram shifted = shadertest::Build(
        [](CKvShaderBuilder& b) { b.SetResult(b.Texel(0, b.Add(b.PixelCentre(), b.Constant(-1, -1, 0, 0)))); });
    ASSERT_TRUE(machine.RunPrograms(picture.get(), picture.get(), &shifted, 1, nullptr, {}));
    EXPECT_EQ(shadertest::PixelAt(*picture, 5, 5), Colour(4, 4));
    EXPECT_EQ(shadertest::PixelAt(*picture, 0, 0), Colour(0, 0));

    // 8-bit RGBA in BGR order, bottom-up: read and written through conversions.
    const CKvPixelFormat eightBit(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, false, false);
    auto bytes = shadertest::MakePicture(
        17, 3,
        [](std::uint32_t x, std::uint32_t y) {
            return Pixel{x / 255.0f * 10, y / 255.0f * 40, 200 / 255.0f, 1};
        },
        eightBit);
    ASSERT_TRUE(machine.Run(bytes.get(), bytes.get(), names, 1, &parameters, {}));
    const Pixel got = shadertest::PixelAt(*bytes, 16, 2);
    EXPECT_NEAR(got[0], 80 / 255.0f, 0.6f / 255);
    EXPECT_NEAR(got[1], 40 / 255.0f, 0.6f / 255);
    EXPECT_NEAR(got[2], 100 / 255.0f, 0.6f / 255);
}

TEST(EffectRun, OneChannelSourcesAreSampledAsOneChannel) {
    const CKvPixelFormat grey(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::None, false, true);
    auto source = CKvImageBuffer::Create(18, 4, grey);
    for (std::uint32_t y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<float*>(source->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < 18; ++x) row[x] = 0.1f * x + y;
    }
    const CKvShaderProgram spread = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue v = b.Texel1(0, b.PixelCentre());
        b.SetResult(b.Vector(v, b.Mul(v, b.Constant(2.0f)), b.Constant(0.0f), b.Constant(1.0f)));
    });
    auto destination = CKvImageBuffer::Create(18, 4, shadertest::RgbaFloat());
    CKvCpuShaderMachine machine;
    ASSERT_TRUE(machine.RunPrograms(destination.get(), source.get(), &spread, 1, nullptr, {}))
        << machine.LastError().GetText();
    EXPECT_EQ(shadertest::PixelAt(*destination, 17, 3), (Pixel{0.1f * 17 + 3, (0.1f * 17 + 3) * 2, 0, 1}));
    // Four channels cannot be fetched from it.
    const CKvShaderProgram rgba =
        shadertest::Build([](CKvShaderBuilder& b) { b.SetResult(b.Texel(0, b.PixelCentre())); });
    EXPECT_FALSE(machine.RunPrograms(destination.get(), source.get(), &rgba, 1, nullptr, {}));
}

TEST(EffectRun, GivesTheSameBitsForAnyThreadCountAndInstructionSet) {
    // A primary-like program: matrix, sign-preserving power, clamps, over several strips and rows.
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue c = b.Texel(0, b.PixelCentre());
        const CKvShaderValue v = b.Mad(c, b.Constant(1.3f, 0.9f, 1.1f, 1), b.Constant(-0.05f, 0.02f, 0.01f, 0));
        CKvShaderValue out = v;
        for (int k = 0; k < 3; ++k) {
            const CKvShaderValue channel = v.Component(k);
            const CKvShaderValue power = b.Pow(b.Abs(channel), b.Constant(0.45f + 0.1f * k));
            out = out.With(k, b.Cmp(channel, b.Neg(power), power));
        }
        const CKvShaderValue luma = b.Dp3(out, b.Constant(0.2126f, 0.7152f, 0.0722f, 0), 4);
        b.SetResult(b.Sat(b.Lrp(b.Constant(0.7f), out, luma)).With(3, c.w()));
    });
    auto source = shadertest::MakePicture(301, 97, [](std::uint32_t x, std::uint32_t y) {
        return Pixel{std::sin(0.05f * x) * 1.2f, std::cos(0.07f * y), 0.001f * x * y - 10, 0.5f};
    });
    // One thread, eight, and eight on the baseline instruction set (AVX and AVX2 disabled).
    CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    const CKvString enabled = features.EnabledFeatureText();
    std::unique_ptr<CKvImageBuffer> results[3];
    const std::uint32_t threads[] = {1, 8, 8};
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            features.Disable(ECpuFeature::AVX2);
            features.Disable(ECpuFeature::AVX);
        }
        CKvCpuShaderMachine machine;
        machine.SetThreadCount(threads[i]);
        results[i] = CKvImageBuffer::Create(301, 97, shadertest::RgbaFloat());
        ASSERT_TRUE(machine.RunPrograms(results[i].get(), source.get(), &program, 1, nullptr, {}));
    }
    features.SetEnabledFeatures(enabled);
    for (int i = 1; i < 3; ++i)
        for (std::uint32_t y = 0; y < 97; ++y)
            ASSERT_EQ(std::memcmp(results[0]->GetRows()[y], results[i]->GetRows()[y], 301 * 16), 0)
                << i << " row " << y;
}

TEST(EffectRun, PlanarRunsGiveTheDestinationFloatRgba) {
    CKvPlanarImage source(21, 5, false, EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba, false, false);
    ASSERT_TRUE(source.AllocatePlanes());
    for (std::uint32_t y = 0; y < 5; ++y) {
        auto* row = reinterpret_cast<float*>(source.GetRow(0, y));
        for (std::uint32_t x = 0; x < 21; ++x) {
            const Pixel c = Colour(x, y);
            std::memcpy(row + 4 * x, c.data(), sizeof c);
        }
    }
    CKvPlanarImage destination;
    CKvScriptInterpreter parameters;
    SetVector(parameters, "gain", 2, 2, 2, 2);
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"gain"};
    ASSERT_TRUE(machine.RunPlanar(&destination, &source, names, 1, &parameters, {})) << machine.LastError().GetText();
    ASSERT_EQ(destination.GetWidth(), 21u);
    ASSERT_EQ(destination.GetSampleType(), EPlanarSample::Float);
    auto view = destination.ToFrameBuffer(true);
    ASSERT_TRUE(view);
    const Pixel c = Colour(20, 4);
    EXPECT_EQ(shadertest::PixelAt(*view, 20, 4), (Pixel{c[0] * 2, c[1] * 2, c[2] * 2, c[3] * 2}));
    EXPECT_FALSE(machine.RunPlanar(nullptr, &source, names, 1, &parameters, {}));
}

TEST(EffectRun, PlanarSourcesOfOtherSampleTypesAreConvertedFirst) {
    // Three 16-bit planes: not an interleaved float picture, so a converted copy is sampled.
    CKvPlanarImage source(9, 3, true, EPlanarSample::UInt16, EColourModel::Rgb, arrangement::kRgb, false, false);
    ASSERT_TRUE(source.AllocatePlanes());
    for (std::uint32_t plane = 0; plane < 3; ++plane)
        for (std::uint32_t y = 0; y < 3; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(source.GetRow(plane, y));
            for (std::uint32_t x = 0; x < 9; ++x) row[x] = static_cast<std::uint16_t>(1000 * plane + 100 * y + x);
        }
    CKvPlanarImage destination;
    CKvCpuShaderMachine machine;
    const CKvString names[] = {"passThrough"};
    ASSERT_TRUE(machine.RunPlanar(&destination, &source, names, 1, nullptr, {})) << machine.LastError().GetText();
    EXPECT_EQ(source.GetSampleType(), EPlanarSample::UInt16);  // the source itself is left as it was
    auto view = destination.ToFrameBuffer(true);
    ASSERT_TRUE(view);
    const Pixel got = shadertest::PixelAt(*view, 8, 2);
    EXPECT_NEAR(got[0], 208 / 65535.0f, 1e-7);
    EXPECT_NEAR(got[1], 1208 / 65535.0f, 1e-7);
    EXPECT_NEAR(got[2], 2208 / 65535.0f, 1e-7);
    EXPECT_EQ(got[3], 1.0f);
}

TEST(EffectRun, APlanarDestinationKeepsAFittingFormatOfItsOwnElseBecomesFloatRgba) {
    // An RGGB mosaic of a flat colour, as one float plane: runs interpolate it first, so the result has colour
    // whether the destination is new, already RGBA, or of another kind; only a fitting one-plane float
    // destination stays one plane (a mosaic made from a picture, say), and it takes the source's pattern.
    const float colour[3] = {0.2f, 0.5f, 0.8f};
    CKvPlanarImage mosaic(20, 12, true, EPlanarSample::Float, EColourModel::Grey, arrangement::kSingle, false, false);
    ASSERT_TRUE(mosaic.AllocatePlanes());
    for (std::uint32_t y = 0; y < 12; ++y) {
        auto* row = reinterpret_cast<float*>(mosaic.GetRow(0, y));
        for (std::uint32_t x = 0; x < 20; ++x) row[x] = colour[(x % 2) + (y % 2)];
    }
    ASSERT_TRUE(mosaic.SetBayerPattern(EBayerPattern::Rggb));
    const auto made = [](bool planar, EPlanarSample type, EColourModel model, std::uint32_t code) {
        auto image = std::make_unique<CKvPlanarImage>(20, 12, planar, type, model, code, true, false);
        EXPECT_TRUE(image->AllocatePlanes());
        return image;
    };
    const struct {
        const char* kind;
        std::unique_ptr<CKvPlanarImage> destination;
        bool bottomUp;
    } cases[] = {
        {"new", std::make_unique<CKvPlanarImage>(), true},
        {"float RGBA", made(false, EPlanarSample::Float, EColourModel::Rgba, arrangement::kRgba), true},
        {"16-bit RGB planes", made(true, EPlanarSample::UInt16, EColourModel::Rgb, arrangement::kRgb), true},
    };
    CKvCpuShaderMachine machine;
    const CKvString passThrough[] = {"passThrough"};
    for (const auto& c : cases) {
        ASSERT_TRUE(machine.RunPlanar(c.destination.get(), &mosaic, passThrough, 1, nullptr, {}))
            << c.kind << ": " << machine.LastError().GetText();
        EXPECT_FALSE(c.destination->IsPlanar()) << c.kind;
        EXPECT_EQ(c.destination->GetArrangement(), arrangement::kRgba) << c.kind;
        EXPECT_EQ(c.destination->IsBottomUp(), c.bottomUp) << c.kind;
        auto view = c.destination->ToFrameBuffer(true);
        ASSERT_TRUE(view) << c.kind;
        const Pixel got = shadertest::PixelAt(*view, 9, 5);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], colour[k], 1e-5) << c.kind << " channel " << k;
    }

    // A one-plane float destination stays one plane: the mosaic's own samples, gained, with its pattern.
    auto grey = made(true, EPlanarSample::Float, EColourModel::Grey, arrangement::kSingle);
    CKvScriptInterpreter parameters;
    SetVector(parameters, "gain4", 2, 2, 2, 2);
    const CKvString rawGain[] = {"RAWGain"};
    ASSERT_TRUE(machine.RunPlanar(grey.get(), &mosaic, rawGain, 1, &parameters, {})) << machine.LastError().GetText();
    ASSERT_TRUE(grey->IsPlanar());
    EXPECT_EQ(grey->GetChannelCount(), 1u);
    EXPECT_EQ(grey->GetBayerPattern(), EBayerPattern::Rggb);
    // A green site; the plane takes the luma of the grey (v, v, v) that the effect writes.
    EXPECT_NEAR(reinterpret_cast<const float*>(grey->GetRow(0, 5))[9], 2 * colour[1], 1e-3);
}

TEST(RowKernels, ReverseRowsOfEveryElementSize) {
    std::uint32_t words[9];
    for (std::uint32_t i = 0; i < 9; ++i) words[i] = i;
    ReverseRow4(words, 9);
    EXPECT_EQ(words[0], 8u);
    EXPECT_EQ(words[4], 4u);
    EXPECT_EQ(words[8], 0u);
    float pixels[5][4];
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) pixels[i][k] = float(10 * i + k);
    ReverseRow16(pixels, 5);
    EXPECT_EQ(pixels[0][0], 40.0f);
    EXPECT_EQ(pixels[0][3], 43.0f);  // the channels of a pixel keep their order
    EXPECT_EQ(pixels[4][1], 1.0f);
    std::uint16_t halves[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ReverseRow8(halves, 3);
    EXPECT_EQ(halves[0][0], 9);
    EXPECT_EQ(halves[2][3], 4);
}

TEST(RowKernels, BlendFormsAgreeBitForBitInEveryMode) {
    // Odd lengths reach the tail after the vector loop; the samples take in NaN, the infinities, negatives,
    // values past 1 and subnormals.
    const float specials[] = {0.0f, -0.0f, 1.0f, 0.5f, -0.25f, 1.75f, 3e-39f, INFINITY, -INFINITY, NAN, 0.3f, 0.7f};
    constexpr std::uint32_t kCount = 37;
    std::vector<float> result(4 * kCount), input(4 * kCount), mask(kCount);
    for (std::uint32_t i = 0; i < 4 * kCount; ++i) {
        result[i] = specials[i % std::size(specials)];
        input[i] = specials[(7 * i + 3) % std::size(specials)];
    }
    for (std::uint32_t i = 0; i < kCount; ++i) mask[i] = specials[(5 * i + 1) % std::size(specials)];
    // By hand: opacity 0.5, alpha-weighted (alpha 0.5), no mask: factor 0.25, so 0.2 + (1 - 0.2) x 0.25 = 0.4.
    float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float base[4] = {0.2f, 0.2f, 0.2f, 0.5f};
    BlendRowRgbaFBase(one, base, nullptr, 1, 0.5f, 1, 0);
    EXPECT_FLOAT_EQ(one[0], 0.4f);
    EXPECT_EQ(one[3], 1.0f);
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: only the plain form runs";
    for (std::uint32_t blend = 0; blend < 3; ++blend)
        for (std::uint32_t maskMode = 0; maskMode < 3; ++maskMode) {
            std::vector<float> plain = result, wide = result;
            BlendRowRgbaFBase(plain.data(), input.data(), mask.data(), kCount, 0.8f, blend, maskMode);
            BlendRowRgbaFAvx2(wide.data(), input.data(), mask.data(), kCount, 0.8f, blend, maskMode);
            EXPECT_EQ(std::memcmp(plain.data(), wide.data(), plain.size() * sizeof(float)), 0)
                << "blend mode " << blend << ", mask mode " << maskMode;
        }
}
