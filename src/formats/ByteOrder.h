#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

/// Loads and stores of fixed-width numbers at a byte position in either byte order. Callers check the range
/// first (`CKvByteView` does); these only spell out the byte order.
namespace kvbytes {

[[nodiscard]] inline std::uint16_t LoadU16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
[[nodiscard]] inline std::uint32_t LoadU32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                     : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
[[nodiscard]] inline std::uint64_t LoadU64(const std::uint8_t* p, bool bigEndian) {
    const std::uint64_t a = LoadU32(p, bigEndian);
    const std::uint64_t b = LoadU32(p + 4, bigEndian);
    return bigEndian ? a << 32 | b : b << 32 | a;
}
[[nodiscard]] inline float LoadF32(const std::uint8_t* p, bool bigEndian) {
    const std::uint32_t bits = LoadU32(p, bigEndian);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void StoreU16(std::uint8_t* p, std::uint16_t v, bool bigEndian) {
    if (bigEndian) {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    } else {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        p[i] = static_cast<std::uint8_t>(v >> shift);
    }
}
inline void StoreF32(std::uint8_t* p, float value, bool bigEndian) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32(p, bits, bigEndian);
}

}  // namespace kvbytes

/// A read-only view of a file's bytes with range-checked reads: a read past the end answers 0 (or an empty
/// text) and `Has` tells beforehand whether a field lies inside. Offsets are 64-bit so that sums of header
/// fields cannot wrap.
class CKvByteView {
public:
    CKvByteView() = default;
    explicit CKvByteView(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] std::uint64_t Size() const { return m_bytes.size(); }
    [[nodiscard]] const std::uint8_t* Data() const { return m_bytes.data(); }
    [[nodiscard]] bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    [[nodiscard]] std::uint8_t U8(std::uint64_t offset) const { return Has(offset, 1) ? m_bytes[offset] : 0; }
    [[nodiscard]] std::uint16_t U16(std::uint64_t offset, bool bigEndian) const {
        return Has(offset, 2) ? kvbytes::LoadU16(m_bytes.data() + offset, bigEndian) : 0;
    }
    [[nodiscard]] std::uint32_t U32(std::uint64_t offset, bool bigEndian) const {
        return Has(offset, 4) ? kvbytes::LoadU32(m_bytes.data() + offset, bigEndian) : 0;
    }
    [[nodiscard]] float F32(std::uint64_t offset, bool bigEndian) const {
        return Has(offset, 4) ? kvbytes::LoadF32(m_bytes.data() + offset, bigEndian) : 0.0f;
    }
    /// A fixed-size text field up to its first NUL, with trailing blanks removed.
    [[nodiscard]] std::string_view Text(std::uint64_t offset, std::uint64_t length) const;
    [[nodiscard]] std::span<const std::uint8_t> Sub(std::uint64_t offset, std::uint64_t count) const {
        return Has(offset, count) ? m_bytes.subspan(offset, count) : std::span<const std::uint8_t>{};
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

inline std::string_view CKvByteView::Text(std::uint64_t offset, std::uint64_t length) const {
    if (!Has(offset, length)) return {};
    const char* begin = reinterpret_cast<const char*>(m_bytes.data() + offset);
    std::size_t n = 0;
    while (n < length && begin[n] != '\0') ++n;
    while (n > 0 && (begin[n - 1] == ' ' || static_cast<unsigned char>(begin[n - 1]) == 0xFF)) --n;
    return {begin, n};
}
