#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "core/TimeCode.h"
#include "ui/core/DragPayload.h"
#include "ui/core/Window.h"

class CKvPlayhead;
class CKvTimecodeEdit;
class CKvTimelineView;

/// The head of one playhead on a timeline view: its number, its time (dragged to move, double-clicked to type),
/// a drag box that drags the playhead to another place or out of the editor, and for other playheads than the
/// master a box that starts and stops it. A line one pixel wide marks the playhead's frame across the tracks.
/// The playhead belongs to its timeline. Main thread only.
class CKvPlayheadHead final : public CKvWindow {
public:
    class CPayload final : public CKvDragPayload {
    public:
        explicit CPayload(CKvPlayheadHead& head);
        void OnDropFinished(CKvWindow* target, std::int32_t dropKind, std::uint32_t modifiers) override;
        [[nodiscard]] CKvPlayheadHead& GetHead() const { return m_head; }

    private:
        CKvPlayheadHead& m_head;
    };

    static constexpr std::int32_t kAnchor = 48;
    static constexpr std::int32_t kMasterWidth = 102;
    static constexpr std::int32_t kOtherWidth = 119;

    CKvPlayheadHead(CKvTimelineView& view, CKvPlayhead& playhead);
    ~CKvPlayheadHead() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }

    /// State and geometry again from the playhead; repaints when anything changed or when forced.
    void Update(bool force);
    /// Moves the playhead by `delta` frames (the master moves the player and every playhead).
    void MoveBy(std::int32_t delta);
    void SetFollowsEngine(bool follows);
    /// Ends a time drag or a typed time as if released: the play state before it is resumed.
    void EndGesture();

    [[nodiscard]] CKvPlayhead& GetPlayhead() const { return m_playhead; }
    [[nodiscard]] bool IsMaster() const { return m_isMaster; }
    [[nodiscard]] std::int32_t GetChannel() const { return m_channel; }
    [[nodiscard]] const CKvTimeCode& GetShownTime() const { return m_shownTime; }
    [[nodiscard]] CPayload& GetPayload() { return m_payload; }
    /// The playhead's frame: the player's plus its offset.
    [[nodiscard]] std::int64_t GetFrame() const;
    void SetRemoveAfterMove(bool remove) { m_removeAfterMove = remove; }

private:
    enum class EDrag { None, DragAndDrop, Moving };

    [[nodiscard]] std::int32_t EngineFrame() const;
    void OnTimeTyped(const CKvString& text, bool confirmed);
    void ResumePlayState();

    CKvTimelineView& m_view;
    CKvPlayhead& m_playhead;
    CPayload m_payload{*this};
    CKvWindow* m_line = nullptr;  // owned by the view's container
    std::unique_ptr<CKvTimecodeEdit> m_timeEditor;
    std::int32_t m_baseX = 0;
    std::int32_t m_timeX = 1000000;
    std::int32_t m_lastPosition = INT_MAX;
    std::int32_t m_channel = -1;
    bool m_isMaster = false;
    bool m_follows = true;
    CKvRect m_channelBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    CKvRect m_timeBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    CKvRect m_dragBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    CKvRect m_playBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    CKvTimeCode m_time;
    CKvTimeCode m_shownTime;
    EDrag m_drag = EDrag::None;
    std::int32_t m_pressX = 0;
    std::int32_t m_savedPlayState = -1;
    bool m_removeAfterMove = false;
};
