#pragma once

#include <cstdint>
#include <memory>

#include "core/Rect.h"
#include "core/String.h"
#include "markup/MarkupDocument.h"
#include "ui/core/Window.h"
#include "ui/markup/LinkHover.h"

/// The scrolled area of a text window, in the panel colour.
class CKvTextViewport final : public CKvWindow {
public:
    CKvTextViewport(CKvWindowContainer* parent, const CKvRect& rect);
};

/// The page of a text window: markup laid out once for its own extent, scrolled in the viewport. A click on a
/// link whose target begins with "exec:" posts the rest as a command message.
class CKvHyperTextView final : public CKvWindow {
public:
    CKvHyperTextView(CKvWindowContainer* parent, CKvTextViewport* viewport, const CKvRect& rect);

    /// Replaces the page and sizes the window to it.
    void SetText(const CKvString& markup);

    [[nodiscard]] bool AcceptsFocus() override { return true; }
    bool OnEvent(CKvEvent& event) override;
    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;

    [[nodiscard]] const CKvMarkupDocument& GetDocument() const { return *m_document; }
    [[nodiscard]] const CKvString& GetHoveredLink() const { return m_hover.GetTarget(); }

private:
    CKvTextViewport* m_viewport;  // the window it scrolls in
    std::unique_ptr<CKvMarkupDocument> m_document;
    CKvLinkHover m_hover;
    CKvRect m_contentRect;
    CKvPoint m_paintOrigin;  // top-left corner of the last paint rect
};

/// A movable, resizable, dockable window that shows a page of markup with links that run actions: the help page
/// of all actions, or the compositing engine's error report. Text set while it is hidden waits until it shows.
class CKvTextWindow final : public CKvWindow {
public:
    CKvTextWindow(CKvWindowContainer* parent, const CKvRect& rect);
    ~CKvTextWindow() override;

    void SetText(const CKvString& markup);

    void OnVisibilityChanged(bool visible, bool firstTime) override;
    /// At least 48 pixels wide and 64 high, growing from the edge that stayed.
    void ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) override;

    [[nodiscard]] CKvTextViewport& GetViewport() const { return *m_viewport; }
    [[nodiscard]] CKvHyperTextView& GetContent() const { return *m_content; }
    [[nodiscard]] const CKvString& GetPendingText() const { return m_pendingText; }

private:
    void ShowText(const CKvString& markup);

    std::unique_ptr<CKvTextViewport> m_viewport;
    std::unique_ptr<CKvHyperTextView> m_content;  // a child of the viewport; goes first
    CKvString m_pendingText;
};
