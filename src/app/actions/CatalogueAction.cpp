#include "app/actions/CatalogueAction.h"

#include "core/Dictionary.h"

namespace {

CKvString Translated(const char* literal) {
    if (*literal == '\0') return CKvString();
    return CKvDictionary::Instance().Translate(CKvString(literal));
}

}  // namespace

CKvString CKvCatalogueAction::GetTitle() const {
    return Translated(m_entry.titleLiteral);
}

CKvString CKvCatalogueAction::GetHelpText() const {
    return Translated(m_entry.helpLiteral);
}

void CKvCatalogueAction::Execute(const CKvCommandMessage& message) {
    if (m_body) m_body(message);
}
