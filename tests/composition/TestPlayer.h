#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "composition/Composition.h"
#include "composition/CompositionPlayer.h"
#include "composition/CompositionSwap.h"
#include "composition/Playhead.h"
#include "composition/ScreenLayout.h"
#include "core/undo/UndoManager.h"
#include "timeline/Timeline.h"
#include "timeline/TimelineFixtures.h"

/// The player as the document sees it, without a display or sound: a position, a rate, edits that record undo
/// steps in a manager of its own, layouts, and counters of what it was told. Tasks posted to the main thread wait
/// in a list until `RunPosted`.
class TestPlayer : public IKvCompositionPlayer, public IKvSharedDataHolder {
public:
    TestPlayer() : m_composition(CKvRef<CKvComposition>::Adopt(new CKvComposition(this))) {
        // Every timeline of the composition tests gets the player's playheads, also those made before and
        // after a player lives.
        static CKvPlayheadFactory factory;
        KvSetPlayheadFactory(&factory);
        undo.Enable(CKvString("Start"));
    }
    ~TestPlayer() override {
        undo.Disable();
        m_composition.Reset();
    }

    CKvComposition& Doc() { return *m_composition; }

    // IKvPlayheadPlayer
    [[nodiscard]] std::int32_t GetCurrentFrame() const override { return position; }
    [[nodiscard]] std::int32_t GetDisplayedFrame() const override { return position; }
    [[nodiscard]] CKvFraming* GetOutputFraming() override { return nullptr; }
    [[nodiscard]] bool IsGradingEnabled() const override { return true; }
    [[nodiscard]] bool IsGradingPanelEnabled() const override { return true; }
    [[nodiscard]] bool IsStereoGeometryEnabled() const override { return true; }
    [[nodiscard]] bool IsReadoutActive() const override { return false; }
    [[nodiscard]] const CKvPlayhead* GetCurrentPlayhead() const override {
        return m_composition ? m_composition->GetCurrentPlayhead() : nullptr;
    }
    [[nodiscard]] std::optional<CKvPlayRange> GetPlayRange() const override { return std::nullopt; }
    [[nodiscard]] EKvLoopMode GetLoopMode() const override { return EKvLoopMode::Loop; }

    // IKvCompositionPlayer
    [[nodiscard]] CKvMutex& GetPositionMutex() override { return m_positionMutex; }
    void SetPosition(std::int32_t frame) override { position = frame; }
    void Seek(std::int32_t frame) override {
        CKvMutexLock lock(&m_positionMutex);
        const std::int32_t delta = frame - position;
        if (delta == 0) return;
        position = frame;
        for (std::int32_t i = 0; i < m_composition->GetPlayheadCount(); ++i) {
            CKvPlayhead* playhead = m_composition->GetPlayhead(i);
            if (!playhead->FollowsPlayer()) playhead->SetOffset(playhead->GetOffset() - delta);
            playhead->Invalidate();
        }
    }
    [[nodiscard]] double GetBaseFrameRate() const override { return baseRate; }
    [[nodiscard]] bool IsDropFrame() const override { return dropFrame; }
    void SetDropFrame(bool on) override { dropFrame = on; }
    void SetFrameRate(double rate) override { baseRate = rate; }
    void BeginEdit(const CKvString& description, bool) override {
        if (++m_nesting == 1 && !description.IsEmpty()) {
            IKvSharedDataHolder* self[] = {this};
            undo.RecordStep(self, description);
        }
        ++edits;
    }
    void EndEdit() override {
        if (m_nesting > 0) --m_nesting;
        if (m_nesting == 0 && m_composition) m_composition->Refresh();
    }
    [[nodiscard]] CKvScreenLayout& GetCurrentLayout() override { return *m_current; }
    [[nodiscard]] CKvScreenLayout& GetAlternateLayout() override { return *m_alternate; }
    [[nodiscard]] CKvScreenLayout& GetSideBySideLayout() override { return m_sideBySide; }
    [[nodiscard]] bool IsSideBySideOn() const override { return false; }
    [[nodiscard]] bool IsStillRequested() const override { return false; }
    void ReplaceLayouts(std::unique_ptr<CKvScreenLayout> current, std::unique_ptr<CKvScreenLayout> alternate) override {
        if (current) m_current = std::move(current);
        if (alternate) m_alternate = std::move(alternate);
    }
    void SetOutputFit(std::int32_t width, std::int32_t height) override { fit = {width, height}; }
    [[nodiscard]] bool HasLtcGenerator() const override { return false; }
    void AttachSound(CKvTimeline* timeline) override { sound = timeline; }
    void NotifyCurrentPlayheadChanged(CKvPlayhead*) override { ++currentChanges; }
    void NotifyPlayheadsChanged() override { ++playheadChanges; }
    void NotifyPositionChanged(bool) override { ++positionChanges; }
    [[nodiscard]] CKvComposition* GetComposition() override { return m_composition.Get(); }
    void BeginReplacement() override { ++replacements; }
    void InstallComposition(CKvRef<CKvComposition> composition) override { m_composition = std::move(composition); }
    void EndReplacement() override {}
    void PostToMainThread(std::function<void()> task) override {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(task));
    }
    void ShowReport(const CKvError& report) override { shown.push_back(report.GetMessage().GetText()); }
    /// Runs the posted tasks as the run loop would; how many ran.
    std::size_t RunPosted() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_postedMutex);
            tasks.swap(m_posted);
        }
        for (auto& task : tasks) task();
        return tasks.size();
    }

    // IKvSharedDataHolder: the undo manager records the whole composition.
    [[nodiscard]] CKvRef<CKvSharedResource> GetSharedData() const override {
        CKvMutexLock lock(&const_cast<TestPlayer*>(this)->m_positionMutex);
        return CKvRef<CKvSharedResource>::Adopt(new CKvComposition(*m_composition, nullptr));
    }
    [[nodiscard]] bool SetSharedData(const CKvRef<CKvSharedResource>& payload) override {
        if (!payload || !payload->IsKindOf(CKvRunTimeTypeInfo::TypeIdOf<CKvComposition>())) return false;
        KvSetComposition(*this, static_cast<const CKvComposition&>(*payload));
        return true;
    }

    CKvUndoManager undo;
    std::int32_t position = 0;
    double baseRate = 24.0;
    bool dropFrame = false;
    CKvTimeline* sound = nullptr;
    std::pair<std::int32_t, std::int32_t> fit{0, 0};
    int edits = 0;
    int currentChanges = 0;
    int playheadChanges = 0;
    int positionChanges = 0;
    int replacements = 0;
    std::vector<std::string> shown;

private:
    CKvMutex m_positionMutex;
    int m_nesting = 0;
    std::unique_ptr<CKvScreenLayout> m_current = std::make_unique<CKvScreenLayout>();
    std::unique_ptr<CKvScreenLayout> m_alternate = std::make_unique<CKvScreenLayout>();
    CKvScreenLayout m_sideBySide;
    std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
    CKvRef<CKvComposition> m_composition;
};

/// A timeline of one shot track covering [start, end), with `playheads` playheads (one comes with it).
inline std::unique_ptr<CKvTimeline> TestSpan(std::int32_t start, std::int32_t end, int playheads = 1) {
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    auto track = std::make_unique<CKvTrack>(EKvClipKind::Shot);
    track->InsertClip(start, TestShot(0, end - start));
    timeline->AddTrack(std::move(track));
    for (int i = 1; i < playheads; ++i) timeline->AddPlayhead(KvGetPlayheadFactory().Create());
    return timeline;
}
