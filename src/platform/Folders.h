#pragma once

#include <string>

namespace platform {

// Folders of the user and the program. Folder results end with '/'; an unknown one is empty.

/// $HOME, else the home folder of the password database.
[[nodiscard]] std::string HomeFolder();
/// The XDG desktop folder (XDG_DESKTOP_DIR, else the user-dirs file) when it exists, else the home folder.
[[nodiscard]] std::string DesktopFolder();
/// The application-data folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config/.
[[nodiscard]] std::string ApplicationDataFolder();
/// Velmora/Tintara/6.0/ in the application-data folder. Not created here.
[[nodiscard]] std::string UserFolder();
/// The running program's file (/proc/self/exe), symbolic links resolved; empty when unknown.
[[nodiscard]] std::string ExecutablePath();
/// The process's current folder, without a trailing '/'; empty when it is gone.
[[nodiscard]] std::string CurrentFolder();
/// The value of an environment variable, empty when it is not set.
[[nodiscard]] std::string EnvironmentValue(const std::string& name);

}  // namespace platform
