#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "core/Mutex.h"
#include "timeline/clips/LookHolder.h"
#include "ui/core/EventTarget.h"

class CKvComposition;
class CKvProgressDialog;
class CKvTimeline;
class CKvWindowContainer;
class IKvSettings;

/// Prepares the compositing engine for the gradings that loading a timeline brings, so that the first playback
/// does not stutter while the engine builds its programs and tables: while a load runs it notes every look holder
/// that comes into existence, and when the load is done it renders the composition once, at a tiny size, at each
/// frame where a noted grading takes effect. Three or more frames are rendered one per turn of the event loop
/// behind a progress dialog with an Abort button. Main thread only, but for the notes, which any thread may make.
class CKvGradingPrecache final : public CKvEventTarget, private IKvLookHolderObserver {
public:
    /// A frame to render: the timeline by its place in the composition, so that nothing points into a
    /// composition that an undo replaced.
    struct SItem {
        std::int32_t timeline = 0;
        std::int32_t frame = 0;
        friend auto operator<=>(const SItem&, const SItem&) = default;
    };
    /// Renders the timeline at the frame; the program's renders through the display's compositing engine.
    using KvRenderFrame = std::function<void(CKvTimeline& timeline, std::int32_t frame)>;
    /// Whether rendering can work now (an OpenGL context and a compositing engine).
    using KvCanRender = std::function<bool()>;

    /// `dialogParent` null: no dialog (the long runs then go without one).
    CKvGradingPrecache(CKvEventQueue* queue, IKvSettings& settings, CKvWindowContainer* dialogParent,
                       KvCanRender canRender, KvRenderFrame render);
    ~CKvGradingPrecache() override;
    CKvGradingPrecache(const CKvGradingPrecache&) = delete;
    CKvGradingPrecache& operator=(const CKvGradingPrecache&) = delete;

    /// Starts noting new look holders; nothing while collecting or running, without a renderer, or with the
    /// setting "Timeline.PrecacheGradings" off.
    void BeginCollecting();
    /// Ends the notes and renders the frames of the noted gradings that `composition` holds.
    void Run(CKvComposition* composition);
    /// Drops what is left: the composition is being replaced, or the editor goes.
    void Stop();

    [[nodiscard]] bool IsCollecting() const { return m_collecting; }
    [[nodiscard]] bool IsRunning() const { return m_running; }
    [[nodiscard]] double GetProgress() const { return m_progress; }
    [[nodiscard]] const std::vector<SItem>& GetPendingItems() const { return m_items; }
    [[nodiscard]] CKvProgressDialog* GetDialog() const { return m_dialog.get(); }

    /// The frames of a clip at `start` of `duration` at which its keyframes take effect: a non-neutral keyframe at
    /// or before the start gives the start, one inside the clip its own frame, one at or after the end the last
    /// frame (and ends the walk). `times` are the keyframes' times from the clip start, in order.
    [[nodiscard]] static std::vector<std::int32_t> FramesOf(std::int32_t start, std::int32_t duration,
                                                            const std::vector<std::pair<double, bool>>& keyframes);

    bool OnEvent(CKvEvent& event) override;

private:
    void OnLookHolderCreated(CKvLookHolder& holder) override;
    void OnLookHolderDestroyed(CKvLookHolder& holder) override;
    /// The items of the noted holders that the composition holds, sorted, each once.
    [[nodiscard]] std::vector<SItem> CollectItems(CKvComposition& composition);
    void RenderItem(const SItem& item);
    void Finish();

    IKvSettings& m_settings;
    KvCanRender m_canRender;
    KvRenderFrame m_render;
    std::unique_ptr<CKvProgressDialog> m_dialog;

    CKvMutex m_mutex;                                    // guards m_holders: holders come and go on any thread
    std::unordered_set<const CKvLookHolder*> m_holders;  // only compared, never followed

    CKvComposition* m_composition = nullptr;  // of the run under way
    std::vector<SItem> m_items;
    double m_progress = 0;
    double m_progressStep = 0;
    bool m_collecting = false;
    bool m_running = false;
};
