#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/String.h"

/// The order file of a preset folder: ".tintara" beside the presets, a settings file with the root `TNDirInfo`
/// whose `CustomOrder` value lists the presets' base names separated by "|".
namespace kvpresetorder {

inline constexpr const char* kFileName = ".tintara";

/// The places the value gives, by lower-case base name: each token trimmed of blanks, tabs and line ends, a
/// trailing ".look" or ".mask" (either case, in either browser) taken off, numbered from 0; a name given twice
/// keeps its later place, and runs of "|" give no empty names.
[[nodiscard]] std::map<std::string, std::uint32_t> ParseOrder(const CKvString& value);
/// The places of the order file in `folder`; empty when it is missing or does not read.
[[nodiscard]] std::map<std::string, std::uint32_t> ReadOrderFile(const CKvString& folder);
/// The text of an order file for the names in their order (at least one). A `"` in a name is doubled, as the
/// settings files quote, so that the value reads back whole.
[[nodiscard]] CKvString FormatOrderFile(const std::vector<CKvString>& names);
/// Replaces the order file of `folder` with one for `names`, or deletes it when `names` is empty. False when
/// the file could not be written or removed.
bool WriteOrderFile(const CKvString& folder, const std::vector<CKvString>& names);

}  // namespace kvpresetorder
