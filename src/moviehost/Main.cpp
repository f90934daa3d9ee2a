// The movie host's entry: commands on standard input, replies on standard output, the log in the user folder.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CommandLoop.h"
#include "HostLog.h"
#include "SharedBlock.h"
#include "platform/Folders.h"

namespace {

std::string LogPath() {
    const std::string appData = platform::ApplicationDataFolder();
    if (appData.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(appData) / "Velmora/Tintara/log";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / "MovieHost.log").string();
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    CKvHostSharedBlock::RemoveOrphans();  // left by a movie host that was killed before us
    KvSetMovieHostLog(LogPath());
    CKvCommandLoop loop;
    try {
        (void)loop.Run(STDIN_FILENO, STDOUT_FILENO);
    } catch (...) {
        // Instances are released by the loop's destruction; the exit code is always 0.
        loop.Log("Exiting due to unhandled exception");
    }
    return 0;
}
