#include "ui/menus/MenuSet.h"

#include "core/XMLReader.h"

namespace {

const CKvString kSubMenuPrefix("SubMenu.");

/// Advances the reader; false at the end of the document, which no well-formed menu file reaches early.
bool Next(CKvXMLReader& reader, bool& endTag) {
    endTag = reader.NextElement();
    return !reader.IsAtEnd();
}

bool TagIs(const CKvXMLReader& reader, const char* name) {
    return reader.GetTagName().EqualsNoCase(name);
}

/// Reads the children of a "Command" element, the reader standing on its first child; false for a malformed one.
bool ReadCommand(CKvXMLReader& reader, CKvMenuDefinition& menu) {
    CKvString label;
    CKvString command;
    CKvString tooltip;
    CKvString icon;
    bool endTag = false;
    while (!endTag) {
        if (TagIs(reader, "Label")) {
            label = reader.Text();
        } else if (TagIs(reader, "Exec")) {
            command = reader.Text();
        } else if (TagIs(reader, "Tooltip")) {
            tooltip = reader.Text();
        } else if (TagIs(reader, "Icon")) {
            icon = reader.Text();
        } else {
            return false;
        }
        // The child's end tag, then what follows it.
        if (!Next(reader, endTag) || !Next(reader, endTag)) return false;
    }
    if (label.IsEmpty() || command.IsEmpty()) return false;
    menu.Append(std::make_unique<CKvMenuDefinitionItem>(label, command, tooltip, icon));
    return true;
}

/// Reads the children of a "Menu" element, the reader standing on its first child.
bool ReadMenu(CKvXMLReader& reader, CKvMenuDefinition& menu) {
    bool endTag = false;
    while (!endTag) {
        if (TagIs(reader, "Name")) {
            if (!reader.Text().IsEmpty()) menu.name = reader.Text();
            if (!Next(reader, endTag)) return false;
        } else if (TagIs(reader, "Separator")) {
            if (!Next(reader, endTag)) return false;
            menu.AddSeparator();
        } else if (TagIs(reader, "Command")) {
            if (!Next(reader, endTag) || endTag) return false;
            if (!ReadCommand(reader, menu)) return false;
        }
        // Unknown elements are not skipped whole: the reader moves on tag by tag.
        if (!Next(reader, endTag)) return false;
    }
    return true;
}

}  // namespace

CKvMenuDefinitionItem::CKvMenuDefinitionItem(const CKvString& label, const CKvString& command, const CKvString& tooltip,
                                             const CKvString& icon)
    : label(label), command(command), tooltip(tooltip), icon(icon), subMenu(IsSubMenuCommand(command)) {}

bool CKvMenuDefinitionItem::IsSubMenuCommand(const CKvString& command) {
    return command.StartsWith(CKvString("SubMenu"), false);
}

bool CKvMenuDefinitionItem::SubMenuName(const CKvString& command, CKvString& name) {
    const int point = command.FindChar('.');
    if (point < 0 || !command.Left(point).EqualsNoCase("SubMenu")) return false;
    name = command.Mid(point + 1);
    return true;
}

void CKvMenuDefinitionItem::SetSubMenu(bool on) {
    if (on) {
        if (!command.StartsWith(kSubMenuPrefix, false)) command = kSubMenuPrefix + command;
    } else if (command.StartsWith(kSubMenuPrefix, false)) {
        command.RemoveLeft(kSubMenuPrefix.GetLength());
    }
    subMenu = on;
}

bool CKvMenuDefinition::Append(std::unique_ptr<CKvMenuDefinitionItem> item) {
    CKvMenuDefinitionItem* raw = item.get();
    items.push_back(std::move(item));
    return labelIndex.Set(raw->label, raw);
}

bool CKvMenuDefinition::AddCommand(const CKvString& label, const CKvString& command, const CKvString& tooltip,
                                   const CKvString& icon, bool subMenu) {
    return Append(
        std::make_unique<CKvMenuDefinitionItem>(label, subMenu ? kSubMenuPrefix + command : command, tooltip, icon));
}

void CKvMenuDefinition::AddSeparator() {
    auto item = std::make_unique<CKvMenuDefinitionItem>();
    item->separator = true;
    items.push_back(std::move(item));
}

void CKvMenuSet::Store(const CKvString& name, std::unique_ptr<CKvMenuDefinition> menu) {
    // A replaced menu goes: remove first, so that the key takes the new spelling.
    m_menus.Set(name, nullptr);
    m_menus.Set(name, std::move(menu));
}

CKvMenuDefinition* CKvMenuSet::AddMenu(const CKvString& name) {
    if (name.IsEmpty()) return nullptr;
    if (m_menus.IsEmpty()) m_rootMenuName = name;
    auto menu = std::make_unique<CKvMenuDefinition>();
    CKvMenuDefinition* raw = menu.get();
    Store(name, std::move(menu));
    return raw;
}

bool CKvMenuSet::ReadFile(const CKvString& path) {
    if (path.IsEmpty()) return false;
    CKvXMLReader reader;
    if (!reader.Open(path, true)) return false;
    bool endTag = false;
    if (!Next(reader, endTag) || endTag) return false;
    if (!TagIs(reader, "KorvexMENU")) return true;
    if (!Next(reader, endTag) || endTag) return false;
    while (!endTag) {
        if (TagIs(reader, "RootMenu")) {
            m_rootMenuName = reader.Text();
            if (!Next(reader, endTag)) return false;
        } else if (TagIs(reader, "Menu")) {
            if (!Next(reader, endTag) || endTag) return false;
            auto menu = std::make_unique<CKvMenuDefinition>();
            if (!ReadMenu(reader, *menu)) return false;
            const CKvString name = menu->name;
            Store(name, std::move(menu));
        }
        if (!Next(reader, endTag)) return false;
    }
    return true;
}

namespace {

bool Toggle(const CKvMenuSet& set, const CKvString& menuName, const CKvString& command,
            std::vector<const CKvMenuDefinition*>& path) {
    CKvMenuDefinition* menu = set.FindMenu(menuName);
    if (command.IsEmpty() || !menu) return false;
    // A menu that opens itself (directly or further down) is searched once.
    for (const CKvMenuDefinition* open : path) {
        if (open == menu) return false;
    }
    path.push_back(menu);
    bool result = true;
    for (auto& item : menu->items) {
        const bool matches = item->command.Compare(command, EStringCompare::NoCase) == 0;
        if (matches && item->expanded) {
            item->expanded = false;
            path.pop_back();
            return true;
        }
        CKvString name;
        if (item->expanded && item->subMenu && CKvMenuDefinitionItem::SubMenuName(item->command, name)) {
            result = Toggle(set, name, command, path);
        }
        if (matches) {
            item->expanded = true;
            path.pop_back();
            return true;
        }
    }
    path.pop_back();
    return result;
}

}  // namespace

bool CKvMenuSet::ToggleExpanded(const CKvString& menuName, const CKvString& command) {
    std::vector<const CKvMenuDefinition*> path;
    return Toggle(*this, menuName, command, path);
}
