#pragma once

#include "core/BlockCipher.h"

#include <array>
#include <cstdint>
#include <vector>

/// The AES block cipher (FIPS-197) with 128-, 192- and 256-bit keys, table-driven, chained in CBC mode when an
/// initialisation vector is given. It never pads: callers hand it whole 16-byte blocks.
class CKvAes final : public CKvBlockCipher {
public:
    static constexpr std::uint32_t kBlockBytes = 16;

    CKvAes() = default;

    [[nodiscard]] std::uint32_t BlockSize() const override { return kBlockBytes; }
    [[nodiscard]] std::uint32_t MinKeyLength() const override { return 16; }
    [[nodiscard]] std::uint32_t DefaultKeyLength() const override { return 16; }
    [[nodiscard]] std::uint32_t MaxKeyLength() const override { return 32; }
    [[nodiscard]] std::uint32_t KeyLengthMultiple() const override { return 8; }

    /// Takes a key of 16, 24 or 32 bytes for one direction; any other length fails and keeps the old key.
    [[nodiscard]] bool SetKey(ECipherDirection direction, const std::uint8_t* key, std::size_t length) override;
    [[nodiscard]] bool Process(std::uint8_t* destination, const std::uint8_t* iv, const std::uint8_t* source,
                               std::size_t length) override {
        return ProcessCbc(destination, iv, source, length);
    }

    /// Enciphers or deciphers (as the key's direction says) whole blocks; without `iv` each block on its own.
    /// `destination` may equal `source`.
    [[nodiscard]] bool ProcessCbc(std::uint8_t* destination, const std::uint8_t* iv, const std::uint8_t* source,
                                  std::size_t length);

    /// One block with an encryption key; `out` may equal `in`.
    void EncryptBlock(std::uint8_t* out, const std::uint8_t* in) const;
    /// One block with a decryption key (the equivalent inverse cipher); `out` may equal `in`.
    void DecryptBlock(std::uint8_t* out, const std::uint8_t* in) const;

    [[nodiscard]] bool HasKey() const { return !m_schedule.empty(); }
    [[nodiscard]] ECipherDirection Direction() const { return m_direction; }

private:
    ECipherDirection m_direction = ECipherDirection::Encrypt;
    std::uint32_t m_rounds = 0;
    // 4 x (rounds + 1) round-key words; empty while no key is set.
    std::vector<std::uint32_t> m_schedule;
};
