#include "platform/Mounts.h"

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

std::vector<NetworkMount> ListNetworkMounts() {
    std::string table;
    if (!ReadWholeFile("/proc/self/mounts", table)) return {};
    return ParseNetworkMounts(table);
}

}  // namespace platform
