#include "core/HugeInteger.h"

#include <cryptopp/integer.h>

#include <new>
#include <sstream>

namespace {

// Runs a library call and turns its failures into our own errors.
template <typename Call>
auto Guarded(Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const CryptoPP::Integer::DivideByZero&) {
        throw CKvHugeInteger::CDivideByZero();
    } catch (const std::bad_alloc&) {
        throw CKvHugeInteger::COutOfMemory();
    }
}

}  // namespace

CKvHugeInteger::CKvHugeInteger() : CKvHugeInteger(std::int64_t{0}) {}

CKvHugeInteger::CKvHugeInteger(std::int64_t value)
    : m_value(Guarded([&] { return std::make_unique<CryptoPP::Integer>(static_cast<long>(value)); })) {}

CKvHugeInteger::CKvHugeInteger(std::unique_ptr<CryptoPP::Integer> value) : m_value(std::move(value)) {}

CKvHugeInteger::CKvHugeInteger(const CKvHugeInteger& other)
    : m_value(Guarded([&] { return std::make_unique<CryptoPP::Integer>(*other.m_value); })) {}

CKvHugeInteger::CKvHugeInteger(CKvHugeInteger&& other) noexcept = default;

CKvHugeInteger& CKvHugeInteger::operator=(const CKvHugeInteger& other) {
    if (this != &other) Guarded([&] { *m_value = *other.m_value; });
    return *this;
}

CKvHugeInteger& CKvHugeInteger::operator=(CKvHugeInteger&& other) noexcept = default;

CKvHugeInteger::~CKvHugeInteger() = default;

void CKvHugeInteger::SetBit(std::size_t n, bool on) {
    Guarded([&] { m_value->SetBit(n, on); });
}

bool CKvHugeInteger::GetBit(std::size_t n) const {
    return m_value->GetBit(n);
}

int CKvHugeInteger::Compare(const CKvHugeInteger& other) const {
    return m_value->Compare(*other.m_value);
}

bool CKvHugeInteger::IsZero() const {
    return m_value->IsZero();
}

std::size_t CKvHugeInteger::BitCount() const {
    return m_value->BitCount();
}

CKvHugeInteger CKvHugeInteger::operator+(const CKvHugeInteger& other) const {
    return CKvHugeInteger(Guarded([&] { return std::make_unique<CryptoPP::Integer>(m_value->Plus(*other.m_value)); }));
}

CKvHugeInteger CKvHugeInteger::operator-(const CKvHugeInteger& other) const {
    return CKvHugeInteger(Guarded([&] { return std::make_unique<CryptoPP::Integer>(m_value->Minus(*other.m_value)); }));
}

CKvHugeInteger CKvHugeInteger::operator*(const CKvHugeInteger& other) const {
    return CKvHugeInteger(Guarded([&] { return std::make_unique<CryptoPP::Integer>(m_value->Times(*other.m_value)); }));
}

CKvHugeInteger CKvHugeInteger::operator/(const CKvHugeInteger& other) const {
    return CKvHugeInteger(
        Guarded([&] { return std::make_unique<CryptoPP::Integer>(m_value->DividedBy(*other.m_value)); }));
}

CKvHugeInteger CKvHugeInteger::operator%(const CKvHugeInteger& other) const {
    return CKvHugeInteger(
        Guarded([&] { return std::make_unique<CryptoPP::Integer>(m_value->Modulo(*other.m_value)); }));
}

CKvString CKvHugeInteger::ToText() const {
    std::ostringstream text;
    text << std::dec << *m_value;
    std::string digits = text.str();
    if (!digits.empty() && digits.back() == '.') digits.pop_back();  // the library marks decimals with a point
    return CKvString(digits);
}
