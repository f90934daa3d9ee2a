#include "panels/timeline/TimeRuler.h"

#include "core/Dictionary.h"
#include "panels/timeline/TimelineEditor.h"
#include "raster/Font.h"
#include "raster/UIPreferences.h"
#include "ui/core/Event.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowTimers.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

// 1000 × the width of the widest label, plus 5 pixels: measured once.
std::int32_t LabelThreshold() {
    static const std::int32_t threshold =
        1000 * WidgetText::Font().MeasureText("-00:00:00:00", WidgetText::kSize).width + 5000;
    return threshold;
}

}  // namespace

CKvTimeRuler::CKvTimeRuler(CKvTimelineEditor& editor, const CKvRect& rect)
    : CKvWindow(&editor.GetChildren(), rect, {.visible = true, .noSurface = false}, CKvString()), m_editor(editor) {
    InheritBackground();
    SetBorder({0, 0, 0, 4});
    SetGeometry(rect, true);
    SetToolTip(CKvDictionary::Instance().Translate(CKvString("$$$/CacheStatus/Tooltips/Cache=Cache status")));
}

CKvTimeRuler::~CKvTimeRuler() {
    Detach();
}

void CKvTimeRuler::Detach() {
    if (m_cache) m_cache->SetListener(nullptr);
    m_cache = nullptr;
    if (HasUIHost()) GetWindowTimers().KillTimer(this, kCacheTimerId);
}

void CKvTimeRuler::SetCacheSource(IKvFrameCache* cache) {
    auto* frameCache = dynamic_cast<CKvFrameCache*>(cache);
    if (frameCache == m_cache) return;
    Detach();
    m_cache = frameCache;
    if (m_cache) {
        m_cache->SetListener(&m_listener);
        if (HasUIHost()) GetWindowTimers().SetTimer(this, kCacheTimerId, kCachePollSeconds);
    }
    Invalidate();
}

void CKvTimeRuler::OnTimer(std::int32_t id) {
    if (id != kCacheTimerId) {
        CKvWindow::OnTimer(id);
        return;
    }
    if (m_listener.changed.exchange(false)) Invalidate();
}

void CKvTimeRuler::SetEdgeMarks(std::int32_t frameA, std::int32_t frameB, bool onlyHere) {
    if (m_markA == frameA && m_markB == frameB && m_onlyHere == onlyHere) return;
    m_markA = frameA;
    m_markB = frameB;
    m_onlyHere = onlyHere;
    Invalidate();
}

void CKvTimeRuler::SetShowTimeInFrames(bool frames) {
    if (m_showFrames == frames) return;
    m_showFrames = frames;
    Invalidate();
}

SKvRulerAxis CKvTimeRuler::GetAxis() const {
    return {m_editor.GetZoom(), m_editor.GetFirstVisibleFrame(), m_editor.GetFrameRate(), m_editor.IsDropFrame()};
}

bool CKvTimeRuler::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::LeftPress) {
        CKvPoint local{mouse.x, mouse.y};
        MapPointToLocal(local);
        if (CKvPlaybackEngine* engine = m_editor.GetPlaybackEngine()) engine->Seek(GetAxis().XToFrame(local.x));
    }
    return true;
}

void CKvTimeRuler::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    scope.FillRect(r, CKvUIPreferences::Instance().GetThemeColour(1), false);
    const SKvRulerAxis axis = GetAxis();
    const std::int32_t width = r.Width();
    SKvRulerScale scale =
        ComputeRulerScale(axis, width, LabelThreshold(), {m_markA, m_markB, m_onlyHere}, m_showFrames);
    m_tickSeconds = scale.tickSeconds;
    const std::int32_t bottomLine = r.bottom - 4;
    CKvFont& font = WidgetText::Font();
    PlaceRulerLabels(scale.ticks, width, [&font](const CKvString& label) {
        return font.MeasureText(label.GetText(), WidgetText::kSize).width;
    });
    for (const SKvRulerTick& tick : scale.ticks) {
        const std::int32_t x = r.left + tick.x;
        if (x < r.left - 200 || x > r.right + 200) continue;
        const std::int32_t length = tick.labelled ? 13 : 7;
        scope.DrawVLine({x, bottomLine - length}, length, tick.colour, false);
        if (tick.labelShown)
            scope.DrawTextClipped(tick.label.GetText(), {r.left + tick.labelLeft, bottomLine - 17}, r, font,
                                  WidgetText::kSize, tick.colour, 0, 4, nullptr);
    }
    if (m_cache) PaintCacheBar(scope, r, axis);
}

void CKvTimeRuler::PaintCacheBar(CKvPaintScope& scope, const CKvRect& rect, const SKvRulerAxis& axis) {
    CKvFrameCache& cache = *m_cache;
    // Each count is read under the cache's window mutex, which its threads hold while they move the window.
    const auto status = [&](std::int32_t frame) {
        const CKvFrameCacheWindow::Counters counters = cache.GetCounters(frame);
        return CacheStatusOf(counters.requested, counters.loaded);
    };
    for (const SKvCacheRun& run : ComputeCacheRuns(axis, rect.Width(), status))
        scope.BlendFillRect({rect.left + run.left, rect.bottom - 6, rect.left + run.right, rect.bottom - 4},
                            CacheStatusColour(run.status), false);
}
