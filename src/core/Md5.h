#pragma once

#include "core/Checksum.h"

#include <array>
#include <cstdint>

/// The 16-byte digest that packages use to verify their files. It runs the MD5 block function over 64-byte
/// blocks but finishes differently: the last partial block is completed with zero bytes and no length is
/// appended. Its digests are therefore not MD5 digests; they are only ever compared with digests made the same
/// way, and that must stay so for packages already written.
///
/// Call `Reset` before the first update.
class CKvMd5 final : public CKvChecksum {
public:
    static constexpr int kDigestBytes = 16;
    static constexpr std::uint32_t kBlockBytes = 64;

    CKvMd5() = default;

    void Reset() override;
    /// Whole blocks are run straight from `data`; only a leading and a trailing part are buffered.
    void Update(const void* data, std::uint32_t length) override;
    void UpdateUInt32(std::uint32_t value) override;
    void UpdateByte(std::uint8_t value) override;
    [[nodiscard]] int GetDigestSize() const override { return kDigestBytes; }
    /// Runs the pending partial block (zero-filled), then the chaining values A, B, C, D, each little-endian.
    /// May be called again; later updates continue as if the input had been zero-filled to a block boundary.
    [[nodiscard]] const std::uint8_t* GetDigest() const override;

    /// The block function over 64 bytes, added into the chaining values.
    void Transform(const std::uint8_t* block) const;

private:
    /// Runs the buffered bytes when there are any and empties the buffer.
    void Flush() const;

    // Mutable because reading the digest completes the pending block.
    mutable std::array<std::uint32_t, 4> m_state{};
    mutable std::array<std::uint8_t, kBlockBytes> m_buffer{};  // bytes at or after m_fill are 0
    mutable std::uint32_t m_fill = 0;
    mutable std::array<std::uint8_t, kDigestBytes> m_digest{};
};
