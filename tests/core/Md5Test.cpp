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
