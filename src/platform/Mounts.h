#pragma once

#include <map>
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

/// A mount that the desktop offers as a drive: a block device (a disk, a partition, a loop file) or a network
/// file system. The root folder "/" is not among them unless it is mounted from such a device; callers list "/"
/// themselves.
struct Mount {
    std::string source;      // "/dev/sdb1", "server:/export", "//server/share"
    std::string mountPoint;  // without a trailing '/', except "/" itself
    std::string type;
    std::string label;  // the file-system label, the server of a network mount, else the mount point's name
    bool network = false;
};

/// The real mounts of this process's mount table, in its order, each mount point once (the first mount of a
/// point wins: a later one over it is hidden anyway, and bind mounts repeat a device). Labels come from
/// /dev/disk/by-label.
[[nodiscard]] std::vector<Mount> ListMounts();

/// The same from a mount-table text and a map from a device's resolved path ("/dev/sdb1") to its label.
/// `resolve` turns a device path into the path the labels are keyed by (symbolic links such as /dev/mapper/x or
/// /dev/disk/by-uuid/... followed); null keeps paths as they are.
[[nodiscard]] std::vector<Mount> ParseMounts(const std::string& table, const std::map<std::string, std::string>& labels,
                                             std::string (*resolve)(const std::string&) = nullptr);

/// Reads the labels of a folder laid out as /dev/disk/by-label: each entry a link named by the label (udev writes
/// a blank as "\x20" and other unsafe bytes likewise), pointing at the device. Keyed by the resolved device path.
[[nodiscard]] std::map<std::string, std::string> ReadDiskLabels(const std::string& folder);

/// The server of a network mount's source: "server" of "server:/export", "//server/share" and "\\server\share".
[[nodiscard]] std::string NetworkServer(const std::string& source);

}  // namespace platform
