#include "colour/LookupTable.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Loaded {
    bool ok = false;
    CKvString error;
};

Loaded LoadText(CKvLookupTable& table, const std::string& text) {
    Loaded result;
    result.ok = table.LoadText(CKvString(text), CKvString("table.txt"), &result.error);
    return result;
}

std::array<float, 3> SampleAt(CKvLookupTable& table, std::uint32_t index, std::uint32_t n = 1024) {
    std::vector<float> rgb(3 * n);
    table.Sample(rgb.data(), n);
    return {rgb[3 * index], rgb[3 * index + 1], rgb[3 * index + 2]};
}

}  // namespace

TEST(LookupTable, CineonPrintingDensityPoints) {
    // Kodak's reference: code 95 is black, 685 white (gammas 1.7 and 2.2); no soft clip holds white above it.
    CKvLookupTable table;
    ASSERT_TRUE(
        LoadText(table, "ReferenceBlack = 95\r\nReferenceWhite\t685\r\nGammaLog 1.7\r\nGammaDisplay 2.2\r\n").ok);
    const CKvAnimCurve& red = *table.GetCurve(CKvLookupTable::Red);
    EXPECT_DOUBLE_EQ(red.Evaluate(95 / 1023.0), 0.0);
    EXPECT_DOUBLE_EQ(red.Evaluate(685 / 1023.0), 1.0);
    EXPECT_DOUBLE_EQ(red.Evaluate(900 / 1023.0), 1.0);
    EXPECT_DOUBLE_EQ(red.Evaluate(40 / 1023.0), 0.0);
    // Mid-way code 445 by hand: 255 (10^(-240/300))^(1.7/2.2) ... scaled between black and white, truncated.
    const double x = std::pow(std::pow(10.0, (95 - 685) / 300.0), 1.7 / 2.2);
    const double gain = 255 / (1 - x);
    const double v = std::trunc(std::pow(std::pow(10.0, (445 - 685) / 300.0), 1.7 / 2.2) * gain - (gain - 255));
    EXPECT_DOUBLE_EQ(red.Evaluate(445 / 1023.0), v / 255);
}

TEST(LookupTable, CineonSoftClipRollsOffBelowWhite) {
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table, "SoftClip 50\n").ok);
    const CKvAnimCurve& green = *table.GetCurve(CKvLookupTable::Green);
    const double knee = green.Evaluate(635 / 1023.0);
    EXPECT_LT(knee, 1.0);
    EXPECT_GT(green.Evaluate(700 / 1023.0), knee);
    EXPECT_LT(green.Evaluate(700 / 1023.0), 1.0);
    EXPECT_DOUBLE_EQ(green.Evaluate(95 / 1023.0), 0.0);
}

TEST(LookupTable, CineonXmlPerChannel) {
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table,
                         "<?xml version=\"1.0\"?>\n<Log10Bit>\n  <ReferenceWhiteG>\"500\"</ReferenceWhiteG>\n"
                         "</Log10Bit>\n")
                    .ok);
    EXPECT_DOUBLE_EQ(table.GetCurve(CKvLookupTable::Green)->Evaluate(500 / 1023.0), 1.0);
    EXPECT_LT(table.GetCurve(CKvLookupTable::Red)->Evaluate(500 / 1023.0), 1.0);
}

TEST(LookupTable, BypassIsIdentity) {
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table, "BypassLUT yes\n").ok);
    const auto rgb = SampleAt(table, 300);
    EXPECT_NEAR(rgb[0], 300 / 1023.0f, 1e-6);
    EXPECT_NEAR(rgb[2], 300 / 1023.0f, 1e-6);
}

TEST(LookupTable, ChannelTables) {
    std::string full = "# one channel\nLUT: 1 1024\n";
    for (int j = 0; j < 1024; ++j) full += std::to_string(1023 - j) + "\n";
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table, full).ok);
    const auto rgb = SampleAt(table, 23);
    EXPECT_NEAR(rgb[0], 1000 / 1023.0f, 1e-6);
    EXPECT_NEAR(rgb[1], rgb[0], 1e-7);  // missing channels copy the last one
    EXPECT_NEAR(rgb[2], rgb[0], 1e-7);

    std::string shortTable = "LUT 3 256\n";
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 256; ++j) shortTable += std::to_string(j * (c + 1)) + "\n";
    CKvLookupTable holding;
    ASSERT_TRUE(LoadText(holding, shortTable).ok);
    const auto early = SampleAt(holding, 100), late = SampleAt(holding, 900);
    EXPECT_NEAR(early[0], 100 / 1023.0f, 1e-6);  // values up to 765 normalise by 1023
    EXPECT_NEAR(early[2], 300 / 1023.0f, 1e-6);
    EXPECT_NEAR(late[2], 765 / 1023.0f, 1e-6);  // the last value held from 255/1023 on
}

TEST(LookupTable, ColumnsStretchToTheInputRange) {
    // "0 0 0" first: its first key "0" with the value "0 0" is no Cineon key, so the later readers take it.
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table, "0 0 0\n255 128 64\n").ok);
    const auto top = SampleAt(table, 1023);
    EXPECT_NEAR(top[0], 1.0f, 1e-6);
    EXPECT_NEAR(top[1], 128 / 255.0f, 1e-6);
    EXPECT_NEAR(top[2], 64 / 255.0f, 1e-6);

    CKvLookupTable empty;  // no lines: no keys, every input samples to 0
    ASSERT_TRUE(LoadText(empty, "\n\n").ok);
    EXPECT_EQ(SampleAt(empty, 512)[1], 0.0f);
}

TEST(LookupTable, LookupCurveExpressions) {
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table,
                         "Lookup(in, Linear(0, 0@0, 1@0.5), CSplineV(ignored, 1, 0@0, 1@1), "
                         "StepV(x, 0, 0.25@0, 0.75@0.5), Hermite(0, (0, 0, 0)@0, (1, 0, 0)@1))")
                    .ok);
    EXPECT_NEAR(table.GetCurve(CKvLookupTable::Red)->Evaluate(0.25), 0.5, 1e-12);
    EXPECT_EQ(table.GetCurve(CKvLookupTable::Green)->GetExtrapolation(), 1u);
    EXPECT_EQ(table.GetCurve(CKvLookupTable::Green)->GetInterpolation(), EAnimInterpolation::CatmullRom);
    EXPECT_DOUBLE_EQ(table.GetCurve(CKvLookupTable::Blue)->Evaluate(0.4), 0.25);
    EXPECT_EQ(table.GetCurve(CKvLookupTable::Alpha)->GetInterpolation(), EAnimInterpolation::Hermite);

    const struct {
        const char* type;
        bool accepted;
    } types[] = {{"NSpline", true}, {"JSplineV", true}, {"cspline", true},  {"HermiteV", true}, {"LinearV", true},
                 {"Step", true},    {"Spline", false},  {"XSpline", false}, {"LinearX", false}, {"Steps2", false}};
    for (const auto& [type, accepted] : types) {
        const std::string v = std::string(type).back() == 'V' ? "v, " : "";
        const std::string curve = std::string(type) + "(" + v + "0, 0@0)";
        CKvLookupTable one;
        const bool ok =
            one.ParseLookupCurves(CKvString("Lookup(in, " + curve + ", " + curve + ", " + curve + ", " + curve + ")"));
        EXPECT_EQ(ok, accepted) << type;
    }
}

TEST(LookupTable, Scripts) {
    CKvLookupTable table;
    ASSERT_TRUE(LoadText(table, "<KorvexScript>\nred = in * 0.5; green = in; blue = 1 - in;\n</KorvexScript>").ok);
    const auto rgb = SampleAt(table, 1023);
    EXPECT_FLOAT_EQ(rgb[0], 0.5f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);

    CKvLookupTable open;  // no closing tag: the script runs to the end
    ASSERT_TRUE(LoadText(open, "<KorveScript>red = 0.25;").ok);
    EXPECT_FLOAT_EQ(SampleAt(open, 1023)[0], 0.25f);
    EXPECT_FLOAT_EQ(SampleAt(open, 1023)[1], 1.0f);  // channels the script leaves alone pass through

    float pixel[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    table.Apply(pixel, 1);
    EXPECT_FLOAT_EQ(pixel[0], 0.25f);
    EXPECT_FLOAT_EQ(pixel[3], 0.5f);  // alpha is not assigned: it keeps its value
}

TEST(LookupTable, LoadReportsTheFile) {
    TempFolder folder;
    std::unique_ptr<CKvError> error;
    CKvLookupTable table;
    EXPECT_FALSE(table.Load(CKvString(folder.File("missing.txt")), &error));
    ASSERT_TRUE(error);
    EXPECT_NE(error->GetMessage().Find("file not found"), -1);
    folder.WriteFile("odd.txt", "odd words\nhere");
    EXPECT_FALSE(table.Load(CKvString(folder.File("odd.txt")), &error));
    EXPECT_NE(error->GetMessage().Find("unknown format"), -1);
    EXPECT_NE(error->GetMessage().Find("odd.txt"), -1);
}
