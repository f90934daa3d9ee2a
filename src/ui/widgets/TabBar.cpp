#include "ui/widgets/TabBar.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "raster/Font.h"
#include "raster/RasterImage.h"
#include "ui/core/DragPayload.h"
#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/TabbedDialog.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kArrow = CKvTabBar::kArrowWidth;
// The two cells of the strip picture: the normal tab and the current one, each split for stretching.
constexpr CKvRect kNormalCell{0, 0, 8, 21};
constexpr CKvPoint kNormalSplit{4, 11};
constexpr CKvRect kCurrentCell{8, 0, 16, 21};
constexpr CKvPoint kCurrentSplit{12, 11};
constexpr std::uint32_t kOuterBand = 0xFF1C1C1Cu;
constexpr std::uint32_t kPanelColour = 0xFF2D2D2Du;
constexpr std::uint32_t kCurrentText = 0xFFFFFFFFu;
constexpr std::uint32_t kOtherText = 0xFFB4B4B4u;
constexpr std::uint32_t kDisabledText = 0xFF505050u;
constexpr std::int32_t kButtonSize = 15;
// Room for the add button after the last tab.
constexpr std::int32_t kAddButtonRoom = 21;

CKvRect ButtonRect(std::int32_t left, bool tabsAtBottom) {
    const std::int32_t top = tabsAtBottom ? 6 : 3;
    return {left, top, left + kButtonSize, top + kButtonSize};
}

bool Hits(const CKvTabItem& tab, const CKvPoint& point) {
    if (!tab.visible || !tab.enabled) return false;
    return tab.rect.left <= point.x && point.x < tab.rect.right && tab.rect.top <= point.y && point.y < tab.rect.bottom;
}

}  // namespace

// A tab.

void CKvTabItem::Measure(CKvFont& font, std::int32_t maximumWidth) {
    displayTitle = font.ElideText(title.GetText(), WidgetText::kSize, maximumWidth, false, true);
    std::int32_t first = 0;
    std::int32_t last = 0;
    const CKvTextSize size = font.MeasureText(displayTitle.GetText(), WidgetText::kSize, &first, &last);
    width = size.width + first + last + 16;
}

// The add and remove buttons.

CKvTabBarButton::CKvTabBarButton(CKvTabBar* bar, const CKvRect& rect, bool isRemove)
    : CKvButton(&bar->GetChildren(), rect,
                {.visible = true,
                 .iconName = CKvString(isRemove ? "HideWindow" : "TabBarAdd"),
                 .toggle = false,
                 .style = EButtonStyle::TintedIcon}),
      m_bar(bar),
      m_isRemove(isRemove) {
    AddTypeId<CKvTabBarButton>();
    SetToolTip(
        CKvDictionary::Instance().Translate(CKvString(isRemove ? "$$$/Tabbar/Buttons/Remove/Tooltip=Remove current page"
                                                               : "$$$/Tabbar/Buttons/Add/Tooltip=Add new page")));
}

bool CKvTabBarButton::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Mouse) {
        const auto& mouse = static_cast<const CKvMouseEvent&>(event);
        if (mouse.Is(EMouseKind::Enter) || mouse.Is(EMouseKind::Leave)) m_bar->Invalidate();
    }
    return CKvButton::OnEvent(event);
}

void CKvTabBarButton::OnClick() {
    if (m_isRemove) {
        if (m_bar->GetTabCount() <= 1 || !m_bar->CanRemoveTab()) return;
        m_bar->OnTabRemoving();
        m_bar->RemoveTab(m_bar->GetCurrentTab());
        const std::uint32_t index = m_bar->m_current;
        if (index < m_bar->GetTabCount()) {
            // Selecting the same index again must still notify: make it look changed first.
            m_bar->m_current = CKvTabBar::kAppend;
            m_bar->SetCurrentTab(index, true);
        } else {
            m_bar->SetCurrentTab(m_bar->GetTabCount() - 1, true);
        }
        return;
    }
    CKvString title;
    void* data = nullptr;
    std::uint32_t index = m_bar->GetCurrentTab() + 1;
    m_bar->GetNewTabTitle(title, data, index);
    if (!title.IsEmpty()) m_bar->SetCurrentTab(m_bar->InsertTab(title, data, index), true);
    m_bar->OnTabAdded();
}

// The bar.

CKvTabBar::CKvTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options)
    : CKvWindow(parent, rect, {.visible = options.visible, .noSurface = false}, options.name),
      m_minimumTabWidth(options.minimumTabWidth),
      m_maximumTabWidth(options.maximumTabWidth),
      m_tabsAtBottom(options.tabsAtBottom),
      m_elideAtMaximum(options.elideAtMaximumTabWidth),
      m_acceptedDragType(options.acceptedDragType) {
    AddTypeId<CKvTabBar>();
    m_strip = WidgetImage(m_tabsAtBottom ? "TabBarDown" : "TabBarUp");
    m_leftArrow = WidgetImage("ArrowLeft");
    m_rightArrow = WidgetImage("ArrowRight");
    if (options.withButtons) {
        m_addButton = std::make_unique<CKvTabBarButton>(this, ButtonRect(0, m_tabsAtBottom), false);
        m_removeButton = std::make_unique<CKvTabBarButton>(this, ButtonRect(kButtonSize, m_tabsAtBottom), true);
        m_removeButton->SetEnabled(false);
    }
    Invalidate();
}

CKvTabBar::~CKvTabBar() {
    // The buttons go before the window's container would.
    m_addButton.reset();
    m_removeButton.reset();
}

void CKvTabBar::GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) {
    (void)data;
    (void)index;
    title = CKvString();
}

void CKvTabBar::RebuildShown() {
    m_shown.clear();
    for (std::uint32_t i = 0; i < m_tabs.size(); ++i) {
        if (!m_tabs[i]->visible && i != m_current) continue;
        if (i == m_current) m_currentPosition = static_cast<std::uint32_t>(m_shown.size());
        m_shown.push_back(m_tabs[i].get());
    }
}

void CKvTabBar::UpdateRemoveButton() {
    if (m_removeButton) m_removeButton->SetEnabled(m_tabs.size() > 1 && CanRemoveTab());
}

std::uint32_t CKvTabBar::InsertTab(const CKvString& title, void* data, std::uint32_t index) {
    const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(index, m_tabs.size()));
    auto tab = std::make_unique<CKvTabItem>(title, data);
    tab->Measure(WidgetText::Font(), m_maximumTextWidth);
    m_tabs.insert(m_tabs.begin() + at, std::move(tab));
    if (m_tabs.size() > 1 && m_current >= at) ++m_current;
    UpdateRemoveButton();
    RebuildShown();
    Invalidate();
    return at;
}

void CKvTabBar::RemoveTab(std::uint32_t index) {
    if (index >= m_tabs.size()) return;
    m_tabs.erase(m_tabs.begin() + index);
    const bool wasCurrent = index == m_current;
    if (wasCurrent && !m_tabs.empty() && m_current == m_tabs.size()) --m_current;
    if (!wasCurrent && index < m_current) --m_current;
    RebuildShown();
    Invalidate();
    if (wasCurrent && !m_tabs.empty()) OnCurrentTabChanged();
}

void CKvTabBar::SetCurrentTab(std::uint32_t index, bool notify) {
    if ((index == m_current && m_active) || index >= m_tabs.size()) return;
    m_active = true;
    m_current = index;
    UpdateRemoveButton();
    RebuildShown();
    Invalidate();
    if (notify) OnCurrentTabChanged();
}

bool CKvTabBar::SelectTabByData(const void* data, bool notify) {
    for (std::uint32_t i = 0; i < m_tabs.size(); ++i) {
        if (m_tabs[i]->data == data) {
            SetCurrentTab(i, notify);
            return true;
        }
    }
    return false;
}

void CKvTabBar::SetTabVisible(std::uint32_t index, bool visible) {
    if (index >= m_tabs.size()) return;
    m_tabs[index]->visible = visible;
    RebuildShown();
}

bool CKvTabBar::IsTabVisible(std::uint32_t index) const {
    return index < m_tabs.size() && m_tabs[index]->visible;
}

void CKvTabBar::SetTabEnabled(std::uint32_t index, bool enabled) {
    // A bar told again what it shows draws nothing anew: its owners restate every tab after each edit.
    if (index >= m_tabs.size() || m_tabs[index]->enabled == enabled) return;
    m_tabs[index]->enabled = enabled;
    Invalidate();
}

bool CKvTabBar::IsTabEnabled(std::uint32_t index) const {
    return index < m_tabs.size() && m_tabs[index]->enabled;
}

void CKvTabBar::SetTabTitle(std::uint32_t index, const CKvString& text) {
    if (index >= m_tabs.size()) return;
    m_tabs[index]->SetTitle(text, WidgetText::Font(), m_maximumTextWidth);
    Invalidate();
}

const CKvString& CKvTabBar::GetTabTitle(std::uint32_t index) const {
    return index < m_tabs.size() ? m_tabs[index]->title : CKvString::EmptyString();
}

void CKvTabBar::SetTabData(std::uint32_t index, void* data) {
    if (index < m_tabs.size()) m_tabs[index]->data = data;
}

void* CKvTabBar::GetTabData(std::uint32_t index) const {
    return index < m_tabs.size() ? m_tabs[index]->data : nullptr;
}

void CKvTabBar::SetTabToolTip(std::uint32_t index, const CKvString& text) {
    if (index < m_tabs.size()) m_tabs[index]->tooltip = text;
}

const CKvString& CKvTabBar::GetTabToolTip(std::uint32_t index) const {
    return index < m_tabs.size() ? m_tabs[index]->tooltip : CKvString::EmptyString();
}

void CKvTabBar::SetTabTextColour(std::uint32_t index, std::uint32_t colour) {
    if (index >= m_tabs.size() || m_tabs[index]->textColour == colour) return;
    m_tabs[index]->textColour = colour;
    Invalidate();
}

std::uint32_t CKvTabBar::GetTabTextColour(std::uint32_t index) const {
    return index < m_tabs.size() ? m_tabs[index]->textColour : 0;
}

void CKvTabBar::SetTabValue(std::uint32_t index, std::int32_t value) {
    if (index < m_tabs.size()) m_tabs[index]->value = value;
}

std::int32_t CKvTabBar::GetTabValue(std::uint32_t index) const {
    return index < m_tabs.size() ? m_tabs[index]->value : 0;
}

void CKvTabBar::SetMargins(std::int32_t left, std::int32_t right) {
    m_leftMargin = left;
    m_rightMargin = right;
    if (m_addButton) {
        m_addButton->SetGeometry(ButtonRect(left, m_tabsAtBottom), true);
        m_removeButton->SetGeometry(ButtonRect(left + kButtonSize, m_tabsAtBottom), true);
    }
    Invalidate();
}

void CKvTabBar::SetEnabled(bool enabled) {
    if (enabled != IsEnabled()) Invalidate();
    CKvWindow::SetEnabled(enabled);
}

CKvTabItem* CKvTabBar::TabAt(const CKvPoint& local) const {
    for (const auto& tab : m_tabs) {
        if (Hits(*tab, local)) return tab.get();
    }
    return nullptr;
}

bool CKvTabBar::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Mouse) return false;
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    if (!mouse.Is(EMouseKind::LeftPress)) return false;
    CKvPoint local{mouse.x, mouse.y};
    MapPointToLocal(local);
    for (std::uint32_t i = 0; i < m_tabs.size(); ++i) {
        if (Hits(*m_tabs[i], local)) {
            SetCurrentTab(i, true);
            return true;
        }
    }
    return false;
}

CKvString CKvTabBar::GetToolTip(const CKvPoint& point) const {
    CKvPoint local = point;
    MapPointToLocal(local);
    const CKvTabItem* tab = TabAt(local);
    return tab ? tab->tooltip : CKvString();
}

std::int32_t CKvTabBar::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                  std::uint32_t modifiers) {
    if (payload && m_acceptedDragType != 0 && payload->IsKindOf(m_acceptedDragType)) {
        CKvPoint local = point;
        MapPointToLocal(local);
        for (std::uint32_t i = 0; i < m_tabs.size(); ++i) {
            if (Hits(*m_tabs[i], local)) {
                SetCurrentTab(i, true);
                break;
            }
        }
    }
    CKvWindow* owner = GetParentWindow();
    return owner ? owner->QueryDrop(payload, point, dragOffset, modifiers) : EDropKind::None;
}

// Layout and painting.

std::int32_t CKvTabBar::BaseWidth(std::uint32_t place, std::int32_t maximumText) const {
    const std::int32_t width = std::min(m_shown[place]->width, maximumText);
    return width <= m_minimumTabWidth ? m_minimumTabWidth : width;
}

std::int32_t CKvTabBar::LayoutWidth(std::uint32_t place, std::int32_t maximumText) {
    return BaseWidth(place, maximumText) + (place == m_currentPosition ? GetCurrentTabExtraWidth() : 0);
}

void CKvTabBar::FitTabs(std::int32_t available, std::int32_t maximumText, std::int32_t& used, std::int32_t& lastArrow) {
    const auto count = static_cast<std::uint32_t>(m_shown.size());
    // At most two passes: a forward one from the first tab shown, and when that leaves the current tab out,
    // a backward one that ends at it.
    do {
        if (m_currentPosition < m_endShown) {
            m_firstShown = std::min(m_firstShown, m_currentPosition);
            used = m_firstShown > 0 ? kArrow : 0;
            m_endShown = m_firstShown;
            while (m_endShown < count) {
                const std::int32_t width = LayoutWidth(m_endShown, maximumText);
                const std::int32_t arrow = m_endShown < count - 1 ? kArrow : 0;
                if (arrow + width + used > available) break;
                used += width;
                lastArrow = arrow;
                ++m_endShown;
            }
        } else {
            used = m_currentPosition < count - 1 ? kArrow : 0;
            m_endShown = m_firstShown = m_currentPosition + 1;
            while (m_firstShown > 0) {
                const std::uint32_t place = m_firstShown - 1;
                const std::int32_t width = LayoutWidth(place, maximumText);
                const std::int32_t arrow = place > 0 ? kArrow : 0;
                if (arrow + width + used >= available) break;
                used += width;
                lastArrow = arrow;
                m_firstShown = place;
            }
        }
    } while (m_currentPosition >= m_endShown && m_endShown > m_firstShown);
}

void CKvTabBar::DrawStrip(IKvPainter& painter, const CKvRect& rect, bool current, CKvFrameEdges edges) const {
    if (!m_strip || rect.IsEmpty()) return;
    painter.DrawImageFrame(*m_strip, current ? kCurrentCell : kNormalCell, current ? kCurrentSplit : kNormalSplit, rect,
                           edges, false);
}

void CKvTabBar::DrawArrow(IKvPainter& painter, const CKvRect& rect, const CKvRasterImage* arrow) const {
    if (!arrow) return;
    const auto width = static_cast<std::int32_t>(arrow->GetWidth());
    const auto height = static_cast<std::int32_t>(arrow->GetHeight());
    painter.DrawImageAt(*arrow, {rect.left + (rect.Width() - width) / 2, rect.top + (rect.Height() - height) / 2}, 256,
                        true);
}

void CKvTabBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    const CKvRect& r = paintRect;
    const std::int32_t stripHeight = m_strip ? static_cast<std::int32_t>(m_strip->GetHeight()) : 21;
    const std::int32_t stripTop = r.top + (r.Height() - stripHeight) / 2;
    const CKvRect strip{r.left, stripTop, r.right, stripTop + stripHeight};
    if (strip.top > r.top) {
        scope.FillRect({r.left, r.top, r.right, strip.top}, m_tabsAtBottom ? kPanelColour : kOuterBand, true);
    }
    if (strip.bottom < r.bottom) {
        scope.FillRect({r.left, strip.bottom, r.right, r.bottom}, m_tabsAtBottom ? kOuterBand : kPanelColour, true);
    }
    const CKvFrameEdges emptyEdges{.left = m_leftEndCap, .top = true, .right = m_rightEndCap, .bottom = true};

    std::int32_t available = r.right - m_rightMargin - m_leftMargin - r.left;
    std::int32_t x = r.left + m_leftMargin;
    if (m_addButton) {
        if (available < 30) {
            m_addButton->SetVisible(false);
            m_removeButton->SetVisible(false);
            DrawStrip(scope, strip, false, emptyEdges);
            return;
        }
        m_addButton->SetVisible(true);
        m_removeButton->SetVisible(true);
        available -= kAddButtonRoom;
    }
    const std::int32_t maximumText = m_elideAtMaximum ? m_maximumTabWidth : std::min(available, m_maximumTabWidth);
    if (maximumText != m_maximumTextWidth) {
        m_maximumTextWidth = maximumText;
        if (maximumText > 0) {
            for (auto& tab : m_tabs) tab->Measure(WidgetText::Font(), maximumText);
        }
    }
    if (m_shown.empty()) {
        DrawStrip(scope, strip, false, emptyEdges);
        return;
    }
    const auto count = static_cast<std::uint32_t>(m_shown.size());
    if (available != m_lastAvailableWidth) {
        m_firstShown = 0;
        m_endShown = count;
    }
    std::int32_t used = 0;
    std::int32_t lastArrow = 0;
    FitTabs(available, maximumText, used, lastArrow);
    if (m_endShown <= m_firstShown) {
        DrawStrip(scope, strip, false, emptyEdges);
        return;
    }

    used += lastArrow;
    const std::uint32_t drawn = m_endShown - m_firstShown;
    std::int32_t extra = 0;
    if (drawn < count) {
        extra = (available - used) / static_cast<std::int32_t>(drawn);
        used += extra * static_cast<std::int32_t>(drawn);
    } else if (!m_centred) {
        used = available;
    }
    if (m_centred) x += (available - used) >> 1;
    if (x > strip.left) {
        DrawStrip(scope, {strip.left, strip.top, x, strip.bottom}, false,
                  {.left = m_leftEndCap, .top = true, .right = false, .bottom = true});
    }

    for (std::uint32_t p = 0; p < m_firstShown; ++p) m_shown[p]->rect = {};
    if (m_firstShown > 0) {
        const CKvRect arrow{x, strip.top, x + kArrow, strip.bottom};
        m_shown[m_firstShown - 1]->rect = arrow;
        DrawStrip(scope, arrow, false,
                  {.left = m_leftEndCap || x > strip.left, .top = true, .right = false, .bottom = true});
        DrawArrow(scope, arrow, m_leftArrow);
        x += kArrow;
    }

    const std::int32_t middle = (strip.top + strip.bottom) / 2;
    const std::int32_t buttonDrop = m_tabsAtBottom ? 2 : 1;
    CKvFont& font = WidgetText::Font();
    for (std::uint32_t p = m_firstShown; p < m_endShown; ++p) {
        CKvTabItem& tab = *m_shown[p];
        const bool current = p == m_currentPosition && m_active;
        // The tab takes the width the fitting gave it, so that a long title does not push the others out.
        const std::int32_t x1 = x + BaseWidth(p, maximumText) + extra + (current ? GetCurrentTabExtraWidth() : 0);
        const CKvRect rect{x, strip.top, x1, strip.bottom};
        DrawStrip(scope, rect, current,
                  {.left = m_leftEndCap || x > strip.left,
                   .top = true,
                   .right = m_rightEndCap && x1 == strip.right,
                   .bottom = true});
        if (!current || ShowsCurrentTabTitle()) {
            const std::uint32_t colour = !tab.enabled     ? kDisabledText
                                         : tab.textColour ? tab.textColour
                                         : current        ? kCurrentText
                                                          : kOtherText;
            scope.DrawTextClipped(tab.displayTitle.GetText(), {(x + x1) / 2, middle + 4}, rect, font, WidgetText::kSize,
                                  colour, 2, 4, nullptr);
        }
        tab.rect = rect;
        if (m_removeButton) {
            const bool show = m_active && m_removeButton->IsEnabled();
            m_removeButton->SetVisible(show);
            if (show && current) m_removeButton->Move({x1 - 18, middle - (m_tabsAtBottom ? 3 : 1)});
        }
        if (m_addButton && p + 1 == m_endShown) m_addButton->Move({x1 + 5, middle - buttonDrop});
        x = x1;
    }

    std::uint32_t cleared = m_endShown;
    if (m_endShown < count) {
        const CKvRect arrow{x, strip.top, x + kArrow, strip.bottom};
        m_shown[m_endShown]->rect = arrow;
        DrawStrip(scope, arrow, false,
                  {.left = true, .top = true, .right = m_rightEndCap && x == strip.right - kArrow, .bottom = true});
        DrawArrow(scope, arrow, m_rightArrow);
        if (m_addButton) m_addButton->Move({x + 26, middle - buttonDrop});
        x += kArrow;
        ++cleared;
    }
    if (x < strip.right) {
        DrawStrip(scope, {x, strip.top, strip.right, strip.bottom}, false,
                  {.left = true, .top = true, .right = m_rightEndCap, .bottom = true});
    }
    for (std::uint32_t p = cleared; p < count; ++p) m_shown[p]->rect = {};
    m_lastAvailableWidth = available;
}

// The notifying bar.

CKvNotifyingTabBar::CKvNotifyingTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options,
                                       CKvEventTarget* eventTarget)
    : CKvTabBar(parent, rect,
                {.visible = options.visible,
                 .tabsAtBottom = options.tabsAtBottom,
                 .withButtons = false,
                 .minimumTabWidth = options.minimumTabWidth,
                 .maximumTabWidth = options.maximumTabWidth,
                 .name = options.name,
                 .acceptedDragType = 0}),
      m_eventTarget(eventTarget ? eventTarget : (parent ? parent->GetOwner() : nullptr)) {
    AddTypeId<CKvNotifyingTabBar>();
}

void CKvNotifyingTabBar::OnCurrentTabChanged() {
    GetQueue()->PostEvent(std::make_unique<CKvTabChangedEvent>(
        m_eventTarget, this, static_cast<std::int32_t>(GetCurrentTab()), GetTabData(GetCurrentTab())));
}

// The renaming bar.

CKvRenameTabBar::CKvRenameTabBar(CKvWindowContainer* parent, const CKvRect& rect, const CKvTabBarOptions& options)
    : CKvTabBar(parent, rect,
                {.visible = options.visible,
                 .tabsAtBottom = options.tabsAtBottom,
                 .withButtons = options.withButtons,
                 .minimumTabWidth = 50,
                 .maximumTabWidth = 250,
                 .name = options.name,
                 .acceptedDragType = options.acceptedDragType}) {
    AddTypeId<CKvRenameTabBar>();
    m_editBox = std::make_unique<CKvEditBox>(&GetChildren(), CKvRect{0, 0, 100, 21},
                                             CKvEditBoxOptions{.visible = false, .listener = this});
    m_editBox->SetLabelLook(true, 0);
}

CKvRenameTabBar::~CKvRenameTabBar() {
    m_editBox.reset();
}

void CKvRenameTabBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvTabBar::Paint(scope, paintRect);
    const CKvTabItem* tab = GetTab(GetCurrentTab());
    if (!tab) {
        m_editBox->SetVisible(false);
        return;
    }
    const CKvRect tabRect = tab->visible && tab->enabled ? tab->rect : CKvRect{};
    CKvRect box{tabRect.left + 4, tabRect.top + 4, tabRect.right - 4, tabRect.top + 4 + 21};
    if (HasTabsAtBottom()) box = {tabRect.left + 4, tabRect.bottom - 6 - 21, tabRect.right - 4, tabRect.bottom - 6};
    m_editBox->SetGeometry(box, true);
    m_editBox->SetVisible(true);
    m_editBox->SetTextColour(tab->textColour ? tab->textColour : WidgetText::kColour);
    m_editBox->Invalidate();
    m_editBox->SetToolTip(tab->tooltip);
}

void CKvRenameTabBar::OnCurrentTabChanged() {
    m_editBox->SetText(GetTabTitle(GetCurrentTab()), false);
}

bool CKvRenameTabBar::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::ValueChanged) return CKvTabBar::OnEvent(event);
    const CKvString text = m_editBox->GetText();
    if (ValidateTabTitle(text)) {
        SetTabTitle(GetCurrentTab(), text);
        m_editBox->SetText(text, false);
        OnTabTitleChanged();
    } else if (GetQueue()) {
        GetQueue()->SetFocus(m_editBox.get());
    }
    return true;
}

bool CKvTabChangedEvent::Mentions(const CKvEventTarget* object) const {
    return tabBar == object || (pageList && static_cast<const CKvWindow*>(pageList) == object);
}
