#include "ui/menus/Action.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/TextLayout.h"
#include "platform/FileIo.h"
#include "ui/menus/HotkeyMap.h"

void CKvAction::Execute() {
    const CKvCommandMessage message(GetQualifiedName());
    Execute(message);
}

CKvString CKvAction::GetQualifiedName() const {
    return GetCategory() + "." + GetName();
}

std::string CKvActionRegistry::Key(const CKvString& text) {
    // Folded to lower case: letters then sort after "." and "_", so "Copy_1" comes before "CopyFrom".
    std::string key = text.Str();
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void CKvActionRegistry::Register(CKvAction& action) {
    const CKvString category = action.GetCategory();
    m_categories.try_emplace(Key(category), category);
    m_actions[Key(action.GetQualifiedName())] = &action;
}

CKvAction* CKvActionRegistry::Find(const CKvString& qualifiedName) const {
    const std::string key = Key(qualifiedName);
    for (const CKvActionRegistry* registry = this; registry != nullptr; registry = registry->m_next) {
        if (const auto found = registry->m_actions.find(key); found != registry->m_actions.end()) return found->second;
    }
    return nullptr;
}

CKvAction& CKvActionRegistry::FindOrDefault(const CKvString& qualifiedName) {
    CKvAction* action = Find(qualifiedName);
    return action ? *action : m_defaultAction;
}

bool CKvActionRegistry::Execute(const CKvCommandMessage& message) {
    CKvAction* action = Find(message.GetName());
    if (action == nullptr) return false;
    action->Execute(message);
    return true;
}

bool CKvActionRegistry::ExecuteText(const CKvString& text) {
    const std::unique_ptr<CKvCommandMessage> message = CKvCommandMessage::FromText(text);
    return message != nullptr && Execute(*message);
}

std::vector<CKvActionRegistry::SGroup> CKvActionRegistry::SortedActionList() const {
    // The maps are keyed by lower-cased names, so their order is the case-blind byte order.
    std::vector<CKvAction*> remaining;
    for (const auto& [key, action] : m_actions) remaining.push_back(action);
    std::vector<SGroup> groups;
    for (const auto& [key, category] : m_categories) {
        SGroup group{category, {}};
        const auto first = std::find_if(remaining.begin(), remaining.end(),
                                        [&](CKvAction* action) { return Key(action->GetCategory()) == key; });
        auto last = first;
        while (last != remaining.end() && Key((*last)->GetCategory()) == key) ++last;
        group.actions.assign(first, last);
        remaining.erase(first, last);
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace {

std::string Heading(const CKvString& category) {
    std::string heading = category.Str();
    for (char& c : heading) c = c == '_' ? ' ' : char(std::toupper(static_cast<unsigned char>(c)));
    return heading;
}

std::string Binding(const CKvHotkeyMap& hotkeys, const CKvAction& action) {
    const CKvHotkeyEntry* entry = hotkeys.FindByAction(action.GetQualifiedName());
    return entry ? std::string(entry->GetDisplayText().GetText()) : std::string();
}

}  // namespace

CKvString CKvActionRegistry::HelpPageBody(const CKvHotkeyMap& hotkeys) const {
    std::string page;
    if (!m_name.IsEmpty()) page += "<H1>" + m_name.Str() + "</H1>\n";
    for (const SGroup& group : SortedActionList()) {
        page += "<p> </p><H2>" + Heading(group.category) + "</H2><p> </p>\n";
        for (const CKvAction* action : group.actions) {
            // Titles and help texts are plain text: "Hue & Saturation" keeps its "&".
            page += "<H3>" + EscapeHtml(action->GetTitle()).Str() + "</H3>\n";
            const std::string binding = Binding(hotkeys, *action);
            page += binding.empty() ? std::string("<H4>(unassigned)</H4>\n")
                                    : "<H4>" + EscapeHtml(CKvString(binding.c_str())).Str() + "</H4>\n";
            page += "<p>" + EscapeHtml(action->GetHelpText()).Str() +
                    " <a href=\"exec:" + action->GetQualifiedName().Str() + "\">> Execute</a><br></p>\n";
        }
    }
    CKvString body(page.c_str(), static_cast<int>(page.size()));
    if (m_next != nullptr) body += m_next->HelpPageBody(hotkeys);
    return body;
}

CKvString CKvActionRegistry::HelpPageText(const CKvHotkeyMap& hotkeys) const {
    std::string page;
    if (!m_name.IsEmpty()) page += "== " + m_name.Str() + " ==\n";
    for (const SGroup& group : SortedActionList()) {
        page += "\n\n=== " + Heading(group.category) + " ===\n";
        for (const CKvAction* action : group.actions) {
            page += "==== " + action->GetTitle().Str() + " ===\n\n";
            const std::string binding = Binding(hotkeys, *action);
            page += binding.empty() ? std::string("(unassigned)\n\n") : binding + "\n\n";
            page += action->GetHelpText().Str() + "\n\n";
            page += "<pre>\n" + action->GetQualifiedName().Str() + "\n</pre>\n";
        }
    }
    CKvString text(page.c_str(), static_cast<int>(page.size()));
    if (m_next != nullptr) text += m_next->HelpPageText(hotkeys);
    return text;
}

bool CKvActionRegistry::HelpPageHtml(const CKvHotkeyMap& hotkeys, const CKvString& path) const {
    const std::string page = "<HTML>\n<BODY>\n\n" + HelpPageBody(hotkeys).Str() + "</BODY>\n</HTML>";
    std::string bytes;
    for (const char c : page) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return static_cast<bool>(platform::ReplaceFile(path.Str(), bytes));
}
