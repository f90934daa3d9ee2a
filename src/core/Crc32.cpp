#include "core/Crc32.h"

#include <array>
#include <cstring>

namespace {

// Slicing by four: kTables[0] is the classic byte table; kTables[k][i] is entry i advanced by k more zero
// bytes, so four bytes fold in with four look-ups.
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakeTables() {
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][i] = value;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        for (int k = 1; k < 4; ++k) {
            const std::uint32_t previous = tables[k - 1][i];
            tables[k][i] = tables[0][previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr auto kTables = MakeTables();

std::uint32_t Advance(std::uint32_t crc, const std::uint8_t* bytes, std::size_t length) {
    while (length >= 4) {
        // Little-endian word: its low byte is the first one in memory, as the byte loop takes it.
        const std::uint32_t word = crc ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                          std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
        crc = kTables[3][word & 0xFFu] ^ kTables[2][(word >> 8) & 0xFFu] ^ kTables[1][(word >> 16) & 0xFFu] ^
              kTables[0][word >> 24];
        bytes += 4;
        length -= 4;
    }
    for (; length > 0; --length) crc = kTables[0][(crc ^ *bytes++) & 0xFFu] ^ (crc >> 8);
    return crc;
}

}  // namespace

CKvCrc32::CKvCrc32(const CKvString& text) {
    Update(text.GetText(), static_cast<std::uint32_t>(text.GetLength()));
}

void CKvCrc32::Update(const void* data, std::uint32_t length) {
    if (data != nullptr) m_register = Advance(m_register, static_cast<const std::uint8_t*>(data), length);
}

void CKvCrc32::UpdateUInt32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 24)};
    m_register = Advance(m_register, bytes, 4);
}

void CKvCrc32::UpdateByte(std::uint8_t value) {
    m_register = Advance(m_register, &value, 1);
}

const std::uint8_t* CKvCrc32::GetDigest() const {
    for (int i = 0; i < 4; ++i) m_digest[i] = std::uint8_t(m_register >> (8 * i));
    return m_digest;
}

std::uint32_t CKvCrc32::Compute(const void* data, std::size_t length) {
    return Advance(kInitial, static_cast<const std::uint8_t*>(data), length);
}
