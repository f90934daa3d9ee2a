#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/CpuFeatures.h"
#include "raster/SpanKernels.h"

namespace {

// The formulas as the kernels' contract states them, written out pixel by pixel.
std::uint8_t Sat(std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
}

/// Premultiplied pixels (colour bytes not above alpha) with some fully clear and fully opaque ones.
std::vector<std::uint8_t> Pixels(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const int kind = random() % 6;
        const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : random() % 256;
        for (int b = 0; b < 3; ++b) bytes[4 * i + b] = static_cast<std::uint8_t>(random() % (a + 1));
        bytes[4 * i + 3] = static_cast<std::uint8_t>(a);
    }
    return bytes;
}

std::vector<EKernelForm> FormsHere() {
    std::vector<EKernelForm> forms{EKernelForm::Sse2};
    const CKvCpuFeatures& cpu = CKvCpuFeatures::Instance();
    if (cpu.IsDetected(int(ECpuFeature::SSSE3))) forms.push_back(EKernelForm::Ssse3);
    if (cpu.IsDetected(int(ECpuFeature::SSE41))) forms.push_back(EKernelForm::Sse41);
    return forms;
}

/// Runs `check` for every form, count 0 … 37 and byte offset 0 … 15 from a 16-byte boundary.
template <class Check>
void ForEveryLayout(Check check) {
    for (const EKernelForm form : FormsHere())
        for (std::size_t count = 0; count <= 37; ++count)
            for (std::size_t offset = 0; offset < 16; offset += (count % 3 == 0 ? 1 : 5)) check(form, count, offset);
}

/// A 16-byte aligned copy of `pixels` starting `offset` bytes past the boundary.
struct Placed {
    std::vector<std::uint8_t> storage;
    std::uint8_t* data;
    Placed(const std::vector<std::uint8_t>& pixels, std::size_t offset) : storage(pixels.size() + 32) {
        auto base = reinterpret_cast<std::uintptr_t>(storage.data());
        data = storage.data() + ((16 - base % 16) % 16) + offset;
        std::copy(pixels.begin(), pixels.end(), data);
    }
    [[nodiscard]] std::vector<std::uint8_t> Bytes(std::size_t n) const { return {data, data + n}; }
};

}  // namespace

TEST(SpanKernels, EveryFormEqualsTheFormulaForEveryCountAndAlignment) {
    std::mt19937 random(7);
    ForEveryLayout([&](EKernelForm form, std::size_t count, std::size_t offset) {
        const std::size_t n = 4 * count;
        const auto destination = Pixels(random, count);
        const auto source = Pixels(random, count);
        const std::uint32_t colours[] = {0x80102030u, 0xFF0A141Eu, 0x00FFFFFFu, 0x01010101u, 0xFE7F3F1Fu};
        for (const std::uint32_t colour : colours) {
            const std::uint32_t a = colour >> 24;
            std::vector<std::uint8_t> expected = destination;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t c = static_cast<std::uint8_t>(colour >> (8 * (i % 4)));
                if (a == 255) expected[i] = c;
                if (a != 0 && a != 255) expected[i] = Sat(c + ((destination[i] * (256 - a)) >> 8));
            }
            Placed span(destination, offset);
            kvspan::BlendColourIn(form, span.data, colour, count);
            EXPECT_EQ(span.Bytes(n), expected) << "colour span " << int(form) << " " << count << "+" << offset;
            // The same colour down a column of pixels 8 bytes apart, the bytes between untouched.
            std::vector<std::uint8_t> column(8 * count + 4, 0x5A), columnExpected = column;
            for (std::size_t i = 0; i < count; ++i)
                for (int b = 0; b < 4; ++b) {
                    const std::uint8_t c = static_cast<std::uint8_t>(colour >> (8 * b));
                    std::uint8_t& d = columnExpected[8 * i + b];
                    if (a != 0) d = a == 255 ? c : Sat(c + ((d * (256 - a)) >> 8));
                }
            kvspan::BlendColourColumnIn(form, column.data(), colour, count, 8);
            EXPECT_EQ(column, columnExpected) << "column " << int(form) << " " << count;
        }

        std::vector<std::uint8_t> over = destination, premultiplied = destination;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t sa = source[i | 3];
            over[i] = Sat(source[i] + ((destination[i] * (256 - sa)) >> 8));
            if (i % 4 != 3)
                premultiplied[i] = static_cast<std::uint8_t>((destination[i] * (destination[i | 3] + 1)) >> 8);
        }
        Placed a(destination, offset), b(destination, offset);
        kvspan::BlendPremultipliedIn(form, a.data, source.data(), count);
        EXPECT_EQ(a.Bytes(n), over) << "premultiplied over " << count << "+" << offset;
        kvspan::PremultiplyIn(form, b.data, count);
        EXPECT_EQ(b.Bytes(n), premultiplied) << "premultiply " << count << "+" << offset;

        for (const std::uint16_t alpha : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{97},
                                          std::uint16_t{255}, std::uint16_t{256}}) {
            std::vector<std::uint8_t> expected = destination;
            for (std::size_t i = 0; alpha >= 2 && i < n; ++i) {
                const std::uint32_t k = 256 - ((alpha * source[i | 3]) >> 8);
                expected[i] = Sat((alpha * source[i] + destination[i] * k) >> 8);
            }
            Placed c(destination, offset);
            kvspan::BlendWithAlphaIn(form, c.data, source.data(), count, alpha);
            EXPECT_EQ(c.Bytes(n), expected) << "alpha " << alpha << " " << count;
        }
    });
}

TEST(SpanKernels, GlyphRowsEqualTheFormulaForOddWidthsAndBothRowDirections) {
    std::mt19937 random(11);
    for (const EKernelForm form : FormsHere()) {
        for (std::int32_t width = 1; width <= 9; ++width) {
            for (const bool bottomUp : {false, true}) {
                const std::int32_t rows = 3, stride = width * 4 + 4;
                auto destination = Pixels(random, std::size_t(stride / 4 * rows));
                std::vector<std::uint8_t> coverage(std::size_t(width * rows));
                for (auto& v : coverage) v = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random() % 256);
                const std::uint32_t colour = 0xC0806040u;  // premultiplied
                auto expected = destination;
                for (std::int32_t row = 0; row < rows; ++row) {
                    const std::int32_t stored = bottomUp ? rows - 1 - row : row;
                    for (std::int32_t x = 0; x < width; ++x) {
                        std::uint8_t* d = expected.data() + stored * stride + 4 * x;
                        const std::uint32_t v = coverage[std::size_t(row * width + x)];
                        const std::uint32_t k = ((v + 1) * 0xC0) >> 8;
                        for (int b = 0; b < 3; ++b)
                            d[b] = Sat((((colour >> (8 * b)) & 0xFF) * (v + 1) + d[b] * (256 - k)) >> 8);
                        d[3] = Sat((k * (255 - d[3]) + 256 * d[3]) >> 8);
                    }
                }
                CKvGlyphBlock block{rows, colour, bottomUp ? -stride : stride, width};
                std::uint8_t* first = destination.data() + (bottomUp ? (rows - 1) * stride : 0);
                kvspan::BlendGlyphRowsIn(form, first, coverage.data(), width, block);
                EXPECT_EQ(destination, expected) << int(form) << " width " << width << " bottomUp " << bottomUp;
            }
        }
    }
}

TEST(SpanKernels, ContractExamples) {
    // A half-transparent colour over a clear pixel gives the colour itself, for every count.
    for (std::size_t count = 1; count <= 9; ++count) {
        std::vector<std::uint8_t> column(4 * count, 0);
        BlendColourColumn(column.data(), 0x801E140Au, count, 4);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ((std::vector<std::uint8_t>{column.begin() + 4 * i, column.begin() + 4 * i + 4}),
                      (std::vector<std::uint8_t>{10, 20, 30, 128}));
    }
    // Coverage 0 keeps the colour bytes: (c × 1 + d × 256) >> 8 = d.
    std::uint8_t pixel[4] = {9, 99, 199, 200};
    const std::uint8_t none = 0;
    BlendGlyphRows(pixel, &none, 1, {1, 0xFFFFFFFFu, 4, 1});
    EXPECT_EQ(pixel[0], 9);
    EXPECT_EQ(pixel[1], 99);
    EXPECT_EQ(pixel[2], 199);
}

TEST(SpanKernels, ChoiceFollowsTheEnabledFeatures) {
    CKvCpuFeatures cpu(CKvCpuFeatures::MachineProbe());
    if (!cpu.IsDetected(int(ECpuFeature::SSE41)) || !cpu.IsDetected(int(ECpuFeature::SSSE3)))
        GTEST_SKIP() << "this processor lacks SSSE3 or SSE4.1";
    const CKvSpanKernelChoice full = ChooseSpanKernels(cpu);
    EXPECT_EQ(full.blendColourSpan, EKernelForm::Sse41);
    EXPECT_EQ(full.blendGlyphRows, EKernelForm::Sse41);
    EXPECT_EQ(full.premultiplySpan, EKernelForm::Ssse3);
    EXPECT_EQ(full.blendPremultipliedSpan, EKernelForm::Ssse3);
    EXPECT_EQ(full.blendSpanWithAlpha, EKernelForm::Sse41);
    EXPECT_EQ(full.blendColourColumn, EKernelForm::Sse41);
    cpu.Disable(ECpuFeature::SSE41);
    EXPECT_EQ(ChooseSpanKernels(cpu).blendGlyphRows, EKernelForm::Ssse3);
    cpu.Disable(ECpuFeature::SSSE3);
    EXPECT_EQ(ChooseSpanKernels(cpu), CKvSpanKernelChoice{});  // every kernel on SSE2
}

TEST(SpanKernels, MulDivRoundsHalvesAwayFromZero) {
    const struct {
        std::int32_t a, b, c, expected;
    } cases[] = {{5, 1, 2, 3}, {-5, 1, 2, -3},           {5, -1, 2, -3}, {7, 1, 3, 2},
                 {8, 1, 3, 3}, {1 << 30, 4, 8, 1 << 29}, {3, 3, 0, -1}};
    for (const auto& [a, b, c, expected] : cases) EXPECT_EQ(MulDiv(a, b, c), expected) << a << "*" << b << "/" << c;
}
