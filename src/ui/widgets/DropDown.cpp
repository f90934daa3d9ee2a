#include "ui/widgets/DropDown.h"

#include <algorithm>

#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/ScrollBar.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kRow = CKvDropDownPopup::kRowHeight;
// The list's colours, from the UI preferences.
constexpr std::uint32_t kListBackground = 0xFF1E1E1Eu;
constexpr std::uint32_t kSelectionColour = 0xFFC8C8C8u;
constexpr std::uint32_t kSelectedTextColour = 0xFF000000u;
constexpr std::uint32_t kListFrameColour = 0xFF646464u;

std::int32_t DisplayHeight(const CKvWindow& window) {
    return GetUIHost().GetViewRect(window.IsOnSecondaryDisplay()).Height();
}

}  // namespace

// The list.

CKvDropDownPopup::CKvDropDownPopup(CKvWindowContainer* parent, CKvDropDown* owner)
    : CKvRowList(parent, *owner, 0), m_owner(owner) {}

std::int32_t CKvDropDownPopup::RowCount() const {
    return m_owner->GetCount();
}

void CKvDropDownPopup::KeepHotRowVisible() {
    ShowRow(m_owner->GetHotIndex());
}

bool CKvDropDownPopup::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const bool inside = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
    switch (mouse.kind) {
        case EMouseKind::LeftPress:
            if (inside) m_owner->SetCurrentIndex(m_owner->GetHotIndex(), true);
            CKvWindow::ReleaseCapture();
            m_owner->CloseList();
            break;
        case EMouseKind::Move:
            if (inside) {
                const std::int32_t row = RowAt(local);
                if (row >= 0 && row < m_owner->GetCount() && row != m_owner->GetHotIndex()) {
                    m_owner->SetHotIndex(row);
                    Invalidate();
                }
            }
            break;
        case EMouseKind::Wheel:
            ScrollByWheel(mouse.wheelDelta);
            break;
        default:
            break;
    }
    return true;
}

void CKvDropDownPopup::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kListBackground);
    const std::int32_t width = paintRect.Width();
    const auto [first, end] = ShownRows();
    CKvFont& font = WidgetText::Font();
    for (std::int32_t i = first; i < end; ++i) {
        const std::int32_t y = kRow * (i - first);
        const bool hot = i == m_owner->GetHotIndex();
        if (hot) scope.FillRect({0, y, width, y + kRow}, kSelectionColour, true);
        const CKvDropDown::Item& item = m_owner->GetItem(i);
        scope.DrawTextClipped(item.text.GetText(), {2, y + 8}, {2, y + 2, width - 2, y + 15}, font, WidgetText::kSize,
                              hot ? kSelectedTextColour : item.colour, 0, 2, nullptr);
    }
    scope.DrawRect(paintRect, kListFrameColour);
}

// The drop-down.

CKvDropDown::CKvDropDown(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool opensUpward,
                         const CKvString& name, std::int32_t style, CKvEventTarget* commandTarget)
    : CKvControl(parent, rect, visible, false, name),
      m_commandTarget(commandTarget ? commandTarget : (parent ? parent->GetOwner() : nullptr)),
      m_opensUpward(opensUpward),
      m_style(style) {
    AddTypeId<CKvDropDown>();
    m_arrow = WidgetImage(opensUpward ? "ArrowUp" : "ArrowDown");
    m_frameImage = WidgetImage(style == 1 ? "Button" : "FlatButton");
    m_list = std::make_unique<CKvDropDownPopup>(parent, this);
    // The base constructor placed the rect before this class could fix its height.
    SetGeometry(rect, true);
}

CKvDropDown::~CKvDropDown() = default;

void CKvDropDown::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    if (m_opensUpward) {
        newRect.top = newRect.bottom - kHeight;
    } else {
        newRect.bottom = newRect.top + kHeight;
    }
    if (m_list) {
        const CKvRect& list = m_list->GetRect();
        m_list->SetGeometry({newRect.left, list.top, newRect.right, list.bottom}, true);
    }
}

void CKvDropDown::SetParent(CKvWindowContainer* parent) {
    CKvControl::SetParent(parent);
    m_list->SetParent(parent);
}

void CKvDropDown::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvControl::OnVisibilityChanged(visible, firstTime);
    if (visible) return;
    // Hidden, it paints no more, and its paint is what hides a list that was closed a moment ago.
    if (m_list) m_list->SetVisible(false);
    DismissList();
}

void CKvDropDown::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
    if (!enabled) DismissList();
}

void CKvDropDown::DismissList() {
    if (!m_open) return;
    // The list lies beside the drop-down, not in it: it keeps its capture unless it is hidden too.
    m_list->SetVisible(false);
    CloseList();
}

void CKvDropDown::Post(EDropDownEventKind kind) {
    GetQueue()->PostEvent(
        std::make_unique<CKvDropDownEvent>(m_commandTarget, kind, this, m_currentIndex, GetItem(m_currentIndex).data));
}

void CKvDropDown::OnListOpened() {
    if (m_reportOpenAndClose) Post(EDropDownEventKind::ListOpened);
}

void CKvDropDown::OnSelectionChanged() {
    Post(EDropDownEventKind::SelectionChanged);
}

void CKvDropDown::OnListClosed() {
    if (m_reportOpenAndClose) Post(EDropDownEventKind::ListClosed);
}

const CKvDropDown::Item& CKvDropDown::GetItem(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return m_defaultItem;
    return m_items[static_cast<std::size_t>(index)];
}

std::int32_t CKvDropDown::InsertItem(const CKvString& text, std::uintptr_t data, std::int32_t index) {
    const std::int32_t at = std::clamp(index, 0, GetCount());
    m_items.insert(m_items.begin() + at, Item{text, data, WidgetText::kColour});
    SetGeometry(GetRect(), true);
    return at;
}

void CKvDropDown::RemoveItem(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return;
    m_items.erase(m_items.begin() + index);
    if (m_currentIndex == index) {
        m_currentIndex = -1;
    } else if (m_currentIndex > index) {
        --m_currentIndex;
    }
    Invalidate();
}

void CKvDropDown::SetItemText(std::int32_t index, const CKvString& text) {
    if (index < 0 || index >= GetCount()) return;
    m_items[static_cast<std::size_t>(index)].text = text;
    if (index == m_currentIndex) Invalidate();
}

void CKvDropDown::SetItemData(std::int32_t index, std::uintptr_t data) {
    if (index < 0 || index >= GetCount()) return;
    m_items[static_cast<std::size_t>(index)].data = data;
}

void CKvDropDown::SetItemColour(std::int32_t index, std::uint32_t colour) {
    if (index < 0 || index >= GetCount()) return;
    m_items[static_cast<std::size_t>(index)].colour = colour;
    if (index == m_currentIndex) Invalidate();
}

void CKvDropDown::SetCurrentIndex(std::int32_t index, bool notify) {
    if (index != m_currentIndex) {
        m_currentIndex = index;
        Invalidate();
    }
    if (notify) OnSelectionChanged();
}

bool CKvDropDown::SelectByData(std::uintptr_t data, bool notify) {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        if (m_items[static_cast<std::size_t>(i)].data != data) continue;
        SetCurrentIndex(i, notify);
        return true;
    }
    return false;
}

bool CKvDropDown::SelectByText(const CKvString& text, bool notify) {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
        if (m_items[static_cast<std::size_t>(i)].text.View() != text.View()) continue;
        SetCurrentIndex(i, notify);
        return true;
    }
    return false;
}

bool CKvDropDown::HasItem(const CKvString& text) const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const Item& item) { return item.text.View() == text.View(); });
}

void CKvDropDown::PlacePopupList() {
    const std::int32_t n = GetCount();
    const std::int32_t height = DisplayHeight(*this);
    const std::int32_t above = GetAbsolutePosition().y;
    const std::int32_t belowEdge = above + Height();
    const CKvRect& r = GetRect();
    const CKvRect upward{r.left, r.top - kRow * n, r.right, r.top};
    const CKvRect downward{r.left, r.bottom, r.right, r.bottom + kRow * n};
    CKvRect list;
    if (m_opensUpward) {
        list = (r.top - kRow * n < 0 && above < height - belowEdge) ? downward : upward;
    } else {
        list = (height < belowEdge + kRow * n && height - belowEdge < above) ? upward : downward;
    }
    m_list->SetGeometry(list, true);
    m_list->Invalidate();
    m_list->SetCapture(false);
    m_list->BringToFront();
    m_hotIndex = m_currentIndex;
    m_open = true;
    OpenChanged();
    OnListOpened();
}

void CKvDropDown::CloseList() {
    ReleaseFocus();
    m_open = false;
    OpenChanged();
    OnListClosed();
}

void CKvDropDown::OpenChanged() {
    Invalidate();
    // The same tip again, so that the caption asks for it anew and hides or shows it with the list.
    SetToolTip(CKvWindow::GetToolTip({}));
}

CKvString CKvDropDown::GetToolTip(const CKvPoint& point) const {
    return m_open ? CKvString() : CKvWindow::GetToolTip(point);
}

bool CKvDropDown::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) {
        auto& key = static_cast<CKvKeyEvent&>(event);
        if (!m_open || GetQueue()->GetFocus() != this || !key.pressed) return false;
        switch (key.keyCode) {
            case EKeyCode::Return:
            case EKeyCode::Enter | EKeyCode::KeypadBit:
                SetCurrentIndex(m_hotIndex, true);
                [[fallthrough]];
            case EKeyCode::Escape:
                m_open = false;
                OpenChanged();
                OnListClosed();
                ReleaseFocus();
                return true;
            case EKeyCode::Up:
                if (m_hotIndex > 0) --m_hotIndex;
                m_list->KeepHotRowVisible();
                return true;
            case EKeyCode::Down:
                if (m_hotIndex + 1 < GetCount()) ++m_hotIndex;
                m_list->KeepHotRowVisible();
                return true;
            default:
                return false;
        }
    }
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::Enter || mouse.kind == EMouseKind::Leave) {
        m_hot = mouse.kind == EMouseKind::Enter;
        if (!m_open) Invalidate();
    } else if (mouse.kind == EMouseKind::LeftPress) {
        PlacePopupList();
    }
    return true;
}

void CKvDropDown::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(0);
    m_list->SetVisible(m_open);
    const bool enabled = IsEnabled();
    if (m_frameImage) {
        const std::int32_t row = !enabled ? 75 : m_open ? 50 : m_hot ? 25 : 0;
        DrawFrame(scope, *m_frameImage, {0, row, 17, row + 25}, {8, row + 11}, paintRect);
    }
    const std::int32_t middle = (paintRect.top + paintRect.bottom) / 2;
    if (m_arrow) {
        CKvRect at{0, 0, static_cast<std::int32_t>(m_arrow->GetWidth()),
                   static_cast<std::int32_t>(m_arrow->GetHeight())};
        at.Align(paintRect.right - 10, middle, 2, 2);
        scope.DrawImageAt(*m_arrow, {at.left, at.top}, enabled ? 256 : 96, true);
    }
    const CKvMargins& m = GetBorderMargins();
    const CKvRect textRect{paintRect.left + m.left + 4, paintRect.top + m.top + 4, paintRect.right - m.right - 24,
                           paintRect.bottom - m.bottom - 4};
    const Item& item = GetItem(m_currentIndex);
    CKvFont& font = WidgetText::Font();
    const CKvString shown = font.ElideText(item.text.GetText(), WidgetText::kSize, textRect.Width(), false, true);
    std::uint32_t colour = item.colour;
    if (!enabled) colour = (colour & 0x00FFFFFFu) | (((colour >> 24) / 2) << 24);
    scope.DrawTextClipped(shown.GetText(), {textRect.left, (textRect.top + textRect.bottom) / 2}, textRect, font,
                          WidgetText::kSize, colour, 0, 2, nullptr);
}

void CKvDropDown::SetPlaceholder(const CKvString& text, std::uintptr_t data) {
    if (m_defaultItem.data == data && m_defaultItem.text.Compare(text) == 0) return;
    m_defaultItem.text = text;
    m_defaultItem.data = data;
    if (m_currentIndex < 0 || m_currentIndex >= GetCount()) Invalidate();
}

void CKvDropDown::SetPlaceholderColour(std::uint32_t colour) {
    if (m_defaultItem.colour == colour) return;
    m_defaultItem.colour = colour;
    if (m_currentIndex < 0 || m_currentIndex >= GetCount()) Invalidate();
}

bool CKvDropDownEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
