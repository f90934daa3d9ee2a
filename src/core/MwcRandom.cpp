#include "core/MwcRandom.h"

#include <algorithm>

CKvMwcRandom::CKvMwcRandom(std::uint32_t seed) {
    // The reference seeding: five words from a linear congruence, then 19 outputs thrown away.
    std::uint32_t s = seed;
    for (std::uint32_t* word : {&m_x[0], &m_x[1], &m_x[2], &m_x[3], &m_carry}) {
        s = s * 29943829u - 1u;
        *word = s;
    }
    for (int i = 0; i < 19; ++i) Next();
}

std::uint32_t CKvMwcRandom::Next() {
    const std::uint64_t sum =
        2111111111ull * m_x[3] + 1492ull * m_x[2] + 1776ull * m_x[1] + 5115ull * m_x[0] + std::uint64_t{m_carry};
    m_x[3] = m_x[2];
    m_x[2] = m_x[1];
    m_x[1] = m_x[0];
    m_x[0] = static_cast<std::uint32_t>(sum);
    m_carry = static_cast<std::uint32_t>(sum >> 32);
    return m_x[0];
}

bool CKvMwcRandom::Fill(void* buffer, std::uint32_t length) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t done = 0; done < length;) {
        const std::uint32_t value = Next();
        const std::uint32_t take = std::min<std::uint32_t>(4, length - done);
        if (out != nullptr)
            for (std::uint32_t i = 0; i < take; ++i) out[done + i] = static_cast<std::uint8_t>(value >> (8 * i));
        done += take;
    }
    return true;
}
