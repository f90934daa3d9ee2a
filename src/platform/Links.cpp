#include "platform/Links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

bool IsSymbolicLink(const std::string& path) {
    std::string plain = path;
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    struct stat facts {};
    return ::lstat(plain.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

Status CopySymbolicLink(const std::string& source, const std::string& target) {
    std::vector<char> contents(PATH_MAX + 1);
    const ssize_t length = ::readlink(source.c_str(), contents.data(), contents.size());
    if (length < 0) return Status::Failure(errno, "read the link", source);
    if (static_cast<std::size_t>(length) >= contents.size())
        return Status::Failure(ENAMETOOLONG, "read the link", source);
    const std::string pointsTo(contents.data(), static_cast<std::size_t>(length));
    if (::symlink(pointsTo.c_str(), target.c_str()) != 0) return Status::Failure(errno, "create the link", target);
    return Status::Success();
}

std::string ResolvedPath(const std::string& path) {
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace platform
