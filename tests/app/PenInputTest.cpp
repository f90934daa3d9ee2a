#include <gtest/gtest.h>

#include "app/PenInput.h"

using SPost = CKvPenInput::SPost;

TEST(PenInput, ATapIsAPressAndAReleaseAndAFlickIsNoButtonAtAll) {
    const struct {
        CKvPoint to;
        std::vector<SPost> expected;
    } cases[] = {
        {{200, 100}, {{EMouseKind::LeftPress, {200, 100}, 0.5}, {EMouseKind::LeftRelease, {200, 100}, 0.25}}},
        {{300, 110}, {{EMouseKind::FlickRight, {300, 110}, 0.25}}},
        {{100, 70}, {{EMouseKind::FlickLeft, {100, 70}, 0.25}}},
        {{239, 181}, {{EMouseKind::FlickDown, {239, 181}, 0.25}}},
        {{161, 19}, {{EMouseKind::FlickUp, {161, 19}, 0.25}}},
        // Straight down by 60 pixels, and along the edges of the rule: no flick.
        {{200, 160}, {{EMouseKind::LeftPress, {200, 100}, 0.5}, {EMouseKind::LeftRelease, {200, 160}, 0.25}}},
        {{280, 100}, {{EMouseKind::LeftPress, {200, 100}, 0.5}, {EMouseKind::LeftRelease, {280, 100}, 0.25}}},
        {{300, 140}, {{EMouseKind::LeftPress, {200, 100}, 0.5}, {EMouseKind::LeftRelease, {300, 140}, 0.25}}},
    };
    for (const auto& [to, expected] : cases) {
        CKvPenInput pen;
        EXPECT_TRUE(pen.Press({200, 100}, 0.5).empty());
        for (int i = 0; i < CKvPenInput::kMovesBeforeDrag; ++i) EXPECT_TRUE(pen.Move({250, 100}, 0.5).empty());
        EXPECT_EQ(pen.Release(to, 0.25), expected) << to.x << "," << to.y;
    }
}

TEST(PenInput, MovesPastTwentyWithThePenDownMakeTheHeldPressADrag) {
    CKvPenInput pen;
    EXPECT_EQ(pen.Move({5, 5}, 0), (std::vector<SPost>{{EMouseKind::Move, {5, 5}, 0}}));
    (void)pen.Press({10, 10}, 0.8);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(pen.Move({10 + i, 10}, 0.8).empty());
    EXPECT_EQ(pen.Move({40, 10}, 0.7), (std::vector<SPost>{{EMouseKind::LeftPress, {10, 10}, 0.8}}));
    EXPECT_EQ(pen.Move({41, 10}, 0.7), (std::vector<SPost>{{EMouseKind::Move, {41, 10}, 0.7}}));
    EXPECT_EQ(pen.GetLastPosition(), (CKvPoint{41, 10}));
    // The press went out: a long stroke now ends as a release, not as a flick.
    EXPECT_EQ(pen.Release({300, 10}, 0.1), (std::vector<SPost>{{EMouseKind::LeftRelease, {300, 10}, 0.1}}));
}

TEST(PenInput, ThePenLeavingTheTabletIsHeardWhereItLastMoved) {
    CKvPenInput pen;
    pen.EnterProximity();
    EXPECT_TRUE(pen.IsInProximity());
    (void)pen.Move({30, 40}, 0.2);
    (void)pen.Move({35, 45}, 0.2);
    EXPECT_EQ(pen.LeaveProximity(), (SPost{EMouseKind::ProximityLeave, {35, 45}, 0.0}));
    EXPECT_FALSE(pen.IsInProximity());
}
