#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/FileIo.h"

namespace platform {

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool IsFolder(const std::string& path) {
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

// XDG_DESKTOP_DIR="$HOME/Desktop" in user-dirs.dirs: a quoted value, absolute or starting with $HOME.
std::string DesktopFromUserDirs(const std::string& home) {
    std::string text;
    if (!ReadWholeFile(ApplicationDataFolder() + "user-dirs.dirs", text)) return {};
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        static const std::string key = "XDG_DESKTOP_DIR=\"";
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::size_t close = line.find('"', key.size());
        if (close == std::string::npos) return {};
        std::string value = line.substr(key.size(), close - key.size());
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5 + (value.size() > 5 && value[5] == '/'));
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

}  // namespace

std::string EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

std::string HomeFolder() {
    std::string home = EnvironmentValue("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            home = found->pw_dir;
    }
    return WithSlash(home);
}

std::string DesktopFolder() {
    const std::string home = HomeFolder();
    std::string desktop = EnvironmentValue("XDG_DESKTOP_DIR");
    if (desktop.empty() || desktop[0] != '/') desktop = DesktopFromUserDirs(home);
    if (!desktop.empty() && IsFolder(desktop)) return WithSlash(desktop);
    return home;
}

std::string ApplicationDataFolder() {
    const std::string configHome = EnvironmentValue("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (!configHome.empty() && configHome[0] == '/') return WithSlash(configHome);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + ".config/";
}

std::string UserFolder() {
    const std::string appData = ApplicationDataFolder();
    return appData.empty() ? std::string() : appData + "Velmora/Tintara/6.0/";
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentFolder() {
    char* folder = ::getcwd(nullptr, 0);  // glibc allocates as much as the path needs
    if (folder == nullptr) return {};
    std::string result = folder;
    std::free(folder);
    return result;
}

}  // namespace platform
