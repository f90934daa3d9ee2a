#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

/// Finds a byte string in texts in time linear in the text, whatever the pattern: short patterns use the
/// library's scan (at most its length in compares per byte), longer ones Knuth-Morris-Pratt. Build it once to
/// search many times. It keeps a view of the pattern: the pattern must outlive it.
class CKvSubstringSearch {
public:
    explicit CKvSubstringSearch(std::string_view pattern);

    /// The first index at or after `from` where the pattern begins, or npos. An empty pattern is never found.
    [[nodiscard]] std::size_t Find(std::string_view text, std::size_t from) const;

private:
    // Up to this length the library's first-byte scan and compare is faster and still linear.
    static constexpr std::size_t kShortPattern = 32;

    std::string_view m_pattern;
    std::vector<std::size_t> m_border;  // KMP: length of the longest proper border of each prefix
};
