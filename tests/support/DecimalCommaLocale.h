#pragma once

#include <string>

/// Puts the whole process into a locale whose decimal separator is a comma (German) for the lifetime of the object,
/// and back to "C" afterwards. A machine without such a locale gets one compiled into `folder` when the locale
/// sources and `localedef` are installed; `Active` tells whether it worked.
class DecimalCommaLocale {
public:
    explicit DecimalCommaLocale(const std::string& folder);
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    /// The locale is in force: the C library itself writes 0.5 as "0,5".
    [[nodiscard]] bool Active() const { return m_active; }

private:
    bool m_active = false;
};
