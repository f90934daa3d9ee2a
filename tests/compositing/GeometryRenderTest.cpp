#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "grading/FloatingWindow.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "grading/PanScan.h"
#include "grading/TransformationStack.h"
#include "support/GradingLayers.h"
#include "support/TempFolder.h"

namespace {

constexpr std::int32_t kWidth = 5, kHeight = 3;

Pixel Scaled(const Pixel& p, float f) {
    return {p[0] * f, p[1] * f, p[2] * f, p[3] * f};
}
Pixel Sum(const Pixel& a, const Pixel& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}

class GeometryRender : public ::testing::Test {
protected:
    GeometryRender() : picture(MakePicture(kWidth, kHeight, TestPixels())) { source.inputs["A"] = picture.get(); }

    CRenderResult Render(const CKvString& composition) {
        return RenderString(engine, source, composition, kWidth, kHeight);
    }
    static void ExpectPixels(const CRenderResult& result, const std::vector<Pixel>& expected) {
        ASSERT_TRUE(result.ok) << result.error;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(result.pixels[i][c], expected[i][c], 1e-5) << "pixel " << i << " channel " << c;
    }
    /// The test picture moved by (dx, dy) pixels, transparent black where nothing lands.
    static std::vector<Pixel> Moved(int dx, int dy) {
        std::vector<Pixel> out(kWidth * kHeight, Pixel{0, 0, 0, 0});
        const std::vector<Pixel> in = TestPixels();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int sx = x - dx, sy = y - dy;
                if (sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight) out[y * kWidth + x] = in[sy * kWidth + sx];
            }
        return out;
    }

    TempFolder folder;
    std::unique_ptr<CKvImageBuffer> picture;
    CTestCompositionSource source;
    CKvSoftwareCompositingEngine engine;
};

}  // namespace

TEST_F(GeometryRender, StretchesTheLeftHalfOverTheWidth) {
    // Output column x shows source position x / 2 + 0.25 (pixel units, centres at halves), sampled linearly
    // with transparent black beyond the left edge.
    const std::vector<Pixel> in = TestPixels();
    std::vector<Pixel> expected;
    for (int y = 0; y < kHeight; ++y) {
        const Pixel* row = &in[y * kWidth];
        const Pixel none{0, 0, 0, 0};
        expected.push_back(Sum(Scaled(none, 0.25f), Scaled(row[0], 0.75f)));
        expected.push_back(Sum(Scaled(row[0], 0.75f), Scaled(row[1], 0.25f)));
        expected.push_back(Sum(Scaled(row[0], 0.25f), Scaled(row[1], 0.75f)));
        expected.push_back(Sum(Scaled(row[1], 0.75f), Scaled(row[2], 0.25f)));
        expected.push_back(Sum(Scaled(row[1], 0.25f), Scaled(row[2], 0.75f)));
    }
    ExpectPixels(Render(CKvString("A|*stretchlefth 0.5")), expected);
}

TEST_F(GeometryRender, PansAndScansAboutThePictureCentre) {
    CKvRef<CKvPanScan> panScan = MakeRef<CKvPanScan>(0);
    panScan->SetValueAtCurrent(CKvPanScan::PanX, 1);
    panScan->SetValueAtCurrent(CKvPanScan::PanY, 1);  // pan Y points up
    source.panScans[panScan->GetPanScanOpName().GetText()] = panScan.Get();
    ExpectPixels(Render(CKvString("A|") + panScan->GetPanScanOpName()), Moved(1, -1));

    // A keystone that moves every corner two pixels right draws the picture two pixels right through the mesh.
    CKvRef<CKvTransformationStack> stack = MakeRef<CKvTransformationStack>();
    CKvStackGeometry geometry;
    geometry.keystone = {2, 0, 2, 0, 2, 0, 2, 0};
    stack->SetKeyframe(geometry);
    stack->SetFrame(0);
    source.geometry[stack->GetOpName().GetText()] = stack.Get();
    ExpectPixels(Render(CKvString("A|") + stack->GetOpName()), Moved(2, 0));
}

TEST_F(GeometryRender, LimitsALayerByItsMasksAndTheInputsAlpha) {
    // A hard-edged mask over the two left columns.
    CKvRef<CKvMask> mask = MakeRef<CKvMask>();
    CKvMaskContour contour(CKvString("left"));
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {2.0, 0.0}, {2.0, 3.0}, {0.0, 3.0}}) contour.AddPoint({x, y, 0}, 0);
    mask->Edit().contours.push_back(std::move(contour));
    const CKvString maskName = mask->GetOpName();
    source.masks[maskName.GetText()] = mask.Get();

    const struct {
        std::int32_t vectorMask, alphaMask;
        float opacity;
        const char* what;
    } cases[] = {{1, 0, 1.0f, "inside"},       {2, 0, 1.0f, "outside"},        {0, 1, 1.0f, "by alpha"},
                 {0, 2, 1.0f, "by 1 - alpha"}, {1, 0, 0.5f, "inside at half"}, {0, 0, 1.0f, "everywhere"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
        std::unique_ptr<CKvGradingLayer> layer = DoublingLayer(c.vectorMask);
        layer->SetMaskIndex(c.alphaMask);
        layer->SetOpacity(c.opacity);
        (void)grading->AddLayer(std::move(layer));
        const CKvString gradingName = source.AddGrading(*grading);
        const CRenderResult result = Render(CKvString("A|") + maskName + CKvString("|") + gradingName);
        std::vector<Pixel> expected = TestPixels();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const bool inside = i % kWidth < 2;
            float w = c.opacity;
            if (c.vectorMask == 1) w *= inside ? 1.0f : 0.0f;
            if (c.vectorMask == 2) w *= inside ? 0.0f : 1.0f;
            if (c.alphaMask == 1) w *= expected[i][3];
            if (c.alphaMask == 2) w *= 1.0f - expected[i][3];
            for (int ch = 0; ch < 3; ++ch) expected[i][ch] *= 1.0f + w;  // doubled, mixed by the weight
        }
        ExpectPixels(result, expected);
    }
}

TEST_F(GeometryRender, BlacksOutAFloatingWindowsSides) {
    // Corners 20 % in from each side (one pixel of five), with a soft edge of one pixel: column centres 0.5 to
    // 4.5 keep 0, 0.5, 1, 1 and 0.5 of their colour.
    CKvRef<CKvFloatingWindow> window = MakeRef<CKvFloatingWindow>();
    for (std::uint32_t corner = 0; corner < 4; ++corner) window->SetCornerAtCurrent(corner, 20);
    source.windows[window->GetOpName().GetText()] = window.Get();
    std::vector<Pixel> expected = TestPixels();
    const float kept[kWidth] = {0, 0.5f, 1, 1, 0.5f};
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 3; ++c) expected[i][c] *= kept[i % kWidth];
    ExpectPixels(Render(CKvString("A|") + window->GetOpName()), expected);
}

TEST_F(GeometryRender, FoldsGeometricTermsThatFollowEachOtherIntoOnePass) {
    CKvRef<CKvPanScan> across = MakeRef<CKvPanScan>(0), up = MakeRef<CKvPanScan>(0);
    across->SetValueAtCurrent(CKvPanScan::PanX, 1);
    up->SetValueAtCurrent(CKvPanScan::PanY, 1);
    source.panScans[across->GetPanScanOpName().GetText()] = across.Get();
    source.panScans[up->GetXformOpName().GetText()] = up.Get();
    (void)engine.TakePassCount();
    const CRenderResult result =
        Render(CKvString("A|") + across->GetPanScanOpName() + CKvString("|") + up->GetXformOpName());
    ExpectPixels(result, Moved(1, -1));
    EXPECT_EQ(engine.TakePassCount(), 1u);
}
