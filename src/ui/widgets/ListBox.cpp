#include "ui/widgets/ListBox.h"

#include <algorithm>

#include "raster/RasterImage.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/core/WindowScrollBar.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::uint32_t kListBackground = 0xC8323232u;
constexpr std::int32_t kMargin = 4;

}  // namespace

CKvListBox::CKvListBox(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                       CKvEventTarget* target)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, name),
      m_target(target ? target : (parent ? parent->GetOwner() : nullptr)) {
    AddTypeId<CKvListBox>();
    SetSurfaceFollowsView(true);
}

CKvSize CKvListBox::GetContentSize(const CKvRect& rect) {
    (void)rect;
    return {1, kRowHeight * static_cast<std::int32_t>(m_rows.size()) + 2 * kMargin};
}

std::uint32_t CKvListBox::AddRow(const CKvString& text, void* data) {
    m_rows.push_back(text);
    m_data.push_back(data);
    SetGeometry(GetRect(), true);
    Invalidate();
    return static_cast<std::uint32_t>(m_rows.size() - 1);
}

void CKvListBox::RemoveRow(std::uint32_t index) {
    if (index >= m_rows.size()) return;
    m_rows.erase(m_rows.begin() + index);
    m_data.erase(m_data.begin() + index);
}

void CKvListBox::RemoveAll() {
    m_rows.clear();
    m_data.clear();
    SetGeometry(GetRect(), true);
    Invalidate();
}

void CKvListBox::SetRowText(std::uint32_t index, const CKvString& text) {
    if (index >= m_rows.size()) return;
    m_rows[index] = text;
    Invalidate();
}

const CKvString* CKvListBox::GetRowText(std::uint32_t index) const {
    return index < m_rows.size() ? &m_rows[index] : nullptr;
}

void* CKvListBox::GetRowData(std::uint32_t index) const {
    return index < m_data.size() ? m_data[index] : nullptr;
}

void CKvListBox::SetCurrentRow(std::uint32_t index, bool notify) {
    if (index >= m_rows.size()) return;
    m_currentRow = index;
    Invalidate();
    CKvWindowScrollBar* bar = GetVerticalScrollBar();
    if (bar && bar->IsVisible()) {
        const std::uint64_t y = std::uint64_t{kRowHeight} * index;
        const std::uint64_t position = bar->GetPosition();
        const std::uint64_t page = bar->GetPage();
        if (position > y + kMargin) {
            bar->SetPosition(y + kMargin, true);  // the row at the top
        } else if (position + page < y + kRowHeight + 2 * kMargin) {
            bar->SetPosition(y + kRowHeight + 2 * kMargin - page, true);  // the row at the bottom
        }
    }
    if (notify) OnCurrentRowChanged();
}

bool CKvListBox::SelectRowByData(const void* data, bool notify) {
    const auto found = std::find(m_data.begin(), m_data.end(), data);
    if (found == m_data.end()) return false;
    SetCurrentRow(static_cast<std::uint32_t>(found - m_data.begin()), notify);
    return true;
}

void CKvListBox::OnCurrentRowChanged() {
    GetQueue()->PostEvent(std::make_unique<CKvListBoxEvent>(m_target, this, static_cast<std::int32_t>(m_currentRow),
                                                            GetRowData(m_currentRow)));
}

std::uint32_t CKvListBox::RowAt(std::int32_t y) const {
    const std::int32_t row = (y - kMargin) / kRowHeight;
    if (row < 0 || m_rows.empty()) return 0;
    return std::min(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(m_rows.size() - 1));
}

CKvRect CKvListBox::RowRect(const CKvRect& paintRect, std::uint32_t index) const {
    const std::int32_t top = kMargin + kRowHeight * static_cast<std::int32_t>(index);
    return {paintRect.left + kMargin, top, paintRect.right - kMargin, top + kRowHeight};
}

std::pair<std::uint32_t, std::uint32_t> CKvListBox::RowsInView(const CKvRect& paintRect) const {
    const std::int32_t top = GetScrollOffset().y;
    const std::int32_t first = std::max(0, (top - kMargin) / kRowHeight);
    const std::int32_t last = std::max(0, (top + paintRect.Height() - kMargin) / kRowHeight + 1);
    return {std::min<std::uint32_t>(first, GetRowCount()), std::min<std::uint32_t>(last, GetRowCount())};
}

CKvRect CKvListBox::DrawnRowRect(const CKvRect& paintRect, std::uint32_t index) const {
    CKvRect row = RowRect(paintRect, index);
    MapRectToWindow(row);
    return row;
}

bool CKvListBox::HandleListEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Key) {
        const auto& key = static_cast<const CKvKeyEvent&>(event);
        if (!key.pressed || GetQueue()->GetFocus() != this || key.shift || key.control || key.alt) return false;
        if (key.keyCode == EKeyCode::Up) {
            if (m_currentRow > 0) SetCurrentRow(m_currentRow - 1, true);
            return true;
        }
        if (key.keyCode == EKeyCode::Down) {
            if (m_currentRow + 1 < m_rows.size()) SetCurrentRow(m_currentRow + 1, true);
            return true;
        }
        return false;
    }
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (mouse.kind == EMouseKind::LeftPress) {
        CKvPoint local{mouse.x, mouse.y};
        MapPointToLocal(local);
        const std::uint32_t row = RowAt(local.y);
        if (row != m_currentRow) SetCurrentRow(row, true);
    }
    return true;
}

bool CKvListBox::OnEvent(CKvEvent& event) {
    return HandleListEvent(event);
}

void CKvListBox::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kListBackground);
    CKvFont& font = WidgetText::Font();
    const auto [first, end] = RowsInView(paintRect);
    for (std::uint32_t i = first; i < end; ++i) {
        const CKvRect row = DrawnRowRect(paintRect, i);
        if (i == m_currentRow && IsEnabled()) {
            scope.FillRect(row, 0xFF646464u, true);
            scope.DrawRect(row, 0xFF6E6E6Eu);
        }
        scope.DrawTextClipped(m_rows[i].GetText(), {row.left + 4, (row.top + row.bottom) / 2}, row, font,
                              WidgetText::kSize, WidgetText::kColour, 0, 2, nullptr);
    }
}

// The check list.

CKvCheckListBox::CKvCheckListBox(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                                 CKvEventTarget* target)
    : CKvListBox(parent, rect, visible, name, target) {
    m_box = WidgetImage("Button");
    m_tick = WidgetImage("CheckMark");
}

void CKvCheckListBox::FitStates() {
    m_checks.resize(GetRowCount(), 0);
}

void CKvCheckListBox::SetRowChecked(std::uint32_t index, bool checked) {
    FitStates();
    if (index >= m_checks.size() || (m_checks[index] != 0) == checked) return;
    m_checks[index] = checked ? 1 : 0;
    OnCurrentRowChanged();
    Invalidate();
}

bool CKvCheckListBox::IsRowChecked(std::uint32_t index) {
    FitStates();
    return index < m_checks.size() && m_checks[index] != 0;
}

bool CKvCheckListBox::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        if (mouse.kind != EMouseKind::LeftPress) return true;
        CKvPoint local{mouse.x, mouse.y};
        MapPointToLocal(local);
        const std::int32_t row = (local.y - 4) / kRowHeight;
        if (local.y >= 4 && row < static_cast<std::int32_t>(GetRowCount()) && local.x >= 6 && local.x <= 23)
            SetRowChecked(static_cast<std::uint32_t>(row), !IsRowChecked(static_cast<std::uint32_t>(row)));
        const std::uint32_t current = RowAt(local.y);
        if (current != GetCurrentRow()) SetCurrentRow(current, true);
        return true;
    }
    if (HandleListEvent(event)) return true;
    if (event.GetType() != EEventType::Key) return false;
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    const bool toggle = key.keyCode == EKeyCode::Space || key.keyCode == EKeyCode::Return ||
                        key.keyCode == (EKeyCode::Enter | EKeyCode::KeypadBit);
    if (!toggle || !key.pressed || key.shift || key.control || key.alt) return false;
    SetRowChecked(GetCurrentRow(), !IsRowChecked(GetCurrentRow()));
    return true;
}

void CKvCheckListBox::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    scope.Clear(kListBackground);
    FitStates();
    CKvFont& font = WidgetText::Font();
    const auto [first, end] = RowsInView(paintRect);
    for (std::uint32_t i = first; i < end; ++i) {
        const CKvRect row = DrawnRowRect(paintRect, i);
        CKvRect box{0, 0, 19, 19};
        box.Align(row.left + 4, (row.top + row.bottom) / 2, 0, 2);
        if (m_box) scope.DrawImageFrame(*m_box, {34, 0, 51, 19}, {42, 9}, box, {}, true);
        if (m_checks[i] != 0 && m_tick) {
            CKvRect tick{0, 0, static_cast<std::int32_t>(m_tick->GetWidth()),
                         static_cast<std::int32_t>(m_tick->GetHeight())};
            tick.Align((box.left + box.right) / 2, (box.top + box.bottom) / 2, 2, 2);
            scope.DrawImageAt(*m_tick, {tick.left, tick.top}, IsEnabled() ? 256 : 128, true);
        }
        scope.DrawTextClipped(GetRowText(i)->GetText(), {row.left + 27, (row.top + row.bottom) / 2}, row, font,
                              WidgetText::kSize, WidgetText::kColour, 0, 2, nullptr);
    }
}

bool CKvListBoxEvent::Mentions(const CKvEventTarget* object) const {
    return source == object;
}
