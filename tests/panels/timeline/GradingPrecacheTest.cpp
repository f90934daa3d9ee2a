#include <gtest/gtest.h>

#include <functional>

#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/GradingPrecache.h"
#include "timeline/clips/GradingClip.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/widgets/Button.h"

namespace {

using Frames = std::vector<std::int32_t>;

/// A grading clip whose keyframes are at the times given, each graded (a lift layer) unless neutral.
std::unique_ptr<CKvGradingClip> Graded(std::int32_t position, std::int32_t duration,
                                       std::initializer_list<std::pair<double, bool>> keys) {
    auto keyframed = MakeRef<CKvKeyframedGrading>();
    CKvGradingKeyframes& editable = keyframed->MakeUnique();
    editable.Clear();
    for (const auto& [time, neutral] : keys) {
        auto grading = MakeRef<CKvGrading>();
        grading->SetTime(time);
        if (!neutral) {
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId("Korvex.Lift");
            (void)layer->SetNumber("lift", 0.125, CKvString());
            (void)grading->AddLayer(std::move(layer));
        }
        (void)editable.Append(grading);
    }
    return std::make_unique<CKvGradingClip>(position, duration, keyframed, MakeRef<CKvMask>());
}

struct PrecacheRig {
    PrecacheRig() {
        precache = std::make_unique<CKvGradingPrecache>(
            &rig.host, rig.player.settings, rig.host.root.get(), [] { return true; },
            [this](CKvTimeline& timeline, std::int32_t frame) {
                rendered.emplace_back(rig.Composition().IndexOfTimeline(&timeline), frame);
            });
    }
    ~PrecacheRig() { precache.reset(); }
    /// Loads a timeline of grading clips while the precache collects, then runs it.
    void Load(const std::function<std::vector<std::unique_ptr<CKvGradingClip>>()>& make) {
        precache->BeginCollecting();
        std::vector<std::unique_ptr<CKvGradingClip>> clips = make();
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            auto timeline = std::make_unique<CKvTimeline>(24.0);
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Grading);
            for (auto& clip : clips) {
                const std::int32_t at = clip->GetPosition();
                track->InsertClip(at, std::move(clip));
            }
            timeline->AddTrack(std::move(track));
            rig.Composition().AddTimeline(std::move(timeline));
        }
        precache->Run(&rig.Composition());
    }

    EditorRig rig;
    std::vector<std::pair<std::int32_t, std::int32_t>> rendered;
    std::unique_ptr<CKvGradingPrecache> precache;
};

}  // namespace

TEST(GradingPrecache, TheFramesOfAClipAreWhereItsGradingsTakeEffect) {
    const struct {
        std::int32_t start, duration;
        std::vector<std::pair<double, bool>> keys;
        Frames frames;
    } cases[] = {
        {0, 100, {{0, true}}, {}},
        {1000, 100, {{-5, false}, {50, false}}, {1050, 1000}},
        {0, 100, {{120, false}, {130, false}}, {99}},
        {0, 100, {{-5, false}, {0, true}}, {}},
        {10, 20, {{0.4, false}, {3.6, true}}, {10, 14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CKvGradingPrecache::FramesOf(c.start, c.duration, c.keys), c.frames) << c.start << "+" << c.duration;
}

TEST(GradingPrecache, TwoFramesRenderAtOnceWithoutTheDialog) {
    PrecacheRig p;
    p.Load([] {
        std::vector<std::unique_ptr<CKvGradingClip>> clips;
        clips.push_back(Graded(0, 10, {{0, false}}));
        clips.push_back(Graded(10, 10, {{0, false}, {0.2, false}}));
        return clips;
    });
    // The second clip's two keyframes fall on one frame: one render.
    const std::int32_t timeline = p.rig.Composition().GetTimelineCount() - 1;
    EXPECT_EQ(p.rendered, (std::vector<std::pair<std::int32_t, std::int32_t>>{{timeline, 0}, {timeline, 10}}));
    EXPECT_FALSE(p.precache->IsRunning());
    EXPECT_FALSE(p.precache->GetDialog()->IsVisible());
}

TEST(GradingPrecache, ALongRunRendersOneFramePerTurnFromTheLastAndAbortStopsIt) {
    PrecacheRig p;
    p.Load([] {
        std::vector<std::unique_ptr<CKvGradingClip>> clips;
        for (std::int32_t i = 0; i < 10; ++i) clips.push_back(Graded(10 * i, 10, {{0, false}}));
        return clips;
    });
    ASSERT_TRUE(p.precache->IsRunning());
    ASSERT_NE(p.precache->GetDialog(), nullptr);
    EXPECT_TRUE(p.precache->GetDialog()->IsVisible());
    EXPECT_TRUE(p.rendered.empty());
    p.rig.host.Dispatch();
    ASSERT_EQ(p.rendered.size(), 1u);
    const std::int32_t timeline = p.rig.Composition().GetTimelineCount() - 1;
    EXPECT_EQ(p.rendered.front(), std::make_pair(timeline, 90));
    p.rig.host.Dispatch();
    p.rig.host.Dispatch();
    ASSERT_EQ(p.rendered.size(), 3u);
    EXPECT_EQ(p.rendered.back(), std::make_pair(timeline, 70));
    EXPECT_NEAR(p.precache->GetProgress(), 0.3, 1e-9);
    CKvButtonEvent press(p.precache->GetDialog(), p.precache->GetDialog()->GetAbortButton(), EButtonEventKind::Click);
    p.precache->GetDialog()->OnEvent(press);
    p.rig.host.Dispatch();
    p.rig.host.Dispatch();
    EXPECT_EQ(p.rendered.size(), 3u);
    EXPECT_FALSE(p.precache->IsRunning());
    EXPECT_FALSE(p.precache->GetDialog()->IsVisible());
}

TEST(GradingPrecache, HoldersThatWentAndAReplacedCompositionAreLeftAlone) {
    PrecacheRig p;
    p.Load([] {
        {
            // Made and dropped during the load: noted, then gone, never followed.
            auto temporary = Graded(0, 10, {{0, false}});
            (void)temporary;
        }
        std::vector<std::unique_ptr<CKvGradingClip>> clips;
        for (std::int32_t i = 0; i < 4; ++i) clips.push_back(Graded(10 * i, 10, {{0, false}}));
        return clips;
    });
    ASSERT_TRUE(p.precache->IsRunning());
    EXPECT_EQ(p.precache->GetPendingItems().size(), 4u);
    p.precache->Stop();
    p.rig.host.Dispatch();
    EXPECT_TRUE(p.rendered.empty());
    EXPECT_FALSE(p.precache->IsRunning());
}

TEST(GradingPrecache, NothingIsCollectedWithTheSettingOff) {
    PrecacheRig p;
    p.rig.player.settings.Set(CKvString("Timeline.PrecacheGradings"), false);
    p.Load([] {
        std::vector<std::unique_ptr<CKvGradingClip>> clips;
        clips.push_back(Graded(0, 10, {{0, false}}));
        return clips;
    });
    EXPECT_FALSE(p.precache->IsRunning());
    EXPECT_TRUE(p.rendered.empty());
}
