#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "media/cache/FrameCache.h"
#include "panels/timeline/RulerScale.h"
#include "ui/core/Window.h"

class CKvTimelineEditor;
class IKvFrameCache;

/// The ruler above the timeline views: the time-code grid at the editor's zoom, the frames of the editor's edge
/// marks in red, and along its bottom a bar of the frame cache's state for each frame in view. A left click seeks
/// to the frame under the pointer. It holds the in and out handles. Main thread only: the cache's threads only
/// raise a flag, which the ruler's timer turns into a repaint.
class CKvTimeRuler final : public CKvWindow {
public:
    /// How often the ruler looks whether the cache changed, in seconds.
    static constexpr double kCachePollSeconds = 0.1;
    static constexpr std::int32_t kCacheTimerId = 1;

    CKvTimeRuler(CKvTimelineEditor& editor, const CKvRect& rect);
    ~CKvTimeRuler() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void OnTimer(std::int32_t id) override;

    /// The cache whose state the ruler shows (null: none); the ruler stops listening to the one before. A cache
    /// other than the process's frame cache shows no bar.
    void SetCacheSource(IKvFrameCache* cache);
    void SetEdgeMarks(std::int32_t frameA, std::int32_t frameB, bool onlyHere);
    /// The seconds between two ticks of the grid as last drawn (0: one frame).
    [[nodiscard]] double GetTickSeconds() const { return m_tickSeconds; }
    void SetShowTimeInFrames(bool frames);
    /// The time axis as the editor has it now.
    [[nodiscard]] SKvRulerAxis GetAxis() const;
    /// Whether the cache reported a change that the ruler has not yet drawn.
    [[nodiscard]] bool IsCacheChangePending() const { return m_listener.changed.load(); }

private:
    // Called by the cache's threads with its window mutex held: it only raises the flag.
    struct CacheListener final : IKvFrameCacheListener {
        void OnCacheCountersChanged(std::int32_t index) override {
            (void)index;
            changed.store(true);
        }
        std::atomic<bool> changed{false};
    };

    void Detach();
    void PaintCacheBar(CKvPaintScope& scope, const CKvRect& rect, const SKvRulerAxis& axis);

    CKvTimelineEditor& m_editor;
    CKvFrameCache* m_cache = nullptr;  // borrowed; the engine's
    CacheListener m_listener;
    double m_tickSeconds = 0;
    std::int32_t m_markA = INT_MAX;
    std::int32_t m_markB = INT_MAX;
    bool m_onlyHere = false;
    bool m_showFrames = false;
};
