// What the viewer shows is what the render writes: every shipped template and look, at values that are not
// neutral, drawn by the OpenGL engine (Mesa's llvmpipe) and by the software engine over the same picture, in
// both row orders, agree within 0.002; the picture changes and no shader error is reported. So do the roads that
// no template takes: queued chains under masks, the display's stereo and pattern effects, and pictures uploaded
// from and read back into every kind of frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "compositing/EngineFixture.h"
#include "compositing/gl/BuiltInPrograms.h"
#include "compositing/gl/GLCompositingEngine.h"
#include "compositing/gl/PixelBufferObject.h"
#include "compositing/gl/SurfacelessGL.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/FloatingWindow.h"
#include "grading/Framing.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/PanScan.h"
#include "support/FileBytes.h"
#include "support/ShippedGradings.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 9, kHeight = 7;
// Absolute up to 1, relative above: single-precision powers of large values differ in their last bits.
constexpr float kTolerance = 0.002f;
constexpr int kMaxFlips = 2;

/// 9 x 7, an odd width: ramps with a black, a negative and an above-white pixel, and a one-pixel line across and
/// down for the filters that only touch thin lines.
std::vector<Pixel> Picture() {
    std::vector<Pixel> pixels;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x)
            pixels.push_back(
                {0.1f + 0.08f * float(x), 0.05f + 0.11f * float(y), 0.6f - 0.04f * float(x + y), y == 5 ? 0.5f : 1.0f});
    for (std::int32_t x = 0; x < kWidth; ++x) pixels[std::size_t(3 * kWidth + x)] = {0.95f, 0.9f, 0.85f, 1};
    for (std::int32_t y = 0; y < kHeight; ++y) pixels[std::size_t(y * kWidth + 6)] = {0.02f, 0.9f, 0.1f, 1};
    pixels[0] = {0, 0, 0, 1};
    pixels[std::size_t(kWidth + 2)] = {-0.25f, -0.1f, -0.5f, 1};
    pixels[std::size_t(5 * kWidth + 4)] = {1.5f, 2.0f, 1.25f, 1};
    return pixels;
}

class ViewerEqualsRender : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_gl.GetFailure(), "") << "the cross-engine test needs a surfaceless Mesa context";
        m_gpu = std::make_unique<CKvGLCompositingEngine>(&m_gl.GetContext(), nullptr);
        m_gpu->EnableErrorReport(true);
        m_cpu.EnableErrorReport(true);
    }

    /// Both engines over the picture in both row orders, through the mask when there is one.
    void Compare(const CKvString& what, CKvGrading& grading, CKvMask* mask = nullptr) {
        const std::vector<Pixel> pixels = Picture();
        for (const bool topToBottom : {true, false}) {
            auto picture = MakePicture(kWidth, kHeight, pixels, topToBottom);
            CTestCompositionSource source;
            source.inputs["A"] = picture.get();
            CKvString composition("A|");
            if (mask) {
                source.masks[mask->GetOpName().GetText()] = mask;
                composition += mask->GetOpName() + "|";
            }
            composition += source.AddGrading(grading);
            const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
            const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
            const char* order = topToBottom ? "top-down" : "bottom-up";
            ASSERT_TRUE(render.ok) << what.GetText() << " software error " << render.error;
            ASSERT_TRUE(view.ok) << what.GetText() << " OpenGL error " << view.error;
            EXPECT_EQ(m_cpu.GetLastErrorDetail(), 0u) << what.GetText();
            EXPECT_EQ(m_gpu->GetLastErrorDetail(), 0u) << what.GetText();
            EXPECT_EQ(m_gpu->GetProgramHost().GetReportText(), CKvString())
                << what.GetText() << ": " << m_gpu->GetProgramHost().GetReportText().GetText();
            float changed = 0;
            std::string flips;
            int flipped = 0;
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                bool agrees = true;
                for (int c = 0; c < 4; ++c) {
                    changed = std::max(changed, std::fabs(render.pixels[i][c] - pixels[i][c]));
                    const float limit = kTolerance * std::max(1.0f, std::fabs(render.pixels[i][c]));
                    agrees = agrees && std::fabs(view.pixels[i][c] - render.pixels[i][c]) <= limit;
                }
                if (!agrees) {
                    ++flipped;
                    flips += " " + std::to_string(i);
                }
            }
            // A filter that picks between near-equal candidates (the quietest quadrant, say) may pick the other
            // one where single-precision sums differ in their last bit: the odd pixel, never a region.
            EXPECT_LE(flipped, kMaxFlips) << what.GetText() << " " << order << ": pixels" << flips << " differ";
            EXPECT_GT(changed, 1e-3f) << what.GetText() << ": the grade left the picture as it was";
        }
    }

    TempFolder m_folder;
    CSurfacelessGL m_gl;
    std::unique_ptr<CKvGLCompositingEngine> m_gpu;
    CKvSoftwareCompositingEngine m_cpu;
};

TEST_F(ViewerEqualsRender, EveryShippedTemplate) {
    ForEachShippedTemplate(
        [&](const std::string& name, CKvGrading& grading) { Compare(CKvString(name.c_str()), grading); });
}

TEST_F(ViewerEqualsRender, EveryShippedLook) {
    int masked = 0;
    ForEachShippedLook([&](const std::string& name, CKvGrading& grading, CKvMask* mask) {
        Compare(CKvString(name.c_str()), grading, mask);
        if (mask && !mask->Data().contours.empty()) ++masked;
    });
    EXPECT_GE(masked, 1) << "a look with a soft mask";
}

TEST_F(ViewerEqualsRender, TheColourSpaceOfEveryInputCurveAndStage) {
    // Curve 9 stands for every number past the last; 10 to the power of a negative input is small, not 0.
    struct Case {
        double curve;
        const char* firstTable;
        const char* lastTable;
    } cases[] = {{0, "Teal Orange.cube", nullptr},
                 {1, nullptr, nullptr},
                 {2, nullptr, nullptr},
                 {3, nullptr, "Film Print.cube"},
                 {4, nullptr, nullptr},
                 {5, nullptr, nullptr},
                 {6, nullptr, nullptr},
                 {7, nullptr, nullptr},
                 {8, nullptr, nullptr},
                 {9, "Monochrome.cube", nullptr}};
    for (const Case& test : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Korvex.ColorSpace"));
        (void)layer->SetNumber(CKvString("InputCurve"), test.curve, CKvString("0"));
        const char* const components[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            const CKvString c(components[i]);
            (void)layer->SetNumber(CKvString("Exposure.") + c, 0.8 + 0.2 * i, CKvString("1"));
            (void)layer->SetNumber(CKvString("BlackLevel.") + c, 0.02 * (i - 1), CKvString("0"));
            (void)layer->SetNumber(CKvString("matrixR.") + c, i == 0 ? 0.9 : 0.05, CKvString(i == 0 ? "1" : "0"));
            (void)layer->SetNumber(CKvString("matrixG.") + c, i == 1 ? 1.1 : -0.05, CKvString(i == 1 ? "1" : "0"));
            (void)layer->SetNumber(CKvString("matrixB.") + c, i == 2 ? 0.95 : 0.1, CKvString(i == 2 ? "1" : "0"));
        }
        if (test.firstTable) (void)layer->SetText(CKvString("MatrixLUT"), CKvString(test.firstTable), CKvString(""));
        if (test.lastTable) (void)layer->SetText(CKvString("BaseLUT"), CKvString(test.lastTable), CKvString(""));
        (void)grading->AddLayer(std::move(layer));
        Compare(CKvString("colour space, curve ") + CKvString(std::to_string(int(test.curve)).c_str()), *grading);
    }
}

TEST_F(ViewerEqualsRender, ThePrimaryAndTheStereoMatchInEachOfTheirForms) {
    // The shipped templates move every range alike, which takes the one-range forms; these take the others.
    struct Setting {
        const char* name;
        double value;
    };
    struct Case {
        const char* what;
        const char* shader;
        std::vector<Setting> settings;
    } cases[] = {
        {"three ranges",
         "Primary",
         {{"gainLow.r", 0.5}, {"saturationLow", 1.3}, {"offsetHigh.b", 0.05}, {"rangeLowMid", 0.3}}},
        {"three ranges, gamma and saturation after it in the middle",
         "Primary",
         {{"gammaMid.g", 1.4}, {"postSaturationMid", 1.6}, {"gainHigh.b", -0.4}}},
        {"three ranges, every gamma",
         "Primary",
         {{"gammaLow.r", 0.8},
          {"gammaMid.g", 1.3},
          {"gammaHigh.b", 2.0},
          {"postSaturationLow", 0.5},
          {"postSaturationHigh", 1.5}}},
        {"one range with gamma and saturation after it",
         "Primary",
         {{"gamma.r", 1.3}, {"postSaturation", 1.5}, {"saturation", 1.2}, {"gain.g", 0.3}}},
        {"stereo match in three ranges",
         "StereoColorMatch",
         {{"gainLow.x", 0.4}, {"offsetMid.y", 0.02}, {"gainHigh.z", -0.3}, {"offsetHigh.x", -0.05}}},
        {"stereo match in one range", "StereoColorMatch", {{"gain.y", 0.3}, {"offset.x", 0.04}}},
    };
    for (const Case& test : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString(test.shader));
        for (const Setting& setting : test.settings)
            (void)layer->SetNumber(CKvString(setting.name), setting.value, CKvString("0"));
        (void)grading->AddLayer(std::move(layer));
        Compare(CKvString(test.what), *grading);
    }
}

}  // namespace

namespace {

TEST_F(ViewerEqualsRender, CompositionStringsGiveTheSameCodesAndPictures) {
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    std::vector<Pixel> half(pixels.size(), Pixel{0.9f, 0.1f, 0.3f, 0.5f});
    auto b = MakePicture(kWidth, kHeight, half);
    CKvRef<CKvGrading> gain = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Gain"));
    for (const char* name : {"gain.r", "gain.g", "gain.b"}) (void)layer->SetNumber(CKvString(name), 0.5, "0");
    (void)gain->AddLayer(std::move(layer));
    CTestCompositionSource source;
    source.inputs["A"] = a.get();
    source.inputs["B"] = b.get();
    auto small = MakePicture(5, 3, TestPixels());  // a smaller picture, centred on the canvas
    source.inputs["S"] = small.get();
    const std::string g = source.AddGrading(*gain).GetText();
    // A zoom by 1.5 panned a pixel and a half: a transform that samples between texels.
    CKvRef<CKvPanScan> zoom = MakeRef<CKvPanScan>();
    zoom->SetValueAtCurrent(CKvPanScan::ScaleX, 1.5);
    zoom->SetValueAtCurrent(CKvPanScan::ScaleY, 1.5);
    zoom->SetValueAtCurrent(CKvPanScan::PanX, 1.5);
    const std::string panScan = zoom->GetPanScanOpName().GetText();
    source.panScans[panScan] = zoom.Get();
    // A floating window whose left edge slants from 10 % at the top to 25 % at the bottom.
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    window->SetCornerAtCurrent(CKvFloatingWindow::TopLeft, 10);
    window->SetCornerAtCurrent(CKvFloatingWindow::BottomLeft, 25);
    window->SetCornerAtCurrent(CKvFloatingWindow::TopRight, 5);
    const std::string floating = window->GetOpName().GetText();
    source.windows[floating] = window.Get();
    const struct {
        std::string composition;
        std::uint32_t code;
    } cases[] = {
        {"A|B|*over 1", 0},
        {"A|B|*over 0.5", 0},
        {"A|B|*overp 1", 0},
        {"A|B|*fade 0.25", 0},
        {"A|S|*over 1", 0},
        {"S|" + g, 0},
        {"A|B|*copyalpha", 0},
        {"?|A|*over 1", 0},
        {"A|*push|" + g + "|*pop|*fade 0.25", 0},
        {"A|" + g + "|B|*over 1", 0},
        {"A|*rgb 1,0,0,1|*over 1", 0},
        {"A|*flipv|" + g, 0},
        {"A|*fliph", 0},
        {"A|Teal Orange.cube|*lut", 0},
        {"A|" + g + "|Film Print.cube|*lut|" + g, 0},
        {"A|*channelview28", 0},
        {"A|*diffmapbg", 0},
        {"A|*stretchlefth 0.5", 0},
        {"A|" + panScan, 0},
        {"A|" + floating, 0},
        {"A|" + g + "|" + floating, 0},
        {"A|" + panScan + "|" + g, 0},
        {"A|" + g + "|" + panScan, 0},
        {"A|*stretchbottom 0.25|" + g, 0},
        {"A|*mscopeeven", 0},
        {"A|*patternodd", 0},
        {"A|*scanlineseven|" + g, 0},
        {"", 1},
        {"A|*stretchleft 1.5", 2},
        {"*push", 3},
        {"A|*pop", 4},
        {"A|*lut", 5},
        {"A|*grading99", 6},
        {"A|*over 1", 10},
        {"No Such Picture", 17},
        {"A|*stereomesh7", 19},
    };
    std::vector<std::pair<std::string, std::uint32_t>> strings;
    for (const auto& c : cases) strings.emplace_back(c.composition, c.code);
    // Every channel view, the picture's negative and above-white values included.
    for (std::uint32_t view = 1; view < kChannelViewCount; ++view)
        strings.emplace_back("A|*channelview" + std::to_string(view), 0);
    for (const auto& [text, code] : strings) {
        const CKvString composition(text.c_str());
        const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
        EXPECT_EQ(render.error, code) << text << " (software)";
        EXPECT_EQ(view.error, code) << text << " (OpenGL)";
        if (code != 0 || !render.ok || !view.ok) continue;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(view.pixels[i][k], render.pixels[i][k],
                            kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k])))
                    << text << " pixel " << i << " channel " << k;
    }
}

}  // namespace

namespace {

TEST_F(ViewerEqualsRender, MasksOpacityAndAlphaModesLimitALayerAlike) {
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    CKvMaskContour contour(CKvString("window"));
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {6.5, 1.0}, {6.5, 5.0}, {1.0, 5.0}})
        contour.AddPoint({x, y, 1.5}, 0);
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    CTestCompositionSource source;
    source.inputs["A"] = a.get();
    const std::string maskName = mask->GetOpName().GetText();
    source.masks[maskName] = mask.Get();
    const struct {
        std::int32_t maskMode, alphaMode;
        float opacity;
    } cases[] = {{1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 0, 0.5f}, {1, 1, 0.75f}, {2, 2, 0.5f}};
    for (const auto& c : cases) {
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId(CKvString("Invert"));
        layer->SetVectorMask(c.maskMode);
        layer->SetMaskIndex(c.alphaMode);
        layer->SetOpacity(c.opacity);
        (void)grading->AddLayer(std::move(layer));
        const CKvString composition = CKvString(("A|" + maskName + "|").c_str()) + source.AddGrading(*grading);
        const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok) << composition.GetText();
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(view.pixels[i][k], render.pixels[i][k], kTolerance)
                    << "mask " << c.maskMode << " alpha " << c.alphaMode << " opacity " << c.opacity << " pixel " << i
                    << " channel " << k;
    }
}

}  // namespace

namespace {

/// A one-channel float mosaic of the picture's size, in either row order.
std::unique_ptr<CKvImageBuffer> Mosaic(bool topToBottom) {
    auto mosaic = CKvImageBuffer::Create(
        kWidth + 1, kHeight + 1,
        CKvPixelFormat(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false, topToBottom));
    for (std::uint32_t y = 0; y < std::uint32_t(kHeight + 1); ++y) {
        auto* row = reinterpret_cast<float*>(mosaic->GetWritableRows()[y]);
        for (std::uint32_t x = 0; x < std::uint32_t(kWidth + 1); ++x)
            row[x] = 0.1f + 0.07f * float(x) + 0.05f * float(y) + ((x + y) % 3 == 0 ? 0.2f : 0.0f);
    }
    return mosaic;
}

TEST_F(ViewerEqualsRender, RawMosaicsColourMatricesAndLogCInputsAlike) {
    const std::int32_t width = kWidth + 1, height = kHeight + 1;
    struct Case {
        const char* what;
        int quality;
        bool gains;
        bool matrix;
        bool logC;
        int matrixMode = 0;
        int algorithm = 3;  // the user's de-Bayer setting: 4 adds the artefact remover to Log C
        bool repeatedChroma = false;
    } cases[] = {{"bilinear", 1, false, false, false},
                 {"gradient", 2, false, false, false},
                 {"adaptive", 3, false, false, false},
                 {"adaptive with gains", 3, true, false, false},
                 {"colour matrix", 0, false, true, false},
                 {"colour matrix of 4:2:2", 0, false, true, false, 1},
                 {"Log C", 0, false, false, true},
                 {"Log C with the artefact remover", 0, false, false, true, 0, 4},
                 {"colour matrix of 4:2:2 chroma repeated over pairs", 0, false, true, false, 0, 3, true}};
    // The picture under the matrices and the curve: ramps across and down, with black, negative and above-white
    // values, so that a sample taken from the wrong place or line shows.
    std::vector<Pixel> ramps;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            ramps.push_back({0.05f + 0.09f * float(x), 0.6f - 0.07f * float(y), 0.2f + 0.03f * float(x * y % 7), 1});
    ramps[0] = {0, 0, 0, 1};
    ramps[std::size_t(width + 3)] = {-0.2f, -0.05f, -0.3f, 1};
    ramps[std::size_t(4 * width + 5)] = {1.6f, 1.2f, 2.0f, 1};
    for (const Case& c : cases)
        for (const bool topToBottom : {true, false}) {
            CKvEnvironment::Instance().GetUserSettings().Set(CKvString("Application.OpenGLBlitter.DeBayerAlgorithm"),
                                                             c.algorithm);
            auto input = c.quality ? Mosaic(topToBottom) : MakePicture(width, height, ramps, topToBottom);
            CKvFrameAttributes& attributes = input->Attributes();
            if (c.quality) {
                attributes.isBayer = true;
                attributes.bayerPattern = EBayerPattern::Rggb;
            }
            if (c.gains) {
                input->GetMetadata().Add(CKvString("Internal.Format.BayerWB.Red"), CKvString("1.5"));
                input->GetMetadata().Add(CKvString("Internal.Format.BayerWB.Blue"), CKvString("0.75"));
            }
            if (c.matrix) {
                attributes.hasColourMatrix = true;
                attributes.colourMatrix = {1.2f, 0.1f, 0, 0.01f, 0, 0.9f, 0.1f, 0, 0.05f, 0, 1.1f, -0.02f};
                attributes.colourMatrixMode = c.matrixMode;
                attributes.repeatedChroma = c.repeatedChroma ? 1 : 0;
            }
            attributes.isLogC = c.logC;
            if (c.logC) {
                input->GetMetadata().Add(CKvString("Src.Alexa.ISO"), CKvString("800"));
                input->GetMetadata().Add(CKvString("Src.Alexa.CCT"), CKvString("3200"));
            }
            m_cpu.SetDeBayerQuality(c.quality);
            m_gpu->SetDeBayerQuality(c.quality);
            CTestCompositionSource source;
            source.inputs["R"] = input.get();
            const CRenderResult render = RenderString(m_cpu, source, CKvString("R"), width, height);
            const CRenderResult view = RenderString(*m_gpu, source, CKvString("R"), width, height);
            const char* order = topToBottom ? "top-down" : "bottom-up";
            ASSERT_TRUE(render.ok && view.ok) << c.what << " " << order << ": " << render.error << ", " << view.error;
            int flipped = 0;
            for (std::size_t i = 0; i < render.pixels.size(); ++i) {
                bool agrees = true;
                for (int k = 0; k < 4; ++k)
                    agrees = agrees && std::fabs(view.pixels[i][k] - render.pixels[i][k]) <=
                                           kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k]));
                if (!agrees && ++flipped <= 3)
                    ADD_FAILURE() << c.what << " " << order << " pixel " << i << ": OpenGL " << view.pixels[i][0] << ","
                                  << view.pixels[i][1] << "," << view.pixels[i][2] << " software "
                                  << render.pixels[i][0] << "," << render.pixels[i][1] << "," << render.pixels[i][2];
            }
            if (c.quality) continue;
            float changed = 0;
            for (std::size_t i = 0; i < ramps.size(); ++i)
                for (int k = 0; k < 3; ++k) changed = std::max(changed, std::fabs(render.pixels[i][k] - ramps[i][k]));
            EXPECT_GT(changed, 0.01f) << c.what << " " << order << ": the input was shown as it is";
        }
}

}  // namespace

namespace {

/// The colour index (0 red, 1 green, 2 blue) of the site at picture column x, line y (from the top) of a
/// mosaic whose top-left cell is `pattern`, and whether it is the green of the cell's second line.
struct CSite {
    int channel;
    bool secondGreen;
};
CSite SiteAt(EBayerPattern pattern, std::int32_t x, std::int32_t y) {
    // The cells row by row: GBRG, BGGR, RGGB, GRBG.
    static constexpr int kCells[4][4] = {{1, 2, 0, 1}, {2, 1, 1, 0}, {0, 1, 1, 2}, {1, 0, 2, 1}};
    const int channel = kCells[static_cast<int>(pattern) - 1][(y % 2) * 2 + x % 2];
    return {channel, channel == 1 && y % 2 == 1};
}

TEST_F(ViewerEqualsRender, RawMosaicsOfEveryPatternRowOrderAndSizeAlike) {
    // Red 1.5, the first line's green 1.1, the second's 0.9, blue 0.75: every site of the cell its own gain.
    // Quality 4 is the user's setting that also runs a Log C mosaic through the artefact remover.
    constexpr double kGains[4] = {1.5, 1.1, 0.9, 0.75};
    const Pixel flat{0.3f, 0.5f, 0.2f, 1};
    const EBayerPattern patterns[] = {EBayerPattern::Gbrg, EBayerPattern::Bggr, EBayerPattern::Rggb,
                                      EBayerPattern::Grbg};
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{12, 10}, {13, 10}, {12, 11}, {13, 11}};
    for (const int quality : {0, 1, 2, 3, 4})
        for (const EBayerPattern pattern : patterns)
            for (const auto& [width, height] : sizes)
                for (const bool topToBottom : {true, false})
                    for (const bool mirrored : {false, true})
                        for (const bool balanced : {false, true}) {
                            std::ostringstream what;
                            what << "quality " << quality << " pattern " << static_cast<int>(pattern) << " " << width
                                 << "x" << height << (topToBottom ? " top-down" : " bottom-up")
                                 << (mirrored ? " mirrored" : "") << (balanced ? " balanced" : "");
                            SCOPED_TRACE(what.str());
                            m_cpu.SetDeBayerQuality(quality);
                            m_gpu->SetDeBayerQuality(quality);
                            CKvEnvironment::Instance().GetUserSettings().Set(
                                CKvString("Application.OpenGLBlitter.DeBayerAlgorithm"), quality);
                            // A flat colour, which every quality must give back inside the picture, and a
                            // mosaic with edges, which the two engines must interpolate alike everywhere.
                            for (const bool textured : {false, true}) {
                                auto mosaic = CKvImageBuffer::Create(
                                    std::uint32_t(width), std::uint32_t(height),
                                    CKvPixelFormat(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb,
                                                   false, topToBottom));
                                for (std::int32_t y = 0; y < height; ++y) {
                                    auto* row = reinterpret_cast<float*>(mosaic->GetWritableRows()[y]);
                                    for (std::int32_t x = 0; x < width; ++x) {
                                        const CSite site = SiteAt(pattern, x, y);
                                        const double gain = !balanced           ? 1.0
                                                            : site.channel != 1 ? kGains[site.channel == 0 ? 0 : 3]
                                                                                : kGains[site.secondGreen ? 2 : 1];
                                        const float value = textured ? 0.1f + 0.07f * float(x) + 0.05f * float(y) +
                                                                           ((x + 2 * y) % 5 == 0 ? 0.3f : 0.0f) +
                                                                           0.1f * float(site.channel)
                                                                     : flat[std::size_t(site.channel)];
                                        row[x] = static_cast<float>(value / gain);
                                    }
                                }
                                mosaic->Attributes().isBayer = true;
                                mosaic->Attributes().bayerPattern = pattern;
                                mosaic->Attributes().isLogC = quality == 4;
                                if (balanced) {
                                    const char* names[4] = {"Red", "Green1", "Green2", "Blue"};
                                    for (int i = 0; i < 4; ++i)
                                        mosaic->GetMetadata().Add(
                                            CKvString("Internal.Format.BayerWB.") + CKvString(names[i]),
                                            CKvString(std::to_string(kGains[i]).c_str()));
                                }
                                CTestCompositionSource source;
                                source.inputs["R"] = mosaic.get();
                                const CKvString composition(mirrored ? "R|*fliph" : "R");
                                const CRenderResult render = RenderString(m_cpu, source, composition, width, height);
                                const CRenderResult view = RenderString(*m_gpu, source, composition, width, height);
                                ASSERT_TRUE(render.ok && view.ok) << render.error << ", " << view.error;
                                int differing = 0;
                                for (std::size_t i = 0; i < render.pixels.size(); ++i)
                                    for (int k = 0; k < 4; ++k)
                                        if (std::fabs(view.pixels[i][k] - render.pixels[i][k]) >
                                                kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k])) &&
                                            ++differing <= 3)
                                            ADD_FAILURE() << (textured ? "edges" : "flat") << " pixel " << i
                                                          << " channel " << k << ": OpenGL " << view.pixels[i][k]
                                                          << " software " << render.pixels[i][k];
                                if (textured || quality == 0 || quality == 4) continue;
                                for (std::int32_t y = 3; y + 3 < height; ++y)
                                    for (std::int32_t x = 3; x + 3 < width; ++x)
                                        for (int k = 0; k < 3; ++k) {
                                            const std::size_t i = std::size_t(y * width + x);
                                            ASSERT_NEAR(render.pixels[i][k], flat[k], 1e-4)
                                                << "software " << x << "," << y << " channel " << k;
                                            ASSERT_NEAR(view.pixels[i][k], flat[k], 1e-4)
                                                << "OpenGL " << x << "," << y << " channel " << k;
                                        }
                            }
                        }
}

}  // namespace

namespace {

TEST_F(ViewerEqualsRender, AFramingWithACropAndAPixelAspectFramesAlike) {
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    const struct {
        const char* crop;
        double aspect;
    } cases[] = {{"", 1.5}, {"L1 W6", 1.0}, {"T2 H4", 0.75}};
    for (const auto& c : cases) {
        CKvRef<CKvFraming> framing = MakeRef<CKvFraming>();
        framing->enabled = true;
        framing->pixelAspectX = c.aspect;
        if (*c.crop) {
            ASSERT_TRUE(framing->crop.Parse(CKvString(c.crop))) << c.crop;
        }
        CTestCompositionSource source;
        source.inputs["A"] = a.get();
        source.framing = framing.Get();
        const CRenderResult render = RenderString(m_cpu, source, CKvString("A"), kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, CKvString("A"), kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok) << c.crop << ": " << render.error << ", " << view.error;
        EXPECT_NE(render.pixels, pixels) << c.crop << ": the framing changes the picture";
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(view.pixels[i][k], render.pixels[i][k],
                            kTolerance * std::max(1.0f, std::fabs(render.pixels[i][k])))
                    << "crop " << c.crop << " aspect " << c.aspect << " pixel " << i << " channel " << k;
    }
}

}  // namespace

namespace {

// Two LUT files whose names differ only in letter case are two files here: the viewer draws each, as the render
// does, and never the one it drew before.
TEST_F(ViewerEqualsRender, LutFilesWhoseNamesDifferInLetterCaseAreApart) {
    // Ramps of 64 entries, so that the edge of a table (where the processor stops a little short of the last
    // texel centre) costs nothing.
    std::string tint = "LUT_1D_SIZE 64\n", other = "LUT_1D_SIZE 64\n";
    for (int e = 0; e < 64; ++e) {
        const double x = e / 63.0;
        tint += std::to_string(x) + " " + std::to_string(x * 0.5) + " " + std::to_string(x * 0.25) + "\n";
        other += std::to_string(0.5 - x * 0.5) + " " + std::to_string(x) + " 0\n";
    }
    TempFolder folder;
    folder.WriteFile("tint.cube", tint);
    folder.WriteFile("TINT.cube", other);
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    CTestCompositionSource source;
    source.inputs["A"] = a.get();
    std::vector<Pixel> drawn[2];
    int i = 0;
    for (const char* name : {"tint.cube", "TINT.cube"}) {
        const CKvString composition(("A|" + folder.File(name) + "|*lut").c_str());
        const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok) << name << " " << render.error << " " << view.error;
        for (std::size_t p = 0; p < pixels.size(); ++p)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(view.pixels[p][k], render.pixels[p][k], kTolerance) << name << " pixel " << p << " " << k;
        drawn[i++] = view.pixels;
    }
    EXPECT_NE(drawn[0][3][0], drawn[1][3][0]);
}

}  // namespace

namespace {

/// A grading of one layer of the shader with the values and the opacity.
CKvRef<CKvGrading> OneLayer(const char* shader, std::initializer_list<std::pair<const char*, double>> values,
                            float opacity = 1.0f) {
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    for (const auto& [name, value] : values) (void)layer->SetNumber(CKvString(name), value, "0");
    layer->SetOpacity(opacity);
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

TEST_F(ViewerEqualsRender, QueuedChainsAndDisplayEffectsDrawAlike) {
    const std::vector<Pixel> pixels = Picture();
    auto a = MakePicture(kWidth, kHeight, pixels);
    std::vector<Pixel> other(pixels.size(), Pixel{0.9f, 0.1f, 0.3f, 0.5f});
    auto b = MakePicture(kWidth, kHeight, other);
    CTestCompositionSource source;
    source.inputs["A"] = a.get();
    source.inputs["B"] = b.get();
    const CKvRef<CKvGrading> gain = OneLayer("Gain", {{"gain.r", 0.5}, {"gain.g", 1.5}, {"gain.b", 0.75}});
    const CKvRef<CKvGrading> invert = OneLayer("Invert", {});
    const CKvRef<CKvGrading> halfInvert = OneLayer("Invert", {}, 0.5f);
    const std::string g = source.AddGrading(*gain).GetText();
    const std::string i = source.AddGrading(*invert).GetText();
    const std::string h = source.AddGrading(*halfInvert).GetText();
    CKvMaskContour contour(CKvString("window"));
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {6.5, 1.0}, {6.5, 5.0}, {1.0, 5.0}})
        contour.AddPoint({x, y, 1.5}, 0);
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    mask->Edit().contours.push_back(std::move(contour));
    const std::string m = mask->GetOpName().GetText();
    source.masks[m] = mask.Get();
    const std::string cases[] = {
        // Queued passes flushed into pooled targets, with and without masks, around a flip and a push.
        "A|" + g + "|" + i + "|" + g,
        "A|" + m + "|" + i + "|" + g,
        "A|" + g + "|" + m + "|" + h + "|" + i,
        "A|" + g + "|*fliph|" + i,
        "A|" + g + "|*push|" + i + "|*pop|B|*over 0.5",
        "A|B|" + m + "|*over 0.75",
        "A|B|*fade 0.5|" + g,
        "A|" + h + "|" + h,
        // The display's pattern and stereo effects, as the last pass and inside a chain.
        "A|*patterneven",
        "A|*scanlinesodd",
        "A|*columnsodd",
        "A|*columnseven|" + g,
        "A|*anaglyphred",
        "A|*anaglyphcyan",
        "A|*blendbg 0.5",
        "A|*diffmapfg",
        "A|*mainctx|" + g,
    };
    for (const std::string& text : cases) {
        const CKvString composition(text.c_str());
        const CRenderResult render = RenderString(m_cpu, source, composition, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, composition, kWidth, kHeight);
        ASSERT_TRUE(render.ok) << text << ": software error " << render.error;
        ASSERT_TRUE(view.ok) << text << ": OpenGL error " << view.error;
        ExpectRendersAlike(view, render, kWidth, text);
    }
}

}  // namespace

namespace {

CKvPixelFormat Format(EPixelLayout layout, EPixelPrecision precision, EChannelOrder order, bool topToBottom,
                      bool bigEndian = false) {
    return CKvPixelFormat(layout, precision, order, bigEndian, topToBottom);
}

/// The smallest step of the format's samples, in which two engines' quantised results may differ.
float StepOf(const CKvPixelFormat& format) {
    switch (format.GetPrecision()) {
        case EPixelPrecision::Bits8:
            return 1.0f / 255.0f;
        case EPixelPrecision::Bits10:
        case EPixelPrecision::Bits10Plus2:
            return 1.0f / 1023.0f;
        case EPixelPrecision::Half:
            return 1.0f / 1024.0f;
        default:
            return 1.0f / 65535.0f;
    }
}

TEST_F(ViewerEqualsRender, FramesOfEveryKindAreReadBackAndUploadedAlike) {
    const std::vector<Pixel> pixels = Picture();
    const CKvRef<CKvGrading> gain = OneLayer("Gain", {{"gain.r", 0.5}, {"gain.g", 0.75}, {"gain.b", 0.25}});
    auto picture = MakePicture(kWidth, kHeight, pixels);
    // The display's engine streams its uploads through a pixel buffer, whose rows are padded to 4 bytes.
    const CKvRef<CKvPixelBufferObject> buffer = CKvRef<CKvPixelBufferObject>::Adopt(new CKvPixelBufferObject(true));
    ASSERT_TRUE(buffer->HasBuffer());
    CKvGLCompositingEngine viaBuffer(&m_gl.GetContext(), buffer.Get());
    const CKvPixelFormat formats[] = {
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Bgr, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits8, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Bgr, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Bits8, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Bits10, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgb, EPixelPrecision::Int16, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Int16, EChannelOrder::Rgb, true, true),
        Format(EPixelLayout::Rgba, EPixelPrecision::Half, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgb, EPixelPrecision::Float, EChannelOrder::Bgr, true),
        Format(EPixelLayout::Intensity, EPixelPrecision::Bits8, EChannelOrder::Rgb, true),
        Format(EPixelLayout::Intensity, EPixelPrecision::Float, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgba, EPixelPrecision::Bits10, EChannelOrder::Rgb, false),
        Format(EPixelLayout::Rgba, EPixelPrecision::Int32, EChannelOrder::Rgb, true),
    };
    for (const CKvPixelFormat& format : formats) {
        const std::string what =
            "format " + std::to_string(int(format.GetLayout())) + "/" + std::to_string(int(format.GetPrecision())) +
            "/" + std::to_string(int(format.GetChannelOrder())) +
            (format.IsTopToBottom() ? " top-down" : " bottom-up") + (format.IsBigEndian() ? " big-endian" : "");
        // Uploaded: the frame in the format, graded, read back as floats.
        auto input = CKvImageBuffer::Create(kWidth, kHeight, format);
        ASSERT_TRUE(input) << what;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x)
                input->WritePixelRgbaF(std::uint32_t(x), std::uint32_t(y), pixels[std::size_t(y * kWidth + x)].data());
        CTestCompositionSource source;
        source.inputs["F"] = input.get();
        source.inputs["A"] = picture.get();
        const CKvString uploaded = CKvString("F|") + source.AddGrading(*gain);
        const CRenderResult render = RenderString(m_cpu, source, uploaded, kWidth, kHeight);
        const CRenderResult view = RenderString(*m_gpu, source, uploaded, kWidth, kHeight);
        const CRenderResult streamed = RenderString(viaBuffer, source, uploaded, kWidth, kHeight);
        ASSERT_TRUE(render.ok && view.ok && streamed.ok) << what << ": " << render.error << ", " << view.error;
        ExpectRendersAlike(view, render, kWidth, what + " uploaded");
        ExpectRendersAlike(streamed, render, kWidth, what + " uploaded through a pixel buffer");

        // Read back: the graded float picture into a frame of the format.
        const CKvString readBack = CKvString("A|") + source.AddGrading(*gain);
        auto cpuTarget = CKvImageBuffer::Create(kWidth, kHeight, format);
        auto gpuTarget = CKvImageBuffer::Create(kWidth, kHeight, format);
        ASSERT_TRUE(RenderInto(m_cpu, source, readBack, *cpuTarget)) << what << ": " << m_cpu.GetLastError();
        ASSERT_TRUE(RenderInto(*m_gpu, source, readBack, *gpuTarget)) << what << ": " << m_gpu->GetLastError();
        const std::vector<Pixel> expected = PixelsOf(*cpuTarget), drawn = PixelsOf(*gpuTarget);
        int reported = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (std::fabs(drawn[i][k] - expected[i][k]) > StepOf(format) * 1.01f + 1e-6f && ++reported <= 4)
                    ADD_FAILURE() << what << " read back pixel " << i << " channel " << k << ": OpenGL " << drawn[i][k]
                                  << " software " << expected[i][k];
    }
}

}  // namespace
