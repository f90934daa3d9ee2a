#include "core/NumericLocale.h"

locale_t NumericLocale() {
    // Kept for the life of the process: conversions may run during static destruction.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}
