#include <gtest/gtest.h>

#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "timeline/GradingExtraction.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/Track.h"

TEST(GradingExtraction, MovesEachShotsLookOntoANewTrackAboveTheShots) {
    CKvTimeline timeline(24.0);
    CKvTrack* video = timeline.GetTrack(timeline.AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}, {10, 30}})));
    auto* graded = dynamic_cast<CKvShotClip*>(video->GetClip(1));
    ASSERT_NE(graded, nullptr);
    auto look = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Lift"));
    (void)look->AddLayer(std::move(layer));
    graded->SetGrading(look);
    CKvMaskContour contour;
    contour.SetInverted(true);
    graded->GetWritableMask()->Edit().contours.push_back(contour);

    CKvTrack* created = ExtractGradingTrack(timeline, *video);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(timeline.IndexOfTrack(created), timeline.IndexOfTrack(video) + 1);
    ASSERT_EQ(created->GetClipCount(), 2);
    const auto* first = dynamic_cast<const CKvGradingClip*>(created->GetClip(0));
    const auto* second = dynamic_cast<const CKvGradingClip*>(created->GetClip(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetPosition(), 0);
    EXPECT_EQ(first->GetDuration(), 10);
    EXPECT_EQ(second->GetPosition(), 10);
    EXPECT_EQ(second->GetDuration(), 20);
    EXPECT_EQ(second->GetKeyframedGrading().GetCurrentGrading()->GetLayerCount(), 1U);
    EXPECT_EQ(second->GetMask()->Data().contours.size(), 1U);
    EXPECT_EQ(first->GetKeyframedGrading().GetCurrentGrading()->GetLayerCount(), 0U);  // ungraded: a neutral clip
    // The shot keeps nothing of its look.
    EXPECT_EQ(graded->GetKeyframedGrading().GetCurrentGrading()->GetLayerCount(), 0U);
    EXPECT_TRUE(graded->GetMask()->Data().contours.empty());
}

TEST(GradingExtraction, AnEmptyOrForeignTrackMakesNothing) {
    CKvTimeline timeline(24.0);
    CKvTrack* empty = timeline.GetTrack(timeline.AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Shot)));
    EXPECT_EQ(ExtractGradingTrack(timeline, *empty), nullptr);
    auto foreign = TestTrack(EKvClipKind::Shot, {{0, 10}});
    EXPECT_EQ(ExtractGradingTrack(timeline, *foreign), nullptr);
    EXPECT_EQ(timeline.GetTrackCount(), 1);
}
