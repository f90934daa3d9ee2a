#include <gtest/gtest.h>

#include <vector>

#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/Track.h"

namespace {

// Operator clips make the plainest clips: nothing but a place and a length.
std::unique_ptr<CKvClip> Plain(std::int32_t duration) {
    return std::make_unique<CKvOperatorClip>(0, duration, 0, 0, 0, 0);
}

// A track holding clips at the given [start, end) places, optionally pinned.
struct Placed {
    std::int32_t start;
    std::int32_t end;
    bool pinned = false;
};
std::unique_ptr<CKvTrack> MakeTrack(std::initializer_list<Placed> places) {
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Operator);
    for (const Placed& place : places) {
        CKvClip* clip = track->InsertClip(place.start, Plain(place.end - place.start));
        clip->SetPinned(place.pinned);
    }
    return track;
}

std::vector<std::pair<std::int32_t, std::int32_t>> Places(const CKvTrack& track) {
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i)
        places.emplace_back(track.GetClip(i)->GetPosition(), track.GetClip(i)->GetEnd());
    return places;
}

using PlaceList = std::vector<std::pair<std::int32_t, std::int32_t>>;

}  // namespace

TEST(Track, InsertingAnOverlapPushesFollowersTransitivelyOrIsPushedBackByAPinnedOne) {
    const auto trackOwner = MakeTrack({{10, 20}, {20, 30}});
    CKvTrack& track = *trackOwner;
    track.InsertClip(5, Plain(10));
    EXPECT_EQ(Places(track), (PlaceList{{5, 15}, {15, 25}, {25, 35}}));

    const auto pinnedOwner = MakeTrack({{0, 5}, {10, 20, true}});
    CKvTrack& pinned = *pinnedOwner;
    pinned.InsertClip(8, Plain(6));  // would end at 14, inside the pinned clip: pushed back, pushing its neighbour
    EXPECT_EQ(Places(pinned), (PlaceList{{-1, 4}, {4, 10}, {10, 20}}));
    EXPECT_EQ(pinned.GetFirstFrame(), -1);
    EXPECT_EQ(pinned.GetEndFrame(), 20);
}

TEST(Track, RoomIsTheSumOfGapsUpToTheNearestPinnedClip) {
    const auto trackOwner = MakeTrack({{0, 10}, {12, 20}, {25, 30}, {31, 40, true}});
    CKvTrack& track = *trackOwner;
    EXPECT_EQ(track.GetRoomAfter(track.GetClip(0)), 2 + 5 + 1);
    EXPECT_EQ(track.GetRoomAfter(track.GetClip(3)), kKvUnlimitedFrames);
    EXPECT_EQ(track.GetRoomBefore(track.GetClip(2)), kKvUnlimitedFrames);
    EXPECT_EQ(track.GetRoomBefore(track.GetClip(3)), kKvUnlimitedFrames);
    track.GetClip(0)->SetPinned(true);
    EXPECT_EQ(track.GetRoomBefore(track.GetClip(3)), 2 + 5 + 1);
    EXPECT_EQ(track.GetRoomBefore(nullptr), 0);
}

TEST(Track, DurationsAreAtLeastOneAndGrowOnlyIntoFreeRoom) {
    const auto trackOwner = MakeTrack({{0, 10}, {10, 20, true}, {30, 40}});
    CKvTrack& track = *trackOwner;
    CKvClip& first = *track.GetClip(0);
    for (const std::int32_t asked : {0, 1, -5}) {
        first.SetDuration(asked);
        EXPECT_EQ(first.GetDuration(), 1) << asked;
    }
    first.SetDuration(10);
    first.SetDuration(15);  // the pinned neighbour is adjacent: nothing changes
    EXPECT_EQ(first.GetDuration(), 10);

    CKvClip& pinned = *track.GetClip(1);
    pinned.SetDuration(25);  // the unpinned neighbour is pushed
    EXPECT_EQ(Places(track), (PlaceList{{0, 10}, {10, 35}, {35, 45}}));

    // Growing at the head: limited by the room before, the end stays.
    CKvClip& last = *track.GetClip(2);
    last.SetDurationFromEnd(30);
    EXPECT_EQ(Places(track), (PlaceList{{0, 10}, {10, 35}, {35, 45}}));
    track.GetClip(1)->SetPinned(false);
    track.GetClip(0)->SetPinned(true);
    track.GetClip(1)->SetDurationFromEnd(40);  // 15 before it at most: it meets the pinned first clip
    EXPECT_EQ(Places(track), (PlaceList{{0, 10}, {10, 35}, {35, 45}}));
    last.SetDurationFromEnd(4);
    EXPECT_EQ(Places(track).back(), std::make_pair(41, 45));

    // With nothing pinned before it, growing at the head pushes the earlier clips back instead of overlapping.
    const auto freeOwner = MakeTrack({{0, 10}, {10, 14}});
    freeOwner->GetClip(1)->SetDurationFromEnd(7);
    EXPECT_EQ(Places(*freeOwner), (PlaceList{{-3, 7}, {7, 14}}));
}

TEST(Track, RemovingRangesDeletesSplitsAndClosesTheGap) {
    const auto trackOwner = MakeTrack({{0, 10}, {10, 20}, {20, 30}});
    CKvTrack& track = *trackOwner;
    track.RemoveRange(10, 10);
    EXPECT_EQ(Places(track), (PlaceList{{0, 10}, {10, 20}}));
    EXPECT_EQ(track.GetClip(1)->GetEditNumber(), 2);

    const auto splitOwner = MakeTrack({{0, 30}, {30, 40}});
    CKvTrack& split = *splitOwner;
    split.RemoveRange(10, 5);  // inside the first clip: a head copy before it, the tail keeps its end first
    EXPECT_EQ(Places(split), (PlaceList{{0, 10}, {10, 25}, {25, 35}}));
    for (std::int32_t i = 0; i < split.GetClipCount(); ++i) EXPECT_EQ(split.GetClip(i)->GetEditNumber(), i + 1);

    const auto tailsOwner = MakeTrack({{0, 10}, {20, 30}});
    CKvTrack& tails = *tailsOwner;
    tails.RemoveRange(5, 20);  // cuts the first clip's tail and the second one's head, which closes up
    EXPECT_EQ(Places(tails), (PlaceList{{0, 5}, {5, 10}}));

    const auto wholeOwner = MakeTrack({{0, 10}});
    CKvTrack& whole = *wholeOwner;
    whole.RemoveRange(0, 10);
    EXPECT_EQ(whole.GetClipCount(), 0);
    EXPECT_EQ(whole.GetEndFrame(), 10);  // an empty track keeps its old extent
}

TEST(Track, MovingLaterWithNothingPinnedClosesUpBehindTheMovedClip) {
    const auto trackOwner = MakeTrack({{0, 10}, {10, 15}, {15, 30}});
    CKvTrack& track = *trackOwner;
    CKvClip* moved = track.GetClip(0);
    track.MoveClip(30, moved);
    EXPECT_EQ(track.IndexOf(moved), 2);
    EXPECT_EQ(Places(track), (PlaceList{{0, 5}, {5, 20}, {20, 30}}));

    // Earlier: an insert with its re-sort, which pushes the clip before it earlier too.
    track.MoveClip(3, moved);
    EXPECT_EQ(Places(track), (PlaceList{{-2, 3}, {3, 13}, {13, 28}}));
}

TEST(Track, AMoveLaterNeverLeavesTheMovedClipOverlappingAndKeepsTheExtentAndNumbers) {
    // A start typed inside a clip the move passes: it would end at 25 inside the closed-up 10..20 clip.
    const auto insideOwner = MakeTrack({{0, 10}, {10, 20}, {20, 30}, {40, 50}});
    CKvTrack& inside = *insideOwner;
    CKvClip* moved = inside.GetClip(0);
    inside.MoveClip(25, moved);
    EXPECT_EQ(Places(inside), (PlaceList{{0, 10}, {10, 20}, {20, 30}, {40, 50}}));
    EXPECT_EQ(inside.IndexOf(moved), 2);
    for (std::int32_t i = 0; i < inside.GetClipCount(); ++i) EXPECT_EQ(inside.GetClip(i)->GetEditNumber(), i + 1);

    // A gap behind the moved clip: the passed clip moves earlier by the moved clip's length, and the track's
    // first frame follows it.
    const auto gapOwner = MakeTrack({{0, 10}, {15, 25}, {40, 50}});
    CKvTrack& gap = *gapOwner;
    gap.MoveClip(30, gap.GetClip(0));
    EXPECT_EQ(Places(gap), (PlaceList{{5, 15}, {20, 30}, {40, 50}}));
    EXPECT_EQ(gap.GetFirstFrame(), 5);
    EXPECT_EQ(gap.GetClip(1)->GetEditNumber(), 2);
}

TEST(Track, APinnedClipStopsAMoveAndTwoOverlappingPinnedClipsDoNotHang) {
    const auto trackOwner = MakeTrack({{0, 10}, {20, 30, true}});
    CKvTrack& track = *trackOwner;
    track.GetClip(0)->MoveTo(50);
    EXPECT_EQ(Places(track), (PlaceList{{10, 20}, {20, 30}}));

    const auto stuckOwner = MakeTrack({{0, 10, true}});
    CKvTrack& stuck = *stuckOwner;
    CKvClip* second = stuck.InsertClip(5, Plain(10));
    second->SetPinned(true);
    stuck.Resort(second);
    EXPECT_EQ(stuck.GetClipCount(), 2);
}

TEST(Track, CopiesCloneEveryClipOntoTheCopy) {
    const auto trackOwner = MakeTrack({{0, 10}, {10, 20}});
    CKvTrack& track = *trackOwner;
    track.SetDefaultOperator(1);
    const CKvTrack copy(track, nullptr, false);
    ASSERT_EQ(Places(copy), Places(track));
    EXPECT_EQ(copy.GetClip(1)->GetTrack(), &copy);
    EXPECT_NE(copy.GetClip(1), track.GetClip(1));
    EXPECT_EQ(copy.BuildDefaultTerm(), "*over 0.0");
}

TEST(Track, InsertingRenumbersFromTheNewClipAndPushesOnlyUpToTheFirstGap) {
    const auto trackOwner = MakeTrack({{0, 10}, {10, 20}, {20, 30}, {40, 50}});
    CKvTrack& track = *trackOwner;
    CKvClip* inserted = track.InsertClip(15, Plain(10));  // before the clip at 20, overlapping the one at 10
    // The clip at 10 is pushed back to 5 and its predecessor to -5; the clip at 20 is pushed on to 25 and the
    // one at 40 stays, because the gap before it takes up the push.
    EXPECT_EQ(Places(track), (PlaceList{{-5, 5}, {5, 15}, {15, 25}, {25, 35}, {40, 50}}));
    EXPECT_EQ(track.IndexOf(inserted), 2);
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i) EXPECT_EQ(track.GetClip(i)->GetEditNumber(), i + 1);
    EXPECT_EQ(track.GetFirstFrame(), -5);
    EXPECT_EQ(track.GetEndFrame(), 50);

    // Appending numbers the new clip last and leaves the rest.
    CKvClip* last = track.InsertClip(60, Plain(5));
    EXPECT_EQ(last->GetEditNumber(), 6);
    EXPECT_EQ(track.GetEndFrame(), 65);

    // The nearest starts around a frame, never the clip starting at it.
    EXPECT_EQ(track.FindClipAfter(15), track.GetClip(3));
    EXPECT_EQ(track.FindClipBefore(15), track.GetClip(1));
    EXPECT_EQ(track.FindClipAfter(60), nullptr);
    EXPECT_EQ(track.FindClipBefore(-5), nullptr);
}
