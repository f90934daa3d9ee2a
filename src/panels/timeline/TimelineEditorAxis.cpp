// The time axis that every timeline view draws through: the mapping of frames to pixels, the view list's fit and
// follow modes, zoom steps, scrolling and centring on a playhead.

#include <algorithm>
#include <cmath>

#include "composition/Composition.h"
#include "composition/Playhead.h"
#include "media/cache/FrameCache.h"
#include "panels/timeline/ClipView.h"
#include "panels/timeline/InOutHandle.h"
#include "panels/timeline/TimeRuler.h"
#include "panels/timeline/TimelineEditor.h"
#include "panels/timeline/TimelineView.h"
#include "timeline/Timeline.h"
#include "timeline/clips/Clip.h"
#include "ui/core/RectMath.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/DropDown.h"

namespace {

constexpr double kEpsilon = 1e-9;

/// Rounds half up into the 32-bit range: a far zoom or scroll never wraps a position round.
std::int32_t RoundToInt(double value) {
    const double rounded = std::floor(value + 0.5);
    if (!(rounded > double(INT32_MIN))) return INT32_MIN;
    if (rounded >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(rounded);
}

/// `base` to the integer power `k` by repeated squaring; a negative `k` gives the reciprocal.
double IntegerPower(double base, std::int32_t k) {
    std::int64_t n = k < 0 ? -std::int64_t(k) : std::int64_t(k);
    double result = 1.0;
    double square = base;
    while (n > 0) {
        if (n & 1) result *= square;
        square *= square;
        n >>= 1;
    }
    return k < 0 ? 1.0 / result : result;
}

}  // namespace

double CKvTimelineEditor::GetFrameRate() const {
    return m_engine != nullptr ? m_engine->GetBaseFrameRate() : 24.0;
}

bool CKvTimelineEditor::IsDropFrame() const {
    return m_engine != nullptr && m_engine->IsDropFrame();
}

std::int32_t CKvTimelineEditor::FrameToX(std::int32_t frame) const {
    return FrameToX(frame, false);
}

std::int32_t CKvTimelineEditor::XToFrame(std::int32_t x) const {
    return XToFrame(x, false);
}

std::int32_t CKvTimelineEditor::FrameToX(std::int32_t frame, bool exact) const {
    const double left = exact && m_followed >= 0 ? m_leftEdge : m_drawnLeftEdge;
    const std::int64_t x = std::int64_t(RoundToInt((double(frame) - left) * m_zoom)) + kAxisLeft;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
}

std::int32_t CKvTimelineEditor::XToFrame(std::int32_t x, bool exact) const {
    const double left = exact && m_followed >= 0 ? m_leftEdge : m_drawnLeftEdge;
    return RoundToInt((double(x) - kAxisLeft) / m_zoom + left);
}

std::int32_t CKvTimelineEditor::FramesToPixels(std::int32_t frames) const {
    return RoundToInt(double(frames) * m_zoom);
}

std::int32_t CKvTimelineEditor::PixelsToFrames(std::int32_t pixels) const {
    return RoundToInt(double(pixels) / m_zoom);
}

std::int32_t CKvTimelineEditor::FirstVisibleFrame() const {
    const double up = std::ceil(m_drawnLeftEdge);
    return up >= double(INT32_MAX) ? INT32_MAX : up <= double(INT32_MIN) ? INT32_MIN : std::int32_t(up);
}

double CKvTimelineEditor::MinimumSpan() const {
    return std::max(Width(), 1000) * 0.25 / (54.0 * GetFrameRate());
}

double CKvTimelineEditor::MaximumSpan() const {
    const CKvComposition* composition = GetComposition();
    std::int64_t upper = 1;
    std::int64_t lower = 0;
    if (composition != nullptr) {
        upper = std::max(composition->GetRangeEnd(), composition->GetEffectiveOutPoint());
        lower = std::min(composition->GetRangeStart(), composition->GetEffectiveInPoint());
    }
    const double frames = double(std::max<std::int64_t>(upper - lower, 1));
    return std::max(MinimumSpan(), 2.0 * frames / GetFrameRate());
}

double CKvTimelineEditor::ClampSpan(double span) const {
    const double minimum = MinimumSpan();
    if (!(span > minimum)) return minimum;
    const double maximum = MaximumSpan();
    return span < maximum ? span : maximum;
}

std::int32_t CKvTimelineEditor::GetDefaultClipLength() const {
    // Compared as signed numbers: an unsigned comparison would let a negative pixel count win.
    const std::int32_t twoSeconds = static_cast<std::int32_t>(2.0 * GetFrameRate());
    return std::max({PixelsToFrames(100), twoSeconds, 1});
}

void CKvTimelineEditor::SetVisibleRange(double leftEdge, double span) {
    if (std::fabs(leftEdge - m_leftEdge) <= kEpsilon && std::fabs(span - m_span) <= kEpsilon) return;
    m_leftEdge = leftEdge;
    m_span = span;
    UpdateTimeAxis();
}

void CKvTimelineEditor::RedrawAxisWindows() {
    if (m_inBar != nullptr) m_inBar->Update();
    if (m_outBar != nullptr) m_outBar->Update();
    if (m_ruler != nullptr) m_ruler->Invalidate();
}

void CKvTimelineEditor::UpdateTimeAxis() {
    if (Width() < kAxisMargins) return;
    m_span = ClampSpan(m_span);
    m_zoom = (Width() - kAxisMargins) / (GetFrameRate() * m_span);
    m_drawnLeftEdge = m_leftEdge - std::fmod(m_leftEdge, 1.0 / m_zoom);
    for (const auto& view : m_views) view->UpdateGeometry();
    CentreOnPlayhead(false);
    RedrawAxisWindows();
    m_span = ClampSpan(m_span);
    if (m_followed >= 0) {
        if (CKvComposition* composition = GetComposition()) composition->SetPlayheadViewZoom(m_span);
    }
}

void CKvTimelineEditor::CentreOnPlayhead(bool redraw) {
    bool moved = false;
    double left = m_leftEdge;
    const double halfSpan = GetFrameRate() * m_span * 0.5;
    if (m_engine != nullptr && m_followed == 0) {
        left = m_engine->GetPosition() - halfSpan;
        moved = true;
    } else if (m_engine != nullptr && m_followed > 0) {
        const CKvComposition* composition = GetComposition();
        if (composition != nullptr && m_followed <= composition->GetPlayheadCount()) {
            const CKvPlayhead* playhead = composition->GetPlayhead(m_followed - 1);
            const double position = double(m_engine->GetPosition()) + playhead->GetOffset() - halfSpan;
            if (std::fabs(position - m_leftEdge) > kEpsilon) {
                left = position;
                moved = true;
            }
        }
    }
    if (moved) {
        m_leftEdge = left;
        const double drawn = left - std::fmod(left, 1.0 / m_zoom);
        if (std::fabs(drawn - m_drawnLeftEdge) > kEpsilon) {
            m_drawnLeftEdge = drawn;
            for (const auto& view : m_views) view->UpdateGeometry();
            RedrawAxisWindows();
        }
    }
    for (const auto& view : m_views) view->UpdatePlayheadPosition(redraw);
}

void CKvTimelineEditor::SetFollowedPlayhead(std::int32_t index) {
    if (index == m_followed) return;
    m_followed = index;
    if (index != -1) {
        CKvComposition* composition = GetComposition();
        // Following comes back at the span the composition keeps for it: the one it was left at.
        if (composition != nullptr && composition->GetPlayheadViewZoom() > 0 &&
            std::fabs(composition->GetPlayheadViewZoom() - m_span) > kEpsilon) {
            m_span = composition->GetPlayheadViewZoom();
            UpdateTimeAxis();
        }
    }
    CentreOnPlayhead(false);
}

std::int32_t CKvTimelineEditor::GetViewMode() const {
    return m_viewList != nullptr ? m_viewList->GetCurrentIndex() : 0;
}

void CKvTimelineEditor::SetViewMode(std::int32_t index) {
    if (m_viewList == nullptr || index < 0 || index >= m_viewList->GetCount()) return;
    m_viewList->SetCurrentIndex(index, false);
    ApplyViewList();
}

void CKvTimelineEditor::ApplyViewList() {
    const std::int32_t index = std::max(GetViewMode(), 0);
    switch (static_cast<EKvTimelineViewMode>(std::min(index, 3))) {
        case EKvTimelineViewMode::All:
            SetFollowedPlayhead(-1);
            FitAll();
            m_zoomAllowed = false;
            break;
        case EKvTimelineViewMode::InOut:
            SetFollowedPlayhead(-1);
            FitInOut();
            m_zoomAllowed = false;
            break;
        case EKvTimelineViewMode::Selected:
            SetFollowedPlayhead(-1);
            FitSelected();
            m_zoomAllowed = false;
            break;
        case EKvTimelineViewMode::Master:
            SetFollowedPlayhead(index - 3);
            m_zoomAllowed = true;
            UpdateTimeAxis();
            break;
    }
    for (CKvButton* button : {m_sixSeconds, m_inOutButton, m_allButton}) {
        if (button != nullptr) button->SetEnabled(m_zoomAllowed);
    }
    m_scrollAllowed = false;
    if (CKvComposition* composition = GetComposition()) composition->SetCurrentView(std::uint32_t(index));
}

void CKvTimelineEditor::ZoomToFit(bool refit) {
    if (m_views.empty()) return;
    if (refit) {
        switch (static_cast<EKvTimelineViewMode>(std::min(std::max(GetViewMode(), 0), 3))) {
            case EKvTimelineViewMode::All:
                FitAll();
                return;
            case EKvTimelineViewMode::InOut:
                FitInOut();
                return;
            case EKvTimelineViewMode::Selected:
                FitSelected();
                return;
            case EKvTimelineViewMode::Master:
                break;
        }
    }
    std::int64_t start = INT64_MAX;
    std::int64_t end = INT64_MIN;
    std::int64_t pictureStart = INT64_MAX;
    std::int64_t pictureEnd = INT64_MIN;
    for (const auto& view : m_views) {
        const CKvTimeline& timeline = view->GetTimeline();
        start = std::min<std::int64_t>(start, timeline.GetFullStart());
        end = std::max<std::int64_t>(end, timeline.GetFullEnd());
        pictureStart = std::min<std::int64_t>(pictureStart, timeline.GetPictureStart());
        pictureEnd = std::max<std::int64_t>(pictureEnd, timeline.GetPictureEnd());
    }
    const auto length = static_cast<std::int32_t>(std::clamp<std::int64_t>(end - start, 0, INT32_MAX));
    if (std::int32_t(start) != m_timelinesStart || length != m_timelinesLength) {
        m_timelinesStart = std::int32_t(start);
        m_timelinesLength = length;
        if (CKvComposition* composition = GetComposition()) composition->Refresh();
        RedrawAxisWindows();
    }
    if (m_engine != nullptr) {
        if (auto* cache = dynamic_cast<CKvFrameCache*>(&m_engine->GetFrameCache())) {
            const auto pictureLength = std::clamp<std::int64_t>(pictureEnd - pictureStart, 0, INT32_MAX);
            cache->SetRange(std::int32_t(pictureStart), std::int32_t(pictureLength));
        }
    }
}

void CKvTimelineEditor::FitAll() {
    ZoomToFit(false);
    if (Width() < kAxisMargins) return;
    const CKvComposition* composition = GetComposition();
    double start = composition != nullptr ? composition->GetEffectiveInPoint() : 0;
    double end = composition != nullptr ? composition->GetEffectiveOutPoint() : 1;
    double g = m_inBar != nullptr ? m_inBar->Width() - 1 : 0;
    double f = m_outBar != nullptr ? m_outBar->Width() - 1 : 0;
    const double timelinesEnd = double(m_timelinesStart) + m_timelinesLength;
    // Three passes at most: the in side widens once, the out side once.
    for (int pass = 0; pass < 3; ++pass) {
        // A window as narrow as the handles leaves no room for frames: keep at least one pixel.
        const double pixels = std::max(Width() - f - g - 16.0, 1.0);
        const double framesPerPixel = std::max(end - start, 1.0) / pixels;
        m_span = ClampSpan((Width() - kAxisMargins) * framesPerPixel / GetFrameRate());
        m_leftEdge = start + (kAxisLeft - g) * framesPerPixel;
        if (m_timelinesStart < m_leftEdge && g != kAxisLeft) {
            g = kAxisLeft;
            start = m_timelinesStart;
            continue;
        }
        if (timelinesEnd > m_leftEdge + GetFrameRate() * m_span && f > 0) {
            f = 0;
            end = timelinesEnd;
            continue;
        }
        break;
    }
    UpdateTimeAxis();
}

void CKvTimelineEditor::FitInOut() {
    ZoomToFit(false);
    if (Width() < kAxisMargins) return;
    const CKvComposition* composition = GetComposition();
    const double in = composition != nullptr ? composition->GetEffectiveInPoint() : 0;
    const double out = composition != nullptr ? composition->GetEffectiveOutPoint() : 1;
    const double handle = m_outBar != nullptr ? m_outBar->Width() : 0;
    const double pixels = std::max(Width() - handle - 105.0, 1.0);
    m_span = ClampSpan((out - in) / pixels * (Width() - kAxisMargins) / GetFrameRate());
    m_leftEdge = in;
    UpdateTimeAxis();
}

void CKvTimelineEditor::FitSelected() {
    if (m_selectedClip == nullptr) {
        FitAll();
        return;
    }
    ZoomToFit(false);
    const CKvClip* clip = m_selectedClip->GetClip();
    m_span = ClampSpan(clip->GetDuration() * 1.5 / GetFrameRate());
    m_leftEdge = clip->GetPosition() - clip->GetDuration() * 0.25;
    UpdateTimeAxis();
}

void CKvTimelineEditor::ShowSixSeconds() {
    m_span = 6.0;
    m_leftEdge = (m_engine != nullptr ? m_engine->GetPosition() : 0) - 3.0 * GetFrameRate();
    UpdateTimeAxis();
}

void CKvTimelineEditor::ZoomInStep() {
    if (!m_zoomAllowed) return;
    const double span = ClampSpan(m_span * 1.002);
    if (span == m_span) return;
    m_leftEdge -= GetFrameRate() * (span - m_span) * 0.5;
    m_span = span;
    UpdateTimeAxis();
}

void CKvTimelineEditor::ZoomOutStep() {
    if (!m_zoomAllowed) return;
    const double span = ClampSpan(m_span / 1.002);
    if (span == m_span) return;
    m_leftEdge -= GetFrameRate() * (span - m_span) * 0.5;
    m_span = span;
    UpdateTimeAxis();
}

void CKvTimelineEditor::ZoomAtPointer(bool in, CKvPoint pointer) {
    if (!m_zoomAllowed) return;
    if (in) {
        const CKvPoint at = GetAbsolutePosition();
        if (!RectContains(CKvRect{at.x, at.y, at.x + Width(), at.y + Height()}, pointer)) return;
        const double span = ClampSpan(m_span * 0.25);
        if (span == m_span) return;
        m_savedSpan = m_span;
        m_savedLeftEdge = m_leftEdge;
        m_pointerZoom = true;
        m_span = span;
        m_leftEdge = m_leftEdge + pointer.x / m_zoom * 3 * 0.25;
        UpdateTimeAxis();
    } else if (m_pointerZoom && m_span != m_savedSpan) {
        m_span = m_savedSpan;
        m_leftEdge = m_savedLeftEdge;
        m_pointerZoom = false;
        UpdateTimeAxis();
    }
}

void CKvTimelineEditor::ScrollByPixels(std::int32_t dx) {
    if (!m_scrollAllowed || dx == 0) return;
    m_leftEdge += dx / m_zoom;
    UpdateTimeAxis();
}

void CKvTimelineEditor::ScrollToPlayhead() {
    if (m_engine == nullptr) return;
    const double left = m_engine->GetPosition() - GetFrameRate() * m_span * 0.5;
    if (std::fabs(left - m_leftEdge) <= kEpsilon) return;
    m_leftEdge = left;
    UpdateTimeAxis();
}

void CKvTimelineEditor::PlayheadToViewCentre() {
    if (m_engine == nullptr) return;
    const std::int32_t frame = RoundToInt(GetFrameRate() * m_span * 0.5 + m_leftEdge);
    if (frame == m_engine->GetPosition()) return;
    m_engine->Seek(frame);
    CentreOnPlayhead(false);
}

void CKvTimelineEditor::ZoomBySteps(std::int32_t k, bool shift) {
    const double span = ClampSpan(m_span * IntegerPower(shift ? 1.02 : 1.002, k));
    m_leftEdge -= GetFrameRate() * (span - m_span) * 0.5;
    m_span = span;
    UpdateTimeAxis();
}
