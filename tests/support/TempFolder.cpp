#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/FileBytes.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "tintara-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("Cannot create a temporary folder in " + base.string());
    m_path = pattern + "/";

    if (const char* home = std::getenv("XDG_CONFIG_HOME")) {
        m_hadConfigHome = true;
        m_savedConfigHome = home;
    }
    const std::string configHome = m_path + ".config";
    m_userFolder = configHome + "/Velmora/Tintara/6.0/";
    fs::create_directories(m_userFolder);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
}

TempFolder::~TempFolder() {
    if (m_hadConfigHome) {
        ::setenv("XDG_CONFIG_HOME", m_savedConfigHome.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // A test may have taken the rights away to provoke a failure; give them back so that everything goes.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::none, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

void TempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    const fs::path path = m_path + name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write the test file " + path.string());
}

std::string TempFolder::ReadFile(const std::string& name) const {
    return ReadFileBytes(m_path + name);
}
