#pragma once

#include <deque>
#include <vector>

#include "ui/menus/PopupMenu.h"

class CKvMenuDefinition;
class CKvMenuSet;

/// A popup menu that shows one menu of a menu set and opens its submenus in place: a click on a submenu entry
/// shows that submenu's rows below it, indented by two blanks a level, and a second click hides them. The
/// expanded state lives in the set, so a submenu left open is open the next time. Other rows report their
/// choice with the command text as the item target.
class CKvPopupSubMenu : public CKvPopupMenu {
public:
    /// `menuSet` is not owned and outlives the menu.
    CKvPopupSubMenu(CKvWindowContainer* parent, CKvMenuSet* menuSet, bool opensUpward,
                    CKvEventTarget* notificationTarget);
    ~CKvPopupSubMenu() override;

    /// Opens the named menu (the root menu when empty) at a point in display coordinates. False, opening
    /// nothing, for an unknown menu or one without rows. Call it while the menu is closed.
    bool Show(const CKvPoint& displayPoint, const CKvString& menuName);
    /// A submenu entry expands or collapses within the menu shown; any other row is reported as a plain menu does.
    void OnItemChosen() override;

private:
    /// Appends the rows of the menu and of its open submenus; `path` holds the menus being shown above.
    bool BuildRows(const CKvString& menuName, const CKvString& indent, std::vector<const CKvMenuDefinition*>& path);

    CKvMenuSet* m_menuSet;  // not owned
    /// The menu `Show` opened, whose submenus a click expands and which is shown again after it.
    CKvString m_shownMenu;
    /// The command texts the rows point to. They live until the rows are built again, so that a choice posted
    /// before the menu closed can still be read by its receiver.
    std::deque<CKvString> m_commands;
};
