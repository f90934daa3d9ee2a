// The Stereo_Panel actions on the Stereo 3D tab of a grading panel over a stereo timeline.
#include <gtest/gtest.h>

#include "app/actions/ActionSet.h"
#include "core/CommandMessage.h"
#include "core/ParameterSet.h"
#include "core/undo/UndoManager.h"
#include "grading/FloatingWindow.h"
#include "grading/PanScan.h"
#include "panels/editors/StereoPanel.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"
#include "ui/widgets/TabbedDialog.h"

namespace {

/// A stereo timeline of one shot of two movies, selected in a grading panel that shows the Timeline tab.
class StereoActions : public ::testing::Test {
protected:
    StereoActions() {
        CKvUndoManager::Instance().Enable(CKvString("start"));
        CKvTimeline& timeline = rig.AddTimeline({{0, 48}});
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            timeline.SetStereo(true, false);
            Shot().SetReel(TestMovie("/media/right.mov", 1000), true);
        }
        frame = AttachGradingPanel(rig, {0, 0, 1400, 320});
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
        frame->ShowEditorAt(0);
        actions.GetContext().gradingPanel = frame;
    }
    ~StereoActions() override {
        rig.editor->SetHost(nullptr);
        delete frame;
        CKvUndoManager::Instance().Disable();
    }

    CKvShotClip& Shot() const {
        return static_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(0)->GetClip(0));
    }
    CKvStereoPanel& Panel() const { return dynamic_cast<CKvStereoPanel&>(*frame->GetEditor(EKvGradingTab::Stereo)); }
    void Run(const char* name, const char* parameter = "") {
        actions.Find(CKvString(name))->Execute(CKvCommandMessage(CKvString(name), parameter));
    }
    void RunNamed(const char* name, const char* parameters) {
        actions.Find(CKvString(name))
            ->Execute(CKvCommandMessage(CKvString(name), *CKvParameterSet::FromText(CKvString(parameters))));
    }
    [[nodiscard]] double PanX() const { return Shot().GetAdjustment().Evaluate(CKvPanScan::PanX, 0); }
    [[nodiscard]] double Corner(std::uint32_t corner) const {
        return Shot().GetFloatingWindow().GetCurves().Evaluate(corner, 0);
    }

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
    CKvActionSet actions;
};

}  // namespace

TEST_F(StereoActions, ActivateShowsTheTabAndTheControlPanelEntriesEditTheShownPage) {
    // Nothing while the tab is not shown.
    Run("Stereo_Panel.ActivateTab", "Adjust");
    EXPECT_EQ(Panel().GetCurrentTab(), CKvStereoPanel::ReelAssignmentTab);
    Run("Stereo_Panel.Activate");
    ASSERT_EQ(frame->GetCurrentTab(), EKvGradingTab::Stereo);
    ASSERT_TRUE(Panel().IsShown());

    // A title that matches no page changes nothing; the match ignores case.
    Run("Stereo_Panel.ActivateTab", "Colour");
    EXPECT_EQ(Panel().GetCurrentTab(), CKvStereoPanel::ReelAssignmentTab);
    Run("Stereo_Panel.ActivateTab", "adJUST");
    ASSERT_EQ(Panel().GetCurrentTab(), CKvStereoPanel::AdjustTab);

    const std::int32_t steps = CKvUndoManager::Instance().GetEntryCount();
    Run("Stereo_Panel.AdjustInteraxial", "2.5");
    EXPECT_DOUBLE_EQ(PanX(), 2.5);
    Run("Stereo_Panel.AdjustInteraxial", "two");  // does not parse: nothing
    EXPECT_DOUBLE_EQ(PanX(), 2.5);
    Run("Stereo_Panel.AdjustInteraxial", "-1");
    EXPECT_DOUBLE_EQ(PanX(), 1.5);
    EXPECT_EQ(CKvUndoManager::Instance().GetEntryCount(), steps + 1) << "edits within half a second join one step";
    // The geometry entries act only on the Geometry page.
    const double rotation = Shot().GetCorrection().Evaluate(CKvPanScan::Rotation, 0);
    Run("Stereo_Panel.ReelRotation", "3");
    EXPECT_DOUBLE_EQ(Shot().GetCorrection().Evaluate(CKvPanScan::Rotation, 0), rotation);
    Run("Stereo_Panel.ResetAdjustInteraxial");
    EXPECT_DOUBLE_EQ(PanX(), 0);

    Run("Stereo_Panel.ActivateTab", "Geometry");
    Run("Stereo_Panel.ReelRotation", "3");
    EXPECT_DOUBLE_EQ(Shot().GetCorrection().Evaluate(CKvPanScan::Rotation, 0), rotation + 3);
    Run("Stereo_Panel.ResetReelRotation");
    EXPECT_DOUBLE_EQ(Shot().GetCorrection().Evaluate(CKvPanScan::Rotation, 0), 0);

    Run("Stereo_Panel.ActivateTab", "Floating Window");
    RunNamed("Stereo_Panel.FloatingWindow", "ID=\"5\";Offset=\"1.5\";");
    EXPECT_DOUBLE_EQ(Corner(5), 1.5);
    RunNamed("Stereo_Panel.FloatingWindow", "ID=\"5\";");  // both are needed
    RunNamed("Stereo_Panel.FloatingWindow", "ID=\"5\";Offset=\"-4\";");
    EXPECT_DOUBLE_EQ(Corner(5), 0) << "a control panel never drives a corner below 0";
    RunNamed("Stereo_Panel.FloatingWindow", "ID=\"2\";Offset=\"1\";");
    Run("Stereo_Panel.ResetFloatingWindow", "8");
    EXPECT_DOUBLE_EQ(Corner(2), 1);
    Run("Stereo_Panel.ResetFloatingWindow", "2");
    EXPECT_DOUBLE_EQ(Corner(2), 0);

    // A hidden grading panel takes none of them.
    frame->SetVisible(false);
    Run("Stereo_Panel.ActivateTab", "Adjust");
    EXPECT_EQ(Panel().GetCurrentTab(), CKvStereoPanel::FloatingWindowTab);
}
