#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/KeyframeStrip.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "timeline/clips/ShotClip.h"

namespace {

/// Notes what the editor tells the panels about previews, in order.
struct RecordingHost final : IKvTimelineEditorHost {
    void SetPreviewShown(bool shown) override { calls.push_back(shown ? "look on" : "look off"); }
    void SetMaskPreviewShown(bool shown) override { calls.push_back(shown ? "mask on" : "mask off"); }
    std::vector<std::string> calls;
};

/// A contour of `points` points keyed at each of `times`.
CKvMaskContour Contour(std::size_t points, std::initializer_list<double> times) {
    CKvMaskContour contour;
    for (std::size_t i = 0; i < points; ++i) {
        const double x = static_cast<double>(i) * 10.0;
        for (const double time : times) {
            if (time == *times.begin())
                (void)contour.AddPoint({x, x * 0.5, 1}, time);
            else
                (void)contour.SetPointKey(i, {x + time, x * 0.5, 1}, time);
        }
    }
    return contour;
}

CKvRef<CKvMask> MaskOf(CKvMaskContour contour) {
    auto mask = MakeRef<CKvMask>();
    CKvMaskData& data = mask->Edit();
    data.contours.push_back(std::move(contour));
    data.activeContour = 0;
    return mask;
}

CKvShotClip& ShotOf(EditorRig& rig, std::int32_t clip) {
    return dynamic_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(0)->GetClip(clip));
}

/// The preview that stands in for the shot's mask; null when none does.
const CKvMask* PreviewMaskOf(EditorRig& rig, CKvShotClip& shot) {
    return rig.Composition().GetTimeline(0)->GetMaskReplacement(&shot.GetHeldMask());
}

/// The one shot of a timeline of 40 frames, shown by `rig` to `host`, set up by `prepare` in an edit and selected.
template <class Prepare>
CKvShotClip& SelectedShot(EditorRig& rig, IKvTimelineEditorHost& host, Prepare prepare) {
    rig.AddTimeline({{0, 40}});
    rig.Attach();
    rig.editor->SetHost(&host);
    CKvShotClip& shot = ShotOf(rig, 0);
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        prepare(shot);
    }
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    return shot;
}

}  // namespace

TEST(Previews, TheMaskOfAGradingPreviewStandsAtTheLastMaskKeyOrTheGradingsKeyWhenThatIsLater) {
    // The clip's mask is keyed at 0, 10 and 20; its grading at the time given.
    const struct {
        double maskTime;
        double gradingTime;
        double expected;
    } cases[] = {{15, 0, 10}, {15, 12, 12}, {25, 0, 20}, {5, 0, 0}, {10, 0, 10}};
    for (const auto& [maskTime, gradingTime, expected] : cases) {
        EditorRig rig;
        rig.AddTimeline({{0, 40}});
        rig.Attach();
        CKvShotClip& shot = ShotOf(rig, 0);
        {
            CKvPlaybackEditLock edit(*rig.player.engine);
            shot.SetGrading(MakeRef<CKvGrading>());
            shot.GetCurrentGrading()->SetTime(gradingTime);  // its only keyframe: in effect everywhere
            shot.SetMask(MaskOf(Contour(3, {0, 10, 20})));
            shot.GetWritableMask()->SetCurrentTime(maskTime);
        }
        rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
        const CKvRef<CKvMask> look = MaskOf(Contour(5, {0}));
        rig.editor->StartGradingPreview(*MakeRef<CKvGrading>(), look.Get());
        const CKvMask* preview = PreviewMaskOf(rig, shot);
        ASSERT_NE(preview, nullptr) << maskTime;
        EXPECT_DOUBLE_EQ(preview->GetCurrentTime(), expected) << maskTime << " " << gradingTime;
        ASSERT_EQ(preview->Data().contours.size(), 1u);
        EXPECT_EQ(preview->Data().contours[0].GetPointCount(), 5u) << "the look's shape stands in for the clip's";
        EXPECT_EQ(shot.GetHeldMask().Data().contours[0].GetPointCount(), 3u) << "the clip is untouched";
    }
}

TEST(Previews, ALookWithoutAMaskPreviewsTheClipWithoutItsShape) {
    EditorRig rig;
    rig.AddTimeline({{0, 40}});
    rig.Attach();
    CKvShotClip& shot = ShotOf(rig, 0);
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        shot.SetMask(MaskOf(Contour(3, {0})));
    }
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    for (const CKvRef<CKvMask>& look : {MakeRef<CKvMask>(), CKvRef<CKvMask>()}) {
        rig.editor->StartGradingPreview(*MakeRef<CKvGrading>(), look.Get());
        const CKvMask* preview = PreviewMaskOf(rig, shot);
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(preview->Data().contours.size(), 1u);
        EXPECT_EQ(preview->Data().contours[0].GetPointCount(), 0u);
        EXPECT_EQ(shot.GetHeldMask().Data().contours[0].GetPointCount(), 3u);
    }
}

TEST(Previews, TheLookPanelAndTheMaskEditorSayPreviewExactlyWhileOneRuns) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}, {10, 20}});
    rig.Attach();
    RecordingHost host;
    rig.editor->SetHost(&host);
    CKvTimelineEditor& editor = *rig.editor;
    editor.SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    const auto last = [&host] { return host.calls.empty() ? std::string() : host.calls.back(); };

    editor.StartGradingPreview(*MakeRef<CKvGrading>(), nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"look on", "mask on"}));
    host.calls.clear();
    editor.CommitPreview();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"look off", "mask off"}));

    host.calls.clear();
    editor.StartMaskPreview(*MaskOf(Contour(4, {0})));
    EXPECT_EQ(last(), "mask on");
    editor.CancelPreview(0);
    EXPECT_EQ(last(), "mask off");

    host.calls.clear();
    editor.StartMaskPreview(*MaskOf(Contour(4, {0})));
    editor.CommitPreview();
    EXPECT_EQ(last(), "mask off");
    editor.SetHost(nullptr);
}

TEST(Previews, AStripThatShowedThePreviewedMaskLetsGoOfItWhenThePreviewEnds) {
    // On the mask page the shot's row keys the mask in force, which a preview stands in for; the preview's mask
    // goes when the preview is cancelled or its composition is replaced, and the row must not touch it after.
    struct MaskPageHost final : IKvTimelineEditorHost {
        [[nodiscard]] EKvGradingTab GetCurrentTab() const override { return EKvGradingTab::Mask; }
    };
    for (const bool replace : {true, false}) {
        EditorRig rig;
        MaskPageHost host;
        CKvShotClip& shot = SelectedShot(rig, host, [](CKvShotClip& held) {
            held.SetMask(MaskOf(Contour(3, {0, 10})));
        });
        rig.editor->StartMaskPreview(*MaskOf(Contour(4, {0, 5})));
        rig.Settle();
        const CKvKeyframeStrip* strip = rig.Track().GetKeyframeStrip();
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->GetKeyframed(), PreviewMaskOf(rig, shot)) << "the row keys the preview while it runs";
        if (replace) {
            // As a session that opens another file does: the views go with the old composition.
            rig.player.engine->SetComposition(*rig.player.engine->CopyComposition());
            EXPECT_EQ(rig.editor->GetTimelineViews().size(), 1u);
        } else {
            const IKvKeyframed* previewed = PreviewMaskOf(rig, shot);
            rig.editor->CancelPreview(0);
            EXPECT_NE(strip->GetKeyframed(), previewed) << "the row let go of the preview that went";
            rig.Settle();
            EXPECT_EQ(rig.Track().GetKeyframeStrip()->GetKeyframed(), &shot.GetHeldMask())
                << "the row keys the clip's own mask again";
        }
        rig.editor->SetHost(nullptr);
    }
}

TEST(Previews, AFileThatDoesNotOpenLeavesTheShownTimelineWithoutThePreviewThatWent) {
    // Opening a file tells the editor that its composition is being replaced, and the preview goes; a file that
    // does not read replaces nothing, so the timeline that stays must no longer show the preview in place of the
    // shot's own grade and mask, nor the panels say "preview".
    for (const bool lookPreview : {true, false}) {
        EditorRig rig;
        RecordingHost host;
        CKvShotClip& shot = SelectedShot(rig, host, [](CKvShotClip& held) { held.SetGrading(MakeRef<CKvGrading>()); });
        const CKvRef<CKvMask> shape = MaskOf(Contour(4, {0}));
        if (lookPreview) {
            auto look = MakeRef<CKvGrading>();
            auto layer = std::make_unique<CKvGradingLayer>();
            layer->SetShaderId(CKvString("Primary"));
            (void)look->AddLayer(std::move(layer));
            rig.editor->StartGradingPreview(*look, shape.Get());
        } else {
            rig.editor->StartMaskPreview(*shape);
        }
        CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
        const CKvGrading* own = shot.GetKeyframedGrading().GetCurrentGrading();
        ASSERT_NE(own, nullptr);
        ASSERT_NE(PreviewMaskOf(rig, shot), nullptr);
        if (lookPreview) {
            ASSERT_NE(shot.GetCurrentGrading(), own) << "the look stands in for the shot's own";
        }
        host.calls.clear();

        std::unique_ptr<CKvError> report;
        ASSERT_FALSE(rig.player.engine->LoadComposition(CKvString("<?xml version=\"1.0\" ?>\n<KorvexComposition>\n"
                                                                  "  <general>\n    <version>\"5\"</vers"),
                                                        CKvString("cut.kvcp"), report));
        ASSERT_EQ(&timeline, rig.Composition().GetTimeline(0)) << "the broken file replaced the composition";
        EXPECT_FALSE(rig.editor->IsPreviewing());
        EXPECT_EQ(timeline.GetGradingReplacement(own), nullptr) << lookPreview;
        EXPECT_EQ(PreviewMaskOf(rig, shot), nullptr) << lookPreview;
        EXPECT_EQ(shot.GetCurrentGrading(), own) << lookPreview;
        // What the next frame's composition string reads: the shot's own neutral grade, which adds no term.
        EXPECT_EQ(shot.BuildLookTerm(0), CKvString()) << lookPreview;
        EXPECT_EQ(shot.GetMask(), &shot.GetHeldMask()) << lookPreview;
        EXPECT_EQ(host.calls.empty() ? std::string() : host.calls.back(), "mask off") << lookPreview;
        rig.editor->SetHost(nullptr);
    }
}

TEST(TrackViews, AShotsKeyframeStripKeysWhatTheGradingPanelsTabAndPageEdit) {
    struct TabHost final : IKvTimelineEditorHost {
        [[nodiscard]] EKvGradingTab GetCurrentTab() const override { return tab; }
        [[nodiscard]] std::int32_t GetStereoEditMode() const override { return stereoPage; }
        [[nodiscard]] std::int32_t GetClipPage() const override { return clipPage; }
        EKvGradingTab tab = EKvGradingTab::Timeline;
        std::int32_t stereoPage = 0;
        std::int32_t clipPage = 0;
    };
    EditorRig rig;
    TabHost host;
    CKvShotClip& shot = SelectedShot(rig, host, [](CKvShotClip& held) {
        held.SetMask(MaskOf(Contour(3, {0, 10})));
        SetKeyTimes(held.GetKeyframedGrading(), {5, 20});
    });
    const IKvKeyframed* grading = &shot.GetKeyframedGrading();
    const struct {
        const char* what;
        EKvGradingTab tab;
        std::int32_t page;  // of the Clip tab, or of the stereo panel
        const IKvKeyframed* keyed;
    } cases[] = {
        {"timeline", EKvGradingTab::Timeline, 0, grading},
        {"look", EKvGradingTab::Look, 0, grading},
        {"clip properties", EKvGradingTab::Clip, 0, nullptr},
        {"format options", EKvGradingTab::Clip, kClipFormatPage, grading},
        {"colour space", EKvGradingTab::Clip, 2, nullptr},
        {"notes", EKvGradingTab::Annotations, 0, nullptr},
        {"mask", EKvGradingTab::Mask, 0, shot.GetMask()},
        {"reel setup", EKvGradingTab::Stereo, 1, nullptr},
    };
    for (const auto& c : cases) {
        host.tab = c.tab;
        host.clipPage = c.tab == EKvGradingTab::Clip ? c.page : 0;
        host.stereoPage = c.tab == EKvGradingTab::Stereo ? c.page : 0;
        rig.editor->OnEditorChanged();
        rig.Settle();
        const CKvKeyframeStrip& strip = *rig.Track().GetKeyframeStrip();
        EXPECT_EQ(strip.IsVisible(), c.keyed != nullptr) << c.what;
        if (c.keyed != nullptr) {
            EXPECT_EQ(strip.GetKeyframed(), c.keyed) << c.what;
        }
        EXPECT_EQ(rig.Track().Height(),
                  c.keyed != nullptr ? CKvTrackView::kRowWithStripHeight : CKvTrackView::kRowHeight)
            << c.what;
    }
}
