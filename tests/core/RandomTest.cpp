#include "core/MwcRandom.h"
#include "core/SystemRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> LittleEndian(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

}  // namespace

// Expected outputs from a separate twenty-line script of the generator, its reference seeding and the 19
// discarded steps.
TEST(MwcRandom, MatchesTheReferenceSequence) {
    const struct {
        std::uint32_t seed;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {12345, LittleEndian({0x5e782b39, 0x17227a06, 0xa3f1a80f, 0x06336d5d})},
        {0, LittleEndian({0x562c640b, 0x959407e5})},
        {0xFFFFFFFF, LittleEndian({0xb1a15025, 0x95403d79})},
    };
    for (const auto& c : cases) {
        CKvMwcRandom random(c.seed);
        std::vector<std::uint8_t> out(c.bytes.size());
        ASSERT_TRUE(random.Fill(out.data(), static_cast<std::uint32_t>(out.size())));
        EXPECT_EQ(out, c.bytes) << c.seed;
    }
}

TEST(MwcRandom, EachFillStartsOnAFreshWord) {
    const auto words = LittleEndian({0x5e782b39, 0x17227a06, 0xa3f1a80f});
    CKvMwcRandom random(12345);
    std::uint8_t five[5], three[3];
    ASSERT_TRUE(random.Fill(five, 5));
    ASSERT_TRUE(random.Fill(three, 3));
    EXPECT_EQ(std::vector<std::uint8_t>(five, five + 5), std::vector<std::uint8_t>(words.begin(), words.begin() + 5));
    EXPECT_EQ(std::vector<std::uint8_t>(three, three + 3),
              std::vector<std::uint8_t>(words.begin() + 8, words.begin() + 11));

    CKvMwcRandom skipping(12345);
    ASSERT_TRUE(skipping.Fill(nullptr, 8));  // advances two words without writing
    const std::uint8_t* generated = skipping.Generate(4);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(generated, generated + 4),
              std::vector<std::uint8_t>(words.begin() + 8, words.end()));
}

TEST(SystemRandom, FillsWholeBuffersThatDiffer) {
    CKvSystemRandom random;
    ASSERT_TRUE(random.IsValid());
    std::array<std::uint8_t, 4096> a{}, b{};
    ASSERT_TRUE(random.Fill(a.data(), a.size()));
    ASSERT_TRUE(random.Fill(b.data(), b.size()));
    EXPECT_NE(a, b);
    // All 4096 bytes written: a zero run of 64 bytes at the end would have odds of 2^-512.
    EXPECT_NE(std::memcmp(a.data() + a.size() - 64, std::array<std::uint8_t, 64>{}.data(), 64), 0);
}
