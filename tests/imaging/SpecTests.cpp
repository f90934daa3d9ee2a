#include <gtest/gtest.h>

#include "imaging/CropSpec.h"
#include "imaging/RenderQuality.h"
#include "imaging/ScaleSpec.h"

namespace {

using S = EPlanarSample;

TEST(ScaleSpec, ParseApplyAndText) {
    const struct {
        const char* text;
        std::uint32_t width, height;  // for an input of 1920 × 1080
        const char* written;
    } cases[] = {
        {"50%", 960, 540, "W50%"},  // one given side keeps the aspect ratio
        {"W50% H25%", 960, 270, "W50% H25%"},
        {"1280", 1280, 720, "W1280"},
        {"H50%", 960, 540, "H50%"},
        {"W1280 H0", 1280, 720, "W1280 H0"},  // a side of 0 follows the aspect
        {"w0 h540", 960, 540, "W0 H540"},
        {"fit 1000 1000", 1000, 563, "fit W1000 H1000"},  // the smaller ratio, floor(x + 0.5)
        {"720 576 -next", 720, 576, "W720 H576"},
    };
    for (const auto& c : cases) {
        CKvScaleSpec spec;
        ASSERT_TRUE(spec.Parse(c.text)) << c.text;
        std::uint32_t w = 0, h = 0;
        spec.Apply(1920, 1080, w, h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
        EXPECT_EQ(spec.ToText(), c.written);
        CKvScaleSpec again;
        ASSERT_TRUE(again.Parse(spec.ToText()));
        EXPECT_EQ(again, spec);
    }
    const struct {
        const char* text;
        const char* error;
    } errors[] = {{"", "Missing parameter in scale command line"},
                  {"12x", "Number expected in scale parameters"},
                  {"1 2 3", "Too many parameter in scale command line"},
                  {"100 H50", "Use specifier W H on number in scale parameter"}};
    for (const auto& c : errors) {
        CKvScaleSpec spec;
        CKvString error;
        EXPECT_FALSE(spec.Parse(c.text, nullptr, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    CKvScaleSpec identity;
    EXPECT_TRUE(identity.IsIdentity());
    ASSERT_TRUE(identity.Parse("100% 100%"));
    EXPECT_TRUE(identity.IsIdentity());
}

TEST(RenderQuality, TextFormAndPrecision) {
    const CKvRenderQuality quality(1, EDepthKind::Max16f, "W50% H50%", true);
    EXPECT_EQ(quality.ToText(), "1,max16f[W50% H50%],draft");
    EXPECT_EQ(CKvRenderQuality(7, EDepthKind::Float32, "", false).ToText(), "0,32f");
    for (const char* text : {"1,max16f[W50% H50%],draft", " 1[W50% H50%],max16f,draft\n"}) {
        auto parsed = CKvRenderQuality::Parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->ToText(), quality.ToText());
    }
    EXPECT_FALSE(CKvRenderQuality::Parse("max16f"));
    EXPECT_FALSE(CKvRenderQuality::Parse("1,deep"));
    static_assert(sizeof(CKvRenderQuality) == 36);

    CKvRenderQuality halved(1, EDepthKind::Max16f, "", false);
    halved.ApplyLevelScale();
    EXPECT_EQ(halved.ToText(), "1,max16f[W50% H50%]");
    const struct {
        CKvRenderQuality quality;
        S requested, chosen;
    } cases[] = {
        {CKvRenderQuality(0, EDepthKind::Bits8, "", false), S::Float, S::UInt8},
        {CKvRenderQuality(0, EDepthKind::Max16f, "", false), S::Bits10, S::UInt16},
        {CKvRenderQuality(0, EDepthKind::Max16f, "", false), S::Float, S::Half},
        {CKvRenderQuality(0, EDepthKind::Max16f, "", false), S::UInt8, S::UInt8},
        {halved, S::Bits12, S::UInt8},
        {CKvRenderQuality(0, EDepthKind::Float32, "", false), S::UInt8, S::Float},
        {CKvRenderQuality(0, EDepthKind::Default, "", true), S::Bits12, S::UInt8},
        {CKvRenderQuality(0, EDepthKind::Default, "", false), S::Bits12, S::UInt16},
        {CKvRenderQuality(0, EDepthKind::Default, "", false), S::Half, S::Half},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.quality.ChoosePrecision(c.requested), c.chosen) << c.quality.ToText().GetText();
}

TEST(CropSpec, ParseRectAndText) {
    const struct {
        const char* text;
        CKvRect rect;  // in 1920 × 1080
        const char* written;
    } cases[] = {
        {"W100% H100%", {0, 0, 1920, 1080}, "W100% H100%"},
        {"T10% B10%", {0, 108, 1920, 972}, "T10% B10%"},
        {"L100 W800", {100, 0, 900, 1080}, "L100 W800"},
        {"W1000", {460, 0, 1460, 1080}, "W1000"},  // a width alone is centred
        {"R20 W100", {1800, 0, 1900, 1080}, "W100 R20"},
        {"10 20 30 40", {10, 20, 1890, 1040}, "L10 T20 R30 B40"},
        {"2.39:1", {0, 138, 1920, 941}, "2.39:1"},  // the largest 2.39:1 rectangle, centred
        {"l5% t0", {96, 0, 1920, 1080}, "L5% T0"},
    };
    for (const auto& c : cases) {
        CKvCropSpec spec;
        ASSERT_TRUE(spec.Parse(c.text)) << c.text;
        CKvRect rect;
        EXPECT_TRUE(spec.GetRect(1920, 1080, rect));
        EXPECT_EQ(rect.left, c.rect.left) << c.text;
        EXPECT_EQ(rect.top, c.rect.top) << c.text;
        EXPECT_EQ(rect.right, c.rect.right) << c.text;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.text;
        EXPECT_EQ(spec.ToText(), c.written);
        auto again = CKvCropSpec::FromText(spec.ToText());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->Equals(spec));
    }
    const struct {
        const char* text;
        const char* error;
    } errors[] = {{" ", "Missing parameter in crop command line"},
                  {"Lx", "Number expected in crop parameter"},
                  {"L1 T2 R3 B4 W5 H6 7", "Too many parameters in crop"},
                  {"Q10", "Unknown specifier in crop command line: Q"},
                  {"10 20 30", "Use specifier T L R B W H on number in crop parameter"},
                  {"16:9 4", "Aspect ratio crop needs T L R B W H specifiers or no more than two parameters"}};
    for (const auto& c : errors) {
        CKvCropSpec spec;
        CKvString error;
        EXPECT_FALSE(spec.Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    CKvCropSpec full;
    ASSERT_TRUE(full.Parse("W100% H100% L0"));
    EXPECT_FALSE(full.IsActive());
    auto next = std::make_shared<CKvCropSpec>();
    ASSERT_TRUE(next->Parse("T1"));
    full.SetNext(next);
    EXPECT_TRUE(full.IsActive());
}

}  // namespace
