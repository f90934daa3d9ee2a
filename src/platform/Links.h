#pragma once

#include <string>

#include "platform/Status.h"

namespace platform {

/// Whether the path itself is a symbolic link (what it points to does not matter; a dangling link counts).
[[nodiscard]] bool IsSymbolicLink(const std::string& path);
/// Makes `target` a symbolic link with the same contents as the link `source`, so that a copied tree keeps its
/// links as links. An existing `target` is refused.
Status CopySymbolicLink(const std::string& source, const std::string& target);
/// The path with every symbolic link, "." and ".." resolved; empty when it does not exist.
[[nodiscard]] std::string ResolvedPath(const std::string& path);

}  // namespace platform
