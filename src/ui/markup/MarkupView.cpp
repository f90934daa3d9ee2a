#include "ui/markup/MarkupView.h"

#include <algorithm>

#include "raster/RasterImage.h"
#include "ui/paint/PaintScope.h"

CKvMarkupWindowObject::CKvMarkupWindowObject(CKvWindow* window, bool ownsWindow, bool stretches)
    : m_lastDrawn{window->GetRect().left, window->GetRect().top},
      m_window(window),
      m_ownsWindow(ownsWindow),
      m_stretches(stretches) {}

CKvMarkupWindowObject::~CKvMarkupWindowObject() {
    if (m_ownsWindow) delete m_window;
}

void CKvMarkupWindowObject::SetWidth(std::int32_t width) {
    const CKvRect& rect = m_window->GetRect();
    m_window->SetGeometry({rect.left, rect.top, rect.left + width, rect.bottom}, false);
}

void CKvMarkupWindowObject::Draw(CKvRasterImage&, const CKvPoint& point, const CKvRect&) {
    const CKvRect& rect = m_window->GetRect();
    m_window->Move({rect.left + point.x - m_lastDrawn.x, rect.top + point.y - m_lastDrawn.y});
    m_lastDrawn = point;
}

CKvMarkupView::CKvMarkupView(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool noSurface,
                             const CKvMarkupStyle* baseStyle)
    : CKvMarkupDocument(baseStyle), CKvWindow(parent, rect, {.visible = visible, .noSurface = noSurface}, {}) {
    SetBackground(0x80808080u);
}

CKvMarkupView::~CKvMarkupView() {
    // The embedded windows go before the window that holds them.
    Clear();
}

bool CKvMarkupView::CreateWindowElement(const CKvMarkupElement& element, CKvMarkupObject*& object) {
    if (element.GetHash() == CKvMarkupElement::kWindowHash && element.Is("WINDOW")) {
        std::int32_t width = 0;
        if (element.GetAttribute("width").ToInt(width)) m_layoutWidth = width;
        std::uint32_t colour = 0;
        if (element.GetAttribute("color").ToColor(colour)) SetBackground(colour);
        m_title = element.GetAttribute("title", m_title);
        const CKvString halign = element.GetAttribute("halign");
        if (halign.EqualsNoCase("left")) GetRoot().SetHorizontalAlignment(0);
        if (halign.EqualsNoCase("center")) GetRoot().SetHorizontalAlignment(2);
        if (halign.EqualsNoCase("right")) GetRoot().SetHorizontalAlignment(1);
        const CKvString valign = element.GetAttribute("valign");
        if (valign.EqualsNoCase("top")) GetRoot().SetVerticalAlignment(3);
        if (valign.EqualsNoCase("center")) GetRoot().SetVerticalAlignment(2);
        if (valign.EqualsNoCase("bottom")) GetRoot().SetVerticalAlignment(4);
        return true;
    }
    CKvWindow* window = nullptr;
    bool owns = true;
    bool stretches = false;
    if (!CreateControl(element, window, owns, stretches)) return false;
    if (!window) return true;
    window->SendToBack();
    window->SetNoRaise(true);
    object = AddObject(std::make_unique<CKvMarkupWindowObject>(window, owns, stretches));
    return true;
}

void CKvMarkupView::Relayout() {
    if (GetRoot().GetChildren().empty()) m_layoutWidth = 0;
    SetGeometry(GetRect(), false);
    Invalidate();
}

bool CKvMarkupView::CreateControl(const CKvMarkupElement&, CKvWindow*&, bool&, bool&) {
    return false;
}

void CKvMarkupView::PaintBackground(CKvPaintScope& scope, const CKvRect& rect) {
    scope.FillRect(rect, GetBackground(), true);
}

CKvSize CKvMarkupView::GetContentSize(const CKvRect& rect) {
    const CKvRect laid =
        GetRoot().LayoutAt({0, 0, std::max(m_layoutWidth, rect.Width()), rect.Height()}, NeedsRelayout());
    if (laid.IsEmpty()) return {0, 0};
    return {laid.right, laid.bottom};
}

void CKvMarkupView::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    PaintBackground(scope, paintRect);
    CKvRasterImage* pixels = scope.GetSurface().GetPixels();
    if (!pixels) return;
    CKvRect dirty = CKvRect::Empty();
    Draw(*pixels, paintRect, &paintRect, &dirty, false, m_centre);
    if (!dirty.IsEmpty()) scope.GetSurface().Invalidate(&dirty);
}
