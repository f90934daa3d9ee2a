#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "core/SharedResource.h"
#include "core/undo/UndoManager.h"
#include "grading/Keyframed.h"
#include "ui/core/Window.h"

class CKvRasterImage;

/// What a keyframe strip asks of the track view that holds it.
class IKvKeyframeStripOwner {
public:
    virtual ~IKvKeyframeStripOwner() = default;
    [[nodiscard]] virtual bool IsTimelineLocked() const = 0;
    [[nodiscard]] virtual bool IsTrackLocked() const = 0;
    /// The hidden strip's object now has keyframes worth showing: lay the row out again.
    virtual void OnKeyframesAppeared() = 0;
    /// Keyframes moved: the playheads and the viewer show the change.
    virtual void OnKeyframesMoved() = 0;
};

/// A 15-pixel strip with the keyframes of one keyframed attribute of the current clip (its grading, mask or pan
/// and scan), drawn along the time axis; interpolated keyframes are joined by an arrow from the one before.
/// Clicks, Shift and Ctrl and a rubber band select keyframes; dragging moves the selection as one undo step. The
/// strip is its object's keyframe listener while attached and hears undo restores. It keeps the object alive while
/// it shows it: a clip may take another mask or grading before its row is laid out again, and the old one then
/// has no other holder. Main thread only.
class CKvKeyframeStrip final : public CKvWindow, public IKvKeyframeListener, public CKvUndoRestoreListener {
public:
    /// The keyframe kinds that the strip draws; objects report 0 and 1, masks also 2 and 4.
    enum EMarkerKind : std::int32_t { Interpolated = 0, Plain = 1, AltColour = 2, Locked = 3, AltColourLocked = 4 };

    struct Marker {
        double time = 0;  ///< frames from the clip start
        bool selected = false;
        std::int32_t kind = Plain;
    };

    CKvKeyframeStrip(CKvWindowContainer* parent, IKvKeyframeStripOwner& owner, const CKvRect& rect);
    ~CKvKeyframeStrip() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    [[nodiscard]] CKvString GetToolTip(const CKvPoint& point) const override;
    [[nodiscard]] bool ToolTipDependsOnPoint() const override { return true; }
    /// Taking the capture away (hiding, disabling) ends a press without moving anything.
    void ReleaseCapture() override;

    /// Attaches an object (null detaches), becoming its listener, and reads its keyframes.
    void SetKeyframed(IKvKeyframed* keyframed);
    [[nodiscard]] IKvKeyframed* GetKeyframed() const { return m_keyframed; }
    /// The frames at the left edge and across the width, and the clip's own range, all from the clip start.
    void SetRange(double viewStart, double viewLength, double clipStart, double clipLength);

    // IKvKeyframeListener
    void Refresh() override;
    [[nodiscard]] bool HasSelection() override;
    void DeleteSelected() override;

    // CKvUndoRestoreListener
    void OnStateRestored(IKvSharedDataHolder* object) override;

    [[nodiscard]] const std::vector<Marker>& GetMarkers() const { return m_markers; }
    [[nodiscard]] bool IsPressed() const { return m_pressed; }
    /// The strip x of a time (frames from the clip start), for a strip `width` pixels wide.
    [[nodiscard]] std::int32_t TimeToX(double time, std::int32_t width) const;

private:
    bool OnMouse(const CKvMouseEvent& mouse);
    void Press(const CKvPoint& local, bool shift, bool control);
    void Release(bool shift, bool control);
    void EndPress();
    void MoveSelection();
    [[nodiscard]] static bool IsLockedKind(std::int32_t kind) { return kind == Locked || kind == AltColourLocked; }

    IKvKeyframeStripOwner& m_owner;
    IKvKeyframed* m_keyframed = nullptr;  // the object that m_kept keeps alive
    CKvRef<CKvSharedResource> m_kept;
    std::vector<Marker> m_markers;  // in time order
    const CKvRasterImage* m_icon;   // the UI resources'
    const CKvRasterImage* m_iconAltColour;
    const CKvRasterImage* m_iconSelected;

    double m_viewStart = 0;
    double m_viewLength = 1;
    double m_clipStart = 0;
    double m_clipEnd = 0;

    // The press, from left press to left release.
    bool m_pressed = false;
    bool m_rubberBand = false;
    double m_dragOffset = 0;  // frames
    CKvPoint m_pressPoint{};
    std::int32_t m_hitMarker = -1;  // index in m_markers
    CKvRect m_bandRect{0, 2, 0, 13};
};
