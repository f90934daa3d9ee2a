#pragma once

#include <cstdint>

#include "markup/MarkupDocument.h"
#include "ui/core/Window.h"

class CKvPaintScope;

/// A window embedded in a markup page: it stands in the text like a large character and is moved where the
/// painting puts it. Owned by the page's object list; the window goes with it when the object owns it.
class CKvMarkupWindowObject final : public CKvMarkupObject {
public:
    CKvMarkupWindowObject(CKvWindow* window, bool ownsWindow, bool stretches);
    ~CKvMarkupWindowObject() override;

    [[nodiscard]] CKvString GetName() const override { return m_window->GetName(); }
    [[nodiscard]] bool StretchesToWidth() const override { return m_stretches; }
    /// Keeps the window's left, top and bottom.
    void SetWidth(std::int32_t width) override;
    [[nodiscard]] std::int32_t GetWidth() const override { return m_window->Width(); }
    [[nodiscard]] std::int32_t GetHeight() const override { return m_window->Height(); }
    /// Moves the window by how far the point moved since the last drawing; the window paints itself.
    void Draw(CKvRasterImage& image, const CKvPoint& point, const CKvRect& clip) override;
    [[nodiscard]] CKvWindow* GetWindow() const { return m_window; }

private:
    CKvPoint m_lastDrawn;
    CKvWindow* m_window;
    bool m_ownsWindow;
    bool m_stretches;
};

/// A window that shows a markup page: it paints the page, reports the page's size as its content size (so that
/// scroll bars come when the page is larger), reads the WINDOW tag, and lets subclasses turn their own tags into
/// embedded controls. Clicks on links are left to owners and subclasses, which hit-test the root box.
class CKvMarkupView : public CKvMarkupDocument, public CKvWindow {
public:
    CKvMarkupView(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool noSurface,
                  const CKvMarkupStyle* baseStyle = nullptr);
    ~CKvMarkupView() override;

    /// WINDOW sets the layout width, background, title and the root's alignments; every other tag goes to
    /// `CreateControl`, and a window it returns is embedded at the tag's place.
    bool CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object) override;
    /// Applies the geometry again for the new content size and repaints.
    void Relayout() override;
    /// A control for a tag of a subclass's: `window` null with true means handled without a control. `owns`
    /// (true on entry) hands the window to the page; `stretches` gives it the full width of its line.
    virtual bool CreateControl(const CKvMarkupElement& element, CKvWindow*& window, bool& owns, bool& stretches);
    /// Fills the rect with the window's background.
    virtual void PaintBackground(CKvPaintScope& scope, const CKvRect& rect);

    void Paint(CKvPaintScope& scope, const CKvRect& paintRect) override;
    [[nodiscard]] CKvSize GetContentSize(const CKvRect& rect) override;

    [[nodiscard]] std::int32_t GetLayoutWidth() const { return m_layoutWidth; }
    [[nodiscard]] const CKvString& GetTitle() const { return m_title; }
    [[nodiscard]] bool GetCentre() const { return m_centre; }
    void SetCentre(bool centre) { m_centre = centre; }

private:
    std::int32_t m_layoutWidth = 0;  // the page is laid out at least this wide
    CKvString m_title{"(untitled)"};
    bool m_centre = false;
};
