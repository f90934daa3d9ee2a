// A head trim, or an extraction of the grading, gives the shot private copies of the look and the mask that the undo
// history shares: the tabs must go on editing the shot's own, not the copies that only the history keeps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "grading/Mask.h"
#include "panels/editors/MaskEditor.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "panels/timeline/TimelinePropertiesPanel.h"
#include "panels/timeline/TimelineSetupPage.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/Event.h"

namespace {

std::string MaskText(const CKvShotClip& clip) {
    CKvString text;
    clip.GetHeldMask().WriteXml(text, 0, true);
    return text.GetText();
}

/// A drag of the clip's left edge, ten frames to the right.
void DragLeftEdge(EditorRig& rig, CKvClipView& view) {
    const CKvPoint at = view.GetAbsolutePosition();
    const CKvPoint press{at.x + 4, at.y + 9};
    const CKvPoint to{press.x + rig.editor->FramesToPixels(10), press.y};
    for (const auto& [kind, point] :
         {std::pair{EMouseKind::LeftPress, press}, {EMouseKind::Move, to}, {EMouseKind::LeftRelease, to}})
        rig.host.Deliver(std::make_unique<CKvMouseEvent>(&view, kind, point.x, point.y));
}

/// The grading of the selected shot's track moved to a grading track, from the timeline's properties.
void ExtractGrading(EditorRig& rig, CKvClipView&) {
    CKvTimelinePropertiesPanel properties(rig.host.root.get(), rig.player.engine.get(),
                                          [](CKvWindowContainer*, CKvEventTarget*, const CKvString&) {
                                              return std::unique_ptr<IKvCalibrationChooser>();
                                          });
    properties.SetTimelineEditor(rig.editor.get());
    properties.GetSetupPage().ExtractGrading();
    ASSERT_EQ(rig.Composition().GetTimeline(0)->GetTrackCount(), 2);
}

}  // namespace

TEST(TrimmedShot, TheLookAndMaskTabsEditTheShotsOwnLookAndMaskAfterAnEditCopiesThem) {
    const struct {
        const char* road;
        std::function<void(EditorRig&, CKvClipView&)> edit;
        std::int32_t position;  // of the shot after the edit
    } roads[] = {
        {"the in point action", [](EditorRig&, CKvClipView& view) { view.SetInPoint(10); }, 10},
        {"a drag of the left edge", DragLeftEdge, 10},
        {"an extraction of the grading", ExtractGrading, 0},
    };
    for (const auto& [road, edit, position] : roads) {
        SCOPED_TRACE(road);
        SelectedShotRig shot({0, 320, 1920, 640});
        shot.rig.Settle();
        auto& clip = static_cast<CKvShotClip&>(*shot.rig.Clip(0, 0, 0).GetClip());
        CKvMaskEditor* mask = shot.frame->GetMaskEditor();
        ASSERT_NE(mask, nullptr);
        ASSERT_EQ(mask->GetMask(), &clip.GetHeldMask());
        clip.GetHeldMask().SetReferenceSize(1920, 1080);
        mask->InsertPresetKeyframe(CKvMaskEditor::Circle);

        // One edit of the composition, whose undo step shares the shot's look and mask.
        edit(shot.rig, shot.rig.Clip(0, 0, 0));
        ASSERT_EQ(clip.GetPosition(), position);
        EXPECT_EQ(mask->GetMask(), &clip.GetHeldMask()) << "the Mask tab holds a mask the shot no longer has";
        EXPECT_EQ(shot.frame->GetLookPanel().GetKeyframedGrading(), &clip.GetKeyframedGrading())
            << "the Look tab holds a look the shot no longer has";

        const std::string edited = MaskText(clip);
        mask->InsertPresetKeyframe(CKvMaskEditor::Square);
        EXPECT_NE(MaskText(clip), edited) << "the edit did not reach the shot";
    }
}
