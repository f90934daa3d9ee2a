#include "platform/Mounts.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <set>
#include <sstream>

#include "platform/FileIo.h"

namespace platform {

namespace {

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
            IsOctal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool IsNetworkType(const std::string& type) {
    return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs";
}

}  // namespace

std::vector<NetworkMount> ParseNetworkMounts(const std::string& table) {
    std::vector<NetworkMount> mounts;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        NetworkMount mount;
        if (!(fields >> mount.source >> mount.mountPoint >> mount.type)) continue;
        if (!IsNetworkType(mount.type)) continue;
        mount.source = Unescape(mount.source);
        mount.mountPoint = Unescape(mount.mountPoint);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev's encoding of label links: "\xNN" stands for the byte NN.
std::string DecodeUdevName(const std::string& name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexValue(name[i + 2]) >= 0 &&
            HexValue(name[i + 3]) >= 0) {
            text += static_cast<char>(HexValue(name[i + 2]) * 16 + HexValue(name[i + 3]));
            i += 3;
        } else {
            text += name[i];
        }
    }
    return text;
}

std::string ResolvePath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), ::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string LastName(const std::string& mountPoint) {
    const std::size_t slash = mountPoint.find_last_of('/');
    const std::string name = slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
    return name.empty() ? mountPoint : name;
}

}  // namespace

std::string NetworkServer(const std::string& source) {
    if (source.size() > 2 && (source.compare(0, 2, "//") == 0 || source.compare(0, 2, "\\\\") == 0)) {
        const std::size_t end = source.find_first_of("/\\", 2);
        return source.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    }
    const std::size_t colon = source.find(':');
    return colon == std::string::npos ? source : source.substr(0, colon);
}

std::map<std::string, std::string> ReadDiskLabels(const std::string& folder) {
    std::map<std::string, std::string> labels;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return labels;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        labels.emplace(ResolvePath(folder + "/" + name), DecodeUdevName(name));
    }
    return labels;
}

std::vector<Mount> ParseMounts(const std::string& table, const std::map<std::string, std::string>& labels,
                               std::string (*resolve)(const std::string&)) {
    std::vector<Mount> mounts;
    std::set<std::string> points;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Mount mount;
        if (!(fields >> mount.source >> mount.mountPoint >> mount.type)) continue;
        mount.source = Unescape(mount.source);
        mount.mountPoint = Unescape(mount.mountPoint);
        mount.network = IsNetworkType(mount.type);
        if (!mount.network && mount.source.compare(0, 5, "/dev/") != 0) continue;  // proc, tmpfs, overlay...
        while (mount.mountPoint.size() > 1 && mount.mountPoint.back() == '/') mount.mountPoint.pop_back();
        if (!points.insert(mount.mountPoint).second) continue;
        if (mount.network) {
            mount.label = NetworkServer(mount.source);
        } else {
            const auto found = labels.find(resolve ? resolve(mount.source) : mount.source);
            mount.label = found != labels.end() ? found->second : LastName(mount.mountPoint);
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Mount> ListMounts() {
    std::string table;
    if (!ReadWholeFile("/proc/self/mounts", table)) return {};
    return ParseMounts(table, ReadDiskLabels("/dev/disk/by-label"), ResolvePath);
}

std::vector<NetworkMount> ListNetworkMounts() {
    std::string table;
    if (!ReadWholeFile("/proc/self/mounts", table)) return {};
    return ParseNetworkMounts(table);
}

}  // namespace platform
