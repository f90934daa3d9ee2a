#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cpushader/ShaderTestImages.h"

using shadertest::Pixel;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr auto kRect = static_cast<std::int32_t>(ETextureTarget::Rectangle);
constexpr auto k1D = static_cast<std::int32_t>(ETextureTarget::Texture1D);
constexpr auto k2D = static_cast<std::int32_t>(ETextureTarget::Texture2D);
constexpr auto k3D = static_cast<std::int32_t>(ETextureTarget::Texture3D);
}  // namespace

TEST(TextureUnits, RefuseWhatNoFetchCanReadAndKeepTheOldBinding) {
    CKvCpuShaderMachine machine;
    std::vector<float> texels(256 * 4, 0.5f);
    ASSERT_TRUE(machine.SetTexture(3, 16, 16, 1, kRect, 4, texels.data(), false));
    const struct {
        std::uint32_t unit;
        std::int32_t target;
        std::uint32_t channels;
        std::uint32_t depth;
    } refused[] = {{0, k2D, 4, 1}, {8, kRect, 4, 1}, {3, kRect, 2, 1}};
    for (const auto& r : refused) {
        EXPECT_FALSE(machine.SetTexture(r.unit, 16, 16, r.depth, r.target, r.channels, texels.data() + 4, false))
            << r.unit << " " << r.target << " " << r.channels;
    }
    EXPECT_EQ(machine.Unit(3).base, texels.data());
    EXPECT_EQ(machine.Unit(3).target, kRect);

    std::vector<float> cube(256 * 256 * 4);
    EXPECT_FALSE(machine.SetTexture(4, 256, 256, 257, k3D, 4, cube.data(), false));  // over 16,777,216 texels
    EXPECT_FALSE(machine.Unit(4).IsBound());
    EXPECT_TRUE(machine.SetTexture(4, 256, 256, 256, k3D, 4, cube.data(), false));
}

TEST(TextureUnits, LayTwoDimensionalRowsAtAPowerOfTwoPitch) {
    CKvCpuShaderMachine machine;
    std::vector<float> texels(4096 * 4);
    for (std::uint32_t width : {1024u, 1000u}) {
        ASSERT_TRUE(machine.SetTexture(2, width, 4, 1, k2D, 4, texels.data(), false));
        EXPECT_EQ(machine.Unit(2).rowShift, 14u) << width;  // rows of 16,384 bytes
    }
    ASSERT_TRUE(machine.SetTexture(2, 1024, 4, 1, k2D, 1, texels.data(), false));
    EXPECT_EQ(machine.Unit(2).rowShift, 12u);
}

namespace {

/// Texel (x, y) of the test picture: distinct in every channel.
Pixel PictureTexel(std::uint32_t x, std::uint32_t y) {
    return {float(x), float(y), float(x * 100 + y), 1.0f};
}

/// Fetches unit 0 of a 20 x 6 picture at the coordinates held in unit 1 (a caller's rectangle texture).
std::vector<Pixel> FetchAt(const std::vector<Pixel>& coordinates, bool flipPicture = false) {
    CKvCpuShaderMachine machine;
    std::vector<float> texels;
    for (const Pixel& c : coordinates) texels.insert(texels.end(), c.begin(), c.end());
    EXPECT_TRUE(
        machine.SetTexture(1, static_cast<std::uint32_t>(coordinates.size()), 1, 1, kRect, 4, texels.data(), false));
    auto picture = shadertest::MakePicture(20, 6, PictureTexel);
    std::unique_ptr<CKvImageBuffer> flipped;
    if (flipPicture) {
        flipped = CKvImageBuffer::Create(
            20, 6, CKvPixelFormat(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, false));
        EXPECT_TRUE(picture->CopyPixelsTo(*flipped));
    }
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        // Pixel (i, 0) of the result fetches at coordinate i of unit 1 (its column is i + 0.5, its row 0.5).
        b.SetResult(b.Texel(0, b.Texel(1, b.PixelCentre())));
    });
    auto destination = CKvImageBuffer::Create(20, 6, shadertest::RgbaFloat());
    CKvImageBuffer* source = flipped ? flipped.get() : picture.get();
    EXPECT_TRUE(machine.RunPrograms(destination.get(), source, &program, 1, nullptr, {}))
        << machine.LastError().GetText();
    std::vector<Pixel> result;
    for (std::uint32_t i = 0; i < coordinates.size(); ++i) result.push_back(shadertest::PixelAt(*destination, i, 0));
    return result;
}

}  // namespace

TEST(TextureFetch, NearestTapsClampAtThePicturesRealEdges) {
    const struct {
        Pixel coordinates;
        std::uint32_t x, y;
    } cases[] = {
        {{5.5f, 2.5f, 0, 0}, 5, 2},    {{5.99f, 2.01f, 0, 0}, 5, 2}, {{20.0f, 0.5f, 0, 0}, 19, 0},
        {{-3.2f, 0.5f, 0, 0}, 0, 0},   {{kNaN, kNaN, 0, 0}, 0, 0},   {{kInf, -kInf, 0, 0}, 19, 0},
        {{1e30f, 1e30f, 0, 0}, 19, 5}, {{19.6f, 5.6f, 0, 0}, 19, 5}, {{-0.0f, 6.0f, 0, 0}, 0, 5},
    };
    std::vector<Pixel> coordinates;
    for (const auto& c : cases) coordinates.push_back(c.coordinates);
    for (bool flip : {false, true}) {
        const std::vector<Pixel> fetched = FetchAt(coordinates, flip);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(fetched[i], PictureTexel(cases[i].x, cases[i].y)) << i << (flip ? " bottom-up" : "");
    }
}

TEST(TextureFetch, RightEdgeTapsRepeatTheLastRealColumn) {
    // 20 pixels wide: rows are not a multiple of any vector width, and taps to the right clamp at column 19.
    CKvCpuShaderMachine machine;
    auto picture = shadertest::MakePicture(20, 3, PictureTexel);
    auto destination = CKvImageBuffer::Create(20, 3, shadertest::RgbaFloat());
    const CKvShaderProgram program =
        shadertest::Build([](CKvShaderBuilder& b) { b.SetResult(b.Neighbour(0, 3, 1)); });  // right 3, down 1
    ASSERT_TRUE(machine.RunPrograms(destination.get(), picture.get(), &program, 1, nullptr, {}));
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
            EXPECT_EQ(shadertest::PixelAt(*destination, x, y), PictureTexel(std::min(x + 3, 19u), std::min(y + 1, 2u)))
                << x << "," << y;
}

TEST(TextureFetch, TapsAcrossWholeStripsReadTheSameTexelsAsSingleTaps) {
    // 300 columns: two full strips of neighbouring texels and a part strip, in both row orders of the picture.
    CKvCpuShaderMachine machine;
    for (bool bottomUp : {false, true}) {
        const CKvPixelFormat format(EPixelLayout::Rgba, EPixelPrecision::Float, EChannelOrder::Rgb, false, !bottomUp);
        auto picture = shadertest::MakePicture(300, 4, PictureTexel, format);
        auto destination = CKvImageBuffer::Create(300, 4, shadertest::RgbaFloat());
        const CKvShaderProgram program = shadertest::Build(
            [](CKvShaderBuilder& b) { b.SetResult(b.Sub(b.Neighbour(0, -2, 1), b.Neighbour(0, 0, 0))); });
        ASSERT_TRUE(machine.RunPrograms(destination.get(), picture.get(), &program, 1, nullptr, {}));
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 300; ++x) {
                const Pixel tap = PictureTexel(x < 2 ? 0 : x - 2, std::min(y + 1, 3u));
                const Pixel centre = PictureTexel(x, y);
                const Pixel expected = {tap[0] - centre[0], tap[1] - centre[1], tap[2] - centre[2], 0};
                ASSERT_EQ(shadertest::PixelAt(*destination, x, y), expected) << x << "," << y;
            }
    }
}

namespace {

/// One table fetch of `unit` at each coordinate (held in unit 1 as texels).
std::vector<Pixel> LookUp(CKvCpuShaderMachine& machine,
                          CKvShaderValue (CKvShaderBuilder::*fetch)(int, const CKvShaderValue&),
                          const std::vector<Pixel>& coordinates) {
    std::vector<float> texels;
    for (const Pixel& c : coordinates) texels.insert(texels.end(), c.begin(), c.end());
    EXPECT_TRUE(
        machine.SetTexture(1, static_cast<std::uint32_t>(coordinates.size()), 1, 1, kRect, 4, texels.data(), false));
    const CKvShaderProgram program =
        shadertest::Build([&](CKvShaderBuilder& b) { b.SetResult((b.*fetch)(2, b.Texel(1, b.PixelCentre()))); });
    return shadertest::RunOverPixels(machine, program, std::vector<Pixel>(coordinates.size()));
}

}  // namespace

TEST(TextureFetch, OneDimensionalTablesInterpolateInsideTheirLastTexel) {
    CKvCpuShaderMachine machine;
    const float table[] = {0, 0, 0, 1, 10, 20, 30, 1, 20, 40, 60, 1, 40, 80, 120, 1};
    ASSERT_TRUE(machine.SetTexture(2, 4, 1, 1, k1D, 4, table, false));
    const std::vector<Pixel> got = LookUp(machine, &CKvShaderBuilder::Lookup1D,
                                          {{0, 0, 0, 0},
                                           {1.5f / 4, 0, 0, 0},
                                           {1, 0, 0, 0},
                                           {kNaN, 0, 0, 0},
                                           {kInf, 0, 0, 0},
                                           {-kInf, 0, 0, 0},
                                           {0.5f, 0, 0, 0}});
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0][0], 0.0f);
    EXPECT_EQ(got[1][0], 10.0f);  // the centre of texel 1
    // x = 1 stops at W - 1.01 = 2.99: 0.01 of texel 2 and 0.99 of texel 3.
    const float f = 2.99f - 2.0f;
    EXPECT_EQ(got[2][0], (40.0f - 20.0f) * f + 20.0f);
    EXPECT_EQ(got[2][0], got[4][0]);
    EXPECT_EQ(got[3], (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(got[5], (Pixel{0, 0, 0, 1}));
    EXPECT_EQ(got[6][1], 30.0f);  // position 1.5: halfway between 20 and 40
}

TEST(TextureFetch, RowTablesChooseTheRowAndNeverLeaveTheTable) {
    CKvCpuShaderMachine machine;
    // Three rows of two texels; the 2D pitch of two four-channel texels is 32 bytes, so the rows are contiguous.
    const float table[] = {1,  1,  1,  1,  2,   2,   2,   2,   10,  10,  10,  10,
                           20, 20, 20, 20, 100, 100, 100, 100, 200, 200, 200, 200};
    ASSERT_TRUE(machine.SetTexture(2, 2, 3, 1, k2D, 4, table, false));
    const std::vector<Pixel> got = LookUp(
        machine, &CKvShaderBuilder::LookupRow,
        {{0.25f, 1.5f / 3, 0, 0}, {0.75f, 2.5f / 3, 0, 0}, {0.5f, kNaN, 0, 0}, {0.5f, 5.0f, 0, 0}, {0.5f, -1, 0, 0}});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0][0], 10.0f);
    EXPECT_EQ(got[1][0], (200.0f - 100.0f) * (2.0f - 1.01f) + 100.0f);  // stops 0.01 before the last centre
    EXPECT_EQ(got[2][0], 1.5f);                                         // NaN reads row 0
    EXPECT_EQ(got[3][0], 150.0f);                                       // beyond the table: the last row
    EXPECT_EQ(got[4][0], 1.5f);
}

TEST(TextureFetch, ThreeDimensionalTablesInterpolateXThenYThenZ) {
    CKvCpuShaderMachine machine;
    std::vector<float> cube;
    const float corners[8] = {0.1f, 0.7f, 0.2f, 0.9f, 0.3f, 0.35f, 0.8f, 0.05f};  // x fastest, then y, then z
    for (float v : corners) cube.insert(cube.end(), {v, 1 - v, v * v, 1});
    ASSERT_TRUE(machine.SetTexture(2, 2, 2, 2, k3D, 4, cube.data(), false));
    const std::vector<Pixel> got = LookUp(machine, &CKvShaderBuilder::Lookup3D,
                                          {{0.5f, 0.5f, 0.5f, 0}, {kNaN, kInf, -kInf, 0}, {0.25f, 0.25f, 0.25f, 0}});
    ASSERT_EQ(got.size(), 3u);
    const auto lerp = [](float a, float b, float f) { return (b - a) * f + a; };
    const float a00 = lerp(corners[0], corners[1], 0.5f), a10 = lerp(corners[2], corners[3], 0.5f);
    const float a01 = lerp(corners[4], corners[5], 0.5f), a11 = lerp(corners[6], corners[7], 0.5f);
    EXPECT_EQ(got[0][0], lerp(lerp(a00, a10, 0.5f), lerp(a01, a11, 0.5f), 0.5f));
    EXPECT_NEAR(got[0][0], (0.1 + 0.7 + 0.2 + 0.9 + 0.3 + 0.35 + 0.8 + 0.05) / 8, 1e-7);
    // NaN fetches as 0, +inf clamps to the far side along y, -inf to the near side along z.
    EXPECT_NEAR(got[1][0], lerp(corners[0], corners[2], 1.0f - 0.01f), 1e-6);
    EXPECT_EQ(got[2][0], corners[0]);  // at or below the first texel centre: the corner itself
}

TEST(TextureFetch, ACubeLookupGivesTheSameChannelsWhateverPartOfItIsRead) {
    // Channels that nothing reads are left out of the lookup; the ones read must not change.
    CKvCpuShaderMachine machine;
    std::vector<float> cube;
    const float corners[8] = {0.1f, 0.7f, 0.2f, 0.9f, 0.3f, 0.35f, 0.8f, 0.05f};
    for (float v : corners) cube.insert(cube.end(), {v, 1 - v, v * v, 0.5f * v + 0.25f});
    ASSERT_TRUE(machine.SetTexture(2, 2, 2, 2, k3D, 4, cube.data(), false));
    const Pixel at = {0.3f, 0.6f, 0.45f, 0.125f};
    ASSERT_TRUE(machine.SetTexture(1, 1, 1, 1, kRect, 4, at.data(), false));
    const auto run = [&](const char* pattern, bool pictureAlpha) {
        const CKvShaderProgram program = shadertest::Build([&](CKvShaderBuilder& b) {
            const CKvShaderValue c = b.Texel(1, b.PixelCentre());
            const CKvShaderValue v = b.Lookup3D(2, c).Swizzle(pattern);
            b.SetResult(pictureAlpha ? v.With(3, c.w()) : v);
        });
        return shadertest::RunOverPixels(machine, program, std::vector<Pixel>(1)).at(0);
    };
    const Pixel whole = run("xyzw", false);
    const struct {
        const char* pattern;
        bool pictureAlpha;
        Pixel expected;
    } cases[] = {
        {"xyzw", true, {whole[0], whole[1], whole[2], at[3]}},
        {"yxxx", false, {whole[1], whole[0], whole[0], whole[0]}},
        {"zzzz", true, {whole[2], whole[2], whole[2], at[3]}},
        {"wxxx", false, {whole[3], whole[0], whole[0], whole[0]}},
    };
    for (const auto& [pattern, pictureAlpha, expected] : cases)
        EXPECT_EQ(run(pattern, pictureAlpha), expected) << pattern;
    EXPECT_NE(whole[3], at[3]);
}

TEST(TextureFetch, AnEffectThatSamplesAnUnboundUnitFailsTheRun) {
    CKvCpuShaderMachine machine;
    auto picture = shadertest::MakePicture(16, 4, PictureTexel);
    auto destination = shadertest::MakePicture(16, 4, [](std::uint32_t, std::uint32_t) { return Pixel{7, 7, 7, 7}; });
    const CKvShaderProgram program = shadertest::Build(
        [](CKvShaderBuilder& b) { b.SetResult(b.Add(b.Texel(0, b.PixelCentre()), b.Lookup3D(5, b.PixelCentre()))); });
    EXPECT_FALSE(machine.RunPrograms(destination.get(), picture.get(), &program, 1, nullptr, {}));
    EXPECT_NE(machine.LastError().Find("unit 5"), -1) << machine.LastError().GetText();
    EXPECT_EQ(shadertest::PixelAt(*destination, 3, 2), (Pixel{7, 7, 7, 7}));
    // Also where nothing reads what the fetch would give.
    const CKvShaderProgram unread = shadertest::Build([](CKvShaderBuilder& b) {
        (void)b.Lookup3D(5, b.PixelCentre());
        b.SetResult(b.Texel(0, b.PixelCentre()));
    });
    EXPECT_FALSE(machine.RunPrograms(destination.get(), picture.get(), &unread, 1, nullptr, {}));
    EXPECT_NE(machine.LastError().Find("unit 5"), -1) << machine.LastError().GetText();

    // A one-channel table where four channels are read is refused the same way.
    const float grey[4] = {0, 0.25f, 0.5f, 1};
    ASSERT_TRUE(machine.SetTexture(5, 2, 2, 1, k3D, 1, grey, false));
    EXPECT_FALSE(machine.RunPrograms(destination.get(), picture.get(), &program, 1, nullptr, {}));
}
