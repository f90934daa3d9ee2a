#include "platform/Machine.h"

#include <dirent.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/FileIo.h"
#include "platform/Listing.h"

namespace platform {

namespace {

std::string ReadTrimmed(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// A value of /proc/meminfo in bytes ("MemAvailable:   123456 kB").
std::optional<std::uint64_t> MemInfoValue(const std::string& key) {
    std::string text;
    if (!ReadWholeFile("/proc/meminfo", text)) return std::nullopt;
    const std::size_t start = text.rfind(key + ":", 0) == 0 ? 0 : text.find("\n" + key + ":");
    if (start == std::string::npos) return std::nullopt;
    const char* value = text.c_str() + text.find(':', start) + 1;
    return std::strtoull(value, nullptr, 10) * 1024;
}

std::optional<std::uint64_t> ParseLimit(const std::string& text) {
    if (text.empty() || text == "max") return std::nullopt;
    char* end = nullptr;
    const std::uint64_t value = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str()) return std::nullopt;
    // cgroup v1 writes "no limit" as the largest page-aligned 64-bit value.
    if (value >= (std::uint64_t{1} << 62)) return std::nullopt;
    return value;
}

std::string CgroupText() {
    std::string text;
    (void)ReadWholeFile("/proc/self/cgroup", text);
    return text;
}

// Memory in use by this process's cgroup, when it has a limit at all.
std::optional<std::uint64_t> CgroupMemoryUsage(const std::string& cgroupFile, const std::string& root) {
    std::istringstream lines(cgroupFile);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("0::", 0) == 0) return ParseLimit(ReadTrimmed(root + line.substr(3) + "/memory.current"));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> CgroupMemoryLimit(const std::string& cgroupFile, const std::string& root) {
    std::optional<std::uint64_t> smallest;
    const auto consider = [&](std::optional<std::uint64_t> limit) {
        if (limit && (!smallest || *limit < *smallest)) smallest = limit;
    };
    std::istringstream lines(cgroupFile);
    std::string line;
    while (std::getline(lines, line)) {
        // "0::/path" is the unified hierarchy; "4:memory:/path" a v1 memory controller.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string group = line.substr(second + 1);
        if (controllers.empty()) {
            // A limit on any parent applies too; walk up to the root.
            for (;;) {
                consider(ParseLimit(ReadTrimmed(root + group + "/memory.max")));
                if (group.empty() || group == "/") break;
                group = group.substr(0, group.rfind('/'));
            }
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            consider(ParseLimit(ReadTrimmed(root + "/memory" + group + "/memory.limit_in_bytes")));
        }
    }
    return smallest;
}

std::uint64_t PhysicalMemoryBytes() {
    struct sysinfo info {};
    std::uint64_t ram = 0;
    if (::sysinfo(&info) == 0) ram = static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    const auto limit = CgroupMemoryLimit(CgroupText(), "/sys/fs/cgroup");
    return limit ? std::min(ram, *limit) : ram;
}

std::uint64_t AvailableMemoryBytes() {
    std::uint64_t available = MemInfoValue("MemAvailable").value_or(0);
    const std::string cgroups = CgroupText();
    const auto limit = CgroupMemoryLimit(cgroups, "/sys/fs/cgroup");
    const auto used = CgroupMemoryUsage(cgroups, "/sys/fs/cgroup");
    if (limit && used) available = std::min(available, *limit > *used ? *limit - *used : 0);
    return available;
}

std::uint64_t ResidentBytes() {
    // /proc/self/statm: total and resident size, in pages.
    std::istringstream fields(ReadTrimmed("/proc/self/statm"));
    std::uint64_t total = 0, resident = 0;
    if (!(fields >> total >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string DomainName() {
    char domain[256] = {};
    if (::getdomainname(domain, sizeof domain - 1) == 0 && domain[0] != 0 && std::string(domain) != "(none)")
        return domain;
    const std::string host = HostName();
    const std::size_t dot = host.find('.');
    return dot == std::string::npos ? std::string() : host.substr(dot + 1);
}

std::string LoginName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

std::optional<DisplayAdapter> PrimaryDisplayAdapter() {
    std::vector<FolderEntry> cards;
    if (!ListFolder("/sys/class/drm", cards)) return std::nullopt;
    std::optional<DisplayAdapter> first;
    for (const FolderEntry& card : cards) {
        // card0, card1 …; their connectors (card0-HDMI-A-1) share the device.
        if (card.name.rfind("card", 0) != 0 || card.name.find('-') != std::string::npos) continue;
        const std::string device = "/sys/class/drm/" + card.name + "/device/";
        const std::string vendor = ReadTrimmed(device + "vendor");
        const std::string product = ReadTrimmed(device + "device");
        if (vendor.size() != 6 || product.size() != 6) continue;  // "0x10de"
        DisplayAdapter adapter;
        adapter.id = "PCI\\VEN_" + vendor.substr(2) + "&DEV_" + product.substr(2);
        std::transform(adapter.id.begin(), adapter.id.end(), adapter.id.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        char link[512];
        const ssize_t n = ::readlink((device + "driver").c_str(), link, sizeof link - 1);
        if (n > 0) {
            const std::string driver(link, static_cast<std::size_t>(n));
            adapter.driver = driver.substr(driver.rfind('/') + 1);
            const std::string version = ReadTrimmed("/sys/module/" + adapter.driver + "/version");
            if (!version.empty()) adapter.driver += ", Version: " + version;
        }
        if (ReadTrimmed(device + "boot_vga") == "1") return adapter;
        if (!first) first = adapter;
    }
    return first;
}

std::vector<NetworkInterface> ListNetworkInterfaces() {
    std::vector<FolderEntry> entries;
    if (!ListFolder("/sys/class/net", entries)) return {};
    std::vector<std::pair<long, NetworkInterface>> found;
    for (const FolderEntry& entry : entries) {
        const std::string folder = "/sys/class/net/" + entry.name + "/";
        if (ReadTrimmed(folder + "type") == "772") continue;  // ARPHRD_LOOPBACK
        const std::string text = ReadTrimmed(folder + "address");
        if (text.empty()) continue;
        NetworkInterface item;
        item.name = entry.name;
        // "aa:bb:cc:dd:ee:ff"
        for (std::size_t at = 0; at < text.size(); at += 3)
            item.address.push_back(static_cast<std::uint8_t>(std::strtoul(text.substr(at, 2).c_str(), nullptr, 16)));
        found.emplace_back(std::strtol(ReadTrimmed(folder + "ifindex").c_str(), nullptr, 10), std::move(item));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NetworkInterface> interfaces;
    for (auto& [index, item] : found) interfaces.push_back(std::move(item));
    return interfaces;
}

unsigned ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

void MapLargeAllocationsAlone(std::size_t bytes) {
    (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<std::size_t>(bytes, INT_MAX)));
}

void AdviseHugePages(void* data, std::uint64_t bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace platform
