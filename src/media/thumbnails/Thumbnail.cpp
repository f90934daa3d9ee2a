#include "media/thumbnails/Thumbnail.h"

#include <algorithm>
#include <cmath>

#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "imaging/ImageResampler.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/IFrameCache.h"
#include "media/movies/VideoFrameLoaderFactory.h"
#include "media/reels/Reel.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"

namespace {

constexpr std::int32_t kMinimumPictureSide = 10;
// Between two looks at the stop flag while a frame is on its way.
constexpr std::chrono::milliseconds kStopPoll{20};

bool IsMovieKind(EMediaKind kind) {
    return kind == EMediaKind::Movie || kind == EMediaKind::FhgFrame;
}

bool HasPictures(EMediaKind kind) {
    return kind == EMediaKind::Movie || kind == EMediaKind::FhgFrame || kind == EMediaKind::Still ||
           kind == EMediaKind::NumberedStill;
}

}  // namespace

CKvThumbnail::SSettings CKvThumbnail::SSettings::FromUserSettings() {
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    SSettings s;
    s.showThumbnails = settings.GetOrInitBool("Desktop.ShowThumbnails", true);
    s.showSequenceThumbnails = settings.GetOrInitBool("Desktop.ShowSequenceThumbnails", true);
    s.showVideoThumbnails = settings.GetOrInitBool("Desktop.ShowVideoThumbnails", true);
    s.showKhssThumbnails = settings.GetOrInitBool("Desktop.ShowKHSSThumbnails", true);
    return s;
}

CKvThumbnail::CKvThumbnail(CKvReel* reel, bool ownsReel, const SSettings* settings, std::uint32_t movieFrameCount)
    : m_reel(reel), m_ownsReel(ownsReel) {
    if (!m_reel) return;
    const EMediaKind kind = m_reel->GetKind();
    m_enabled = settings == nullptr || settings->showThumbnails;
    if (kind == EMediaKind::Movie) {
        if (settings && m_enabled) {
            const bool khss = GetFileExtension(m_reel->GetPath()).EqualsNoCase(".khss");
            m_enabled = khss ? settings->showKhssThumbnails : settings->showVideoThumbnails;
        }
        if (!m_enabled) {
            m_frameCount = 1;
        } else if (movieFrameCount > 0) {
            m_frameCount = movieFrameCount;
        }
    } else {
        m_enabled = m_enabled && HasPictures(kind);
        if (settings && m_enabled) m_enabled = settings->showSequenceThumbnails;
        m_frameCount = static_cast<std::int64_t>(FileCount()) * (kind == EMediaKind::FhgFrame ? 2 : 1);
    }
}

CKvThumbnail::CKvThumbnail(const CKvString& text, std::uint32_t background) : m_text(text), m_background(background) {}

CKvThumbnail::CKvThumbnail(const CKvThumbnail& other, CKvReel* reel)
    : m_text(other.m_text),
      m_background(other.m_background),
      m_enabled(other.m_enabled),
      m_labelMode(other.m_labelMode),
      m_flip(other.m_flip),
      m_flop(other.m_flop),
      m_scrubBar(other.m_scrubBar) {
    m_dirty = other.IsDirty();
    m_currentFrame = other.GetCurrentFrame();
    m_frameCount = other.m_frameCount.load();
    if (reel) {
        m_reel = reel;
    } else if (other.m_reel) {
        m_reel = other.m_reel->Split(0, ~std::uint32_t{0}).release();
        m_ownsReel = true;
    }
    std::lock_guard lock(other.m_mutex);
    m_guarded.rect = other.m_guarded.rect;
    m_guarded.wantedWidth = other.m_guarded.wantedWidth;
    m_guarded.wantedHeight = other.m_guarded.wantedHeight;
    m_guarded.sourceWidth = other.m_guarded.sourceWidth;
    m_guarded.sourceHeight = other.m_guarded.sourceHeight;
    m_guarded.changeCount = other.m_guarded.changeCount;
    if (other.m_guarded.picture) {
        auto copy = other.m_guarded.picture->Clone();
        m_guarded.picture.reset(static_cast<CKvRasterImage*>(copy.release()));
    }
}

CKvThumbnail::~CKvThumbnail() {
    if (m_ownsReel) delete m_reel;
}

std::uint32_t CKvThumbnail::FileCount() const {
    return m_reel ? m_reel->GetSequenceCount() : 0;
}

std::uint32_t CKvThumbnail::GetFrameCount() const {
    const std::int64_t count = m_frameCount.load(std::memory_order_relaxed);
    return count < 1 ? 1 : static_cast<std::uint32_t>(count);
}

bool CKvThumbnail::ProbeMovieFrameCount() {
    if (m_frameCount.load() >= 0 || !m_reel) return false;
    std::uint32_t count = 0;
    double rate = 0;
    const CKvString& path = m_reel->GetFirstSequence().GetPath();
    m_frameCount = ProbeMovieFile(path, count, rate) && count > 0 ? std::int64_t{count} : 1;
    return true;
}

void CKvThumbnail::NextFrame() {
    if (!m_reel) return;
    const std::uint32_t frame = GetCurrentFrame();
    if (frame + 1 < GetFrameCount()) m_currentFrame = frame + 1;
    Invalidate();
}

void CKvThumbnail::PreviousFrame() {
    if (!m_reel) return;
    const std::uint32_t frame = GetCurrentFrame();
    if (frame > 0) m_currentFrame = frame - 1;
    Invalidate();
}

void CKvThumbnail::SetFrame(std::uint32_t index) {
    if (!m_reel) return;
    index = std::min(index, GetFrameCount() - 1);
    if (index == GetCurrentFrame()) return;
    m_currentFrame = index;
    Invalidate();
}

void CKvThumbnail::ScrubTo(std::int32_t x) {
    if (!m_reel || m_scrubBar.IsEmpty() || x < m_scrubBar.left || x > m_scrubBar.right) return;
    // The bar's last pixel stands for the last frame; a bar of one pixel has only the first.
    const std::int64_t span = std::int64_t{m_scrubBar.right} - m_scrubBar.left - 1;
    if (span <= 0) {
        SetFrame(x > m_scrubBar.left ? GetFrameCount() - 1 : 0);
        return;
    }
    const double at = static_cast<double>(x - m_scrubBar.left) / static_cast<double>(span);
    SetFrame(static_cast<std::uint32_t>(std::lround(at * (GetFrameCount() - 1))));
}

const CKvReelSequence* CKvThumbnail::GetCurrentFrameFile() const {
    if (!m_reel) return nullptr;
    if (IsMovieKind(m_reel->GetKind())) return &m_reel->GetFirstSequence();
    const std::uint32_t files = FileCount();
    if (files == 0) return nullptr;
    const std::uint32_t n = std::min(GetCurrentFrame(), files - 1);
    CKvReelSequence* file = nullptr;
    if (m_reel->HasTimeCodeList() && m_reel->AreTimeCodesScanned() && m_reel->HasTimeCode(false)) {
        file = m_reel->GetFrameFileAtTimeCode(m_reel->GetTimeCode(n, false));
    } else if (m_reel->IsSingleSequence() && m_reel->GetKind() == EMediaKind::NumberedStill) {
        file = m_reel->GetFrameFile(m_reel->GetFrameNumber(n));
    }
    return file ? file : m_reel->GetSequence(n);
}

CKvString CKvThumbnail::GetCurrentFrameFilePath() const {
    const CKvReelSequence* file = GetCurrentFrameFile();
    return file ? file->GetPath() : CKvString();
}

CKvString CKvThumbnail::GetFrameKey(std::int32_t width, std::int32_t height) const {
    if (!m_reel) return CKvString();
    const CKvRenderQuality quality(1, EDepthKind::Default,
                                   "fit W" + CKvString::FromInt(width) + " H" + CKvString::FromInt(height), false);
    const std::uint32_t n = GetCurrentFrame();
    CKvString base;
    switch (m_reel->GetKind()) {
        case EMediaKind::FhgFrame: {
            const std::uint32_t files = std::max<std::uint32_t>(FileCount(), 1);
            const std::uint32_t m = std::min(n, 2 * files - 1);
            const CKvReelSequence* file = m_reel->GetSequence(m / 2);
            if (!file) return CKvString();
            base = kVideoKeyPrefix + file->GetPath() + "::" + CKvString::FromUInt(m % 2) + kRgbOnlyDecoration;
            break;
        }
        case EMediaKind::Movie: {
            const CKvString path = GetCurrentFrameFilePath();
            base = path.StartsWith(kTemplateKeyPrefix, false) ? path : kVideoKeyPrefix + path;
            base += "::" + CKvString::FromUInt(n) + "::L" + kRgbOnlyDecoration;
            break;
        }
        case EMediaKind::Still:
        case EMediaKind::NumberedStill: {
            const CKvString path = GetCurrentFrameFilePath();
            if (path.IsEmpty()) return CKvString();
            base = path + kRgbOnlyDecoration;
            break;
        }
        default:
            return CKvString();
    }
    return MakeQualityKey(base, quality);
}

CKvString CKvThumbnail::GetWantedFrameKey() const {
    std::int32_t width = 0, height = 0;
    {
        std::lock_guard lock(m_mutex);
        width = m_guarded.wantedWidth;
        height = m_guarded.wantedHeight;
    }
    if (!m_enabled || width < kMinimumPictureSide || height < kMinimumPictureSide) return CKvString();
    return GetFrameKey(width, height);
}

CKvThumbnail::EUpdate CKvThumbnail::Update(bool keepSize, IKvFrameCache& cache, std::int32_t width, std::int32_t height,
                                           std::chrono::milliseconds wait, const std::atomic<bool>* stop) {
    if (!m_enabled) return EUpdate::Unchanged;
    std::int32_t wantedWidth = 0, wantedHeight = 0;
    {
        std::lock_guard lock(m_mutex);
        Guarded& g = m_guarded;
        if (!keepSize || g.wantedWidth == 0) {
            if (width != 0) g.wantedWidth = width;
            if (height != 0) g.wantedHeight = height;
        }
        const bool dirty = IsDirty() || !g.picture;
        if (!dirty) {
            if (keepSize) return EUpdate::Unchanged;
            const auto w = static_cast<std::int32_t>(g.picture->GetWidth());
            const auto h = static_cast<std::int32_t>(g.picture->GetHeight());
            if ((w == g.wantedWidth && h <= g.wantedHeight) || (h == g.wantedHeight && w <= g.wantedWidth))
                return EUpdate::Unchanged;
        }
        wantedWidth = g.wantedWidth;
        wantedHeight = g.wantedHeight;
    }
    m_dirty = false;
    if (m_reel && m_reel->GetKind() == EMediaKind::Movie) (void)ProbeMovieFrameCount();
    if (m_reel && !m_reel->AreTimeCodesScanned()) m_reel->ScanTimeCodes();

    std::unique_ptr<CKvRasterImage> picture;
    std::int32_t sourceWidth = 0, sourceHeight = 0;
    const EUpdate result =
        m_reel ? FetchPicture(cache, wantedWidth, wantedHeight, wait, stop, picture, sourceWidth, sourceHeight)
        : (picture = RenderText(wantedWidth, wantedHeight)) ? EUpdate::Updated
                                                            : EUpdate::Failed;
    if (result == EUpdate::Pending) m_dirty = true;
    if (result != EUpdate::Updated) return result;

    std::lock_guard lock(m_mutex);
    m_guarded.picture = std::move(picture);
    if (m_reel) {
        m_guarded.sourceWidth = sourceWidth;
        m_guarded.sourceHeight = sourceHeight;
    }
    ++m_guarded.changeCount;
    return EUpdate::Updated;
}

CKvThumbnail::EUpdate CKvThumbnail::FetchPicture(IKvFrameCache& cache, std::int32_t width, std::int32_t height,
                                                 std::chrono::milliseconds wait, const std::atomic<bool>* stop,
                                                 std::unique_ptr<CKvRasterImage>& picture, std::int32_t& sourceWidth,
                                                 std::int32_t& sourceHeight) {
    if (width < kMinimumPictureSide || height < kMinimumPictureSide) return EUpdate::Failed;
    // A held cache (a timeline edit is open) serves again shortly: come back rather than give up.
    if (!cache.IsRunning()) return EUpdate::Pending;
    const CKvString key = GetFrameKey(width, height);
    if (key.IsEmpty()) return EUpdate::Failed;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    CKvFrameCacheEntry* entry = nullptr;
    for (;;) {
        const std::uint64_t seen = cache.GetLoadCount();
        bool noPicture = false;
        CKvString error;
        entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr);
        if (entry) break;
        if (noPicture || !error.IsEmpty()) return EUpdate::Failed;
        if (stop && stop->load(std::memory_order_relaxed)) return EUpdate::Pending;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return EUpdate::Pending;
        cache.WaitForLoad(seen, std::min(kStopPoll, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        deadline - now + std::chrono::milliseconds(1))));
    }
    EUpdate result = EUpdate::Failed;
    CKvFrameBuffer* frame = entry->GetFrame();
    if (frame && entry->GetError().IsEmpty() && frame->GetWidth() > 0 && frame->GetHeight() > 0) {
        picture = CKvRasterImage::Create(frame->GetWidth(), frame->GetHeight(), 4, true);
        if (picture && CKvImageResampler::Resample(nullptr, *frame, *picture)) {
            // The error picture shows that the file did not read; its size is none of the file's.
            if (!frame->Attributes().isErrorFrame) {
                sourceWidth =
                    static_cast<std::int32_t>(entry->GetOrigWidth() ? entry->GetOrigWidth() : frame->GetWidth());
                sourceHeight =
                    static_cast<std::int32_t>(entry->GetOrigHeight() ? entry->GetOrigHeight() : frame->GetHeight());
            }
            result = EUpdate::Updated;
        } else {
            picture.reset();
        }
    }
    (void)cache.Unlock(key);
    return result;
}

std::unique_ptr<CKvRasterImage> CKvThumbnail::RenderText(std::int32_t width, std::int32_t height) const {
    CKvFont& font = CKvUIPreferences::Instance().GetRegularFont();
    float size = 14;
    CKvTextSize text = font.MeasureText(m_text.GetText(), size);
    if (text.width + 8 > width || text.height + 8 > height) {
        size = 10;
        text = font.MeasureText(m_text.GetText(), size);
    }
    const std::int32_t w = std::max(width, text.width + 8);
    const std::int32_t h = std::max(height, text.height + 8);
    if (w <= 0 || h <= 0) return nullptr;
    auto picture = CKvRasterImage::Create(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4, true);
    if (!picture) return nullptr;
    // 0xAARRGGBB to the raster's 0xAABBGGRR.
    const std::uint32_t b = m_background;
    picture->Fill((b & 0xff00ff00u) | ((b >> 16) & 0xffu) | ((b & 0xffu) << 16));
    font.DrawText(*picture, m_text.GetText(), {w / 2, h / 2}, picture->Bounds(), size, 0xffffffffu, 2, 2);
    return picture;
}

const CKvRasterImage* CKvThumbnail::GetDrawingCopy() {
    std::lock_guard lock(m_mutex);
    if (m_copyGeneration != m_guarded.changeCount) {
        m_drawingCopy.reset();
        if (m_guarded.picture) {
            auto copy = m_guarded.picture->Clone();
            m_drawingCopy.reset(static_cast<CKvRasterImage*>(copy.release()));
        }
        m_copyGeneration = m_guarded.changeCount;
    }
    return m_drawingCopy.get();
}

void CKvThumbnail::ReleaseDrawingCopy() {
    std::lock_guard lock(m_mutex);
    m_drawingCopy.reset();
    m_copyGeneration = m_guarded.changeCount - 1;
}

bool CKvThumbnail::HasPicture() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.picture != nullptr;
}

std::int32_t CKvThumbnail::GetChangeCount() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.changeCount;
}

std::int32_t CKvThumbnail::GetSourceWidth() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.sourceWidth;
}

std::int32_t CKvThumbnail::GetSourceHeight() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.sourceHeight;
}

void CKvThumbnail::SetRect(const CKvRect& rect) {
    std::lock_guard lock(m_mutex);
    m_guarded.rect = rect;
    m_guarded.wantedWidth = std::max(0, rect.Width());
    m_guarded.wantedHeight = std::max(0, rect.Height());
}

CKvRect CKvThumbnail::GetRect() const {
    std::lock_guard lock(m_mutex);
    return m_guarded.rect;
}

void CKvThumbnail::SetWantedSize(std::int32_t width, std::int32_t height) {
    std::lock_guard lock(m_mutex);
    m_guarded.wantedWidth = std::max(0, width);
    m_guarded.wantedHeight = std::max(0, height);
}

void CKvThumbnail::ClearScrubBar() {
    m_scrubBar = CKvRect();
}

CKvRect CKvThumbnail::LayoutScrubBar(const CKvRect& rect) {
    ClearScrubBar();
    if (!m_reel || GetFrameCount() <= 1 || rect.Height() <= 50 || !m_enabled) return m_scrubBar;
    m_scrubBar = {rect.left, rect.top, rect.right, rect.top + std::min(rect.Height() / 4, 20)};
    return m_scrubBar;
}

std::int32_t CKvThumbnail::GetMarkerLeft() const {
    const std::uint32_t count = GetFrameCount();
    if (m_scrubBar.IsEmpty() || count <= 1) return m_scrubBar.left;
    const std::int64_t travel = std::max(0, m_scrubBar.Width() - 3);
    return m_scrubBar.left + static_cast<std::int32_t>(travel * GetCurrentFrame() / (count - 1));
}

CKvString CKvThumbnail::GetFrameLabel() const {
    if (!m_reel) return CKvString();
    // Time codes are read from the files' headers: only once the worker has scanned them.
    const bool scanned = m_reel->AreTimeCodesScanned();
    auto timeCodeOf = [&](std::uint32_t index, CKvString& text) {
        if (!scanned) return false;
        if (m_labelMode == ELabelMode::ScannedTimeCode && m_reel->HasTimeCode(false)) {
            text = m_reel->GetTimeCode(index, false).Format(0);
            return true;
        }
        if (m_labelMode == ELabelMode::RelativeTimeCode && m_reel->HasTimeCode(true)) {
            text = m_reel->GetTimeCode(index, true).Format(0);
            return true;
        }
        return false;
    };
    CKvString text;
    const std::uint32_t frame = GetCurrentFrame();
    if (IsMovieKind(m_reel->GetKind())) return timeCodeOf(frame, text) ? text : CKvString::FromUInt(frame);
    const std::uint32_t files = FileCount();
    const std::uint32_t n = files == 0 ? 0 : std::min(frame, files - 1);
    if (timeCodeOf(n, text)) return text;
    if (m_labelMode != ELabelMode::Index && m_reel->IsSingleSequence() &&
        m_reel->GetKind() == EMediaKind::NumberedStill)
        return CKvString::FromInt(m_reel->GetFrameNumber(n));
    return CKvString::FromUInt(n);
}

CKvRect CKvThumbnail::FitInto(std::int32_t width, std::int32_t height, const CKvRect& rect) {
    if (width <= 0 || height <= 0 || rect.Width() <= 0 || rect.Height() <= 0) return {};
    const double scale =
        std::min(static_cast<double>(rect.Width()) / width, static_cast<double>(rect.Height()) / height);
    const auto w = static_cast<std::int32_t>(std::lround(width * scale));
    const auto h = static_cast<std::int32_t>(std::lround(height * scale));
    const std::int32_t left = rect.left + (rect.Width() - w) / 2;
    const std::int32_t top = rect.top + (rect.Height() - h) / 2;
    return {left, top, left + w, top + h};
}
