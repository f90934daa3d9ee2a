#include "ui/menus/PopupSubMenu.h"

#include <algorithm>

#include "ui/core/WindowContainer.h"
#include "ui/menus/MenuSet.h"
#include "ui/widgets/WidgetCommon.h"

CKvPopupSubMenu::CKvPopupSubMenu(CKvWindowContainer* parent, CKvMenuSet* menuSet, bool opensUpward,
                                 CKvEventTarget* notificationTarget)
    : CKvPopupMenu(parent, opensUpward, notificationTarget), m_menuSet(menuSet) {
    AddTypeId<CKvPopupSubMenu>();
}

CKvPopupSubMenu::~CKvPopupSubMenu() = default;

bool CKvPopupSubMenu::BuildRows(const CKvString& menuName, const CKvString& indent,
                                std::vector<const CKvMenuDefinition*>& path) {
    const CKvMenuDefinition* menu = m_menuSet->FindMenu(menuName);
    if (!menu) return false;
    // A submenu that opens a menu already shown above it would repeat for ever: it shows its own rows only.
    if (std::find(path.begin(), path.end(), menu) != path.end()) return true;
    path.push_back(menu);
    for (const auto& item : menu->items) {
        if (item->label.IsEmpty() || item->command.IsEmpty()) {
            if (item->separator) InsertSeparator(static_cast<std::uint32_t>(GetItemCount()));
            continue;
        }
        const CKvString label = indent + item->label;
        if (item->subMenu) {
            SetIcon(label, WidgetImage(item->expanded ? "ArrowDown" : "ArrowRight"));
        } else if (!item->icon.IsEmpty()) {
            SetIcon(label, WidgetImage(item->icon.GetText()));
        }
        m_commands.push_back(item->command);
        auto row = std::make_unique<CKvMenuItem>();
        row->label = label;
        row->target = &m_commands.back();
        row->tooltip = item->tooltip;
        row->opensSubmenu = CKvMenuDefinitionItem::IsSubMenuCommand(item->command);
        InsertItemObject(std::move(row), static_cast<std::uint32_t>(GetItemCount()), false);
        CKvString subMenuName;
        if (item->subMenu && item->expanded && CKvMenuDefinitionItem::SubMenuName(item->command, subMenuName)) {
            BuildRows(subMenuName, indent + "  ", path);
        }
    }
    path.pop_back();
    return true;
}

bool CKvPopupSubMenu::Show(const CKvPoint& displayPoint, const CKvString& menuName) {
    const CKvString& name = menuName.IsEmpty() ? m_menuSet->GetRootMenuName() : menuName;
    if (name.IsEmpty()) return false;
    if (GetItemCount() == 0) m_commands.clear();
    std::vector<const CKvMenuDefinition*> path;
    if (!BuildRows(name, CKvString(), path) || GetItemCount() == 0) return false;
    CKvPoint point = displayPoint;
    if (const CKvWindow* owner = GetParentWindow()) {
        point.x -= owner->GetAbsolutePosition().x;
        point.y -= owner->GetAbsolutePosition().y;
    }
    m_shownMenu = name;
    PopupAt(point);
    return true;
}

void CKvPopupSubMenu::OnItemChosen() {
    const std::int32_t row = GetCurrentRow();
    if (!IsInRange(row) || !GetItem(row).opensSubmenu) {
        CKvPopupMenu::OnItemChosen();
        return;
    }
    const CKvString command = *static_cast<const CKvString*>(GetItem(row).target);
    CKvString subMenuName;
    if (!CKvMenuDefinitionItem::SubMenuName(command, subMenuName)) return;
    // The entry belongs to the menu on show, which need not be the set's root menu.
    Clear();
    m_menuSet->ToggleExpanded(m_shownMenu, command);
    m_commands.clear();
    std::vector<const CKvMenuDefinition*> path;
    if (BuildRows(m_shownMenu, CKvString(), path) && GetItemCount() > 0) Rearrange();
}
