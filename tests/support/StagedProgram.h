#pragma once

#include <sys/stat.h>

#include <string>

/// The path of a program that this build stages (`MovieHost`, say), or empty when it is not built. Test programs
/// are given the staging folder at compile time.
[[nodiscard]] inline std::string StagedProgram(const std::string& name) {
    const std::string path = std::string(TINTARA_STAGE_DIR) + "/bin/" + name;
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 ? path : std::string();
}
