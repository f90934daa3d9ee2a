#pragma once

#include "ui/widgets/Control.h"

class CKvDragPayload;
class CKvRasterImage;

/// The grip in a track's header: pressing it and moving the pointer starts dragging the payload it was given
/// (the track view's), which the timeline views take as a move of that track. A click without a move does
/// nothing. Disabled, it ignores the mouse and draws its icon faint. Main thread only.
class CKvTrackDragButton final : public CKvControl {
public:
    CKvTrackDragButton(CKvDragPayload& payload, CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvTrackDragButton() override;

    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    void ReleaseCapture() override;

    void SetDisabled(bool disabled);
    [[nodiscard]] bool IsDisabled() const { return m_disabled; }
    [[nodiscard]] bool IsPressed() const { return m_pressed; }
    /// The piece of the "Button" image and its split point for a button `height` pixels high.
    static void FramePiece(std::int32_t height, CKvRect& cell, CKvPoint& split);

private:
    CKvDragPayload& m_payload;
    const CKvRasterImage* m_icon;        // the UI resources'
    const CKvRasterImage* m_frameImage;  // the UI resources'
    bool m_pressed = false;
    bool m_disabled = false;
};

/// The translucent bar shown where a dragged track or clip would be dropped. It takes no input, so the pointer
/// reaches what lies below.
class CKvDropIndicator final : public CKvWindow {
public:
    static constexpr std::uint32_t kColour = 0xa00000ffu;

    CKvDropIndicator(CKvWindowContainer* parent, const CKvRect& rect);
    bool OnEvent(CKvEvent& event) override {
        (void)event;
        return false;
    }
};
