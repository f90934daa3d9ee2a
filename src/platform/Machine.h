#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The physical memory this process may use, in bytes: the smaller of the RAM and the limit of its cgroup.
[[nodiscard]] std::uint64_t PhysicalMemoryBytes();
/// Memory that is free for this process now, in bytes: the smaller of the system's available memory and what its
/// cgroup's limit still leaves.
[[nodiscard]] std::uint64_t AvailableMemoryBytes();
/// This process's resident set, in bytes.
[[nodiscard]] std::uint64_t ResidentBytes();

/// The smallest memory limit of the cgroup (v2 or v1) of this process and of its parents; none when unlimited.
/// cgroupFile is the text of /proc/self/cgroup, root the mount point of the cgroup file system.
[[nodiscard]] std::optional<std::uint64_t> CgroupMemoryLimit(const std::string& cgroupFile, const std::string& root);

/// Asks for the whole large pages inside [data, data + bytes) to be backed by huge pages, so that filling a large
/// block of pixels takes a page fault per 2 MiB rather than per 4 KiB. A hint: nothing happens where the system
/// does not offer them.
void AdviseHugePages(void* data, std::uint64_t bytes);
/// Heap blocks of `bytes` and more get a mapping of their own, which goes back to the system when they are freed.
/// Without this the C library raises that size to each such block freed, after which blocks of frame size come
/// from the heap and stay in it once freed, held by the process but used by nothing.
void MapLargeAllocationsAlone(std::size_t bytes);

/// The host name; empty when it cannot be read.
[[nodiscard]] std::string HostName();
/// The NIS domain when one is set, else the DNS domain of the host's full name; empty when neither is known.
[[nodiscard]] std::string DomainName();
/// The login name of the effective user; empty when it is not known.
[[nodiscard]] std::string LoginName();

/// The primary display adapter: the one the firmware booted with, else the first.
struct DisplayAdapter {
    std::string id;      // "PCI\VEN_10DE&DEV_06D9"
    std::string driver;  // kernel driver, with its module version when it has one: "nvidia, Version: 535.104"
};
[[nodiscard]] std::optional<DisplayAdapter> PrimaryDisplayAdapter();

/// A network interface with a hardware address, in the order of the interface index; loopback is left out.
struct NetworkInterface {
    std::string name;
    std::vector<std::uint8_t> address;
};
[[nodiscard]] std::vector<NetworkInterface> ListNetworkInterfaces();

/// The processors this process may run on (its affinity), at least 1.
[[nodiscard]] unsigned ProcessorCount();

}  // namespace platform
