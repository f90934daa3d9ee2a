#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "FormatTestSupport.h"
#include "core/SharedBuffer.h"
#include "core/settings/Property.h"
#include "formats/AreaKernels.h"
#include "formats/DpxFormat.h"
#include "formats/ImageFileIO.h"
#include "formats/StillImport.h"
#include "imaging/ImageResampler.h"
#include "imaging/RenderQuality.h"

using namespace formattest;

namespace {

CKvScaleSpec Fit(double width, double height) {
    CKvScaleSpec size;
    size.SetWidth(width, false);
    size.SetHeight(height, false);
    size.SetFit(true);
    return size;
}

// What a shrunk read replaces: the whole picture imported at 8 bits, then the cache's area-average resample.
std::unique_ptr<CKvImageBuffer> ResampledWhole(const CKvStillImage& picture, std::uint32_t width,
                                               std::uint32_t height) {
    std::unique_ptr<CKvImageBuffer> whole = ImportStill(picture, EDepthKind::Bits8);
    CKvPixelFormat format = whole->GetFormat();
    format.SetBufferSize(0);
    format.AlignStride(width);
    auto out = CKvImageBuffer::Create(width, height, format);
    EXPECT_TRUE(CKvImageResampler::Resample(nullptr, *whole, *out));
    return out;
}

int LargestDifference(const CKvImageBuffer& a, const CKvImageBuffer& b) {
    int largest = 0;
    for (std::uint32_t y = 0; y < a.GetHeight(); ++y) {
        for (std::uint32_t x = 0; x < a.GetWidth(); ++x) {
            std::uint8_t p[4], q[4];
            a.GetPixelRgba8(x, y, p[0], p[1], p[2], p[3]);
            b.GetPixelRgba8(x, y, q[0], q[1], q[2], q[3]);
            for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(p[c] - q[c]));
        }
    }
    return largest;
}

}  // namespace

// Noise is the hardest picture for a filter: a wrong weight or a lost line shows at once. The shrunk read must
// give what the resample of the whole picture gives, within the rounding of its 8-bit steps.
TEST(DpxReducedRead, GivesTheAreaAverageOfTheWholePictureForEveryLayout) {
    const struct {
        std::uint32_t bits, channels;
        const char* packing;
        const char* order;
        std::uint32_t width, height;
        double fitWidth, fitHeight;
    } cases[] = {
        {10, 3, "A", "BigEndian", 203, 97, 40, 30},      // ratios 5.1 and 3.2: shares split at every edge
        {10, 3, "B", "LittleEndian", 256, 128, 64, 64},  // exact ratio 4, bound by the width
        {8, 3, "A", "BigEndian", 99, 61, 33, 30},        // ratio 3 across, 2.03 down
        {12, 4, "A", "BigEndian", 120, 80, 20, 20},      // RGBA: the alpha is averaged too
        {16, 3, "A", "LittleEndian", 77, 200, 30, 60},   // tall picture
        {10, 1, "A", "BigEndian", 150, 90, 50, 50},      // grey
    };
    for (const auto& c : cases) {
        const CKvStillImage pattern = MakePattern(c.width, c.height, c.channels, c.bits, c.width);
        const std::vector<std::uint8_t> bytes = formattest::Encode(
            CKvDpxFormat(), pattern,
            OptionStore{{"BitDepth", std::to_string(c.bits)}, {"Packing", c.packing}, {"ByteOrder", c.order}});
        const CKvScaleSpec size = Fit(c.fitWidth, c.fitHeight);
        std::uint32_t width = 0, height = 0;
        size.Apply(c.width, c.height, width, height);

        const auto shrunk = CKvDpxFormat().ReadReduced(bytes, CKvString("a.dpx"), EDepthKind::Bits8, size);
        ASSERT_NE(shrunk, nullptr) << c.bits << " bits, " << c.channels << " channels";
        EXPECT_EQ(shrunk->GetWidth(), width);
        EXPECT_EQ(shrunk->GetHeight(), height);
        EXPECT_EQ(shrunk->Attributes().fullWidth, c.width);
        EXPECT_EQ(shrunk->Attributes().fullHeight, c.height);
        const auto whole = CKvDpxFormat().Read(bytes, CKvString("a.dpx"));
        EXPECT_LE(LargestDifference(*shrunk, *ResampledWhole(*whole, width, height)), 1)
            << c.bits << " bits, " << c.channels << " channels, " << c.width << " x " << c.height;
    }
}

// Through the registry a sized request shrinks as it reads, and the frame still tells of the file: its size,
// depth and header as the whole read gives them. A request that keeps more than half, or a layout the shrunk
// read does not take, reads the whole picture.
TEST(DpxReducedRead, KeepsTheFilesPropertiesAndLeavesOtherRequestsWhole) {
    const CKvStillImage pattern = MakePattern(64, 40, 3, 10, 7);
    const std::vector<std::uint8_t> plain =
        formattest::Encode(CKvDpxFormat(), pattern, OptionStore{{"TimeCode", "10:00:00:01"}});
    const CKvRef<CKvSharedBuffer> file = MakeRef<CKvSharedBuffer>(plain.size());
    ASSERT_TRUE(file->WriteAll(plain.data(), plain.size()));
    CKvRenderQuality small(1, EDepthKind::Bits8, CKvString(), false);
    small.GetSize() = Fit(16, 16);
    const CKvString path("/shots/a.dpx");
    const auto shrunk = CKvImageFileIO::Instance().Read(*file, path, small, false);
    const auto whole = CKvImageFileIO::Instance().Read(*file, path, CKvRenderQuality(), false);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk->GetWidth(), 16u);
    EXPECT_EQ(shrunk->GetHeight(), 10u);
    const auto listed = [](const CKvImageBuffer& buffer) {
        std::string text;
        buffer.GetMetadata().ForEach([&](const CKvProperty& property) {
            text += property.GetName().Str() + "=" + property.GetString().Str() + "\n";
        });
        return text;
    };
    EXPECT_EQ(listed(*shrunk), listed(*whole));
    EXPECT_NE(listed(*shrunk).find("Src.Width=64"), std::string::npos);

    EXPECT_EQ(CKvDpxFormat().ReadReduced(plain, path, EDepthKind::Bits8, Fit(40, 40)), nullptr);
    const std::vector<std::uint8_t> mirrored =
        formattest::Encode(CKvDpxFormat(), pattern, OptionStore{{"Orientation", "1"}});
    EXPECT_EQ(CKvDpxFormat().ReadReduced(mirrored, path, EDepthKind::Bits8, Fit(16, 16)), nullptr);
}

// Every form of the line kernel gives the sums of the plain arithmetic, bit for bit, through its vector body and
// its tail.
TEST(DpxReducedRead, EveryFormOfTheLineKernelGivesThePlainSums) {
    std::vector<std::uint16_t> samples;
    std::vector<float> expected;
    for (std::uint32_t i = 0; i < 37; ++i) {
        samples.push_back(static_cast<std::uint16_t>(i * 2654435761u >> 16));
        expected.push_back(0.25f * static_cast<float>(i) + 7.0f * static_cast<float>(samples.back()));
    }
    const auto run = [&](AccumulateKernel kernel) {
        std::vector<float> sums;
        for (std::uint32_t i = 0; i < samples.size(); ++i) sums.push_back(0.25f * static_cast<float>(i));
        kernel(samples.data(), 7.0f, sums.data(), sums.size());
        return sums;
    };
    EXPECT_EQ(run(AccumulateWeightedBase), expected);
    EXPECT_EQ(run(AccumulateWeighted), expected);
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: only the plain form runs";
    EXPECT_EQ(run(AccumulateWeightedAvx2), expected);
}

// The dynamic quality's levels ask for a half, a quarter or an eighth of the picture: read through the registry,
// each pixel is the mean of its block of the file's samples at the depth asked, the 16-bit one included, and the
// frame carries the file's size as its full size.
TEST(DpxReducedRead, LevelsGiveTheMeanOfEachBlockAtTheDepthAsked) {
    const struct {
        std::uint32_t channels, bits;
        const char* order;
        const char* packing;
        std::uint32_t level;
        EDepthKind depth;
    } cases[] = {{3, 10, "BigEndian", "A", 1, EDepthKind::Bits8},
                 {4, 12, "LittleEndian", "B", 2, EDepthKind::Max16f},
                 {3, 16, "BigEndian", "A", 1, EDepthKind::Max16f},
                 {3, 8, "LittleEndian", "A", 3, EDepthKind::Default},
                 {4, 10, "BigEndian", "B", 1, EDepthKind::Bits8}};
    const CKvString path("/shots/a.dpx");
    for (const auto& c : cases) {
        const std::uint32_t shrink = 1u << c.level, width = 16, height = 8;
        const CKvStillImage pattern = MakePattern(width, height, c.channels, c.bits, 5);
        const std::vector<std::uint8_t> bytes = formattest::Encode(
            CKvDpxFormat(), pattern,
            OptionStore{{"BitDepth", std::to_string(c.bits)}, {"ByteOrder", c.order}, {"Packing", c.packing}});
        const CKvRef<CKvSharedBuffer> file = MakeRef<CKvSharedBuffer>(bytes.size());
        ASSERT_TRUE(file->WriteAll(bytes.data(), bytes.size()));
        CKvRenderQuality quality(c.level, c.depth, CKvString(), false);
        quality.ApplyLevelScale();
        const auto reduced = CKvImageFileIO::Instance().Read(*file, path, quality, false);
        const auto picture = CKvDpxFormat().Read(bytes, path);
        const auto whole = ImportStill(*picture, EDepthKind::Float32);
        const auto imported = ImportStill(*picture, c.depth);
        const std::string what =
            std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits, 1:" + std::to_string(shrink);
        ASSERT_NE(reduced, nullptr) << what;
        ASSERT_NE(whole, nullptr) << what;
        ASSERT_EQ(reduced->GetWidth(), width / shrink) << what;
        ASSERT_EQ(reduced->GetHeight(), height / shrink) << what;
        EXPECT_EQ(reduced->Attributes().fullWidth, width) << what;
        EXPECT_EQ(reduced->Attributes().fullHeight, height) << what;
        const bool eightBit = c.depth != EDepthKind::Max16f;
        // The buffer that the whole read gives at that depth.
        ASSERT_EQ(reduced->GetFormat().GetPrecision(), eightBit ? EPixelPrecision::Bits8 : EPixelPrecision::Int16)
            << what;
        ASSERT_EQ(reduced->GetFormat().GetPrecision(), imported->GetFormat().GetPrecision()) << what;
        ASSERT_EQ(reduced->GetFormat().BytesPerPixel(), imported->GetFormat().BytesPerPixel()) << what;
        const std::uint32_t channels = reduced->GetFormat().BytesPerPixel() / (eightBit ? 1 : 2);
        const double scale = eightBit ? 255.0 : 65535.0;
        // The whole picture's values averaged over the block: the nearest code, give or take the widening of deep
        // samples to 16 bits.
        const double allowed = eightBit ? 0.51 : 1.0;
        for (std::uint32_t y = 0; y < height / shrink; ++y)
            for (std::uint32_t x = 0; x < width / shrink; ++x) {
                double mean[4] = {0, 0, 0, 0};
                for (std::uint32_t dy = 0; dy < shrink; ++dy)
                    for (std::uint32_t dx = 0; dx < shrink; ++dx) {
                        float rgba[4];
                        whole->ReadPixelRgbaF(x * shrink + dx, y * shrink + dy, rgba);
                        for (int i = 0; i < 4; ++i) mean[i] += rgba[i] / (shrink * shrink);
                    }
                const std::uint8_t* pixel = reduced->GetRows()[y] + x * reduced->GetFormat().BytesPerPixel();
                for (std::uint32_t i = 0; i < channels; ++i) {
                    const double ours = eightBit ? pixel[i] : reinterpret_cast<const std::uint16_t*>(pixel)[i];
                    EXPECT_NEAR(ours, mean[i] * scale, allowed) << what << ", pixel " << x << "," << y << ":" << i;
                }
            }
    }
}
