#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "formats/DpxLineKernels.h"
#include "formats/SamplePacking.h"
#include "formats/StillImport.h"

namespace {

struct Kernels {
    const char* name;
    DpxImportKernel import;
    DpxExportKernel exporter;
};

// The plain form, the best one, and AVX2 where the processor has it.
std::vector<Kernels> EveryForm() {
    std::vector<Kernels> forms{{"baseline", ImportDpxWords10Base, ExportDpxWords10Base},
                               {"chosen", ImportDpxWords10, ExportDpxWords10}};
    if (__builtin_cpu_supports("avx2")) forms.push_back({"AVX2", ImportDpxWords10Avx2, ExportDpxWords10Avx2});
    return forms;
}

const bool kNativeBig = std::endian::native == std::endian::big;

}  // namespace

// Every 10-bit code in each channel, on a line of odd width, in both byte orders: the floats are those of
// unpacking the words into 16-bit samples and taking each through the import's table.
TEST(DpxLineKernels, ImportGivesWhatUnpackingAndTheTableGive) {
    constexpr std::size_t kWidth = 1027;
    std::vector<std::uint16_t> samples(3 * kWidth);
    for (std::size_t x = 0; x < kWidth; ++x) {
        samples[3 * x] = static_cast<std::uint16_t>(x % 1024);
        samples[3 * x + 1] = static_cast<std::uint16_t>((x * 7 + 3) % 1024);
        samples[3 * x + 2] = static_cast<std::uint16_t>(1023 - x % 1024);
    }
    const std::vector<float> table = kvimport::FloatTable(10);
    EXPECT_EQ(table[1023], 1.0f);
    EXPECT_EQ(table[512], 32800.0f / 65535.0f);  // 512 widened: 0x8000 | 0x20
    for (const bool bigEndian : {true, false}) {
        std::vector<std::uint8_t> words(4 * kWidth);
        kvpacking::PackLine(ESamplePacking::Filled10A, 10, bigEndian, samples.data(), words.data(), samples.size());
        std::vector<std::uint16_t> unpacked(samples.size());
        kvpacking::UnpackLine(ESamplePacking::Filled10A, 10, bigEndian, words.data(), unpacked.data(), unpacked.size());
        ASSERT_EQ(unpacked, samples);
        std::vector<float> expected(4 * kWidth);
        kvimport::ImportRow(unpacked.data(), expected.data(), kWidth, 3, table.data(), std::uint16_t{1023}, 1.0f);
        for (const Kernels& form : EveryForm()) {
            std::vector<float> rgba(4 * kWidth, -1.0f);
            form.import(words.data(), rgba.data(), kWidth, bigEndian != kNativeBig);
            EXPECT_EQ(std::memcmp(rgba.data(), expected.data(), rgba.size() * sizeof(float)), 0)
                << form.name << (bigEndian ? ", big-endian" : ", little-endian");
        }
    }
}

// Every 16-bit value in each channel, on lines of odd width, in both byte orders: the words are those of rescaling
// the colour to 10 bits and packing it, and the alpha is left out.
TEST(DpxLineKernels, ExportGivesWhatRescalingAndPackingGive) {
    constexpr std::size_t kWidth = 65537;
    std::vector<std::uint16_t> rgba(4 * kWidth);
    std::vector<std::uint16_t> colour(3 * kWidth);
    for (std::size_t x = 0; x < kWidth; ++x) {
        const std::uint16_t values[4] = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(65535 - x % 65536),
                                         static_cast<std::uint16_t>(x * 37), static_cast<std::uint16_t>(x * 11)};
        for (int c = 0; c < 4; ++c) rgba[4 * x + c] = values[c];
        for (int c = 0; c < 3; ++c) colour[3 * x + c] = values[c];
    }
    kvpacking::Rescale(colour.data(), colour.size(), 16, 10);
    // Rounded to nearest: 32768 × 1023 / 65535 is 511.508.
    EXPECT_EQ(colour[3 * 32768], 512);
    EXPECT_EQ(colour[3 * 65535], 1023);
    for (const bool bigEndian : {true, false}) {
        std::vector<std::uint8_t> expected(4 * kWidth);
        kvpacking::PackLine(ESamplePacking::Filled10A, 10, bigEndian, colour.data(), expected.data(), colour.size());
        for (const Kernels& form : EveryForm()) {
            std::vector<std::uint8_t> words(4 * kWidth, 0xAB);
            form.exporter(rgba.data(), words.data(), kWidth, bigEndian != kNativeBig);
            EXPECT_EQ(words, expected) << form.name << (bigEndian ? ", big-endian" : ", little-endian");
        }
    }
}
