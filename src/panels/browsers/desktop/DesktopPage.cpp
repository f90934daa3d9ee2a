#include "panels/browsers/desktop/DesktopPage.h"

#include <algorithm>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "media/reels/Reel.h"
#include "panels/browsers/desktop/BreadcrumbControl.h"
#include "panels/browsers/desktop/SequenceBrowser.h"
#include "panels/browsers/desktop/SplitterDivider.h"
#include "ui/core/WindowContainer.h"
#include "ui/widgets/OpenSaveToolbar.h"

namespace {

struct SScopeKeys {
    const char* visible;
    const char* alignLeft;
    const char* width;
};
constexpr SScopeKeys kScopeKeys[3] = {{"Histogram.Visible", "Histogram.AlignLeft", "Histogram.Width"},
                                      {"Vectorscope.Visible", "Vectorscope.AlignLeft", "Vectorscope.Width"},
                                      {"RGBParade.Visible", "RGBParade.AlignLeft", "RGBParade.Width"}};
// Placed beside the viewer in this order.
constexpr EDesktopScope kLayoutOrder[3] = {EDesktopScope::Histogram, EDesktopScope::Waveform,
                                           EDesktopScope::Vectorscope};

}  // namespace

// The tab bars ------------------------------------------------------------------------------------------------------

CKvDesktopTabBar::CKvDesktopTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvDesktopPage& page,
                                   bool withButtons)
    : CKvTabBar(parent, rect, CKvTabBarOptions{.withButtons = withButtons, .name = "DesktopTabs"}),
      m_page(page),
      m_withButtons(withButtons) {
    AddTypeId<CKvDesktopTabBar>();
}

void CKvDesktopTabBar::GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) {
    if (!m_withButtons) return;
    title = m_page.AddDesktop();
    data = nullptr;
    index = GetTabCount();
}

bool CKvDesktopTabBar::CanRemoveTab() {
    return m_withButtons && IsActive() && GetTabCount() >= 3 && GetCurrentTab() >= 2;
}

void CKvDesktopTabBar::OnTabRemoving() {
    if (GetCurrentTab() != 0) m_page.RemoveDesktop(static_cast<std::int32_t>(GetCurrentTab()) - 1);
}

void CKvDesktopTabBar::OnCurrentTabChanged() {
    m_page.OnTabChanged(*this);
}

// The page ----------------------------------------------------------------------------------------------------------

CKvDesktopPage::CKvDesktopPage(CKvWindowContainer* parent, const CKvRect& rect, IKvSettings& store,
                               IKvFrameCache* frameCache, CKvWindow* settingsPage, CKvWindow* outputPage,
                               CKvWindow* contextPanels, CKvWindow* transportToolbar)
    : CKvWindow(parent, rect, CKvWindowFlags{}, "DesktopPage"),
      m_store(store),
      m_frameCache(frameCache),
      m_settingsPage(settingsPage),
      m_outputPage(outputPage),
      m_contextPanels(contextPanels),
      m_transportToolbar(transportToolbar) {
    AddTypeId<CKvDesktopPage>();
    SetMouseTransparent(false);
    // Docked beneath the floating tool windows: a press on a desktop, the Output or the Settings page restacks
    // the page's own windows but never lifts the page over them. The program raises it when a page is chosen.
    SetNoRaise(true);
    for (std::size_t i = 0; i < m_scopes.size(); ++i) {
        m_scopes[i].visible = m_store.GetBool(kScopeKeys[i].visible, false);
        m_scopes[i].alignedLeft = m_store.GetBool(kScopeKeys[i].alignLeft, false);
    }
    CKvWindowContainer* children = &GetChildren();
    m_leftTabs = new CKvDesktopTabBar(children, {0, 0, Width(), kTabBarHeight}, *this, true);
    m_leftTabs->SetMargins(kToolbarWidth, 0);
    m_switching = true;
    m_leftTabs->InsertTab(Tr("$$$/Desktop/Tabbar/Monitor=Monitor"), nullptr, CKvTabBar::kAppend);
    const std::uint32_t count = std::max(kMinimumDesktops, m_store.GetUInt("Desktops", 0));
    for (std::uint32_t i = 0; i < count; ++i) {
        CKvSequenceBrowser* view = MakeDesktop(static_cast<std::int32_t>(i), false, true);
        view->SetThumbnailsRefreshPending();
        m_leftTabs->InsertTab(TabTitleFor(view->GetPathBar().GetPath()), view, CKvTabBar::kAppend);
        m_leftTabs->SetTabToolTip(m_leftTabs->GetTabCount() - 1, view->GetPathBar().GetPath());
    }
    m_renderResult =
        new CKvSequenceBrowser(m_store, "RenderResult", m_frameCache, children, PageArea(), this, 0, false, true);
    m_rightTabs = new CKvDesktopTabBar(children, {0, 0, Width(), kTabBarHeight}, *this, false);
    m_rightTabs->InsertTab(Tr("$$$/Desktop/Tabbar/RenderResult=Render Result"), nullptr, CKvTabBar::kAppend);
    m_rightTabs->InsertTab(Tr("$$$/Desktop/Tabbar/Output=Output"), nullptr, CKvTabBar::kAppend);
    m_rightTabs->InsertTab(Tr("$$$/Desktop/Tabbar/Settings=Settings"), nullptr, CKvTabBar::kAppend);
    m_rightTabs->Activate(false);
    // The dividers stand beside the scope windows, in the page's own container: on the Monitor the page is only
    // its tab row high, and a child of it would be cut to that row.
    CKvWindowContainer* beside = parent ? parent : children;
    // The toolbar lies in the left tab bar's margin and belongs to it: a press on the bar raises the bar, and a
    // sibling toolbar would go under it, its buttons gone until the next layout.
    m_openSave = new CKvOpenSaveToolbar(&m_leftTabs->GetChildren());
    for (std::size_t i = 0; i < m_scopes.size(); ++i) {
        m_scopes[i].divider =
            new CKvSplitterDivider(beside, m_scopes[i].alignedLeft ? EDividerSide::Left : EDividerSide::Right,
                                   kScopeKeys[i].width, 180, 180, 360, this, &m_store);
        m_scopes[i].divider->SetVisible(false);
    }
    m_switching = false;
    Layout();
    ShowTimelineView();
}

CKvDesktopPage::~CKvDesktopPage() {
    m_store.Set("Desktops", static_cast<std::uint32_t>(m_desktops.size()));
    for (std::size_t i = 0; i < m_scopes.size(); ++i) {
        m_store.Set(kScopeKeys[i].visible, m_scopes[i].visible);
        m_store.Set(kScopeKeys[i].alignLeft, m_scopes[i].alignedLeft);
    }
    for (CKvSequenceBrowser* view : m_desktops) delete view;
    m_desktops.clear();
    delete m_renderResult;
    for (SScope& scope : m_scopes) delete scope.divider;
}

CKvRect CKvDesktopPage::PageArea() const {
    return {0, kTabRow, Width(), Height()};
}

CKvRect CKvDesktopPage::ScopeArea() const {
    // On the Monitor the page is only its tab row high, and the scopes run down beside the picture.
    return {0, kTabBarHeight, Width(), m_scopeBottom ? std::max(kTabBarHeight, m_scopeBottom()) : Height()};
}

CKvSequenceBrowser* CKvDesktopPage::MakeDesktop(std::int32_t index, bool visible, bool useSettings) {
    auto* view = new CKvSequenceBrowser(m_store, "SequenceBrowser", m_frameCache, &GetChildren(), PageArea(), this,
                                        index, visible, useSettings);
    m_desktops.push_back(view);
    return view;
}

CKvString CKvDesktopPage::TabTitleFor(const CKvString& path) {
    CKvString folder = path;
    if (!folder.IsEmpty() && !folder.EndsWith("/")) folder += "/";
    CKvString desktop = GetSpecialFolder(ESpecialFolder::Desktop);
    if (!desktop.EndsWith("/")) desktop += "/";
    if (folder == desktop) return Tr("$$$/Desktop/TreeControl/Entries/Desktop=Desktop");
    const CKvString name = GetFolderName(folder);
    return name.IsEmpty() ? path : name;
}

void CKvDesktopPage::SetContextPanels(CKvWindow* panels) {
    m_contextPanels = panels;
    m_contextPanelsTaken = false;
}

void CKvDesktopPage::ShowContextPanels(bool shown) {
    if (!m_contextPanels) return;
    if (!shown) {
        m_contextPanelsTaken = m_contextPanelsTaken || m_contextPanels->IsVisible();
        m_contextPanels->SetVisible(false);
        return;
    }
    // Panels that the Output tab took come back as Timeline.ShowContextUI says; panels never opened stay away, so
    // that the picture keeps its room.
    if (!m_contextPanelsTaken) return;
    m_contextPanelsTaken = false;
    m_contextPanels->SetVisible(CKvEnvironment::Instance().GetUserSettings().GetBool("Timeline.ShowContextUI", true));
}

void CKvDesktopPage::HideScopes() {
    for (SScope& scope : m_scopes) {
        if (scope.window) scope.window->GetWindow().SetVisible(false);
        scope.divider->SetVisible(false);
    }
}

void CKvDesktopPage::ShowScopes() {
    bool docked = false;
    for (SScope& scope : m_scopes) {
        if (!scope.window) continue;
        scope.window->GetWindow().SetVisible(scope.visible);
        docked = docked || (scope.visible && scope.window->IsDocked());
    }
    if (docked) Layout();
}

void CKvDesktopPage::ShowTimelineView() {
    ShowContextPanels(true);
    m_switching = true;
    m_rightTabs->Activate(false);
    m_leftTabs->Activate(true);
    m_leftTabs->SetCurrentTab(0, false);
    m_switching = false;
    for (CKvSequenceBrowser* view : m_desktops) view->SetVisible(false);
    m_renderResult->SetVisible(false);
    if (m_outputPage) m_outputPage->SetVisible(false);
    if (m_settingsPage) m_settingsPage->SetVisible(false);
    if (m_transportToolbar) m_transportToolbar->SetVisible(true);
    // The Monitor shows the picture through the page: only the tab row takes the mouse.
    SetMouseTransparent(true);
    ShowScopes();
    Invalidate();
    if (m_shownListener) m_shownListener(true);
}

void CKvDesktopPage::ShowDesktop(std::int32_t index) {
    if (index < 0) index = m_lastDesktop;
    if (index < 0 || index >= static_cast<std::int32_t>(m_desktops.size())) index = 0;
    ShowContextPanels(true);
    m_switching = true;
    m_rightTabs->Activate(false);
    m_leftTabs->Activate(true);
    m_leftTabs->SetCurrentTab(static_cast<std::uint32_t>(index) + 1, false);
    m_switching = false;
    m_lastDesktop = index;
    SetMouseTransparent(false);
    for (std::size_t i = 0; i < m_desktops.size(); ++i)
        m_desktops[i]->SetVisible(static_cast<std::int32_t>(i) == index);
    m_renderResult->SetVisible(false);
    if (m_outputPage) m_outputPage->SetVisible(false);
    if (m_settingsPage) m_settingsPage->SetVisible(false);
    if (m_transportToolbar) m_transportToolbar->SetVisible(false);
    HideScopes();
    m_desktops[static_cast<std::size_t>(index)]->BringToFront();
    m_openSave->BringToFront();
    Invalidate();
    if (m_shownListener) m_shownListener(false);
}

void CKvDesktopPage::SelectTab(std::int32_t index) {
    index = std::clamp(index, 0, 2);
    ShowContextPanels(index != 1);
    m_switching = true;
    m_leftTabs->Activate(false);
    m_rightTabs->Activate(true);
    m_rightTabs->SetCurrentTab(static_cast<std::uint32_t>(index), false);
    m_switching = false;
    SetMouseTransparent(false);
    for (CKvSequenceBrowser* view : m_desktops) view->SetVisible(false);
    m_renderResult->SetVisible(index == 0);
    if (m_outputPage) m_outputPage->SetVisible(index == 1);
    if (m_settingsPage) m_settingsPage->SetVisible(index == 2);
    if (m_transportToolbar) m_transportToolbar->SetVisible(false);
    HideScopes();
    Invalidate();
    if (m_shownListener) m_shownListener(false);
}

void CKvDesktopPage::SetRightPage(std::int32_t index, CKvWindow*& slot, CKvWindow* page) {
    slot = page;
    if (page == nullptr) return;
    page->SetVisible(m_rightTabs->IsActive() && m_rightTabs->GetCurrentTab() == static_cast<std::uint32_t>(index));
    Layout();
}

void CKvDesktopPage::SetSettingsPage(CKvWindow* page) {
    SetRightPage(2, m_settingsPage, page);
}

void CKvDesktopPage::SetOutputPage(CKvWindow* page) {
    SetRightPage(1, m_outputPage, page);
}

bool CKvDesktopPage::IsSettingsPageShown() const {
    return m_rightTabs->IsActive() && m_rightTabs->GetCurrentTab() == 2;
}

void CKvDesktopPage::ToggleDesktop() {
    // From the Monitor or a right-hand page (the render dialog, the settings) to the desktop; from it back.
    if (IsMonitorShown() || m_rightTabs->IsActive()) {
        ShowDesktop(m_lastDesktop);
    } else {
        ShowTimelineView();
    }
}

bool CKvDesktopPage::IsMonitorShown() const {
    return m_leftTabs->IsActive() && m_leftTabs->GetCurrentTab() == 0;
}

CKvSequenceBrowser* CKvDesktopPage::GetShownDesktop() const {
    if (!m_leftTabs->IsActive() || m_leftTabs->GetCurrentTab() == 0) return nullptr;
    const std::uint32_t index = m_leftTabs->GetCurrentTab() - 1;
    return index < m_desktops.size() ? m_desktops[index] : nullptr;
}

void CKvDesktopPage::OnTabChanged(CKvDesktopTabBar& bar) {
    if (m_switching) return;
    if (!bar.IsLeftGroup()) {
        SelectTab(static_cast<std::int32_t>(bar.GetCurrentTab()));
    } else if (bar.GetCurrentTab() == 0) {
        ShowTimelineView();
    } else {
        ShowDesktop(static_cast<std::int32_t>(bar.GetCurrentTab()) - 1);
    }
}

CKvString CKvDesktopPage::AddDesktop() {
    CKvSequenceBrowser* view = MakeDesktop(static_cast<std::int32_t>(m_desktops.size()), true, false);
    view->SetThumbnailsRefreshPending();
    Layout();
    return TabTitleFor(view->GetPathBar().GetPath());
}

void CKvDesktopPage::RemoveDesktop(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_desktops.size())) return;
    CKvSequenceBrowser* view = m_desktops[static_cast<std::size_t>(index)];
    m_desktops.erase(m_desktops.begin() + index);
    const CKvString section = view->GetSectionName();
    delete view;  // writes its settings
    m_store.RemoveSection(section + ".");
    // The views after it move down one place, and their settings with them: a restart makes view i read the
    // section SequenceBrowser<i>, so each section must follow its view.
    for (std::size_t i = static_cast<std::size_t>(index); i < m_desktops.size(); ++i)
        m_desktops[i]->SetIndex(static_cast<std::int32_t>(i));
    for (std::size_t i = 0; i < m_desktops.size(); ++i)
        m_leftTabs->SetTabData(static_cast<std::uint32_t>(i + 1), m_desktops[i]);
    m_lastDesktop = std::min<std::int32_t>(m_lastDesktop, static_cast<std::int32_t>(m_desktops.size()) - 1);
}

void CKvDesktopPage::RetitleDesktopTab(const CKvSequenceBrowser& view, const CKvString& path) {
    // The first desktops are made before the right tab group: their tabs take their titles when inserted.
    if (path.IsEmpty() || !m_rightTabs || m_rightTabs->IsActive() || m_leftTabs->GetCurrentTab() == 0) return;
    const auto found = std::find(m_desktops.begin(), m_desktops.end(), &view);
    if (found == m_desktops.end()) return;
    const auto tab = static_cast<std::uint32_t>(found - m_desktops.begin()) + 1;
    m_leftTabs->SetTabTitle(tab, TabTitleFor(path));
    m_leftTabs->SetTabToolTip(tab, path);
}

void CKvDesktopPage::SetClipboardReel(CKvReel& reel) {
    m_clipboardReel = reel.Split(0, ~std::uint32_t{0});
}

void CKvDesktopPage::ClearClipboardReel() {
    m_clipboardReel.reset();
}

// Scopes ------------------------------------------------------------------------------------------------------------

void CKvDesktopPage::SetScope(EDesktopScope which, IKvDockedScope* window) {
    SScope& scope = m_scopes[Index(which)];
    scope.window = window;
    if (window) {
        window->UpdateAttachArrow(scope.alignedLeft);
        window->GetWindow().SetVisible(scope.visible && IsMonitorShown());
    }
    Layout();
}

void CKvDesktopPage::ToggleScope(EDesktopScope which) {
    SScope& scope = m_scopes[Index(which)];
    scope.visible = !scope.visible;
    if (!scope.window) return;
    // A floating scope that is hidden comes back docked.
    if (!scope.visible && !scope.window->IsDocked()) scope.window->ToggleAttach();
    if (!IsMonitorShown()) return;
    scope.window->GetWindow().SetVisible(scope.visible);
    if (scope.window->IsDocked()) Layout();
}

void CKvDesktopPage::ToggleScopeAlignment(EDesktopScope which) {
    SScope& scope = m_scopes[Index(which)];
    if (!scope.window || !scope.window->IsDocked()) return;
    scope.alignedLeft = !scope.alignedLeft;
    scope.divider->SetSide(scope.alignedLeft ? EDividerSide::Left : EDividerSide::Right);
    scope.window->UpdateAttachArrow(scope.alignedLeft);
    if (scope.visible) Layout();
}

void CKvDesktopPage::SetScopeLimits(EDesktopScope which, std::int32_t defaultWidth, std::int32_t minimum,
                                    std::int32_t maximum) {
    SScope& scope = m_scopes[Index(which)];
    scope.divider->SetLimits(defaultWidth, minimum, maximum);
    if (scope.visible) Layout();
}

std::int32_t CKvDesktopPage::GetScopeWidth(EDesktopScope which) const {
    return m_scopes[Index(which)].divider->GetSize();
}

CKvRect CKvDesktopPage::GetViewerArea() const {
    const CKvRect page = ScopeArea();
    std::int32_t left = page.left, right = page.right;
    for (const SScope& scope : m_scopes) {
        if (!scope.divider->IsVisible()) continue;
        const CKvRect bar = scope.divider->GetRect();
        if (scope.divider->GetSide() == EDividerSide::Left) {
            left = std::max(left, bar.right);
        } else {
            right = std::min(right, bar.left);
        }
    }
    CKvRect area{left, page.top, right, page.bottom};
    if (area.IsEmpty()) area = {0, 0, Width(), std::max(Height(), page.bottom)};
    CKvRect absolute = area;
    MapRectToWindow(absolute);
    return absolute;
}

// Layout ------------------------------------------------------------------------------------------------------------

void CKvDesktopPage::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    Layout();
}

void CKvDesktopPage::Layout() {
    if (!m_rightTabs) return;
    const std::int32_t w = Width();
    // The left group after the open/save toolbar, the right group at the right end.
    const std::int32_t rightWidth = std::min(360, w / 3);
    m_leftTabs->SetGeometry({0, 0, w - rightWidth, kTabBarHeight}, false);
    m_openSave->SetGeometry({0, 3, kToolbarWidth, 24}, false);
    m_openSave->BringToFront();
    m_rightTabs->SetGeometry({w - rightWidth, 0, w, kTabBarHeight}, false);
    for (CKvSequenceBrowser* view : m_desktops) view->SetGeometry(PageArea(), false);
    m_renderResult->SetGeometry(PageArea(), false);
    for (CKvWindow* page : {m_outputPage, m_settingsPage}) {
        if (page) page->SetGeometry(PageArea(), false);
    }
    CKvRect area = ScopeArea();
    bool moved = false;
    for (const EDesktopScope which : kLayoutOrder) {
        SScope& scope = m_scopes[Index(which)];
        const bool docked = scope.window && scope.visible && scope.window->IsDocked() && IsMonitorShown();
        const CKvRect before = scope.divider->GetRect();
        const bool wasShown = scope.divider->IsVisible();
        scope.divider->SetVisible(docked);
        moved = moved || wasShown != docked;
        if (!docked) continue;
        scope.divider->Layout(area);
        const CKvRect bar = scope.divider->GetRect();
        moved = moved || bar != before;
        // The windows docked beside the scopes (the timeline window, the grading panel) keep clear of them.
        scope.divider->SetReservedEdge(scope.divider->GetSide() == EDividerSide::Left ? EDockSide::Left
                                                                                      : EDockSide::Right);
        if (scope.divider->GetSide() == EDividerSide::Left) {
            scope.window->GetWindow().SetGeometry({area.left, area.top, bar.left, area.bottom}, false);
            area.left = bar.right;
        } else {
            scope.window->GetWindow().SetGeometry({bar.right, area.top, area.right, area.bottom}, false);
            area.right = bar.left;
        }
    }
    if (moved && m_scopes[0].divider->GetParent()) m_scopes[0].divider->GetParent()->GetRoot().SetNeedsLayout(true);
}
