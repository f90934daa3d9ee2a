#include "core/Md5.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// This digest runs the MD5 block function but finishes without the 0x80 marker and the bit length: the last
// block is only zero-filled. So its digests differ from RFC 1321's, and expected values come from a separate
// Python model of that finish. Feeding the RFC's padding by hand must give the published MD5 digests, which
// checks the block function itself.
namespace {

CKvString DigestOf(const std::vector<std::uint8_t>& bytes) {
    CKvMd5 md5;
    md5.Reset();
    md5.Update(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return md5.GetDigestText();
}

std::vector<std::uint8_t> Sample(int length) {
    std::vector<std::uint8_t> bytes(length);
    for (int i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

}  // namespace

TEST(Md5, BlockFunctionGivesPublishedDigestsWithHandMadePadding) {
    std::vector<std::uint8_t> empty(64, 0), abc(64, 0);
    empty[0] = 0x80;
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c', abc[3] = 0x80, abc[56] = 24;  // length in bits, little-endian
    EXPECT_EQ(DigestOf(empty), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(DigestOf(abc), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Md5, LengthsAroundABlockBoundary) {
    // rfc: python3 hashlib.md5 of the sample, fed here with RFC 1321's padding added by hand; ours: the same
    // Python model of the zero-filled finish as above.
    const struct {
        int length;
        const char* rfc;
        const char* ours;
    } cases[] = {
        {55, "52C0E574E1198DE5FE3F8F11440DCB1B", "83F3F0F6CA51BB4085CF0C12D8D14963"},
        {56, "46C9907FC908EE68B1E7B8E71286A518", "FD16679B9CE81DD0ADB28DD52B13224A"},
        {63, "A62F6D59E837867693F042F5B8F5A236", "736E4D0A00CDEB2FEDFFF9A057DFF68C"},
        {64, "7160B8FB5E9E4023D549C3971FBAEEAD", "E678B993C264CFF5C1B03716C3CCB651"},
        {65, "70BD662E7AEFBDA85A0F7244167B7897", "D4EF3B7AB418A156B0D9690B15E0A6F1"},
    };
    for (const auto& [length, rfc, ours] : cases) {
        std::vector<std::uint8_t> padded = Sample(length);
        padded.push_back(0x80);
        while (padded.size() % 64 != 56) padded.push_back(0);
        for (int i = 0; i < 8; ++i) padded.push_back(static_cast<std::uint8_t>((std::uint64_t{8} * length) >> (8 * i)));
        EXPECT_EQ(DigestOf(padded), rfc) << length;
        EXPECT_EQ(DigestOf(Sample(length)), ours) << length;
    }
}

TEST(Md5, FinishesByZeroFillingTheLastBlock) {
    EXPECT_EQ(DigestOf({}), "0123456789ABCDEFFEDCBA9876543210");
    EXPECT_EQ(DigestOf({'a', 'b', 'c'}), "8D79D3EF90251767C77913A4BC7BA7E3");
    EXPECT_EQ(DigestOf({'a', 'b', 'c', 0}), "8D79D3EF90251767C77913A4BC7BA7E3");
    EXPECT_EQ(DigestOf(Sample(200)), "1C9DFFF25C988BAE8740FAA7E618808A");
}

TEST(Md5, PiecesBytesAndWordsGiveTheSameDigest) {
    const auto bytes = Sample(200);
    CKvMd5 pieces;
    pieces.Reset();
    std::uint32_t offset = 0;
    for (std::uint32_t piece : {1u, 63u, 64u, 72u}) {
        pieces.Update(bytes.data() + offset, piece);
        offset += piece;
    }
    EXPECT_EQ(pieces.GetDigestText(), "1C9DFFF25C988BAE8740FAA7E618808A");

    const auto block = Sample(64);
    CKvMd5 single, words;
    single.Reset();
    words.Reset();
    for (std::uint8_t b : block) single.UpdateByte(b);
    for (int i = 0; i < 64; i += 4)
        words.UpdateUInt32(block[i] | block[i + 1] << 8 | block[i + 2] << 16 | std::uint32_t{block[i + 3]} << 24);
    EXPECT_EQ(single.GetDigestText(), DigestOf(block));
    EXPECT_EQ(words.GetDigestText(), DigestOf(block));

    // A word that straddles a block boundary goes in byte by byte.
    CKvMd5 straddling;
    straddling.Reset();
    straddling.Update(bytes.data(), 62);
    straddling.UpdateUInt32(bytes[62] | bytes[63] << 8 | bytes[64] << 16 | std::uint32_t{bytes[65]} << 24);
    straddling.Update(bytes.data() + 66, 134);
    EXPECT_EQ(straddling.GetDigestText(), "1C9DFFF25C988BAE8740FAA7E618808A");
}

TEST(Md5, DigestCanBeReadAgainAndContinuesFromAZeroFilledBlock) {
    CKvMd5 md5;
    md5.Reset();
    md5.Update("abc", 3);
    EXPECT_EQ(md5.GetDigestText(), "8D79D3EF90251767C77913A4BC7BA7E3");
    EXPECT_EQ(md5.GetDigestText(), "8D79D3EF90251767C77913A4BC7BA7E3");
    md5.Update("xyz", 3);
    std::vector<std::uint8_t> same(67, 0);
    same[0] = 'a', same[1] = 'b', same[2] = 'c', same[64] = 'x', same[65] = 'y', same[66] = 'z';
    EXPECT_EQ(md5.GetDigestText(), DigestOf(same));
}
