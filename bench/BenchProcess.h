#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

/// The machine's load over the last minute, to show beside a timing.
[[nodiscard]] inline double KvLoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

/// One whole process that a benchmark timed: ours or its peer (ffmpeg), run as a user would run it.
struct SKvTimedRun {
    double seconds = 0;
    long peakKiB = 0;  // its peak resident memory
    int status = -1;   // its exit status; -1 when it did not start or was killed
    double userSeconds = 0;
    double systemSeconds = 0;
};

/// Runs `words` (the program, found on the path, then its arguments) with its standard output and error thrown
/// away, and waits for it.
[[nodiscard]] inline SKvTimedRun KvRunTimed(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    SKvTimedRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The cost of a filter: the best of three runs through it less the best of three runs without it, so that a
/// stray stall of the machine does not count. Negative when either run fails.
template <typename With, typename Without>
[[nodiscard]] double KvBestDifference(With&& withFilter, Without&& withoutFilter) {
    double with = 1e9, without = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double a = withFilter(), b = withoutFilter();
        if (a < 0 || b < 0) return -1;
        with = a < with ? a : with;
        without = b < without ? b : without;
    }
    return with - without > 0 ? with - without : 0.0;
}

/// Writes interleaved float pixels of `channels` elements (red first) as one raw frame in ffmpeg's planar float
/// layout (gbrpf32le: planes G, B, R); aborts when it cannot.
inline void KvWritePlanarFloatFrame(const std::string& path, const std::vector<float>& pixels, std::size_t channels) {
    const std::size_t count = pixels.size() / channels;
    std::vector<float> planes(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        planes[i] = pixels[channels * i + 1];
        planes[count + i] = pixels[channels * i + 2];
        planes[2 * count + i] = pixels[channels * i];
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(planes.data()), std::streamsize(planes.size() * sizeof(float)));
    if (!file) std::abort();
}

/// The processor time, user and system, that process `pid` (all its threads) used so far in seconds; -1 when it
/// cannot be read.
[[nodiscard]] inline double KvProcessCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

/// The share of one core that process `pid` uses over `span`, while the caller waits; -1 when it cannot be read.
[[nodiscard]] inline double KvProcessCoreShare(pid_t pid, std::chrono::seconds span) {
    const double before = KvProcessCpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(span);
    const double after = KvProcessCpuSeconds(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return before < 0 || after < 0 ? -1 : (after - before) / seconds;
}
