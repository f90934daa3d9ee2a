#include "HostLog.h"

#include <ctime>
#include <fstream>
#include <mutex>

namespace {

constexpr std::streamoff kLogLimitBytes = 1024 * 1024;  // past it the log starts again

struct SHostLog {
    std::mutex mutex;
    std::string path;  // by mutex
};

SHostLog& Log() {
    static SHostLog log;
    return log;
}

}  // namespace

void KvSetMovieHostLog(std::string path) {
    SHostLog& log = Log();
    const std::lock_guard lock(log.mutex);
    log.path = std::move(path);
}

void KvMovieHostLog(const std::string& text) {
    SHostLog& log = Log();
    const std::lock_guard lock(log.mutex);
    if (log.path.empty()) return;
    std::ofstream file(log.path, std::ios::app);
    if (file.tellp() > kLogLimitBytes) file = std::ofstream(log.path, std::ios::trunc);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime_r(&now, &local));
    file << stamp << " MovieHost " << text << '\n';
}
