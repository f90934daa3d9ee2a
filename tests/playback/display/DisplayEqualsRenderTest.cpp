// What the viewer shows is what the render writes, drawn the way the program draws it: the display on a context
// as the window host hands it over (Mesa's llvmpipe), its own OpenGL engine, frames uploaded as the cache holds a
// DPX (16-bit RGBA) into its 8-bit picture, against the software engine of the render. Every shipped template
// and look, at values that are not neutral, over a colourful card, agrees within 2 of 255 in every pixel; and a
// program that the driver refuses is shown as a pattern and reported, never as the ungraded picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PbufferWindow.h"
#include "compositing/EngineFixture.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "composition/ScreenLayout.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/ShaderLibrary.h"
#include "imaging/ImageBuffer.h"
#include "playback/display/OpenGLBlitter.h"
#include "raster/ChannelView.h"
#include "support/ShippedGradings.h"
#include "support/TempFolder.h"
#include "support/TestCompositionSource.h"

namespace {

constexpr std::int32_t kWidth = 48, kHeight = 32;
constexpr int kTolerance = 2;  // of 255

/// The card, top row first: a hue circle at full and at half saturation, the six saturated primaries and
/// secondaries with a skin tone and a mid grey, near-black and near-white ramps, and a one-pixel line across
/// and down for the filters that only touch thin lines.
std::vector<Pixel> Card() {
    const auto hue = [](float h, float s, float v) {
        const float f = h * 6.0f;
        const auto channel = [&](float n) {
            const float k = std::fmod(n + f, 6.0f);
            return v - v * s * std::clamp(std::min(k, 4.0f - k), 0.0f, 1.0f);
        };
        return Pixel{channel(5), channel(3), channel(1), 1};
    };
    const Pixel patches[] = {{1, 0, 0, 1},
                             {0, 1, 0, 1},
                             {0, 0, 1, 1},
                             {0, 1, 1, 1},
                             {1, 0, 1, 1},
                             {1, 1, 0, 1},
                             {0.8f, 0.55f, 0.42f, 1},
                             {0.5f, 0.5f, 0.5f, 1}};
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const float across = float(x) / float(kWidth - 1);
            if (y < 8)
                pixels.push_back(hue(across, 1.0f, 1.0f));
            else if (y < 16)
                pixels.push_back(hue(across, 0.5f, 0.6f));
            else if (y < 24)
                pixels.push_back(patches[x * 8 / kWidth]);
            else if (x < kWidth / 2)
                pixels.push_back({0.06f * across * 2, 0.05f * across * 2, 0.04f * across * 2, 1});
            else
                pixels.push_back({0.94f + 0.06f * (across - 0.5f) * 2, 0.95f + 0.05f * (across - 0.5f) * 2,
                                  0.93f + 0.07f * (across - 0.5f) * 2, 1});
        }
    for (std::int32_t x = 0; x < kWidth; ++x) pixels[std::size_t(20 * kWidth + x)] = {0.9f, 0.9f, 0.85f, 1};
    for (std::int32_t y = 0; y < kHeight; ++y) pixels[std::size_t(y * kWidth + 30)] = {0.05f, 0.1f, 0.9f, 1};
    return pixels;
}

/// The card with light above white across the middle of the patches, as an OpenEXR may hold it.
std::vector<Pixel> BrightCard(std::vector<Pixel> pixels) {
    for (std::int32_t y = 18; y < 22; ++y)
        for (std::int32_t x = 12; x < 36; ++x) pixels[std::size_t(y * kWidth + x)] = {2.5f, 2.0f, 1.5f, 1};
    return pixels;
}

/// The card as the frame cache holds it: 16-bit RGBA for a 10-bit DPX while paused, 8-bit while playing, half
/// floats for an OpenEXR.
std::unique_ptr<CKvImageBuffer> CachedFrame(const std::vector<Pixel>& pixels,
                                            EPixelPrecision precision = EPixelPrecision::Int16) {
    auto frame = CKvImageBuffer::Create(kWidth, kHeight,
                                        CKvPixelFormat(EPixelLayout::Rgba, precision, EChannelOrder::Rgb, false, true));
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            frame->WritePixelRgbaF(std::uint32_t(x), std::uint32_t(y), pixels[std::size_t(y * kWidth + x)].data());
    return frame;
}

int ToByte(float value) {
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

class DisplayEqualsRender : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_window.GetFailure(), "") << "the display's tests need Mesa's EGL pbuffers";
        ASSERT_TRUE(m_blitter.Initialize(&m_window));
        ASSERT_TRUE(m_blitter.SupportsGpuCompositing());
        m_blitter.SetBackColour(0);
        m_layout.SetPlayheadCount(1, false);
        m_blitter.SetLayout(&m_layout);
    }

    /// The display and the render of the grading over the card, through the mask when there is one. A grade that
    /// leaves the card's colours as they were is looked at again in the alpha view (a key), then over a float
    /// frame that holds light above white (a glow).
    void Compare(const std::string& what, CKvGrading& grading, CKvMask* mask = nullptr) {
        std::string composition = "A|";
        if (mask) {
            m_source.masks[mask->GetOpName().GetText()] = mask;
            composition += std::string(mask->GetOpName().GetText()) + "|";
        }
        composition += m_source.AddGrading(grading).GetText();
        m_source.composition = CKvString(composition.c_str());
        // The frame as the cache holds it while paused and while playing; then the fallbacks, in turn, for as
        // long as the card shows no change.
        const struct {
            const char* name;
            CKvFrameBuffer* frame;
            const std::vector<Pixel>* card;
            EChannelView view;
            bool fallback;
        } roads[] = {{"paused", m_frame.get(), &m_card, EChannelView::Normal, false},
                     {"playing", m_playingFrame.get(), &m_card, EChannelView::Normal, false},
                     {"alpha view", m_frame.get(), &m_card, EChannelView::Alpha, true},
                     {"above white", m_brightFrame.get(), &m_brightCard, EChannelView::Normal, true}};
        bool changed = false;
        for (const auto& road : roads) {
            if (road.fallback && changed) break;
            m_source.inputs["A"] = road.frame;
            m_blitter.SetChannelView(std::int32_t(road.view));
            changed = Draw(what + " (" + road.name + ")", *road.card, road.view != EChannelView::Normal) || changed;
        }
        EXPECT_TRUE(changed) << what << ": the grade left the card as it was";
    }

    /// Draws the source on the display and renders it; true when the render changed the card.
    bool Draw(const std::string& what, const std::vector<Pixel>& card, bool alphaView) {
        CKvString composition = m_source.composition;
        if (alphaView) composition += "|*channelview10";
        const CRenderResult render = RenderString(m_software, m_source, composition, kWidth, kHeight);
        EXPECT_TRUE(render.ok) << what << ": software error " << render.error;
        m_blitter.SetViewSources({&m_source});
        m_blitter.Update(true);
        EXPECT_EQ(m_blitter.GetLastPipelines(), std::vector<CKvString>{composition}) << what;
        IKvCompositingEngine* engine = m_blitter.GetCompositingEngine();
        EXPECT_NE(engine, nullptr);
        if (!render.ok || !engine) return true;
        EXPECT_EQ(engine->GetLastError(), 0u) << what;
        if (engine->HasErrorReport()) {
            EXPECT_EQ(engine->TakeErrorReport(), CKvString()) << what;
        }
        const std::vector<std::uint32_t> shown = m_window.ReadPixels();
        int differing = 0, changed = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int got = int((shown[i] >> (8 * k)) & 0xFF), want = ToByte(render.pixels[i][k]);
                if (std::abs(want - ToByte(alphaView ? card[i][3] : card[i][k])) > kTolerance) ++changed;
                if (std::abs(got - want) > kTolerance && ++differing <= 4)
                    ADD_FAILURE() << what << " at " << i % kWidth << "," << i / kWidth << " channel " << k
                                  << ": display " << got << ", render " << want;
            }
        EXPECT_EQ(differing, 0) << what;
        return changed > 0;
    }

    const std::vector<Pixel> m_card = Card();
    std::unique_ptr<CKvImageBuffer> m_frame = CachedFrame(m_card);
    std::unique_ptr<CKvImageBuffer> m_playingFrame = CachedFrame(m_card, EPixelPrecision::Bits8);
    const std::vector<Pixel> m_brightCard = BrightCard(m_card);
    std::unique_ptr<CKvImageBuffer> m_brightFrame = CachedFrame(m_brightCard, EPixelPrecision::Half);
    CPbufferWindow m_window{kWidth, kHeight};
    CKvOpenGLBlitter m_blitter{0};
    CKvScreenLayout m_layout;
    CTestCompositionSource m_source;
    CKvSoftwareCompositingEngine m_software;
};

TEST_F(DisplayEqualsRender, EveryShippedTemplate) {
    ForEachShippedTemplate([&](const std::string& name, CKvGrading& grading) { Compare(name, grading); });
}

TEST_F(DisplayEqualsRender, EveryShippedLook) {
    ForEachShippedLook(
        [&](const std::string& name, CKvGrading& grading, CKvMask* mask) { Compare(name, grading, mask); });
}

TEST_F(DisplayEqualsRender, AProgramTheDriverRefusesShowsThePatternAndIsReportedWithItsTemplate) {
    // The program that the shipped template "Invert" draws, as a program file that the driver refuses.
    TempFolder folder;
    folder.WriteFile("shaders/Test/fxInvert.afp",
                     "!!ARBfp1.0\nTEMP r0;\nTEX r0, fragment.texcoord[0], texture[0], RECT;\n"
                     "MUL result.color, r0, nothing;\nEND\n");
    CKvShaderLibrary library(CKvString(folder.File("shaders").c_str()));
    auto* engine = static_cast<CKvGLCompositingEngine*>(m_blitter.GetCompositingEngine());
    ASSERT_NE(engine, nullptr);
    engine->GetProgramHost().SetShaderLibrary(&library);
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Invert"));
    (void)grading->AddLayer(std::move(layer));
    m_source.inputs["A"] = m_frame.get();
    m_source.composition = CKvString("A|") + m_source.AddGrading(*grading);
    m_blitter.SetViewSources({&m_source});
    m_blitter.Update(true);
    ASSERT_TRUE(engine->HasErrorReport());
    const std::string report = engine->TakeErrorReport().GetText();
    EXPECT_NE(report.find("in shader <fg yellow>fxInvert</fg> of template <fg yellow>Invert</fg>"), std::string::npos)
        << report;
    EXPECT_NE(report.find("<fg red>&gt;004  MUL result.color, r0, nothing;</fg>"), std::string::npos) << report;
    const std::vector<std::uint32_t> shown = m_window.ReadPixels();
    std::size_t asLoaded = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::abs(int((shown[i] >> (8 * k)) & 0xFF) - ToByte(m_card[i][k])) <= kTolerance;
        if (same) ++asLoaded;
    }
    EXPECT_LT(asLoaded, shown.size() / 2) << "the card was shown as if it were graded";
    engine->GetProgramHost().SetShaderLibrary(nullptr);
}

}  // namespace
