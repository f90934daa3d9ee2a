#include "app/actions/CompositionVersions.h"

#include <strings.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/FileIo.h"

namespace {

constexpr std::string_view kExtension = ".kvcp";
constexpr std::string_view kVersionMark = "_v";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

std::uint32_t NextCompositionVersion(const std::string& base) {
    const std::filesystem::path basePath(base);
    std::filesystem::path folder = basePath.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = basePath.filename().string() + std::string(kVersionMark);
    std::uint32_t largest = 0;
    std::error_code failure;
    for (std::filesystem::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + kExtension.size() || !StartsWithNoCase(name, prefix) ||
            !EndsWithNoCase(name, kExtension))
            continue;
        const std::string_view digits(name.data() + prefix.size(), name.size() - prefix.size() - kExtension.size());
        std::uint32_t number = 0;
        const auto [end_, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end_ != digits.data() + digits.size()) continue;
        if (number > largest) largest = number;
    }
    return largest + 1;
}

bool KeepCompositionVersion(const CKvString& path, CKvString& error) {
    const std::string name = path.GetText();
    std::error_code failure;
    if (!std::filesystem::exists(name, failure)) return true;
    const std::string base = name.substr(0, name.size() - kExtension.size());
    const std::string version =
        base + std::string(kVersionMark) + std::to_string(NextCompositionVersion(base)) + std::string(kExtension);
    std::string bytes;
    platform::Status status = platform::ReadWholeFile(name, bytes);
    if (status) status = platform::ReplaceFile(version, bytes);
    if (status) return true;
    error = CKvString("The earlier version of ") + path + " could not be kept as " + version.c_str() + " (" +
            status.message.c_str() + "), so nothing was written";
    return false;
}
