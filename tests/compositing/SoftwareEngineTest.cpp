#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "EngineFixture.h"
#include "compositing/CompositionWalk.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 5, kHeight = 3;

CKvRef<CKvGrading> GainGrading(double stops, const char* shader = "GainOffset") {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    for (const char* name : {"gain.r", "gain.g", "gain.b"})
        (void)layer->SetNumber(CKvString(name), stops, CKvString("0"));
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

using Expect = std::function<Pixel(std::size_t index, const Pixel& a, const Pixel& b)>;

Pixel Mix(const Pixel& from, const Pixel& to, float w) {
    Pixel out{};
    for (int c = 0; c < 4; ++c) out[c] = from[c] + w * (to[c] - from[c]);
    return out;
}

class SoftwareEngine : public ::testing::Test {
protected:
    SoftwareEngine() : a(MakePicture(kWidth, kHeight, TestPixels())) {
        std::vector<Pixel> half(kWidth * kHeight, Pixel{0.9f, 0.1f, 0.3f, 0.5f});
        b = MakePicture(kWidth, kHeight, half);
        source.inputs["A"] = a.get();
        source.inputs["B"] = b.get();
        grading = GainGrading(1.0);
        gradingName = source.AddGrading(*grading);
    }

    CRenderResult Render(const CKvString& composition) {
        return RenderString(engine, source, composition, kWidth, kHeight);
    }

    TempFolder folder;
    std::unique_ptr<CKvImageBuffer> a, b;
    CTestCompositionSource source;
    CKvRef<CKvGrading> grading;
    CKvString gradingName;
    CKvSoftwareCompositingEngine engine;
};

}  // namespace

TEST_F(SoftwareEngine, RunsCompositionStringsWithTheirErrorCodes) {
    const auto same = [](std::size_t, const Pixel& a, const Pixel&) { return a; };
    const auto doubled = [](std::size_t, const Pixel& a, const Pixel&) {
        return Pixel{2 * a[0], 2 * a[1], 2 * a[2], a[3]};
    };
    const std::string g = gradingName.GetText();
    const struct {
        std::string composition;
        std::uint32_t error;
        Expect expect;
    } cases[] = {
        {"", 1, nullptr},
        {"A", 0, same},
        {"A|B|*over 1", 0, [](std::size_t, const Pixel& a, const Pixel& b) { return Mix(a, b, 0.5f); }},
        {"A|B|*over 0.5", 0, [](std::size_t, const Pixel& a, const Pixel& b) { return Mix(a, b, 0.25f); }},
        {"A|B|*over", 0, same},
        {"?|A|*over 1", 0, same},
        {"A|B|*fade 0.25", 0, [](std::size_t, const Pixel& a, const Pixel& b) { return Mix(a, b, 0.25f); }},
        {"A|*rgb 1,0,0,1|*over 1", 0,
         [](std::size_t, const Pixel&, const Pixel&) {
             return Pixel{1, 0, 0, 1};
         }},
        {"A|" + g, 0, doubled},
        // The push stack keeps the ungraded picture, which ends on top: a quarter of it, three quarters graded.
        {"A|*push|" + g + "|*pop|*fade 0.25", 0,
         [](std::size_t, const Pixel& a, const Pixel&) {
             return Pixel{1.75f * a[0], 1.75f * a[1], 1.75f * a[2], a[3]};
         }},
        {"A|*fliph", 0,
         [this](std::size_t i, const Pixel&, const Pixel&) {
             const std::size_t x = i % kWidth, y = i / kWidth;
             return TestPixels()[y * kWidth + (kWidth - 1 - x)];
         }},
        {"A|*flipv|" + g, 0,
         [](std::size_t i, const Pixel&, const Pixel&) {
             const std::size_t x = i % kWidth, y = i / kWidth;
             const Pixel p = TestPixels()[(kHeight - 1 - y) * kWidth + x];
             return Pixel{2 * p[0], 2 * p[1], 2 * p[2], p[3]};
         }},
        {"A|*channelview1", 0,
         [](std::size_t, const Pixel& a, const Pixel&) {
             return Pixel{a[0], a[0], a[0], a[0]};
         }},
        {"A|*mesh9", 0, same},          // no such geometry: ignored
        {"A|*mask9|" + g, 0, doubled},  // no such mask: ignored
        {"A|*formatcs 3", 0, same},
        {"A|*stretchleft 1.5", 2, nullptr},
        {"A|*stretchmiddle 0.5", 2, nullptr},
        {"*push", 3, nullptr},
        {"A|*pop", 4, nullptr},
        {"A|*lut", 5, nullptr},
        {"A|*nosuch", 6, nullptr},
        {"A|*panscan9", 7, nullptr},
        {"A|*fwindow9", 8, nullptr},
        {"?|*stretchleft 0.5", 10, nullptr},
        {"A|B|*lut", 14, nullptr},
        {"no such input", 17, nullptr},
        {"A|*stereomesh7", 19, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.composition);
        const CRenderResult result = Render(CKvString(c.composition.c_str()));
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.ok, c.error == 0);
        if (!c.expect) continue;
        const std::vector<Pixel> pa = PixelsOf(*a), pb = PixelsOf(*b);
        for (std::size_t i = 0; i < result.pixels.size(); ++i) {
            const Pixel want = c.expect(i, pa[i], pb[i]);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(result.pixels[i][ch], want[ch], 1e-5) << "pixel " << i << " channel " << ch;
        }
        // The input is the frame cache's picture: never written.
        EXPECT_EQ(PixelsOf(*a), TestPixels());
    }
}

TEST_F(SoftwareEngine, TakesReadoutOutOnlyAsAWholeTerm) {
    // A frame key that holds the text is a name like any other.
    source.inputs["shots/take*readout/a.dpx"] = a.get();
    EXPECT_EQ(Render(CKvString("shots/take*readout/a.dpx")).error, 0u);
    EXPECT_EQ(CKvCompositionWalk::RemoveReadoutTerms(CKvString("A|*READOUT|x*readout|*readout")),
              CKvString("A|x*readout"));
    // With readout off, A|*readout|G renders as A|G.
    const CRenderResult with = Render(CKvString("A|*readout|") + gradingName);
    const CRenderResult without = Render(CKvString("A|") + gradingName);
    ASSERT_TRUE(with.ok);
    EXPECT_EQ(with.pixels, without.pixels);
}

TEST(CompositionInputName, IsTheFirstTermThatIsNoOperator) {
    const struct {
        const char* composition;
        const char* name;
    } cases[] = {{"?|*push|a.dpx::3|b|*over 1", "a.dpx::3"}, {"*rgb 1,0,0,1|?", "*rgb"}, {"", "*rgb"}};
    for (const auto& [composition, name] : cases)
        EXPECT_EQ(GetCompositionInputName(CKvString(composition)), CKvString(name));
}
