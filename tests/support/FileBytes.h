#pragma once

#include <string>

/// The bytes of the file at `path`, empty when it cannot be read.
[[nodiscard]] std::string ReadFileBytes(const std::string& path);
