// Keyframe and transition navigation from the selected clip.

#include <gtest/gtest.h>

#include "panels/timeline/EditorRig.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/ShotClip.h"

namespace {

// Two shots, 0 to 100 and 100 to 160; the second is graded at its frames 0, 10 and 20.
struct KeyframeNavigation : ::testing::Test {
    void SetUp() override {
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto shots = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            const auto reel = TestMovie("/media/a.mov", 1000);
            shots->InsertClip(0, std::make_unique<CKvShotClip>(0, 24.0, reel, 0, 100, -1));
            shots->InsertClip(100,
                              std::make_unique<CKvShotClip>(100, 24.0, reel, 100, 160, -1, KeyedGrading({0, 10, 20})));
            timeline->AddTrack(std::move(shots));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        rig.Attach();
        rig.Settle();
        rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    }
    [[nodiscard]] std::int32_t At() const { return rig.player.engine->GetPosition(); }

    EditorRig rig;
};

}  // namespace

TEST_F(KeyframeNavigation, PreviousAndNextKeyframeStopWhereTheyShould) {
    const struct {
        std::int32_t from;
        bool stopOnKeyframe;
        bool moved;
        std::int32_t to;
    } previous[] = {
        {120, true, true, 120},    // on a later keyframe, asked to stop there
        {120, false, true, 110},   // the keyframe before
        {115, false, true, 110},   // between two
        {100, false, false, 100},  // on the first: nothing before it
        {160, false, true, 120},   // past the clip's end: its last keyframe
    };
    for (const auto& c : previous) {
        rig.player.engine->Seek(c.from);
        EXPECT_EQ(rig.editor->GotoPreviousKeyframe(c.stopOnKeyframe), c.moved) << c.from << " " << c.stopOnKeyframe;
        EXPECT_EQ(At(), c.to) << c.from << " " << c.stopOnKeyframe;
    }
    rig.player.engine->Seek(100);
    EXPECT_TRUE(rig.editor->GotoNextKeyframe());
    EXPECT_EQ(At(), 110);
    rig.player.engine->Seek(120);
    EXPECT_FALSE(rig.editor->GotoNextKeyframe()) << "no keyframe after the last";
    EXPECT_EQ(At(), 120);
}

TEST_F(KeyframeNavigation, TheTransitionStartsItsFramesBeforeTheClipButNotBeforeTheInPoint) {
    // Five frames into the clip: back to its first keyframe, then twelve frames before it.
    rig.player.engine->Seek(105);
    rig.editor->ShowTransitionToCurrentClip();
    EXPECT_EQ(At(), 88);
    // With the in point at the clip's start the transition begins there.
    rig.Composition().SetInPoint(100);
    rig.player.engine->Seek(105);
    rig.editor->ShowTransitionToCurrentClip();
    EXPECT_EQ(At(), 100);
    rig.player.settings.Set(CKvString("TimeLine.ShotTransitionFrames"), 3);
    rig.Composition().SetInPoint(CKvComposition::kNone);
    rig.player.engine->Seek(115);
    rig.editor->ShowTransitionToCurrentClip();
    EXPECT_EQ(At(), 107);
}
