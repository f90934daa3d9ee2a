#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Environment.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "grading/MaskContour.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/KeyframeStrip.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TrackView.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/OperatorClip.h"
#include "timeline/clips/ShotClip.h"

// Looks and masks dragged from their browsers onto the timeline: onto a clip they take the place of its grading
// or its mask, onto a track they build grading and mask clips of their own.

namespace {

std::string Saved(EditorRig& rig) {
    CKvString text;
    rig.Composition().Save(text);
    return text.GetText();
}

/// A look as the looks browser holds it: its file's path and a grading of one lift layer.
CKvRef<CKvLookPreset> MakeLook(const char* path = "/looks/Warm Print.look") {
    auto look = MakeRef<CKvLookPreset>(CKvString(path));
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Korvex.Lift");
    (void)layer->SetNumber("lift", 0.125, CKvString());
    (void)look->GetGrading().AddLayer(std::move(layer));
    return look;
}

CKvRef<CKvMaskPreset> MakeMaskPreset(const char* path = "/masks/Oval.mask") {
    auto mask = MakeRef<CKvMask>();
    mask->SetName(CKvString("Oval"));
    return MakeRef<CKvMaskPreset>(CKvString(path), std::move(mask));
}

/// A timeline, bottom to top: shots at [0, 30) and [40, 70), a grading clip, a mask clip and a dissolve at
/// [0, 30) each.
void ShowStack(EditorRig& rig) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}, {40, 70}}));
        auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        gradings->InsertClip(0, std::make_unique<CKvGradingClip>(0, 30, MakeRef<CKvKeyframedGrading>(), nullptr));
        timeline->AddTrack(std::move(gradings));
        auto masks = std::make_unique<CKvTrack>(EKvClipKind::Mask);
        masks->InsertClip(0, std::make_unique<CKvMaskClip>(0, 30, MakeRef<CKvMask>()));
        timeline->AddTrack(std::move(masks));
        auto dissolves = std::make_unique<CKvTrack>(EKvClipKind::Operator);
        dissolves->InsertClip(
            0, std::make_unique<CKvOperatorClip>(0, 30, CKvOperatorClip::Fade, 0, CKvOperatorClip::Fade, 1));
        timeline->AddTrack(std::move(dissolves));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
}

CKvPoint AtFrame(EditorRig& rig, const CKvTrackView& track, std::int32_t frame) {
    const CKvPoint at = track.GetAbsolutePosition();
    return {at.x + rig.editor->FrameToX(frame), at.y + track.Height() - CKvTrackView::kRowHeight + 9};
}

/// The drag as the toolkit ends it: the hover, the drop when it was taken, and the payload told.
std::int32_t DropOn(CKvWindow& target, CKvDragPayload& payload, CKvPoint at, std::uint32_t modifiers = 0) {
    std::int32_t kind = target.QueryDrop(&payload, at, {}, modifiers);
    if (kind >= EDropKind::Accept && !target.Drop(&payload, at, {}, modifiers)) kind = EDropKind::None;
    payload.OnDropFinished(kind >= EDropKind::Accept ? &target : nullptr, kind, modifiers);
    return kind;
}

CKvShotClip& Shot(EditorRig& rig, std::int32_t index) {
    return dynamic_cast<CKvShotClip&>(*rig.Composition().GetTimeline(0)->GetTrack(0)->GetClip(index));
}

/// The stack shown, and a look and a mask as their browsers hold them.
struct PresetDrops : testing::Test {
    void SetUp() override { ShowStack(rig); }

    EditorRig rig;
    const CKvRef<CKvLookPreset> look = MakeLook();
    const CKvRef<CKvMaskPreset> mask = MakeMaskPreset();
};

}  // namespace

TEST_F(PresetDrops, EachClipKindTakesALookOrAMaskAsItsTableSays) {
    enum { kShots, kGradings, kMasks, kDissolves };
    const struct {
        int track;
        bool mask;
        bool alt;
        std::int32_t answer;
    } cases[] = {
        {kShots, false, false, EDropKind::Replace},   {kShots, true, false, EDropKind::Replace},
        {kGradings, false, false, EDropKind::None},   {kGradings, false, true, EDropKind::Replace},
        {kGradings, true, false, EDropKind::Replace}, {kMasks, false, false, EDropKind::None},
        {kMasks, true, false, EDropKind::None},       {kMasks, true, true, EDropKind::Replace},
        {kDissolves, false, true, EDropKind::None},   {kDissolves, true, true, EDropKind::None},
    };
    for (const auto& c : cases) {
        CKvClipView& clip = rig.Clip(0, std::size_t(c.track), 0);
        CKvDragPayload& payload = c.mask ? static_cast<CKvDragPayload&>(*mask) : *look;
        EXPECT_EQ(clip.QueryDrop(&payload, AtFrame(rig, clip.GetTrackView(), 10), {}, c.alt ? EDropModifier::Alt : 0u),
                  c.answer)
            << "track " << c.track << (c.mask ? " mask" : " look") << (c.alt ? " with Alt" : "");
    }
}

TEST_F(PresetDrops, ALookGradesTheShotWithACopyAsOneStepThatUndoRestoresAndTheShotStaysSelected) {
    rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
    const std::string before = Saved(rig);
    const std::int32_t steps = rig.player.undo.GetEntryCount();
    ASSERT_EQ(DropOn(rig.Clip(0, 0, 0), *look, AtFrame(rig, rig.Track(), 10)), EDropKind::Replace);
    ASSERT_EQ(DropOn(rig.Clip(0, 0, 1), *look, AtFrame(rig, rig.Track(), 50)), EDropKind::Replace);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 2);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Replace grading"));
    EXPECT_EQ(rig.editor->GetSelectedClipView(), &rig.Clip(0, 0, 0));
    ASSERT_EQ(Shot(rig, 0).GetCurrentGrading()->GetLayerCount(), 1u);
    EXPECT_EQ(Shot(rig, 1).GetCurrentGrading()->GetLayerCount(), 1u);
    // Grading one shot leaves the look and the other shot that took it as they were.
    const std::uint32_t lookStamp = look->GetGrading().GetStamp();
    const std::uint32_t otherStamp = Shot(rig, 1).GetCurrentGrading()->GetStamp();
    (void)Shot(rig, 0).GetCurrentGrading()->GetLayer(0)->SetNumber("lift", 0.5, CKvString());
    EXPECT_EQ(look->GetGrading().GetStamp(), lookStamp);
    EXPECT_EQ(Shot(rig, 1).GetCurrentGrading()->GetStamp(), otherStamp);
    rig.player.undo.Undo(false);
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
}

TEST_F(PresetDrops, AMaskTakesThePlaceOfAGradingClipsMaskAndEditingItLeavesThePreset) {
    const std::string before = Saved(rig);
    ASSERT_EQ(DropOn(rig.Clip(0, 1, 0), *mask, AtFrame(rig, rig.Track(0, 1), 10)), EDropKind::Replace);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("Replace mask"));
    auto& clip = dynamic_cast<CKvGradingClip&>(*rig.Composition().GetTimeline(0)->GetTrack(1)->GetClip(0));
    EXPECT_EQ(clip.GetMask()->GetName(), CKvString("Oval"));
    clip.GetWritableMask()->SetName(CKvString("Edited"));
    EXPECT_EQ(mask->GetMask().GetName(), CKvString("Oval"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(Saved(rig), before);
}

TEST_F(PresetDrops, AShotsRowOnTheMaskPageOutlivesTheMaskItShowedWhenAnotherTakesItsPlace) {
    // On the mask page the shot's row shows the keyframes of the shot's mask. A mask preset dropped on the shot,
    // or a shared mask copied on the first edit, leaves the shot another mask object; the one the row showed then
    // lives only as long as its other holders, here the history and the second shot, which let it go before the
    // row is laid out again.
    struct MaskPageHost final : IKvTimelineEditorHost {
        [[nodiscard]] EKvGradingTab GetCurrentTab() const override { return EKvGradingTab::Mask; }
    };
    static MaskPageHost host;  // outlives the fixture's editor
    rig.editor->SetHost(&host);
    for (const bool dropped : {true, false}) {
        CKvShotClip& shot = Shot(rig, 0);
        CKvShotClip& other = Shot(rig, 1);
        if (!dropped) other.SetMask(CKvRef<CKvMask>::Retain(&shot.GetHeldMask()));
        rig.editor->SelectClip(&rig.View(), &rig.Clip(0, 0, 0));
        rig.Settle();
        const CKvKeyframeStrip* strip = rig.Track(0, 0).GetKeyframeStrip();
        ASSERT_NE(strip, nullptr);
        ASSERT_EQ(strip->GetKeyframed(), &shot.GetHeldMask());
        if (dropped) {
            ASSERT_EQ(DropOn(rig.Clip(0, 0, 0), *mask, AtFrame(rig, rig.Track(0, 0), 10)), EDropKind::Replace);
            rig.player.undo.Disable();  // the history forgets the step that held the old mask
            rig.player.undo.Enable(CKvString("Start"));
        } else {
            (void)shot.GetWritableMask();
            other.SetMask(nullptr);
            rig.editor->RefreshSelectedClip();  // as the panels do after an edit of the selected clip
        }
        rig.Settle();
        EXPECT_EQ(rig.Track(0, 0).GetKeyframeStrip()->GetKeyframed(), &shot.GetHeldMask()) << dropped;
    }
    rig.editor->SetHost(nullptr);
}

TEST_F(PresetDrops, OnTracksALookAndAMaskBuildClipsNamedAfterTheirFiles) {
    CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    // Past the shots, a look on the shot track grades every shot from a new grading track above it.
    ASSERT_EQ(DropOn(rig.Track(0, 0), *look, AtFrame(rig, rig.Track(0, 0), 200)), EDropKind::Accept);
    ASSERT_EQ(timeline.GetTrackCount(), 5);
    const auto& made = dynamic_cast<CKvGradingClip&>(*timeline.GetTrack(1)->GetClip(1));
    EXPECT_EQ(made.GetKeyframedGrading().GetName(), CKvString("Warm Print"));
    EXPECT_EQ(made.GetCurrentGrading()->GetLayerCount(), 1u);
    // On the grading and mask tracks, past their clips, they make clips of their own.
    ASSERT_EQ(DropOn(rig.Track(0, 2), *look, AtFrame(rig, rig.Track(0, 2), 300)), EDropKind::Accept);
    const auto& graded = dynamic_cast<CKvGradingClip&>(*timeline.GetTrack(2)->GetClip(1));
    EXPECT_EQ(graded.GetKeyframedGrading().GetName(), CKvString("Warm Print"));
    EXPECT_EQ(graded.GetCurrentGrading()->GetLayerCount(), 1u);
    ASSERT_EQ(DropOn(rig.Track(0, 3), *mask, AtFrame(rig, rig.Track(0, 3), 300)), EDropKind::Accept);
    auto& masked = dynamic_cast<CKvMaskClip&>(*timeline.GetTrack(3)->GetClip(1));
    EXPECT_EQ(masked.GetMask()->GetName(), CKvString("Oval"));
    masked.GetWritableMask()->SetName(CKvString("Edited"));
    EXPECT_EQ(mask->GetMask().GetName(), CKvString("Oval"));
}

TEST(ClipsOnThePresetBrowsers, AShotDroppedOnTheLooksBrowserIsSavedUnderItsTimelinesTitleAndPosition) {
    EditorRig rig;
    const std::string folder = rig.host.folder.Path() + "looks/";
    std::filesystem::create_directories(folder);
    IKvSettings& user = CKvEnvironment::Instance().GetUserSettings();
    user.Set(CKvString("GradingBrowser.Tabs"), 1u);
    user.Set(CKvString("GradingBrowser.Tab0.Name"), CKvString("Looks"));
    user.Set(CKvString("GradingBrowser.Tab0.Path"), CKvString(folder));
    constexpr int kHour = 24 * 3600;
    rig.AddTimeline({{kHour, kHour + 48}});
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    auto browser = std::make_unique<CKvLooksBrowser>(rig.host.root.get(), CKvRect{0, 400, 1031, 600}, nullptr);
    browser->SetVisible(true);
    browser->Render(true);
    // As a time code, whose colons no file name takes, and as a frame number.
    for (const auto& [frames, file] : {std::pair{false, "Reel 1 01-00-00-00.look"}, {true, "Reel 1 86400.look"}}) {
        rig.editor->SetShowTimeInFrames(frames);
        CKvClipView& shot = rig.Clip(0, 0, 0);
        EXPECT_EQ(DropOn(*browser, shot.GetPayload(), {500, 500}), EDropKind::Accept);
        EXPECT_TRUE(std::filesystem::exists(folder + file)) << file;
        // With the picture at the playhead through the shot's grade.
        EXPECT_TRUE(std::filesystem::exists(folder + file + ".jpg")) << file;
    }
    // The shot stays where it was.
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTrack(0)->GetClipCount(), 1);
}

TEST(ClipsOnThePresetBrowsers, AGradingClipDroppedOnTheMasksBrowserSavesItsMaskWhiteOnBlack) {
    EditorRig rig;
    const std::string folder = rig.host.folder.Path() + "masks/";
    std::filesystem::create_directories(folder);
    IKvSettings& user = CKvEnvironment::Instance().GetUserSettings();
    user.Set(CKvString("MaskBrowser.Tabs"), 1u);
    user.Set(CKvString("MaskBrowser.Tab0.Name"), CKvString("Masks"));
    user.Set(CKvString("MaskBrowser.Tab0.Path"), CKvString(folder));
    // A square over the middle half of a 320 x 240 picture.
    auto mask = MakeRef<CKvMask>();
    mask->SetReferenceSize(320, 240);
    CKvMaskContour square(CKvString("square"));
    for (const auto& [x, y] : {std::pair{80.0, 60.0}, {240.0, 60.0}, {240.0, 180.0}, {80.0, 180.0}})
        square.AddPoint({x, y, 0}, 0);
    mask->Edit().contours.push_back(std::move(square));
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        auto gradings = std::make_unique<CKvTrack>(EKvClipKind::Grading);
        gradings->InsertClip(0, std::make_unique<CKvGradingClip>(0, 30, MakeRef<CKvKeyframedGrading>(), mask));
        timeline->AddTrack(std::move(gradings));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
    auto browser = std::make_unique<CKvMasksBrowser>(rig.host.root.get(), CKvRect{0, 400, 1031, 600}, nullptr);
    browser->SetVisible(true);
    browser->Render(true);
    ASSERT_EQ(DropOn(*browser, rig.Clip(0, 0, 0).GetPayload(), {500, 500}), EDropKind::Accept);
    ASSERT_EQ(browser->GetItemCount(), 1);
    // No picture at the playhead: the thumbnail is 160 x 120, the square white in its middle, black around it.
    const CKvRasterImage* thumbnail = browser->GetItem(0)->GetThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetWidth(), 160u);
    ASSERT_EQ(thumbnail->GetHeight(), 120u);
    const auto grey = [&](std::uint32_t x, std::uint32_t y) {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        thumbnail->GetPixelRgba8(x, y, r, g, b, a);
        return (int(r) + g + b) / 3;
    };
    EXPECT_GT(grey(80, 60), 240);
    EXPECT_LT(grey(10, 10), 15);
    EXPECT_LT(grey(150, 110), 15);
    EXPECT_TRUE(std::filesystem::exists(PresetThumbnailPath(browser->GetItem(0)->GetPath()).GetText()));
}
