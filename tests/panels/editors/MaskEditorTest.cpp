#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "EditorsRig.h"
#include "grading/Mask.h"
#include "panels/editors/FalloffIndicator.h"
#include "panels/editors/MaskEditor.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Slider.h"

namespace {

class MaskEditing : public ::testing::Test, protected EditorsRig {
protected:
    MaskEditing() {
        mask = new CKvMaskEditor(host.root.get(), editorHost);
        editor = mask;
        mask->SetGeometry({0, 0, 900, 260}, true);
        mask->SetClip(&clip);
    }
    CKvMask& Model() const { return clip.GetHeldMask(); }
    const CKvMaskContour& Contour() const {
        const CKvMaskData& data = Model().Data();
        return data.contours.at(static_cast<std::size_t>(data.activeContour));
    }
    std::vector<SKvMaskVertex> Shape() const { return Contour().ShapeAt(Model().GetCurrentTime()); }
    /// A mask point's place on screen: the picture lies at (480, 270) at half size.
    static CKvPoint OnScreen(double x, double y) {
        return {480 + static_cast<int>(std::lround(x / 2)), 270 + static_cast<int>(std::lround(y / 2))};
    }
    void Click(CKvPoint at, bool shift = false, bool control = false) {
        for (const EMouseKind kind : {EMouseKind::LeftPress, EMouseKind::LeftRelease}) {
            CKvMouseEvent event(nullptr, kind, at.x, at.y);
            event.shift = shift;
            event.control = control;
            taken.push_back(mask->HandleViewerMouse(event));
        }
    }
    std::vector<bool> Selected() const {
        std::vector<bool> flags;
        for (std::size_t i = 0; i < Contour().GetPointCount(); ++i) flags.push_back(Contour().IsSelected(i));
        return flags;
    }

    CKvMaskClip clip{0, 100, nullptr};
    CKvMaskEditor* mask = nullptr;
};

}  // namespace

TEST_F(MaskEditing, ACircleOnAMaskWithoutKeysIsKeyedAtTheClipsStart) {
    Model().SetReferenceSize(1920, 1080);
    player.engine->Seek(30);
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    ASSERT_EQ(UndoSteps(), 1);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Insert circle preset keyframe");
    EXPECT_DOUBLE_EQ(Model().FirstKeyframeTime(nullptr), 0) << "not the largest double, which means no key";
    // r = min(1920, 1080) / 4 = 270 and k = 4/3 (sqrt(0.5) - 0.5): right, top, left, bottom.
    const double r = 270, k = 4.0 / 3.0 * (std::sqrt(0.5) - 0.5);
    const double expected[4][4] = {
        {1230, 540, 0, r * k}, {960, 270, r * k, 0}, {690, 540, 0, -r * k}, {960, 810, -r * k, 0}};
    const std::vector<SKvMaskVertex> shape = Contour().ShapeAt(0);
    ASSERT_EQ(shape.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(shape[i].x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(shape[i].y, expected[i][1], 1e-9) << i;
        EXPECT_NEAR(shape[i].prevX, expected[i][2], 1e-9) << i;
        EXPECT_NEAR(shape[i].prevY, expected[i][3], 1e-9) << i;
    }
    EXPECT_TRUE(mask->IsEdited());
}

TEST_F(MaskEditing, ResetAndItsUndoKeepTheReferenceSize) {
    Model().SetReferenceSize(1920, 1080);
    mask->InsertPresetKeyframe(CKvMaskEditor::Square);
    const std::vector<SKvMaskVertex> before = Contour().ShapeAt(0);
    mask->ResetMask();
    EXPECT_TRUE(Model().IsEmpty());
    CKvUndoManager::Instance().Undo(false);
    ASSERT_EQ(Contour().ShapeAt(0).size(), before.size());
    EXPECT_DOUBLE_EQ(Contour().ShapeAt(0)[1].x, before[1].x);
    // The shapes come back in the units they were drawn in, so they render at the same place at any quality.
    EXPECT_DOUBLE_EQ(Model().GetReferenceWidth(), 1920);
    EXPECT_DOUBLE_EQ(Model().GetReferenceHeight(), 1080);
}

TEST_F(MaskEditing, DraggingAPointMovesItByThePointerInMaskUnitsAndUndoPutsItBack) {
    // The first press sets the reference size to the picture's and shows it.
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    EXPECT_EQ(mask->GetWidthBox().GetValue().GetDouble(0), 1920);
    EXPECT_EQ(mask->GetHeightBox().GetValue().GetDouble(0), 1080);
    const std::int32_t steps = UndoSteps();
    const CKvPoint top = OnScreen(960, 270);
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    EXPECT_TRUE(player.engine->HasStatusFlags());
    Mouse(EMouseKind::Move, top.x + 10, top.y - 5);
    Mouse(EMouseKind::Move, top.x + 20, top.y - 10);
    Mouse(EMouseKind::LeftRelease, top.x + 20, top.y - 10);
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(player.engine->HasStatusFlags());
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Mask point editing");
    EXPECT_DOUBLE_EQ(Shape()[1].x, 1000);
    EXPECT_DOUBLE_EQ(Shape()[1].y, 250);
    EXPECT_DOUBLE_EQ(Shape()[0].x, 1230) << "only the picked point moves";
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shape()[1].x, 960);
    EXPECT_DOUBLE_EQ(Shape()[1].y, 270);
}

TEST_F(MaskEditing, ClicksReplaceAddRemoveAndToggleTheSelection) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Square);
    // The square's corners: (690, 810), (1230, 810), (1230, 270), (690, 270).
    const CKvPoint corner0 = OnScreen(690, 810), corner2 = OnScreen(1230, 270);
    Click(corner0);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, false, false}));
    Click(corner2, true, false);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true, false}));
    Click(corner0, false, true);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, true, false}));
    Click(corner0, true, true);
    EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true, false}));
    // Away from the points and from the widget that stands between the selected ones.
    Click(OnScreen(1600, 960));
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false, false})) << "a click on nothing clears it";
    // A rubber band round the right-hand corners.
    const CKvPoint from = OnScreen(1100, 200), to = OnScreen(1300, 900);
    Mouse(EMouseKind::LeftPress, from.x, from.y);
    Mouse(EMouseKind::Move, to.x, to.y);
    EXPECT_FALSE(display.GetEditorMarks().marker.IsEmpty());
    Mouse(EMouseKind::LeftRelease, to.x, to.y);
    EXPECT_EQ(Selected(), (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(display.GetEditorMarks().marker.IsEmpty());
    EXPECT_FALSE(player.engine->HasStatusFlags());
}

TEST_F(MaskEditing, AReleaseWithoutAPressAndAPressWithoutAPictureAreNotTaken) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    Mouse(EMouseKind::LeftRelease, 960, 540);
    EXPECT_FALSE(taken.back());
    const CKvPoint top = OnScreen(960, 270);
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    display.ShowNothing();
    Mouse(EMouseKind::LeftRelease, top.x, top.y);
    EXPECT_TRUE(taken.back()) << "the drag's release ends it, picture or not";
    EXPECT_FALSE(player.engine->HasStatusFlags());
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    EXPECT_FALSE(taken.back());
}

TEST_F(MaskEditing, APressAfterADragWhoseReleaseWentElsewhereLetsThePlayerGo) {
    // A modal window that came up during the drag took its release; the next drag's press ends the lost one, or
    // its hold on the player would outlive every drag after it.
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    const CKvPoint top = OnScreen(960, 270);
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    Mouse(EMouseKind::LeftRelease, top.x, top.y);
    EXPECT_FALSE(player.engine->HasStatusFlags()) << "playback would stay blocked";
}

TEST_F(MaskEditing, TheAddPointToolGivesAnEmptyMaskAContourAndInsertsOnTheOutline) {
    EXPECT_EQ(Model().Data().activeContour, -1);
    mask->GetButton(CKvMaskEditor::AddPointTool).OnClick();
    host.Dispatch();
    ASSERT_TRUE(mask->GetButton(CKvMaskEditor::AddPointTool).IsChecked());
    EXPECT_FALSE(mask->GetButton(CKvMaskEditor::EditTool).IsChecked());
    for (const CKvPoint at : {OnScreen(400, 400), OnScreen(1400, 400), OnScreen(900, 900)}) Click(at);
    ASSERT_EQ(Model().Data().activeContour, 0);
    ASSERT_EQ(Shape().size(), 3u);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Add mask point");
    // Hovering near the first edge puts the marker on it, in screen pixels.
    const CKvPoint near = OnScreen(900, 404);
    Mouse(EMouseKind::Move, near.x, near.y);
    ASSERT_EQ(display.GetEditorMarks().trackingPoints.size(), 1u);
    EXPECT_EQ(display.GetEditorMarks().trackingPoints[0], OnScreen(900, 400));
}

TEST_F(MaskEditing, FalloffPresetsSetTheConsideredPointsAndTheFirstItemDoesNothing) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    const std::int32_t steps = UndoSteps();
    mask->GetFalloffPresets().SetCurrentIndex(0, true);
    host.Dispatch();
    EXPECT_EQ(UndoSteps(), steps);
    const struct {
        std::int32_t index;
        double exponent, weight;
    } cases[] = {{1, 0.0, 0.5}, {3, 1.0, 0.0}, {4, 0.5, 1.0}};
    for (const auto& c : cases) {
        mask->GetFalloffPresets().SetCurrentIndex(c.index, true);
        host.Dispatch();
        EXPECT_NEAR(Shape()[2].exponent, c.exponent, 1e-9) << c.index;
        EXPECT_NEAR(Shape()[2].weight, c.weight, 1e-9) << c.index;
        EXPECT_NEAR(mask->GetExponentSlider().GetValue(), c.exponent, 1e-9) << c.index;
    }
    EXPECT_EQ(UndoSteps(), steps + 3);
    EXPECT_FALSE(mask->GetAverageLabel().IsVisible());
}

TEST_F(MaskEditing, AFalloffDragsLaterValuesRecordAStepOfTheirOwnOnceAnUndoTookItsStepBack) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    CKvSlider& exponent = mask->GetExponentSlider();
    const auto slide = [&](ESliderEventKind kind, double value) {
        exponent.SetValue(value, false, true);
        host.Deliver(std::make_unique<CKvSliderEvent>(mask, &exponent, kind, false, value));
    };
    slide(ESliderEventKind::Begin, 0.2);
    slide(ESliderEventKind::Change, 0.2);
    CKvUndoManager::Instance().Undo(false);
    const double before = Shape()[2].exponent;
    slide(ESliderEventKind::Change, 0.7);
    slide(ESliderEventKind::End, 0.7);
    EXPECT_NEAR(Shape()[2].exponent, 0.7, 1e-9);
    EXPECT_FALSE(CKvUndoManager::Instance().CanRedo()) << "a redo would put 0.2 back over the last value";
    CKvUndoManager::Instance().Undo(false);
    EXPECT_NEAR(Shape()[2].exponent, before, 1e-9);
}

TEST_F(MaskEditing, AFalloffDragIsOneStepHoweverManyValuesItPasses) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    CKvSlider& exponent = mask->GetExponentSlider();
    const double before = Shape()[2].exponent;
    host.Deliver(std::make_unique<CKvSliderEvent>(mask, &exponent, ESliderEventKind::Begin, false, 0.2));
    for (const double value : {0.3, 0.5, 0.7}) {
        exponent.SetValue(value, false, true);
        host.Deliver(std::make_unique<CKvSliderEvent>(mask, &exponent, ESliderEventKind::Change, false, value));
    }
    host.Deliver(std::make_unique<CKvSliderEvent>(mask, &exponent, ESliderEventKind::End, false, 0.7));
    ASSERT_NEAR(Shape()[2].exponent, 0.7, 1e-9);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_NEAR(Shape()[2].exponent, before, 1e-9);
}

TEST_F(MaskEditing, ControlPanelEditsMergeWithinHalfASecondAndNeedAShape) {
    ManualClock clock;
    mask->SetClock(clock);
    mask->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    EXPECT_EQ(UndoSteps(), 0) << "an empty mask";
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    const std::int32_t shaped = UndoSteps();
    mask->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    EXPECT_EQ(UndoSteps(), shaped) << "no point picked: nothing moves, and no step says it did";
    Click(OnScreen(1230, 540));  // the widget moves the selected points
    ASSERT_EQ(UndoSteps(), 2);
    const double gaps[] = {0, 400, 600};
    const std::int32_t steps[] = {3, 3, 4};
    for (std::size_t i = 0; i < std::size(gaps); ++i) {
        clock.AdvanceMs(gaps[i]);
        mask->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
        EXPECT_EQ(UndoSteps(), steps[i]) << i;
    }
    // Three moves of 5 screen pixels at half size: 30 picture pixels.
    EXPECT_NEAR(Shape()[0].x, 1260, 1e-9);
    EXPECT_NEAR(Shape()[2].x, 690, 1e-9);
}

TEST_F(MaskEditing, AControlPanelEditOfAnotherClipsMaskWithinHalfASecondIsAStepOfItsOwn) {
    ManualClock clock;
    mask->SetClock(clock);
    CKvMaskClip other{0, 100, nullptr};
    // A circle on each, its first point selected, as the widget moves the selected points.
    for (CKvMaskClip* each : {&other, &clip}) {
        mask->SetClip(each);
        mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
        Click(OnScreen(1230, 540));
    }
    const auto otherX = [&] { return other.GetHeldMask().Data().contours.at(0).ShapeAt(0).at(0).x; };
    const double drawn = otherX();
    mask->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    const std::int32_t steps = UndoSteps();
    // The same burst of the control panel, but another clip's mask: the step before is not this mask's.
    mask->SetClip(&other);
    clock.AdvanceMs(100);
    mask->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    ASSERT_NE(otherX(), drawn);
    EXPECT_EQ(UndoSteps(), steps + 1);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(otherX(), drawn);
    mask->SetClip(nullptr);
}

TEST_F(MaskEditing, TheControlsFollowThePanelsCentre) {
    const struct {
        CKvRect rect;
        std::int32_t column;
    } cases[] = {{{0, 0, 800, 260}, 120}, {{0, 0, 1000, 260}, 170}, {{200, 0, 1600, 260}, 570}};
    for (const auto& c : cases) {
        mask->SetGeometry(c.rect, true);
        EXPECT_EQ(mask->GetColumnX(), c.column) << c.rect.right;
        EXPECT_EQ(mask->GetButton(CKvMaskEditor::SquareButton).GetRect().left, c.column + 21) << c.rect.right;
    }
}

TEST(FalloffIndicator, TheCurveMatchesTheFeathersCoverage) {
    // By hand: exponent 0 is linear; weight 0 is t^p with p = 2e + 1; weight 1 is 1 - (1 - t)^p.
    const struct {
        double t, exponent, weight, expected;
    } cases[] = {{0.25, 0, 0.5, 0.25}, {0.5, 1, 0, 0.125}, {0.5, 1, 1, 0.875}, {0.5, 0.5, 0, std::pow(0.5, 2)}};
    for (const auto& c : cases)
        EXPECT_NEAR(CKvFalloffIndicator::CurveAt(c.t, c.exponent, c.weight), c.expected, 1e-12)
            << c.t << " " << c.exponent;
}

TEST_F(MaskEditing, EditsKeepTheClipsMaskObjectWhileOthersHoldIt) {
    // The frame being shown holds the mask too; the timeline's keyframe strip keeps a plain pointer to it.
    const CKvRef<CKvMask> shown = CKvRef<CKvMask>::Retain(&Model());
    const CKvMask* before = &Model();
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    const CKvPoint top = OnScreen(960, 270);
    Mouse(EMouseKind::LeftPress, top.x, top.y);
    Mouse(EMouseKind::Move, top.x + 10, top.y);
    Mouse(EMouseKind::LeftRelease, top.x + 10, top.y);
    EXPECT_EQ(&Model(), before);
    EXPECT_EQ(mask->GetMask(), before);
    EXPECT_DOUBLE_EQ(Shape()[1].x, 980);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Shape()[1].x, 960) << "the step names the object that was edited";
}

TEST_F(MaskEditing, TheWidgetOverTheSelectedPointsMovesThemTogether) {
    mask->InsertPresetKeyframe(CKvMaskEditor::Square);
    EXPECT_EQ(display.GetGizmo(), nullptr) << "no point is selected";
    // A rubber band round the two right-hand corners: the widget stands between them, at (1230, 540).
    const CKvPoint from = OnScreen(1100, 200), to = OnScreen(1300, 900);
    Mouse(EMouseKind::LeftPress, from.x, from.y);
    Mouse(EMouseKind::Move, to.x, to.y);
    Mouse(EMouseKind::LeftRelease, to.x, to.y);
    ASSERT_NE(display.GetGizmo(), nullptr);
    EXPECT_DOUBLE_EQ(display.GetGizmo()->GetCentre().x, 1230);
    EXPECT_DOUBLE_EQ(display.GetGizmo()->GetCentre().y, 540);
    const std::int32_t steps = UndoSteps();
    const CKvPoint centre = OnScreen(1230, 540);
    Mouse(EMouseKind::LeftPress, centre.x, centre.y);
    Mouse(EMouseKind::Move, centre.x - 10, centre.y + 5);
    Mouse(EMouseKind::LeftRelease, centre.x - 10, centre.y + 5);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(CKvUndoManager::Instance().GetPendingDescription(), "Mask editing (widget)");
    const std::vector<SKvMaskVertex> shape = Shape();
    EXPECT_DOUBLE_EQ(shape[1].x, 1210);
    EXPECT_DOUBLE_EQ(shape[1].y, 820);
    EXPECT_DOUBLE_EQ(shape[2].x, 1210);
    EXPECT_DOUBLE_EQ(shape[2].y, 280);
    EXPECT_DOUBLE_EQ(shape[0].x, 690) << "the unselected corners stay";
}

// While a preview shows another mask in place of the clip's, the viewer outlines the preview's; once the preview
// has gone, the clip's own again.
TEST_F(MaskEditing, TheViewerOutlinesTheMaskAPreviewShowsInPlaceOfTheClipsOwn) {
    CKvTimeline timeline(24.0);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Mask);
    auto& onTrack = static_cast<CKvMaskClip&>(*track->InsertClip(0, std::make_unique<CKvMaskClip>(0, 100, nullptr)));
    timeline.AddTrack(std::move(track));
    mask->SetClip(&onTrack);
    CKvMask& held = onTrack.GetHeldMask();
    ASSERT_EQ(display.GetMaskOverlay(), &held);
    const CKvRef<CKvMask> preview = MakeRef<CKvMask>(held);
    timeline.SetMaskReplacement(&held, preview.Get());
    mask->SetClip(&onTrack);  // the grading panel shows the clip as the preview starts
    EXPECT_EQ(display.GetMaskOverlay(), preview.Get());
    mask->SetAutoKeyframe(false);
    EXPECT_EQ(display.GetMaskOverlay(), preview.Get());
    timeline.SetMaskReplacement(nullptr, nullptr);
    mask->SetClip(&onTrack);
    EXPECT_EQ(display.GetMaskOverlay(), &held);
    mask->SetClip(&clip);
}

namespace {
/// The editor on a mask clip of the played composition, whose edits go to the process's history.
class MaskInComposition : public ::testing::Test, protected EditorsRig {
protected:
    MaskInComposition() : EditorsRig(std::make_unique<CKvPlaceholderFrameCache>(), true) {
        PlayClip(EKvClipKind::Mask, std::make_unique<CKvMaskClip>(0, 100, nullptr));
        mask = new CKvMaskEditor(host.root.get(), editorHost);
        editor = mask;
        mask->SetGeometry({0, 0, 900, 260}, true);
        mask->SetClip(CurrentClip());
    }
    CKvMaskClip* CurrentClip() const { return static_cast<CKvMaskClip*>(PlayedClip()); }

    CKvMaskEditor* mask = nullptr;
};
}  // namespace

TEST_F(MaskInComposition, UndoOfAnEngineEditTakesTheFreedMaskOffTheViewerUntilTheHostHandsTheNewClip) {
    ASSERT_EQ(display.GetMaskOverlay(), &CurrentClip()->GetHeldMask());
    { CKvPlaybackEditLock edit(*player.engine, CKvString("Rename"), false); }
    const CKvComposition* before = player.engine->GetComposition();
    CKvUndoManager::Instance().Undo(false);
    ASSERT_NE(player.engine->GetComposition(), before);
    EXPECT_EQ(mask->GetMask(), nullptr) << "the clip went with the old composition";
    EXPECT_EQ(display.GetMaskOverlay(), nullptr) << "the display borrows no freed mask";
    mask->SetClip(CurrentClip());
    EXPECT_EQ(display.GetMaskOverlay(), &CurrentClip()->GetHeldMask());
    mask->SetClip(nullptr);
}

namespace {
/// The clip as the composition file keeps it, but for its mask's reference size: the mask's own setting, which
/// lies outside the history so that the shapes an undo brings back keep the size they were drawn at.
std::string ClipXml(const CKvClip& clip) {
    CKvString out;
    clip.WriteXml(out, 0);
    std::istringstream lines(out.GetText());
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.find("<width>") == std::string::npos && line.find("<height>") == std::string::npos)
            kept += line + "\n";
    return kept;
}

/// Every step undone, the editor handed the clip of each composition that an undo installs as the grading panel
/// hands it; the steps undone.
int UndoEveryStep(const EditorsRig& rig, CKvMaskEditor& mask) {
    int undone = 0;
    while (CKvUndoManager::Instance().CanUndo() && undone < 20) {
        CKvUndoManager::Instance().Undo(false);
        mask.SetClip(rig.PlayedClip());
        ++undone;
    }
    return undone;
}

void RedoSteps(const EditorsRig& rig, CKvMaskEditor& mask, int steps) {
    while (CKvUndoManager::Instance().CanRedo() && steps-- > 0) {
        CKvUndoManager::Instance().Redo(false);
        mask.SetClip(rig.PlayedClip());
    }
}
}  // namespace

// The first gesture on a clip that never had a mask gives the mask the picture's size, which lies outside the
// history. Every step undone since, an edit of the timeline among them, must still leave the clip as the file had
// it, whatever the clip and whichever way the shape came; every step redone gives the shape back.
TEST(MaskOnAFreshClip, IsGoneOnceEveryStepIsUndoneAndBackOnceEveryStepIsRedone) {
    enum class First { AddPoints, SquareButton, CirclePreset };
    const EKvClipKind kinds[] = {EKvClipKind::Shot, EKvClipKind::Grading, EKvClipKind::Mask};
    for (const EKvClipKind kind : kinds) {
        for (const First first : {First::AddPoints, First::SquareButton, First::CirclePreset}) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << static_cast<int>(kind) << ", way " << static_cast<int>(first));
            EditorsRig rig(std::make_unique<CKvPlaceholderFrameCache>(), true);
            std::unique_ptr<CKvClip> fresh;
            if (kind == EKvClipKind::Shot)
                fresh = TestShot(0, 100);
            else if (kind == EKvClipKind::Grading)
                fresh = std::make_unique<CKvGradingClip>(0, 100, nullptr, nullptr);
            else
                fresh = std::make_unique<CKvMaskClip>(0, 100, nullptr);
            rig.PlayClip(kind, std::move(fresh));
            auto* mask = new CKvMaskEditor(rig.host.root.get(), rig.editorHost);
            rig.editor = mask;
            mask->SetGeometry({0, 0, 900, 260}, true);
            mask->SetClip(rig.PlayedClip());
            const std::string before = ClipXml(*rig.PlayedClip());
            const auto click = [&](double x, double y) {
                // Picture pixels to the screen: the picture lies at (480, 270) at half size.
                const int sx = 480 + static_cast<int>(x / 2), sy = 270 + static_cast<int>(y / 2);
                rig.Mouse(EMouseKind::LeftPress, sx, sy);
                rig.Mouse(EMouseKind::LeftRelease, sx, sy);
            };
            switch (first) {
                case First::AddPoints:
                    mask->GetButton(CKvMaskEditor::AddPointTool).OnClick();
                    rig.host.Dispatch();
                    for (const auto& [x, y] : {std::pair{400.0, 400.0}, {1400.0, 400.0}, {900.0, 900.0}}) click(x, y);
                    break;
                case First::SquareButton:
                    mask->GetButton(CKvMaskEditor::SquareButton).OnClick();
                    rig.host.Dispatch();
                    break;
                case First::CirclePreset:
                    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
                    break;
            }
            ASSERT_FALSE(mask->GetMask()->IsEmpty());
            ASSERT_DOUBLE_EQ(mask->GetMask()->GetReferenceWidth(), 1920);
            // A move of the clip, then another change of the shape: a point dragged.
            {
                CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Move clip"));
                rig.PlayedClip()->GetTrack()->MoveClip(10, rig.PlayedClip());
            }
            mask->SetClip(rig.PlayedClip());
            mask->InsertPresetKeyframe(CKvMaskEditor::Vignette);
            const std::string after = ClipXml(*rig.PlayedClip());
            ASSERT_NE(after, before);

            const int undone = UndoEveryStep(rig, *mask);
            ASSERT_NE(mask->GetMask(), nullptr);
            EXPECT_TRUE(mask->GetMask()->IsEmpty());
            EXPECT_EQ(ClipXml(*rig.PlayedClip()), before);
            RedoSteps(rig, *mask, undone);
            EXPECT_EQ(ClipXml(*rig.PlayedClip()), after);
            mask->SetClip(nullptr);
        }
    }
}

// A head trim gives the shot a copy of the mask that the trim's undo step shares: the steps before it name the old
// object, the steps after it the copy, and undoing the trim brings the old object back between them.
TEST(MaskAcrossAHeadTrim, EveryStepUndoesToTheFileBeforeTheFirstAndRedoesToTheLast) {
    EditorsRig rig(std::make_unique<CKvPlaceholderFrameCache>(), true);
    rig.PlayClip(EKvClipKind::Shot, TestShot(0, 100));
    auto* mask = new CKvMaskEditor(rig.host.root.get(), rig.editorHost);
    rig.editor = mask;
    mask->SetGeometry({0, 0, 900, 260}, true);
    mask->SetClip(rig.PlayedClip());
    const std::string before = ClipXml(*rig.PlayedClip());
    mask->InsertPresetKeyframe(CKvMaskEditor::Circle);
    const CKvMask* drawn = mask->GetMask();
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Shot editing"), true);
        rig.PlayedClip()->SetDurationFromEnd(90);
    }
    // The timeline editor hands the tabs the clip again once the trim ends.
    mask->SetClip(rig.PlayedClip());
    ASSERT_NE(mask->GetMask(), drawn) << "the trim shared the mask with its step, which must keep the old one";
    mask->InsertPresetKeyframe(CKvMaskEditor::Square);
    const std::string after = ClipXml(*rig.PlayedClip());
    const int undone = UndoEveryStep(rig, *mask);
    EXPECT_EQ(ClipXml(*rig.PlayedClip()), before);
    RedoSteps(rig, *mask, undone);
    EXPECT_EQ(ClipXml(*rig.PlayedClip()), after);
    mask->SetClip(nullptr);
}
