#include "panels/editors/StereoReelAssignment.h"
#include "core/Dictionary.h"

#include <algorithm>
#include <chrono>

#include "media/assets/Asset.h"
#include "media/assets/ReelTable.h"
#include "media/reels/MediaPathInfo.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/desktop/MediaDragPayload.h"
#include "panels/editors/StereoPages.h"
#include "panels/editors/StereoPanel.h"
#include "panels/timeline/TimelineEditor.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/UIHost.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::int32_t kSlotWidth = 160;
constexpr std::int32_t kSlotHeight = 90;
constexpr std::int32_t kPageHeight = 320;
constexpr std::uint32_t kTextColour = 0xffaaaaaau;
constexpr std::uint32_t kFrameColour = 0xff646464u;
constexpr std::uint32_t kAutoFill = 0xff4b4b4bu;
constexpr std::uint32_t kHighlightColour = 0xa0ff0000u;  // translucent blue

CKvRect Around(const CKvRect& rect) {
    return {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
}

CKvRect AtZone(const CKvRect& zone) {
    return {zone.left, zone.top, zone.left + kSlotWidth, zone.top + kSlotHeight};
}

/// Three pixels drawn, three left out, one pixel outside the rectangle.
void DrawDashed(CKvPaintScope& scope, const CKvRect& zone) {
    const std::uint32_t pattern[6] = {kFrameColour, kFrameColour, kFrameColour, 0, 0, 0};
    scope.DrawRectPattern(Around(zone), pattern, 6, true);
}

CKvTimeline* TimelineOf(const CKvShotClip& shot) {
    return shot.GetTrack() != nullptr ? dynamic_cast<CKvTimeline*>(shot.GetTrack()->GetTimeline()) : nullptr;
}

CKvPoint Local(const CKvWindow& window, CKvPoint point) {
    window.MapPointToLocal(point);
    return point;
}

CKvRef<CKvTimelineReel> Retained(CKvTimelineReel* reel) {
    return CKvRef<CKvTimelineReel>::Retain(reel);
}

}  // namespace

CKvString StereoShortSourcePath(const CKvString& path) {
    std::vector<std::string> parts;
    std::string text = path.GetText();
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t slash = std::min(text.find_first_of("/\\", start), text.size());
        if (slash > start) parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    // The folders are all but the last element: keep the last three of them.
    const std::size_t first = parts.size() > 3 ? parts.size() - 4 : 0;
    std::string lines;
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (!lines.empty()) lines += '\n';
        lines += parts[i];
    }
    return CKvString(lines.c_str());
}

// ---- The slots ---------------------------------------------------------------------------------------------------

CKvStereoThumbnailSlot::CKvStereoThumbnailSlot(CKvWindowContainer* parent, CKvStereoReelAssignmentPage& page,
                                               bool rightEye)
    : CKvWindow(parent, {0, 0, kSlotWidth, kSlotHeight}, {.visible = false, .noSurface = false}, CKvString()),
      m_page(page),
      m_rightEye(rightEye) {}

void CKvStereoThumbnailSlot::SetThumbnail(CKvThumbnail* thumbnail) {
    m_thumbnail = thumbnail;
    m_scrubbing = m_dragPending = false;
    SetVisible(thumbnail != nullptr);
    Invalidate();
}

bool CKvStereoThumbnailSlot::OnEvent(CKvEvent& event) {
    // The pointer's events come to the window under it (or that holds the capture) without naming it.
    const auto* mouse = dynamic_cast<const CKvMouseEvent*>(&event);
    if (mouse == nullptr) return CKvWindow::OnEvent(event);
    const CKvPoint local = Local(*this, {mouse->x, mouse->y});
    if (mouse->Is(EMouseKind::LeftPress) && m_thumbnail != nullptr) {
        if (RectContains(m_thumbnail->GetScrubBar(), local))
            m_scrubbing = true;
        else
            m_dragPending = true;
    } else if (mouse->Is(EMouseKind::Move)) {
        if (m_scrubbing && m_thumbnail != nullptr) {
            m_thumbnail->ScrubTo(local.x);
            m_page.RestartRendering();
        } else if (m_dragPending) {
            m_dragPending = false;
            m_page.BeginThumbnailDrag(m_rightEye, {-local.x, -local.y});
        }
        Invalidate();
    } else if (mouse->Is(EMouseKind::LeftRelease)) {
        m_scrubbing = m_dragPending = false;
    } else if (mouse->Is(EMouseKind::Enter) || mouse->Is(EMouseKind::Leave)) {
        m_hover = mouse->Is(EMouseKind::Enter);
        Invalidate();
    }
    return true;
}

void CKvStereoThumbnailSlot::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(0);
    if (m_thumbnail == nullptr) return;
    const CKvRect whole{0, 0, Width(), Height()};
    if (const CKvRasterImage* picture = m_thumbnail->GetDrawingCopy()) {
        const CKvRect fitted = CKvThumbnail::FitInto(static_cast<std::int32_t>(picture->GetWidth()),
                                                     static_cast<std::int32_t>(picture->GetHeight()), whole);
        if (!fitted.IsEmpty())
            scope.DrawImageScaled(*picture, fitted, picture->Bounds(), m_thumbnail->GetFlop(), m_thumbnail->GetFlip());
    } else {
        scope.FillRect(whole, kAutoFill, false);
    }
    const CKvRect bar = m_thumbnail->LayoutScrubBar(whole);
    if (m_hover && !bar.IsEmpty()) {
        scope.BlendFillRect(bar, 0x80000000u, false);
        const std::int32_t marker = m_thumbnail->GetMarkerLeft();
        scope.FillRect({marker, bar.top, marker + 3, bar.bottom}, 0xffffffffu, false);
    }
    if (m_hover) scope.DrawRect(whole, 0xffc8c8c8u);
}

CKvStereoThumbnailDragItem::CKvStereoThumbnailDragItem(CKvStereoReelAssignmentPage& page, bool rightEye)
    : m_page(page), m_rightEye(rightEye) {
    AddTypeId<CKvStereoThumbnailDragItem>();
}

void CKvStereoThumbnailDragItem::OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) {
    (void)target;
    (void)dropKind;
    (void)modifiers;
    m_page.EndThumbnailDrag();
}

// ---- The page ----------------------------------------------------------------------------------------------------

CKvStereoReelAssignmentTab::CKvStereoReelAssignmentTab(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 1}, {.visible = false, .noSurface = false}, CKvString()),
      m_page(new CKvStereoReelAssignmentPage(&GetChildren(), panel)) {
    SetBackground(kStereoPanelColour);
}

void CKvStereoReelAssignmentTab::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    // A panel lower than the page would cut its pictures off: the page never reaches below the tab.
    m_page->SetGeometry({0, 0, Width(), std::clamp(Height(), 1, kPageHeight)}, true);
}

CKvStereoReelAssignmentPage::CKvStereoReelAssignmentPage(CKvWindowContainer* parent, CKvStereoPanel& panel)
    : CKvWindow(parent, {0, 0, 1, 300}, {.visible = true, .noSurface = false}, CKvString()),
      CKvThread("ManualStereoPair"),
      m_panel(panel) {
    SetBackground(kStereoPanelColour);
    m_slots = {new CKvStereoThumbnailSlot(&GetChildren(), *this, false),
               new CKvStereoThumbnailSlot(&GetChildren(), *this, true)};
}

CKvStereoReelAssignmentPage::~CKvStereoReelAssignmentPage() {
    // The thread reads the thumbnails: it ends before they go.
    StopRendering();
    if (HasUIHost() && GetUIHost().GetEventQueue().GetDragPayload() == m_dragItem.get())
        GetUIHost().GetEventQueue().SetDragPayload(nullptr, {});
}

void CKvStereoReelAssignmentPage::StopRendering() {
    m_stop.store(true);
    RequestStop();
    (void)Wait();
}

void CKvStereoReelAssignmentPage::RestartRendering() {
    StopRendering();
    CKvPlaybackEngine* engine = m_panel.GetHost().GetPlaybackEngine();
    if (engine == nullptr || !HasUIHost() || (!m_thumbnails[0] && !m_thumbnails[1])) return;
    m_cache = &engine->GetFrameCache();
    m_queue = &GetUIHost().GetEventQueue();
    m_stop.store(false);
    (void)Start();
}

void CKvStereoReelAssignmentPage::Run() {
    // The thumbnails stay while this runs: every refresh stops the thread before it replaces them.
    for (const std::unique_ptr<CKvThumbnail>& thumbnail : m_thumbnails) {
        if (!thumbnail) continue;
        while (!m_stop.load() &&
               thumbnail->Update(false, *m_cache, kSlotWidth, kSlotHeight, std::chrono::milliseconds(100), &m_stop) ==
                   CKvThumbnail::EUpdate::Pending) {
        }
    }
    if (!m_stop.load())
        m_queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kRenderedMessage)));
}

void CKvStereoReelAssignmentPage::Refresh() {
    if (!IsShown()) return;
    StopRendering();
    for (CKvStereoThumbnailSlot* slot : m_slots) slot->SetThumbnail(nullptr);
    m_thumbnails = {};
    m_assets = {};
    m_stereoTimeline = m_hasRightEye = false;
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) {
        Invalidate();
        return;
    }
    const auto thumbnailOf = [this](CKvTimelineReel* reel, std::size_t eye) {
        CKvAsset* asset = reel != nullptr ? reel->GetAsset() : nullptr;
        if (asset == nullptr || asset->GetKind() == EAssetKind::Placeholder || asset->GetReel() == nullptr) return;
        // The thumbnail reads the asset's scanned reel, which the reference keeps alive.
        m_assets[eye] = CKvRef<CKvAsset>::Retain(asset);
        m_thumbnails[eye] = std::make_unique<CKvThumbnail>(asset->GetReel(), false, nullptr, 0);
        m_thumbnails[eye]->SetMirror(asset->GetFlip(static_cast<int>(eye)), asset->GetFlop(static_cast<int>(eye)));
        m_slots[eye]->SetThumbnail(m_thumbnails[eye].get());
    };
    // The timeline and the shot's eyes decide what a drop does, even when an eye has no scanned picture to show
    // (a movie, or a reel made by name): such an eye's zone stays empty and takes a sequence all the same.
    const CKvTimeline* timeline = TimelineOf(*shot);
    m_stereoTimeline = timeline != nullptr && timeline->IsStereo();
    m_hasRightEye = m_stereoTimeline && shot->GetRightReel() != nullptr;
    thumbnailOf(shot->GetReel(), 0);
    if (m_hasRightEye) thumbnailOf(shot->GetRightReel(), 1);
    if (!m_thumbnails[0] && !m_thumbnails[1]) {
        Invalidate();
        return;
    }
    m_labelState = 1;
    PlaceSlots(false);
    RestartRendering();
    Invalidate();
}

void CKvStereoReelAssignmentPage::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) Refresh();
}

// ---- Zones and drawing -------------------------------------------------------------------------------------------

void CKvStereoReelAssignmentPage::OnSizeChanged(std::int32_t newHeight) {
    CKvWindow::OnSizeChanged(newHeight);
    const std::int32_t cx = Width() / 2;
    // Below the centre, and high enough that the pictures' paths (four lines at most) stay on the page; the Auto
    // zone never goes above its top.
    const std::int32_t cy =
        std::max(kSlotHeight / 2 + 77, std::min(Height() / 2 + 40, Height() - kSlotHeight / 2 - 65));
    m_zones[CentreZone] = {cx - 80, cy - 45, cx + 80, cy + 45};
    m_zones[LeftZone] = {cx - 170 - kSlotWidth, cy - 45, cx - 170, cy + 45};
    m_zones[RightZone] = {cx + 170, cy - 45, cx + 170 + kSlotWidth, cy + 45};
    m_zones[AutoZone] = {cx - 70, cy - 100 - 22, cx + 70, cy - 100 + 23};
    PlaceSlots(false);
}

CKvStereoReelAssignmentPage::EZone CKvStereoReelAssignmentPage::ZoneAt(const CKvPoint& point) const {
    for (const EZone zone : {AutoZone, LeftZone, CentreZone, RightZone})
        if (RectContains(m_zones[zone], point)) return zone;
    return kZoneCount;
}

void CKvStereoReelAssignmentPage::PlaceSlots(bool animate) {
    const auto place = [animate](CKvStereoThumbnailSlot& slot, const CKvRect& zone) {
        if (animate)
            slot.AnimateGeometry(AtZone(zone), 0.5, 0.1, 0.1, CKvString(), EOpacityMode::GeometryOnly, 0, 1);
        else
            slot.SetGeometry(AtZone(zone), true);
    };
    if (m_labelState == 2 || m_labelState == 3) {
        place(*m_slots[0], m_zones[m_labelState == 2 ? RightZone : LeftZone]);
    } else if (m_stereoTimeline && m_hasRightEye) {
        place(*m_slots[0], m_zones[LeftZone]);
        place(*m_slots[1], m_zones[RightZone]);
    } else {
        place(*m_slots[0], m_zones[CentreZone]);
    }
}

void CKvStereoReelAssignmentPage::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(GetBackground());
    if (m_animate) {
        PlaceSlots(true);
        m_animate = false;
    }
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    scope.FillRect(m_zones[AutoZone], kAutoFill, false);
    scope.DrawRect(Around(m_zones[AutoZone]), kFrameColour);
    const auto centred = [&](const CKvRect& zone, const char* literal) {
        scope.DrawTextClipped(Tr(literal).GetText(), {(zone.left + zone.right) / 2, (zone.top + zone.bottom) / 2}, zone,
                              font, 16, kTextColour, 2, 2, nullptr);
    };
    centred(m_zones[CentreZone], "$$$/StereoPanel/ReelAssignment/Labels/Mono=Mono");
    centred(m_zones[LeftZone], m_labelState == 2 ? "$$$/StereoPanel/ReelAssignment/Labels/QuestionMark=?"
                                                 : "$$$/StereoPanel/ReelAssignment/Labels/Left=Left");
    centred(m_zones[RightZone], m_labelState == 3 ? "$$$/StereoPanel/ReelAssignment/Labels/QuestionMark=?"
                                                  : "$$$/StereoPanel/ReelAssignment/Labels/Right=Right");
    centred(m_zones[AutoZone], "$$$/StereoPanel/ReelAssignment/Labels/Auto=Auto");
    const auto path = [&](const CKvThumbnail* thumbnail, const CKvRect& zone) {
        if (thumbnail == nullptr) return;
        const std::string lines = StereoShortSourcePath(thumbnail->GetCurrentFrameFilePath()).GetText();
        std::int32_t y = zone.bottom + 5;
        for (std::size_t start = 0; start < lines.size(); y += 15) {
            const std::size_t end = std::min(lines.find('\n', start), lines.size());
            scope.DrawTextClipped(lines.substr(start, end - start).c_str(), {zone.left, y},
                                  {zone.left, y, Width(), y + 15}, font, 10, kTextColour, 0, 3, nullptr);
            start = end + 1;
        }
    };
    const bool both = m_stereoTimeline && m_hasRightEye;
    if (m_labelState == 2 || m_labelState == 3) {
        path(m_thumbnails[0].get(), m_zones[m_labelState == 2 ? RightZone : LeftZone]);
        DrawDashed(scope, m_zones[CentreZone]);
        scope.DrawRect(Around(m_zones[LeftZone]), kFrameColour);
        scope.DrawRect(Around(m_zones[RightZone]), kFrameColour);
    } else if (both) {
        path(m_thumbnails[0].get(), m_zones[LeftZone]);
        path(m_thumbnails[1].get(), m_zones[RightZone]);
        DrawDashed(scope, m_zones[CentreZone]);
        scope.DrawRect(Around(m_zones[LeftZone]), kFrameColour);
        scope.DrawRect(Around(m_zones[RightZone]), kFrameColour);
    } else {
        path(m_thumbnails[0].get(), m_zones[CentreZone]);
        scope.DrawRect(Around(m_zones[CentreZone]), kFrameColour);
        DrawDashed(scope, m_zones[LeftZone]);
        DrawDashed(scope, m_zones[RightZone]);
    }
}

bool CKvStereoReelAssignmentPage::OnEvent(CKvEvent& event) {
    if (const auto* message = dynamic_cast<const CKvMessageEvent*>(&event)) {
        if (message->IsNamed(kRenderedMessage)) {
            for (CKvStereoThumbnailSlot* slot : m_slots) slot->Invalidate();
            Invalidate();
        } else {
            return CKvWindow::OnEvent(event);
        }
        return true;
    }
    if (const auto* mouse = dynamic_cast<const CKvMouseEvent*>(&event);
        mouse != nullptr && (mouse->Is(EMouseKind::Leave) || mouse->Is(EMouseKind::LeaveAncestor)))
        HideHighlight();
    return CKvWindow::OnEvent(event);
}

// ---- Drag and drop -----------------------------------------------------------------------------------------------

void CKvStereoReelAssignmentPage::BeginThumbnailDrag(bool rightEye, const CKvPoint& offset) {
    if (!HasUIHost()) return;
    m_dragSource = rightEye ? 3 : 2;
    m_dragItem = std::make_unique<CKvStereoThumbnailDragItem>(*this, rightEye);
    GetUIHost().GetEventQueue().SetDragPayload(m_dragItem.get(), offset);
}

void CKvStereoReelAssignmentPage::ShowHighlight(EZone zone) {
    if (!m_highlight) {
        m_highlight = std::make_unique<CKvWindow>(&GetChildren(), m_zones[zone],
                                                  CKvWindowFlags{.visible = true, .noSurface = true}, CKvString());
        m_highlight->SetBackground(kHighlightColour);
    }
    m_highlight->SetGeometry(m_zones[zone], true);
    m_highlight->SetVisible(true);
    m_highlight->BringToFront();
}

void CKvStereoReelAssignmentPage::HideHighlight() {
    if (m_highlight) m_highlight->SetVisible(false);
}

bool CKvStereoReelAssignmentPage::IsHighlightShown() const {
    return m_highlight && m_highlight->IsVisible();
}

std::int32_t CKvStereoReelAssignmentPage::QueryDrop(CKvDragPayload* payload, const CKvPoint& point,
                                                    const CKvPoint& dragOffset, std::uint32_t modifiers) {
    (void)dragOffset;
    (void)modifiers;
    const EZone zone = ZoneAt(Local(*this, point));
    const auto* item = payload != nullptr && payload->IsKindOf<CKvStereoThumbnailDragItem>()
                           ? static_cast<const CKvStereoThumbnailDragItem*>(payload)
                           : nullptr;
    // A picture over its own slot goes nowhere.
    const bool ownSlot = item != nullptr && &item->GetPage() == this &&
                         RectContains(m_slots[item->IsRightEye() ? 1 : 0]->GetRect(), Local(*this, point));
    // Only an eye's picture or a sequence lands here; anything else, and the empty payload of a cancelled drag,
    // takes the mark off.
    const bool media = payload != nullptr && payload->IsKindOf<CKvMediaDragPayload>();
    if (zone == kZoneCount || ownSlot || (item == nullptr && !media)) {
        HideHighlight();
        return 0;
    }
    ShowHighlight(zone);
    if (item != nullptr) return 2;
    const auto& sequence = static_cast<const CKvMediaDragPayload&>(*payload);
    return IsVideoMediaKind(CKvMediaPathInfo(sequence.path).GetKind()) ? 3 : 0;
}

CKvTimelineReel* CKvStereoReelAssignmentPage::DroppedReel(const CKvDragPayload& payload) const {
    const CKvShotClip* shot = m_panel.GetShot();
    CKvTimeline* timeline = shot != nullptr ? TimelineOf(*shot) : nullptr;
    if (timeline == nullptr || !payload.IsKindOf<CKvMediaDragPayload>()) return nullptr;
    const auto& media = static_cast<const CKvMediaDragPayload&>(payload);
    if (!IsVideoMediaKind(CKvMediaPathInfo(media.path).GetKind())) return nullptr;
    CKvTimelineReel* reel = timeline->GetReelTable()->OpenMovie(media.path, true);
    return reel != nullptr && !reel->IsNotLoaded() && reel->GetAsset() != nullptr ? reel : nullptr;
}

bool CKvStereoReelAssignmentPage::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                       std::uint32_t modifiers) {
    (void)dragOffset;
    (void)modifiers;
    HideHighlight();
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr || payload == nullptr || !m_stereoTimeline) return false;
    const EZone zone = ZoneAt(Local(*this, point));
    if (zone == kZoneCount) return false;
    if (payload->IsKindOf<CKvStereoThumbnailDragItem>()) {
        const bool rightDragged = static_cast<const CKvStereoThumbnailDragItem*>(payload)->IsRightEye();
        if (zone == AutoZone) {
            CKvTimelineReel* reel = rightDragged ? shot->GetRightReel() : shot->GetReel();
            if (m_hasRightEye && reel != nullptr) FindEyeForSource(*reel);
            if (!m_hasRightEye) {
                m_labelState = 1;
                FindEye();
            }
            return true;
        }
        if (!m_hasRightEye) {
            // A mono shot: the picture says which eye it is not sure of.
            if (zone == CentreZone) m_labelState = 1;
            if (zone == RightZone) m_labelState = 2;
            if (zone == LeftZone) m_labelState = 3;
            PlaceSlots(false);
            Invalidate();
            return true;
        }
        // The change is made now, on the shot that took the drop; only the pictures' flight follows.
        if ((zone == RightZone && !rightDragged) || (zone == LeftZone && rightDragged)) {
            FlipEyes();
            // Each picture starts where its eye was and flies to its new side.
            m_slots[0]->SetGeometry(AtZone(m_zones[RightZone]), true);
            m_slots[1]->SetGeometry(AtZone(m_zones[LeftZone]), true);
            m_animate = true;
            Invalidate();
            return true;
        }
        if (zone == CentreZone) {
            ConvertToMono(rightDragged);
            return true;
        }
        return false;
    }
    CKvTimelineReel* reel = DroppedReel(*payload);
    if (reel == nullptr) return false;
    if (zone == AutoZone) {
        FindEyeForSource(*reel);
    } else if (m_hasRightEye) {
        if (zone == CentreZone)
            ConvertToMonoWithSource(*reel);
        else
            ReplaceEye(*reel, zone == RightZone);
    } else {
        if (zone == CentreZone)
            ReplaceEye(*reel, false);
        else
            ConvertToStereo(*reel, zone == RightZone);
    }
    return true;
}

// ---- The assignments ---------------------------------------------------------------------------------------------

void CKvStereoReelAssignmentPage::Assign(const char* description, const std::function<void(CKvShotClip&)>& change) {
    // The shot that took the drop, now: nothing of the change waits for later.
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    m_labelState = 1;
    m_panel.EngineEdit(description, [&] { change(*shot); });
    if (CKvTimelineEditor* editor = m_panel.GetHost().GetTimelineEditor()) editor->RefreshSelectedClip();
    m_panel.NotifyChanged();
    Refresh();
}

void CKvStereoReelAssignmentPage::FlipEyes() {
    const CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr || shot->GetRightReel() == nullptr) return;
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/FlipEyes=Flip Eyes", [](CKvShotClip& s) { s.SwapEyes(); });
}

void CKvStereoReelAssignmentPage::ConvertToMono(bool keepRightEye) {
    const CKvShotClip* shot = m_panel.GetShot();
    m_dragSource = 1;
    if (shot == nullptr || shot->GetRightReel() == nullptr) return;
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/ToMono=Convert to Mono",
           [keepRightEye](CKvShotClip& s) { s.SetReel(nullptr, !keepRightEye); });
}

void CKvStereoReelAssignmentPage::ConvertToMonoWithSource(CKvTimelineReel& reel) {
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/ToMono=Convert to Mono", [&reel](CKvShotClip& s) {
        s.SetReel(Retained(&reel), false);
        s.SetReel(nullptr, true);
    });
}

void CKvStereoReelAssignmentPage::ConvertToStereo(CKvTimelineReel& reel, bool rightEye) {
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/ToStereo=Convert to Stereo", [&reel, rightEye](CKvShotClip& s) {
        if (rightEye) {
            s.SetReel(Retained(&reel), true);
            return;
        }
        CKvRef<CKvTimelineReel> current = Retained(s.GetRightReel() != nullptr ? s.GetRightReel() : s.GetReel());
        s.SetReel(current, true);
        s.SetReel(Retained(&reel), false);
    });
}

void CKvStereoReelAssignmentPage::ReplaceEye(CKvTimelineReel& reel, bool rightEye) {
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/ReplaceEye=Replace Eye",
           [&reel, rightEye](CKvShotClip& s) { s.SetReel(Retained(&reel), rightEye); });
}

bool CKvStereoReelAssignmentPage::Pair(CKvShotClip& shot, CKvTimelineReel& reel) {
    CKvTimeline* timeline = TimelineOf(shot);
    bool partnerIsRight = false;
    CKvTimelineReel* partner =
        timeline != nullptr ? timeline->GetReelTable()->MatchR3DStereoPair(reel, partnerIsRight) : nullptr;
    if (partner == nullptr) return false;
    const auto eyeReel = [&shot](bool right) {
        return right && shot.GetRightReel() != nullptr ? shot.GetRightReel() : shot.GetReel();
    };
    if (eyeReel(partnerIsRight) == &reel && eyeReel(!partnerIsRight) == partner) {
        shot.SwapEyes();
    } else {
        CKvRef<CKvTimelineReel> keep = Retained(&reel);
        CKvRef<CKvTimelineReel> other = Retained(partner);
        shot.SetReel(keep, !partnerIsRight);
        shot.SetReel(other, partnerIsRight);
    }
    return true;
}

void CKvStereoReelAssignmentPage::FindEye() {
    CKvShotClip* shot = m_panel.GetShot();
    if (shot == nullptr) return;
    bool paired = false;
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/FindEye=Find Corresponding Eye",
           [&](CKvShotClip& s) { paired = Pair(s, *s.GetReel()); });
    m_slots[0]->SetGeometry({m_zones[AutoZone].left - 10, m_zones[AutoZone].top,
                             m_zones[AutoZone].left - 10 + kSlotWidth, m_zones[AutoZone].top + kSlotHeight},
                            true);
    if (paired) m_slots[1]->SetGeometry(m_slots[0]->GetRect(), true);
    m_animate = true;
    Invalidate();
}

void CKvStereoReelAssignmentPage::FindEyeForSource(CKvTimelineReel& source) {
    CKvRef<CKvTimelineReel> reel = Retained(&source);
    bool paired = false;
    Assign("$$$/StereoPanel/ReelAssignment/UndoEntries/FindEye=Find Corresponding Eye", [&](CKvShotClip& s) {
        paired = Pair(s, *reel);
        if (!paired) {
            s.SetReel(reel, false);
            s.SetReel(nullptr, true);
        }
    });
    const CKvRect at{m_zones[AutoZone].left - 10, m_zones[AutoZone].top, m_zones[AutoZone].left - 10 + kSlotWidth,
                     m_zones[AutoZone].top + kSlotHeight};
    m_slots[0]->SetGeometry(at, true);
    if (paired) m_slots[1]->SetGeometry(at, true);
    m_animate = true;
    Invalidate();
}
