#include "core/RunTimeTypeInfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

bool CKvRunTimeTypeInfo::IsKindOf(std::uint32_t typeId) const noexcept {
    // From the most derived class back: most checks ask for the class itself.
    for (int i = m_count - 1; i >= 0; --i) {
        if (m_typeIds[i] == typeId) return true;
    }
    return false;
}

void CKvRunTimeTypeInfo::AddTypeId(std::uint32_t typeId) noexcept {
    for (int i = 0; i < m_count; ++i) {
        if (m_typeIds[i] == typeId) return;
    }
    if (m_count == kMaxDepth) {
        // A class chain deeper than the list is a design error that every construction repeats.
        std::fprintf(stderr, "A class chain is deeper than %d levels of type ids.\n", kMaxDepth);
        std::abort();
    }
    m_typeIds[m_count++] = typeId;
}

std::uint32_t CKvRunTimeTypeInfo::NextTypeId() noexcept {
    static std::atomic<std::uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
