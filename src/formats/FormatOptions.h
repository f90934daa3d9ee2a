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

/// The "BitDepth" option of the PNG and TIFF writers as options markup: "As the picture" (0), 8 and 16 bits, and
/// 32-bit float where the format has it.
[[nodiscard]] inline CKvString BitDepthMarkup(bool withFloat) {
    return CKvString(withFloat ? "Bit depth<tab><DROPDOWN name=\"BitDepth\" items=\"As the picture,8 bits,16 bits,"
                                 "32-bit float\" values=\"0,8,16,32\" default=\"0\" size=\"120\"><br>"
                               : "Bit depth<tab><DROPDOWN name=\"BitDepth\" items=\"As the picture,8 bits,16 bits\" "
                                 "values=\"0,8,16\" default=\"0\" size=\"120\"><br>");
}

/// The depth that the "BitDepth" option asks a writer for: 0 (the default) takes 8 bits for a picture of up to 8
/// and 16 above, and `floatBits` for half and float pictures (16 where the format has no float form).
[[nodiscard]] inline std::int32_t WrittenBitDepth(const IKvSettings* settings, std::uint32_t pictureBits,
                                                  bool floatPicture, std::int32_t floatBits) {
    const std::int32_t bits = GetInt(settings, "BitDepth", 0);
    if (bits != 0) return bits;
    if (floatPicture) return floatBits;
    return pictureBits <= 8 ? 8 : 16;
}

}  // namespace kvoptions
