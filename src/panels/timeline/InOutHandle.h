#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "core/TimeCode.h"
#include "ui/core/Window.h"

class CKvRasterImage;
class CKvTimeRuler;
class CKvTimecodeEdit;
class CKvTimelineEditor;

/// The handle of the composition's in point ("HandleIn") or out point ("HandleOut") on the ruler, showing its
/// time. Dragging moves the point (Shift moves both), a double-click types a time, Ctrl-click resets it. The handle
/// never changes the composition: it posts "In_Outs.SetInPoint" or "In_Outs.SetOutPoint", whose handler calls
/// `Update`. The out handle's command takes the last frame of the range. Main thread only.
class CKvInOutHandle final : public CKvWindow {
public:
    /// Frames the handles post stay within these, so that no value stands for a reset nor overflows the
    /// handler's arithmetic.
    static constexpr std::int32_t kMinFrame = INT_MIN + 2;
    static constexpr std::int32_t kMaxFrame = INT_MAX - 2;

    CKvInOutHandle(CKvTimelineEditor& editor, CKvTimeRuler& ruler, bool isOut);
    ~CKvInOutHandle() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// Taking the capture away ends a drag and its edge marks.
    void ReleaseCapture() override;

    /// Position, text and tooltip again from the composition's point; cheap when nothing moved.
    void Update();
    void SetPartner(CKvInOutHandle* partner) { m_partner = partner; }
    void SetShowTimeInFrames(bool frames);
    [[nodiscard]] bool IsOut() const { return m_isOut; }
    /// The frame shown: the point, or the range's start (end) while the point is not set.
    [[nodiscard]] std::int32_t GetFrame() const { return m_frame; }
    [[nodiscard]] bool IsDefault() const { return m_isDefault; }
    [[nodiscard]] bool IsDragging() override { return m_dragging; }
    [[nodiscard]] CKvTimecodeEdit* GetTimecodeEdit() const { return m_timecodeEdit.get(); }
    [[nodiscard]] const CKvRect& GetLabelRect() const { return m_labelRect; }

private:
    bool OnMouse(const CKvMouseEvent& mouse);
    void DragTo(const CKvMouseEvent& mouse);
    void EndDrag();
    void OpenEntry();
    void OnEntryCommitted(const CKvString& text, bool changed);
    /// Posts the command of this handle (`other` false) or of the opposite one for a frame of the range; the out
    /// point's command takes the frame before `frame`. During a drag the command carries the drag's number as
    /// its value, so that every point of the drag joins one undo step.
    void PostPoint(bool outPoint, std::int64_t frame) const;
    void PostReset(bool outPoint) const;
    [[nodiscard]] std::int32_t StoredPoint() const;
    [[nodiscard]] std::int32_t ShownPoint() const;
    void BuildToolTip();

    CKvTimelineEditor& m_editor;
    CKvInOutHandle* m_partner = nullptr;  // the opposite handle, the editor's
    const CKvRasterImage* m_image;        // the UI resources'
    bool m_isOut;
    bool m_showFrames = false;
    std::int32_t m_frame = INT_MAX;
    std::int32_t m_x = 0;
    CKvTimeCode m_timeCode;
    bool m_isDefault = true;
    bool m_updated = false;
    CKvRect m_labelRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    std::unique_ptr<CKvTimecodeEdit> m_timecodeEdit;

    // The drag, from left press to left release.
    bool m_dragging = false;
    CKvPoint m_pressPoint{};
    std::int32_t m_startFrame = 0;
    std::int32_t m_otherStartFrame = INT_MAX;
    std::int32_t m_lastSentFrame = 0;
    double m_pixelsPerFrame = 1.0;
    std::int32_t m_gesture = 0;  // the drag's number, 0 outside a drag
};
