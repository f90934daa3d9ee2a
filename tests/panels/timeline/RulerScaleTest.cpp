#include "panels/timeline/RulerScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace {

constexpr SKvRulerMarks kNoMarks{INT_MAX, INT_MAX, false};

SKvRulerAxis Axis(double zoom, double first, double fps) {
    return {zoom, first, fps, false};
}

}  // namespace

TEST(RulerScale, TwoPixelsAFrameAt25TicksEverySecondAndLabelsByTheLabelWidth) {
    // One frame is 2 pixels (not wider than 5), one second 50: minor ticks every second.
    const SKvRulerAxis axis = Axis(2.0, 0.0, 25.0);
    const SKvRulerScale narrowLabels = ComputeRulerScale(axis, 600, 40'000, kNoMarks, false);
    EXPECT_EQ(narrowLabels.tickSeconds, 1);
    ASSERT_FALSE(narrowLabels.ticks.empty());
    for (const SKvRulerTick& tick : narrowLabels.ticks) {
        EXPECT_TRUE(tick.labelled);
        EXPECT_EQ(tick.frame % 25, 0) << tick.frame;
        EXPECT_EQ(tick.x, 90 + tick.frame * 2);
    }
    bool sawOneSecond = false;
    for (const SKvRulerTick& tick : narrowLabels.ticks) sawOneSecond |= tick.frame == 25 && tick.label == "00:00:01:00";
    EXPECT_TRUE(sawOneSecond);

    // A label wider than 45 pixels: unlabelled ticks every second, labelled ones every 5 seconds (250 pixels).
    const SKvRulerScale wideLabels = ComputeRulerScale(axis, 600, 60'000, kNoMarks, false);
    EXPECT_EQ(wideLabels.tickSeconds, 1);
    std::map<std::int32_t, bool> labelledAt;
    for (const SKvRulerTick& tick : wideLabels.ticks) {
        if (tick.labelled) {
            EXPECT_EQ(tick.frame % 125, 0) << tick.frame;
            labelledAt[tick.frame] = true;
        } else {
            EXPECT_EQ(tick.frame % 25, 0) << tick.frame;
        }
    }
    EXPECT_TRUE(labelledAt.count(125));
    EXPECT_TRUE(labelledAt.count(250));
}

TEST(RulerScale, FramesLabelsAndEdgeMarks) {
    const SKvRulerAxis axis = Axis(10.0, 0.0, 24.0);  // a frame is 10 pixels
    const SKvRulerScale scale = ComputeRulerScale(axis, 300, 60'000, {12, 20, false}, true);
    EXPECT_EQ(scale.tickSeconds, 0);
    std::map<std::int32_t, const SKvRulerTick*> byFrame;
    for (const SKvRulerTick& tick : scale.ticks) byFrame[tick.frame] = &tick;
    ASSERT_TRUE(byFrame.count(12) && byFrame.count(13) && byFrame.count(20));
    EXPECT_EQ(byFrame[12]->colour, 0xc80000ffu);  // a marked minor tick
    EXPECT_FALSE(byFrame[12]->labelled);
    EXPECT_EQ(byFrame[13]->colour, 0xff707070u);
    // Labels every second, by frame number.
    ASSERT_TRUE(byFrame.count(24));
    EXPECT_EQ(byFrame[24]->label, "24");

    const SKvRulerScale here = ComputeRulerScale(axis, 300, 60'000, {12, 20, true}, true);
    for (const SKvRulerTick& tick : here.ticks)
        if (tick.frame == 20) {
            EXPECT_EQ(tick.colour, 0xdc0000ffu);
        }
}

TEST(RulerScale, NoTicksWhenEvenAnHourIsNarrowAndNoneWithoutWidth) {
    const SKvRulerScale far = ComputeRulerScale(Axis(1e-6, 0.0, 24.0), 800, 60'000, kNoMarks, false);
    EXPECT_TRUE(far.ticks.empty());
    EXPECT_EQ(far.tickSeconds, 3600);
    EXPECT_TRUE(ComputeRulerScale(Axis(2.0, 0.0, 25.0), 0, 40'000, kNoMarks, false).ticks.empty());
    EXPECT_TRUE(ComputeRulerScale(Axis(0.0, 0.0, 25.0), 800, 40'000, kNoMarks, false).ticks.empty());
}

TEST(RulerScale, LabelsAtTheEndsArePulledInsideTheRulerAndNeverCut) {
    // Labels 60 pixels wide, drawn at their left ends; -1 where none is shown.
    const auto place = [](std::int32_t width, std::vector<std::int32_t> xs) {
        std::vector<SKvRulerTick> ticks;
        for (const std::int32_t x : xs) ticks.push_back({x, 0, 0, true, CKvString("00:00:02:00")});
        ticks.push_back({xs.back() - 5, 0, 0, false, CKvString()});  // a minor tick: never a label
        PlaceRulerLabels(ticks, width, [](const CKvString&) { return 60; });
        std::vector<std::int32_t> lefts;
        for (const SKvRulerTick& tick : ticks) lefts.push_back(tick.labelShown ? tick.labelLeft : -1);
        return lefts;
    };
    const struct {
        const char* what;
        std::int32_t width;
        std::vector<std::int32_t> xs, lefts;
    } cases[] = {
        {"all inside: centred", 500, {90, 190, 290}, {60, 160, 260, -1}},
        {"the last at the right end: pulled in", 400, {90, 190, 290, 390}, {60, 160, 260, 338, -1}},
        {"the first at the left end: pulled in", 400, {10, 110}, {2, 80, -1}},
        {"a tick past the end: its label would be cut", 400, {290, 420}, {260, -1, -1}},
        {"pulled into its neighbour: the neighbour gives way", 390, {230, 300, 370}, {200, -1, 328, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(place(c.width, c.xs), c.lefts) << c.what;
}

TEST(RulerScale, CacheRunsFollowTheStatusAndSkipTheUnrequested) {
    // Zoom 1 from frame 0 over 100 pixels: frames -90 to 10 are in view, sampled every frame.
    const auto status = [](std::int32_t frame) {
        if (frame >= 0 && frame < 5) return EKvCacheStatus::Loaded;
        if (frame >= 5 && frame < 8) return EKvCacheStatus::Requested;
        return EKvCacheStatus::None;
    };
    const std::vector<SKvCacheRun> runs = ComputeCacheRuns(Axis(1.0, 0.0, 24.0), 100, status);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].left, 90);
    EXPECT_EQ(runs[0].right, 95);
    EXPECT_EQ(runs[0].status, EKvCacheStatus::Loaded);
    EXPECT_EQ(runs[1].left, 95);
    EXPECT_EQ(runs[1].right, 98);
    EXPECT_EQ(runs[1].status, EKvCacheStatus::Requested);
    // The last sample, unrequested, at the right end.
    EXPECT_EQ(runs[2].left, 101);
    EXPECT_EQ(runs[2].status, EKvCacheStatus::None);
}

TEST(RulerScale, CacheBarSamplesByWidthAndAZeroWidthRulerHasNone) {
    int asked = 0;
    const auto counting = [&](std::int32_t) {
        ++asked;
        return EKvCacheStatus::Loaded;
    };
    // A million frames across 500 pixels: about two samples a pixel, not one a frame.
    (void)ComputeCacheRuns(Axis(500.0 / 1e6, 0.0, 24.0), 500, counting);
    EXPECT_LT(asked, 2'000);
    asked = 0;
    EXPECT_TRUE(ComputeCacheRuns(Axis(1.0, 0.0, 24.0), 0, counting).empty());
    EXPECT_EQ(asked, 0);
}

TEST(RulerScale, StatusCodesAndColours) {
    const struct {
        std::int32_t requested, loaded;
        EKvCacheStatus status;
        std::uint32_t colour;
    } cases[] = {{0, 0, EKvCacheStatus::None, 0xff707070u},
                 {2, 0, EKvCacheStatus::Requested, 0xff505050u},
                 {2, 1, EKvCacheStatus::Partial, 0xff0a5050u},
                 {2, 2, EKvCacheStatus::Loaded, 0xff1e4b0fu}};
    for (const auto& c : cases) {
        EXPECT_EQ(CacheStatusOf(c.requested, c.loaded), c.status) << c.requested << "/" << c.loaded;
        EXPECT_EQ(CacheStatusColour(c.status), c.colour);
    }
}

TEST(RulerScale, AxisMappingClampsFarFrames) {
    const SKvRulerAxis axis = Axis(1000.0, 0.0, 24.0);
    EXPECT_EQ(axis.FrameToX(3), 3090);
    EXPECT_EQ(axis.XToFrame(3090), 3);
    EXPECT_EQ(axis.FrameToX(INT_MAX), INT_MAX);
    EXPECT_EQ(axis.FrameToX(-static_cast<std::int64_t>(INT_MAX)), INT_MIN);
}
