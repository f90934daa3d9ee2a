#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/TransformGizmo.h"
#include "support/ChildTest.h"

namespace {

using Vec = CKvTransformGizmo::Vec;

/// Records what the gizmo reports.
class CRecordingGizmo : public CKvTransformGizmo {
public:
    using CKvTransformGizmo::CKvTransformGizmo;
    std::vector<Vec> moves, scales, shears;
    std::vector<double> rotations, grows;
    void OnMove(Vec& delta, bool, bool) override { moves.push_back(delta); }
    void OnScale(Vec& f, bool, bool) override { scales.push_back(f); }
    void OnShear(Vec amount, bool, bool) override { shears.push_back(amount); }
    void OnRotate(double& r, bool, bool) override { rotations.push_back(r); }
    void OnGrow(double g, bool, bool) override { grows.push_back(g); }
};

constexpr Vec kOneToOne{1, 1};

}  // namespace

TEST(TransformGizmo, HitTestFindsEachHandle) {
    const CKvTransformGizmo all(true, true, true);
    const CKvTransformGizmo plain(false, false, false);
    const Vec wedge{(-1 - 0.587785252292 - 0.5) / 3, (1.3660254038 + 0.809016994375 + 0.8628118661668) / 3};
    const struct {
        Vec local;
        std::int32_t withAll, plainly;
    } cases[] = {
        {{0.1, 0.1}, CKvTransformGizmo::Move, CKvTransformGizmo::Move},
        {{-0.2, -0.3}, CKvTransformGizmo::Move, CKvTransformGizmo::Move},  // the mirrored half of the disc
        {{-0.25, 1.8}, CKvTransformGizmo::ScaleY, CKvTransformGizmo::ScaleY},
        {{1.8, -0.25}, CKvTransformGizmo::ScaleX, CKvTransformGizmo::ScaleX},
        {{1.0, 1.2}, CKvTransformGizmo::ScaleUniform, CKvTransformGizmo::ScaleUniform},
        {{-0.75, -0.1}, CKvTransformGizmo::Rotate, CKvTransformGizmo::Rotate},
        {{0.5, 1.4}, CKvTransformGizmo::Grow, CKvTransformGizmo::None},
        {wedge, CKvTransformGizmo::ShearY, CKvTransformGizmo::None},
        {{wedge.y, wedge.x}, CKvTransformGizmo::ShearX, CKvTransformGizmo::None},
        {{3, 3}, CKvTransformGizmo::None, CKvTransformGizmo::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(all.HitTestLocal(c.local), c.withAll) << c.local.x << "," << c.local.y;
        EXPECT_EQ(plain.HitTestLocal(c.local), c.plainly) << c.local.x << "," << c.local.y;
    }

    // Picture to local: 25 pixels a unit, y up, turned with the gizmo.
    CKvTransformGizmo turned(true, true, true);
    turned.SetCentre({100, 100}, std::numbers::pi / 2);
    // At a quarter turn local = (v, -u): a point at u 0.25, v 1.8 lands on the mirrored arrowhead (1.8, -0.25).
    EXPECT_EQ(turned.HitTest({100 + 0.25 * 25, 100 - 1.8 * 25}, kOneToOne), CKvTransformGizmo::ScaleX);
}

TEST(TransformGizmo, DrawsEveryListedShapeTwiceWhereItsHandlesHit) {
    // The listed shapes: disc 20, corner 6, arrow 12 and ring 17 triangles, the shear wedge 7, the grow band two
    // quadrilaterals; 43 outline segments, two of them the shear handles' and one the grow handle's. Each drawn
    // as listed and mirrored.
    const struct {
        bool shear, grow;
        std::size_t triangles, lines;
    } cases[] = {{false, false, 2 * 55, 2 * 40}, {true, true, 2 * (55 + 7 + 4), 2 * 43}, {false, true, 2 * 59, 2 * 41}};
    for (const auto& c : cases) {
        CKvTransformGizmo gizmo(true, c.shear, c.grow);
        gizmo.SetCentre({10, 20}, 0.4);
        const CKvOverlayDrawing drawing = gizmo.BuildDrawing({2, 2}, {100, 50}, true);
        EXPECT_EQ(drawing.triangles.size(), 3 * c.triangles) << c.shear << c.grow;
        EXPECT_EQ(drawing.lines.size(), 2 * c.lines) << c.shear << c.grow;
        // Every drawn triangle's centre lies on a handle: the drawing and the hit test agree.
        const double scale = GetTransformWidgetScale();
        for (std::size_t t = 0; t + 2 < drawing.triangles.size(); t += 3) {
            const double x = (drawing.triangles[t].x + drawing.triangles[t + 1].x + drawing.triangles[t + 2].x) / 3;
            const double y = (drawing.triangles[t].y + drawing.triangles[t + 1].y + drawing.triangles[t + 2].y) / 3;
            // Back from the screen (origin 100, 50; 2 pixels a unit) into picture units.
            EXPECT_NE(gizmo.HitTest({(x - 100) / 2, (y - 50) / 2}, {2, 2}), CKvTransformGizmo::None)
                << "triangle " << t / 3 << " at " << x << "," << y << " scale " << scale;
        }
    }
}

TEST(TransformGizmo, DragsScaleRotateAndResetExactly) {
    CRecordingGizmo gizmo(true, true, true);
    gizmo.SetCentre({0, 0}, 0);
    // The corner handle lies on the diagonal; a drag out to pq = V doubles the selection (V = 100).
    gizmo.BeginDrag({0.8 * 25, -0.9 * 25}, kOneToOne);
    ASSERT_EQ(gizmo.GetDraggedHandle(), CKvTransformGizmo::ScaleUniform);
    const double root = std::sqrt(0.5);
    const Vec last{0.8 * 25, -0.9 * 25};
    const double pqLast = root * last.x - root * last.y;
    const double pqTarget = 2 * (pqLast + 100) - 100;
    gizmo.HandleDrag({pqTarget / root / 2, -pqTarget / root / 2}, false, false, false);
    ASSERT_EQ(gizmo.scales.size(), 1u);
    EXPECT_NEAR(gizmo.scales[0].x, 2, 1e-12);
    EXPECT_NEAR(gizmo.GetInverseScale().x, 0.5, 1e-12);

    gizmo.ApplyCommand(CKvTransformGizmo::CmdResetScale, 1, 1, false, false, false);
    ASSERT_EQ(gizmo.scales.size(), 2u);
    EXPECT_NEAR(gizmo.scales[1].x, 0.5, 1e-12);
    EXPECT_NEAR(gizmo.scales[1].y, 0.5, 1e-12);
    EXPECT_EQ(gizmo.GetInverseScale().x, 1);
    EXPECT_EQ(gizmo.GetInverseScale().y, 1);

    // A rotation across the half turn is taken the short way.
    gizmo.BeginDrag({-0.75 * 25, 0.1 * 25}, kOneToOne);
    ASSERT_EQ(gizmo.GetDraggedHandle(), CKvTransformGizmo::Rotate);
    gizmo.HandleDrag({-0.01, -1}, false, false, false);  // sets the last point
    gizmo.HandleDrag({0.01, -1}, false, false, false);
    ASSERT_EQ(gizmo.rotations.size(), 2u);
    // atan2(0.01, -1) - atan2(-0.01, -1) is just under a full turn; the short way is 2 pi less.
    EXPECT_NEAR(gizmo.rotations[1], std::atan2(0.01, -1) - std::atan2(-0.01, -1) - 2 * std::numbers::pi, 1e-12);
    EXPECT_LT(std::fabs(gizmo.rotations[1]), 0.1);

    // A turn of the axes clears what was accumulated; a move alone keeps it and moves the home.
    gizmo.ApplyCommand(CKvTransformGizmo::CmdScale, 101, 101, false, false, false);  // 2^(101/101) = 2
    EXPECT_NEAR(gizmo.GetInverseScale().x, 0.5, 1e-12);
    gizmo.SetCentre({10, 10}, gizmo.GetAngle());
    EXPECT_NEAR(gizmo.GetInverseScale().x, 0.5, 1e-12);
    EXPECT_EQ(gizmo.GetHome().x, 10);
    gizmo.SetCentre({10, 10}, gizmo.GetAngle() + 0.5);
    EXPECT_EQ(gizmo.GetInverseScale().x, 1);
}

TEST(TransformGizmo, ACopyTakesThePlaceAndAxesButNeitherTheDragNorTheOwnersRecords) {
    CRecordingGizmo source(true, true, true);
    source.SetCentre({10, -4}, 0.25);
    source.ApplyCommand(CKvTransformGizmo::CmdScale, 101, 101, false, false, false);
    CRecordingGizmo copy(false, false, false);
    copy.BeginDrag({0, 0}, kOneToOne);
    ASSERT_EQ(copy.GetDraggedHandle(), CKvTransformGizmo::Move);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetDraggedHandle(), CKvTransformGizmo::None);
    EXPECT_EQ(copy.GetCentre().x, 10);
    EXPECT_EQ(copy.GetCentre().y, -4);
    EXPECT_EQ(copy.GetAngle(), 0.25);
    EXPECT_EQ(copy.GetHome().x, source.GetHome().x);
    EXPECT_EQ(copy.GetInverseScale().x, source.GetInverseScale().x);
    EXPECT_TRUE(copy.scales.empty()) << "what the owner recorded stays its own";
}

TEST(TransformGizmo, SilentDragsMoveThePivotOrTurnTheAxesAlone) {
    CRecordingGizmo gizmo(true, true, true);
    gizmo.BeginDrag({0, 0}, kOneToOne);
    ASSERT_EQ(gizmo.GetDraggedHandle(), CKvTransformGizmo::Move);
    gizmo.HandleDrag({5, 7}, true, false, false);
    EXPECT_TRUE(gizmo.moves.empty());
    EXPECT_EQ(gizmo.GetCentre().x, 5);
    gizmo.HandleDrag({6, 7}, false, false, false);
    ASSERT_EQ(gizmo.moves.size(), 1u);
    EXPECT_EQ(gizmo.moves[0].x, 1);

    CRecordingGizmo fixedAxes(false, false, false);
    fixedAxes.BeginDrag({-0.75 * 25, 0.1 * 25}, kOneToOne);
    fixedAxes.HandleDrag({0, 30}, true, false, false);
    EXPECT_EQ(fixedAxes.GetAngle(), 0);  // may not turn alone
    EXPECT_TRUE(fixedAxes.rotations.empty());

    // A scale whose factor is 1e-5 or less is dropped.
    CRecordingGizmo scaler(true, true, true);
    scaler.BeginDrag({1.8 * 25, 0.25 * 25}, kOneToOne);
    ASSERT_EQ(scaler.GetDraggedHandle(), CKvTransformGizmo::ScaleX);
    scaler.HandleDrag({-100 - 1e-3, 0}, false, false, false);
    EXPECT_TRUE(scaler.scales.empty());
    EXPECT_EQ(scaler.GetInverseScale().x, 1);
}

TEST(TransformGizmo, SensitivitySettingMapsToTheFactor) {
    const struct {
        double setting, factor;
    } cases[] = {{0.5, 100}, {2, 10}, {-1, 1000}, {0, 1000}, {1, 10}, {NAN, 1000}};
    for (const auto& c : cases) EXPECT_NEAR(TransformWidgetSensitivityFactor(c.setting), c.factor, 1e-9) << c.setting;
}

// The half of StoredSettingsHoldFromTheFirstGizmoOn that runs in a fresh process, where no gizmo was made yet; in
// any other run it does nothing.
TEST(TransformGizmo, StoredSettingsRunByItsParent) {
    if (std::getenv("TINTARA_FIRST_GIZMO") == nullptr)
        GTEST_SKIP() << "the half of StoredSettingsHoldFromTheFirstGizmoOn";
    CKvObservableSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    settings.Set(CKvString("Application.TransformationWidget.Scale"), 40.0);
    settings.Set(CKvString("Application.TransformationWidget.Opacity"), 0.75);
    settings.Set(CKvString("Application.TransformationWidget.Sensitivity"), 1.0);
    const CKvTransformGizmo first(false, false, false);
    EXPECT_DOUBLE_EQ(GetTransformWidgetScale(), 40);
    EXPECT_DOUBLE_EQ(GetTransformWidgetOpacity(), 0.75);
    EXPECT_DOUBLE_EQ(GetTransformWidgetSensitivity(), 10);  // 10^(3 - 2)
    // Read once: a later gizmo leaves what the options dialog set since.
    SetTransformWidgetScale(30);
    const CKvTransformGizmo second(true, true, true);
    EXPECT_DOUBLE_EQ(GetTransformWidgetScale(), 30);
}

TEST(TransformGizmo, StoredSettingsHoldFromTheFirstGizmoOn) {
    EXPECT_EQ(RunTestInChild("TransformGizmo.StoredSettingsRunByItsParent", "TINTARA_FIRST_GIZMO=1"), 0);
}
