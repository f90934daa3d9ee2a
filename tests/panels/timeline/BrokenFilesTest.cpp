// Session files and edit lists cut short or with bytes changed, opened in the timeline window as a drop opens
// them, each followed by an undo: the editor keeps views for exactly the composition's timelines.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "composition/Composition.h"
#include "panels/timeline/EditorRig.h"
#include "panels/timeline/TimelineView.h"
#include "support/TempFolder.h"
#include "timeline/Timeline.h"

namespace {

// A cut with a dissolve, a speed change and a freeze frame, as other programs write them.
constexpr const char* kEditList =
    "TITLE: cut\nFCM: NON-DROP FRAME\n\n"
    "001  AX       V     C        00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
    "* FROM CLIP NAME: sample.dpx\n"
    "002  AX       V     C        00:00:01:00 00:00:01:00 01:00:01:00 01:00:01:00\n"
    "002  BX       V     D    012 00:00:02:00 00:00:03:00 01:00:01:00 01:00:02:00\n"
    "M2   BX       048.0                00:00:02:00\n"
    "003  AX       V     C        00:00:05:00 00:00:05:01 01:00:02:00 01:00:03:00\n"
    "M2   AX       000.0                00:00:05:00\n";

// Every cut `step` bytes apart, then `flips` copies with one to eight bytes changed at random places.
std::vector<std::string> Broken(const std::string& whole, std::size_t step, int flips) {
    std::vector<std::string> broken;
    for (std::size_t cut = 0; cut < whole.size(); cut += step) broken.push_back(whole.substr(0, cut));
    std::mt19937 random(7);
    for (int i = 0; i < flips; ++i) {
        std::string changed = whole;
        for (int n = 1 + int(random() % 8); n > 0; --n) changed[random() % changed.size()] = char(random());
        broken.push_back(changed);
    }
    return broken;
}

void ExpectViewsOfEveryTimeline(EditorRig& rig, const std::string& what) {
    const CKvComposition& composition = rig.Composition();
    const auto& views = rig.editor->GetTimelineViews();
    ASSERT_EQ(std::int32_t(views.size()), composition.GetTimelineCount()) << what;
    for (std::size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(&views[i]->GetTimeline(), composition.GetTimeline(std::int32_t(i))) << what;
}

}  // namespace

TEST(TimelineBrokenFiles, OpeningCutAndChangedSessionsAndEditListsLeavesTheEditorWhole) {
    EditorRig rig;
    CKvTimeline& first = rig.AddTimeline({{0, 24}, {24, 60}}, "Graded");
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        first.AddTrack(TestTrack(EKvClipKind::Grading, {{0, 30}}));
        first.AddTrack(TestTrack(EKvClipKind::Mask, {{10, 40}}));
    }
    rig.AddTimeline({{0, 12}}, "Second");
    rig.Attach();
    CKvString session;
    rig.Composition().Save(session);
    ASSERT_GT(session.GetLength(), 1000);

    TempFolder folder;
    const struct {
        const char* name;
        std::string whole;
        std::size_t step;
    } files[] = {{"broken.kvcp", session.Str(), 128}, {"broken.edl", kEditList, 24}};
    for (const auto& file : files) {
        const std::string path = folder.File(file.name);
        const std::vector<std::string> broken = Broken(file.whole, file.step, 24);
        for (std::size_t i = 0; i < broken.size(); ++i) {
            folder.WriteFile(file.name, broken[i]);
            const std::string what = std::string(file.name) + " #" + std::to_string(i);
            (void)rig.editor->OpenTimelineView(CKvString(path.c_str()));
            ExpectViewsOfEveryTimeline(rig, what);
            rig.Settle();
            rig.player.undo.Undo(false);
            ExpectViewsOfEveryTimeline(rig, what + " undone");
        }
    }
}
