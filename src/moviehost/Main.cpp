// The movie host's entry: commands on standard input, replies on standard output, the log in the user folder.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "CommandLoop.h"

namespace {

std::string LogPath() {
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
        base = config;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = std::string(home) + "/.config";
    else
        return {};
    const std::filesystem::path folder = std::filesystem::path(base) / "Velmora/Tintara/log";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / "MovieHost.log").string();
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    CKvCommandLoop loop(LogPath());
    try {
        (void)loop.Run(STDIN_FILENO, STDOUT_FILENO);
    } catch (const std::exception&) {
        // Instances are released by the loop's destruction; the exit code is always 0.
    }
    return 0;
}
