#include "ui/widgets/TabbedDialog.h"

#include <algorithm>

#include "ui/core/EventQueue.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/TabBar.h"

namespace {

constexpr std::int32_t kPageTop = 30;

CKvString QualifiedName(const CKvTabbedDialog::Action& action) {
    return CKvString(action.category) + "." + action.name;
}

}  // namespace

// The page list.

CKvPageList::CKvPageList(CKvWindowContainer* parent, const CKvRect& rect, bool visible, const CKvString& name,
                         CKvEventTarget* eventTarget)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = false}, name),
      m_eventTarget(eventTarget ? eventTarget : (parent ? parent->GetOwner() : nullptr)) {
    AddTypeId<CKvPageList>();
    SetBackground(0);
    SetBorder({1, 1, 1, 1});
    SetGeometry(rect, true);
}

CKvPageList::~CKvPageList() {
    m_buttons.clear();
}

void CKvPageList::Post() {
    GetQueue()->PostEvent(std::make_unique<CKvTabChangedEvent>(
        m_eventTarget, this, static_cast<std::int32_t>(m_current), GetPage(m_current)));
}

std::uint32_t CKvPageList::AddPage(const CKvString& title, CKvWindow* page, std::uint32_t index) {
    auto button = std::make_unique<CKvButton>(
        &GetChildren(), CKvRect{0, 0, 21, 21},
        CKvButtonOptions{.visible = true, .text = title, .toggle = true, .style = EButtonStyle::Normal});
    button->SetCommandTarget(this);
    Invalidate();
    const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(index, m_buttons.size()));
    m_buttons.insert(m_buttons.begin() + at, std::move(button));
    m_pages.insert(m_pages.begin() + at, page);
    if (m_buttons.size() > 1 && m_current >= at) ++m_current;
    OnSizeChanged(Height());
    return at;
}

void CKvPageList::RemovePage(std::uint32_t index) {
    if (index >= m_buttons.size()) return;
    m_buttons.erase(m_buttons.begin() + index);
    m_pages.erase(m_pages.begin() + index);
    OnSizeChanged(Height());
    if (index == m_current && !m_buttons.empty()) {
        if (m_current == m_buttons.size()) --m_current;
        Post();
        return;
    }
    if (index < m_current) --m_current;
}

void CKvPageList::SetCurrentPage(std::uint32_t index, bool notify) {
    if (index == m_current || index >= m_buttons.size()) return;
    m_current = index;
    m_buttons[index]->SetVisible(true);
    OnSizeChanged(Height());
    if (notify) Post();
}

bool CKvPageList::SelectPageByData(const CKvWindow* page, bool notify) {
    for (std::uint32_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == page) {
            SetCurrentPage(i, notify);
            return true;
        }
    }
    return false;
}

const CKvString& CKvPageList::GetPageTitle(std::uint32_t index) const {
    return index < m_buttons.size() ? m_buttons[index]->GetText() : CKvString::EmptyString();
}

void CKvPageList::SetPageTitle(std::uint32_t index, const CKvString& text) {
    if (index < m_buttons.size()) m_buttons[index]->SetText(text);
}

std::uint32_t CKvPageList::GetPageColour(std::uint32_t index) const {
    return index < m_buttons.size() ? m_buttons[index]->GetColour() : 0;
}

void CKvPageList::SetPageColour(std::uint32_t index, std::uint32_t colour) {
    if (index >= m_buttons.size()) return;
    m_buttons[index]->SetColour(colour);
    Invalidate();
}

CKvString CKvPageList::GetPageToolTip(std::uint32_t index) const {
    return index < m_buttons.size() ? m_buttons[index]->GetToolTip({}) : CKvString();
}

void CKvPageList::SetPageToolTip(std::uint32_t index, const CKvString& text) {
    if (index < m_buttons.size()) m_buttons[index]->SetToolTip(text);
}

bool CKvPageList::IsPageVisible(std::uint32_t index) const {
    return index < m_buttons.size() && m_buttons[index]->IsVisible();
}

void CKvPageList::SetPageVisible(std::uint32_t index, bool visible) {
    if (index >= m_buttons.size()) return;
    m_buttons[index]->SetVisible(visible);
    OnSizeChanged(Height());
}

void CKvPageList::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    const auto shown = static_cast<std::int32_t>(
        std::count_if(m_buttons.begin(), m_buttons.end(), [](const auto& button) { return button->IsVisible(); }));
    if (shown == 0) return;
    const std::int32_t width = Width();
    const std::int32_t share = width / shown;
    const std::int32_t wider = width % shown;  // the first buttons take one pixel more
    std::int32_t x = 0;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        CKvButton& button = *m_buttons[i];
        if (!button.IsVisible()) continue;
        const std::int32_t w = share + (static_cast<std::int32_t>(i) < wider ? 1 : 0);
        button.SetGeometry({x, 0, x + w, Height()}, true);
        button.SetChecked(m_markCurrent && i == m_current, false);
        x += w;
    }
}

bool CKvPageList::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Button) return false;
    const auto& click = static_cast<const CKvButtonEvent&>(event);
    for (std::uint32_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].get() != click.source) continue;
        SetCurrentPage(i, true);
        // A click on the current page's button toggled it off: the marks follow the current page again.
        OnSizeChanged(Height());
        break;
    }
    return true;
}

// The dialog.

const CKvTabbedDialog::Action CKvTabbedDialog::kNextTab{
    "Tabbed_Dialog", "NextTab", "$$$/Tabbar/Actions/Title/Next=Next Tab",
    "$$$/Tabbar/Actions/Text/ActivatesNextTab=Activates the next tab in the tab control"};
const CKvTabbedDialog::Action CKvTabbedDialog::kPrevTab{
    "Tabbed_Dialog", "PrevTab", "$$$/Tabbar/Actions/Title/Prev=Prev Tab",
    "$$$/Tabbar/Actions/Text/ActivatesPreviousTab=Activates the previous tab in the tab control"};

CKvTabbedDialog::CKvTabbedDialog(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool pageListMode,
                                 CKvEventTarget* eventTarget, std::int32_t pageButtonWidth)
    : CKvWindow(parent, rect, {.visible = visible, .noSurface = true}, CKvString()),
      m_pageButtonWidth(pageButtonWidth),
      m_eventTarget(eventTarget ? eventTarget : (parent ? parent->GetOwner() : nullptr)) {
    AddTypeId<CKvTabbedDialog>();
    SetBackground(0);
    m_hotkeys.Bind(QualifiedName(kNextTab), static_cast<std::int32_t>(EKeyCode::Tab), false, true, false,
                   EHotkeyKind::Press);
    m_hotkeys.Bind(QualifiedName(kPrevTab), static_cast<std::int32_t>(EKeyCode::Tab), true, true, false,
                   EHotkeyKind::Press);
    const std::int32_t w = Width();
    if (pageListMode) {
        m_pageList = std::make_unique<CKvPageList>(&GetChildren(), CKvRect{0, 5, w, 26}, true, CKvString(), nullptr);
    } else {
        m_tabBar = std::make_unique<CKvNotifyingTabBar>(
            &GetChildren(), CKvRect{0, 6, w, 30},
            CKvTabBarOptions{.visible = true, .tabsAtBottom = false, .minimumTabWidth = 50, .maximumTabWidth = 250},
            nullptr);
    }
}

CKvTabbedDialog::~CKvTabbedDialog() {
    for (std::uint32_t i = 0; i < GetPageCount(); ++i) delete GetPage(i);
    m_tabBar.reset();
    m_pageList.reset();
}

std::uint32_t CKvTabbedDialog::GetPageCount() const {
    return m_tabBar ? m_tabBar->GetTabCount() : m_pageList->GetPageCount();
}

std::uint32_t CKvTabbedDialog::GetCurrentIndex() const {
    return m_tabBar ? m_tabBar->GetCurrentTab() : m_pageList->GetCurrentPage();
}

CKvWindow* CKvTabbedDialog::GetPage(std::uint32_t index) const {
    return m_tabBar ? static_cast<CKvWindow*>(m_tabBar->GetTabData(index)) : m_pageList->GetPage(index);
}

void CKvTabbedDialog::AddPage(const CKvString& title, CKvWindow* page) {
    if (m_tabBar) {
        m_tabBar->InsertTab(title, page, CKvTabBar::kAppend);
    } else {
        m_pageList->AddPage(title, page, CKvPageList::kAppend);
    }
    if (!page) return;
    page->SetGeometry({0, kPageTop, Width(), Height()}, true);
    if (GetPageCount() == 1) page->SetVisible(true);
    OnSizeChanged(Height());
}

void CKvTabbedDialog::PostChange(std::uint32_t index) {
    if (!m_eventTarget) return;
    auto event = m_tabBar ? std::make_unique<CKvTabChangedEvent>(m_eventTarget, m_tabBar.get(),
                                                                 static_cast<std::int32_t>(index), GetCurrentPage())
                          : std::make_unique<CKvTabChangedEvent>(m_eventTarget, m_pageList.get(),
                                                                 static_cast<std::int32_t>(index), GetCurrentPage());
    GetQueue()->PostEvent(std::move(event));
}

void CKvTabbedDialog::SelectPage(std::uint32_t index, std::int32_t notify) {
    for (std::uint32_t i = 0; i < GetPageCount(); ++i) {
        if (i == index) {
            if (m_tabBar) {
                m_tabBar->SetCurrentTab(i, false);
            } else {
                m_pageList->SetCurrentPage(i, false);
            }
            if (notify == 1) PostChange(i);
        } else if (CKvWindow* page = GetPage(i)) {
            page->SetVisible(false);
        }
    }
    if (CKvWindow* current = GetCurrentPage()) current->SetVisible(true);
}

void CKvTabbedDialog::ShowPage(const CKvWindow* page, std::int32_t notify) {
    for (std::uint32_t i = 0; i < GetPageCount(); ++i) {
        if (GetPage(i) == page) {
            SelectPage(i, notify);
            return;
        }
    }
    SelectPage(GetPageCount(), notify);
}

bool CKvTabbedDialog::OnEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::TabChanged) return false;
    const auto& change = static_cast<const CKvTabChangedEvent&>(event);
    const bool ours =
        (m_tabBar && change.tabBar == m_tabBar.get()) || (m_pageList && change.pageList == m_pageList.get());
    if (!ours) return false;
    SelectPage(static_cast<std::uint32_t>(change.index), 1);
    return true;
}

bool CKvTabbedDialog::Execute(const CKvString& qualifiedName) {
    const std::uint32_t count = GetPageCount();
    const std::uint32_t current = GetCurrentIndex();
    if (qualifiedName.Compare(QualifiedName(kNextTab), EStringCompare::NoCase) == 0) {
        SelectPage(current + 1 < count ? current + 1 : 0, 1);
        return true;
    }
    if (qualifiedName.Compare(QualifiedName(kPrevTab), EStringCompare::NoCase) == 0) {
        SelectPage(current != 0 ? current - 1 : count - 1, 1);
        return true;
    }
    return false;
}

bool CKvTabbedDialog::PreFilterEvent(CKvEvent& event) {
    if (event.GetType() != EEventType::Key) return false;
    // Only keys aimed at the dialog or a window inside it.
    if (event.target != this && (!event.target || !event.target->IsDescendantOf(&GetChildren()))) return false;
    const CKvString command = m_hotkeys.ResolveKey(static_cast<const CKvKeyEvent&>(event));
    return !command.IsEmpty() && Execute(command);
}

void CKvTabbedDialog::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    if (m_tabBar) {
        m_tabBar->SetGeometry({0, 6, w, 30}, true);
    } else {
        CKvRect strip{0, 5, w, 26};
        const auto pages = static_cast<std::int32_t>(GetPageCount());
        if (m_pageButtonWidth > 0 && pages > 0 && m_pageButtonWidth < w / pages) {
            strip.right = m_pageButtonWidth * pages;
            strip.Align(w / 2, strip.top, 2, 5);
        }
        m_pageList->SetGeometry(strip, true);
    }
    for (std::uint32_t i = 0; i < GetPageCount(); ++i) {
        if (CKvWindow* page = GetPage(i)) page->SetGeometry({0, kPageTop, w, h}, true);
    }
}
