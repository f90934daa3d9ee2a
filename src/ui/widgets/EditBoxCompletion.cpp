#include "ui/menus/PopupMenu.h"
#include "ui/widgets/EditBox.h"

namespace {

/// Completions are folders: the separator after one lets the next level be typed at once.
constexpr char kSeparator = '/';

}  // namespace

void CKvEditBox::TextEdited() {
    m_commitSuppressed = true;
    m_autoComplete->OnTextChanged(m_value.GetString());
}

const CKvString* CKvEditBox::CurrentCompletion() const {
    return static_cast<const CKvString*>(m_suggestions->GetItem(m_suggestions->GetCurrentRow()).target);
}

void CKvEditBox::TakeCompletion(const CKvString& completion, bool notify) {
    // A copy: the provider may refill the list, and with it free the completion, while it hears the new text.
    CKvString text = completion;
    if (!text.EndsWith(CKvString(std::string(1, kSeparator)))) text.Append(&kSeparator, 1);
    // A completion taken while editing goes on is typed text too: it is committed, and reported, by the Return
    // that ends the editing, not silently now.
    if (!notify) m_commitSuppressed = true;
    SetText(text, notify);
    if (!notify && m_autoComplete) TextEdited();
}

void CKvEditBox::CloseSuggestions() {
    CKvPopupMenuList& list = m_suggestions->GetList();
    list.ReleaseCapture();
    list.SetVisible(false);
    list.Invalidate();
    if (m_suggestions->GetItemCount() > 0) m_suggestions->Clear();
    if (m_autoComplete) m_autoComplete->queryText = CKvString();
}

bool CKvEditBox::OnSuggestion(const CKvMenuSelectEvent& event) {
    if (event.menu != m_suggestions.get() || event.kind != EMenuSelectKind::ItemChosen) return false;
    const auto* completion = static_cast<const CKvString*>(event.itemTarget);
    if (!completion) return true;
    m_commitSuppressed = false;
    m_returned = true;
    TakeCompletion(*completion, true);
    CloseSuggestions();
    return true;
}
