#include "LutFileTestSupport.h"

#include <gtest/gtest.h>

using namespace luttest;

namespace {

void ExpectSampleCube(const CKvLut& lut, std::uint32_t n) {
    ASSERT_TRUE(lut.Is3D());
    ASSERT_EQ(lut.GetSize(), n);
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                const float* e = lut.GetEntry(r + n * (g + n * b));
                const auto expected = Sample(r, g, b, n);
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(e[c], expected[c], 1e-6) << r << g << b;
                ASSERT_EQ(e[3], 1.0f);
            }
}

}  // namespace

TEST(LutBinary, ReadsCubesAndTablesWithTheirDomains) {
    CKvLut cube;
    ASSERT_TRUE(Read(cube, BinaryLut("KLX2", 5, 3)).ok);
    ExpectSampleCube(cube, 5);
    EXPECT_EQ(cube.GetDomainMin(), (std::array<float, 4>{0, -0.5f, 0, 1}));
    EXPECT_EQ(cube.GetDomainMax(), (std::array<float, 4>{1, 1.5f, 2, 1}));

    CKvLut table;
    ASSERT_TRUE(Read(table, BinaryLut("KLX2", 300, 1)).ok);  // 300 is too many for a cube, not for a table
    EXPECT_FALSE(table.Is3D());
    EXPECT_NEAR(table.GetEntry(299)[1], 1.0f, 1e-6);

    CKvLut plain;
    ASSERT_TRUE(Read(plain, BinaryLut("KVTX", 4, 3)).ok);
    EXPECT_EQ(plain.GetDomainMin()[1], 0.0f);  // KVTX carries no domain
    EXPECT_EQ(plain.GetDomainMax()[2], 1.0f);
    EXPECT_NEAR(plain.GetEntry(63)[2], Sample(3, 3, 3, 4)[2], 1e-6);

    CKvLut unsampled;  // binary forms are never resampled
    ASSERT_TRUE(Read(unsampled, BinaryLut("KLX3", 17, 3), Options(ELutKind::Any, true)).ok);
    EXPECT_EQ(unsampled.GetSize(), 17u);
}

TEST(LutBinary, DeciphersKlx3BodiesWithTheSharedKey) {
    std::string file = BinaryLut("KLX3", 4, 3, 1);
    const std::string plain = file;
    CKvAes cipher = MakeEncipheredFileCipher(ECipherDirection::Encrypt);
    auto* body = reinterpret_cast<std::uint8_t*>(file.data()) + 40;
    ASSERT_TRUE(cipher.ProcessCbc(body, nullptr, body, file.size() - 40));
    ASSERT_NE(file, plain);
    CKvLut lut;
    ASSERT_TRUE(Read(lut, file).ok);
    ExpectSampleCube(lut, 4);

    // Another site's seed reads other numbers.
    SKvLutReadOptions otherSeed;
    otherSeed.keySeed = kDefaultEncipheredFileKeySeed + 1;
    CKvLut wrong;
    ASSERT_TRUE(Read(wrong, file, otherSeed).ok);
    EXPECT_NE(wrong.GetEntry(1)[0], lut.GetEntry(1)[0]);
}

TEST(LutBinary, RefusesBadHeadersAndShortBodies) {
    std::string shortBody = BinaryLut("KLX2", 5, 3);
    shortBody.pop_back();
    std::string fiveFloats = BinaryLut("KLX2", 5, 3).substr(0, 20);  // longer than 16, shorter than the header
    std::string oddBlocks = BinaryLut("KLX3", 5, 3, 1);              // 125 entries: not whole cipher blocks
    const struct {
        const char* what;
        std::string bytes;
        ELutKind kind;
    } cases[] = {
        {"KLX2 enciphered", BinaryLut("KLX2", 4, 3, 1), ELutKind::Any},
        {"cube of 300", BinaryLut("KLX2", 300, 3, 0, 10), ELutKind::Any},
        {"table of 70000", BinaryLut("KVTX", 70000, 1), ELutKind::Any},
        {"2 dimensions", BinaryLut("KLX2", 4, 2), ELutKind::Any},
        {"size 0", BinaryLut("KLX2", 0, 3), ELutKind::Any},
        {"size 1", BinaryLut("KLX2", 1, 1), ELutKind::Any},
        {"one byte short", shortBody, ELutKind::Any},
        {"header cut", fiveFloats, ELutKind::Any},
        {"odd cipher blocks", oddBlocks, ELutKind::Any},
        {"cube for a 1D user", BinaryLut("KLX2", 4, 3), ELutKind::OneD},
        {"table for a cube user", BinaryLut("KLX2", 4, 1), ELutKind::Cube},
    };
    for (const auto& [what, bytes, kind] : cases) {
        CKvLut lut;
        const Result result = Read(lut, bytes, Options(kind));
        EXPECT_FALSE(result.ok) << what;
        EXPECT_NE(result.error.find("test.lut"), std::string::npos) << what << ": " << result.error;
    }
}

TEST(LutBinary, SixteenBytesAreNotABinaryFile) {
    // Exactly a header's 16 bytes: the binary test needs more, so the text readers see it and find nothing.
    CKvLut lut;
    const Result result = Read(lut, BinaryLut("KVTX", 4, 3).substr(0, 16));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("neither a LUT nor a lookup table"), std::string::npos) << result.error;
}

TEST(Lut3Lut, ReadsBothByteOrdersBlueFastest) {
    auto word = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return (r * 60) << 20 | (g * 61) << 10 | b * 62;
    };
    for (bool big : {true, false}) {
        CKvLut lut;
        ASSERT_TRUE(Read(lut, ThreeLut(big, 4, word)).ok) << big;
        ASSERT_EQ(lut.GetSize(), 17u);
        for (auto [r, g, b] : {std::array<std::uint32_t, 3>{1, 2, 3}, {16, 0, 5}, {0, 16, 16}}) {
            const float* e = lut.GetEntry(r, g, b);
            EXPECT_FLOAT_EQ(e[0], float(r * 60) / 1023.0f) << big;
            EXPECT_FLOAT_EQ(e[1], float(g * 61) / 1023.0f) << big;
            EXPECT_FLOAT_EQ(e[2], float(b * 62) / 1023.0f) << big;
        }
    }
}

TEST(Lut3Lut, WordsAboveTenBitsOfRed) {
    CKvLut lut;
    ASSERT_TRUE(Read(lut, ThreeLut(true, 1, [](auto r, auto, auto) { return r ? 0xFFFFFFFFu : 0x3FFFFFFFu; })).ok);
    EXPECT_FLOAT_EQ(lut.GetEntry(0, 1, 1)[0], 1.0f);
    EXPECT_FLOAT_EQ(lut.GetEntry(0, 1, 1)[2], 1.0f);
    EXPECT_FLOAT_EQ(lut.GetEntry(1, 0, 0)[0], 4095.0f / 1023.0f);
}

TEST(Lut3Lut, RefusesAndUpsamples) {
    auto zero = [](auto, auto, auto) { return 0u; };
    std::string noMarker = ThreeLut(true, 4, zero);
    PutU32(noMarker, 660, 0, true);
    std::string wrapped = ThreeLut(false, 4, zero);
    PutU32(wrapped, 4, 0xFFFFFFF0u);  // with the body's length this wraps past 2^32
    std::string cut = ThreeLut(false, 4, zero);
    cut.resize(cut.size() - 1);
    for (const std::string* bytes : {&noMarker, &wrapped, &cut}) {
        CKvLut lut;
        EXPECT_FALSE(Read(lut, *bytes).ok);
    }
    CKvLut oneD;
    EXPECT_FALSE(Read(oneD, ThreeLut(true, 4, zero), Options(ELutKind::OneD)).ok);

    CKvLut upsampled;
    ASSERT_TRUE(Read(upsampled, ThreeLut(true, 4, [](auto r, auto, auto) { return r * 64 << 20; }),
                     Options(ELutKind::Cube, true))
                    .ok);
    EXPECT_EQ(upsampled.GetSize(), 32u);
    float rgb[3] = {0.5f, 0.2f, 0.7f};
    upsampled.Lookup(rgb);
    EXPECT_NEAR(rgb[0], 0.5f * 1024 / 1023, 1e-4);  // red rises linearly, so resampling keeps it
}

namespace {

std::string LookDocument(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<look>\n  <LUT>\n" + children + "  </LUT>\n</look>\n";
}

std::string HexData(std::uint32_t n, bool lowerCase) {
    std::string hex;
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    for (std::uint32_t i = 0; i < n * n * n; ++i) {
        for (float v : Sample(i % n, i / n % n, i / (n * n), n)) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int byte = 0; byte < 4; ++byte) {
                hex += digits[(bits >> (8 * byte + 4)) & 15];
                hex += digits[(bits >> (8 * byte)) & 15];
            }
        }
        if (i % 4 == 3) hex += "\n      ";
    }
    return hex;
}

}  // namespace

TEST(LutLook, ReadsTheLutSection) {
    CKvLut lut;
    const Result result = Read(lut, LookDocument("    <size>\"3\"</size>\n    <domainmin>\"0.1\"</domainmin>\n"
                                                 "    <domainmax>\"1,2,3\"</domainmax>\n    <data>\"" +
                                                 HexData(3, false) + "\"</data>\n"));
    ASSERT_TRUE(result.ok) << result.error;
    ExpectSampleCube(lut, 3);
    EXPECT_FLOAT_EQ(lut.GetDomainMin()[0], 0.1f);
    EXPECT_FLOAT_EQ(lut.GetDomainMax()[2], 3.0f);
}

TEST(LutLook, RefusesDamagedSections) {
    const std::string size = "    <size>\"3\"</size>\n";
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"another child first", "<?xml version=\"1.0\"?>\n<look>\n  <name>\"x\"</name>\n  <LUT>\n" + size +
                                    "    <data>\"" + HexData(3, false) + "\"</data>\n  </LUT>\n</look>\n"},
        {"lower-case digits", LookDocument(size + "    <data>\"" + HexData(3, true) + "\"</data>\n")},
        {"short data", LookDocument(size + "    <data>\"" + HexData(2, false) + "\"</data>\n")},
        {"data before size", LookDocument("    <data>\"00\"</data>\n" + size)},
        {"size 1", LookDocument("    <size>\"1\"</size>\n    <data>\"" + HexData(1, false) + "\"</data>\n")},
        {"malformed", LookDocument(size + "    <data>\"00\"</dat>\n")},
        {"cut off", LookDocument(size).substr(0, 70)},
    };
    for (const auto& [what, document] : cases) {
        CKvLut lut;
        const Result result = Read(lut, document);
        EXPECT_FALSE(result.ok) << what;
        EXPECT_FALSE(result.error.empty()) << what;
    }
}
