#include "platform/HidDevices.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

namespace platform {

namespace {

/// Reads "HID_ID=0003:000004D8:0000FDCF" (bus, vendor, product in hexadecimal) from a uevent file.
bool ReadHidId(const std::filesystem::path& uevent, std::uint32_t& vendor, std::uint32_t& product) {
    std::ifstream file(uevent);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("HID_ID=", 0) != 0) continue;
        const std::string id = line.substr(7);
        const std::size_t first = id.find(':');
        const std::size_t second = first == std::string::npos ? first : id.find(':', first + 1);
        if (second == std::string::npos) return false;
        const char* end = id.data() + id.size();
        const auto v = std::from_chars(id.data() + first + 1, id.data() + second, vendor, 16);
        const auto p = std::from_chars(id.data() + second + 1, end, product, 16);
        return v.ec == std::errc() && v.ptr == id.data() + second && p.ec == std::errc() && p.ptr == end;
    }
    return false;
}

}  // namespace

std::vector<std::string> FindHidrawDevices(std::uint16_t vendor, std::uint16_t product, const std::string& sysRoot) {
    std::vector<std::pair<unsigned, std::string>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysRoot + "/class/hidraw", error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 6 || name.rfind("hidraw", 0) != 0) continue;
        unsigned number = 0;
        const char* digits = name.data() + 6;
        const char* end = name.data() + name.size();
        if (const auto read = std::from_chars(digits, end, number); read.ec != std::errc() || read.ptr != end) continue;
        std::uint32_t v = 0;
        std::uint32_t p = 0;
        if (ReadHidId(entry.path() / "device" / "uevent", v, p) && v == vendor && p == product)
            found.emplace_back(number, "/dev/" + name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
}

}  // namespace platform
