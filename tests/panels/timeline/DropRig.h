#pragma once

// Drops as the toolkit runs them, over an editor rig: the hover, the drop and the payload's end, and the points
// and timelines that the drop tests use.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panels/timeline/EditorRig.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"
#include "ui/core/DragPayload.h"

inline void Settle(EditorRig& rig) {
    rig.editor->GetRootElement().RunUpdatePass();
    rig.Render();
}

inline std::string Saved(EditorRig& rig) {
    CKvString text;
    rig.Composition().Save(text);
    return text.GetText();
}

/// One timeline of one shot track with clips at the places, shown in the editor.
inline void Show(EditorRig& rig, std::initializer_list<std::pair<int, int>> places) {
    rig.AddTimeline(places);
    rig.Attach();
    Settle(rig);
}

/// The saved composition and the length of the history: a drop that changes nothing leaves both.
struct SState {
    std::string saved;
    std::int32_t steps;
};
inline SState StateOf(EditorRig& rig) {
    return {Saved(rig), rig.player.undo.GetEntryCount()};
}
inline void ExpectUnchanged(EditorRig& rig, const SState& before) {
    EXPECT_EQ(Saved(rig), before.saved);
    EXPECT_EQ(rig.player.undo.GetEntryCount(), before.steps);
}

// A drag as the toolkit runs it: the target is asked, drops, and the payload hears how it ended.
struct SDrag {
    EditorRig& rig;
    CKvDragPayload& payload;
    CKvPoint offset{};

    std::int32_t Hover(CKvWindow& target, CKvPoint at, std::uint32_t modifiers = 0) {
        return target.QueryDrop(&payload, at, offset, modifiers);
    }
    /// The answer of the hover, then the drop (0 when it failed); the payload learns of it either way.
    std::int32_t DropOn(CKvWindow* target, CKvPoint at, std::uint32_t modifiers = 0) {
        std::int32_t kind = target != nullptr ? target->QueryDrop(&payload, at, offset, modifiers) : 0;
        if (kind >= EDropKind::Accept && !target->Drop(&payload, at, offset, modifiers)) kind = 0;
        if (kind < EDropKind::Accept) target = nullptr;
        payload.OnDropFinished(target, kind, modifiers);
        return kind;
    }
};

/// The point (event coordinates) of a frame on a track's clip row.
inline CKvPoint AtFrame(EditorRig& rig, const CKvTrackView& track, std::int32_t frame, std::int32_t y = 9) {
    const CKvPoint at = track.GetAbsolutePosition();
    return {at.x + rig.editor->FrameToX(frame), at.y + track.Height() - CKvTrackView::kRowHeight + y};
}

/// A point over a timeline view, `dy` pixels from the top of a track row (negative: above it).
inline CKvPoint BesideTrack(const CKvTrackView& track, std::int32_t dy) {
    const CKvPoint at = track.GetAbsolutePosition();
    return {at.x + 400, at.y + dy};
}

/// A clip's drag as its drag zone starts it: the grab offset keeps the clip's start under the same place.
inline SDrag DragOf(EditorRig& rig, CKvClipView& clip) {
    return SDrag{rig, clip.GetPayload(), {0, 0}};
}

inline std::vector<std::pair<int, int>> Places(const CKvTrack& track) {
    std::vector<std::pair<int, int>> places;
    for (std::int32_t i = 0; i < track.GetClipCount(); ++i)
        places.emplace_back(track.GetClip(i)->GetPosition(), track.GetClip(i)->GetEnd());
    return places;
}

/// A timeline of two shot tracks: the lower with a clip at [0, 30), the upper with one at [200, 240).
inline void AddTwoTracks(EditorRig& rig) {
    CKvPlaybackEditLock edit(*rig.player.engine);
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{0, 30}}));
    timeline->AddTrack(TestTrack(EKvClipKind::Shot, {{200, 240}}));
    rig.Composition().AddTimeline(std::move(timeline));
}

using Places_t = std::vector<std::pair<int, int>>;
