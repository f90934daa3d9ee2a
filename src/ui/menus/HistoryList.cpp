#include "ui/menus/HistoryList.h"

#include <iterator>

bool CKvHistoryList::Equal(const CKvString& a, const CKvString& b) const {
    // Path mode normalises separators and ignores a trailing one; file names keep their letter case here.
    return a.Compare(b, m_exact ? EStringCompare::Exact : EStringCompare::Path) == 0;
}

void CKvHistoryList::Add(const CKvString& text) {
    if (!m_entries.empty()) {
        if (Equal(text, *m_current)) return;
        m_entries.erase(std::next(m_current), m_entries.end());
    }
    m_entries.push_back(text);
    m_current = std::prev(m_entries.end());
    if (static_cast<std::int32_t>(m_entries.size()) > m_capacity) m_entries.pop_front();
}

bool CKvHistoryList::CanGoBack() const {
    return !m_entries.empty() && m_current != m_entries.begin();
}

bool CKvHistoryList::CanGoForward() const {
    return !m_entries.empty() && std::next(Entries::const_iterator(m_current)) != m_entries.end();
}

bool CKvHistoryList::GoBack(CKvString& text) {
    if (!CanGoBack()) return false;
    --m_current;
    text = *m_current;
    return true;
}

bool CKvHistoryList::GoForward(CKvString& text) {
    if (!CanGoForward()) return false;
    ++m_current;
    text = *m_current;
    return true;
}

std::int32_t CKvHistoryList::GetCurrentIndex() const {
    if (m_entries.empty()) return -1;
    return static_cast<std::int32_t>(std::distance(m_entries.begin(), Entries::const_iterator(m_current)));
}

bool CKvHistoryList::SetCurrentIndex(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(m_entries.size())) return false;
    m_current = std::next(m_entries.begin(), index);
    return true;
}
