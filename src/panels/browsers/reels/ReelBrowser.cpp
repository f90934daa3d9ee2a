#include "panels/browsers/reels/ReelBrowser.h"

#include <algorithm>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/TimeCode.h"
#include "media/cache/IFrameCache.h"
#include "media/reels/Reel.h"
#include "media/thumbnails/Thumbnail.h"
#include "panels/browsers/reels/ReelBrowserWorkers.h"
#include "panels/browsers/reels/ReelReplaceJob.h"
#include "panels/browsers/scenes/SceneChangeWindow.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "timeline/Timeline.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/Track.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowTimers.h"
#include "ui/dialogs/ProgressDialog.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckButton.h"
#include "ui/widgets/DropDown.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// The painter's 0xAABBGGRR; the ARGB values of the design are mirrored.
constexpr std::uint32_t kBackground = 0xff2a2a2au;
constexpr std::uint32_t kDarkLine = 0xff191919u;
constexpr std::uint32_t kLightLine = 0xff373737u;
constexpr std::uint32_t kDropTarget = 0xff502828u;
constexpr std::uint32_t kCurrentColumn = 0xff404040u;
constexpr std::uint32_t kCurrentRange = 0xff646464u;
constexpr std::uint32_t kDefaultMark = 0xff8c8c8cu;
constexpr std::uint32_t kWhite = 0xffffffffu;
constexpr std::uint32_t kNoPicture = 0xff202020u;
constexpr std::int32_t kRow = 21;
constexpr std::int32_t kColumnTop = 45;
constexpr std::int32_t kColumnHeight = 236;  // with no range used; each range adds a row
constexpr std::int32_t kRangeRow = 16;
constexpr std::int32_t kThumbnailTop = 77;  // below the name
constexpr std::int32_t kThumbnailHeight = 120;
constexpr const char* kTableMessage = "ReelTableChanged";

constexpr const char* kTimeBaseTexts[5] = {
    "$$$/ReelBrowser/TimeCodes/FrameIndices=Frame indices", "$$$/ReelBrowser/TimeCodes/FrameNumbers=Frame numbers",
    "$$$/ReelBrowser/TimeCodes/TimeCode=Time code",         "$$$/ReelBrowser/TimeCodes/Default=Default",
    "$$$/ReelBrowser/TimeCodes/AltTimeCode=Alt. time code",
};
constexpr std::int32_t kTableBases[4] = {0, 1, 2, 4};

}  // namespace

CKvReelBrowser::CKvReelBrowser(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine)
    : CKvWindow(parent, rect, {.visible = true}, CKvString("ReelBrowser")), m_engine(nullptr) {
    SetBackground(kBackground);
    m_queue = &GetUIHost().GetEventQueue();
    CKvWindowContainer* children = &GetChildren();
    CKvButtonOptions rebuild;
    rebuild.text = Tr("$$$/ReelBrowser/Buttons/Rebuild=Rebuild all reels");
    rebuild.commandTarget = this;
    rebuild.visible = false;
    m_rebuildAll = new CKvButton(children, {0, 12, 180, 12 + kRow}, rebuild);
    m_rebuildAll->SetToolTip(Tr("$$$/ReelBrowser/Tooltips/RebuildAll=Rebuild all reels from source data"));
    CKvButtonOptions refresh;
    refresh.iconName = CKvString("Refresh");
    refresh.commandTarget = this;
    refresh.visible = false;
    m_refresh = new CKvButton(children, {0, 0, 30, kRow}, refresh);
    m_refresh->SetToolTip(Tr("$$$/ReelBrowser/Tooltips/Rebuild=Rebuild reel from source data"));
    CKvButtonOptions scenes = refresh;
    scenes.iconName = CKvString();
    scenes.text = Tr("$$$/ReelBrowser/Buttons/SceneChangeDetection=SCD");
    m_sceneButton = new CKvButton(children, {0, 0, 30, kRow}, scenes);
    m_sceneButton->SetToolTip(Tr("$$$/ReelBrowser/Tooltips/SceneChangeDetection=Scene Change Detection"));
    CKvButtonOptions fromDesktop;
    fromDesktop.text = Tr("$$$/ReelBrowser/Buttons/FromDesktop=Load from desktop");
    fromDesktop.commandTarget = this;
    fromDesktop.visible = false;
    m_fromDesktop = new CKvButton(children, {0, 12, 130, 12 + kRow}, fromDesktop);
    m_fromDesktop->SetToolTip(Tr("$$$/ReelBrowser/Tooltips/LoadFromDesktop=Load reels from sequence desktop"));
    m_doNotReplace = new CKvCheckButton(children, {0, 12, 220, 12 + kRow}, false,
                                        Tr("$$$/ReelBrowser/Checkboxes/DoNotReplace=Don't replace loaded reels"), true,
                                        -1, CKvString("DoNotReplace"), this);
    m_default = new CKvDropDown(children, {0, 12, 150, 12 + kRow}, true, false, CKvString("DefaultTimeBase"), 1, this);
    for (const std::int32_t base : kTableBases) m_default->AddItem(TimeBaseText(base), std::uintptr_t(base));
    m_default->SetEnabled(false);
    m_fallback =
        new CKvDropDown(children, {0, 12, 150, 12 + kRow}, false, false, CKvString("FallbackTimeBase"), 1, this);
    m_rowBase = new CKvDropDown(children, {0, 0, 145, kRow}, false, false, CKvString("ReelTimeBase"), 1, this);
    m_rowBase->SetReportOpenAndClose(true);
    CKvEditBoxOptions offset;
    offset.visible = false;
    offset.type = EEditValueType::Text;
    offset.name = CKvString("ReelOffset");
    offset.listener = this;
    m_offset = new CKvEditBox(children, {0, 0, 145, kRow}, offset);
    m_offset->SetToolTip(
        Tr("$$$/ReelBrowser/Tooltips/Offset=Frames added to the reel's frame numbers, or a "
           "time code"));
    m_scroll = new CKvScrollBar(children, {0, rect.Height() - CKvScrollBar::kThickness, rect.Width(), rect.Height()},
                                false, this);
    m_scroll->SetVisible(true);
    m_liftScroll =
        new CKvScrollBar(children, {rect.Width() - CKvScrollBar::kThickness, 0, rect.Width(), 1}, true, this);
    m_liftScroll->SetVisible(false);
    m_jobWorker = std::make_unique<CJobWorker>(*this);
    SetPlaybackEngine(engine);
    Layout();
}

CKvReelBrowser::~CKvReelBrowser() {
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kFollowTimer);
    m_jobStop = true;
    m_jobWorker.reset();
    if (m_progress != nullptr && HasUIHost()) {
        m_progress->SetVisible(false);
        m_queue->DeleteLater(m_progress);
    }
    m_worker.reset();
    if (m_table != nullptr) m_table->RemoveListener(this);
}

void CKvReelBrowser::SetPlaybackEngine(CKvPlaybackEngine* engine) {
    if (engine == m_engine) return;
    SetTimeline(nullptr);
    m_worker.reset();
    m_engine = engine;
    if (m_engine != nullptr) m_worker = std::make_unique<CThumbnailWorker>(*this, m_engine->GetFrameCache());
    if (IsVisible()) GetWindowTimers().SetTimer(this, kFollowTimer, 0.2);
    Follow();
}

CKvString CKvReelBrowser::TimeBaseText(std::int32_t base) {
    return Tr(kTimeBaseTexts[std::clamp(base, 0, 4)]);
}

CKvString CKvReelBrowser::DefaultLabel() {
    return Tr("$$$/ReelBrowser/Labels/DefaultTimeBase=Default time base");
}

CKvString CKvReelBrowser::FallbackLabel() {
    return Tr("$$$/ReelBrowser/Labels/WhereNotAvailable=where not available, prefer");
}

CKvString CKvReelBrowser::OffsetText(std::int32_t offset) {
    const CKvString number = CKvString::FromInt(offset);
    return offset > 0 ? Tr("$$$/ReelBrowser/Labels/PlusSign=+") + number : number;
}

CKvString CKvReelBrowser::RangeText(std::int32_t first, std::int32_t last, std::int32_t base, double rate) {
    if (base != 2 && base != 4) return CKvString::FromInt(first) + " - " + CKvString::FromInt(last);
    return CKvTimeCode::FromFrames(first, rate, false).Format(0) + " - " +
           CKvTimeCode::FromFrames(last, rate, false).Format(0);
}

void CKvReelBrowser::Follow() {
    CKvComposition* composition = m_engine != nullptr ? m_engine->GetComposition() : nullptr;
    CKvPlayhead* playhead = composition != nullptr ? composition->GetCurrentPlayhead() : nullptr;
    SetTimeline(playhead != nullptr ? playhead->GetTimeline() : nullptr);
}

void CKvReelBrowser::SetTimeline(CKvTimeline* timeline) {
    CKvReelTable* table = timeline != nullptr ? timeline->GetReelTable() : nullptr;
    m_timeline = timeline;
    if (table != m_table) {
        // The table left before this one, with its place: coming back to it shows the columns seen last.
        const CKvReelTable* remembered = m_previousTable;
        const std::int32_t rememberedScroll = m_previousScroll;
        if (m_table != nullptr) {
            m_table->ClearCurrent();
            m_table->RemoveListener(this);
            m_previousTable = m_table;
            m_previousScroll = m_scrollPosition;
        }
        m_currentClips.clear();
        m_table = table;
        m_scrollPosition = 0;
        m_lift = 0;
        if (m_table != nullptr) {
            m_table->AddListener(this);
            if (m_table == remembered) m_scrollPosition = rememberedScroll;
        }
        m_currentColumn = -1;
        m_scrubbed = nullptr;
        HideRowControls();
        Layout();
    }
    MarkCurrentClips();
}

void CKvReelBrowser::MarkCurrentClips() {
    std::vector<std::pair<const CKvTimelineReel*, std::uint64_t>> clips;
    if (m_timeline != nullptr && m_engine != nullptr) {
        const std::int32_t frame = m_engine->GetPosition();
        for (std::int32_t t = 0; t < m_timeline->GetTrackCount(); ++t) {
            const CKvTrack& track = *m_timeline->GetTrack(t);
            if (track.GetKind() != EKvClipKind::Shot) continue;
            for (std::int32_t c = 0; c < track.GetClipCount(); ++c) {
                const auto* shot = dynamic_cast<const CKvShotClip*>(track.GetClip(c));
                if (shot == nullptr || frame < shot->GetPosition() || frame >= shot->GetEnd()) continue;
                if (shot->GetReel() != nullptr) clips.emplace_back(shot->GetReel(), shot->GetEditUid());
                if (shot->GetRightReel() != nullptr) clips.emplace_back(shot->GetRightReel(), shot->GetEditUid());
            }
        }
    }
    if (clips == m_currentClips) return;
    if (m_table != nullptr) {
        m_table->ClearCurrent();
        for (const auto& [reel, uid] : clips) m_table->MarkCurrent(reel, uid, true);
    }
    m_currentClips = std::move(clips);
    Invalidate();
}

void CKvReelBrowser::OnTableNotify(const CKvReelTable& table, std::int64_t entry) {
    (void)table;
    (void)entry;
    // Any thread: the main thread lays out and repaints when the message arrives.
    m_queue->PostEvent(std::make_unique<CKvMessageEvent>(this, nullptr, CKvString(kTableMessage)));
}

void CKvReelBrowser::OnTableDetached(const CKvReelTable& table) {
    if (&table == m_previousTable) m_previousTable = nullptr;
    if (&table != m_table) return;
    // Its timeline goes with it.
    m_table = nullptr;
    m_timeline = nullptr;
    m_currentClips.clear();
}

void CKvReelBrowser::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        GetWindowTimers().SetTimer(this, kFollowTimer, 0.2);
        Follow();
        SendVisibleRange();
    } else {
        GetWindowTimers().KillTimer(this, kFollowTimer);
    }
}

void CKvReelBrowser::OnTimer(std::int32_t id) {
    if (id == kFollowTimer) Follow();
}

void CKvReelBrowser::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    Layout();
}

void CKvReelBrowser::Layout() {
    const std::int32_t w = Width(), h = Height();
    m_scroll->SetGeometry({0, h - CKvScrollBar::kThickness, w, h}, false);
    m_title = m_timeline != nullptr
                  ? Tr("$$$/ReelBrowser/Labels/ReelUsed=Reels used in timeline ") + m_timeline->GetTitle()
                  : CKvString();
    const std::int32_t titleRight = 8 + WidgetText::Font().MeasureText(m_title.GetText(), 14).width;
    m_rebuildAll->SetGeometry({titleRight + 16, 12, titleRight + 196, 12 + kRow}, false);
    m_rebuildAll->SetVisible(m_timeline != nullptr);
    m_rebuildAll->SetEnabled(m_job == nullptr);
    const bool desktop = m_timeline != nullptr && m_desktopItems != nullptr;
    m_fromDesktop->SetGeometry({titleRight + 212, 12, titleRight + 342, 12 + kRow}, false);
    m_fromDesktop->SetVisible(desktop);
    m_fromDesktop->SetEnabled(m_job == nullptr);
    m_doNotReplace->SetGeometry({titleRight + 352, 12, titleRight + 572, 12 + kRow}, false);
    m_doNotReplace->SetVisible(desktop);
    std::int32_t right = w - 2;
    m_default->SetEnabled(m_table != nullptr);
    const bool fallback = m_table != nullptr && m_table->HasReelsNeedingRescan();
    m_fallback->SetVisible(fallback);
    if (m_table != nullptr) {
        m_default->SelectByData(std::uintptr_t(m_table->GetTimeCodeScanMode()), false);
        if (fallback) {
            while (m_fallback->GetCount() > 0) m_fallback->RemoveItem(0);
            for (const std::int32_t base : kTableBases) {
                if (base != std::int32_t(m_table->GetTimeCodeScanMode()))
                    m_fallback->AddItem(TimeBaseText(base), std::uintptr_t(base));
            }
            m_fallback->SelectByData(std::uintptr_t(m_table->GetSecondaryTimeCodeScanMode()), false);
            right = w - 152 - 8 - 200;
        }
    }
    // Where the buttons after the title reach the time-base labels, the time bases take a row of their own under
    // them and the columns move down by it: nothing is drawn over another control.
    const std::int32_t leftEnd = desktop                 ? m_doNotReplace->GetRect().right
                                 : m_timeline != nullptr ? m_rebuildAll->GetRect().right
                                                         : 0;
    CKvFont& font = WidgetText::Font();
    const std::int32_t labelWidth = font.MeasureText(DefaultLabel().GetText(), 10).width;
    std::int32_t baseLeft = right - 150 - 8 - labelWidth;
    if (fallback) baseLeft = std::min(baseLeft, w - 152 - 8 - font.MeasureText(FallbackLabel().GetText(), 10).width);
    m_headerDrop = leftEnd + 16 > baseLeft ? kRow + 4 : 0;
    const std::int32_t top = 12 + m_headerDrop;
    if (fallback) m_fallback->SetGeometry({w - 152, top, w - 2, top + kRow}, false);
    m_default->SetGeometry({right - 150, top, right, top + kRow}, false);
    UpdateColumnsScrollBar();
    UpdateScrollBar();
    if (m_table == nullptr || m_currentColumn >= std::int32_t(m_table->GetCount())) HideRowControls();
    Invalidate();
}

std::int32_t CKvReelBrowser::ListWidth() const {
    return Width() - (m_liftScroll->IsVisible() ? CKvScrollBar::kThickness : 0);
}

std::int32_t CKvReelBrowser::ListBottom() const {
    return Height() - CKvScrollBar::kThickness;
}

void CKvReelBrowser::UpdateScrollBar() {
    const std::int32_t width = ListWidth();
    const auto entries = std::int64_t(m_table != nullptr ? m_table->GetCount() : 0);
    const std::int64_t total = std::max<std::int64_t>(entries * kColumnWidth, width);
    m_scrollPosition = std::clamp<std::int32_t>(m_scrollPosition, 0, std::int32_t(total - width));
    m_scroll->SetRange(std::uint64_t(total), std::uint64_t(std::max(width, 1)));
    m_scroll->SetSteps(kColumnWidth, std::uint64_t(std::max(width, 1)));
    m_scroll->SetPosition(std::uint64_t(m_scrollPosition), false);
}

void CKvReelBrowser::UpdateColumnsScrollBar() {
    // The tallest column ends below its last used range. A page that ends above it (a low panel, or the time
    // bases on a row of their own) scrolls the columns up under the header, so that every line can be read.
    std::int32_t uses = 0;
    const std::size_t count = m_table != nullptr ? m_table->GetCount() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (const CKvReelTable::SEntry* entry = m_table->GetEntry(i))
            uses = std::max(uses, std::int32_t(entry->uses.size()));
    }
    const std::int32_t listTop = kColumnTop + m_headerDrop;
    const std::int32_t bottom = ListBottom();
    const std::int32_t beyond = kColumnTop + m_headerDrop + kColumnHeight + kRangeRow * uses - bottom;
    const bool shown = count > 0 && beyond > 0 && bottom > listTop;
    m_liftScroll->SetVisible(shown);
    if (!shown) {
        m_lift = 0;
        return;
    }
    const std::int32_t page = bottom - listTop;
    m_liftScroll->SetGeometry({Width() - CKvScrollBar::kThickness, listTop, Width(), bottom}, false);
    m_liftScroll->SetRange(std::uint64_t(page + beyond), std::uint64_t(page));
    m_liftScroll->SetSteps(kRangeRow, std::uint64_t(page));
    m_lift = std::clamp(m_lift, 0, beyond);
    m_liftScroll->SetPosition(std::uint64_t(m_lift), false);
}

void CKvReelBrowser::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar == m_liftScroll) {
        // The column under the pointer keeps its controls, placed again where its rows now stand.
        m_lift = std::int32_t(m_liftScroll->GetPosition());
        HideRowControls();
        Invalidate();
        return;
    }
    if (scrollBar != m_scroll) return;
    m_scrollPosition = std::int32_t(m_scroll->GetPosition());
    HideRowControls();
    m_currentColumn = -1;
    Invalidate();
}

std::int32_t CKvReelBrowser::ColumnAt(const CKvPoint& point) const {
    if (m_table == nullptr || point.y <= kListTop + m_headerDrop || point.y >= Height() - CKvScrollBar::kThickness ||
        point.x < 0)
        return -1;
    const std::int32_t column = (m_scrollPosition + point.x) / kColumnWidth;
    return column < std::int32_t(m_table->GetCount()) ? column : -1;
}

CKvRect CKvReelBrowser::ThumbnailRect(std::int32_t x) const {
    const std::int32_t top = kThumbnailTop + m_headerDrop + 4 - m_lift;
    return {x + 10, top, x + 240, top + kThumbnailHeight};
}

CKvThumbnail* CKvReelBrowser::ThumbnailOf(const CKvTimelineReel& reel) {
    const std::lock_guard lock(m_thumbnailMutex);
    auto found = m_thumbnails.find(reel.GetPath());
    if (found != m_thumbnails.end()) return found->second.get();
    const CKvAsset* asset = reel.GetAsset();
    if (asset == nullptr) return nullptr;
    // The thumbnail keeps a reel of its own: the asset's may be replaced by an edit while the worker reads it.
    std::unique_ptr<CKvReel> own;
    if (asset->GetReel() != nullptr) {
        own = asset->GetReel()->Split(0, UINT32_MAX);
    } else if (asset->GetKind() == EAssetKind::VideoFile) {
        own = std::make_unique<CKvReel>(asset->GetPath(), EMediaKind::Movie);
        own->AddSequence(std::make_unique<CKvReelSequence>(asset->GetPath()));
    }
    if (!own) return nullptr;
    auto thumbnail = std::make_shared<CKvThumbnail>(own.release(), true, nullptr, 0);
    thumbnail->SetWantedSize(230, kThumbnailHeight);
    return m_thumbnails.emplace(reel.GetPath(), std::move(thumbnail)).first->second.get();
}

CKvThumbnail* CKvReelBrowser::GetColumnThumbnail(std::int32_t column) {
    const CKvReelTable::SEntry* entry =
        m_table != nullptr && column >= 0 ? m_table->GetEntry(std::size_t(column)) : nullptr;
    return entry != nullptr ? ThumbnailOf(*entry->reel) : nullptr;
}

void CKvReelBrowser::SendVisibleRange() {
    if (m_table == nullptr || !IsVisible()) return;
    const std::int32_t first = m_scrollPosition / kColumnWidth;
    const std::int32_t end =
        std::min<std::int32_t>((m_scrollPosition + ListWidth() + kColumnWidth - 1) / kColumnWidth, m_table->GetCount());
    std::vector<std::shared_ptr<CKvThumbnail>> visible;
    for (std::int32_t i = first; i < end; ++i) {
        const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(i));
        if (entry == nullptr || ThumbnailOf(*entry->reel) == nullptr) continue;
        const std::lock_guard lock(m_thumbnailMutex);
        visible.push_back(m_thumbnails[entry->reel->GetPath()]);
    }
    bool changed = false;
    {
        const std::lock_guard lock(m_thumbnailMutex);
        changed = visible != m_visibleThumbnails;
        m_visibleThumbnails = std::move(visible);
    }
    const bool dirty = std::any_of(m_visibleThumbnails.begin(), m_visibleThumbnails.end(),
                                   [](const auto& thumbnail) { return thumbnail->IsDirty(); });
    if ((changed || dirty) && m_worker) (void)m_worker->Trigger();
}

void CKvReelBrowser::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    const CKvString title = m_timeline != nullptr
                                ? Tr("$$$/ReelBrowser/Labels/ReelUsed=Reels used in timeline ") + m_timeline->GetTitle()
                                : CKvString();
    if (title != m_title) Layout();
    scope.Clear(kBackground);
    if (m_table != nullptr) {
        const std::int32_t first = m_scrollPosition / kColumnWidth;
        const std::int32_t end = std::min<std::int32_t>(
            (m_scrollPosition + ListWidth() + kColumnWidth - 1) / kColumnWidth, m_table->GetCount());
        for (std::int32_t i = first; i < end; ++i)
            PaintColumn(scope, std::size_t(i), i * kColumnWidth - m_scrollPosition);
    }
    // After the columns: those scrolled up pass under the header, which ends where they begin.
    PaintHeader(scope);
    if (m_table == nullptr) return;
    SendVisibleRange();
    PlaceRowControls();
}

void CKvReelBrowser::PaintHeader(CKvPaintScope& scope) {
    const std::int32_t w = Width();
    scope.FillRect({0, 0, w, kColumnTop + m_headerDrop}, kBackground, true);
    scope.DrawHLine({0, 0}, w, kDarkLine, true);
    scope.DrawHLine({0, 1}, w, kLightLine, true);
    CKvFont& font = WidgetText::Font();
    scope.DrawText(m_title.GetText(), {8, 14}, font, 14, kWhite);
    const CKvRect base = m_default->GetRect();
    const CKvString label = DefaultLabel();
    scope.DrawText(label.GetText(), {base.left - 8 - font.MeasureText(label.GetText(), 10).width, base.top + 3}, font,
                   10, kWhite);
    if (m_fallback->IsVisible()) {
        const CKvString prefer = FallbackLabel();
        const CKvRect at = m_fallback->GetRect();
        scope.DrawText(prefer.GetText(), {at.left - 8 - font.MeasureText(prefer.GetText(), 10).width, at.top + 3}, font,
                       10, kWhite);
    }
}

void CKvReelBrowser::PaintColumn(CKvPaintScope& scope, std::size_t index, std::int32_t x) {
    const CKvReelTable::SEntry* entry = m_table->GetEntry(index);
    if (entry == nullptr) return;
    const CKvTimelineReel& reel = *entry->reel;
    const CKvAsset* asset = reel.GetAsset();
    CKvFont& font = WidgetText::Font();
    const std::int32_t bottom = ListBottom();
    const std::int32_t columnTop = kColumnTop + m_headerDrop - m_lift;
    const CKvRect column{
        x, columnTop, x + kColumnWidth,
        std::min<std::int32_t>(bottom, columnTop + kRangeRow * std::int32_t(entry->uses.size()) + kColumnHeight)};
    if (std::int32_t(index) == m_dropColumn) {
        scope.FillRect(column, kDropTarget, true);
    } else if (entry->currentUses > 0) {
        scope.FillRect(column, kCurrentColumn, true);
    }
    const CKvRect clip{x + 4, columnTop, x + kColumnWidth - 4, bottom};
    const auto text = [&](std::int32_t at, std::int32_t y, const CKvString& value, std::uint32_t colour) {
        scope.DrawTextClipped(value.GetText(), {at, y}, clip, font, 10, colour, 0, 3, nullptr);
    };
    const CKvString name = reel.GetDisplayName().IsEmpty() ? reel.GetPath() : reel.GetDisplayName();
    text(x + 8, columnTop + 8, name, kWhite);

    const CKvRect picture = ThumbnailRect(x);
    scope.FillRect(picture, kNoPicture, true);
    const std::int32_t base = asset != nullptr ? std::int32_t(asset->GetTimeBase()) : 0;
    if (CKvThumbnail* thumbnail = ThumbnailOf(reel)) {
        thumbnail->SetLabelMode(static_cast<CKvThumbnail::ELabelMode>(base == 4 ? 4 : std::min(base, 2)));
        thumbnail->SetRect(picture);
        if (const CKvRasterImage* image = thumbnail->GetDrawingCopy()) {
            const CKvRect fitted =
                CKvThumbnail::FitInto(std::int32_t(image->GetWidth()), std::int32_t(image->GetHeight()), picture);
            if (!fitted.IsEmpty()) scope.DrawImageScaled(*image, fitted, image->Bounds(), false, false);
        }
        const CKvRect bar = thumbnail->LayoutScrubBar(picture);
        if (!bar.IsEmpty() && std::int32_t(index) == m_currentColumn) {
            scope.FillRect({thumbnail->GetMarkerLeft(), bar.top, thumbnail->GetMarkerLeft() + 3, bar.bottom}, kWhite,
                           true);
            text(bar.left + 4, bar.top + 2, thumbnail->GetFrameLabel(), kWhite);
        }
        thumbnail->repaintPending = false;
    }

    const std::int32_t b = ThumbnailRect(x).bottom;
    text(x + 8, b + 8, Tr("$$$/ReelBrowser/Labels/TimeBase=Time base:"), kWhite);
    const bool follows = asset != nullptr && asset->FollowsTable();
    CKvString baseText = TimeBaseText(base);
    if (follows) baseText += " " + Tr("$$$/ReelBrowser/Labels/DefaultTimeCodeMark=(D)");
    text(x + 110, b + 8, baseText, follows ? kDefaultMark : kWhite);
    text(x + 8, b + 31, Tr("$$$/ReelBrowser/Labels/Offset=Offset:"), kWhite);
    text(x + 110, b + 31, OffsetText(asset != nullptr ? asset->GetOffset() : 0), kWhite);
    text(x + 8, b + 56, Tr("$$$/ReelBrowser/Labels/Ranges=Ranges used:"), kWhite);
    const bool stereo = m_timeline != nullptr && m_timeline->IsStereo();
    const double rate = m_engine != nullptr ? m_engine->GetBaseFrameRate() : 24.0;
    std::int32_t top = b + 76;
    for (const CKvReelTable::SUse& use : entry->uses) {
        // The rows end above the scroll bar.
        if (top + kRangeRow > bottom) break;
        const CKvRect row{x + 4, top, x + 246, top + kRangeRow};
        if (use.current) scope.FillRect(row, kCurrentRange, true);
        CKvString range = RangeText(use.firstFrame, use.lastFrame, base, rate);
        if (stereo)
            range += " " + Tr(use.eye != 0 ? "$$$/ReelBrowser/Labels/RightEyeIndicator=(R)"
                                           : "$$$/ReelBrowser/Labels/LeftEyeIndicator=(L)");
        const std::int32_t width = font.MeasureText(range.GetText(), 10).width;
        text(row.left + (row.Width() - width) / 2, top + 2, range, kWhite);
        top += kRangeRow;
    }
}

void CKvReelBrowser::HideRowControls() {
    m_rowBase->SetVisible(false);
    m_offset->SetVisible(false);
    m_refresh->SetVisible(false);
    m_sceneButton->SetVisible(false);
    m_rowControlsPlaced = false;
}

void CKvReelBrowser::FillRowTimeBases(const CKvAsset& asset) {
    while (m_rowBase->GetCount() > 0) m_rowBase->RemoveItem(0);
    m_rowBase->AddItem(TimeBaseText(3), 3);
    m_rowBase->AddItem(TimeBaseText(0), 0);
    if (asset.HasSequenceNumbers()) m_rowBase->AddItem(TimeBaseText(1), 1);
    if (asset.HasTimeCode(0)) m_rowBase->AddItem(TimeBaseText(2), 2);
    if (asset.HasTimeCode(1)) m_rowBase->AddItem(TimeBaseText(4), 4);
}

void CKvReelBrowser::PlaceRowControls() {
    if (m_rowControlsPlaced || m_currentColumn < 0 || m_table == nullptr) return;
    const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(m_currentColumn));
    if (entry == nullptr || entry->reel->GetAsset() == nullptr) return;
    const CKvAsset& asset = *entry->reel->GetAsset();
    FillRowTimeBases(asset);
    // A control that the columns' scrolling takes under the header or the scroll bar waits until it is back.
    const std::int32_t listTop = kColumnTop + m_headerDrop;
    const std::int32_t listBottom = ListBottom();
    const auto place = [&](CKvWindow& control, const CKvRect& rect) {
        control.SetGeometry(rect, false);
        control.SetVisible(rect.top >= listTop && rect.bottom <= listBottom);
    };
    const std::int32_t x = m_currentColumn * kColumnWidth - m_scrollPosition;
    const std::int32_t b = ThumbnailRect(x).bottom;
    m_rowBase->SelectByData(asset.FollowsTable() ? 3 : std::uintptr_t(asset.GetTimeBase()), false);
    place(*m_rowBase, {x + 97, b + 5, x + 242, b + 5 + kRow});
    m_offset->SetText(OffsetText(asset.GetOffset()), false);
    place(*m_offset, {x + 97, b + 28, x + 242, b + 28 + kRow});
    // A reel known only by name has no source to scan again.
    if (asset.GetKind() != EAssetKind::Placeholder && asset.GetKind() != EAssetKind::SolidColor) {
        const std::int32_t right = x + 242 - (m_sceneWindow != nullptr ? 30 : 0);
        m_refresh->SetEnabled(m_job == nullptr);
        place(*m_refresh, {right - 30, b + 52, right, b + 52 + kRow});
        if (m_sceneWindow != nullptr) place(*m_sceneButton, {right, b + 52, right + 30, b + 52 + kRow});
    }
    m_rowControlsPlaced = true;
}

void CKvReelBrowser::TrackMouse(const CKvPoint& point) {
    // A drag that left without a drop left its mark.
    if (m_dropColumn >= 0) {
        m_dropColumn = -1;
        Invalidate();
    }
    if (m_rowBase->IsOpen() || (GetQueue() != nullptr && GetQueue()->GetFocus() == m_offset)) return;
    const std::int32_t column = ColumnAt(point);
    if (column == m_currentColumn) return;
    m_currentColumn = column;
    HideRowControls();
    Invalidate();
}

void CKvReelBrowser::CancelDrag() {
    m_scrubbed = nullptr;
    m_stepScrubbing = false;
}

CKvString CKvReelBrowser::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;  // the display window's
    MapPointToLocal(local);
    const std::int32_t column = ColumnAt(local);
    if (column < 0) return CKvString();
    const CKvTimelineReel& reel = *m_table->GetEntry(std::size_t(column))->reel;
    CKvString tip = reel.GetPath();
    if (!reel.GetReelId().IsEmpty())
        tip += Tr("$$$/ReelBrowser/Tooltips/OriginalID=\nOriginal ID: ") + reel.GetReelId();
    if (!reel.GetReelName().IsEmpty())
        tip += Tr("$$$/ReelBrowser/Tooltips/OriginalName=\nOriginal name: ") + reel.GetReelName();
    return tip;
}

void CKvReelBrowser::SetDesktopItems(KvDesktopItems items) {
    m_desktopItems = std::move(items);
    Layout();
}

bool CKvReelBrowser::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (message.IsNamed(CThumbnailWorker::kMessage)) {
            Invalidate();
            return true;
        }
        if (message.IsNamed(kTableMessage)) {
            Layout();
            return true;
        }
        if (message.IsNamed(CJobWorker::kMessage)) {
            if (m_job != nullptr) FinishJob();
            return true;
        }
        return false;
    }
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        // The event's position is the display window's.
        CKvPoint point{mouse.x, mouse.y};
        MapPointToLocal(point);
        switch (mouse.kind) {
            case EMouseKind::Move:
                if (m_scrubbed != nullptr) {
                    if (m_stepScrubbing) {
                        // A move that is not to the right steps back.
                        if (point.x > m_lastPointer.x)
                            m_scrubbed->NextFrame();
                        else
                            m_scrubbed->PreviousFrame();
                        m_lastPointer = point;
                    } else {
                        m_scrubbed->ScrubTo(point.x);
                    }
                    SendVisibleRange();
                    Invalidate();
                } else {
                    TrackMouse(point);
                }
                return true;
            case EMouseKind::Leave:
                // Onto one of the column's own controls the pointer stays over the column.
                if (m_scrubbed == nullptr)
                    TrackMouse(point.x >= 0 && point.y >= 0 && point.x < Width() && point.y < Height()
                                   ? point
                                   : CKvPoint{-1, -1});
                return true;
            case EMouseKind::LeftPress:
            case EMouseKind::RightPress: {
                // The left button scrubs to the pointer, the right one steps a frame a move.
                const std::int32_t column = m_scrubbed == nullptr ? ColumnAt(point) : -1;
                if (column < 0) return true;
                CKvThumbnail* thumbnail = ThumbnailOf(*m_table->GetEntry(std::size_t(column))->reel);
                if (thumbnail != nullptr && RectContains(thumbnail->GetScrubBar(), point)) {
                    m_scrubbed = thumbnail;
                    m_stepScrubbing = mouse.kind == EMouseKind::RightPress;
                    m_lastPointer = point;
                    if (!m_stepScrubbing) m_scrubbed->ScrubTo(point.x);
                    SetCapture(false);
                    SendVisibleRange();
                    Invalidate();
                }
                return true;
            }
            case EMouseKind::LeftRelease:
            case EMouseKind::RightRelease:
                // Also when the scrubbed thumbnail went meanwhile (another timeline, a job's new reels).
                if (GetQueue() != nullptr && GetQueue()->GetCapture() == this) ReleaseCapture();
                m_scrubbed = nullptr;
                m_stepScrubbing = false;
                TrackMouse(point);
                return true;
            case EMouseKind::Wheel:
                m_scrollPosition = mouse.wheelDelta > 0 ? m_scrollPosition + kColumnWidth
                                                        : std::max(0, m_scrollPosition - kColumnWidth);
                HideRowControls();
                m_currentColumn = -1;
                UpdateScrollBar();
                Invalidate();
                return true;
            default:
                break;
        }
        return CKvWindow::OnEvent(event);
    }
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.kind != EButtonEventKind::Click) return true;
        if (button.source == m_rebuildAll) (void)StartRebuild(-1);
        if (button.source == m_refresh) (void)StartRebuild(m_currentColumn);
        if (button.source == m_fromDesktop) (void)StartLoadFromDesktop();
        if (button.source == m_sceneButton && m_sceneWindow != nullptr && m_table != nullptr && m_currentColumn >= 0) {
            if (const CKvReelTable::SEntry* entry = m_table->GetEntry(std::size_t(m_currentColumn)))
                m_sceneWindow->SetReel(entry->reel.Get());
        }
        return true;
    }
    if (event.GetType() == EEventType::DropDown) {
        const auto& drop = static_cast<const CKvDropDownEvent&>(event);
        if (drop.kind == EDropDownEventKind::ListClosed && drop.source == m_rowBase && HasUIHost()) {
            // The pointer may have left the column over the open list: the row follows it again.
            CKvPoint pointer = GetUIHost().GetPointerPosition();
            MapPointToLocal(pointer);
            TrackMouse(pointer);
            return true;
        }
        if (drop.kind != EDropDownEventKind::SelectionChanged) return true;
        if (drop.source == m_default) {
            SetDefaultTimeBase(std::int32_t(drop.data));
        } else if (drop.source == m_fallback) {
            SetFallbackTimeBase(std::int32_t(drop.data));
        } else if (drop.source == m_rowBase) {
            SetReelTimeBase(m_currentColumn, std::int32_t(drop.data));
        }
        return true;
    }
    if (const auto* value = dynamic_cast<const CKvValueChangedEvent*>(&event)) {
        if (value->source == m_offset && value->committed && !value->escaped) OnOffsetConfirmed();
        return true;
    }
    return CKvWindow::OnEvent(event);
}
