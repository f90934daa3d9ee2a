#pragma once

#include <string>
#include <vector>

namespace platform {

/// A mounted network file system (nfs, nfs4, cifs, smb3).
struct NetworkMount {
    std::string source;      // "server:/export" or "//server/share"
    std::string mountPoint;  // where it is reachable here
    std::string type;
};

/// The network mounts of this process's mount table, in its order.
[[nodiscard]] std::vector<NetworkMount> ListNetworkMounts();

/// Parses the text of a mount table (/proc/self/mounts), keeping the network ones; octal escapes such as \040 for
/// a blank are decoded.
[[nodiscard]] std::vector<NetworkMount> ParseNetworkMounts(const std::string& table);

}  // namespace platform
