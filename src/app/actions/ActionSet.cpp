#include "app/actions/ActionSet.h"

#include <strings.h>

CKvActionSet::CKvActionSet() {
    for (const SKvActionEntry& entry : ActionTable()) m_actions.push_back(std::make_unique<CKvCatalogueAction>(entry));
    for (const auto handlers : {PlaybackActionHandlers(), ViewerActionHandlers()}) {
        for (const auto& [name, handler] : handlers) {
            const bool found = SetBody(CKvString(name), [this, handler = handler](const CKvCommandMessage& message) {
                handler(m_context, message);
            });
            (void)found;  // every handler's name is in the table; the tests hold it so
        }
    }
}

void CKvActionSet::RegisterWith(CKvActionRegistry& registry) {
    for (const auto& action : m_actions) registry.Register(*action);
}

CKvCatalogueAction* CKvActionSet::Find(const CKvString& qualifiedName) const {
    for (const auto& action : m_actions) {
        if (strcasecmp(action->GetQualifiedName().GetText(), qualifiedName.GetText()) == 0) return action.get();
    }
    return nullptr;
}

bool CKvActionSet::SetBody(const CKvString& qualifiedName, CKvCatalogueAction::Body body) {
    CKvCatalogueAction* action = Find(qualifiedName);
    if (action == nullptr) return false;
    action->SetBody(std::move(body));
    return true;
}
