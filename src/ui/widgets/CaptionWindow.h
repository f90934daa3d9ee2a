#pragma once

#include <cstdint>

#include "ui/core/Window.h"

/// The tooltip: a small box with one text that appears below the pointer after the show delay and goes after the
/// hide delay. It stays inside the view of its display, above the pointer near the bottom. An overlay that the
/// pointer passes through. Disabled, it never shows. Main thread only.
class CKvCaptionWindow : public CKvWindow {
public:
    static constexpr std::int32_t kShowTimer = 0;
    static constexpr std::int32_t kHideTimer = 1;

    explicit CKvCaptionWindow(CKvWindowContainer* parent);
    ~CKvCaptionWindow() override;

    /// A text places the box at the point (display coordinates) and, while hidden, starts the show delay; an empty
    /// text hides the box at once.
    void SetText(const CKvPoint& point, const CKvString& text);
    /// Places the box for the current text at the point.
    void ShowAt(const CKvPoint& point);
    void OnTimer(std::int32_t id) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    /// Milliseconds.
    void SetDelays(std::uint32_t showDelay, std::uint32_t hideDelay) {
        m_showDelay = showDelay;
        m_hideDelay = hideDelay;
    }
    [[nodiscard]] const CKvString& GetText() const { return m_text; }

private:
    CKvString m_text;
    std::uint32_t m_showDelay = 1000;
    std::uint32_t m_hideDelay = 5000;
};
