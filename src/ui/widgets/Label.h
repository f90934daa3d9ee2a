#pragma once

#include <cstdint>

#include "ui/core/Window.h"

class CKvRasterImage;

/// The static text of the widget set, with an optional icon, sized to its text and placed at an anchor point by
/// two alignment modes. Clicks fall through it to the window below. Main thread only.
class CKvLabel : public CKvWindow {
public:
    /// Horizontal mode: 0 left edge at the anchor, 1 right edge, 2 centred. Vertical: 2 centred, 3 top edge,
    /// 4 bottom edge. `icon` (not owned) wins over `iconName`.
    CKvLabel(CKvWindowContainer* parent, const CKvPoint& anchor, std::int32_t horizontalMode, std::int32_t verticalMode,
             bool visible, const CKvString& text, float fontSize = 10.0f, const CKvString& iconName = CKvString(),
             const CKvRasterImage* icon = nullptr, std::uint16_t iconAlpha = 256);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    void SetText(const CKvString& text);
    void SetTextColour(std::uint32_t colour);
    /// Null looks the stored icon name up again.
    void SetIcon(const CKvRasterImage* icon);
    /// An empty name clears the icon.
    void SetIconByName(const CKvString& name);
    void SetFontSize(float size);
    /// Moves the anchor to the point of `rect` that the modes name.
    void AlignToRect(const CKvRect& rect);
    /// Sizes the label to its text (and icon) and places it at the anchor.
    void UpdateGeometry();

    [[nodiscard]] const CKvString& GetText() const { return m_text; }
    [[nodiscard]] const CKvPoint& GetAnchor() const { return m_anchor; }
    [[nodiscard]] float GetFontSize() const { return m_fontSize; }
    [[nodiscard]] std::uint32_t GetTextColour() const { return m_textColour; }
    [[nodiscard]] const CKvRasterImage* GetIcon() const { return m_icon; }

private:
    CKvString m_text;
    CKvString m_iconName;
    std::uint16_t m_iconAlpha;
    std::uint32_t m_textColour;
    CKvPoint m_anchor;
    std::int32_t m_horizontalMode;
    std::int32_t m_verticalMode;
    float m_fontSize;
    const CKvRasterImage* m_icon;  // the UI resources' or the caller's
};
