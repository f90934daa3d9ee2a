#include "panels/timeline/ThumbnailStrip.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/RenderQuality.h"
#include "imaging/ScaleSpec.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "panels/timeline/TrackView.h"
#include "raster/RasterImage.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "timeline/clips/ShotClip.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/paint/PaintScope.h"

namespace {

constexpr std::uint32_t kPendingOuter = 0xff282828u;
constexpr std::uint32_t kPendingInner = 0xff202020u;
constexpr std::uint32_t kBlack = 0xff000000u;

/// The quality suffix of a small picture: a quarter's resolution, fitted into `width` x `height`.
CKvString QualitySuffix(std::int32_t width, std::int32_t height) {
    const CKvString size = CKvString("fit W") + CKvString::FromInt(width) + " H" + CKvString::FromInt(height);
    return CKvString("::{") + CKvRenderQuality(1, EDepthKind::Default, size, false).ToText() + "}";
}

bool EndsWithNoCase(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

}  // namespace

/// Loads the requests one by one through the frame cache. It sees the strip's guarded lists and the cache only.
class CKvThumbnailStrip::CWorker final : public CKvThread {
public:
    CWorker(CKvThumbnailStrip& strip, IKvFrameCache& cache, CKvEventQueue* queue, CKvTimelineView& view)
        : CKvThread("TLETimeLine"), m_strip(strip), m_cache(cache), m_queue(queue), m_view(view) {}
    ~CWorker() override {
        RequestStop();
        (void)Wait();
    }

    void Run() override {
        while (!IsStopRequested()) {
            Request request;
            {
                CKvMutexLock lock(&m_strip.m_mutex);
                if (m_strip.m_requests.empty()) return;
                request = std::move(m_strip.m_requests.front());
                m_strip.m_requests.pop_front();
            }
            Load(request);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    void Load(const Request& request) {
        bool noPicture = false;
        CKvString error;
        const auto position = static_cast<std::int32_t>(request.frame);
        CKvFrameCacheEntry* entry = m_cache.Lock(request.key, position, noPicture, error, nullptr);
        while (entry == nullptr && !noPicture && error.IsEmpty() && !IsStopRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            entry = m_cache.Lock(request.key, position, noPicture, error, nullptr);
        }
        if (entry == nullptr) return;
        const CKvFrameBuffer* frame = entry->GetFrame();
        std::unique_ptr<CKvRasterImage> picture;
        if (frame != nullptr && !frame->Attributes().isErrorFrame && frame->GetWidth() <= std::uint32_t(kSlotWidth) &&
            frame->GetHeight() <= std::uint32_t(kSlotHeight) && frame->GetWidth() > 0 && frame->GetHeight() > 0) {
            picture = CKvRasterImage::Create(frame->GetWidth(), frame->GetHeight(), 3, true);
            if (picture) Copy(*frame, *picture);
        }
        (void)m_cache.Unlock(request.key);
        if (!picture) return;
        m_strip.Deliver(request, std::move(picture));
        if (m_queue != nullptr) m_queue->PostEvent(std::make_unique<CKvMessageEvent>(&m_view, nullptr, "Thumbnail"));
    }

    static void Copy(const CKvFrameBuffer& frame, CKvRasterImage& picture) {
        std::uint8_t* const* rows = picture.GetWritableRows();
        for (std::uint32_t y = 0; y < frame.GetHeight(); ++y) {
            std::uint8_t* out = rows[y];
            for (std::uint32_t x = 0; x < frame.GetWidth(); ++x, out += 3) {
                std::uint8_t r = 0, g = 0, b = 0, a = 0;
                frame.GetPixelRgba8(x, y, r, g, b, a);
                out[0] = r;
                out[1] = g;
                out[2] = b;
            }
        }
    }

    CKvThumbnailStrip& m_strip;
    IKvFrameCache& m_cache;
    CKvEventQueue* m_queue;
    CKvTimelineView& m_view;  // only its address, for the repaint it posts
};

// The repaints the worker posts are addressed to the view, whose going drops those still queued; the worker is
// stopped before that (see Clear and Release), so none is posted after.
CKvThumbnailStrip::CKvThumbnailStrip(CKvTimelineView& view) : m_view(view) {}

CKvThumbnailStrip::~CKvThumbnailStrip() {
    Clear();
}

void CKvThumbnailStrip::RequestStop() {
    if (m_worker) m_worker->RequestStop();
}

void CKvThumbnailStrip::Clear() {
    m_worker.reset();
    CKvMutexLock lock(&m_mutex);
    m_requests.clear();
    m_drawn.clear();
    m_entries.clear();
}

void CKvThumbnailStrip::DropRequests() {
    CKvMutexLock lock(&m_mutex);
    for (const Request& request : m_requests) {
        const auto it = m_entries.find(request.frame);
        if (it != m_entries.end() && !it->second.picture && !it->second.inDrawn) m_entries.erase(it);
    }
    m_requests.clear();
}

std::size_t CKvThumbnailStrip::GetPictureCount() {
    CKvMutexLock lock(&m_mutex);
    return std::size_t(
        std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.second.picture != nullptr; }));
}

std::size_t CKvThumbnailStrip::GetRequestCount() {
    CKvMutexLock lock(&m_mutex);
    return m_requests.size();
}

CKvString KvSourceFrameKey(CKvShotClip& shot, std::int32_t frame, std::int32_t width, std::int32_t height) {
    CKvString term;
    shot.BuildCompositionString(term, frame, CKvString(), CKvShotClip::EMode::SourceOnly, false, nullptr);
    std::string key = term.GetText();
    const std::size_t bar = key.find('|');
    if (bar != std::string::npos && bar != 0) key.resize(bar);
    if (key.empty() || key == "?") return CKvString();
    if (key.find("::AnyCS") != std::string::npos) {
        for (std::size_t at = key.find("::AnyCS"); at != std::string::npos; at = key.find("::AnyCS", at + 9))
            key.replace(at, 7, "::RGBOnly");
    } else if (!EndsWithNoCase(key, "::RGBOnly")) {
        key += "::RGBOnly";
    }
    CKvString result(key.c_str());
    if (width > 0 && height > 0) result += QualitySuffix(width, height);
    return result;
}

CKvString CKvThumbnailStrip::BuildKey(std::int32_t frame) const {
    for (const auto& track : m_view.GetTrackViews()) {
        if (track->GetViewKind() != EKvTrackViewKind::Shots) continue;
        CKvClipView* clipView = track->GetClipViewAt(frame);
        if (clipView == nullptr) continue;
        auto* shot = dynamic_cast<CKvShotClip*>(clipView->GetClip());
        if (shot == nullptr) continue;
        CKvString key = KvSourceFrameKey(*shot, frame, kSlotWidth, kSlotHeight);
        if (!key.IsEmpty()) return key;
    }
    return CKvString();
}

void CKvThumbnailStrip::Touch(std::int64_t frame, Entry& entry) {
    if (entry.inDrawn) m_drawn.erase(entry.drawn);
    m_drawn.push_back(frame);
    entry.drawn = std::prev(m_drawn.end());
    entry.inDrawn = true;
    while (m_drawn.size() > kKeptPictures) {
        const std::int64_t oldest = m_drawn.front();
        m_drawn.pop_front();
        m_entries.erase(oldest);
    }
}

void CKvThumbnailStrip::Deliver(const Request& request, std::unique_ptr<CKvRasterImage> picture) {
    CKvMutexLock lock(&m_mutex);
    const auto it = m_entries.find(request.frame);
    if (it != m_entries.end() && it->second.key == request.key) it->second.picture = std::move(picture);
}

bool CKvThumbnailStrip::ForgetChanged() {
    CKvMutexLock lock(&m_mutex);
    bool forgot = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (BuildKey(std::int32_t(it->first)) == it->second.key) {
            ++it;
            continue;
        }
        if (it->second.inDrawn) m_drawn.erase(it->second.drawn);
        it = m_entries.erase(it);
        forgot = true;
    }
    std::erase_if(m_requests, [this](const Request& request) { return !m_entries.contains(request.frame); });
    return forgot;
}

std::vector<CKvThumbnailStrip::SKeptSlot> CKvThumbnailStrip::Release() {
    // The worker goes first: nothing it loads can land in a slot once handed over.
    m_worker.reset();
    CKvMutexLock lock(&m_mutex);
    std::vector<SKeptSlot> slots;
    for (const std::int64_t frame : m_drawn) {
        const auto it = m_entries.find(frame);
        if (it != m_entries.end() && it->second.picture)
            slots.push_back(SKeptSlot{frame, it->second.key, std::move(it->second.picture)});
    }
    // Loaded since the last paint, or showing nothing.
    for (auto& [frame, entry] : m_entries) {
        if (entry.picture || entry.key.IsEmpty())
            slots.push_back(SKeptSlot{frame, entry.key, std::move(entry.picture)});
    }
    m_requests.clear();
    m_drawn.clear();
    m_entries.clear();
    return slots;
}

void CKvThumbnailStrip::Adopt(std::vector<SKeptSlot> slots) {
    {
        CKvMutexLock lock(&m_mutex);
        for (SKeptSlot& slot : slots) {
            Entry entry;
            entry.requested = !slot.key.IsEmpty();
            entry.key = std::move(slot.key);
            entry.picture = std::move(slot.picture);
            const auto [it, made] = m_entries.try_emplace(slot.frame, std::move(entry));
            if (made && it->second.picture) Touch(slot.frame, it->second);
        }
    }
    (void)ForgetChanged();
}

std::vector<std::pair<std::int64_t, CKvString>> CKvThumbnailStrip::GetKeys() {
    CKvMutexLock lock(&m_mutex);
    std::vector<std::pair<std::int64_t, CKvString>> keys;
    for (const auto& [frame, entry] : m_entries) keys.emplace_back(frame, entry.key);
    return keys;
}

void CKvThumbnailStrip::StartWorker() {
    CKvPlaybackEngine* engine = m_view.GetEditor().GetPlaybackEngine();
    if (engine == nullptr) return;
    if (m_worker && m_worker->IsRunning()) return;
    m_worker = std::make_unique<CWorker>(*this, engine->GetFrameCache(), m_view.GetQueue(), m_view);
    (void)m_worker->Start();
}

void CKvThumbnailStrip::Paint(CKvPaintScope& scope, const CKvRect& viewRect) {
    const CKvTimelineEditor& editor = m_view.GetEditor();
    const CKvTimeline& timeline = m_view.GetTimeline();
    const std::int32_t top = viewRect.bottom - 39;
    const std::int32_t bottom = viewRect.bottom - 3;
    const std::int32_t first = timeline.GetPictureStart();
    const std::int32_t end = timeline.GetPictureEnd();
    if (end <= first) return;
    const std::int32_t left = viewRect.left + std::max(CKvTimelineEditor::kAxisLeft, editor.FrameToX(first)) + 1;
    const std::int32_t right = viewRect.left + std::min(viewRect.Width() - 1, editor.FrameToX(end) + 1) + 1;
    if (right <= left) return;
    const std::int32_t span = std::max(1, editor.PixelsToFrames(kSlotWidth));
    const std::int64_t tolerance = span / 2 + 1;
    // The grid is anchored at the timeline's first frame; start at the first slot that reaches the strip.
    std::int64_t slot = viewRect.left + editor.FrameToX(first);
    if (slot + kSlotWidth <= left) slot += (left - slot) / kSlotWidth * kSlotWidth;
    bool wantWorker = false;
    CKvMutexLock lock(&m_mutex);
    for (; slot < right; slot += kSlotWidth) {
        const CKvRect box{std::int32_t(slot), top, std::int32_t(slot + kSlotWidth), bottom};
        const CKvRect clipped{std::max(box.left, left), top, std::min(box.right, right), bottom};
        if (clipped.right <= clipped.left) continue;
        std::int64_t frame = editor.XToFrame(std::int32_t(slot - viewRect.left + 26));
        frame = std::clamp<std::int64_t>(frame, first, std::int64_t(end) - 1);
        // The nearest kept entry within half a slot's frames; a map finds it in one step.
        auto near = m_entries.lower_bound(frame);
        if (near == m_entries.end() ||
            (near != m_entries.begin() && frame - std::prev(near)->first < near->first - frame))
            near = near == m_entries.begin() ? near : std::prev(near);
        Entry* entry = nullptr;
        if (near != m_entries.end() && std::llabs(near->first - frame) <= tolerance) entry = &near->second;
        // A slot made at another zoom for a frame with nothing to show does not stand in for a frame that shows
        // a picture: at a cut it would leave the shot's first or last slot dark for good.
        if (entry != nullptr && entry->key.IsEmpty() && near->first != frame &&
            !BuildKey(std::int32_t(frame)).IsEmpty())
            entry = nullptr;
        if (entry != nullptr && entry->picture) {
            const CKvRasterImage& picture = *entry->picture;
            const auto w = std::int32_t(picture.GetWidth());
            const auto h = std::int32_t(picture.GetHeight());
            if (w < kSlotWidth || h < kSlotHeight) scope.FillRect(clipped, kBlack, false);
            const CKvPoint at{box.left + (kSlotWidth - w) / 2, top + (kSlotHeight - h) / 2};
            const CKvRect source{std::max(0, clipped.left - at.x), 0, std::min(w, clipped.right - at.x), h};
            if (source.right > source.left)
                scope.DrawImage(picture, source, CKvPoint{at.x + source.left, at.y}, 256, false);
            Touch(near->first, *entry);
            continue;
        }
        if (entry == nullptr) {
            Entry fresh;
            fresh.key = BuildKey(std::int32_t(frame));
            if (!fresh.key.IsEmpty()) {
                m_requests.push_back(Request{frame, fresh.key});
                fresh.requested = true;
            }
            m_entries.emplace(frame, std::move(fresh));
        }
        scope.FillRect(clipped, kPendingOuter, false);
        scope.FillRect(CKvRect{clipped.left + 2, top + 2, clipped.right - 2, bottom - 2}, kPendingInner, false);
    }
    wantWorker = !m_requests.empty();
    lock.Unlock();
    if (wantWorker) StartWorker();
}
