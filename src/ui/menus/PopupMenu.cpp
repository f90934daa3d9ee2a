#include "ui/menus/PopupMenu.h"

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

constexpr std::int32_t kRow = CKvPopupMenu::kRowHeight;
constexpr std::int32_t kMargin = CKvPopupMenu::kMargin;
// The list's colours: the UI preferences' menu colours and the fixed greys of disabled rows and separators.
constexpr std::uint32_t kMenuBackground = 0xFF1E1E1Eu;
constexpr std::uint32_t kMenuFrame = 0xFF646464u;
constexpr std::uint32_t kHoverFill = 0xFFA5A5A5u;
constexpr std::uint32_t kHoverText = 0xFF000000u;
constexpr std::uint32_t kGrey = 0xFF7D7D7Du;
// Room beside the label: the widest label plus this is the menu's width.
constexpr std::int32_t kLabelPadding = 30;

std::int32_t DisplayHeight(const CKvWindow& window) {
    return GetUIHost().GetViewRect(window.IsOnSecondaryDisplay()).Height();
}

/// Display coordinates of the content origin of the window's parent.
CKvPoint ParentOrigin(const CKvWindow& window) {
    return {window.GetAbsolutePosition().x - window.GetRect().left,
            window.GetAbsolutePosition().y - window.GetRect().top};
}

}  // namespace

// The list.

CKvPopupMenuList::CKvPopupMenuList(CKvWindowContainer* parent, CKvPopupMenu* owner)
    : CKvRowList(parent, *owner, kMargin), m_owner(owner) {
    AddTypeId<CKvPopupMenuList>();
    // A click on a row leaves the focus where it was: an edit box goes on editing while its suggestion is taken.
    SetClearsFocus(false);
}

std::int32_t CKvPopupMenuList::RowCount() const {
    return m_owner->GetItemCount();
}

void CKvPopupMenuList::ScrollToCurrent() {
    ShowRow(m_owner->GetHoverRow());
}

void CKvPopupMenuList::Close() {
    CKvWindow::ReleaseCapture();
    SetVisible(false);
    if (m_owner->GetItemCount() > 0) m_owner->Clear();
    m_owner->Invalidate();
    m_owner->OnClosed();
}

void CKvPopupMenuList::OnLeftPress() {
    const std::int32_t row = m_owner->GetHoverRow();
    const bool valid = m_owner->IsInRange(row);
    if (valid && m_owner->GetItem(row).opensSubmenu) {
        m_owner->m_currentRow = row;
        m_owner->OnItemChosen();
        m_owner->SetCurrentRow(row, false);
        m_owner->m_hoverRow = row;
        m_owner->Invalidate();
        return;
    }
    m_owner->SetCurrentRow(row, true);
    if (valid && (m_owner->GetItem(row).separator || m_owner->GetItem(row).disabled)) return;
    Close();
}

bool CKvPopupMenuList::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) {
        // Other keys are the menu's: a menu that walks its rows by the keyboard takes them there.
        if (static_cast<const CKvKeyEvent&>(event).keyCode != EKeyCode::Escape) return m_owner->OnEvent(event);
        Close();
        return true;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    auto& mouse = static_cast<CKvMouseEvent&>(event);
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    const bool inside = local.x >= 0 && local.y >= 0 && local.x < Width() && local.y < Height();
    switch (mouse.kind) {
        case EMouseKind::Move:
            if (inside) {
                const std::int32_t row = RowAt(local);
                if (row >= 0 && row < m_owner->GetItemCount() && row != m_owner->GetHoverRow()) {
                    m_owner->m_hoverRow = row;
                    Invalidate();
                }
            }
            break;
        case EMouseKind::Wheel:
            ScrollByWheel(mouse.wheelDelta);
            break;
        case EMouseKind::LeftPress:
            if (inside) {
                OnLeftPress();
            } else {
                Close();
            }
            break;
        default:
            break;
    }
    return true;
}

bool CKvPopupMenuList::TakesEscapeBefore(const CKvEventTarget* focus) const {
    return IsVisible() && focus != m_owner->GetNotificationTarget() && (focus == nullptr || !IsDescendantOf(focus));
}

void CKvPopupMenuList::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kMenuBackground);
    const std::int32_t width = paintRect.Width();
    const auto [first, end] = ShownRows();
    const bool withIcons = !m_owner->GetIcons().IsEmpty();
    CKvFont& font = WidgetText::Font();
    for (std::int32_t i = first; i < end; ++i) {
        const std::int32_t y = kMargin + kRow * (i - first);
        const CKvMenuItem& item = m_owner->GetItem(i);
        if (item.separator) {
            scope.DrawHLine({7, y + 8}, width - 14, kGrey, true);
            continue;
        }
        CKvRect box{2, y, width, y + kRow};
        const bool hover = i == m_owner->GetHoverRow() && !item.disabled;
        if (hover) scope.FillRect({5, y, width - 5, y + kRow}, kHoverFill, true);
        if (withIcons) {
            box.left += 15;
            box.right += 15;
            if (CKvRasterImage* icon = m_owner->GetIcons().Find(item.label))
                scope.DrawImageAt(*icon, {7, y + 3}, 256, true);
        }
        box.left += 5;
        const std::uint32_t colour = item.disabled ? kGrey : hover ? kHoverText : item.textColour;
        scope.DrawTextClipped(item.label.GetText(), {box.left, y + 8}, box, font, WidgetText::kSize, colour, 0, 2,
                              nullptr);
    }
    scope.DrawRect(paintRect, kMenuFrame);
}

// The menu.

CKvPopupMenu::CKvPopupMenu(CKvWindowContainer* parent, bool opensUpward, CKvEventTarget* notificationTarget,
                           EPopupAnchor anchor)
    : CKvControl(parent, {}, false, anchor == EPopupAnchor::Invisible, CKvString()),
      m_notificationTarget(notificationTarget ? notificationTarget : (parent ? parent->GetOwner() : nullptr)),
      m_opensUpward(opensUpward),
      m_anchorKind(anchor) {
    AddTypeId<CKvPopupMenu>();
    // The menu is an anchor, not a control of a segmented row.
    SetJoinEnabled(false);
    m_list = std::make_unique<CKvPopupMenuList>(parent, this);
}

CKvPopupMenu::~CKvPopupMenu() = default;

void CKvPopupMenu::SetVisible(bool visible) {
    if (m_list && (!visible || m_anchorKind == EPopupAnchor::Invisible)) m_list->SetVisible(visible);
    CKvControl::SetVisible(visible);
}

void CKvPopupMenu::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvControl::SetEnabled(enabled);
}

void CKvPopupMenu::ConstrainGeometry(const CKvRect& oldRect, CKvRect& newRect) {
    (void)oldRect;
    if (!m_list) return;
    const CKvRect& list = m_list->GetRect();
    m_list->SetGeometry({newRect.left, list.top, newRect.right, list.bottom}, true);
}

void CKvPopupMenu::Post(EMenuSelectKind kind) {
    const CKvMenuItem& item = GetItem(m_currentRow);
    GetQueue()->PostEvent(
        std::make_unique<CKvMenuSelectEvent>(m_notificationTarget, kind, this, m_currentRow, item.label, item.target));
}

void CKvPopupMenu::OnOpened() {
    if (m_notifyOpenClose) Post(EMenuSelectKind::Opened);
}

void CKvPopupMenu::OnItemChosen() {
    Post(EMenuSelectKind::ItemChosen);
}

void CKvPopupMenu::OnClosed() {
    if (m_notifyOpenClose) Post(EMenuSelectKind::Closed);
}

const CKvMenuItem& CKvPopupMenu::GetItem(std::int32_t index) const {
    return IsInRange(index) ? *m_items[static_cast<std::size_t>(index)] : m_defaultItem;
}

void CKvPopupMenu::Widen(const CKvString& label) {
    const std::int32_t wanted =
        WidgetText::Font().MeasureText(label.GetText(), WidgetText::kSize).width + kLabelPadding;
    if (m_width <= 0 || m_width < wanted) m_width = wanted;
}

std::uint32_t CKvPopupMenu::Insert(std::unique_ptr<CKvMenuItem> item, std::uint32_t index) {
    const auto at = std::min<std::size_t>(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return static_cast<std::uint32_t>(at);
}

std::uint32_t CKvPopupMenu::InsertItem(const CKvString& label, void* target, std::uint32_t index, bool disabled) {
    auto item = std::make_unique<CKvMenuItem>();
    item->label = label;
    item->target = target;
    item->disabled = disabled;
    Widen(label);
    return Insert(std::move(item), index);
}

std::uint32_t CKvPopupMenu::InsertItemObject(std::unique_ptr<CKvMenuItem> item, std::uint32_t index, bool disabled) {
    item->disabled = disabled;
    Widen(item->label);
    return Insert(std::move(item), index);
}

std::uint32_t CKvPopupMenu::InsertSeparator(std::uint32_t index) {
    auto item = std::make_unique<CKvMenuItem>();
    item->separator = true;
    return Insert(std::move(item), index);
}

void CKvPopupMenu::DeleteItems() {
    m_items.clear();
}

void CKvPopupMenu::Clear() {
    DeleteItems();
    m_currentRow = -1;
    Invalidate();
}

void CKvPopupMenu::PopupAt(const CKvPoint& point) {
    if (m_items.empty()) return;
    Move(point);
    ArrangeAt({point.x, point.y, point.x, point.y});
}

void CKvPopupMenu::Arrange() {
    ArrangeAt(GetRect());
}

void CKvPopupMenu::Rearrange() {
    ArrangeAt(m_anchor);
}

void CKvPopupMenu::ArrangeBelowSelf(std::int32_t listWidth) {
    m_listWidth = std::max(1, listWidth);
    ArrangeAt(GetRect());
}

void CKvPopupMenu::ArrangeAt(const CKvRect& anchor) {
    // A window is at least one pixel high, so a point is kept here as the zero-high anchor it stands for.
    m_anchor = anchor;
    const std::int32_t top = anchor.top;
    const std::int32_t bottom = anchor.bottom;
    const std::int32_t left = anchor.left;
    const std::int32_t width = m_listWidth > 0 ? m_listWidth : m_width;
    if (m_listWidth <= 0) SetGeometry({left, top, left + width, bottom}, true);
    const std::int32_t displayTop = GetAbsolutePosition().y;
    const std::int32_t anchorHeight = bottom - top;
    const std::int32_t rows = kRow * GetItemCount();
    const std::int32_t displayHeight = DisplayHeight(*this);
    const std::int32_t roomBelow = displayHeight - (displayTop + anchorHeight);
    const std::int32_t roomAbove = displayTop;
    CKvRect list;
    if (!m_opensUpward) {
        list = {left, bottom, left + width, bottom + rows + 2 * kMargin};
        if (displayTop + anchorHeight + rows + 2 * kMargin > displayHeight && roomAbove > roomBelow) {
            list = {left, top - rows, left + width, top};
        }
    } else {
        list = {left, top - rows - 2 * kMargin, left + width, top};
        if (ParentOrigin(*this).y + list.top < 0 && roomBelow > roomAbove)
            list = {left, bottom, left + width, bottom + rows};
    }
    m_list->SetGeometry(list, true);
    m_list->Invalidate();
    m_list->SetCapture(false);
    m_list->BringToFront();
    m_hoverRow = -1;
    m_list->SetVisible(true);
    SetVisible(true);
    Invalidate();
    OnOpened();
}

void CKvPopupMenu::SetCurrentRow(std::int32_t index, bool notify) {
    if (IsInRange(index) && (GetItem(index).separator || GetItem(index).disabled)) return;
    if (index != m_currentRow) {
        m_currentRow = m_hoverRow = index;
        Invalidate();
        m_list->Invalidate();
    }
    if (notify) OnItemChosen();
}

void CKvPopupMenu::SetItemColor(const CKvString& label, std::uint32_t colour) {
    for (auto& item : m_items) {
        if (item->label.Compare(label, EStringCompare::NoCase) == 0) {
            item->textColour = colour;
            return;
        }
    }
}

void CKvPopupMenu::SetItemColorAt(std::int32_t index, std::uint32_t colour) {
    if (IsInRange(index)) m_items[static_cast<std::size_t>(index)]->textColour = colour;
}

void CKvPopupMenu::SetItemTarget(std::int32_t index, void* target) {
    if (IsInRange(index)) m_items[static_cast<std::size_t>(index)]->target = target;
}

void CKvPopupMenu::SetItemTooltip(std::int32_t index, const CKvString& text) {
    if (IsInRange(index)) m_items[static_cast<std::size_t>(index)]->tooltip = text;
}

void CKvPopupMenu::SetItemTooltipByLabel(const CKvString& label, const CKvString& text) {
    for (auto& item : m_items) {
        if (item->label.Compare(label, EStringCompare::NoCase) == 0) {
            item->tooltip = text;
            return;
        }
    }
}

void CKvPopupMenu::SetItemLabel(std::int32_t index, const CKvString& text) {
    if (!IsInRange(index)) return;
    m_items[static_cast<std::size_t>(index)]->label = text;
    if (index == m_currentRow) Invalidate();
}

void CKvPopupMenu::RemoveItem(std::int32_t index) {
    if (!IsInRange(index)) return;
    m_items.erase(m_items.begin() + index);
    if (m_currentRow == index) {
        m_currentRow = -1;
    } else if (m_currentRow > index) {
        --m_currentRow;
    }
    Invalidate();
}

bool CKvPopupMenu::SelectByLabel(const CKvString& text, bool notify) {
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        if (m_items[static_cast<std::size_t>(i)]->label.Compare(text) == 0) {
            SetCurrentRow(i, notify);
            return true;
        }
    }
    return false;
}

bool CKvPopupMenu::SelectByTarget(const void* target, bool notify) {
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        if (m_items[static_cast<std::size_t>(i)]->target == target) {
            SetCurrentRow(i, notify);
            return true;
        }
    }
    return false;
}

bool CKvMenuSelectEvent::Mentions(const CKvEventTarget* object) const {
    return menu == object;
}
