#pragma once

#include <cstddef>
#include <cstdint>

/// Which way a key schedule runs. The numbers are those that callers have always passed.
enum class ECipherDirection : int {
    Encrypt = 0,
    Decrypt = 1,
};

/// A block cipher keyed once and then run over whole blocks. All lengths are in bytes.
class CKvBlockCipher {
public:
    virtual ~CKvBlockCipher() = default;

    [[nodiscard]] virtual std::uint32_t BlockSize() const { return 1; }
    [[nodiscard]] virtual std::uint32_t MinKeyLength() const = 0;
    [[nodiscard]] virtual std::uint32_t DefaultKeyLength() const = 0;
    [[nodiscard]] virtual std::uint32_t MaxKeyLength() const = 0;
    [[nodiscard]] virtual std::uint32_t KeyLengthMultiple() const { return 1; }

    /// False for a key length that the cipher does not take; the previous key then stays.
    [[nodiscard]] virtual bool SetKey(ECipherDirection direction, const std::uint8_t* key, std::size_t length) = 0;
    /// Runs `length` bytes (whole blocks) from `source` into `destination`, chained through `iv` when it is not
    /// null. False when no key is set or `length` is not a whole number of blocks.
    [[nodiscard]] virtual bool Process(std::uint8_t* destination, const std::uint8_t* iv, const std::uint8_t* source,
                                       std::size_t length) = 0;
};
