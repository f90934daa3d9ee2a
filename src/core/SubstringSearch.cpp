#include "core/SubstringSearch.h"

CKvSubstringSearch::CKvSubstringSearch(std::string_view pattern) : m_pattern(pattern) {
    if (pattern.size() <= kShortPattern) return;
    m_border.assign(pattern.size(), 0);
    for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = m_border[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        m_border[i] = k;
    }
}

std::size_t CKvSubstringSearch::Find(std::string_view text, std::size_t from) const {
    if (m_pattern.empty() || from >= text.size()) return std::string_view::npos;
    if (m_border.empty()) return text.find(m_pattern, from);
    for (std::size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != m_pattern[k]) k = m_border[k - 1];
        if (text[i] == m_pattern[k]) ++k;
        if (k == m_pattern.size()) return i + 1 - k;
    }
    return std::string_view::npos;
}
