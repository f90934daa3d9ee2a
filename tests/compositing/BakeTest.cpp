#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "colour/Lut.h"
#include "colour/LutReader.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "support/TempFolder.h"

namespace {

CKvRef<CKvGrading> LayerGrading(const char* shader, const char* parameter, const CKvString& text, double number) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    if (text.IsEmpty()) {
        for (const char* name : {"gain.r", "gain.g", "gain.b"})
            (void)layer->SetNumber(CKvString(name), number, CKvString("0"));
    } else {
        (void)layer->SetText(CKvString(parameter), text, CKvString());
    }
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

}  // namespace

TEST(BakeGradingToLut, SamplesTheGradingOnALatticeInEitherAxisOrder) {
    TempFolder folder;
    CKvSoftwareCompositingEngine engine;
    CKvRef<CKvGrading> doubled = LayerGrading("GainOffset", nullptr, CKvString(), 1.0);  // one stop
    std::vector<float> rgb;
    ASSERT_TRUE(BakeGradingToLut(engine, *doubled, true, 3, rgb));
    ASSERT_EQ(rgb.size(), 27u * 3);
    // Entry (r, g, b) = (2, 0, 1) of a 3-point lattice: the values (1, 0, 0.5), doubled.
    const std::size_t first = (1 * 3 + 0) * 3 + 2, third = (2 * 3 + 0) * 3 + 1;
    EXPECT_NEAR(rgb[first * 3 + 0], 2.0f, 1e-5);
    EXPECT_NEAR(rgb[first * 3 + 1], 0.0f, 1e-5);
    EXPECT_NEAR(rgb[first * 3 + 2], 1.0f, 1e-5);
    ASSERT_TRUE(BakeGradingToLut(engine, *doubled, true, 3, rgb, ELutAxisOrder::ThirdFastest));
    EXPECT_NEAR(rgb[third * 3 + 0], 2.0f, 1e-5);
    EXPECT_NEAR(rgb[third * 3 + 2], 1.0f, 1e-5);
    // A 1D table: n grey values.
    ASSERT_TRUE(BakeGradingToLut(engine, *doubled, false, 5, rgb));
    ASSERT_EQ(rgb.size(), 15u);
    EXPECT_NEAR(rgb[3 * 3 + 1], 1.5f, 1e-5);

    // A grading whose LUT is missing cannot be baked; the engine says why.
    CKvRef<CKvGrading> missing = LayerGrading("LUT", "LUT", CKvString("no such table.cube"), 0);
    EXPECT_FALSE(BakeGradingToLut(engine, *missing, true, 3, rgb));
    EXPECT_EQ(engine.GetLastErrorDetail(), 1u);
}

TEST(BakeGradingToLut, ALookWrittenWithTheEnginesBakerCarriesTheGradeAsItsTable) {
    TempFolder folder;
    CKvSoftwareCompositingEngine engine;
    CKvRef<CKvGrading> doubled = LayerGrading("GainOffset", nullptr, CKvString(), 1.0);  // one stop
    CKvString look;
    ASSERT_TRUE(doubled->WriteLookFile(look, nullptr, 3, MakeLookLutBaker(engine)));
    // The look reads back as a LUT that doubles, at a lattice point and between them.
    CKvLut lut;
    std::string bytes(look.GetText());
    CKvString error;
    ASSERT_TRUE(ReadLut(lut, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, CKvString("baked.look"),
                        SKvLutReadOptions{}, &error))
        << error.GetText();
    ASSERT_EQ(lut.GetSize(), 3u);
    for (const auto& [r, g, b] : {std::array<float, 3>{1.0f, 0.0f, 0.5f}, {0.25f, 0.75f, 0.1f}}) {
        float rgb[3] = {r, g, b};
        lut.Lookup(rgb);
        EXPECT_NEAR(rgb[0], 2 * r, 1e-4);
        EXPECT_NEAR(rgb[1], 2 * g, 1e-4);
        EXPECT_NEAR(rgb[2], 2 * b, 1e-4);
    }
    // A grading that cannot be baked writes no look.
    CKvRef<CKvGrading> missing = LayerGrading("LUT", "LUT", CKvString("no such table.cube"), 0);
    EXPECT_FALSE(missing->WriteLookFile(look, nullptr, 3, MakeLookLutBaker(engine)));
}
