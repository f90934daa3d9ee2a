// Previews of a look or a mask on the selected clip: while one runs, the clip's timeline shows the previewed
// grading and mask in place of the clip's own through its replacement pairs; nothing in the clip changes until the
// preview is committed, as one undo step.

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "core/Dictionary.h"
#include "core/undo/UndoManager.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/assets/Asset.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineEditorHost.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "playback/PlaybackEngine.h"
#include "playback/display/DisplayBlitter.h"
#include "timeline/Timeline.h"
#include "timeline/clips/GradingClip.h"
#include "timeline/clips/MaskClip.h"
#include "timeline/clips/ShotClip.h"

namespace {

CKvLookHolder* LookHolderOf(CKvClip& clip) {
    if (auto* shot = dynamic_cast<CKvShotClip*>(&clip)) return shot;
    if (auto* grading = dynamic_cast<CKvGradingClip*>(&clip)) return grading;
    return nullptr;
}

CKvMaskHolder* MaskHolderOf(CKvClip& clip) {
    if (CKvLookHolder* look = LookHolderOf(clip)) return look;
    return dynamic_cast<CKvMaskClip*>(&clip);
}

/// The mask time of a preview: the clip mask's last keyframe at or before its current time, or the time of the
/// grading in effect when that is later; the mask's own time when it has no keyframe and no grading is given.
double MaskPreviewTime(const CKvMask& mask, const CKvGrading* current) {
    constexpr double kSameTime = 1e-9;
    double reached = mask.FirstKeyframeTime(nullptr);
    if (!mask.HasKeyframes() || reached == std::numeric_limits<double>::max()) {
        reached = current != nullptr ? current->GetTime() : mask.GetCurrentTime();
    } else {
        const double limit = mask.GetCurrentTime() + kSameTime;
        for (double next = mask.NextKeyframeTime(reached, nullptr); next > reached && next < limit;
             next = mask.NextKeyframeTime(reached, nullptr))
            reached = next;
    }
    if (current != nullptr) reached = std::max(reached, current->GetTime());
    return reached;
}

/// A copy of the clip's mask, made unique, whose current contour takes the points of `shape`'s first contour; a
/// shape without a contour (or none at all) leaves the current contour without points.
CKvRef<CKvMask> MaskPreviewOf(const CKvMask& held, const CKvMask* shape, std::optional<double> time) {
    auto preview = MakeRef<CKvMask>(held);
    if (time) preview->SetCurrentTime(*time);
    preview->MakeUnique();
    const bool given = shape != nullptr && !shape->Data().contours.empty();
    CKvMaskData& data = preview->Edit();
    const bool hasCurrent =
        data.activeContour >= 0 && data.activeContour < static_cast<std::int32_t>(data.contours.size());
    if (hasCurrent) {
        data.contours[static_cast<std::size_t>(data.activeContour)].CopyPointsFrom(
            given ? &shape->Data().contours.front() : nullptr);
    } else if (given) {
        // A mask without a current contour takes the shape as one of its own, so that the preview shows it.
        data.contours.push_back(shape->Data().contours.front());
        data.activeContour = static_cast<std::int32_t>(data.contours.size()) - 1;
    }
    return preview;
}

}  // namespace

CKvClipView* CKvTimelineEditor::PickPreviewTarget() {
    if (m_currentTrack == nullptr) return nullptr;
    if (m_selectedClip == nullptr && m_engine != nullptr) {
        CKvTimelineView& view = m_currentTrack->GetTimelineView();
        const CKvPlayhead* current = m_engine->GetCurrentPlayhead();
        const std::int32_t frame =
            view.HasPlayhead(current) ? m_engine->GetPosition() : view.FindPlayheadAtOrAfter(FirstVisibleFrame());
        if (CKvClipView* under = m_currentTrack->GetClipViewAt(frame)) SelectClip(&view, under);
    }
    return m_selectedClip;
}

void CKvTimelineEditor::StartGradingPreview(const CKvGrading& look, const CKvMask* mask) {
    CancelPreview(1);
    CKvClipView* target = PickPreviewTarget();
    if (target == nullptr || m_engine == nullptr) return;
    CKvClip& clip = *target->GetClip();
    CKvLookHolder* holder = LookHolderOf(clip);
    if (holder == nullptr) return;
    CKvTimeline& timeline = target->GetTrackView().GetTimelineView().GetTimeline();
    CKvGrading* current = holder->GetCurrentGrading();
    CKvMask& held = holder->GetHeldMask();
    m_preview.grading = MakeRef<CKvGrading>(look);
    if (current != nullptr) m_preview.grading->SetTween(current->IsTween());
    m_preview.mask = MaskPreviewOf(held, mask, MaskPreviewTime(held, current));
    m_preview.look = &look;
    m_preview.shape = mask;
    m_preview.timeline = &timeline;
    m_preview.clip = &clip;
    m_preview.replacedGrading = current;
    m_preview.replacedMask = &held;
    {
        CKvPlaybackEditLock edit(*m_engine, CKvString(), true);
        timeline.SetGradingReplacement(current, m_preview.grading.Get());
        timeline.SetMaskReplacement(&held, m_preview.mask.Get());
    }
    target->GetTrackView().CKvTimelineElement::Invalidate();
    target->Invalidate();
    if (m_host != nullptr) {
        m_host->SetClip(timeline, clip);
        m_host->SetPreviewShown(true);
        m_host->SetMaskPreviewShown(true);
    }
    OutlinePreviewMask(&held, m_preview.mask.Get());
}

void CKvTimelineEditor::StartMaskPreview(const CKvMask& mask) {
    CancelPreview(2);
    CKvClipView* target = PickPreviewTarget();
    if (target == nullptr || m_engine == nullptr) return;
    CKvClip& clip = *target->GetClip();
    CKvMaskHolder* holder = MaskHolderOf(clip);
    if (holder == nullptr) return;
    CKvTimeline& timeline = target->GetTrackView().GetTimelineView().GetTimeline();
    CKvMask& held = holder->GetHeldMask();
    m_preview.mask = MaskPreviewOf(held, &mask, std::nullopt);
    m_preview.shape = &mask;
    m_preview.timeline = &timeline;
    m_preview.clip = &clip;
    m_preview.replacedMask = &held;
    {
        CKvPlaybackEditLock edit(*m_engine, CKvString(), true);
        timeline.SetMaskReplacement(&held, m_preview.mask.Get());
    }
    target->GetTrackView().CKvTimelineElement::Invalidate();
    target->Invalidate();
    if (m_host != nullptr) {
        m_host->SetClip(timeline, clip);
        m_host->ShowEditor(EKvGradingTab::Mask);
        m_host->SetMaskPreviewShown(true);
    }
    OutlinePreviewMask(&held, m_preview.mask.Get());
}

void CKvTimelineEditor::CommitPreview() {
    if (!IsPreviewing()) return;
    SPreview preview = std::move(m_preview);
    m_preview = {};
    const bool grading = preview.grading.Get() != nullptr;
    if (m_engine != nullptr) {
        CKvPlaybackEditLock edit(*m_engine,
                                 Tr(grading ? "$$$/Timeline/UndoEntries/GradingPreview=Commit grading preview"
                                            : "$$$/Timeline/UndoEntries/MaskPreview=Commit mask preview"),
                                 true);
        if (grading) preview.timeline->SetGradingReplacement(nullptr, nullptr);
        preview.timeline->SetMaskReplacement(nullptr, nullptr);
        if (grading) {
            if (CKvLookHolder* holder = LookHolderOf(*preview.clip)) {
                holder->SetGrading(preview.grading);
                holder->SetMask(preview.mask);
            }
        } else if (CKvMaskHolder* holder = MaskHolderOf(*preview.clip)) {
            holder->SetMask(preview.mask);
        }
    }
    if (m_host != nullptr) {
        if (grading) {
            m_host->SetPreviewShown(false);
            m_host->RefreshLooksBrowser();
        } else {
            m_host->RefreshMasksBrowser();
        }
        m_host->SetMaskPreviewShown(false);
        m_host->RefreshClipEditors();
    }
    RefreshSelectedClip();
}

void CKvTimelineEditor::CancelPreview(std::int32_t how) {
    if (!IsPreviewing()) return;
    SPreview preview = std::move(m_preview);
    m_preview = {};
    const bool grading = preview.grading.Get() != nullptr;
    LetGoOfPreview(preview);
    // The clip's row drew its pictures through the preview: it draws them again. A new preview (modes 1 and 2)
    // invalidates the row it shows on itself.
    if (how == 0) InvalidatePreviewRow(preview.timeline, preview.clip);
    if (m_host == nullptr) return;
    // The mask editor says "preview" no longer; a new preview says it again.
    m_host->SetMaskPreviewShown(false);
    // A new preview (modes 1 and 2) shows the clip itself; a preview that ends (mode 0) shows the clip again.
    if (grading && how != 1) {
        m_host->SetPreviewShown(false);
        m_host->RefreshLooksBrowser();
    }
    if (how == 0) {
        if (!grading) m_host->RefreshMasksBrowser();
        m_host->RefreshClipEditors();
    }
}

void CKvTimelineEditor::LetGoOfPreview(const SPreview& preview) {
    if (m_engine != nullptr) {
        CKvPlaybackEditLock edit(*m_engine, CKvString(), true);
        if (preview.grading.Get() != nullptr) preview.timeline->SetGradingReplacement(nullptr, nullptr);
        preview.timeline->SetMaskReplacement(nullptr, nullptr);
    } else {
        if (preview.grading.Get() != nullptr) preview.timeline->SetGradingReplacement(nullptr, nullptr);
        preview.timeline->SetMaskReplacement(nullptr, nullptr);
    }
    // The viewer and the keyframe strips let go of the preview's mask before the preview goes; the mask editor
    // outlines the clip's own mask again as it shows the clip.
    OutlinePreviewMask(preview.mask.Get(), nullptr);
    ReleasePreviewStrips(preview);
}

void CKvTimelineEditor::OutlinePreviewMask(const CKvMask* from, const CKvMask* to) {
    if (m_display != nullptr && from != nullptr && m_display->GetMaskOverlay() == from)
        m_display->SetMaskOverlay(to, m_display->IsMarkingUnkeyedPoints());
}

void CKvTimelineEditor::InvalidatePreviewRow(const CKvTimeline* timeline, const CKvClip* clip) {
    // Found by comparison alone: the clip may be going with its composition.
    for (const auto& view : m_views) {
        if (&view->GetTimeline() != timeline) continue;
        for (const auto& track : view->GetTrackViews()) {
            for (const auto& clipView : track->GetClipViews()) {
                if (clipView->GetClip() != clip) continue;
                track->CKvTimelineElement::Invalidate();
                clipView->Invalidate();
                return;
            }
        }
    }
}

void CKvTimelineEditor::ReleasePreviewStrips(const SPreview& preview) {
    for (const auto& view : m_views) {
        if (&view->GetTimeline() != preview.timeline) continue;
        for (const auto& track : view->GetTrackViews()) track->LetGoOfKeyframed(preview.mask.Get());
    }
}

bool CKvTimelineEditor::IsPreviewOn(const CKvTimeline& timeline) const {
    return IsPreviewing() && m_preview.timeline == &timeline;
}

void CKvTimelineEditor::CopyGradeFromNeighbour(bool forward, std::int32_t count) {
    if (count <= 0 || m_selectedClip == nullptr) return;
    CKvLookHolder* start = LookHolderOf(*m_selectedClip->GetClip());
    if (start == nullptr) return;
    CKvClipView* at = m_selectedClip;
    const auto keyframesOf = [](CKvClipView& view) -> std::int32_t {
        CKvLookHolder* holder = LookHolderOf(*view.GetClip());
        return holder != nullptr ? std::int32_t(holder->GetKeyframedGrading().GetKeyframes().GetCount()) : 0;
    };
    std::int32_t keyframe = std::max(0, start->GetKeyframedGrading().GetKeyframes().GetCurrentIndex());
    std::int32_t steps = count;
    while (steps > 0) {
        const std::int32_t last = std::max(0, keyframesOf(*at) - 1);
        const std::int32_t room = forward ? last - keyframe : keyframe;
        if (room >= steps) {
            keyframe += forward ? steps : -steps;
            break;
        }
        keyframe += forward ? room : -room;
        steps -= room;
        // Crossing to the neighbouring clip costs one step.
        CKvClipView* next = at->GetTrackView().GetNeighbourClipView(at, forward);
        if (next == nullptr || LookHolderOf(*next->GetClip()) == nullptr) return;
        at = next;
        --steps;
        keyframe = forward ? 0 : std::max(0, keyframesOf(*at) - 1);
    }
    CKvLookHolder* source = LookHolderOf(*at->GetClip());
    const CKvGrading* grading = source->GetKeyframedGrading().GetKeyframes().GetAt(std::uint32_t(keyframe));
    if (grading == nullptr) return;
    StartGradingPreview(*grading, &source->GetHeldMask());
}

namespace {

// What a clip gives to and takes from a copy of its look: a shot and a grading clip their grading and mask, a
// mask clip its mask alone; a shot also its first source frame number and how its asset numbers frames.
struct SCopiedLook {
    CKvLookHolder* look = nullptr;
    CKvMaskHolder* mask = nullptr;
    const CKvShotClip* shot = nullptr;
};

SCopiedLook CopiedLookOf(CKvClip& clip) {
    SCopiedLook parts;
    parts.look = LookHolderOf(clip);
    parts.mask = MaskHolderOf(clip);
    parts.shot = dynamic_cast<const CKvShotClip*>(&clip);
    return parts;
}

const CKvAsset* FirstAsset(const CKvShotClip* shot) {
    return shot != nullptr ? shot->GetReelAsset(false) : nullptr;
}

std::int64_t FirstSourceFrameNumber(const CKvShotClip& shot, const CKvAsset& asset) {
    return asset.IndexToFrameNumber(shot.TimelineToSourceFrame(shot.GetPosition()));
}

}  // namespace

void CKvTimelineEditor::CopyFromClipUnderMouse(CKvWindow* under) {
    auto* sourceView = dynamic_cast<CKvClipView*>(under);
    if (sourceView == nullptr || m_selectedClip == nullptr || sourceView == m_selectedClip) return;
    const SCopiedLook source = CopiedLookOf(*sourceView->GetClip());
    const SCopiedLook target = CopiedLookOf(*m_selectedClip->GetClip());
    if (source.mask == nullptr || target.mask == nullptr) return;
    // Keyframes keep their place on the source frames when both shots count them the same way.
    double offset = 0;
    const CKvAsset* sourceAsset = FirstAsset(source.shot);
    const CKvAsset* targetAsset = FirstAsset(target.shot);
    if (sourceAsset != nullptr && targetAsset != nullptr && sourceAsset->GetTimeBase() == targetAsset->GetTimeBase())
        offset = static_cast<double>(FirstSourceFrameNumber(*source.shot, *sourceAsset) -
                                     FirstSourceFrameNumber(*target.shot, *targetAsset));
    // One key press is one undo step, for the grading and the mask together: an undo puts back both. The copy
    // writes into the target's own grading and mask, as every editor does: the steps before it name those objects,
    // and a private copy in their place (others hold them: the Look tab, the picture shown) would leave those steps
    // to undo into objects the clip no longer holds.
    const bool copiesGrading = source.look != nullptr && target.look != nullptr;
    const CKvMask& sourceMask = source.mask->GetHeldMask();
    const bool copiesMask = !sourceMask.HoldsNoShape() || !target.mask->GetHeldMask().HoldsNoShape();
    if (!copiesGrading && !copiesMask) return;
    CKvKeyframedGrading* grading = nullptr;
    CKvMask* mask = nullptr;
    std::vector<IKvSharedDataHolder*> objects;
    if (copiesGrading) {
        grading = &target.look->GetKeyframedGrading();
        objects.push_back(grading);
    }
    if (copiesMask) {
        mask = &target.mask->GetHeldMask();
        objects.push_back(mask);
    }
    CKvUndoManager::Instance().RecordStep(
        objects, copiesGrading ? Tr("$$$/Timeline/UndoEntries/CopyGrading=Copy grading from clip under mouse")
                               : Tr("$$$/Timeline/UndoEntries/CopyMask=Copy mask from clip under mouse"));
    if (grading != nullptr) {
        grading->CopyFrom(source.look->GetKeyframedGrading());
        if (offset != 0) grading->ShiftKeyframes(offset, true);
    }
    if (mask != nullptr) {
        mask->CopyFrom(sourceMask);
        if (offset != 0) mask->ShiftKeyframes(offset, true);
    }
    m_selectedClip->GetClip()->NotifyTrack();
    // The playheads build their pictures anew: the composition string names the new grade.
    m_selectedClip->GetTrackView().GetTimelineView().GetTimeline().RefreshPlayheads();
    if (m_engine != nullptr) m_engine->RefreshPicture();
    // The target's keyframes are others now: the clip editors and the Look tab read them again.
    if (m_host != nullptr) m_host->RefreshClipEditors();
    RefreshSelectedClip();
}
