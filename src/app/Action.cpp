#include "app/Action.h"

#include <cctype>

void CKvAction::Execute() {
    const CKvCommandMessage message(GetQualifiedName());
    Execute(message);
}

CKvString CKvAction::GetQualifiedName() const {
    return GetCategory() + "." + GetName();
}

std::string CKvActionRegistry::Key(const CKvString& text) {
    std::string key = text.Str();
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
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
