// The scopes' row kernels, each form the processor can run: half codes against hand-worked binary16 codes, half
// values against the exact conversion, and the wheel's cells against hand-worked positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/CpuFeatures.h"
#include "imaging/HalfFloat.h"
#include "playback/display/ScopeKernels.h"

namespace {

struct Forms {
    const char* name;
    KvHalfCodesKernel halfCodes;
    KvPlaceOnWheelKernel placeOnWheel;
};

std::vector<Forms> RunnableForms() {
    std::vector<Forms> forms{{"base", KvHalfCodesBase, KvPlaceOnWheelBase}, {"chosen", KvHalfCodes, KvPlaceOnWheel}};
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.IsEnabled(ECpuFeature::AVX2) && features.IsEnabled(ECpuFeature::AVX))
        forms.push_back({"avx2", KvHalfCodesAvx2, KvPlaceOnWheelAvx2});
    if (features.IsEnabled(ECpuFeature::AVX2) && features.IsEnabled(ECpuFeature::AVX) &&
        features.IsEnabled(ECpuFeature::F16C))
        forms.push_back({"f16c", KvHalfCodesF16c, KvPlaceOnWheelAvx2});
#endif
    return forms;
}

TEST(ScopeKernels, HalfCodesRoundNormalsHalfUpAndLeaveTheRestToTheExactConversion) {
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::uint16_t code;
    } cases[] = {
        {0.0f, 0x0000},           {-0.0f, 0x0000},    {1.0f, 0x3C00},     {-2.0f, 0xC000},
        {1.00048828125f, 0x3C01},  // halfway between two halves: up, where round-to-even stays at 0x3C00
        {0x1p-14f, 0x0400},       {0x1p-24f, 0x0001}, {0x1p-15f, 0x0200}, {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},       {65520.0f, 0x7C00}, {infinity, 0x7C00}, {-infinity, 0xFC00},
    };
    for (const Forms& form : RunnableForms()) {
        for (const auto& [value, code] : cases) {
            // Among 37 ordinary values, so that the vector body and its tail both meet the case.
            for (const std::size_t at : {std::size_t(0), std::size_t(17), std::size_t(36)}) {
                std::vector<float> in(37, 0.5f);
                in[at] = value;
                std::vector<std::uint16_t> out(in.size());
                form.halfCodes(in.data(), out.data(), in.size());
                EXPECT_EQ(out[at], code) << form.name << " " << value << " at " << at;
                EXPECT_EQ(out[at == 0 ? 1 : 0], 0x3800) << form.name;
            }
        }
        float nan = std::numeric_limits<float>::quiet_NaN();
        std::uint16_t code = 0;
        form.halfCodes(&nan, &code, 1);
        EXPECT_TRUE((code & 0x7C00) == 0x7C00 && (code & 0x03FF) != 0) << form.name << " " << code;
    }
}

TEST(ScopeKernels, HalfCodesOfEveryFormAreThoseOfTheExactConversion) {
    // A sweep through every exponent and sign, with mantissas at and beside the halfway points of the halves'
    // last place.
    std::vector<float> in;
    for (std::uint32_t sign = 0; sign < 2; ++sign)
        for (std::uint32_t exponent = 0; exponent < 256; ++exponent)
            for (const std::uint32_t mantissa : {0u, 1u, 0xFFFu, 0x1000u, 0x1001u, 0x3000u, 0x2345u, 0x7FEFFFu,
                                                 0x7FF000u, 0x7FF001u, 0x7FFFFFu, 0x400000u}) {
                const std::uint32_t bits = sign << 31 | exponent << 23 | mantissa;
                float value;
                std::memcpy(&value, &bits, 4);
                in.push_back(value);
            }
    // Each alone among ordinary values, in the vector body or the tail of a run of 21, so that no other value
    // sends the run to the exact conversion.
    for (const Forms& form : RunnableForms()) {
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < in.size(); ++k) {
            std::vector<float> run(21, 0.75f);
            const std::size_t at = k % run.size();
            run[at] = in[k];
            std::vector<std::uint16_t> out(run.size());
            form.halfCodes(run.data(), out.data(), run.size());
            const float value = in[k];
            const std::uint16_t expected = value == 0.0f ? 0 : HalfFromFloat(value);
            const bool same =
                value != value ? (out[at] & 0x7C00) == 0x7C00 && (out[at] & 0x03FF) != 0 : out[at] == expected;
            if ((!same || out[at == 0 ? 1 : 0] != 0x3A00) && wrong++ < 5)
                ADD_FAILURE() << form.name << " " << value << " gave " << out[at];
        }
        EXPECT_EQ(wrong, 0u) << form.name;
    }
}

TEST(ScopeKernels, HalfValuesAreEveryCodesHalfWithZerosInfinitiesAndNanAsPlusZero) {
    std::vector<const char*> names{"base", "chosen"};
    std::vector<KvHalfValuesKernel> forms{KvHalfValuesBase, KvHalfValues};
#if defined(__x86_64__)
    const CKvCpuFeatures& features = CKvCpuFeatures::Instance();
    if (features.IsEnabled(ECpuFeature::AVX2) && features.IsEnabled(ECpuFeature::F16C)) {
        names.push_back("f16c");
        forms.push_back(KvHalfValuesF16c);
    }
#endif
    // Every code in every channel, the channels a code apart; five pixels more than a multiple of eight leave a
    // tail.
    constexpr std::size_t kPixels = 65536 + 5;
    std::vector<std::uint16_t> samples(3 * kPixels);
    for (std::size_t i = 0; i < kPixels; ++i)
        for (std::size_t c = 0; c < 3; ++c) samples[3 * i + c] = static_cast<std::uint16_t>(i + c);
    const auto expected = [](std::uint16_t code) {
        const bool plusZero = (code & 0x7C00) == 0x7C00 || (code & 0x7FFF) == 0;
        const float value = plusZero ? 0.0f : HalfToFloat(code);
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    };
    for (std::size_t f = 0; f < forms.size(); ++f) {
        std::vector<float> values(3 * kPixels, -1.0f);
        forms[f](samples.data(), kPixels, values.data(), values.data() + kPixels, values.data() + 2 * kPixels);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kPixels; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                std::uint32_t bits;
                std::memcpy(&bits, &values[c * kPixels + i], 4);
                if (bits != expected(samples[3 * i + c]) && wrong++ < 5)
                    ADD_FAILURE() << names[f] << " code " << samples[3 * i + c] << " channel " << c;
            }
        EXPECT_EQ(wrong, 0u) << names[f];
    }
}

TEST(ScopeKernels, BlocksLandOnTheCellOfTheirSaturationAlongTheTable) {
    // Constant tables, so that every hue points one way: the cell depends only on the saturation.
    const struct {
        float size, cosine, sine;
        float r, g, b;
        std::uint32_t column, row;
    } cases[] = {
        // 2 + 1 * 1 * 0.5 = 2.5 rounds to even; 2 + 1.5 = 3.5 rounds to 4 and is held to the last cell, 3.
        {4, 0.5f, -1.5f, 1.0f, 0.0f, 0.0f, 2, 3},
        // A grey sits at the centre.
        {4, 0.5f, -1.5f, 0.3f, 0.3f, 0.3f, 2, 2},
        // Lightness 0.5, saturation 0.5: 128 + 127 * 0.5 * 0.5 = 159.75, 128 - 127 * 0.5 * 0.25 = 112.125.
        {256, 0.5f, 0.25f, 0.75f, 0.25f, 0.25f, 160, 112},
        // Light: saturation (0.9 - 0.5) / (2 - 1.4) = 2/3, so 128 - 127 * 2/3 = 43.33.
        {256, -1.0f, 0.0f, 0.9f, 0.5f, 0.6f, 43, 128},
        // Values above 1 are held to 1: saturation 0.5 / (2 - 1.5) = 1, so 128 - 127 = 1.
        {256, -1.0f, 0.0f, 1.5f, 0.5f, 0.9f, 1, 128},
    };
    for (const Forms& form : RunnableForms()) {
        for (const auto& c : cases) {
            std::vector<float> turn(2 * 65536, c.cosine);
            for (std::size_t step = 0; step < 65536; ++step) turn[2 * step + 1] = c.sine;
            const SKvWheel wheel{c.size / 2, c.size / 2 - 1, c.size - 1, 1.0f, turn.data()};
            // 300 blocks: one whole chunk of the kernel and a tail.
            constexpr std::size_t kCount = 300;
            std::vector<float> sums(3 * kCount);
            for (std::size_t i = 0; i < kCount; ++i) {
                sums[i] = c.r;
                sums[kCount + i] = c.g;
                sums[2 * kCount + i] = c.b;
            }
            std::vector<std::uint32_t> cells(kCount);
            form.placeOnWheel(wheel, sums.data(), kCount, cells.data());
            for (const std::size_t i : {std::size_t(0), std::size_t(255), std::size_t(299)})
                EXPECT_EQ(cells[i], c.row * std::uint32_t(c.size) + c.column)
                    << form.name << " " << c.r << "," << c.g << "," << c.b << " " << i;
        }
    }
}

// A block placed on its own, the hue and saturation of HSL in floats as the scope defines them: the hue's
// sector first, its quotient wrapped by a turn and taken to the nearest step of the table.
std::uint32_t PlaceOneBlock(const SKvWheel& wheel, float sumR, float sumG, float sumB) {
    const auto unit = [&](float sum) { return std::min(std::max(sum / wheel.blockArea, 0.0f), 1.0f); };
    const float r = unit(sumR), g = unit(sumG), b = unit(sumB);
    const float high = std::max({r, g, b}), low = std::min({r, g, b}), d = high - low;
    float hue = 0.0f, saturation = 0.0f;
    if (d >= 1e-10f) {
        if (high == r)
            hue = (g - b) / (6.0f * d);
        else if (high == g)
            hue = (b - r) / (6.0f * d) + 1.0f / 3.0f;
        else
            hue = (r - g) / (6.0f * d) + 2.0f / 3.0f;
        if (hue < 0.0f) hue += 1.0f;
        saturation = d / (high + low <= 1.0f ? high + low : 2.0f - high - low);
    }
    const auto step = static_cast<std::uint32_t>(static_cast<std::int32_t>(hue * 65536.0f + 0.5f) & 0xFFFF);
    const float length = wheel.radius * saturation;
    const float column = std::clamp(std::nearbyint(wheel.centre + length * wheel.turn[2 * step]), 0.0f, wheel.last);
    const float row = std::clamp(std::nearbyint(wheel.centre - length * wheel.turn[2 * step + 1]), 0.0f, wheel.last);
    return static_cast<std::uint32_t>(row) * (static_cast<std::uint32_t>(wheel.last) + 1) +
           static_cast<std::uint32_t>(column);
}

TEST(ScopeKernels, EveryFormPlacesEachBlockWhereItWouldFallOnItsOwn) {
    // The real turn, red up; sums of one and of four half values, from below 0 to above 1, with channels that
    // tie (the sector is the first channel at the top), greys, and values a step apart.
    std::vector<float> turn(2 * 65536);
    for (std::size_t step = 0; step < 65536; ++step) {
        const double angle = 4.0 * std::acos(0.0) * double(step) / 65536.0 + std::acos(0.0);
        turn[2 * step] = static_cast<float>(std::cos(angle));
        turn[2 * step + 1] = static_cast<float>(std::sin(angle));
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    std::uniform_int_distribution<int> shape(0, 5);
    const auto half = [](float v) { return HalfToFloat(HalfFromFloat(v)); };
    for (const float area : {1.0f, 4.0f}) {
        const SKvWheel wheel{128.0f, 127.0f, 255.0f, area, turn.data()};
        constexpr std::size_t kCount = 20000 + 3;  // whole chunks and a tail
        std::vector<float> sums(3 * kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (float k = 0; k < area; ++k) {
                const float x = half(value(random)), y = half(value(random)), z = half(value(random));
                switch (shape(random)) {
                    case 0:
                        r += x, g += x, b += z;
                        break;  // red and green tie
                    case 1:
                        r += z, g += x, b += x;
                        break;  // green and blue tie
                    case 2:
                        r += x, g += x, b += x;
                        break;  // grey
                    case 3:
                        r += x, g += half(x + 0x1p-10f), b += y;
                        break;  // a step apart
                    default:
                        r += x, g += y, b += z;
                        break;
                }
            }
            sums[i] = r, sums[kCount + i] = g, sums[2 * kCount + i] = b;
        }
        for (const Forms& form : RunnableForms()) {
            std::vector<std::uint32_t> cells(kCount);
            form.placeOnWheel(wheel, sums.data(), kCount, cells.data());
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < kCount; ++i)
                if (cells[i] != PlaceOneBlock(wheel, sums[i], sums[kCount + i], sums[2 * kCount + i]) && wrong++ < 5)
                    ADD_FAILURE() << form.name << " area " << area << " block " << i << ": " << sums[i] << ", "
                                  << sums[kCount + i] << ", " << sums[2 * kCount + i];
            EXPECT_EQ(wrong, 0u) << form.name << " area " << area;
        }
    }
}

}  // namespace
