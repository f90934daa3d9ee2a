#pragma once

#include "core/RandomSource.h"

#include <array>

/// Marsaglia's "Mother of All" multiply-with-carry generator: the same 32-bit seed always yields the same bytes.
/// Not for secrets; it makes keys that every reader and writer of a file kind must build alike.
class CKvMwcRandom final : public CKvRandomSource {
public:
    explicit CKvMwcRandom(std::uint32_t seed);

    [[nodiscard]] bool IsValid() const override { return true; }
    /// Each fill starts on a fresh 32-bit output, least significant byte first; a null buffer only advances.
    [[nodiscard]] bool Fill(void* buffer, std::uint32_t length) override;
    /// One step of the generator; returns the new x0.
    std::uint32_t Next();

private:
    std::array<std::uint32_t, 4> m_x{};  // x0 (newest) to x3 (oldest)
    std::uint32_t m_carry = 0;
};
