#pragma once

// A seeded storm of edits through the timeline editor's own operations, shared by the storms of the timeline
// editor and of the grading panel under it: trims, slides, splits, drops of new material and of moved or copied
// clips, dissolves, reconforms and clips dragged out of the editor.

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "panels/timeline/EditorRig.h"
#include "panels/timeline/ElementIcons.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "timeline/clips/OperatorClip.h"

namespace edit_storm {

inline std::string Saved(EditorRig& rig) {
    CKvString text;
    rig.Composition().Save(text);
    return text.GetText();
}

/// Empty when the texts are equal, else the lines around the first place where they differ.
inline std::string FirstDifference(const std::string& got, const std::string& wanted) {
    if (got == wanted) return std::string();
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    const std::size_t from = at > 300 ? at - 300 : 0;
    return "at byte " + std::to_string(at) + ":\n--- got\n" + got.substr(from, 600) + "\n--- wanted\n" +
           wanted.substr(from, 600);
}

inline std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != 0 ? std::strtoull(text, nullptr, 10) : fallback;
}

/// Two timelines: the first with two shot tracks and a dissolve track between them, the second with a shot
/// track that the first is reconformed against. `shot` makes each shot of the first timeline from its source
/// in and out points.
template <typename MakeShot>
void ShowTimelines(EditorRig& rig, MakeShot&& shot) {
    {
        CKvPlaybackEditLock edit(*rig.player.engine);
        const auto shots = [&](std::initializer_list<std::pair<int, int>> places) {
            auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
            for (const auto& [start, end] : places) track->InsertClip(start, shot(0, end - start));
            return track;
        };
        auto first = std::make_unique<CKvTimeline>(24.0);
        first->SetTitle(CKvString("Edit"));
        first->AddTrack(shots({{0, 40}, {40, 90}, {120, 160}, {170, 240}}));
        auto dissolves = std::make_unique<CKvTrack>(EKvClipKind::Operator);
        dissolves->InsertClip(
            30, std::make_unique<CKvOperatorClip>(30, 20, CKvOperatorClip::Fade, 0, CKvOperatorClip::Fade, 1));
        first->AddTrack(std::move(dissolves));
        first->AddTrack(shots({{20, 60}, {100, 180}}));
        rig.Composition().AddTimeline(std::move(first));
        auto second = std::make_unique<CKvTimeline>(24.0);
        second->SetTitle(CKvString("Conform"));
        second->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 50}, {50, 130}, {130, 200}}));
        rig.Composition().AddTimeline(std::move(second));
    }
    rig.Attach();
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
}

inline void ShowTimelines(EditorRig& rig) {
    ShowTimelines(rig, [](std::int32_t in, std::int32_t out) { return TestShot(in, out); });
}

inline CKvPoint AtFrame(EditorRig& rig, const CKvTrackView& track, std::int32_t frame) {
    const CKvPoint at = track.GetAbsolutePosition();
    return {at.x + rig.editor->FrameToX(frame), at.y + track.Height() - CKvTrackView::kRowHeight + 9};
}

/// A drag as the toolkit ends it: hovered, dropped when taken, and the payload told how it ended.
inline void DropOn(CKvWindow* target, CKvDragPayload& payload, CKvPoint at, std::uint32_t modifiers) {
    std::int32_t kind = target != nullptr ? target->QueryDrop(&payload, at, {}, modifiers) : EDropKind::None;
    if (kind >= EDropKind::Accept && !target->Drop(&payload, at, {}, modifiers)) kind = EDropKind::None;
    payload.OnDropFinished(kind >= EDropKind::Accept ? target : nullptr, kind, modifiers);
}

class CStorm {
public:
    CStorm(EditorRig& rig, std::uint64_t seed) : m_rig(rig), m_random(seed) {}

    /// The clips shown on the first timeline's view.
    [[nodiscard]] std::vector<CKvClipView*> Clips() const {
        std::vector<CKvClipView*> clips;
        for (const auto& track : m_rig.View(0).GetTrackViews())
            for (const auto& clip : track->GetClipViews())
                if (clip->IsShownInTrack()) clips.push_back(clip.get());
        return clips;
    }

    /// One random edit of a random clip of the first timeline's view (none when it has no clips left).
    void Edit() {
        CKvTimelineView& view = m_rig.View(0);
        const std::vector<CKvClipView*> clips = Clips();
        if (clips.empty()) return;
        CKvClipView& clip = *clips[Below(clips.size())];
        // Clips multiply through splits, drops and copies: past a few dozen the storm deletes instead.
        const bool crowded = clips.size() > 40;
        CKvTrackView& track = clip.GetTrackView();
        const std::int32_t start = clip.GetClip()->GetPosition();
        const std::int32_t end = clip.GetClip()->GetEnd();
        const std::int32_t inside = start + std::int32_t(Below(std::uint64_t(std::max(end - start, 1))));
        const std::int32_t anywhere = std::int32_t(Below(300));
        switch (crowded ? 7 : Below(10)) {
            case 0:
                clip.SetInPoint(inside);
                break;
            case 1:
                clip.SetOutPoint(std::max(inside, start + 1));
                break;
            case 2:
                clip.SetStartTime(std::max(0, start + std::int32_t(Below(41)) - 20));
                break;
            case 3:
                (void)clip.SplitAt(inside);
                break;
            case 4: {
                // A clip moved, or with Ctrl copied, along its own track or onto another one of its kind.
                const auto& rows = view.GetTrackViews();
                CKvTrackView& to = *rows[Below(rows.size())];
                const std::uint32_t modifiers = (Below(2) != 0 ? EDropModifier::Control : 0u) | EDropModifier::Alt;
                DropOn(&to, clip.GetPayload(), AtFrame(m_rig, to, anywhere), modifiers);
                break;
            }
            case 5: {
                CKvSolidColorDragItem solid({1, 1, 1, 1});
                DropOn(&track, solid, AtFrame(m_rig, track, anywhere), EDropModifier::Alt);
                break;
            }
            case 6: {
                CKvOperatorDragItem dissolve(2, 0);
                DropOn(&track, dissolve, AtFrame(m_rig, track, anywhere), EDropModifier::Alt);
                break;
            }
            case 7: {
                // Dragged out of the editor: deleted. The storm keeps a few clips to work on.
                if (clips.size() > 4) DropOn(nullptr, clip.GetPayload(), {-1, -1}, 0);
                break;
            }
            case 8:
                if (Below(8) == 0) {
                    m_rig.editor->SetReconformSource(&m_rig.View(1));
                    (void)view.PasteForReconform();
                }
                break;
            default:
                clip.SetInPoint(std::max(0, start - std::int32_t(Below(10))));
                break;
        }
        m_rig.editor->GetRootElement().RunUpdatePass();
    }

    /// A random number below `n`; 0 for none.
    std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : m_random() % n; }

private:
    EditorRig& m_rig;
    std::mt19937_64 m_random;
};

}  // namespace edit_storm
