// The clip views as dragged objects and as drop targets: the drag of a clip, its removal after a move or a drag
// out of the editor, the drops that relink or replace a shot's or a sound clip's material, and the looks and
// masks of the preset browsers dropped on a clip in place of its grading or its mask.

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "compositing/CompositingEngine.h"
#include "compositing/SoftwareCompositingEngine.h"
#include "composition/CompositionSnapshot.h"
#include "composition/CompositionText.h"
#include "core/Dictionary.h"
#include "core/Error.h"
#include "core/TimeCode.h"
#include "grading/Grading.h"
#include "grading/Mask.h"
#include "grading/MaskRenderer.h"
#include "imaging/ImageBuffer.h"
#include "media/assets/ReelTable.h"
#include "media/assets/TimelineReel.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/MediaPathInfo.h"
#include "panels/browsers/presets/LooksBrowser.h"
#include "panels/browsers/presets/MasksBrowser.h"
#include "panels/browsers/presets/PresetItem.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/ClipViewKinds.h"
#include "panels/timeline/DropContent.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/LookHolder.h"
#include "timeline/clips/MaskHolder.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/SoundFile.h"
#include "timeline/clips/Track.h"
#include "timeline/edl/Edl.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PainterSurface.h"

namespace {

/// Takes a clip view, emptied rows and an emptied timeline away after a move or a drag out of the editor. Runs
/// on references taken before: the clip view and its payload are gone once its track lets it go.
void RemoveDraggedClip(CKvClipView& clipView, const CKvString& undoName) {
    CKvTrackView& track = clipView.GetTrackView();
    CKvTimelineView& view = track.GetTimelineView();
    CKvTimelineEditor& editor = view.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    if (engine == nullptr) return;
    if (editor.GetSelectedClipView() == &clipView) editor.SelectClip(nullptr, nullptr);
    bool closeView = false;
    {
        CKvPlaybackEditLock edit(*engine, undoName, true);
        track.RemoveClipView(clipView);  // the view is deleted here
        if (track.GetClipViews().empty()) view.RemoveTrackView(track);
        const auto& rows = view.GetTrackViews();
        closeView = (rows.empty() || (rows.size() == 1 && rows.front()->GetClipViews().empty())) &&
                    editor.GetTimelineViews().size() > 1;
        if (closeView) editor.CloseTimelineView(&view);
    }
    if (!closeView) view.Relayout();
}

bool IsLoaded(const CKvClip& clip) {
    if (const auto* shot = dynamic_cast<const CKvShotClip*>(&clip)) {
        return shot->GetReel() != nullptr && !shot->GetReel()->IsNotLoaded();
    }
    if (const auto* sound = dynamic_cast<const CKvSoundClip*>(&clip)) return !sound->GetSource().IsPlaceholder();
    return true;
}

/// The name a clip proposes for a preset made of it: its timeline's title and its position, as a frame number
/// when the editor shows frames, else as a time code with "-" between its fields (a file name takes no ":").
CKvString ProposedPresetName(const CKvClipView& view) {
    const CKvTimelineEditor& editor = view.GetTrackView().GetEditor();
    const std::int32_t position = view.GetClip()->GetPosition();
    std::string at;
    if (editor.IsShowTimeInFrames()) {
        at = std::to_string(position);
    } else {
        at = CKvTimeCode::FromFrames(position, editor.GetFrameRate(), false).Format(0).GetText();
        std::replace(at.begin(), at.end(), ':', '-');
    }
    return view.GetTrackView().GetTimelineView().GetTimeline().GetTitle() + " " + at.c_str();
}

/// The clip's picture at the playhead through its grade (its mask, when it has one, and its grading), fitted
/// into the preset thumbnail; null without a picture there.
std::unique_ptr<CKvImageBuffer> LookThumbnail(CKvClipView& view, CKvGrading& grading, CKvMask* mask) {
    CKvPlaybackEngine* engine = view.GetTrackView().GetEditor().GetPlaybackEngine();
    if (engine == nullptr) return nullptr;
    CKvFrameCacheEntry* entry = view.GetTrackView().GetTimelineView().GetThumbnailFrame(
        &view.GetTrackView(), &view, kPresetThumbWidth, kPresetThumbHeight);
    if (entry == nullptr) return nullptr;
    std::unique_ptr<CKvImageBuffer> picture;
    {
        CKvCompositionSnapshot snapshot;
        (void)snapshot.AddInputImage(CKvString("__buffer"), entry->GetFrame(), nullptr);
        (void)snapshot.SetGrading(grading.GetOpName(), &grading);
        CKvString term = grading.GetOpName();
        if (mask != nullptr && !mask->IsEmpty()) {
            (void)snapshot.SetMask(mask->GetOpName(), mask);
            term = mask->GetOpName() + "|" + term;
        }
        const CKvString composition = CKvString("__buffer|") + term;
        snapshot.SetCompositionString(composition, CKvString(), 0);
        CKvSoftwareCompositingEngine software;
        try {
            picture = RenderComposition(software, composition, snapshot, CKvRenderCompositionOptions{});
        } catch (const CKvError&) {
            picture.reset();  // saved without a picture of its own
        }
    }
    (void)engine->GetFrameCache().Unlock(entry->GetKey());
    return picture;
}

/// The mask in white on black, the size of the clip's picture at the playhead fitted into the preset
/// thumbnail (160 x 120 when there is none), at the playhead's time in the clip. Null when no picture can be made.
std::unique_ptr<CKvRasterImage> MaskThumbnail(CKvClipView& view, const CKvMask& mask) {
    CKvTimelineView& timelineView = view.GetTrackView().GetTimelineView();
    double width = kPresetThumbWidth, height = kPresetThumbHeight;
    double time = 0;
    if (CKvPlaybackEngine* engine = view.GetTrackView().GetEditor().GetPlaybackEngine()) {
        time = std::max(0, engine->GetPosition() - view.GetClip()->GetPosition());
        if (CKvFrameCacheEntry* entry = timelineView.GetThumbnailFrame(&view.GetTrackView(), &view, 0, 0)) {
            width = entry->GetFrame()->GetWidth();
            height = entry->GetFrame()->GetHeight();
            (void)engine->GetFrameCache().Unlock(entry->GetKey());
        }
    }
    // A mask without a reference size is drawn in the picture's pixels.
    const double referenceWidth = mask.GetReferenceWidth() > 0 ? mask.GetReferenceWidth() : width;
    const double referenceHeight = mask.GetReferenceHeight() > 0 ? mask.GetReferenceHeight() : height;
    const double scale = std::min(kPresetThumbWidth / width, kPresetThumbHeight / height);
    const auto w = std::max<std::uint32_t>(1, std::uint32_t(std::lround(width * scale)));
    const auto h = std::max<std::uint32_t>(1, std::uint32_t(std::lround(height * scale)));
    std::unique_ptr<CKvRasterImage> image = CKvRasterImage::Create(w, h, 4, true);
    if (!image) return nullptr;
    const CKvRef<CKvMask> sized = MakeRef<CKvMask>(mask);
    sized->SetReferenceSize(referenceWidth, referenceHeight);
    std::vector<std::uint8_t> coverage(std::size_t(w) * h);
    CKvMaskCoverage(*sized, time).Render(coverage.data(), w, h, w);
    std::uint8_t* const* rows = image->GetWritableRows();
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* pixel = rows[y] + std::size_t(x) * 4;
            pixel[0] = pixel[1] = pixel[2] = coverage[std::size_t(y) * w + x];
            pixel[3] = 0xff;
        }
    }
    return image;
}

/// A clip dropped on a looks or masks browser: its grading and mask, or its mask, become a preset there, named
/// after the clip. False when the target is no preset browser or the clip offers nothing it keeps.
bool SavePreset(CKvClipView& view, CKvWindow& target) {
    CKvClip* clip = view.GetClip();
    if (clip == nullptr) return false;
    CKvTimelineEditor& editor = view.GetTrackView().GetEditor();
    if (target.IsKindOf(CKvLooksBrowser::TypeId())) {
        auto* holder = dynamic_cast<CKvLookHolder*>(clip);
        if (holder == nullptr) return false;
        // A look previewed on the clip is what the colourist sees: it is kept first.
        editor.CommitPreview();
        CKvGrading* grading = holder->GetCurrentGrading();
        if (grading == nullptr) return false;
        const std::unique_ptr<CKvImageBuffer> thumbnail = LookThumbnail(view, *grading, holder->GetMask());
        static_cast<CKvLooksBrowser&>(target).AddPreset(*grading, holder->GetMask(), thumbnail.get(), &view,
                                                        ProposedPresetName(view));
        return true;
    }
    if (target.IsKindOf(CKvMasksBrowser::TypeId())) {
        auto* holder = dynamic_cast<CKvMaskHolder*>(clip);
        if (holder == nullptr) return false;
        // A grading clip keeps a look preview running: it is the mask that is saved.
        if (view.GetViewKind() != EKvTrackViewKind::Gradings) editor.CommitPreview();
        CKvMask* mask = holder->GetMask();
        if (mask == nullptr) return false;
        const std::unique_ptr<CKvRasterImage> thumbnail = MaskThumbnail(view, *mask);
        static_cast<CKvMasksBrowser&>(target).AddPreset(*mask, thumbnail.get(), &view, ProposedPresetName(view));
        return true;
    }
    return false;
}

}  // namespace

bool CKvClipView::SaveAsPreset(CKvWindow& browser) {
    return SavePreset(*this, browser);
}

void CKvClipView::CPayload::OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    if (target != nullptr && dropKind >= EDropKind::Accept && SavePreset(m_view, *target)) return;
    m_view.OnDragFinished(target, dropKind, modifiers);
}

bool CKvClipView::CPayload::OffersGrading() const {
    return dynamic_cast<const CKvLookHolder*>(m_view.GetClip()) != nullptr;
}

bool CKvClipView::CPayload::OffersMask() const {
    return dynamic_cast<const CKvMaskHolder*>(m_view.GetClip()) != nullptr;
}

const CKvRasterImage* CKvClipView::CPayload::GetDragImage() {
    // The clip's own pixels follow the pointer, so that the clip itself seems to move.
    const CKvPainterSurface* surface = m_view.GetSurface();
    return surface != nullptr ? surface->GetPixels() : nullptr;
}

void CKvClipView::StartDrag(const CKvMouseEvent& mouse) {
    m_removeAfterDrag = false;
    CKvEventQueue* queue = GetQueue();
    if (queue == nullptr) return;
    const CKvPoint at = GetAbsolutePosition();
    queue->SetDragPayload(&m_payload, {at.x - mouse.x, at.y - mouse.y});
    queue->SetDragFlag(false);
}

void CKvClipView::OnDragFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    (void)target;
    const bool control = (modifiers & EDropModifier::Control) != 0;
    const bool refused = dropKind < EDropKind::Accept;
    const bool moved = m_removeAfterDrag;
    m_removeAfterDrag = false;
    if (!moved && !(refused && !control)) return;
    // A pinned clip, or one on a locked track or timeline, is never taken away by a drag.
    if (IsPinned() || m_trackView.IsLocked()) return;
    // A drop that nobody took deletes the clip as a step of its own; a move's step is the target's.
    const CKvString name = refused && !control ? Tr("$$$/Timeline/UndoEntries/DeleteClip=Delete clip") : CKvString();
    RemoveDraggedClip(*this, name);
}

bool CKvClipView::AcceptsReplacement(const CKvDragPayload* payload, bool alt) const {
    if (IsLockedHere()) return false;
    const EKvDropMaterial material = KvDropMaterialOf(payload);
    const EKvTrackViewKind kind = GetViewKind();
    if (IsEdlOnLoneShot(payload)) return true;
    // A look grades a shot; a grading clip takes one only with Alt, which leaves plain drops on its track to build
    // new grading clips. A mask goes on a shot or a grading clip; on a mask clip only with Alt.
    if (KvDraggedLook(payload) != nullptr)
        return kind == EKvTrackViewKind::Shots || (kind == EKvTrackViewKind::Gradings && alt);
    if (KvDraggedMaskPreset(payload) != nullptr)
        return kind == EKvTrackViewKind::Shots || kind == EKvTrackViewKind::Gradings ||
               (kind == EKvTrackViewKind::Masks && alt);
    const bool wanted = (kind == EKvTrackViewKind::Shots && material == EKvDropMaterial::Pictures) ||
                        (kind == EKvTrackViewKind::Audio && material == EKvDropMaterial::Sound);
    // A plain drop relinks a clip whose file was missing; replacing a healthy clip's material needs Alt.
    return wanted && alt == IsLoaded(*GetClip());
}

std::int32_t CKvClipView::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                    std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    if (!AcceptsReplacement(payload, (modifiers & EDropModifier::Alt) != 0)) return EDropKind::None;
    m_trackView.HideDropIndicator();
    m_trackView.GetTimelineView().HideDropIndicators(nullptr);
    m_trackView.GetEditor().HideDropIndicator();
    return EDropKind::Replace;
}

bool CKvClipView::IsEdlOnLoneShot(const CKvDragPayload* payload) const {
    // A whole conformed programme in one file: the shot is alone on its track, the track alone in its view.
    if (GetViewKind() != EKvTrackViewKind::Shots || KvDropMaterialOf(payload) != EKvDropMaterial::File) return false;
    if (CKvMediaPathInfo(KvDropPath(payload)).GetKind() != EMediaKind::Edl) return false;
    return m_trackView.GetClipViews().size() == 1 && m_trackView.GetTimelineView().GetTrackViews().size() == 1;
}

bool CKvClipView::SplitByEdl(const CKvString& path) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    if (engine == nullptr) return false;
    CKvString text;
    std::unique_ptr<CKvError> report;
    if (!KvReadWholeFile(path, text, report)) {
        editor.Report(Tr("$$$/Timeline/Drop/NoFile=The file cannot be read: ") + path);
        return false;
    }
    std::unique_ptr<CKvTimeline> cuts;
    try {
        std::unique_ptr<CKvEdl> edl = CKvEdl::Parse(text);
        const double rate = edl->fps > 1e-9 ? edl->fps : editor.GetFrameRate();
        if (!edl->BuildTimeline(rate, false, cuts, report, nullptr, false) || !cuts) return false;
    } catch (const CKvError& error) {
        GetChildren().GetRoot().ShowMessageDialog(this, Tr("$$$/Errors/EDLParsingError=EDL Parsing Error"),
                                                  error.ToText(), EDialogButton::OK, 300);
        return false;
    }
    if (cuts->GetTrackCount() >= 4) return false;
    // The list's content: where its first clip starts and its last one ends.
    std::int64_t first = INT64_MAX, last = INT64_MIN;
    for (std::int32_t t = 0; t < cuts->GetTrackCount(); ++t) {
        const CKvTrack& track = *cuts->GetTrack(t);
        if (track.GetClipCount() == 0) continue;
        first = std::min<std::int64_t>(first, track.GetClip(0)->GetPosition());
        for (std::int32_t c = 0; c < track.GetClipCount(); ++c)
            last = std::max<std::int64_t>(last, track.GetClip(c)->GetEnd());
    }
    if (first > last) return false;
    CKvTrackView& trackView = m_trackView;
    CKvTimelineView& view = trackView.GetTimelineView();
    CKvTimeline& timeline = view.GetTimeline();
    // The list's first record frame becomes the timeline's origin; an origin the clips cannot take refuses the
    // split before any step is recorded.
    const std::int64_t delta = first - timeline.GetOrigin();
    if (delta != 0 && !timeline.CanSetOrigin(std::int32_t(first))) return false;
    CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/EDLBasedSpli=Split pre-conformed clip based on EDL"),
                             true);
    if (delta != 0) (void)timeline.SetOrigin(std::int32_t(first));
    GetClip()->MoveTo(timeline.GetOrigin());
    trackView.Relayout();
    // Walk the list's cuts along the shot: a gap in the list is cut off the shot's front, each cut inside the
    // shot splits it, and the shot ends where the list does.
    std::vector<std::int32_t> cursors(std::size_t(cuts->GetTrackCount()), 0);
    std::int64_t d = GetClip()->GetPosition();
    for (;;) {
        std::int64_t e = INT32_MAX;
        bool covered = false;
        for (std::int32_t t = 0; t < cuts->GetTrackCount(); ++t) {
            const CKvTrack& track = *cuts->GetTrack(t);
            std::int32_t& cursor = cursors[std::size_t(t)];
            while (cursor < track.GetClipCount()) {
                const CKvClip& clip = *track.GetClip(cursor);
                if (clip.GetPosition() > d) {
                    e = std::min<std::int64_t>(e, clip.GetPosition());
                    break;
                }
                if (clip.GetEnd() > d) {
                    e = std::min<std::int64_t>(e, clip.GetEnd());
                    covered = true;
                    break;
                }
                ++cursor;
            }
        }
        if (e >= GetClip()->GetEnd()) break;
        if (!covered) {
            SetInPoint(std::int32_t(e));
        } else if (e == last) {
            SetOutPoint(std::int32_t(e));
            break;
        } else {
            std::unique_ptr<CKvClipView> clone = CloneForTrack(trackView, false);
            if (!clone) break;
            clone->SetOutPoint(std::int32_t(e));
            SetInPoint(std::int32_t(e));
            const std::int32_t at = clone->GetClip()->GetPosition();
            trackView.InsertClipView(at, std::move(clone), nullptr);
        }
        d = e;
    }
    if (delta != 0) editor.ShiftPlayheads(view, std::int32_t(delta));
    editor.ZoomToFit(true);
    return true;
}

bool CKvClipView::ReplaceGradeFrom(const CKvDragPayload* payload) {
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    const CKvLookPreset* look = KvDraggedLook(payload);
    const CKvMaskPreset* maskPreset = KvDraggedMaskPreset(payload);
    auto* lookHolder = dynamic_cast<CKvLookHolder*>(GetClip());
    auto* maskHolder = dynamic_cast<CKvMaskHolder*>(GetClip());
    if (engine == nullptr || (look != nullptr && lookHolder == nullptr) ||
        (maskPreset != nullptr && maskHolder == nullptr))
        return false;
    // The grading panel shows the clip's grade: it lets the old one go before the edit and takes the new one after.
    CKvTimelineView& view = m_trackView.GetTimelineView();
    const bool selected = editor.GetSelectedClipView() == this;
    if (selected) editor.SelectClip(nullptr, nullptr);
    if (look != nullptr) {
        CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/ReplaceGrading=Replace grading"), true);
        // The look's grading at the current keyframe, as a copy: grading this clip later leaves the look and every
        // other clip that took it as they are. The keyframe keeps its own blend.
        CKvRef<CKvGrading> grading = KvDroppedGrading(payload);
        if (const CKvGrading* current = lookHolder->GetKeyframedGrading().GetCurrentGrading())
            grading->SetTween(current->IsTween());
        lookHolder->SetGrading(std::move(grading));
        // The playheads build their pictures anew: the composition string names the new grade.
        view.GetTimeline().RefreshPlayheads();
    } else {
        CKvPlaybackEditLock edit(*engine, Tr("$$$/Timeline/UndoEntries/ReplaceMask=Replace mask"), true);
        // A mask of the clip's own that shares the preset's shape until one of them is edited.
        maskHolder->SetMask(MakeRef<CKvMask>(maskPreset->GetMask()));
        view.GetTimeline().RefreshPlayheads();
    }
    if (selected) editor.SelectClip(&view, this);
    m_trackView.CKvTimelineElement::Invalidate();
    Invalidate();
    return true;
}

bool CKvClipView::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                       std::uint32_t modifiers) {
    (void)point;
    (void)dragOffset;
    if (!AcceptsReplacement(payload, (modifiers & EDropModifier::Alt) != 0)) return false;
    if (IsEdlOnLoneShot(payload)) return SplitByEdl(KvDropPath(payload));
    if (KvDraggedLook(payload) != nullptr || KvDraggedMaskPreset(payload) != nullptr) return ReplaceGradeFrom(payload);
    CKvTimelineEditor& editor = m_trackView.GetEditor();
    CKvPlaybackEngine* engine = editor.GetPlaybackEngine();
    CKvString reason;
    if (engine == nullptr) return false;
    // What cannot be read is refused before the edit opens, and says why: the replace cursor promised a drop.
    if (!KvCanBuildDroppedClip(payload, reason)) {
        if (!reason.IsEmpty()) editor.Report(reason);
        return false;
    }
    CKvTimeline& timeline = m_trackView.GetTimelineView().GetTimeline();
    const bool missing = !IsLoaded(*GetClip());
    CKvPlaybackEditLock edit(
        *engine,
        Tr(missing ? (GetViewKind() == EKvTrackViewKind::Audio
                          ? "$$$/Timeline/UndoEntries/LoadReplaceAudioReel=Load / replace audio reel"
                          : "$$$/Timeline/UndoEntries/LoadReplaceReel=Load / replace reel")
                   : "$$$/Timeline/UndoEntries/ReplaceSequence=Replace sequence"),
        true);
    // Footage back where it was: the missing reel itself takes it, and with it every clip that shows that reel.
    if (missing && KvDropMaterialOf(payload) == EKvDropMaterial::Pictures) {
        CKvReelTable& table = *timeline.GetReelTable();
        if (CKvRef<CKvAsset> found = CKvReelTable::ScanSource(KvDropPath(payload)))
            if (CKvTimelineReel* known = table.FindReel(found->GetPath()); known != nullptr && known->IsNotLoaded())
                table.Relink(*known, std::move(found));
    }
    SKvDroppedClip built = KvBuildDroppedClip(editor, timeline, payload, GetClip()->GetDuration());
    if (!built.clip) {
        if (!built.reason.IsEmpty()) editor.Report(built.reason);
        return false;
    }
    // A missing source is relinked in every clip of the timeline that shows it; a healthy one only here.
    CKvTimelineView& view = m_trackView.GetTimelineView();
    if (auto* source = dynamic_cast<CKvShotClip*>(built.clip.get())) {
        auto* shot = static_cast<CKvShotClip*>(GetClip());
        // Held here: the old reel goes when its last clip lets it go.
        const CKvRef<CKvTimelineReel> old = CKvRef<CKvTimelineReel>::Retain(shot->GetReel());
        const CKvRef<CKvTimelineReel> left = CKvRef<CKvTimelineReel>::Retain(source->GetReel());
        const CKvRef<CKvTimelineReel> right = CKvRef<CKvTimelineReel>::Retain(source->GetRightReel());
        const CKvReelTable& table = *timeline.GetReelTable();
        if (old && old != left) {
            // The new reel takes over what the user set on the old one.
            left->CopyFrom(*old, table.GetTimeCodeScanMode(), table.GetSecondaryTimeCodeScanMode());
            if (right) right->CopyFrom(*old, table.GetTimeCodeScanMode(), table.GetSecondaryTimeCodeScanMode());
        }
        if (missing && old) {
            view.ReplaceReel(*old, *left, right.Get(), false);
        } else {
            shot->SetReel(left, false);
            shot->SetReel(right, true);
            shot->NotifyTrack();
        }
    } else if (auto* sound = dynamic_cast<CKvSoundClip*>(built.clip.get())) {
        auto* mine = static_cast<CKvSoundClip*>(GetClip());
        const CKvRef<IKvSoundFile> old = CKvRef<IKvSoundFile>::Retain(&mine->GetSource());
        if (missing) {
            view.ReplaceSoundSource(*old, sound->GetSource());
        } else {
            mine->SetSource(CKvRef<IKvSoundFile>::Retain(&sound->GetSource()));
            mine->NotifyTrack();
        }
    }
    for (const auto& track : m_trackView.GetTimelineView().GetTrackViews()) track->Relayout();
    m_trackView.GetTimelineView().RefreshClipViews();
    return true;
}
