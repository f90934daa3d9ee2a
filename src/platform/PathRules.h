#pragma once

#include <string_view>

namespace platform {

/// A path written on another machine: a drive path ("X:/…", "X:\…") or a network path ("//server/share/…").
/// Such paths are absolute, kept as they are, and offline here. They are never handed to the system: Linux would
/// read "//server/share" as "/server/share" and "C:/a" as a folder "C:" below the current one.
[[nodiscard]] bool IsForeignPath(std::string_view path);

}  // namespace platform
