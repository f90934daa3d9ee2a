#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlanarTestImage.h"
#include "imaging/PixelImport.h"
#include "imaging/PlanarImage.h"

namespace {

using S = EPlanarSample;
using M = EColourModel;
using K = EImportKind;

std::unique_ptr<CKvPlanarImage> Image(std::uint32_t width, std::uint32_t height, bool planar, S type, M model,
                                      std::uint32_t arrangement) {
    return MakePlanarImage(width, height, planar, type, model, arrangement, 0x5A);
}

CKvPixelImportSpec Spec(K kind, const std::uint8_t* data, std::uint32_t rowBytes) {
    CKvPixelImportSpec spec;
    spec.kind = kind;
    spec.data = data;
    spec.rowBytes = rowBytes;
    return spec;
}

std::vector<std::uint32_t> Samples(const CKvPlanarImage& image, std::uint32_t plane, std::uint32_t row,
                                   std::uint32_t count) {
    std::vector<std::uint32_t> out(count);
    const std::uint8_t* p = image.GetRow(plane, row);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, p + i * image.GetBytesPerSample(), image.GetBytesPerSample());
        out[i] = v;
    }
    return out;
}

TEST(PixelImport, SourceRowSizes) {
    const struct {
        K kind;
        std::uint32_t width, sampleBytes;
        std::uint64_t bytes;
    } cases[] = {{K::Rgb10Words, 1920, 2, 7680}, {K::Rgba10WordsA, 1920, 2, 10240}, {K::V210, 1920, 2, 5120},
                 {K::Packed12Msb, 5, 2, 9},      {K::Packed10Msb, 6, 2, 10},        {K::Grey10WordsA, 4, 2, 8},
                 {K::ThreeSamples, 5, 2, 30},    {K::Chroma422Pairs, 5, 1, 10},     {K::Packed12Words, 3, 2, 8}};
    for (const auto& c : cases) EXPECT_EQ(RowBytesForKind(c.kind, c.width, c.sampleBytes), c.bytes) << int(c.kind);
}

TEST(PixelImport, RefusesWhatDoesNotFitBeforeWritingAnything) {
    const std::uint8_t source[256] = {1, 2, 3};
    const std::uint8_t* rows[4] = {source, source, source, source};
    auto interleaved = Image(4, 4, false, S::UInt8, M::Rgba, 1);
    auto planar = Image(4, 4, true, S::UInt8, M::Rgb, 25);
    auto ycbcr = Image(4, 4, false, S::Bits10, M::Matrix444Alpha, 1);
    const struct {
        CKvPlanarImage* image;
        CKvPixelImportSpec spec;
    } cases[] = {
        {interleaved.get(), Spec(K::OneSample, source, 64)},
        {planar.get(), Spec(K::FourSamples, source, 64)},
        {ycbcr.get(), Spec(K::Rgb10Words, source, 64)},
        {interleaved.get(), Spec(static_cast<K>(40), source, 64)},
        {interleaved.get(), Spec(K::FourSamples, nullptr, 64)},
        {planar.get(),
         [&] {
             auto s = Spec(K::OneSample, source, 64);
             s.channelMask = 1024;  // no plane carries alpha
             return s;
         }()},
        {interleaved.get(),
         [&] {
             auto s = Spec(K::FourSamples, source, 64);
             s.firstRow = 4;
             return s;
         }()},
        {interleaved.get(),
         [&] {
             auto s = Spec(K::FourSamples, source, 64);
             s.rowPointers = rows;
             return s;
         }()},
        {planar.get(),
         [&] {
             auto s = Spec(K::OneSample, source, 64);
             s.lookupTable = reinterpret_cast<const std::uint16_t*>(source);  // 8-bit samples take no table
             return s;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.image->ImportPixels(c.spec)) << int(c.spec.kind);
        EXPECT_EQ(c.image->GetPlaneData(0)[0], 0x5A);
    }
    auto rgb = Image(4, 4, false, S::UInt8, M::Rgba, 1);
    EXPECT_TRUE(rgb->ImportPixels(Spec(K::Rgb10Words, source, 64)));
}

TEST(PixelImport, AlreadyInThePlaneIsLeftAlone) {
    auto image = Image(4, 3, false, S::UInt16, M::Rgba, 1);
    auto spec = Spec(K::FourSamples, image->GetPlaneData(0), image->GetLineStride());
    ASSERT_TRUE(image->ImportPixels(spec));
    EXPECT_EQ(image->GetPlaneData(0)[0], 0x5A);
}

TEST(PixelImport, DpxTenBitRgbInEveryTargetType) {
    // R 1023, G 512, B 0 in one big-endian word: bits 31-22, 21-12, 11-2.
    const std::uint8_t source[8] = {0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x0F, 0xFC};
    const struct {
        S type;
        std::uint32_t arrangement;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {S::Bits10, 1, {1023, 512, 0, 1023, 0, 0, 1023, 1023}},
        {S::UInt16, 1, {65535, 32800, 0, 65535, 0, 0, 65535, 65535}},
        {S::UInt8, 6, {0, 128, 255, 255, 255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        auto image = Image(2, 1, false, c.type, M::Rgba, c.arrangement);
        auto spec = Spec(K::Rgb10Words, source, 8);
        spec.swapBytes = true;
        ASSERT_TRUE(image->ImportPixels(spec));
        EXPECT_EQ(Samples(*image, 0, 0, 8), c.pixels) << int(c.type);
    }
    auto floats = Image(2, 1, false, S::Float, M::Rgba, 1);
    auto spec = Spec(K::Rgb10Words, source, 8);
    spec.swapBytes = true;
    ASSERT_TRUE(floats->ImportPixels(spec));
    float rgba[4];
    std::memcpy(rgba, floats->GetPlaneData(0), 16);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 512.0f / 1023);
    EXPECT_EQ(rgba[3], 1.0f);
}

TEST(PixelImport, PackedGreyLayouts) {
    const struct {
        K kind;
        S type;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> samples;
    } cases[] = {
        {K::Packed12Msb, S::Bits12, {0xAB, 0xC1, 0x23}, {0xABC, 0x123}},
        {K::Packed12Lsb, S::Bits12, {0xBC, 0x3A, 0x12}, {0xABC, 0x123}},
        {K::Packed12Words, S::Bits12, {0xBC, 0x3A, 0x12, 0x00}, {0xABC, 0x123}},
        {K::Packed12WordsSwapped, S::Bits12, {0x00, 0x12, 0x3A, 0xBC}, {0xABC, 0x123}},  // the word 0x00123ABC
        {K::Packed12MsbTo16, S::UInt16, {0xAB, 0xC1, 0x23}, {0xABCA, 0x1231}},
        {K::Packed10Msb, S::Bits10, {0xFF, 0xC0, 0x08, 0x00, 0x01}, {1023, 0, 512, 1}},
        {K::Packed10Lsb, S::Bits10, {0xFF, 0x03, 0x00, 0x60, 0x00}, {1023, 0, 512, 1}},
        {K::Grey10WordsA, S::Bits10, {0x04, 0x08, 0xC0, 0xFF}, {1023, 0, 513}},
        {K::Grey10WordsB, S::Bits10, {0x01, 0x02, 0xF0, 0x3F}, {1023, 0, 513}},
        {K::Words16, S::Bits12, {0x34, 0x12, 0xFF, 0x0F}, {0x234, 0xFFF}},
    };
    for (const auto& c : cases) {
        const auto count = static_cast<std::uint32_t>(c.samples.size());
        auto image = Image(count, 1, true, c.type, M::Grey, 33);
        std::vector<std::uint8_t> row(c.bytes);
        row.resize(64);
        auto spec = Spec(c.kind, row.data(), 64);
        if (c.kind == K::Words16) spec.sourceSampleType = S::Bits12;
        ASSERT_TRUE(image->ImportPixels(spec)) << int(c.kind);
        EXPECT_EQ(Samples(*image, 0, 0, count), c.samples) << int(c.kind);
    }
}

TEST(PixelImport, V210ExpandsTheChroma) {
    const std::uint32_t samples[12] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1, 2};
    const std::vector<std::uint32_t> expected = {
        200,  100, 300, 1023,  // pixel 0 carries its chroma
        400,  300, 500, 1023,  // pixel 1: the mean of pixels 0 and 2
        600,  500, 700, 1023, 800, 700, 351, 1023,
        1000, 900, 1,   1023, 2,   900, 1,   1023};  // the last pixel repeats its left neighbour
    // The same words stored least significant byte first (26) and most significant byte first (27).
    for (const K kind : {K::V210, K::V210Swapped}) {
        std::uint8_t row[64] = {};
        for (int w = 0; w < 4; ++w) {
            const std::uint32_t word = samples[3 * w] | (samples[3 * w + 1] << 10) | (samples[3 * w + 2] << 20);
            for (int b = 0; b < 4; ++b)
                row[4 * w + (kind == K::V210 ? b : 3 - b)] = static_cast<std::uint8_t>(word >> (8 * b));
        }
        auto image = Image(6, 1, false, S::Bits10, M::Matrix422Alpha, 1);
        ASSERT_TRUE(image->ImportPixels(Spec(kind, row, 64))) << int(kind);
        EXPECT_EQ(Samples(*image, 0, 0, 24), expected) << int(kind);
    }
}

TEST(PixelImport, SourceArrangementIsReordered) {
    const std::uint8_t bgr[6] = {10, 20, 30, 11, 21, 31};
    auto rgba = Image(2, 1, false, S::UInt8, M::Rgba, 1);
    auto spec = Spec(K::ThreeSamples, bgr, 6);
    spec.sourceSampleType = S::UInt8;
    spec.sourceArrangement = arrangement::kBgr;
    ASSERT_TRUE(rgba->ImportPixels(spec));
    EXPECT_EQ(Samples(*rgba, 0, 0, 8), (std::vector<std::uint32_t>{30, 20, 10, 255, 31, 21, 11, 255}));

    auto bgra = Image(2, 1, false, S::UInt16, M::Rgba, 6);
    spec.sourceArrangement = 0;  // RGB
    ASSERT_TRUE(bgra->ImportPixels(spec));
    EXPECT_EQ(Samples(*bgra, 0, 0, 4), (std::vector<std::uint32_t>{30 * 257, 20 * 257, 10 * 257, 65535}));
}

TEST(PixelImport, HalfHeightChromaFillsEvenRowsAndClearsOddOnes) {
    auto image = Image(4, 4, true, S::UInt8, M::Matrix420, 25);
    const std::uint8_t chroma[2][2] = {{10, 20}, {30, 40}};
    auto spec = Spec(K::ChromaPlaneHalfSize, &chroma[0][0], 2);
    spec.channelMask = channelmask::kChromaRed;
    ASSERT_TRUE(image->ImportPixels(spec));
    EXPECT_EQ(Samples(*image, 2, 0, 4), (std::vector<std::uint32_t>{10, 15, 20, 20}));
    EXPECT_EQ(Samples(*image, 2, 1, 4), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Samples(*image, 2, 2, 4), (std::vector<std::uint32_t>{30, 35, 40, 40}));
    EXPECT_EQ(image->GetPlaneData(0)[0], 0x5A);
}

TEST(PixelImport, RowsTablesScalesAndByteOrder) {
    // Two rows given by pointer, 16-bit big endian, through a table that halves, into rows 1 and 2 only.
    std::vector<std::uint16_t> table(65536);
    for (std::uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint16_t>(i / 2);
    const std::uint8_t first[4] = {0x10, 0x00, 0xFF, 0xFE}, second[4] = {0x00, 0x02, 0x00, 0x04};
    const std::uint8_t* rows[4] = {nullptr, first, second, nullptr};
    auto image = Image(2, 4, true, S::UInt16, M::Grey, 33);
    CKvPixelImportSpec spec;
    spec.kind = K::OneSample;
    spec.rowPointers = rows;
    spec.swapBytes = true;
    spec.lookupTable = table.data();
    spec.tableSampleType = S::UInt16;
    spec.firstRow = 1;
    spec.lastRow = 2;
    ASSERT_TRUE(image->ImportPixels(spec));
    EXPECT_EQ(Samples(*image, 0, 1, 2), (std::vector<std::uint32_t>{0x0800, 0x7FFF}));
    EXPECT_EQ(Samples(*image, 0, 2, 2), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(Samples(*image, 0, 0, 1), (std::vector<std::uint32_t>{0x5A5A}));

    // Raw mosaic gains: even rows by (0.5, 1), odd rows by (1, 0.25); all rows with lastRow's default.
    const std::uint8_t mosaic[2][2] = {{200, 200}, {200, 200}};
    auto raw = Image(2, 2, true, S::Float, M::Grey, 33);
    auto gains = Spec(K::OneSample, &mosaic[0][0], 2);
    gains.sourceSampleType = S::UInt8;
    gains.scaleMode = 2;
    gains.scales = {0.5f, 1.0f, 1.0f, 0.25f};
    ASSERT_TRUE(raw->ImportPixels(gains));
    float values[2];
    std::memcpy(values, raw->GetRow(0, 1), 8);
    EXPECT_FLOAT_EQ(values[0], 200.0f / 255);
    EXPECT_FLOAT_EQ(values[1], 50.0f / 255);
    std::memcpy(values, raw->GetRow(0, 0), 8);
    EXPECT_FLOAT_EQ(values[0], 100.0f / 255);
}

// Every kind, given a source of non-zero bytes and an image it accepts, writes the target plane.
TEST(PixelImport, EveryKindWritesItsPlane) {
    struct Target {
        bool planar;
        S type;
        M model;
        std::uint32_t arrangement, mask;
    };
    const Target rgba{false, S::UInt16, M::Rgba, 1, 0}, grey{true, S::UInt16, M::Grey, 33, 0};
    const Target ycc444{false, S::UInt16, M::Matrix444Alpha, 1, 0}, ycc422{false, S::UInt16, M::Matrix422Alpha, 1, 0};
    const Target targets[38] = {rgba,
                                {true, S::UInt16, M::Rgb, 25, 2},
                                rgba,
                                rgba,
                                ycc422,
                                {false, S::Float, M::HlsAlpha, 1, 0},
                                {true, S::UInt8, M::Matrix422, 25, 128},
                                {false, S::UInt8, M::Matrix420Alpha, 1, 256},
                                grey,
                                grey,
                                grey,
                                grey,
                                grey,
                                grey,
                                {true, S::UInt16, M::GreyAlpha, 31, 1024},
                                grey,
                                grey,
                                grey,
                                rgba,
                                rgba,
                                ycc444,
                                ycc444,
                                ycc422,
                                ycc422,
                                ycc422,
                                ycc422,
                                ycc422,
                                ycc422,
                                ycc422,
                                ycc444,
                                rgba,
                                rgba,
                                rgba,
                                grey,
                                grey,
                                grey,
                                grey,
                                ycc422};
    std::vector<std::uint8_t> source(4096);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(37 * i + 11) | 0x11;
    for (int kind = 0; kind < 38; ++kind) {
        const Target& t = targets[kind];
        auto image = Image(12, 3, t.planar, t.type, t.model, t.arrangement);
        const std::vector<std::uint8_t> before(image->GetPlaneData(0), image->GetPlaneData(0) + image->GetPlaneBytes());
        std::uint32_t plane = 0;
        for (std::uint32_t p = 0; p < image->GetPlaneCount(); ++p) {
            if (image->GetPlaneMask(p) & t.mask) plane = p;
        }
        auto spec = Spec(static_cast<K>(kind), source.data(), 256);
        spec.channelMask = t.mask;
        if (kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 4) spec.sourceSampleType = S::UInt8;
        ASSERT_TRUE(image->ImportPixels(spec)) << "kind " << kind;
        const std::uint8_t* after = image->GetPlaneData(plane);
        const std::uint8_t* old = plane == 0 ? before.data() : nullptr;
        std::uint64_t changed = 0;
        for (std::uint64_t i = 0; i < image->GetPlaneBytes(); ++i) changed += after[i] != (old ? old[i] : 0x5A);
        EXPECT_GE(changed, 12u) << "kind " << kind;
    }
}

// Random kinds, sizes, byte orders and targets, each source exactly as long as its rows: the sanitizer build
// catches any read past a source row or write past a plane.
TEST(PixelImport, RandomImportsStayInsideTheirRows) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    const S types[] = {S::UInt8, S::Float, S::Half, S::UInt16, S::Bits12, S::Bits10};
    const M interleavedModels[] = {M::Rgba, M::Matrix444Alpha, M::Matrix422Alpha, M::Matrix420Alpha, M::HlsAlpha};
    const M planarModels[] = {M::Grey, M::GreyAlpha, M::Rgb, M::Matrix422, M::Matrix420};
    int imported = 0;
    for (int round = 0; round < 3000; ++round) {
        const bool planar = next(2) == 0;
        const M model = planar ? planarModels[next(5)] : interleavedModels[next(5)];
        const std::uint32_t arrangement = planar ? (model == M::GreyAlpha             ? 31
                                                    : ChannelCountOfModel(model) == 3 ? 25
                                                                                      : 33)
                                                 : 1 + next(24);
        const std::uint32_t width = 1 + next(40), height = 1 + next(4);
        auto image = Image(width, height, planar, types[next(6)], model, arrangement);
        CKvPixelImportSpec spec;
        spec.kind = static_cast<K>(next(38));
        spec.sourceSampleType = next(3) == 0 ? types[next(6)] : S::None;
        spec.swapBytes = next(2) == 0;
        spec.sourceArrangement = next(3) == 0 ? 1 + next(30) : 0;
        spec.channelMask = planar || next(4) == 0 ? 1u << next(11) : 0;
        const S sourceType = spec.sourceSampleType == S::None ? image->GetSampleType() : spec.sourceSampleType;
        std::uint64_t rowBytes = RowBytesForKind(spec.kind, width, BytesPerSample(sourceType));
        if (spec.kind == K::ImageLayout) rowBytes = static_cast<std::uint64_t>(width) * image->GetBytesPerPixel();
        if (spec.kind == K::Words16 || spec.kind == K::FourSamples || spec.kind == K::ThreeSamples) {
            rowBytes = static_cast<std::uint64_t>(width) * 4 * 4;  // the widest source sample
        }
        std::vector<std::uint8_t> source(rowBytes * height);
        for (auto& byte : source) byte = static_cast<std::uint8_t>(next(256));
        spec.data = source.data();
        spec.rowBytes = static_cast<std::uint32_t>(rowBytes);
        imported += image->ImportPixels(spec) ? 1 : 0;
    }
    EXPECT_GT(imported, 200);  // enough of the draws are accepted to reach the row loops
}

}  // namespace
