#include "panels/render/TimelineSelector.h"

#include <algorithm>
#include <atomic>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "core/Dictionary.h"
#include "core/Thread.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ScaleSpec.h"
#include "output/OutputRenderer.h"
#include "playback/PlaybackEngine.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr const char* kThumbnailReady = "TimelineThumbnail";
constexpr std::int32_t kScrollBarWidth = 15;
constexpr std::int32_t kRowLeft = 20;  // right of the scroll bar
constexpr float kTextSize = 10.0f;

constexpr std::uint32_t kBackground = 0xFF242424u;
constexpr std::uint32_t kBevelLight = 0xFF323232u;
constexpr std::uint32_t kBevelDark = 0xFF191919u;
constexpr std::uint32_t kSelectedFill = 0xFF2D2D2Du;
constexpr std::uint32_t kSelectedLight = 0xFF373737u;
constexpr std::uint32_t kWaitFill = 0xFF373737u;
constexpr std::uint32_t kWaitText = 0xFF646464u;
constexpr std::uint32_t kNameText = 0xFFC8C8C8u;

// The first playhead of the composition on the timeline: its frame is the one the row shows.
CKvPlayhead* FirstPlayheadOf(const CKvComposition& composition, const CKvTimeline* timeline) {
    for (std::int32_t i = 0; i < composition.GetPlayheadCount(); ++i)
        if (CKvPlayhead* playhead = composition.GetPlayhead(i); playhead && playhead->GetTimeline() == timeline)
            return playhead;
    return nullptr;
}

// The picture fitted into the thumbnail's rect, its aspect kept, each pixel the one under its centre; no alpha.
std::unique_ptr<CKvRasterImage> ToThumbnail(const CKvImageBuffer& picture) {
    const std::uint32_t inWidth = picture.GetWidth(), inHeight = picture.GetHeight();
    if (inWidth == 0 || inHeight == 0) return nullptr;
    CKvScaleSpec fit;
    fit.SetWidth(CKvTimelineSelector::kThumbWidth, false);
    fit.SetHeight(CKvTimelineSelector::kThumbHeight, false);
    fit.SetFit(true);
    std::uint32_t width = 0, height = 0;
    fit.Apply(inWidth, inHeight, width, height);
    width = std::clamp<std::uint32_t>(width, 1, CKvTimelineSelector::kThumbWidth);
    height = std::clamp<std::uint32_t>(height, 1, CKvTimelineSelector::kThumbHeight);
    auto raster = CKvRasterImage::Create(width, height, 3, true);
    if (!raster) return nullptr;
    std::uint8_t* const* rows = raster->GetWritableRows();
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto line = static_cast<std::uint32_t>((std::uint64_t{y} * 2 + 1) * inHeight / (2 * height));
        std::uint8_t* out = rows[y];
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            const auto column = static_cast<std::uint32_t>((std::uint64_t{x} * 2 + 1) * inWidth / (2 * width));
            std::uint8_t alpha = 0;
            picture.GetPixelRgba8(column, line, out[0], out[1], out[2], alpha);
        }
    }
    return raster;
}

}  // namespace

/// Renders the waiting snapshots one by one through a software engine of its own. It sees only the selector's
/// guarded lists, and posts one message per picture to the main thread.
class CKvTimelineSelector::CWorker final : public CKvThread {
public:
    CWorker(CKvTimelineSelector& selector, CKvEventQueue* queue)
        : CKvThread("RenderNodeDialog TimeLineSelector"), m_selector(selector), m_queue(queue) {}
    ~CWorker() override {
        m_quit = true;
        {
            std::lock_guard lock(m_selector.m_mutex);
            m_selector.m_quit = true;
        }
        m_selector.m_wake.notify_all();
        RequestStop();
        (void)Wait();
    }

    // Kept: it sleeps while no picture is asked for.
    void Run() override {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_selector.m_mutex);
                m_selector.m_wake.wait(lock, [&] { return m_selector.m_quit || !m_selector.m_jobs.empty(); });
                if (m_selector.m_quit) return;
                job = std::move(m_selector.m_jobs.front());
                m_selector.m_jobs.erase(m_selector.m_jobs.begin());
            }
            job.picture = Render(job);
            {
                std::lock_guard lock(m_selector.m_mutex);
                if (job.generation != m_selector.m_wanted) continue;  // the rows were rebuilt meanwhile
                m_selector.m_done.push_back(std::move(job));
            }
            if (m_queue) m_queue->PostEvent(std::make_unique<CKvMessageEvent>(&m_selector, nullptr, kThumbnailReady));
        }
    }

private:
    std::unique_ptr<CKvRasterImage> Render(const Job& job) {
        CKvRendererOptions options;
        options.floatPrecision = false;
        options.qualityLevel = 2;  // pictures load at a quarter of their size: 480 x 270 of 1080p
        options.draft = true;
        CKvOutputRenderer renderer(options);
        CKvString error;
        if (!renderer.Load(job.composition, error)) return nullptr;
        const CKvRenderedFrame frame = renderer.Render(job.frame, error, [this] { return m_quit.load(); });
        return frame.picture ? ToThumbnail(*frame.picture) : nullptr;
    }

    CKvTimelineSelector& m_selector;
    CKvEventQueue* m_queue;

public:
    std::atomic<bool> m_quit{false};  // asked while a picture loads
};

CKvTimelineSelector::CKvTimelineSelector(CKvWindowContainer* parent, const CKvRect& rect, CKvPlaybackEngine* engine,
                                         std::function<void()> changed)
    : CKvWindow(parent, rect, {.visible = true}, CKvString()), m_changed(std::move(changed)), m_engine(engine) {
    SetBackground(kBackground);
    m_scrollBar =
        std::make_unique<CKvScrollBar>(&GetChildren(), CKvRect{0, kTop, kScrollBarWidth, Height()}, true, this);
    m_scrollBar->SetVisible(false);
}

CKvTimelineSelector::~CKvTimelineSelector() {
    m_worker.reset();
    m_scrollBar.reset();
}

void CKvTimelineSelector::Refresh() {
    std::vector<Job> jobs;
    m_items.clear();
    ++m_generation;
    m_waiting = 0;
    if (CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr) {
        const CKvPlayhead* current = composition->GetCurrentPlayhead();
        for (std::int32_t i = 0; i < composition->GetTimelineCount(); ++i) {
            const CKvTimeline* timeline = composition->GetTimeline(i);
            if (timeline == nullptr) continue;
            if (current && current->GetTimeline() == timeline) m_selected = GetCount();
            m_items.push_back({timeline->GetTitle(), nullptr});
            std::int32_t frame = timeline->GetPictureStart();
            if (const CKvPlayhead* playhead = FirstPlayheadOf(*composition, timeline)) {
                const std::int32_t at = playhead->GetPosition();
                if (at > frame && at < timeline->GetPictureEnd()) frame = at;
            }
            Job job{m_generation, GetCount() - 1, CKvString(), frame, nullptr};
            composition->Save(job.composition, i);
            jobs.push_back(std::move(job));
            ++m_waiting;
        }
    }
    if (m_waiting > 0 && !m_worker) {
        m_worker = std::make_unique<CWorker>(*this, GetQueue());
        (void)m_worker->Start();
    }
    {
        std::lock_guard lock(m_mutex);
        m_wanted = m_generation;
        m_jobs = std::move(jobs);
        m_done.clear();
    }
    m_wake.notify_all();
    UpdateScrollRange();
    Invalidate();
    if (m_changed) m_changed();
}

void CKvTimelineSelector::TakeResults() {
    std::vector<Job> done;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_done);
    }
    for (Job& job : done) {
        if (job.generation != m_generation || job.index >= GetCount()) continue;
        --m_waiting;
        m_items[std::size_t(job.index)].thumbnail = std::move(job.picture);
    }
    Invalidate();
}

void CKvTimelineSelector::SelectCurrent() {
    CKvComposition* composition = m_engine ? m_engine->GetComposition() : nullptr;
    if (composition == nullptr || composition->GetTimelineCount() != GetCount()) return;
    const CKvPlayhead* current = composition->GetCurrentPlayhead();
    if (current == nullptr || current->GetTimeline() == nullptr) return;
    const std::int32_t index = composition->IndexOfTimeline(current->GetTimeline());
    if (index >= 0) Select(index);
}

void CKvTimelineSelector::Select(std::int32_t index) {
    if (index == m_selected) return;
    m_selected = index;
    Invalidate();
    if (m_changed) m_changed();
}

std::int32_t CKvTimelineSelector::PageRows() const {
    return std::max(1, (Height() - 80) / kRowHeight);
}

bool CKvTimelineSelector::IsScrollBarShown() const {
    return GetCount() * kRowHeight > Height() - 80;
}

std::int32_t CKvTimelineSelector::FirstShownRow() const {
    return IsScrollBarShown() ? static_cast<std::int32_t>(m_scrollBar->GetPosition()) : 0;
}

void CKvTimelineSelector::UpdateScrollRange() {
    const bool shown = IsScrollBarShown();
    m_scrollBar->SetVisible(shown);
    if (!shown) return;
    m_scrollBar->SetRange(static_cast<std::uint64_t>(GetCount()), static_cast<std::uint64_t>(PageRows()));
    m_scrollBar->SetSteps(1, static_cast<std::uint64_t>(PageRows()));
}

CKvRect CKvTimelineSelector::GetRowRect(std::int32_t index) const {
    // Rows stack from the first one shown; the selected row is 20 higher and its two neighbours 10 higher.
    const std::int32_t left = kRowLeft;
    std::int32_t top = kTop;
    for (std::int32_t row = FirstShownRow(); row < GetCount(); ++row) {
        std::int32_t height = kRowHeight;
        if (row == m_selected)
            height += 20;
        else if (row == m_selected - 1 || row == m_selected + 1)
            height += 10;
        if (row == index) return {left, top, Width(), top + height};
        top += height;
    }
    return {};
}

std::int32_t CKvTimelineSelector::RowAt(const CKvPoint& point) const {
    const std::int32_t last = std::min(GetCount(), FirstShownRow() + PageRows() + 1);
    for (std::int32_t row = FirstShownRow(); row < last; ++row) {
        const CKvRect rect = GetRowRect(row);
        if (point.y >= rect.top && point.y < rect.bottom && point.x >= 0 && point.x < Width()) return row;
    }
    return -1;
}

bool CKvTimelineSelector::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Message) {
        const auto& message = static_cast<const CKvMessageEvent&>(event);
        if (message.target != this || !message.IsNamed(kThumbnailReady)) return false;
        TakeResults();
        return true;
    }
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        if (mouse.Is(EMouseKind::LeftPress)) {
            CKvPoint point{mouse.x, mouse.y};
            MapPointToLocal(point);
            if (const std::int32_t row = RowAt(point); row >= 0) Select(row);
        }
    }
    return CKvWindow::OnEvent(event);
}

void CKvTimelineSelector::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar == m_scrollBar.get()) Invalidate();
}

void CKvTimelineSelector::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    CKvWindow::OnGeometryChanged(oldRect, newRect);
    if (oldRect.Height() == newRect.Height() || !m_scrollBar) return;
    m_scrollBar->SetGeometry({0, kTop, kScrollBarWidth, newRect.Height() - kTop}, true);
    UpdateScrollRange();
}

void CKvTimelineSelector::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    scope.Clear(kBackground);
    scope.DrawHLine({0, 0}, Width(), kBevelLight, false);
    scope.DrawVLine({0, 0}, Height(), kBevelLight, false);
    scope.DrawHLine({0, Height() - 1}, Width(), kBevelDark, false);
    scope.DrawVLine({Width() - 1, 0}, Height(), kBevelDark, false);
    CKvFont& font = WidgetText::Font();
    const CKvString wait =
        CKvDictionary::Instance().Translate(CKvString("$$$/RenderDialog/Labels/PleaseWait=Please wait..."));
    const std::int32_t last = std::min(GetCount(), FirstShownRow() + PageRows() + 1);
    for (std::int32_t row = FirstShownRow(); row < last; ++row) {
        const CKvRect rect = GetRowRect(row);
        if (rect.top >= Height()) break;
        std::int32_t thumbLeft = rect.left + 10, thumbTop = rect.top + 10;
        if (row == m_selected) {
            scope.FillRect(rect, kSelectedFill, false);
            // Outlined all round: light above and to the left, dark below and to the right.
            scope.DrawHLine({rect.left, rect.top}, rect.Width(), kSelectedLight, false);
            scope.DrawVLine({rect.left, rect.top}, rect.Height(), kSelectedLight, false);
            scope.DrawHLine({rect.left, rect.bottom - 1}, rect.Width(), kBevelDark, false);
            scope.DrawVLine({rect.right - 1, rect.top}, rect.Height(), kBevelDark, false);
            thumbLeft = rect.left + 20;
            thumbTop = rect.top + 20;
        } else if (row == m_selected + 1) {
            thumbTop = rect.top + 20;
        }
        const CKvRect thumb{thumbLeft, thumbTop, thumbLeft + kThumbWidth, thumbTop + kThumbHeight};
        const Item& item = m_items[std::size_t(row)];
        if (!item.thumbnail) {
            scope.FillRect(thumb, kWaitFill, false);
            scope.DrawTextClipped(wait.GetText(), {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2},
                                  thumb, font, kTextSize, kWaitText, 2, 2, nullptr);
        } else {
            const auto width = static_cast<std::int32_t>(item.thumbnail->GetWidth());
            const auto height = static_cast<std::int32_t>(item.thumbnail->GetHeight());
            scope.DrawImageAt(*item.thumbnail,
                              {thumb.left + (kThumbWidth - width) / 2, thumb.top + (kThumbHeight - height) / 2}, 256,
                              false);
        }
        const CKvString name = font.ElideText(item.name.GetText(), kTextSize, kThumbWidth, false, true);
        scope.DrawTextClipped(name.GetText(), {(thumb.left + thumb.right) / 2, thumb.bottom + 8},
                              {rect.left, thumb.bottom, rect.right, rect.bottom}, font, kTextSize, kNameText, 2, 3,
                              nullptr);
    }
}
