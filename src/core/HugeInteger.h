#pragma once

#include "core/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CryptoPP {
class Integer;
}

/// An arbitrary-precision signed integer (Crypto++'s `Integer` underneath). The masks use it as a growable bit
/// set whose value keys remembered point selections. Failures throw the nested errors, never the library's own.
class CKvHugeInteger {
public:
    class CDivideByZero : public CKvError {
    public:
        CDivideByZero() : CKvError(CKvString("CKvHugeInteger: division by zero.")) {}
    };
    class COutOfMemory : public CKvError {
    public:
        COutOfMemory() : CKvError(CKvString("CKvHugeInteger: out of memory.")) {}
    };

    /// Zero.
    CKvHugeInteger();
    explicit CKvHugeInteger(std::int64_t value);
    CKvHugeInteger(const CKvHugeInteger& other);
    CKvHugeInteger(CKvHugeInteger&& other) noexcept;
    CKvHugeInteger& operator=(const CKvHugeInteger& other);
    CKvHugeInteger& operator=(CKvHugeInteger&& other) noexcept;
    ~CKvHugeInteger();

    void Assign(const CKvHugeInteger& other) { *this = other; }
    /// Sets bit `n` (0 the least significant) on or off, growing as needed.
    void SetBit(std::size_t n, bool on = true);
    [[nodiscard]] bool GetBit(std::size_t n) const;
    /// -1, 0 or 1.
    [[nodiscard]] int Compare(const CKvHugeInteger& other) const;
    [[nodiscard]] bool IsZero() const;
    /// floor(log2(|value|)) + 1; 0 for zero.
    [[nodiscard]] std::size_t BitCount() const;

    [[nodiscard]] CKvHugeInteger operator+(const CKvHugeInteger& other) const;
    [[nodiscard]] CKvHugeInteger operator-(const CKvHugeInteger& other) const;
    [[nodiscard]] CKvHugeInteger operator*(const CKvHugeInteger& other) const;
    /// Division with a remainder that is never negative (a = d x q + r, 0 <= r < |d|); both throw
    /// `CDivideByZero` for a zero divisor.
    [[nodiscard]] CKvHugeInteger operator/(const CKvHugeInteger& other) const;
    [[nodiscard]] CKvHugeInteger operator%(const CKvHugeInteger& other) const;

    friend bool operator==(const CKvHugeInteger& a, const CKvHugeInteger& b) { return a.Compare(b) == 0; }
    friend bool operator<(const CKvHugeInteger& a, const CKvHugeInteger& b) { return a.Compare(b) < 0; }

    /// Decimal text, for logs and tests.
    [[nodiscard]] CKvString ToText() const;

private:
    explicit CKvHugeInteger(std::unique_ptr<CryptoPP::Integer> value);

    std::unique_ptr<CryptoPP::Integer> m_value;  // never null except after a move
};
