#pragma once

#include <memory>
#include <vector>

#include "core/String.h"
#include "core/StringMap.h"

/// One row of a menu definition: a command, a separator, or an entry that opens another menu of the set in
/// place (its command is "SubMenu." and that menu's name).
class CKvMenuDefinitionItem {
public:
    CKvMenuDefinitionItem() = default;
    CKvMenuDefinitionItem(const CKvString& label, const CKvString& command, const CKvString& tooltip,
                          const CKvString& icon);
    virtual ~CKvMenuDefinitionItem() = default;

    /// Adds (true) or removes (false) the "SubMenu." prefix of the command; the flag follows.
    void SetSubMenu(bool subMenu);
    /// Whether a command text stands for a submenu entry: it begins with "SubMenu", letter case ignored.
    [[nodiscard]] static bool IsSubMenuCommand(const CKvString& command);
    /// The name after "SubMenu." (letter case ignored); false for any other command.
    [[nodiscard]] static bool SubMenuName(const CKvString& command, CKvString& name);

    CKvString label;
    CKvString command;
    CKvString tooltip;
    /// A picture of the UI resources; empty for none.
    CKvString icon;
    bool subMenu = false;
    bool expanded = false;
    bool separator = false;
};

/// A named list of rows of a menu set.
class CKvMenuDefinition {
public:
    virtual ~CKvMenuDefinition() = default;

    /// With `subMenu` the stored command is "SubMenu." followed by `command` (the name of the menu it opens).
    /// False only when the label index cannot grow.
    bool AddCommand(const CKvString& label, const CKvString& command, const CKvString& tooltip, const CKvString& icon,
                    bool subMenu);
    void AddSeparator();
    /// Takes a ready item and indexes it by its label.
    bool Append(std::unique_ptr<CKvMenuDefinitionItem> item);

    /// The name a menu file gave; empty for menus added in code (the set knows them by their key).
    CKvString name;
    std::vector<std::unique_ptr<CKvMenuDefinitionItem>> items;
    /// Items by label, letter case ignored; the last item of a label wins.
    CKvStringMap<CKvMenuDefinitionItem> labelIndex;
};

/// Named menu definitions whose submenu entries open other menus of the same set. Filled in code or from a
/// menu file (XML, root element "KorvexMENU"). Main thread only.
class CKvMenuSet {
public:
    CKvMenuSet() = default;
    virtual ~CKvMenuSet() = default;
    CKvMenuSet(const CKvMenuSet&) = delete;
    CKvMenuSet& operator=(const CKvMenuSet&) = delete;

    /// A new empty menu stored under the name (replacing one of that name, letter case ignored); the first
    /// menu's name becomes the root menu's. Null for an empty name.
    CKvMenuDefinition* AddMenu(const CKvString& name);
    /// Adds the menus of a menu file to those held. False for an unreadable or malformed file, with the menus
    /// read before the fault kept; a file of another root element reads as success and adds nothing. XML
    /// syntax errors reach the caller as `CKvXMLParseError`.
    [[nodiscard]] bool ReadFile(const CKvString& path);
    /// Expands a collapsed entry whose command is `command`, or collapses an expanded one, searching the open
    /// submenus of `menuName` too. False for an empty command or an unknown menu.
    bool ToggleExpanded(const CKvString& menuName, const CKvString& command);

    [[nodiscard]] CKvMenuDefinition* FindMenu(const CKvString& name) const { return m_menus.Find(name); }
    [[nodiscard]] const CKvString& GetRootMenuName() const { return m_rootMenuName; }
    void SetRootMenuName(const CKvString& name) { m_rootMenuName = name; }
    [[nodiscard]] std::uint32_t GetMenuCount() const { return m_menus.GetCount(); }

private:
    void Store(const CKvString& name, std::unique_ptr<CKvMenuDefinition> menu);

    CKvOwningStringMap<CKvMenuDefinition> m_menus;
    CKvString m_rootMenuName;
};
