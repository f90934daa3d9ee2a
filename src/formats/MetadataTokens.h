#pragma once

#include <string_view>

#include "core/Array.h"
#include "core/String.h"

/// The fixed vocabularies that token menus and output naming share. Each table is built on its first call
/// and lives until the program ends; its contents never change, so readers need no lock once it is built.

/// The 170 metadata tokens offered in token menus, in menu order.
[[nodiscard]] const CKvOwningArray<CKvString>& MetadataTokenTable();
/// The 16 tokens of the "Common" category, in order.
[[nodiscard]] const CKvOwningArray<CKvString>& CommonTokenList();
/// The 31 display names of the input image and movie formats.
[[nodiscard]] const CKvOwningArray<CKvString>& ImageFormatNameTable();

/// Whether a key (as the template expander reports it: a padded token up to and including its ".") changes
/// from frame to frame: the frame-number and position keys, and any key containing "TimeCode" in any case.
[[nodiscard]] bool IsSourceFrameToken(std::string_view key);
