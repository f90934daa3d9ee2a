#pragma once

#include <functional>
#include <memory>

#include "core/Rect.h"
#include "core/String.h"
#include "playback/display/DisplayBlitter.h"
#include "ui/core/Window.h"

class CKvFrameBuffer;
class CKvSplitMarkerOverlay;

/// Where the two labels of a split go, along the picture's bottom (side by side) or left edge (one above the
/// other); an empty rect hides a label. `divider` is the split's position in window pixels.
struct SKvSplitMarkerPlaces {
    CKvRect left;
    CKvRect right;
};
[[nodiscard]] SKvSplitMarkerPlaces PlaceSplitMarkers(const CKvRect& picture, std::int32_t divider, bool overUnder);

/// The label of a shown frame: its folder and file name ("reel1/a.1001.dpx"); empty when the frame is missing or
/// its metadata lacks a part.
[[nodiscard]] CKvString SplitMarkerText(const CKvFrameBuffer* frame);

/// One label of a split: the name of the source of one side, dragged to move the divider.
class CKvSplitMarkerLabel final : public CKvWindow {
public:
    CKvSplitMarkerLabel(CKvWindowContainer* parent, CKvSplitMarkerOverlay& owner, bool left);

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    void SetLabel(const CKvString& text, bool horizontal);
    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] bool IsHorizontal() const { return m_horizontal; }

private:
    CKvSplitMarkerOverlay& m_owner;
    bool m_left;
    bool m_horizontal = true;
    bool m_dragging = false;
    CKvString m_text;
};

/// Labels the two sides of the viewer when it shows two pictures at once (the two eyes of a stereo pair, or
/// two playheads side by side or one above the other) with the names of their sources, and lets the user drag
/// the divider by a label. Follows every frame the display shows. Main thread only.
class CKvSplitMarkerOverlay final : public CKvDisplayListener {
public:
    /// `dragSplit` moves the divider to a point of the window (the application's split drag).
    CKvSplitMarkerOverlay(CKvDisplayBlitter& blitter, CKvWindowContainer& parent,
                          std::function<void(const CKvPoint&, bool start)> dragSplit);
    ~CKvSplitMarkerOverlay() override;

    void OnViewsDrawn() override;
    void Drag(const CKvPoint& point, bool start) {
        if (m_dragSplit) m_dragSplit(point, start);
    }

    [[nodiscard]] CKvSplitMarkerLabel& GetLeft() const { return *m_left; }
    [[nodiscard]] CKvSplitMarkerLabel& GetRight() const { return *m_right; }

private:
    std::function<void(const CKvPoint&, bool)> m_dragSplit;
    std::unique_ptr<CKvSplitMarkerLabel> m_left;
    std::unique_ptr<CKvSplitMarkerLabel> m_right;
};
