#pragma once

#include <cstdint>

/// How a composition file of an older version is read: what its shot elements meant differently. The numbers
/// follow the file versions' history and are passed between the readers.
enum class EKvCompatibilityMode : std::int32_t {
    Current = 0,   ///< version 5 and above, and files without a version (version 1, or no "version" element)
    Version4 = 1,  ///< correction pan-and-scan keys counted from the shot's head room
    Version3 = 2,  ///< versions 2 and 3: grading, mask and note times also counted from the in handle
};

/// The mode for a file whose "general" element gives `version`.
[[nodiscard]] EKvCompatibilityMode KvCompatibilityModeForVersion(std::int32_t version);
