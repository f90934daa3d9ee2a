#pragma once

#include <cstdint>
#include <string_view>

#include "core/String.h"
#include "core/settings/SettingsInterface.h"

/// Reads of one writer option from the settings store a caller gives (null: every option at its default).
/// Keys are the names in docs/formats.md; the store ignores their letter case.
namespace kvoptions {

[[nodiscard]] inline std::int32_t GetInt(const IKvSettings* settings, std::string_view key, std::int32_t fallback) {
    return settings ? settings->GetInt(CKvString(key), fallback) : fallback;
}
[[nodiscard]] inline bool GetBool(const IKvSettings* settings, std::string_view key, bool fallback) {
    return settings ? settings->GetBool(CKvString(key), fallback) : fallback;
}
[[nodiscard]] inline double GetDouble(const IKvSettings* settings, std::string_view key, double fallback) {
    return settings ? settings->GetDouble(CKvString(key), fallback) : fallback;
}
[[nodiscard]] inline CKvString GetText(const IKvSettings* settings, std::string_view key, const CKvString& fallback) {
    return settings ? settings->GetString(CKvString(key), fallback) : fallback;
}

}  // namespace kvoptions
