#pragma once

#include <locale.h>

/// Numbers in files never follow the user's locale: a German user's settings must read "23.976", not "23,976".
/// The "C" locale as an object, built once, for the conversions that take one (`strtod_l`).
[[nodiscard]] locale_t NumericLocale();

/// Formats and parses numbers on this thread in the "C" locale for the lifetime of the object.
class CKvNumericLocaleScope {
public:
    CKvNumericLocaleScope() : m_previous(uselocale(NumericLocale())) {}
    ~CKvNumericLocaleScope() { uselocale(m_previous); }
    CKvNumericLocaleScope(const CKvNumericLocaleScope&) = delete;
    CKvNumericLocaleScope& operator=(const CKvNumericLocaleScope&) = delete;

private:
    locale_t m_previous;
};
