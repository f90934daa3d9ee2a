#include "panels/browsers/presets/PresetFolders.h"

#include <filesystem>
#include <string>

#include "core/Environment.h"
#include "core/FileSystem.h"

namespace {

/// The path without "." or "..", through its links as far as it exists, and without a closing separator.
std::string ResolvedFolder(const CKvString& folder) {
    std::error_code error;
    std::string path = std::filesystem::weakly_canonical(std::filesystem::path(folder.Str()), error).string();
    if (error) path = std::filesystem::path(folder.Str()).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

CKvString ShippedLooksFolder() {
    return CKvEnvironment::Instance().GetInstallFolder() + "Look Examples/";
}

bool IsPresetFolderWritable(const CKvString& folder) {
    // Decided before the test file goes in: the shipped folders are not written even for a test.
    const std::string shipped = ResolvedFolder(ShippedLooksFolder());
    const std::string resolved = ResolvedFolder(folder);
    if (resolved == shipped || resolved.starts_with(shipped + "/")) return false;
    return IsFolderWritable(folder);
}
