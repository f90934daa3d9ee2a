#include "panels/browsers/tabs/SavedTabBar.h"

#include <algorithm>
#include <climits>

#include "core/Environment.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"
#include "panels/browsers/desktop/FolderNames.h"
#include "ui/widgets/WidgetCommon.h"

namespace {

constexpr std::int32_t kPairMinimum = 50;
constexpr std::int32_t kPairMaximum = 250;

IKvSettings& Settings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

}  // namespace

CKvString TabTitleFromPath(const CKvString& path) {
    return ShortenedPath(path, 2);
}

// The saved tab bar.

CKvSavedTabBar::CKvSavedTabBar(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool tabsAtBottom,
                               const CKvString& name, const CKvString& settingsKey, const CKvString& defaultPath,
                               std::uint32_t acceptedDragType)
    : CKvTabBar(parent, rect,
                {.visible = visible,
                 .tabsAtBottom = tabsAtBottom,
                 .withButtons = true,
                 .minimumTabWidth = 200,
                 .maximumTabWidth = 250,
                 .name = name,
                 .acceptedDragType = acceptedDragType}),
      m_key(settingsKey) {
    IKvSettings& settings = Settings();
    const std::uint32_t count = settings.GetUInt(m_key + ".Tabs", 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const CKvString tab = m_key + ".Tab" + CKvString::FromUInt(i);
        const CKvString title = settings.GetString(tab + ".Name", CKvString());
        const CKvString path = settings.GetString(tab + ".Path", CKvString());
        if (!title.IsEmpty() && !path.IsEmpty()) InsertTab(title, NewPath(path), kAppend);
    }
    if (GetTabCount() == 0) InsertTab(TabTitleFromPath(defaultPath), NewPath(defaultPath), kAppend);
    // The saved index counts the fixed tabs, which the owner adds only after this: it is applied as they come.
    m_restoredCurrent = settings.GetUInt(m_key + ".CurrentTab", 0);
    SetCurrentTab(static_cast<std::uint32_t>(m_restoredCurrent), false);
}

CKvSavedTabBar::~CKvSavedTabBar() {
    IKvSettings& settings = Settings();
    const std::uint32_t fixed = GetFixedCount();
    settings.Set(m_key + ".Tabs", GetTabCount() - fixed);
    for (std::uint32_t i = fixed; i < GetTabCount(); ++i) {
        const CKvString tab = m_key + ".Tab" + CKvString::FromUInt(i - fixed);
        settings.Set(tab + ".Name", GetTabTitle(i));
        settings.Set(tab + ".Path", GetTabPath(i));
    }
    settings.Set(m_key + ".CurrentTab", GetCurrentTab());
}

void* CKvSavedTabBar::NewPath(const CKvString& path) {
    m_paths.push_back(path);
    return &m_paths.back();
}

std::uint32_t CKvSavedTabBar::AddFixedTab(const CKvString& title, const CKvString& path) {
    m_fixedPaths.push_back(path);
    const std::uint32_t index = InsertTab(title, nullptr, GetFixedCount() - 1);
    if (m_restoredCurrent >= 0 && m_restoredCurrent < static_cast<std::int64_t>(GetTabCount()))
        SetCurrentTab(static_cast<std::uint32_t>(m_restoredCurrent), false);
    return index;
}

void CKvSavedTabBar::SetFixedTabPath(std::uint32_t index, const CKvString& path) {
    if (index >= GetFixedCount()) return;
    const bool changed = m_fixedPaths[index].Compare(path, EStringCompare::Path) != 0;
    m_fixedPaths[index] = path;
    if (index == GetCurrentTab() && changed) OnCurrentTabChanged();
}

CKvString CKvSavedTabBar::GetTabPath(std::uint32_t index) const {
    if (index < GetFixedCount()) return m_fixedPaths[index];
    const auto* path = static_cast<const CKvString*>(GetTabData(index));
    return path ? *path : CKvString();
}

void CKvSavedTabBar::SetTabPath(const CKvString& path, std::uint32_t index) {
    if (index >= GetTabCount() || index < GetFixedCount() || !FolderExists(path)) return;
    SetTabTitle(index, TabTitleFromPath(path));
    SetTabData(index, NewPath(path));
    OpenTabPath(path);
    Invalidate();
}

void CKvSavedTabBar::GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) {
    (void)index;  // right after the current tab
    const CKvString path = GetTabPath(GetCurrentTab());
    data = NewPath(path);
    title = TabTitleFromPath(path);
}

bool CKvSavedTabBar::CanRemoveTab() {
    return GetCurrentTab() >= GetFixedCount();
}

void CKvSavedTabBar::OnCurrentTabChanged() {
    m_restoredCurrent = -1;  // the user chose: the saved choice no longer applies
    OpenTabPath(GetTabPath(GetCurrentTab()));
}

// The pair.

CKvPairedTabBar::CKvPairedTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvTabBarPair* owner, bool visible,
                                 bool isRight, bool tabsAtBottom, bool withButtons)
    : CKvTabBar(parent, rect,
                {.visible = visible,
                 .tabsAtBottom = tabsAtBottom,
                 .withButtons = withButtons,
                 .minimumTabWidth = kPairMinimum,
                 .maximumTabWidth = kPairMaximum,
                 .elideAtMaximumTabWidth = true}),
      m_owner(owner),
      m_isRight(isRight) {
    SetActive(!isRight);
    Invalidate();
}

void CKvPairedTabBar::GetNewTabTitle(CKvString& title, void*& data, std::uint32_t& index) {
    if (m_isRight) {
        title = CKvString();
        return;
    }
    m_owner->GetNewTabTitle(title, data, index);
}

bool CKvPairedTabBar::CanRemoveTab() {
    return !m_isRight && m_owner->CanRemoveTab();
}

void CKvPairedTabBar::OnTabRemoving() {
    if (!m_isRight) m_owner->OnTabRemoving();
}

void CKvPairedTabBar::OnCurrentTabChanged() {
    m_owner->TabBarActivated(this);
}

std::int32_t CKvPairedTabBar::GetPreferredWidth() const {
    if (GetTabCount() == 0) return 0;
    std::int32_t width = GetLeftMargin() + GetRightMargin() + 21;
    CKvPairedTabBar& self = const_cast<CKvPairedTabBar&>(*this);
    for (std::uint32_t i = 0; i < GetTabCount(); ++i) {
        // Measured against its own whole title, so that nothing is elided.
        CKvTabItem probe(GetTabTitle(i), nullptr);
        probe.Measure(WidgetText::Font(), INT_MAX / 2);
        width += std::clamp(probe.width, kPairMinimum, kPairMaximum);
        if (i == GetCurrentTab()) width += self.GetCurrentTabExtraWidth();
    }
    if (m_isRight) width += m_owner->GetRightExtraWidth();
    return width;
}

CKvTabBarPair::CKvTabBarPair(CKvWindowContainer* parent, const CKvRect& rect, bool visible, bool tabsAtBottom)
    : CKvWindow(parent, rect, {.visible = visible}, CKvString()) {
    m_left =
        std::make_unique<CKvPairedTabBar>(&GetChildren(), CKvRect{0, 0, 1, 1}, this, true, false, tabsAtBottom, true);
    m_right =
        std::make_unique<CKvPairedTabBar>(&GetChildren(), CKvRect{0, 0, 1, 1}, this, true, true, tabsAtBottom, false);
    m_right->SetEndCaps(true, false);
    m_right->Invalidate();
    Relayout();
}

CKvTabBarPair::~CKvTabBarPair() {
    m_left.reset();
    m_right.reset();
}

std::uint32_t CKvTabBarPair::InsertTab(const CKvString& title, void* data, std::uint32_t index, bool right) {
    const std::uint32_t at = (right ? *m_right : *m_left).InsertTab(title, data, index);
    Relayout();
    return at;
}

void CKvTabBarPair::TabBarActivated(CKvPairedTabBar* bar) {
    CKvPairedTabBar* other = bar == m_left.get() ? m_right.get() : m_left.get();
    bar->SetBarActive(true);
    other->SetBarActive(false);
    Relayout();
    OnActiveBarChanged();
}

void CKvTabBarPair::OnGeometryChanged(const CKvRect& oldRect, const CKvRect& newRect) {
    (void)oldRect;
    if (!m_left || !m_right) return;
    // The bars are the pair's children: their rects are in its own coordinates, not its parent's.
    const std::int32_t width = newRect.Width();
    const std::int32_t height = newRect.Height();
    const std::int32_t preferred = std::min(width, m_right->GetPreferredWidth());
    m_left->SetGeometry({0, 0, std::max(1, width - preferred), height}, true);
    m_right->SetGeometry({width - preferred, 0, std::max(width - preferred + 1, width), height}, true);
}

void CKvTabBarPair::Relayout() {
    OnGeometryChanged(GetRect(), GetRect());
}
