#include <gtest/gtest.h>

#include "EditorsRig.h"
#include "composition/Composition.h"
#include "grading/PanScan.h"
#include "grading/PanScanGizmo.h"
#include "panels/editors/PanScanEditor.h"
#include "timeline/Timeline.h"
#include "timeline/clips/PanScanClip.h"
#include "timeline/clips/Track.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"

namespace {

class PanScanEditing : public ::testing::Test, protected EditorsRig {
protected:
    PanScanEditing() {
        panScan = new CKvPanScanEditor(host.root.get(), editorHost);
        editor = panScan;
        panScan->SetGeometry({0, 0, 1600, 260}, true);
        panScan->SetClip(&clip);
        panScan->OnDisplayUpdated();
    }
    CKvPanScan& Model() const { return clip.GetPanScan(); }
    double Value(CKvPanScan::ECurve curve) const { return Model().Evaluate(curve, Model().GetCurrentTime()); }
    void Type(CKvPanScanEditor::EBox box, double value) const { panScan->GetValueBox(box).SetDouble(value, true); }
    void Deliver() { host.Dispatch(); }

    CKvPanScanClip clip{nullptr, nullptr};
    CKvPanScanEditor* panScan = nullptr;
};

}  // namespace

TEST(CropPresets, LinesNameTheirCropOrNameThemselves) {
    const auto presets = ParseCropPresets("Scope\tW2.39:1\r\n\r\n \t \nL10 R10\n\tTabbed\t T5 B5 \rBroken\tQ7\n");
    ASSERT_EQ(presets.size(), 4u);
    const struct {
        const char* name;
        bool reads;
    } expected[] = {{"Scope", true}, {"L10 R10", true}, {"Tabbed", true}, {"Broken", false}};
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, expected[i].name) << i;
        EXPECT_EQ(presets[i].crop != nullptr, expected[i].reads) << i;
    }
    EXPECT_EQ(presets[2].crop->ToText(), CKvCropSpec::FromText(CKvString("T5 B5"))->ToText());
}

TEST_F(PanScanEditing, ProportionalScaleMovesBothAxesAndConstraintsDisableTheirBoxes) {
    // A new pan and scan is keyed at 0, where the player stands: its values are editable.
    ASSERT_TRUE(panScan->GetValueBox(CKvPanScanEditor::ScaleXBox).IsEnabled());
    panScan->GetScaleConstraint().SetCurrentIndex(1, true);
    Deliver();
    Type(CKvPanScanEditor::ScaleXBox, 2);
    Deliver();
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::ScaleX), 2);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::ScaleY), 2);
    EXPECT_EQ(UndoSteps(), 1);

    panScan->GetScaleConstraint().SetCurrentIndex(2, true);
    panScan->GetPanConstraint().SetCurrentIndex(3, true);
    Deliver();
    EXPECT_TRUE(panScan->GetValueBox(CKvPanScanEditor::ScaleXBox).IsEnabled());
    EXPECT_FALSE(panScan->GetValueBox(CKvPanScanEditor::ScaleYBox).IsEnabled());
    EXPECT_FALSE(panScan->GetValueBox(CKvPanScanEditor::PanXBox).IsEnabled());
    EXPECT_FALSE(panScan->GetValueBox(CKvPanScanEditor::PanYBox).IsEnabled());

    // Undo puts the scales back and the boxes show it.
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::ScaleX), 1);
    EXPECT_EQ(panScan->GetValueBox(CKvPanScanEditor::ScaleYBox).GetValue().GetDouble(0), 1);
}

TEST_F(PanScanEditing, ResetNeedsAKeyUnlessKeysAreMadeAutomatically) {
    Type(CKvPanScanEditor::PanXBox, 40);
    Deliver();
    // A second key at frame 20, made smooth, makes frames 1 to 19 run between keys: none holds a key's value.
    player.engine->Seek(20);
    panScan->SetAutoKeyframe(true);
    panScan->OnDisplayUpdated();
    Type(CKvPanScanEditor::PanXBox, 80);
    Deliver();
    panScan->RecordKeyframe();
    panScan->SetAutoKeyframe(false);
    player.engine->Seek(10);
    panScan->OnDisplayUpdated();
    EXPECT_FALSE(panScan->GetResetButton().IsEnabled());
    EXPECT_FALSE(panScan->GetValueBox(CKvPanScanEditor::PanXBox).IsEnabled());

    panScan->SetAutoKeyframe(true);
    panScan->OnDisplayUpdated();
    const std::int32_t before = UndoSteps();
    panScan->GetResetButton().OnClick();
    Deliver();
    EXPECT_EQ(UndoSteps(), before + 1);
    const struct { double time, panX; } keys[] = {{0, 40}, {10, 0}, {20, 80}};
    for (const auto& [time, panX] : keys) EXPECT_DOUBLE_EQ(Model().Evaluate(CKvPanScan::PanX, time), panX) << time;
}

TEST_F(PanScanEditing, ControlPanelEditsCloserThanHalfASecondAreOneStep) {
    ManualClock clock;
    panScan->SetClock(clock);
    const double gaps[] = {0, 200, 200, 600, 200};
    const std::int32_t steps[] = {1, 1, 1, 2, 2};
    for (std::size_t i = 0; i < std::size(gaps); ++i) {
        clock.AdvanceMs(gaps[i]);
        panScan->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
        EXPECT_EQ(UndoSteps(), steps[i]) << i;
    }
    // Five moves of 5 display pixels at half size: 50 picture pixels.
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanX), 50);
}

TEST_F(PanScanEditing, AControlPanelEditAfterAnUndoOfTheStepBeforeItRecordsOneOfItsOwn) {
    ManualClock clock;
    panScan->SetClock(clock);
    panScan->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    ASSERT_DOUBLE_EQ(Value(CKvPanScan::PanX), 10);
    CKvUndoManager::Instance().Undo(false);
    ASSERT_DOUBLE_EQ(Value(CKvPanScan::PanX), 0);
    // Within half a second, but the step it would join was taken back.
    clock.AdvanceMs(200);
    panScan->EditFromControlPanel(CKvTransformGizmo::CmdMove, 5, 0, false);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanX), 10);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanX), 0);
}

TEST_F(PanScanEditing, ANarrowPanelKeepsEveryControlOnItAndNoneOverAnother) {
    // Beside docked scopes at 1280 x 720 the panel is 1090 or 900 wide: the mirrors, then the crop, go under the
    // values; wide panels keep the two mirror columns, or one.
    const struct {
        std::int32_t width;
        CKvRect mirrorScale, crop;
    } cases[] = {{1920, {1293, 37, 1513, 58}, {800, 16, 1000, 37}},
                 {1400, {1053, 79, 1273, 100}, {800, 16, 1000, 37}},
                 {1090, {400, 131, 620, 152}, {800, 16, 1000, 37}},
                 {900, {400, 131, 620, 152}, {180, 160, 380, 181}}};
    for (const auto& [width, mirrorScale, crop] : cases) {
        panScan->SetGeometry({0, 0, width, 260}, true);
        EXPECT_EQ(panScan->GetMirrorBox(CKvPanScanEditor::MirrorScale).GetRect(), mirrorScale) << width;
        EXPECT_EQ(panScan->GetCropBox().GetRect(), crop) << width;
        const std::vector<CKvWindow*>& controls = panScan->GetChildren().GetChildren();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (!controls[i]->IsVisible()) continue;
            const CKvRect& rect = controls[i]->GetRect();
            EXPECT_TRUE(rect.left >= 0 && rect.right <= width && rect.bottom <= 260) << width << ": " << i;
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                CKvRect overlap = rect;
                EXPECT_FALSE(controls[j]->IsVisible() && overlap.Intersect(controls[j]->GetRect()))
                    << width << ": " << i << " over " << j;
            }
        }
    }
}

TEST_F(PanScanEditing, DraggingTheWidgetMovesTheOffsetByThePointerOverTheViewScale) {
    // The widget stands at the picture's centre: (960, 540) on screen.
    Mouse(EMouseKind::LeftPress, 960, 540);
    ASSERT_TRUE(taken.back());
    EXPECT_TRUE(panScan->IsDragging());
    EXPECT_TRUE(player.engine->HasStatusFlags());
    Mouse(EMouseKind::Move, 985, 530);
    Mouse(EMouseKind::Move, 1010, 520);
    Mouse(EMouseKind::LeftRelease, 1010, 520);
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true}));
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanX), 100);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanY), 40) << "the pan points up";
    EXPECT_FALSE(player.engine->HasStatusFlags());
    EXPECT_EQ(UndoSteps(), 1);
    CKvUndoManager::Instance().Undo(false);
    EXPECT_DOUBLE_EQ(Value(CKvPanScan::PanX), 0);
}

TEST_F(PanScanEditing, AReleaseAfterThePictureWentStillEndsTheDrag) {
    Mouse(EMouseKind::LeftPress, 960, 540);
    ASSERT_TRUE(taken.back());
    display.ShowNothing();
    Mouse(EMouseKind::LeftRelease, 970, 540);
    EXPECT_TRUE(taken.back()) << "the application releases its capture only for a release that was taken";
    EXPECT_FALSE(panScan->IsDragging());
    EXPECT_FALSE(player.engine->HasStatusFlags()) << "playback would stay blocked";
    // With no picture on screen, a new press is not the editor's.
    Mouse(EMouseKind::LeftPress, 960, 540);
    EXPECT_FALSE(taken.back());
}

TEST_F(PanScanEditing, APressAfterADragWhoseReleaseWentElsewhereLetsThePlayerGo) {
    // A modal window that came up during the drag took its release; the next drag's press ends the lost one, or
    // its hold on the player would outlive every drag after it.
    Mouse(EMouseKind::LeftPress, 960, 540);
    Mouse(EMouseKind::LeftPress, 960, 540);
    Mouse(EMouseKind::LeftRelease, 970, 540);
    EXPECT_FALSE(panScan->IsDragging());
    EXPECT_FALSE(player.engine->HasStatusFlags()) << "playback would stay blocked";
}

TEST_F(PanScanEditing, APresetSetsTheCropAndATypedCropThatMatchesSelectsItsPreset) {
    CKvDropDown& presets = panScan->GetCropPresets();
    ASSERT_GE(presets.GetCount(), 3);
    EXPECT_EQ(presets.GetItem(0).text, "Original Size");
    EXPECT_EQ(presets.GetItem(presets.GetCount() - 1).text, "Custom");
    panScan->GetCropBox().SetText(CKvString("L10 R10"), true);
    Deliver();
    EXPECT_EQ(clip.GetCrop().ToText(), CKvCropSpec::FromText(CKvString("L10 R10"))->ToText());
    EXPECT_EQ(presets.GetCurrentIndex(), presets.GetCount() - 1) << "Custom";
    panScan->GetCropBox().SetText(CKvString("not a crop"), true);
    Deliver();
    EXPECT_EQ(panScan->GetCropBox().GetText(), clip.GetCrop().ToText()) << "the clip's crop comes back";
    presets.SetCurrentIndex(0, true);
    Deliver();
    EXPECT_TRUE(clip.GetCrop().Equals(*CKvCropSpec::FromText(CKvString("W100% H100%"))));
    EXPECT_EQ(presets.GetCurrentIndex(), 0);
}

namespace {
/// The editor on a pan and scan clip of the played composition, whose edits go to the process's history.
class PanScanInComposition : public ::testing::Test, protected EditorsRig {
protected:
    PanScanInComposition() : EditorsRig(std::make_unique<CKvPlaceholderFrameCache>(), true) {
        PlayClip(EKvClipKind::PanScan, std::make_unique<CKvPanScanClip>(nullptr, nullptr));
        panScan = new CKvPanScanEditor(host.root.get(), editorHost);
        editor = panScan;
        panScan->SetGeometry({0, 0, 1600, 260}, true);
        panScan->SetVisible(true);
        panScan->SetClip(CurrentClip());
    }
    CKvClip* CurrentClip() const { return PlayedClip(); }

    CKvPanScanEditor* panScan = nullptr;
};
}  // namespace

TEST_F(PanScanInComposition, UndoOfAnEngineEditLetsGoOfTheFreedClipUntilTheHostHandsTheNewOne) {
    ASSERT_TRUE(panScan->HasPanScan());
    { CKvPlaybackEditLock edit(*player.engine, CKvString("Rename"), false); }
    const CKvComposition* before = player.engine->GetComposition();
    CKvUndoManager::Instance().Undo(false);
    ASSERT_NE(player.engine->GetComposition(), before);
    EXPECT_FALSE(panScan->HasPanScan()) << "the clip went with the old composition";
    EXPECT_EQ(display.GetGizmo(), nullptr);
    panScan->SetClip(CurrentClip());
    CKvUndoManager::Instance().NotifyRestored(player.engine.get());
    EXPECT_EQ(panScan->GetPanScan(), &static_cast<CKvPanScanClip*>(CurrentClip())->GetPanScan());
    panScan->SetClip(nullptr);
}
