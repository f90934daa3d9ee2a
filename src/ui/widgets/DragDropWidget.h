#pragma once

#include <cstdint>
#include <memory>

#include "ui/core/DragPayload.h"
#include "ui/widgets/Control.h"

class CKvRasterImage;

/// The base of controls that can be dragged somewhere: a framed tile with a text and an icon that turns a press
/// and a move into a drag of the payload the concrete widget makes. The icon is a picture of the UI resources, or
/// "*WxH@colour" for a solid swatch of that size. Main thread only.
class CKvDragDropWidget : public CKvControl {
public:
    CKvDragDropWidget(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                      const CKvString& text, const CKvString& icon);
    /// Ends a drag of its own payload that is still running.
    ~CKvDragDropWidget() override;

    bool OnEvent(CKvEvent& event) override;
    /// Forgets a press whose release will not come (a window turned modal): no later move starts a drag.
    void CancelDrag() override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    /// What a drag of this widget carries; null starts no drag.
    [[nodiscard]] virtual std::unique_ptr<CKvDragPayload> CreateDragPayload() = 0;

    void SetText(const CKvString& text);
    /// For subclasses; straight 0xAABBGGRR.
    void SetColour(std::uint32_t colour);

    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] std::uint32_t GetColour() const { return m_colour; }
    [[nodiscard]] const CKvRasterImage* GetIcon() const { return m_icon; }
    [[nodiscard]] bool IsHovered() const { return m_hovered; }
    [[nodiscard]] bool IsPressed() const { return m_pressed; }
    /// The payload of the drag this widget started last; it lives until the next drag or the widget goes.
    [[nodiscard]] CKvDragPayload* GetPayload() const { return m_payload.get(); }

private:
    CKvString m_text;
    std::uint32_t m_colour = 0xFFC0C0C0u;
    bool m_hovered = false;
    bool m_pressed = false;
    CKvPoint m_grabOffset;
    const CKvRasterImage* m_icon = nullptr;  // the UI resources', or m_ownIcon
    std::unique_ptr<CKvRasterImage> m_ownIcon;
    const CKvRasterImage* m_frame;
    std::unique_ptr<CKvDragPayload> m_payload;
};
