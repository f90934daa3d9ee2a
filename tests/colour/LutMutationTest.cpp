// Damaged LUT files: every reader either fills a whole table or refuses with a reason, and never reads past the
// bytes it was given (the sanitizer builds run this too).

#include "LutFileTestSupport.h"

#include "support/Mutations.h"

#include <gtest/gtest.h>

#include <random>

using namespace luttest;

namespace {

struct Seed {
    const char* name;
    std::string bytes;
    const char* syntax;
};

std::vector<Seed> Seeds() {
    std::string enciphered = BinaryLut("KLX3", 4, 3, 1);
    CKvAes cipher = MakeEncipheredFileCipher(ECipherDirection::Encrypt);
    auto* body = reinterpret_cast<std::uint8_t*>(enciphered.data()) + 40;
    (void)cipher.ProcessCbc(body, nullptr, body, enciphered.size() - 40);
    const std::string truelight =
        "# Truelight Cube v2.1\n# iDims 3\n# oDims 3\n# width 2 2 2\n# lutLength 4\n# InputLUT\n0 0 0\n0.1 0.1 0.1\n"
        "0.5 0.5 0.5\n1 1 1\n# Cube\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n# end\n";
    std::string look = "<?xml version=\"1.0\"?>\n<look>\n  <LUT>\n    <size>\"2\"</size>\n    <data>\"";
    for (int i = 0; i < 24; ++i) look += "0000803F";
    look += "\"</data>\n  </LUT>\n</look>\n";
    const char* digits = "0123456789 .-\n#";
    return {
        {"KLX2", BinaryLut("KLX2", 3, 3), "\x01\x02\x03\xff"},
        {"KLX3", enciphered, "\x01\x03\xff"},
        {"KVTX table", BinaryLut("KVTX", 8, 1), "\x01\x03\xff"},
        {"3LUT", ThreeLut(true, 1, [](auto r, auto g, auto b) { return r << 20 | g << 10 | b; }), "\x01\x04\xff"},
        {"look", look, "<>/\"0F"},
        {"cube", CubeText(3) + "DOMAIN_MAX 2 2 2\n", "0123456789 .-\nDOMAIN_LUT3DSIZE"},
        {"truelight", truelight, "0123456789 .\n#"},
        {"mesh", MeshText(4, 1023, 4095), digits},
        {"uneven mesh", "# 0 10 20 1023\n" + MeshText(4, 1023, 1023).substr(MeshText(4, 1023, 1023).find('\n') + 1),
         digits},
        {"entries", "# entries = 1\n" + MeshText(2, 1023, 1023).substr(MeshText(2, 1023, 1023).find('\n') + 1), digits},
        {"cineon", "SoftClip 50\nGammaLog 1.7\n", "0123456789 =\n"},
        {"channels", "LUT: 1 4\n0\n100\n200\n1023\n", digits},
        {"curves", "Lookup(in, Linear(0, 0@0, 1@1), Step(0, 1@0), Hermite(0, (0, 1, 2)@0), CSpline(1, 1@1))",
         "(),@0123456789."},
        {"script", "<KorvexScript>red = in * 2; if (in > 0.5) { blue = 1; }</KorvexScript>", "<>(){};=+*"},
    };
}

}  // namespace

TEST(LutMutation, DamagedFilesAreReadWholeOrRefused) {
    std::mt19937 random(7);
    for (const Seed& seed : Seeds()) {
        {
            CKvLut lut;
            const Result result = Read(lut, seed.bytes);
            ASSERT_TRUE(result.ok) << seed.name << ": " << result.error;  // the seeds themselves are sound
        }
        for (int round = 0; round < 400; ++round) {
            const std::string bytes = Mutated(seed.bytes, random, seed.syntax);
            for (ELutKind kind : {ELutKind::Any, ELutKind::Cube}) {
                CKvLut lut;
                const Result result = Read(lut, bytes, Options(kind, round % 2 == 0));
                if (!result.ok) {
                    ASSERT_FALSE(result.error.empty()) << seed.name << " round " << round;
                    continue;
                }
                ASSERT_GE(lut.GetSize(), 2u) << seed.name << " round " << round;
                ASSERT_EQ(lut.GetData().size(), lut.GetEntryCount() * 4);
                float rgba[8] = {0, 0.5f, 1, 1, -1, 2, 0.25f, 1};
                lut.ApplyToPixels(rgba, 2);
                for (const CKvLut* pre = lut.GetNext(); pre; pre = pre->GetNext()) ASSERT_GE(pre->GetSize(), 2u);
            }
        }
    }
}
