#include "panels/browsers/presets/PresetBrowser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "panels/browsers/desktop/DesktopTree.h"
#include "panels/browsers/presets/PresetFolders.h"
#include "panels/browsers/presets/PresetOrder.h"
#include "raster/RasterImage.h"
#include "ui/core/Event.h"
#include "ui/core/EventQueue.h"
#include "ui/core/RectMath.h"
#include "ui/core/UIHost.h"
#include "ui/core/WindowContainer.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/paint/PaintScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/EditBox.h"
#include "ui/widgets/ScrollBar.h"

namespace {

// Colours are 0xAABBGGRR.
constexpr std::uint32_t kBackground = 0xff2d2d2du;
constexpr std::uint32_t kFrameOutline = 0xff191919u;
constexpr std::uint32_t kFrameLine = 0xff373737u;
constexpr std::uint32_t kSelectedFill = 0xff505050u;
constexpr std::uint32_t kSelectedOutline = 0xffc8c8c8u;
constexpr std::uint32_t kTextColour = 0xffffffffu;
constexpr std::uint32_t kReadOnlyColour = 0xffff0000u;  // blue
constexpr std::uint32_t kMarkerColour = 0xa0ff0000u;    // translucent blue
constexpr std::int32_t kButtonSide = 21;
// The host's codes of the page keys, beside the toolkit's named keys.
constexpr std::uint32_t kPageUp = 0x01000016;
constexpr std::uint32_t kPageDown = 0x01000017;

const CKvRect kNoRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};

std::int32_t Round(double value) {
    return static_cast<std::int32_t>(value + 0.5);
}

CKvString CleanName(const CKvString& text) {
    CKvString name = text;
    MakeValidFileName(name, '_');
    return name;
}

}  // namespace

// The tab bar.

CKvPresetTabBar::CKvPresetTabBar(CKvWindowContainer* parent, const CKvRect& rect, CKvPresetBrowser& browser,
                                 const CKvString& name, const CKvString& defaultFolder, std::uint32_t presetTypeId)
    : CKvSavedTabBar(parent, rect, true, false, name + "Tabs", name, defaultFolder, presetTypeId), m_browser(browser) {
    const auto button = [&](const char* icon, const char* tooltip) {
        auto* made = new CKvButton(&GetChildren(), {0, 0, 15, 15},
                                   {.visible = false,
                                    .iconName = CKvString(icon),
                                    .name = CKvString(icon),
                                    .style = EButtonStyle::TintedIcon,
                                    .commandTarget = this});
        made->SetToolTip(Tr(tooltip));
        return made;
    };
    m_treeButton = button("OpenTreeControl", "$$$/LooksBrowser/Tabbar/Tooltip/Tree=Choose the folder of this tab");
    m_refreshButton = button("Refresh", "$$$/LooksBrowser/Tabbar/Tooltip/Refresh=Read the folder again");
    for (std::uint32_t i = 0; i < GetTabCount(); ++i) {
        const CKvString folder = GetTabPath(i);
        const bool writable = IsPresetFolderWritable(folder);
        SetTabTextColour(i, writable ? 0 : kReadOnlyColour);
        SetTabToolTip(i, writable ? folder : folder + " " + Tr("$$$/LooksBrowser/Tabbar/Tooltip/ReadOnly=(Read-Only)"));
    }
}

void CKvPresetTabBar::OpenTabPath(const CKvString& path) {
    (void)path;
    m_browser.OnTabFolderChanged();
}

void CKvPresetTabBar::OnTabAdded() {
    m_browser.OnTabFolderChanged();
    if (!m_browser.IsFolderTreeOpen()) m_browser.ToggleFolderTree();
}

bool CKvPresetTabBar::OnEvent(CKvEvent& event) {
    if (event.GetType() == EEventType::Button) {
        const auto& button = static_cast<const CKvButtonEvent&>(event);
        if (button.source == m_treeButton || button.source == m_refreshButton) {
            if (button.kind != EButtonEventKind::Click) return true;
            if (button.source == m_treeButton)
                m_browser.ToggleFolderTree();
            else
                m_browser.ReloadFolder();
            return true;
        }
    }
    return CKvSavedTabBar::OnEvent(event);
}

void CKvPresetTabBar::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    CKvSavedTabBar::Paint(scope, paintRect);
    const CKvTabItem* tab = GetTab(GetCurrentTab());
    if (!tab || tab->rect.left > tab->rect.right) return;
    const std::int32_t top = (tab->rect.top + tab->rect.bottom) / 2 - 8;
    m_refreshButton->SetGeometry({tab->rect.left + 3, top, tab->rect.left + 18, top + 15}, true);
    const std::int32_t right = GetTabCount() > 1 ? tab->rect.right - 18 : tab->rect.right - 3;
    m_treeButton->SetGeometry({right - 15, top, right, top + 15}, true);
    m_refreshButton->SetVisible(true);
    m_treeButton->SetVisible(true);
}

// The browser.

CKvPresetBrowser::CKvPresetBrowser(CKvWindowContainer* parent, const CKvRect& rect, const SOptions& options,
                                   IKvPresetBrowserHost* host)
    : CKvWindow(parent, rect, {.visible = false}, options.name), m_options(options), m_host(host) {
    SetBackground(kBackground);
    CKvWindowContainer* children = &GetChildren();
    m_tabs = new CKvPresetTabBar(children, {1, 0, std::max(2, Width() - 2), kTabBarHeight}, *this, options.name,
                                 options.defaultFolder, options.presetTypeId);
    m_pageBar = new CKvScrollBar(children, {0, 0, CKvScrollBar::kThickness, 10}, true, this);
    m_pageBar->SetVisible(true);
    for (std::int32_t k = 0; k < kCells; ++k) {
        m_nameBoxes[static_cast<std::size_t>(k)] =
            new CKvEditBox(children, {0, 0, 10, 21},
                           {.visible = false,
                            .name = CKvString("item") + CKvString::FromUInt(static_cast<std::uint32_t>(k)),
                            .listener = this});
    }
    m_deleteButton = new CKvButton(children, {0, 0, kButtonSide, kButtonSide},
                                   {.visible = false,
                                    .iconName = CKvString("TimeLineDelete"),
                                    .name = CKvString("Delete"),
                                    .style = EButtonStyle::Normal,
                                    .commandTarget = this});
    m_deleteButton->SetToolTip(Tr("$$$/LooksBrowser/Buttons/Delete/Tooltip=Delete this item"));
    m_cellRects.fill(kNoRect);
    m_pictureRects.fill(kNoRect);
    m_buttonRects.fill(kNoRect);
    Layout();
}

CKvPresetBrowser::~CKvPresetBrowser() {
    SaveCustomOrder();
    delete m_tree;
    if (CKvEventQueue* queue = GetQueue(); queue && m_dragged && queue->GetDragPayload() == m_dragged.Get())
        queue->CancelDrag();
    RemoveMarker();
}

CKvString CKvPresetBrowser::GetCurrentTabFolder() const {
    CKvString folder = m_tabs->GetTabPath(m_tabs->GetCurrentTab());
    if (!folder.IsEmpty() && !std::string_view(folder.GetText()).ends_with('/')) folder += "/";
    return folder;
}

bool CKvPresetBrowser::LoadFolder(const CKvString& folderIn) {
    if (!IsVisible()) return true;
    CKvString folder = folderIn;
    if (!folder.IsEmpty() && !std::string_view(folder.GetText()).ends_with('/')) folder += "/";
    if (folder == m_folder) {
        m_pageBar->SetPosition(static_cast<std::uint64_t>(std::max(0, m_tabs->GetTabValue(m_tabs->GetCurrentTab()))),
                               true);
        return true;
    }
    SaveCustomOrder();
    // A preview of a preset of the folder ends before its items go.
    if (m_selected >= 0) OnItemSelected(nullptr);
    m_selected = -1;
    m_folder = folder;
    m_readOnly = !IsPresetFolderWritable(folder);
    m_items.clear();
    m_hovered = m_pressed = m_pendingDelete = -1;

    const std::map<std::string, std::uint32_t> order = kvpresetorder::ReadOrderFile(folder);
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(folder.GetText()), error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string name = entry.path().filename().string();
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string extension = m_options.extension.GetText();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name.starts_with('.') || !lower.ends_with(extension)) continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());  // listings are sorted
    for (const auto& file : files) {
        CKvRef<CKvPresetItem> item = LoadItem(CKvString(file.string()));
        if (!item) continue;
        std::string key = PresetBaseName(item->GetPath()).GetText();
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto it = order.find(key); it != order.end()) item->SetOrder(it->second);
        m_items.push_back(std::move(item));
    }
    std::stable_sort(
        m_items.begin(), m_items.end(),
        [](const CKvRef<CKvPresetItem>& a, const CKvRef<CKvPresetItem>& b) { return a->GetOrder() < b->GetOrder(); });
    OnItemSelected(nullptr);
    m_selected = -1;
    m_page = std::min(std::max(0, m_tabs->GetTabValue(m_tabs->GetCurrentTab())), GetPageCount() - 1);
    m_deleteButton->SetVisible(false);
    OnHoverChanged(-1);
    m_relayout = true;
    UpdatePageBar();
    Invalidate();
    return !m_items.empty();
}

void CKvPresetBrowser::SaveCustomOrder() {
    if (m_folder.IsEmpty() || IsReadOnly()) return;
    std::vector<CKvString> names;
    names.reserve(m_items.size());
    for (const auto& item : m_items) names.push_back(item->GetBaseName());
    (void)kvpresetorder::WriteOrderFile(m_folder, names);  // an order that cannot be kept costs nothing else
}

void CKvPresetBrowser::MarkCurrentTab() {
    const std::uint32_t tab = m_tabs->GetCurrentTab();
    const CKvString folder = GetCurrentTabFolder();
    const bool writable = IsPresetFolderWritable(folder);
    m_tabs->SetTabTextColour(tab, writable ? 0 : kReadOnlyColour);
    m_tabs->SetTabToolTip(
        tab, writable ? folder : folder + " " + Tr("$$$/LooksBrowser/Tabbar/Tooltip/ReadOnly=(Read-Only)"));
}

void CKvPresetBrowser::OnTabFolderChanged() {
    MarkCurrentTab();
    (void)LoadFolder(GetCurrentTabFolder());
}

void CKvPresetBrowser::ReloadFolder() {
    ForgetFolder();
    OnTabFolderChanged();
}

bool CKvPresetBrowser::IsFolderTreeOpen() const {
    return m_tree && m_tree->IsVisible();
}

void CKvPresetBrowser::ToggleFolderTree() {
    if (IsFolderTreeOpen()) {
        m_tree->SetVisible(false);
        return;
    }
    // 500 pixels straight above the current tab (the browser lies low in its panel), as wide as the tab and at
    // least 300, in the root's coordinates and on its view; below the tab where the view has more room there.
    const CKvTabItem* tab = m_tabs->GetTab(m_tabs->GetCurrentTab());
    CKvRect tabRect{0, 0, 300, kTabBarHeight};
    if (tab && tab->rect.left <= tab->rect.right) tabRect = tab->rect;
    const CKvPoint bar = m_tabs->GetAbsolutePosition();
    const std::int32_t left = bar.x + tabRect.left;
    const std::int32_t tabTop = bar.y + tabRect.top, tabBottom = bar.y + tabRect.bottom;
    constexpr std::int32_t kTreeHeight = 500;
    CKvRect at{left, tabTop - kTreeHeight, left + std::max(tabRect.Width(), 300), tabTop};
    if (HasUIHost()) {
        const CKvRect view = GetUIHost().GetViewRect(false);
        if (at.right > view.right) at = {view.right - at.Width(), at.top, view.right, at.bottom};
        if (at.left < view.left) at = {view.left, at.top, view.left + at.Width(), at.bottom};
        if (at.top < view.top && view.bottom - tabBottom > tabTop - view.top)
            at = {at.left, tabBottom, at.right, std::min(view.bottom, tabBottom + kTreeHeight)};
        else if (at.top < view.top)
            at.top = view.top;
    }
    CKvWindowContainer& root = GetChildren().GetRoot();
    m_treeOpening = true;  // the tree's own selection of the folder chooses nothing
    if (!m_tree) {
        m_tree = new CKvDesktopTree(&root, at, false, true, nullptr, GetCurrentTabFolder(), false);
        m_tree->SetBackground(0xff202020u);
        m_tree->AddListener(this);
    } else {
        m_tree->SetGeometry(at, true);
        m_tree->SetCurrentPath(GetCurrentTabFolder());
    }
    m_treeOpening = false;
    m_tree->SetVisible(true);
    m_tree->BringToFront();
}

void CKvPresetBrowser::OnCurrentNodeChanged(CKvTreeControl* tree) {
    if (tree != m_tree || m_treeOpening || !IsFolderTreeOpen()) return;
    const CKvString folder = m_tree->GetCurrentFolder();
    if (!folder.IsEmpty() && FolderExists(folder)) ChooseFolder(folder);
}

void CKvPresetBrowser::ChooseFolder(const CKvString& path) {
    CKvString folder = path;
    if (!folder.IsEmpty() && !std::string_view(folder.GetText()).ends_with('/')) folder += "/";
    if (FolderExists(folder)) m_tabs->SetTabPath(folder, m_tabs->GetCurrentTab());
    if (m_tree) m_tree->SetVisible(false);
}

void CKvPresetBrowser::OnVisibilityChanged(bool visible, bool firstTime) {
    CKvWindow::OnVisibilityChanged(visible, firstTime);
    if (visible) {
        // The default folder is made after the tabs were first marked, and a folder may have changed meanwhile.
        MarkCurrentTab();
        if (GetCurrentTabFolder() != m_folder) (void)LoadFolder(GetCurrentTabFolder());
    } else {
        SaveCustomOrder();
        RemoveMarker();
        if (m_tree) m_tree->SetVisible(false);
    }
}

CKvPresetItem* CKvPresetBrowser::GetItem(std::int32_t index) const {
    if (index < 0 || index >= GetItemCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].Get();
}

std::int32_t CKvPresetBrowser::FindItem(const CKvPresetItem* item) const {
    for (std::int32_t i = 0; i < GetItemCount(); ++i)
        if (m_items[static_cast<std::size_t>(i)].Get() == item) return i;
    return -1;
}

void CKvPresetBrowser::InsertItem(std::int32_t position, CKvRef<CKvPresetItem> item) {
    position = std::clamp(position, 0, GetItemCount());
    if (m_selected >= 0 && m_selected >= position) ++m_selected;
    m_items.insert(m_items.begin() + position, std::move(item));
    m_relayout = true;
    Invalidate();
}

void CKvPresetBrowser::MoveItem(std::int32_t from, std::int32_t to) {
    if (from < 0 || from >= GetItemCount() || to < 0 || to > GetItemCount()) return;
    if (to == from || to == from + 1) return;
    if (to > from) --to;
    if (m_selected == from) {
        m_selected = to;
    } else if (m_selected >= 0) {
        if (m_selected > from) --m_selected;
        if (m_selected >= to) ++m_selected;
    }
    CKvRef<CKvPresetItem> item = m_items[static_cast<std::size_t>(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    m_relayout = true;
    Invalidate();
}

bool CKvPresetBrowser::RemoveItem(std::int32_t index) {
    CKvPresetItem* item = GetItem(index);
    // A preset whose file stays (a read-only folder, a file in use) stays in the list too, rather than vanishing
    // until the next load.
    if (!item || IsReadOnly() || !item->DeleteFiles()) return false;
    if (m_selected == index) {
        OnItemSelected(nullptr);
        m_selected = -1;
    } else if (m_selected > index) {
        --m_selected;
    }
    m_items.erase(m_items.begin() + index);
    if (m_page * kCells >= GetItemCount()) SetPage(GetPageCount() - 1);
    m_hovered = -1;
    m_deleteButton->SetVisible(false);
    OnHoverChanged(-1);
    m_relayout = true;
    Invalidate();
    return true;
}

bool CKvPresetBrowser::RenameItem(std::int32_t index, const CKvString& text) {
    CKvPresetItem* item = GetItem(index);
    if (!item) return false;
    const CKvString name = CleanName(text);
    CKvEditBox* box = nullptr;
    if (index / kCells == m_page) box = m_nameBoxes[static_cast<std::size_t>(index % kCells)];
    if (box && name != text) box->SetText(name, false);
    const CKvString oldPath = item->GetPath();
    CKvString extension;
    SplitPath(oldPath, nullptr, nullptr, nullptr, &extension);
    const CKvString target = GetFolder(oldPath) + name + extension;
    if (!name.IsEmpty() && !IsReadOnly() && item->MoveTo(target)) return true;
    if (box) {
        box->SetText(item->GetBaseName(), false);
        if (CKvEventQueue* queue = GetQueue()) queue->SetFocus(box);
    }
    return false;
}

void CKvPresetBrowser::ShowPageOf(std::int32_t index) {
    m_pageBar->SetPosition(static_cast<std::uint64_t>(std::max(0, index) / kCells), true);
}

void CKvPresetBrowser::SetPage(std::int32_t page) {
    page = std::clamp(page, 0, GetPageCount() - 1);
    m_pageBar->SetPosition(static_cast<std::uint64_t>(page), true);
}

void CKvPresetBrowser::OnScrollBarChanged(CKvWindow* scrollBar) {
    if (scrollBar != m_pageBar) return;
    const auto page = static_cast<std::int32_t>(m_pageBar->GetPosition());
    if (page == m_page) return;
    m_page = page;
    m_tabs->SetTabValue(m_tabs->GetCurrentTab(), page);
    m_relayout = true;
    Invalidate();
}

void CKvPresetBrowser::SelectItem(std::int32_t index) {
    if (index == m_selected || index < 0 || index >= GetItemCount()) return;
    m_selected = index;
    ShowPageOf(index);
    OnItemSelected(GetItem(index));
    Invalidate();
}

void CKvPresetBrowser::Deselect() {
    m_selected = -1;
    OnItemSelected(nullptr);
    if (CKvEventQueue* queue = GetQueue(); queue && queue->GetFocus() == this) ReleaseFocus();
    Invalidate();
}

void CKvPresetBrowser::ApplyCurrent() {
    if (m_selected >= 0)
        OnItemSelected(GetItem(m_selected));
    else
        SelectItem(m_page * kCells);
}

void CKvPresetBrowser::PreviousItem() {
    if (m_selected < 0) return;
    SelectItem(std::max(0, m_selected - 1));
}

void CKvPresetBrowser::NextItem() {
    if (GetItemCount() == 0) return;
    SelectItem(m_selected < 0 ? 0 : std::min(m_selected + 1, GetItemCount() - 1));
}

void CKvPresetBrowser::PreviousTab() {
    const std::uint32_t tab = m_tabs->GetCurrentTab();
    if (tab > 0) m_tabs->SetCurrentTab(tab - 1, true);
}

void CKvPresetBrowser::NextTab() {
    const std::uint32_t tab = m_tabs->GetCurrentTab();
    if (tab + 1 < m_tabs->GetTabCount()) m_tabs->SetCurrentTab(tab + 1, true);
}

CKvString CKvPresetBrowser::GetPageText() const {
    if (m_items.empty()) return Tr("$$$/LooksBrowser/Labels/NoItem=No items  ");
    if (GetItemCount() <= kCells) return Tr("$$$/LooksBrowser/Page=Page 1 of 1  ");
    CKvString text;
    text.Format(Tr("$$$/LooksBrowser/Labels/PagesCount=Page %d of %d  ").GetText(), m_page + 1, GetPageCount());
    return text;
}

// Saving new presets.

void CKvPresetBrowser::InsertNewPreset(const CKvString& proposedName) {
    CKvString name = proposedName;
    if (!name.IsEmpty() && m_host) name = m_host->ExpandPresetName(name);
    (void)name.RemoveNumberSuffix('_');
    MakeValidFileName(name, '_');
    std::int32_t position = m_insertion;
    const bool atEnd = position < 0;
    if (atEnd) position = GetItemCount();
    m_insertion = -1;
    CKvRef<CKvPresetItem> item = CreateItem(name);
    if (!item) return;
    position = std::min(position, GetItemCount());
    InsertItem(position, std::move(item));
    if (atEnd)
        ShowPageOf(GetItemCount() - 1);
    else if (m_selected < 0)
        ShowPageOf(position);
    m_relayout = true;
    Invalidate();
}

CKvString CKvPresetBrowser::FreePresetPath(const CKvString& name) const {
    const CKvString folder = GetCurrentTabFolder();
    CKvString path = folder + name + m_options.extension;
    for (std::uint32_t n = 2; FileExists(path, true); ++n)
        path = folder + name + "_" + CKvString::FromUInt(n) + m_options.extension;
    return path;
}

void CKvPresetBrowser::ShowMessage(const char* title, const char* text) {
    GetChildren().GetRoot().ShowMessageDialog(this, Tr(title), Tr(text), EDialogButton::OK, 300);
}

void CKvPresetBrowser::AskToDelete(std::int32_t index, const char* literal) {
    m_pendingDelete = index;
    GetChildren().GetRoot().ShowMessageDialog(this, Tr("$$$/LooksBrowser/ConfirmDialog/Title/Confirm=Confirm Delete"),
                                              Tr(literal), EDialogButton::Yes | EDialogButton::No, 300);
}

// Geometry and painting.

CKvRect CKvPresetBrowser::CellRect(std::int32_t cell) const {
    const double width = (Width() - 39) / 8.0;
    return {Round(8 + cell * width), GetTop() + 29, Round(8 + (cell + 1) * width), Height() - 4};
}

void CKvPresetBrowser::OnSizeChanged(std::int32_t newHeight) {
    (void)newHeight;
    Layout();
}

void CKvPresetBrowser::Layout() {
    if (!m_tabs) return;
    m_tabs->SetGeometry({1, 0, std::max(2, Width() - 2), kTabBarHeight}, true);
    m_pageBar->SetGeometry({Width() - 17, GetTop(), Width() - 2, std::max(GetTop() + 1, Height() - 2)}, true);
    for (std::int32_t k = 0; k < kCells; ++k) {
        const CKvRect cell = CellRect(k);
        m_nameBoxes[static_cast<std::size_t>(k)]->SetGeometry(
            {cell.left + 2, cell.bottom - 23, std::max(cell.left + 3, cell.right - 2), cell.bottom - 2}, true);
    }
    m_relayout = true;
    Invalidate();
}

void CKvPresetBrowser::UpdatePageBar() {
    m_pageBar->SetRange(static_cast<std::uint64_t>(GetPageCount()), 1);
    m_pageBar->SetPosition(static_cast<std::uint64_t>(m_page), false);
    m_pageBar->SetSteps(1, 1);
    m_pageBar->SetToolTip(GetPageText());
}

void CKvPresetBrowser::Paint(CKvPaintScope& scope, const CKvRect& paintRect) {
    (void)paintRect;
    const std::int32_t w = Width();
    const std::int32_t h = Height();
    scope.Clear(kBackground);
    scope.DrawRect({0, 0, w, h}, kFrameOutline);
    scope.DrawLine({1, 1}, {w - 1, 1}, kFrameLine);
    scope.DrawLine({1, h - 2}, {w - 1, h - 2}, kFrameLine);
    PaintCells(scope);
    UpdatePageBar();
    m_relayout = false;
}

void CKvPresetBrowser::PaintCells(CKvPaintScope& scope) {
    const bool focused = GetQueue() && GetQueue()->GetFocus() == this;
    const std::int32_t maxWidth = Round((Width() - 39) / 8.0 - 8);
    const std::int32_t maxHeight = Height() - GetTop() - 62;
    for (std::int32_t k = 0; k < kCells; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        const std::int32_t index = m_page * kCells + k;
        CKvEditBox& box = *m_nameBoxes[slot];
        CKvPresetItem* item = GetItem(index);
        if (!item) {
            m_cellRects[slot] = m_pictureRects[slot] = m_buttonRects[slot] = kNoRect;
            box.SetVisible(false);
            continue;
        }
        const CKvRect cell = CellRect(k);
        const CKvRect area{cell.left, cell.top, cell.right, cell.bottom - 25};
        if (index == m_selected) {
            if (focused) scope.FillRect(cell, kSelectedFill, false);
            scope.DrawRect(cell, kSelectedOutline);
        }
        CKvRect picture = kNoRect;
        if (const CKvRasterImage* thumbnail = item->GetThumbnail(); thumbnail && maxWidth > 0 && maxHeight > 0) {
            CKvRect fitted{0, 0, static_cast<std::int32_t>(thumbnail->GetWidth()),
                           static_cast<std::int32_t>(thumbnail->GetHeight())};
            FitRectInto(fitted, {0, 0, maxWidth, maxHeight});
            const std::int32_t x = (area.left + area.right) / 2 - fitted.Width() / 2;
            const std::int32_t y = (area.top + area.bottom) / 2 - fitted.Height() / 2;
            picture = {x, y, x + fitted.Width(), y + fitted.Height()};
            scope.DrawImageScaled(*thumbnail, picture, thumbnail->Bounds(), false, false);
        }
        m_cellRects[slot] = area;
        m_pictureRects[slot] = picture;
        m_buttonRects[slot] = {cell.left + 10, cell.top + 8, cell.right - 10, cell.bottom - 25};
        const bool boxFocused = GetQueue() && GetQueue()->GetFocus() == &box;
        if (m_relayout && !boxFocused) {
            box.SetText(item->GetBaseName(), false);
            // A name too long for its cell shows how it begins, not its last characters.
            box.SetCursorPosition(0);
        }
        const bool enabled = !IsReadOnly() && !item->IsReadOnly();
        box.SetEnabled(enabled);
        box.SetTextColour(enabled ? kTextColour : kReadOnlyColour);
        box.SetVisible(true);
    }
}

// Input.

bool CKvPresetBrowser::OnEvent(CKvEvent& event) {
    switch (event.GetType()) {
        case EEventType::Key:
            if (event.target == this) return HandleKey(event);
            break;
        case EEventType::Mouse:
            if (HandleMouse(event)) return true;
            break;
        case EEventType::Button: {
            const auto& button = static_cast<const CKvButtonEvent&>(event);
            if (button.source == m_deleteButton && button.kind == EButtonEventKind::Click && m_hovered >= 0) {
                AskToDelete(m_hovered,
                            "$$$/LooksBrowser/ConfirmDialog/Text/DeleteThis=Are you sure you want to "
                            "delete this item?");
                return true;
            }
            break;
        }
        case EEventType::DialogResult: {
            const auto& result = static_cast<const CKvDialogResultEvent&>(event);
            if (m_pendingDelete >= 0) {
                const std::int32_t index = m_pendingDelete;
                m_pendingDelete = -1;
                if (result.code == EDialogResult::Yes && !RemoveItem(index))
                    ShowMessage("$$$/LooksBrowser/ErrorDialog/Title/Deleting=Error Deleting Preset",
                                "$$$/LooksBrowser/ErrorDialog/Text/Deleting=The preset could not be deleted: its "
                                "folder or file is read-only.");
            }
            return true;
        }
        case EEventType::ValueChanged: {
            const auto& change = static_cast<const CKvValueChangedEvent&>(event);
            for (std::int32_t k = 0; k < kCells; ++k) {
                if (change.source != m_nameBoxes[static_cast<std::size_t>(k)]) continue;
                if (change.committed && !change.escaped) {
                    const std::int32_t index = m_page * kCells + k;
                    if (CKvPresetItem* item = GetItem(index); item && change.source->GetText() != item->GetBaseName())
                        (void)RenameItem(index, change.source->GetText());
                }
                return true;
            }
            break;
        }
        default:
            break;
    }
    return CKvWindow::OnEvent(event);
}

bool CKvPresetBrowser::HandleKey(const CKvEvent& event) {
    const auto& key = static_cast<const CKvKeyEvent&>(event);
    if (key.shift || key.control || key.alt) return false;
    const std::uint32_t code = key.keyCode & ~EKeyCode::KeypadBit;
    const bool known = code == EKeyCode::Delete || code == EKeyCode::Left || code == EKeyCode::Right ||
                       code == EKeyCode::Up || code == EKeyCode::Down || code == kPageUp || code == kPageDown;
    if (!known) return false;
    if (!key.pressed) return true;
    const std::int32_t count = GetItemCount();
    switch (code) {
        case EKeyCode::Delete:
            if (m_selected >= 0)
                AskToDelete(m_selected,
                            "$$$/LooksBrowser/ConfirmDialog/Text/DeleteSelected=Are you sure you want "
                            "to delete the selected item?");
            break;
        case EKeyCode::Left:
            if (m_selected > 0) SelectItem(m_selected - 1);
            break;
        case EKeyCode::Right:
            if (m_selected + 1 < count) SelectItem(m_selected + 1);
            break;
        case EKeyCode::Up:
            if (m_selected >= kCells) SelectItem(m_selected - kCells);
            break;
        case EKeyCode::Down:
            if (m_selected + kCells < count) SelectItem(m_selected + kCells);
            break;
        case kPageUp:
            if (m_page > 0) SetPage(m_page - 1);
            break;
        case kPageDown:
            if ((m_page + 1) * kCells < count) SetPage(m_page + 1);
            break;
        default:
            break;
    }
    return true;
}

std::int32_t CKvPresetBrowser::CellAt(const CKvPoint& point, bool pictureOnly) const {
    for (std::int32_t k = 0; k < kCells; ++k) {
        const auto& rect =
            pictureOnly ? m_pictureRects[static_cast<std::size_t>(k)] : m_cellRects[static_cast<std::size_t>(k)];
        if (RectContains(rect, point) && GetItem(m_page * kCells + k)) return k;
    }
    return -1;
}

bool CKvPresetBrowser::HandleMouse(const CKvEvent& event) {
    const auto& mouse = static_cast<const CKvMouseEvent&>(event);
    CKvPoint point{mouse.x, mouse.y};
    MapPointToLocal(point);
    switch (mouse.kind) {
        case EMouseKind::LeftPress: {
            const std::int32_t cell = CellAt(point, true);
            if (cell >= 0) {
                if (GetQueue()) GetQueue()->SetFocus(this);
                SetCapture(true);
                m_pressed = m_page * kCells + cell;
            } else {
                Deselect();
            }
            return true;
        }
        case EMouseKind::Move:
            if (m_pressed >= 0) {
                StartDrag(m_pressed, point);
                return true;
            }
            if (GetQueue() && GetQueue()->GetDragPayload()) return false;
            UpdateHover(point);
            return false;
        case EMouseKind::LeftRelease: {
            if (m_pressed < 0) {
                // The press was forgotten meanwhile (the folder changed under it): the pointer goes free.
                if (GetQueue() != nullptr && GetQueue()->GetCapture() == this) ReleaseCapture();
                return false;
            }
            const std::int32_t index = m_pressed;
            m_pressed = -1;
            ReleaseCapture();
            const std::int32_t cell = CellAt(point, true);
            if (cell >= 0 && m_page * kCells + cell == index) {
                if (index == m_selected)
                    OnItemSelected(GetItem(index));
                else
                    SelectItem(index);
            }
            return true;
        }
        case EMouseKind::Wheel:
            if (mouse.wheelDelta > 0)
                m_pageBar->StepForward(1, true);
            else
                m_pageBar->StepBack(1, true);
            return true;
        case EMouseKind::Leave:
        case EMouseKind::LeaveAncestor:
            // A drag that leaves the browser takes the insertion marker with it; drops elsewhere never see it.
            if (!RectContains({0, 0, Width(), Height()}, point)) RemoveMarker();
            if (mouse.kind == EMouseKind::Leave && event.target == this && !m_deleteButton->IsVisible())
                UpdateHover({-1, -1});
            return false;
        default:
            return false;
    }
}

void CKvPresetBrowser::UpdateHover(const CKvPoint& point) {
    const std::int32_t cell = CellAt(point, false);
    const std::int32_t index = cell >= 0 ? m_page * kCells + cell : -1;
    if (index == m_hovered && (index < 0 || m_deleteButton->IsVisible() || IsReadOnly())) return;
    m_hovered = index;
    if (index >= 0 && !IsReadOnly()) {
        const CKvRect& rect = m_buttonRects[static_cast<std::size_t>(cell)];
        m_deleteButton->SetGeometry({rect.right - kButtonSide, rect.bottom - kButtonSide, rect.right, rect.bottom},
                                    true);
        m_deleteButton->SetVisible(!GetItem(index)->IsReadOnly());
    } else {
        m_deleteButton->SetVisible(false);
    }
    OnHoverChanged(index >= 0 ? cell : -1);
}

void CKvPresetBrowser::StartDrag(std::int32_t index, const CKvPoint& point) {
    m_pressed = -1;
    ReleaseCapture();
    CKvPresetItem* item = GetItem(index);
    CKvEventQueue* queue = GetQueue();
    if (!item || !queue) return;
    m_dragged = CKvRef<CKvPresetItem>::Retain(item);
    const CKvRect& picture = m_pictureRects[static_cast<std::size_t>(index % kCells)];
    queue->SetDragPayload(item, {picture.left - point.x, picture.top - point.y});
    queue->SetDragFlag(IsReadOnly());
}

// Drops.

std::int32_t CKvPresetBrowser::DropPosition(std::int32_t x) const {
    std::int32_t cell = kCells;
    for (std::int32_t k = 0; k < kCells; ++k) {
        const CKvRect& rect = m_cellRects[static_cast<std::size_t>(k)];
        if (rect.left <= rect.right && (rect.left + rect.right) / 2 > x) {
            cell = k;
            break;
        }
    }
    return std::min(m_page * kCells + cell, GetItemCount());
}

void CKvPresetBrowser::ShowMarker(std::int32_t x) {
    CKvRect bar{330, GetTop() + 4, 333, Height() - 29};
    const CKvRect* last = nullptr;
    bool placed = false;
    for (const CKvRect& rect : m_cellRects) {
        if (rect.left > rect.right) continue;
        if ((rect.left + rect.right) / 2 > x) {
            bar = {rect.left - 1, rect.top, rect.left + 2, rect.bottom};
            placed = true;
            break;
        }
        last = &rect;
    }
    if (!placed && last) bar = {last->right - 2, last->top, last->right + 1, last->bottom};
    if (!m_marker) {
        m_marker = new CKvWindow(&GetChildren(), bar, {.visible = true}, CKvString("InsertionMarker"));
        m_marker->SetBackground(kMarkerColour);
    } else {
        m_marker->SetGeometry(bar, true);
    }
}

void CKvPresetBrowser::RemoveMarker() {
    delete m_marker;
    m_marker = nullptr;
}

std::int32_t CKvPresetBrowser::QueryDrop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                                         std::uint32_t modifiers) {
    if (!payload) return EDropKind::None;
    CKvPoint position{point.x + dragOffset.x, point.y + dragOffset.y};
    MapPointToLocal(position);
    if (!(position.x > m_options.dropLeft && position.x < Width() - 8 && position.y >= 0 &&
          position.y < Height() - 8)) {
        RemoveMarker();
        return EDropKind::None;
    }
    if (payload->IsKindOf(m_options.presetTypeId)) {
        ShowMarker(position.x);
        return (modifiers & EDropModifier::Control) != 0 ? EDropKind::Copy : EDropKind::Accept;
    }
    if (payload->IsKindOf<CKvPresetSourcePayload>() &&
        AcceptsSource(static_cast<const CKvPresetSourcePayload&>(*payload))) {
        ShowMarker(position.x);
        return EDropKind::Accept;
    }
    RemoveMarker();
    return EDropKind::None;
}

bool CKvPresetBrowser::Drop(CKvDragPayload* payload, const CKvPoint& point, const CKvPoint& dragOffset,
                            std::uint32_t modifiers) {
    RemoveMarker();
    if (!payload) return false;
    CKvPoint position{point.x + dragOffset.x, point.y + dragOffset.y};
    MapPointToLocal(position);
    if (payload->IsKindOf(m_options.presetTypeId))
        return DropOwnPreset(static_cast<CKvPresetItem&>(*payload), position,
                             (modifiers & EDropModifier::Control) != 0);
    if (payload->IsKindOf<CKvPresetSourcePayload>()) {
        // The clip view saves its grade through `AddPreset` once told of the accepted drop, at this place.
        m_insertion = DropPosition(position.x);
        return true;
    }
    return false;
}

bool CKvPresetBrowser::DropOwnPreset(CKvPresetItem& dragged, const CKvPoint& position, bool copy) {
    m_insertion = DropPosition(position.x);
    CKvPresetItem* item = &dragged;
    std::int32_t index = FindItem(item);
    const CKvString folder = GetCurrentTabFolder();
    if (index < 0 && std::string_view(item->GetPath().GetText()).starts_with(folder.GetText())) {
        for (std::int32_t i = 0; i < GetItemCount(); ++i)
            if (GetItem(i)->GetPath() == item->GetPath()) index = i;
        if (index >= 0) item = GetItem(index);
    }
    if (copy) {
        CKvString name = item->GetPath();
        MakeValidFileName(name, '_');
        CopyPreset(*item, name);
    } else if (index >= 0) {
        MoveItem(index, m_insertion);
        m_insertion = -1;
    } else {
        const std::int32_t at = m_insertion;
        m_insertion = -1;
        CKvRef<CKvPresetItem> keep = CKvRef<CKvPresetItem>::Retain(item);
        // A preset from a folder that is not the colourist's to change (the shipped looks) is copied, not moved.
        const EPresetSource source =
            IsPresetFolderWritable(GetFolder(item->GetPath())) ? EPresetSource::Remove : EPresetSource::Keep;
        if (!IsReadOnly() && item->MoveTo(folder + GetFileName(item->GetPath()), source)) {
            InsertItem(at, keep);
        } else {
            const SMoveMessages messages = GetMoveMessages();
            if (IsReadOnly())
                ShowMessage(messages.readOnlyTitle, messages.readOnlyText);
            else
                ShowMessage(messages.errorTitle, messages.errorText);
        }
    }
    m_relayout = true;
    Invalidate();
    return true;
}
