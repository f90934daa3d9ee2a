// Copying the grade of the clip under the pointer onto the selected clip ("Copy_Grade.BelowMouse").

#include <gtest/gtest.h>

#include <vector>

#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "panels/timeline/EditorRig.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"

namespace {

CKvRef<CKvMask> Triangle() {
    auto mask = MakeRef<CKvMask>();
    CKvMaskContour contour(CKvString("triangle"));
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {90.0, 10.0}, {50.0, 80.0}}) contour.AddPoint({x, y, 0}, 0);
    mask->Edit().contours.push_back(std::move(contour));
    return mask;
}

std::vector<double> KeyTimes(const CKvLookHolder& holder) {
    std::vector<double> times;
    const CKvGradingKeyframes& keys = holder.GetKeyframedGrading().GetKeyframes();
    for (std::uint32_t i = 0; i < keys.GetCount(); ++i) times.push_back(keys.GetAt(i)->GetTime());
    return times;
}

// The process-wide history that grade copies record into, recording for one test.
struct UndoScope {
    UndoScope() { CKvUndoManager::Instance().Enable(CKvString("Start")); }
    ~UndoScope() { CKvUndoManager::Instance().Disable(); }
};

// Track 0: two shots of one movie, from source frames 0 and 40, the first graded at clip frames 10 and 50 and
// masked. Track 1: a masked mask clip and an empty one.
void AddShotsAndMasks(EditorRig& rig) {
    CKvPlaybackEditLock edit(*rig.player.engine);
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    const auto reel = TestMovie("/media/a.mov", 1000);
    shots->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, reel, 0, 60, -1, KeyedGrading({10, 50}), Triangle()));
    shots->InsertClip(60, std::make_unique<CKvShotClip>(60, 24.0, reel, 40, 100, -1));
    timeline->AddTrack(std::move(shots));
    auto masks = std::make_unique<CKvTrack>(EKvClipKind::Mask);
    masks->InsertClip(0, std::make_unique<CKvMaskClip>(0, 30, Triangle()));
    masks->InsertClip(40, std::make_unique<CKvMaskClip>(40, 30, MakeRef<CKvMask>()));
    timeline->AddTrack(std::move(masks));
    rig.Composition().AddTimeline(std::move(timeline));
}

struct CopyLook : ::testing::Test {
    void SetUp() override {
        AddShotsAndMasks(rig);
        rig.Attach();
        rig.editor->GetRootElement().RunUpdatePass();
        rig.Render();
    }
    CKvClip& Model(std::int32_t track, std::int32_t clip) const {
        return *rig.Composition().GetTimeline(0)->GetTrack(track)->GetClip(clip);
    }
    CKvShotClip& Shot(std::int32_t clip) const { return dynamic_cast<CKvShotClip&>(Model(0, clip)); }
    CKvClipView& View(std::int32_t track, std::int32_t clip) const {
        const CKvClip* model = &Model(track, clip);
        for (const auto& trackView : rig.View().GetTrackViews())
            for (const auto& view : trackView->GetClipViews())
                if (view->GetClip() == model) return *view;
        ADD_FAILURE() << "no view shows clip " << clip << " of track " << track;
        return *rig.View().GetTrackViews()[0]->GetClipViews()[0];
    }
    void CopyOnto(CKvClipView& target, CKvWindow* under) {
        rig.editor->SelectClip(nullptr, &target);
        rig.editor->CopyFromClipUnderMouse(under);
    }

    UndoScope history;
    EditorRig rig;
};

}  // namespace

TEST_F(CopyLook, AShotTakesTheGradeAndMaskOfTheShotUnderThePointerOnItsOwnSourceFrames) {
    CKvUndoManager& history = CKvUndoManager::Instance();
    const std::int32_t steps = history.GetEntryCount();
    CopyOnto(View(0, 1), &View(0, 0));
    // The source starts at frame 0, the target at 40: a keyframe stays on its source frame.
    EXPECT_EQ(KeyTimes(Shot(1)), (std::vector<double>{-30, 10}));
    EXPECT_FALSE(Shot(1).GetHeldMask().IsEmpty());
    EXPECT_EQ(KeyTimes(Shot(0)), (std::vector<double>{10, 50})) << "the source keeps its own";
    // One step for the key press: its undo puts back the grading and the mask, and its redo copies both again.
    EXPECT_EQ(history.GetEntryCount(), steps + 1);
    EXPECT_EQ(history.GetUndoDescription(), "Copy grading from clip under mouse");
    history.Undo(false);
    EXPECT_TRUE(Shot(1).GetHeldMask().IsEmpty());
    EXPECT_EQ(KeyTimes(Shot(1)).size(), 1u);
    history.Redo(false);
    EXPECT_EQ(KeyTimes(Shot(1)), (std::vector<double>{-30, 10}));
    EXPECT_FALSE(Shot(1).GetHeldMask().IsEmpty());
}

TEST_F(CopyLook, AMaskClipGivesOnlyItsMaskAndNothingElseCopies) {
    CopyOnto(View(0, 1), &View(1, 0));
    EXPECT_EQ(KeyTimes(Shot(1)).size(), 1u) << "a mask clip has no grading to give";
    EXPECT_FALSE(Shot(1).GetHeldMask().IsEmpty());

    // A clip onto itself copies nothing; a shot gives a mask clip its mask.
    auto& empty = dynamic_cast<CKvMaskClip&>(Model(1, 1));
    CopyOnto(View(1, 1), &View(1, 1));
    EXPECT_TRUE(empty.GetHeldMask().IsEmpty());
    CopyOnto(View(1, 1), &View(0, 0));
    EXPECT_FALSE(empty.GetHeldMask().IsEmpty());

    // Neither a window that is no clip view nor none at all changes anything.
    CKvShotClip& first = Shot(0);
    CopyOnto(View(0, 0), rig.View().GetTrackViews()[0].get());
    CopyOnto(View(0, 0), nullptr);
    EXPECT_EQ(KeyTimes(first), (std::vector<double>{10, 50}));
}

// A mask keyed empty at the frame the mask editor shows still holds its shape at other frames: the copy takes it
// and an undo of the copy gives the target its own empty mask back.
TEST_F(CopyLook, AMaskEmptyOnlyWhereItIsShownIsCopied) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        dynamic_cast<CKvMaskClip&>(Model(1, 1)).SetMask(TriangleKeyedEmptyFromFrame10());
    }
    CopyOnto(View(0, 1), &View(1, 1));
    EXPECT_EQ(Shot(1).GetHeldMask().Data().contours.size(), 1u) << "the keyed mask was left behind";
    EXPECT_FALSE(Shot(1).GetHeldMask().HoldsNoShape());
    CKvUndoManager::Instance().Undo(false);
    EXPECT_TRUE(Shot(1).GetHeldMask().HoldsNoShape());
}

// Others hold the selected clip's grading and mask while it is graded (the Look tab its grading, the picture shown
// its mask). The steps before a copy name those objects: undoing the copy and then them gives the target back as
// it was, for the copy writes into the target's own objects.
TEST_F(CopyLook, UndoingTheCopyAndTheStepsBeforeItGivesTheTargetBackWhileOthersHoldItsObjects) {
    CKvShotClip& target = Shot(1);
    CKvKeyframedGrading& grading = target.GetKeyframedGrading();
    CKvMask& mask = target.GetHeldMask();
    const CKvRef<CKvKeyframedGrading> lookTab = CKvRef<CKvKeyframedGrading>::Retain(&grading);
    const CKvRef<CKvMask> shown = CKvRef<CKvMask>::Retain(&mask);
    // A grading step and a mask step, each changing its object in place as the Look tab and the mask editor do.
    IKvSharedDataHolder* gradingStep[] = {&grading};
    CKvUndoManager::Instance().RecordStep(gradingStep, CKvString("Grade"));
    grading.CopyFrom(*KeyedGrading({5, 20}));
    IKvSharedDataHolder* maskStep[] = {&mask};
    CKvUndoManager::Instance().RecordStep(maskStep, CKvString("Draw"));
    mask.CopyFrom(*Triangle());

    CopyOnto(View(0, 1), &View(0, 0));
    EXPECT_EQ(&target.GetKeyframedGrading(), &grading);
    EXPECT_EQ(&target.GetHeldMask(), &mask);
    for (int i = 0; i < 4; ++i) CKvUndoManager::Instance().Undo(false);
    EXPECT_EQ(KeyTimes(target).size(), 1u) << "the grading step's undo reached an object the clip no longer held";
    EXPECT_TRUE(target.GetHeldMask().IsEmpty()) << "the mask step's undo reached an object the clip no longer held";
}
