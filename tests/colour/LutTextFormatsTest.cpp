#include "LutFileTestSupport.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

using namespace luttest;

namespace {

std::string Triples(std::uint32_t count, const std::function<std::array<float, 3>(std::uint32_t)>& entry) {
    std::string text;
    char line[96];
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = entry(i);
        std::snprintf(line, sizeof line, " %.8f %.8f %.8f\n", e[0], e[1], e[2]);
        text += line;
    }
    return text;
}

// A Truelight file: an input LUT of `lutLength` entries x -> curve(x), written in cube entries (0 to width - 1),
// and an identity cube `width` wide.
std::string Truelight(std::uint32_t width, std::uint32_t lutLength, float (*curve)(float)) {
    std::string text = "# Truelight Cube v2.1\n# iDims 3\n# oDims 3\n# width " + std::to_string(width) + " " +
                       std::to_string(width) + " " + std::to_string(width) + "\n# lutLength " +
                       std::to_string(lutLength) + "\n#\n# InputLUT\n";
    text += Triples(lutLength, [&](std::uint32_t j) {
        const float v = curve(float(j) / float(lutLength - 1)) * float(width - 1);
        return std::array<float, 3>{v, v, v};
    });
    text += "#\n# Cube\n";
    text += Triples(width * width * width, [&](std::uint32_t i) {
        const float s = 1.0f / float(width - 1);
        return std::array<float, 3>{float(i % width) * s, float(i / width % width) * s, float(i / (width * width)) * s};
    });
    return text + "# end\n";
}

// What OpenColorIO's checker makes of `rgb` through the LUT file at `path`.
std::array<float, 3> CheckLut(const std::string& path, const std::array<float, 3>& rgb) {
    char command[512];
    std::snprintf(command, sizeof command, "ociochecklut '%s' %.6f %.6f %.6f", path.c_str(), rgb[0], rgb[1], rgb[2]);
    std::istringstream out(Shell(command));
    std::array<float, 3> result{-1, -1, -1};
    out >> result[0] >> result[1] >> result[2];
    return result;
}

float Square(float x) {
    return x * x;
}
float Same(float x) {
    return x;
}

}  // namespace

TEST(LutCubeText, ReadsEntriesRedFastest) {
    CKvLut lut;
    const Result result = Read(lut, CubeText(5));
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(lut.GetSize(), 5u);
    for (auto [r, g, b] : {std::array<std::uint32_t, 3>{1, 2, 3}, {4, 0, 0}, {0, 4, 1}}) {
        const auto expected = Sample(r, g, b, 5);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(lut.GetEntry(r, g, b)[c], expected[c], 1e-6);
    }
}

TEST(LutCubeText, DomainsAndOneDTables) {
    CKvLut domain;
    ASSERT_TRUE(Read(domain, "DOMAIN_MIN 0 -1 0.5\nDOMAIN_MAX 2 1 0.75\nLUT_1D_SIZE 2\n0 0 0\n1 2 3\n").ok);
    EXPECT_FALSE(domain.Is3D());
    EXPECT_EQ(domain.GetDomainMin(), (std::array<float, 4>{0, -1, 0.5f, 1}));
    float rgb[3] = {1, 0, 0.625f};
    domain.Lookup(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.5f);  // each column its own curve, over its own domain
    EXPECT_FLOAT_EQ(rgb[1], 1.0f);
    EXPECT_FLOAT_EQ(rgb[2], 1.5f);

    // The input range is the domain of all three channels, never a size.
    CKvLut range;
    const std::string cube = CubeText(2);
    const std::string entries = cube.substr(cube.find("LUT_3D_SIZE 2\n") + 14);
    const Result result = Read(range, "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 2\n" + entries);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(range.GetSize(), 2u);
    EXPECT_EQ(range.GetDomainMax()[1], 2.0f);
}

TEST(LutCubeText, OneDTablesReadAsOtherProgramsDo) {
    // Three curves over domains of their own.
    std::string text = "LUT_1D_SIZE 5\nDOMAIN_MIN -0.5 0 0\nDOMAIN_MAX 1.5 1 2\n";
    text += Triples(5, [](std::uint32_t i) {
        const float x = float(i) / 4;
        return std::array<float, 3>{x * x, 1 - x, 0.2f + x * 0.5f * x};
    });
    TempFolder folder;
    folder.WriteFile("curves.cube", text);
    CKvLut lut;
    const Result result = Read(lut, text);
    ASSERT_TRUE(result.ok) << result.error;
    for (const auto& input : {std::array{0.1f, 0.5f, 0.9f}, {-0.3f, 0.8f, 1.7f}, {1.2f, 0.05f, 0.3f}}) {
        const std::array<float, 3> expected = CheckLut(folder.File("curves.cube"), input);
        float rgb[3] = {input[0], input[1], input[2]};
        lut.Apply(rgb);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expected[c], 1e-5) << input[0] << " " << c;
    }
}

TEST(LutCubeText, RefusesWhatBreaksTheFormat) {
    std::string missingLine = CubeText(33);
    missingLine.erase(missingLine.rfind('\n', missingLine.size() - 2) + 1);
    const struct {
        const char* what;
        std::string text;
        ELutKind kind;
    } cases[] = {
        {"a line short", missingLine, ELutKind::Any},
        {"a two-number domain line", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0\n0 0 0\n", ELutKind::Any},
        {"a domain word", "DOMAIN_LOW 0 0 0\nLUT_3D_SIZE 2\n", ELutKind::Any},
        {"a cube for a 1D user", "LUT_3D_SIZE 2\n", ELutKind::OneD},
        {"a table for a cube user", "LUT_1D_SIZE 2\n", ELutKind::Cube},
        {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", ELutKind::Any},
        {"size 0", "LUT_1D_SIZE 0\n", ELutKind::Any},
        {"a cube of 257", "LUT_3D_SIZE 257\n", ELutKind::Any},
    };
    for (const auto& [what, text, kind] : cases) {
        CKvLut lut;
        const Result result = Read(lut, text, Options(kind));
        EXPECT_FALSE(result.ok) << what;
        EXPECT_FALSE(result.error.empty()) << what;
    }
}

TEST(LutText, AByteOrderMarkBeforeTheFirstLineIsNotPartOfIt) {
    // An editor that saves UTF-8 may put a mark before the title or the Truelight header.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {{"cube text", CubeText(3)}, {"Truelight", Truelight(3, 16, Square)}};
    for (const auto& [what, text] : cases) {
        CKvLut plain, marked;
        ASSERT_TRUE(Read(plain, text).ok) << what;
        const Result result = Read(marked, "\xEF\xBB\xBF" + text);
        ASSERT_TRUE(result.ok) << what << ": " << result.error;
        ASSERT_EQ(marked.GetSize(), plain.GetSize()) << what;
        EXPECT_EQ(marked.GetEntry(1, 2, 0)[0], plain.GetEntry(1, 2, 0)[0]) << what;
        EXPECT_EQ(marked.GetEntry(2, 0, 1)[2], plain.GetEntry(2, 0, 1)[2]) << what;
        EXPECT_EQ(marked.GetNext() != nullptr, plain.GetNext() != nullptr) << what;  // the Truelight input curve
    }
}

TEST(LutTruelight, IdentityInputLutIsDropped) {
    CKvLut lut;
    const Result result = Read(lut, Truelight(4, 16, Same));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(lut.GetNext(), nullptr);
    EXPECT_EQ(lut.GetDomainMin()[0], 0.0f);
    EXPECT_EQ(lut.GetDomainMax()[0], 1.0f);
}

TEST(LutTruelight, InputLutAddressesTheCubeAsItEndsUp) {
    const struct {
        std::uint32_t width;
        bool upsample;
        std::uint32_t size;  // of the cube as loaded
    } cases[] = {{32, false, 32}, {17, true, 32}, {17, false, 17}};
    for (const auto& [width, upsample, size] : cases) {
        CKvLut lut;
        const Result result = Read(lut, Truelight(width, 64, Square), Options(ELutKind::Any, upsample));
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(lut.GetSize(), size);
        ASSERT_NE(lut.GetNext(), nullptr);
        const float n = float(size);
        EXPECT_FLOAT_EQ(lut.GetDomainMin()[0], 0.5f / n) << width;
        EXPECT_FLOAT_EQ(lut.GetDomainMax()[0], 1 - 0.5f / n) << width;
        // The pre-LUT holds texel centres: 0 and 1 land on the centres of the first and last entries.
        EXPECT_FLOAT_EQ(lut.GetNext()->GetEntry(0)[0], 0.5f / n) << width;
        EXPECT_FLOAT_EQ(lut.GetNext()->GetEntry(63)[0], 1 - 0.5f / n) << width;
        // Through both tables the identity cube gives the input curve.
        for (float x : {0.0f, 0.3f, 0.8f, 1.0f}) {
            float rgb[3] = {x, x, x};
            lut.Apply(rgb);
            EXPECT_NEAR(rgb[1], x * x, 2e-3) << width << " " << upsample << " " << x;
        }
    }
}

TEST(LutTruelight, ReadsAsOtherProgramsDo) {
    // An input LUT in cube entries that bends the input, over a cube that is no identity: what OpenColorIO makes
    // of the same file.
    constexpr std::uint32_t kWidth = 5, kLength = 9;
    std::string text = "# Truelight Cube v2.0\n# lutLength 9\n# iDims 3\n# oDims 3\n# width 5 5 5\n\n# InputLUT\n";
    text += Triples(kLength, [](std::uint32_t j) {
        const float x = float(j) / (kLength - 1);
        return std::array<float, 3>{x * x * (kWidth - 1), x * (kWidth - 1), std::sqrt(x) * (kWidth - 1)};
    });
    text += "\n# Cube\n";
    text += Triples(kWidth * kWidth * kWidth, [](std::uint32_t i) {
        return Sample(i % kWidth, i / kWidth % kWidth, i / (kWidth * kWidth), kWidth);
    });
    text += "\n# end\n";
    TempFolder folder;
    folder.WriteFile("look.cub", text);
    CKvLut lut;
    const Result result = Read(lut, text);
    ASSERT_TRUE(result.ok) << result.error;
    for (const auto& input : {std::array{0.1f, 0.5f, 0.9f}, {0.7f, 0.2f, 0.35f}, {1.0f, 0.0f, 0.6f}}) {
        const std::array<float, 3> expected = CheckLut(folder.File("look.cub"), input);
        float rgb[3] = {input[0], input[1], input[2]};
        lut.Apply(rgb);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expected[c], 2e-4) << input[0] << " " << c;
    }
}

TEST(LutTruelight, RefusesAfterItsHeader) {
    const std::string good = Truelight(4, 0, Same);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"iDims 2", "# Truelight Cube v2.1\n# iDims 2\n"},
        {"unequal widths", "# Truelight Cube v2.1\n# width 4 4 5\n"},
        {"a long input LUT", "# Truelight Cube v2.1\n# lutLength 5000\n"},
        {"a stray line", "# Truelight Cube v2.1\nstray\n"},
        {"a broken cube", good.substr(0, good.size() - 30)},
    };
    for (const auto& [what, text] : cases) {
        CKvLut lut;
        EXPECT_FALSE(Read(lut, text).ok) << what;
    }
}

TEST(LutMesh, SizesFromCommentsAndMeshLines) {
    const struct {
        std::string header;
        std::uint32_t size;
        float scale;
    } cases[] = {
        {"# entries = 16\n", 17, 1.0f / 1023},
        {"# LUT_SIZE : 5 5 5\n", 5, 1.0f / 1023},
        {"3DMESH\nMesh 2 12\n", 5, 1.0f / 4095},
    };
    for (const auto& [header, size, scale] : cases) {
        std::string text = header;
        for (std::uint32_t i = 0; i < size * size * size; ++i) text += "1 2 " + std::to_string(i) + "\n";
        CKvLut lut;
        const Result result = Read(lut, text);
        ASSERT_TRUE(result.ok) << header << result.error;
        EXPECT_EQ(lut.GetSize(), size);
        // Blue fastest in the file.
        EXPECT_FLOAT_EQ(lut.GetEntry(0, 0, 1)[2], 1 * scale) << header;
        EXPECT_FLOAT_EQ(lut.GetEntry(0, 1, 0)[2], float(size) * scale) << header;
        EXPECT_FLOAT_EQ(lut.GetEntry(1, 0, 0)[2], float(size * size) * scale) << header;
        EXPECT_FLOAT_EQ(lut.GetEntry(1, 0, 0)[0], 1 * scale) << header;
    }
    for (const char* bad :
         {"# entries = 12\n", "# entries = 256\n", "# LUT_SIZE : 5 5 4\n", "Mesh 8 10\n", "Mesh 2 0\n"}) {
        CKvLut lut;
        EXPECT_FALSE(Read(lut, std::string(bad) + "0 0 0\n").ok) << bad;
    }
}

TEST(LutMesh, ShaperLineScalesByTheLargestValue) {
    for (std::uint32_t maxValue : {1023u, 4095u}) {
        CKvLut lut;
        const Result result = Read(lut, MeshText(17, 1023, maxValue));
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(lut.GetSize(), 17u);
        EXPECT_EQ(lut.GetNext(), nullptr);  // evenly spaced
        const auto expected = Sample(3, 9, 16, 17);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(lut.GetEntry(3, 9, 16)[c], expected[c], 1.0 / maxValue) << maxValue;
    }
}

TEST(LutMesh, UnevenShapersBuildAPreLut) {
    // Points too close together at first, and too far on (the test must look both ways).
    for (const char* shaper : {"0 10 20 1023", "0 600 800 1023"}) {
        std::string text = std::string(shaper) + "\n";
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t g = 0; g < 4; ++g)
                for (std::uint32_t b = 0; b < 4; ++b) text += std::to_string(r * 300) + " 0 0\n";
        CKvLut lut;
        const Result result = Read(lut, text);
        ASSERT_TRUE(result.ok) << shaper << result.error;
        EXPECT_EQ(lut.GetSize(), 4u);
        ASSERT_NE(lut.GetNext(), nullptr) << shaper;
        EXPECT_EQ(lut.GetNext()->GetSize(), 1024u);
        // Each shaper point lands on its mesh point.
        for (int k = 0; k < 4; ++k) {
            std::uint32_t points[4];
            std::sscanf(shaper, "%u %u %u %u", &points[0], &points[1], &points[2], &points[3]);
            float rgb[3] = {float(points[k]) / 1023.0f, 0, 0};
            lut.Apply(rgb);
            EXPECT_NEAR(rgb[0], float(k * 300) / 1023.0f, 0.01f) << shaper << " " << k;
        }
    }
}

TEST(LutMesh, AnUnevenShaperAddressesTheCubeAsItEndsUp) {
    // Upsampled, the five mesh points spread over eight entries (and 130 over 128): each shaper point must still
    // reach the entry that its mesh point became, the last one the last entry.
    const struct {
        std::uint32_t points;
        bool upsample;
        std::uint32_t size;  // of the cube as loaded
    } cases[] = {{5, true, 8}, {5, false, 5}, {130, true, 128}};
    for (const auto& [points, upsample, size] : cases) {
        std::vector<std::uint32_t> codes;
        std::string text;
        for (std::uint32_t k = 0; k < points; ++k) {
            codes.push_back(k + 1 < points ? k * 3 + k * k / 32 : 1023);  // close together, then a leap
            text += std::to_string(codes.back()) + (k + 1 < points ? " " : "\n");
        }
        const std::uint32_t step = points > 5 ? 7 : 200;  // red codes up to 903 or 800
        for (std::uint32_t r = 0; r < points; ++r)
            for (std::uint32_t i = 0; i < points * points; ++i) text += std::to_string(r * step) + " 0 0\n";
        CKvLut lut;
        const Result result = Read(lut, text, Options(ELutKind::Any, upsample));
        ASSERT_TRUE(result.ok) << points << result.error;
        ASSERT_EQ(lut.GetSize(), size);
        ASSERT_NE(lut.GetNext(), nullptr);
        const std::uint32_t every = points > 5 ? 43 : 1;
        for (std::uint32_t k = 0; k < points; k += every) {
            float rgb[3] = {float(codes[k]) / 1023.0f, 0, 0};
            lut.Apply(rgb);
            EXPECT_NEAR(rgb[0], float(k * step) / 1023.0f, 1e-4f) << points << " " << upsample << " " << k;
        }
    }
}

TEST(LutMesh, TextThatIsNoLutEndsInTheLookupTableReader) {
    CKvLut allowed;
    const Result withFallback = Read(allowed, "hello\n");
    EXPECT_FALSE(withFallback.ok);
    EXPECT_NE(withFallback.error.find("neither a LUT nor a lookup table"), std::string::npos);
    CKvLut refused;
    const Result without = Read(refused, "hello\n", Options(ELutKind::Any, false, false));
    EXPECT_FALSE(without.ok);
    EXPECT_EQ(without.error.find("lookup table"), std::string::npos);

    // A Cineon setting is a lookup table: sampled into 1024 entries, black at 0 and white at 1.
    CKvLut cineon;
    ASSERT_TRUE(Read(cineon, "ReferenceWhite 685\n").ok);
    ASSERT_EQ(cineon.GetSize(), 1024u);
    EXPECT_FALSE(cineon.Is3D());
    EXPECT_NEAR(cineon.GetEntry(95)[0], 0.0f, 1e-6);
    EXPECT_NEAR(cineon.GetEntry(685)[1], 1.0f, 1e-6);
    CKvLut cube;
    EXPECT_FALSE(Read(cube, "ReferenceWhite 685\n", Options(ELutKind::Cube)).ok);  // a cube user gets no fallback
}
