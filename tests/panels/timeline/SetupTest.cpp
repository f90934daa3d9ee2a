#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "composition/Playhead.h"
#include "core/settings/Property.h"
#include "core/settings/SettingsInterface.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "media/cache/PlaceholderFrameCache.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/PlayheadHead.h"
#include "timeline/clips/GradingClip.h"
#include "ui/core/Event.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/widgets/EditBox.h"

TEST(TimelineSetup, AttachingAnEmptyCompositionMakesOneEmptyTimeline) {
    EditorRig rig;
    rig.Attach();
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_FALSE(rig.View().HasClips());
    // With no tracks a view is 60 pixels high without thumbnails: 42 for its frame and 18 for the bottom strip.
    rig.editor->GetRootElement().RunUpdatePass();
    EXPECT_EQ(rig.View().Height(), 60);
    rig.Render();
}

TEST(TimelineSetup, TheFirstTimelineIsDrawnLowest) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "A");
    rig.AddTimeline({{0, 10}}, "B");
    rig.AddTimeline({{0, 10}}, "C");
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    const auto& views = rig.editor->GetTimelineViews();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_GT(views[0]->GetRect().top, views[1]->GetRect().top);
    EXPECT_GT(views[1]->GetRect().top, views[2]->GetRect().top);
    const std::int32_t heights = views[0]->Height() + views[1]->Height() + views[2]->Height();
    EXPECT_EQ(rig.editor->Height(), heights + 3 + 70);
}

TEST(TimelineSetup, ViewsAreFoundByNameInAnyCase) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "Reel One");
    rig.Attach();
    EXPECT_EQ(rig.editor->FindViewByName(CKvString("REEL one")), &rig.View());
    EXPECT_EQ(rig.editor->FindViewByName(CKvString("Reel Two")), nullptr);
}

TEST(TimelineSetup, ClosingTheLastViewLeavesAFreshTimelineAtTheDefaultRate) {
    EditorRig rig;
    rig.player.settings.Set(CKvString("Playback.DefaultFps"), 25.0);
    rig.AddTimeline({{0, 10}});
    rig.Attach();
    rig.editor->CloseTimelineView(&rig.View());
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_FALSE(rig.View().HasClips());
    EXPECT_DOUBLE_EQ(rig.player.settings.GetDouble(CKvString("Playback.BaseFps"), 0), 25.0);
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
}

TEST(TimelineSetup, EmptyingAnEmptySetupChangesNothing) {
    EditorRig rig;
    rig.Attach();
    const CKvTimeline* before = rig.Composition().GetTimeline(0);
    rig.editor->EmptySetup();
    EXPECT_EQ(rig.Composition().GetTimeline(0), before);

    rig.AddTimeline({{0, 10}});
    rig.editor->SetPlaybackEngine(rig.player.engine.get());
    rig.editor->EmptySetup();
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_FALSE(rig.View().HasClips());
}

TEST(TimelineSetup, EachChangeOfTheSetupIsOneUndoStepThatGivesTheTimelinesBack) {
    // The file keeps the timelines: adding the empty one, removing one by name or all of them, undone, gives back
    // the composition as it was, and redone the one after.
    const struct {
        const char* change;
        void (*run)(CKvTimelineEditor&);
        std::int32_t timelinesAfter;
    } cases[] = {
        {"Add an empty timeline", [](CKvTimelineEditor& e) { e.NewEmptyTimeline(); }, 3},
        {"Remove all timelines", [](CKvTimelineEditor& e) { e.EmptySetup(); }, 1},
        {"Delete timeline", [](CKvTimelineEditor& e) { e.RemoveFromSetup(CKvString("B")); }, 1},
        {"Delete master timeline", [](CKvTimelineEditor& e) { e.DeleteMasterTimeline(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EditorRig rig;
        rig.AddTimeline({{0, 10}}, "A");
        rig.AddTimeline({{0, 20}}, "B");
        rig.Attach();
        const auto saved = [&] {
            CKvString text;
            rig.Composition().Save(text);
            return std::string(text.GetText());
        };
        const std::string before = saved();
        const std::int32_t steps = rig.player.undo.GetEntryCount();
        c.run(*rig.editor);
        EXPECT_EQ(rig.Composition().GetTimelineCount(), c.timelinesAfter);
        EXPECT_EQ(rig.player.undo.GetEntryCount(), steps + 1);
        EXPECT_EQ(rig.player.undo.GetUndoDescription().Str(), c.change);
        const std::string after = saved();
        rig.player.undo.Undo(false);
        EXPECT_TRUE(saved() == before);
        EXPECT_EQ(rig.editor->GetTimelineViews().size(), 2u);
        rig.player.undo.Redo(false);
        EXPECT_TRUE(saved() == after);
    }
}

TEST(TimelineSetup, TheViewListHoldsOneItemPerPlayhead) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "A");
    rig.AddTimeline({{0, 10}}, "B");
    rig.Attach();
    rig.editor->SetViewMode(5);
    EXPECT_EQ(rig.editor->GetViewMode(), 5);
    EXPECT_EQ(rig.editor->GetFollowedPlayhead(), 2);
    rig.editor->SetViewMode(6);
    EXPECT_EQ(rig.editor->GetViewMode(), 5);
}

TEST(TimelineSetup, EmptyTracksGoWhenTheViewIsBuilt) {
    EditorRig rig;
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(std::make_unique<CKvTrack>(EKvClipKind::Grading));
        timeline->AddTrack(std::make_unique<CKvTrack>(EKvClipKind::GroupBegin));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 5}}));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    rig.Attach();
    const CKvTimeline& timeline = *rig.Composition().GetTimeline(0);
    ASSERT_EQ(timeline.GetTrackCount(), 2);
    EXPECT_EQ(timeline.GetTrack(0)->GetKind(), EKvClipKind::GroupBegin);
    EXPECT_EQ(rig.View().GetTrackViews().size(), 2u);
}

TEST(TimelineSetup, UndoRebuildsTheViewsAndKeepsSelectionAndAxis) {
    EditorRig rig;
    rig.AddTimeline({{0, 100}, {100, 200}, {200, 300}});
    rig.Attach();
    rig.editor->SetViewMode(std::int32_t(EKvTimelineViewMode::Master));
    for (int i = 0; i < 50; ++i) rig.editor->ZoomOutStep();
    const double span = rig.editor->GetSpan();
    const double left = rig.editor->GetLeftEdge();
    rig.editor->SelectClip(nullptr, &rig.Clip(0, 0, 1));
    {
        CKvPlaybackEditLock edit(*rig.player.engine, CKvString("Rename"));
        rig.Composition().GetTimeline(0)->SetTitle(CKvString("Renamed"));
    }
    rig.player.undo.Undo(false);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_EQ(rig.View().GetTimeline().GetTitle(), CKvString("Reel 1"));
    ASSERT_NE(rig.editor->GetSelectedClipView(), nullptr);
    EXPECT_EQ(rig.editor->GetSelectedClipView()->GetClip()->GetPosition(), 100);
    EXPECT_TRUE(rig.editor->GetSelectedClipView()->IsSelected());
    EXPECT_DOUBLE_EQ(rig.editor->GetLeftEdge(), left);
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), span);
    rig.Render();
}

TEST(TimelineSetup, AReadCompositionReplacesTheViews) {
    EditorRig rig;
    rig.Attach();
    // The reading opens edits of its own while the player holds the editor aside: the editor must hear the end.
    CKvString text;
    {
        auto built = MakeRef<CKvComposition>();
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->SetTitle(CKvString("Read"));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 40}}));
        built->AddTimeline(std::move(timeline));
        built->Save(text);
    }
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(rig.player.engine->LoadComposition(text, CKvString("test"), report));
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_EQ(rig.View().GetTimeline().GetTitle(), CKvString("Read"));
    ASSERT_EQ(rig.View().GetTrackViews().size(), 1u);
    // And it still hears later edits.
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 10}}));
        rig.Composition().AddTimeline(std::move(timeline));
    }
    EXPECT_EQ(rig.editor->GetTimelineViews().size(), 2u);
}

TEST(TimelineSetup, TimelinesAddedBesideTheEmptyOneTakeItsPlace) {
    EditorRig rig;
    rig.Attach();
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
    // As the set-up thread hands a built timeline over.
    rig.AddTimeline({{0, 24}}, "Built");
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTitle(), CKvString("Built"));
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_TRUE(rig.View().HasClips());
}

// The set-up's hand-over is one step: undoing it gives back the empty timeline that the built one replaced, and
// redoing it the built one alone.
TEST(TimelineSetup, UndoingAHandedOverTimelineGivesBackTheEmptySetup) {
    EditorRig rig;
    rig.Attach();
    const std::string fresh = rig.SavedText();
    auto built = MakeRef<CKvComposition>();
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    timeline->SetTitle(CKvString("Built"));
    timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 24}}));
    built->AddTimeline(std::move(timeline));
    rig.Composition().AdoptTimelines(*built, CKvString("Add timeline"));
    const std::string handedOver = rig.SavedText();
    ASSERT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_EQ(rig.Composition().GetTimeline(0)->GetTitle(), CKvString("Built"));
    rig.player.undo.Undo(false);
    EXPECT_EQ(rig.SavedText(), fresh);
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_FALSE(rig.View().HasClips());
    rig.player.undo.Redo(false);
    EXPECT_EQ(rig.SavedText(), handedOver);
    EXPECT_TRUE(rig.View().HasClips());
}

TEST(TimelineSetup, AnOpenedFileTakesThePlaceOfTheEmptyTimelineAndAnAddedOneIsLikeTheCurrent) {
    EditorRig rig;
    rig.Attach();
    CKvString text;
    {
        auto built = MakeRef<CKvComposition>();
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->SetTitle(CKvString("Opened"));
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 40}}));
        built->AddTimeline(std::move(timeline));
        built->Save(text);
    }
    const std::string path = rig.host.folder.File("opened.kvcp");
    rig.host.folder.WriteFile("opened.kvcp", text.GetText());
    ASSERT_TRUE(rig.editor->OpenTimelineView(CKvString(path.c_str())));
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 1u);
    EXPECT_EQ(rig.View().GetTimeline().GetTitle(), CKvString("Opened"));
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("New timeline from KVCP file"));

    rig.editor->AddTimeline(0, 0, false, CKvString("Second"));
    ASSERT_EQ(rig.editor->GetTimelineViews().size(), 2u);
    EXPECT_EQ(rig.View(1).GetTimeline().GetTitle(), CKvString("Second"));
}

// An edit list opened with a look (dropped on it in the looks browser): every event gets a grading clip of a copy
// of the look over its shot, named after it; asked for gradings alone, the timeline holds no shot.
TEST(TimelineSetup, AnEditListOpenedWithALookGradesEveryEventWithACopyOfIt) {
    const std::string edl =
        "TITLE: CUT\n\n001  A001     V     C        01:00:00:00 01:00:01:00 00:00:00:00 00:00:01:00\n"
        "002  A002     V     C        01:00:05:00 01:00:05:12 00:00:01:00 00:00:01:12\n";
    auto look = MakeRef<CKvGrading>();
    for (const bool gradingsOnly : {false, true}) {
        SCOPED_TRACE(gradingsOnly ? "gradings only" : "with shots");
        EditorRig rig;
        rig.Attach();
        rig.host.folder.WriteFile("cut.edl", edl);
        ASSERT_TRUE(rig.editor->OpenTimelineView(CKvString(rig.host.folder.File("cut.edl").c_str()), look.Get(),
                                                 gradingsOnly, CKvString("Moonlight")));
        const CKvTimeline& timeline = rig.View().GetTimeline();
        std::vector<std::pair<int, int>> gradings;
        int shots = 0;
        for (std::int32_t t = 0; t < timeline.GetTrackCount(); ++t) {
            const CKvTrack& track = *timeline.GetTrack(t);
            for (std::int32_t c = 0; c < track.GetClipCount(); ++c) {
                const CKvClip& clip = *track.GetClip(c);
                if (track.GetKind() == EKvClipKind::Shot) ++shots;
                if (track.GetKind() != EKvClipKind::Grading) continue;
                gradings.emplace_back(clip.GetPosition(), clip.GetEnd());
                const CKvGrading* taken = static_cast<const CKvGradingClip&>(clip).GetCurrentGrading();
                ASSERT_NE(taken, nullptr);
                EXPECT_NE(taken, look.Get()) << "a copy";
                EXPECT_EQ(static_cast<CKvGradingClip&>(*track.GetClip(c)).GetName(), CKvString("Moonlight"));
            }
        }
        EXPECT_EQ(gradings, (std::vector<std::pair<int, int>>{{0, 24}, {24, 36}}));
        EXPECT_EQ(shots, gradingsOnly ? 0 : 2);
        EXPECT_EQ(rig.player.undo.GetPendingDescription(), CKvString("New timeline from EDL file"));
    }
}

TEST(TimelineSetup, RemovingATimelineIsOneUndoStepNamedInWords) {
    EditorRig rig;
    rig.AddTimeline({{0, 10}}, "A");
    rig.AddTimeline({{0, 10}}, "B");
    rig.Attach();
    CKvUndoManager& undo = rig.player.undo;
    std::int32_t entries = undo.GetEntryCount();
    rig.editor->DeleteMasterTimeline();
    EXPECT_EQ(rig.Composition().GetTimelineCount(), 1);
    EXPECT_EQ(undo.GetEntryCount(), entries + 1);
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Delete master timeline");
    // The view's own delete button, answered Yes.
    entries = undo.GetEntryCount();
    CKvTimelineView& view = rig.View();
    CKvDialogResultEvent yes(&view, EDialogResult::Yes, CKvString(), CKvString());
    EXPECT_TRUE(view.OnEvent(yes));
    EXPECT_EQ(undo.GetEntryCount(), entries + 1);
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Delete timeline");
}

namespace {

// A cache that keeps what its pictures were told to carry instead.
class RenamingCache final : public CKvPlaceholderFrameCache {
public:
    void InvalidateReels(const CKvProperty& match, const CKvProperty& update) override {
        changes.push_back({std::string(match.GetName().GetText()) + "=" + match.GetString().GetText(),
                           std::string(update.GetName().GetText()) + "=" + update.GetString().GetText()});
    }
    std::vector<std::pair<std::string, std::string>> changes;
};

}  // namespace

TEST(TimelineSetup, ARenameIsOneStepAndTheCachedPicturesTakeTheNewName) {
    auto owned = std::make_unique<RenamingCache>();
    RenamingCache& cache = *owned;
    EditorRig rig(1920, std::move(owned));
    rig.AddTimeline({{0, 10}}, "Reel 1");
    rig.Attach();
    rig.Settle();
    CKvTimelineView& view = rig.View();
    CKvUndoManager& undo = rig.player.undo;
    // Typed over the name after a double-click on it, ended by Return or Escape.
    const auto rename = [&](const char* text, std::uint32_t end) {
        rig.Mouse(view, EMouseKind::LeftDoubleClick, {101, 11});
        auto* field = dynamic_cast<CKvEditBox*>(rig.host.GetFocus());
        ASSERT_NE(field, nullptr) << text;
        const auto key = [&](std::uint32_t code, char16_t c) {
            rig.host.Deliver(std::make_unique<CKvKeyEvent>(field, code, c, true, false, false, false));
            rig.host.Dispatch();
        };
        for (std::size_t i = field->GetText().GetLength(); i > 0; --i) key(EKeyCode::Backspace, 0);
        for (const char* c = text; *c != 0; ++c) key(std::uint32_t(*c), char16_t(*c));
        key(end, 0);
        for (int i = 0; i < 4; ++i) rig.host.Dispatch();
        EXPECT_NE(rig.host.GetFocus(), field) << text;
    };
    const std::int32_t entries = undo.GetEntryCount();
    rename("Grade", EKeyCode::Return);
    EXPECT_EQ(std::string(view.GetTimeline().GetTitle().GetText()), "Grade");
    EXPECT_EQ(undo.GetEntryCount(), entries + 1);
    EXPECT_EQ(undo.GetPendingDescription().Str(), "Rename timeline");
    EXPECT_EQ(cache.changes,
              (std::vector<std::pair<std::string, std::string>>{{"TimeLine.Name=Reel 1", "TimeLine.Name=Grade"}}));
    // An empty name, or one typed and escaped, keeps the name and records nothing.
    rename("", EKeyCode::Return);
    rename("Other", EKeyCode::Escape);
    EXPECT_EQ(std::string(rig.View().GetTimeline().GetTitle().GetText()), "Grade");
    EXPECT_EQ(undo.GetEntryCount(), entries + 1);
    EXPECT_EQ(cache.changes.size(), 1u);
    undo.Undo(false);
    EXPECT_EQ(std::string(rig.View().GetTimeline().GetTitle().GetText()), "Reel 1");
}

// A session opens following its playhead at the span it was left at, which the new composition's extent allows.
TEST(TimelineSetup, AReadCompositionFollowsItsPlayheadAtTheSpanItKeeps) {
    EditorRig rig;
    rig.Attach();
    CKvString text;
    {
        auto built = MakeRef<CKvComposition>();
        auto timeline = std::make_unique<CKvTimeline>(24.0);
        timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 480}}));
        built->AddTimeline(std::move(timeline));
        built->SetCurrentView(CKvComposition::ViewMaster);
        built->SetPlayheadViewZoom(6.0);
        built->Save(text);
    }
    std::unique_ptr<CKvError> report;
    ASSERT_TRUE(rig.player.engine->LoadComposition(text, CKvString("test"), report));
    EXPECT_EQ(rig.editor->GetViewMode(), std::int32_t(EKvTimelineViewMode::Master));
    EXPECT_DOUBLE_EQ(rig.editor->GetSpan(), 6.0);
    EXPECT_DOUBLE_EQ(rig.Composition().GetPlayheadViewZoom(), 6.0);
}
