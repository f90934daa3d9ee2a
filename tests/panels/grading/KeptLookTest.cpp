// A look kept from the looks browser: the Look tab shows the look the shot holds now, and its controls write into
// it, one undo step per change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/Composition.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "panels/grading/GradingPanelFrame.h"
#include "panels/grading/GradingPanelRig.h"
#include "panels/grading/LookPanel.h"
#include "panels/grading/ShaderParameterPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/Event.h"
#include "ui/widgets/Slider.h"

namespace {

std::vector<std::string> ShadersOf(const CKvGrading& grading) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < grading.GetLayerCount(); ++i)
        names.emplace_back(grading.FindLayer(i)->GetShaderId().GetText());
    return names;
}

/// A look of one layer, as a preset of the looks browser holds it.
CKvRef<CKvGrading> LookOf(const char* shader) {
    auto look = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString(shader));
    (void)look->AddLayer(std::move(layer));
    return look;
}

/// Two shots, the first graded with a Primary and a Secondary above it and selected under a grading panel that
/// shows its Look tab, the playhead inside it.
class KeptLooks : public ::testing::Test {
protected:
    KeptLooks() {
        rig.AddTimeline({{0, 48}, {48, 96}});
        frame = AttachGradingPanel(rig, {0, 785, 1920, 1080});
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 0));
        CKvUndoManager::Instance().Enable(CKvString("start"));
        frame->ShowEditor(EKvGradingTab::Look);
        Look().AddLookLayer(CKvString("Secondary"));
        Look().FollowPlayhead(4);
    }
    ~KeptLooks() override {
        rig.editor->SetHost(nullptr);
        delete frame;
        CKvUndoManager::Instance().Disable();
    }
    KeptLooks(const KeptLooks&) = delete;
    KeptLooks& operator=(const KeptLooks&) = delete;

    CKvLookPanel& Look() { return frame->GetLookPanel(); }
    CKvShotClip& Shot(std::int32_t clip = 0) {
        return dynamic_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(0)->GetClip(clip));
    }
    CKvGrading& Held(std::int32_t clip = 0) { return *Shot(clip).GetKeyframedGrading().GetCurrentGrading(); }
    void Keep(const CKvGrading& look) {
        rig.editor->StartGradingPreview(look, nullptr);
        rig.editor->CommitPreview();
    }
    void DragOpacity(double to) {
        CKvSlider& opacity = Look().GetOpacitySlider();
        for (const auto& [kind, value] :
             {std::pair{ESliderEventKind::Begin, 1.0}, {ESliderEventKind::Change, to}, {ESliderEventKind::End, to}}) {
            CKvSliderEvent event(&Look(), &opacity, kind, false, value);
            EXPECT_TRUE(Look().OnEvent(event));
        }
    }

    EditorRig rig;
    CKvGradingPanelFrame* frame = nullptr;
};

}  // namespace

TEST_F(KeptLooks, TheLookTabShowsAndEditsTheKeptLookAndUndoGivesItBackExactly) {
    ASSERT_EQ(ShadersOf(Held()), (std::vector<std::string>{"Primary", "Secondary"}));
    Keep(*LookOf("LUT"));
    ASSERT_EQ(ShadersOf(Held()), (std::vector<std::string>{"LUT"}));
    EXPECT_EQ(Look().GetKeyframedGrading(), &Shot().GetKeyframedGrading()) << "the panel holds the shot's look";
    EXPECT_EQ(Look().GetGrading(), &Held());
    EXPECT_EQ(ShadersOf(*Look().GetShownGrading()), (std::vector<std::string>{"LUT"}));
    EXPECT_EQ(Look().GetCurrentLayer(), 0);

    // A control moved after the keep changes the kept look, in one step.
    CKvUndoManager& undo = CKvUndoManager::Instance();
    const std::int32_t before = undo.GetEntryCount();
    DragOpacity(0.25);
    EXPECT_EQ(undo.GetEntryCount(), before + 1);
    EXPECT_FLOAT_EQ(Held().FindLayer(0)->GetData().opacity, 0.25f);
    undo.Undo(false);
    EXPECT_EQ(ShadersOf(Held()), (std::vector<std::string>{"LUT"}));
    EXPECT_EQ(Held().FindLayer(0)->GetData().opacity, 1.0f);
    EXPECT_EQ(Look().GetGrading(), &Held()) << "the panel follows the undo";
    // Undoing the keep gives back the grade it replaced, in the panel too. (The player's edits record into an
    // undo history of its own here; the program has one for both.)
    rig.player.undo.Undo(false);
    rig.Settle();
    EXPECT_EQ(ShadersOf(Held()), (std::vector<std::string>{"Primary", "Secondary"}));
    EXPECT_EQ(Look().GetGrading(), &Held());
    EXPECT_EQ(ShadersOf(*Look().GetShownGrading()), (std::vector<std::string>{"Primary", "Secondary"}));
}

TEST_F(KeptLooks, OnAKeyframedLookTheKeepReplacesTheKeyframeInEffectAndThePanelFollowsThePlayheadOnIt) {
    Look().FollowPlayhead(10);
    Look().RecordLookKeyframe();
    Look().FollowPlayhead(4);
    Keep(*LookOf("LUT"));
    EXPECT_EQ(ShadersOf(*Look().GetGrading()), (std::vector<std::string>{"LUT"}));
    EXPECT_EQ(Look().GetGrading(), &Held());
    Look().FollowPlayhead(12);
    EXPECT_EQ(ShadersOf(*Look().GetGrading()), (std::vector<std::string>{"Primary", "Secondary"}));
    EXPECT_EQ(Look().GetGrading(), &Held()) << "the panel moves the shot's own keyframes";
    Look().FollowPlayhead(4);
    DragOpacity(0.5);
    EXPECT_FLOAT_EQ(Held().FindLayer(0)->GetData().opacity, 0.5f);
    EXPECT_EQ(ShadersOf(*Shot().GetKeyframedGrading().GetKeyframes().GetAt(1)),
              (std::vector<std::string>{"Primary", "Secondary"}));
}

TEST_F(KeptLooks, KeepingAgainWhileTheKeptLookShowsLeavesNoControlOnTheLookThatWent) {
    // Run under the address sanitizer: the controls of the first kept look must not outlive it.
    Keep(*LookOf("LUT"));
    Keep(*LookOf("Secondary"));
    ASSERT_EQ(ShadersOf(Held()), (std::vector<std::string>{"Secondary"}));
    EXPECT_EQ(Look().GetGrading(), &Held());
    DragOpacity(0.5);
    EXPECT_FLOAT_EQ(Held().FindLayer(0)->GetData().opacity, 0.5f);
    frame->RefreshClipEditors();
    EXPECT_EQ(Look().GetGrading(), &Held());
}

TEST_F(KeptLooks, AGradeCopiedFromTheShotUnderThePointerShowsInTheLookTab) {
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    ASSERT_EQ(Look().GetKeyframedGrading(), &Shot(1).GetKeyframedGrading());
    rig.editor->CopyFromClipUnderMouse(&rig.Clip(0, 0, 0));
    ASSERT_EQ(ShadersOf(Held(1)), (std::vector<std::string>{"Primary", "Secondary"}));
    EXPECT_EQ(Look().GetGrading(), &Held(1));
    EXPECT_EQ(Look().GetParameterPanel().GetGrading(), &Held(1)) << "the layer's controls write into the copy";
    DragOpacity(0.5);
    EXPECT_FLOAT_EQ(Held(1).FindLayer(1)->GetData().opacity, 0.5f);
    EXPECT_EQ(Held(0).FindLayer(1)->GetData().opacity, 1.0f) << "the source keeps its own";
}
