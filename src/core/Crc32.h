#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Checksum.h"

/// The system's CRC-32 (reflected polynomial 0xEDB88320, register starting at 0xFFFFFFFF) without the final
/// inversion: its value is the bitwise complement of the usual CRC-32 of the same bytes. String hashes, map
/// hashes, metadata checksums and remote-protocol frame headers all store this raw register, so it stays so.
class CKvCrc32 final : public CKvChecksum {
public:
    CKvCrc32() = default;
    /// The register over the bytes of `text`.
    explicit CKvCrc32(const CKvString& text);

    void Reset() override { m_register = kInitial; }
    void Update(const void* data, std::uint32_t length) override;
    void UpdateUInt32(std::uint32_t value) override;
    void UpdateByte(std::uint8_t value) override;
    [[nodiscard]] int GetDigestSize() const override { return 4; }
    /// The register's bytes, low byte first.
    [[nodiscard]] const std::uint8_t* GetDigest() const override;

    /// The register itself.
    [[nodiscard]] std::uint32_t GetValue() const { return m_register; }

    /// The register over `length` bytes, from a fresh start.
    [[nodiscard]] static std::uint32_t Compute(const void* data, std::size_t length);

private:
    static constexpr std::uint32_t kInitial = 0xFFFFFFFFu;
    std::uint32_t m_register = kInitial;
    mutable std::uint8_t m_digest[4] = {};
};
