// A mask drawn in the editor limits a grade in the render, at full size and at the half size a proxy loads at.
#include <gtest/gtest.h>

#include "EditorsRig.h"
#include "compositing/EngineFixture.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "panels/editors/MaskEditor.h"
#include "support/GradingLayers.h"
#include "timeline/clips/MaskClip.h"

namespace {

constexpr float kGrey = 0.25f;

/// A flat grey picture of the given size.
std::unique_ptr<CKvImageBuffer> Grey(std::uint32_t width, std::uint32_t height) {
    auto picture = CKvImageBuffer::Create(width, height, FloatRgba());
    const float grey[4] = {kGrey, kGrey, kGrey, 1};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) picture->WritePixelRgbaF(x, y, grey);
    return picture;
}

class MaskRender : public ::testing::Test, protected EditorsRig {
protected:
    MaskRender() {
        mask = new CKvMaskEditor(host.root.get(), editorHost);
        editor = mask;
        mask->SetGeometry({0, 0, 900, 260}, true);
        mask->SetClip(&clip);
        (void)grading->AddLayer(DoublingLayer(1));  // doubles the picture inside the mask
    }

    /// The shot graded through the clip's mask, rendered at the given size (the shot loaded at that size).
    struct Frame {
        std::int32_t width = 0, height = 0;
        std::vector<Pixel> pixels;
        [[nodiscard]] bool Graded(std::int32_t x, std::int32_t y) const {
            return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)][0] > 1.5f * kGrey;
        }
    };
    Frame Render(std::int32_t width, std::int32_t height) {
        const std::unique_ptr<CKvImageBuffer> picture =
            Grey(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        CTestCompositionSource source;
        source.inputs["A"] = picture.get();
        CKvMask& held = clip.GetHeldMask();
        const CKvString maskName = held.GetOpName();
        source.masks[maskName.GetText()] = &held;
        const CKvString gradingName = source.AddGrading(*grading);
        CKvSoftwareCompositingEngine engine;
        CRenderResult result =
            RenderString(engine, source, CKvString("A|") + maskName + CKvString("|") + gradingName, width, height);
        EXPECT_TRUE(result.ok) << result.error;
        return {width, height, std::move(result.pixels)};
    }
    /// The first ungraded column right of the centre on the middle row, and the first ungraded row above the
    /// centre on the middle column: where the circle's right and top edges lie.
    static std::pair<std::int32_t, std::int32_t> Edges(const Frame& frame) {
        const std::int32_t cx = frame.width / 2, cy = frame.height / 2;
        std::int32_t right = cx, top = cy;
        while (right < frame.width && frame.Graded(right, cy)) ++right;
        while (top >= 0 && frame.Graded(cx, top)) --top;
        return {right, top};
    }
    static void ExpectCentreGradedAndCornersNot(const Frame& frame) {
        EXPECT_TRUE(frame.Graded(frame.width / 2, frame.height / 2));
        EXPECT_NEAR(frame.pixels[std::size_t(frame.width / 2 + frame.height / 2 * frame.width)][0], 2 * kGrey, 1e-5);
        for (const auto& [x, y] :
             {std::pair{0, 0}, {frame.width - 1, 0}, {0, frame.height - 1}, {frame.width - 1, frame.height - 1}}) {
            const Pixel& p = frame.pixels[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], kGrey, 1e-6) << x << "," << y << " c" << c;
        }
    }

    CKvMaskClip clip{0, 100, nullptr};
    CKvMaskEditor* mask = nullptr;
    CKvRef<CKvGrading> grading = MakeRef<CKvGrading>();
};

}  // namespace

TEST_F(MaskRender, ACircleGradesItsInsideAndKeepsItsEdgeAtHalfSizeThroughResetAndUndo) {
    // The preset takes its units from the 1920 x 1080 shot in the viewer: radius 270 about (960, 540).
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    ASSERT_DOUBLE_EQ(clip.GetHeldMask().GetReferenceWidth(), 1920);

    const Frame full = Render(1920, 1080);
    ExpectCentreGradedAndCornersNot(full);
    const auto [right, top] = Edges(full);
    EXPECT_NEAR(right, 960 + 270, 1);
    EXPECT_NEAR(top, 540 - 270 - 1, 1);

    // Reset empties the mask: nothing is graded.
    mask->ResetMask();
    EXPECT_FALSE(Render(960, 540).Graded(480, 270));

    // Undo brings the circle back in the units it was drawn in: at half size its edges lie at half the distance.
    CKvUndoManager::Instance().Undo(false);
    const Frame half = Render(960, 540);
    ExpectCentreGradedAndCornersNot(half);
    const auto [halfRight, halfTop] = Edges(half);
    EXPECT_NEAR(halfRight, 480 + 135, 1);
    EXPECT_NEAR(halfTop, 270 - 135 - 1, 1);
    EXPECT_NEAR(2 * halfRight, right, 2);
}
