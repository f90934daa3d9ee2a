#pragma once

// For the benchmarks that run the real program on a display of their own: the sample maker's footage in a
// temporary folder, which goes again with the object.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/TintaraFixture.h"

/// `frames` frames of the sample maker (`maker`) in a fresh folder under /tmp named after `name`, of `size`
/// ("WxH", empty for the maker's 1920 x 1080); Empty() when they could not be made, which it says on the standard
/// error.
class CKvSampleFootage {
public:
    CKvSampleFootage(const char* maker, const std::string& name, int frames, const std::string& size = "") {
        std::string pattern = "/tmp/tintara-" + name + "-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        m_folder = pattern;
        std::vector<std::string> arguments{m_folder, "--frames", std::to_string(frames)};
        if (!size.empty()) arguments.insert(arguments.end(), {"--size", size});
        tintara_test::Child sample(maker, arguments, {}, m_folder + "/make_sample.txt");
        if (tintara_test::ExitedWith(sample.Wait(std::chrono::seconds(600)), 0)) return;
        std::fprintf(stderr, "the sample footage could not be made: %s\n",
                     tintara_test::ReadAll(m_folder + "/make_sample.txt").c_str());
        std::filesystem::remove_all(m_folder);
        m_folder.clear();
    }
    ~CKvSampleFootage() {
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }
    CKvSampleFootage(const CKvSampleFootage&) = delete;
    CKvSampleFootage& operator=(const CKvSampleFootage&) = delete;

    [[nodiscard]] bool Empty() const { return m_folder.empty(); }
    [[nodiscard]] const std::string& Folder() const { return m_folder; }
    /// The first frame, which opens the whole sequence.
    [[nodiscard]] std::string Sequence() const { return m_folder + "/sample.1001.dpx"; }

private:
    std::string m_folder;
};

/// The fixture of the system tests as a plain object: a display, a user folder with `settings` among the user's
/// settings, a home, a working folder and a port of its own.
struct CKvBenchRun : tintara_test::TintaraFixture {
    explicit CKvBenchRun(const std::string& settings = "") {
        port = tintara_test::FreePort();
        WriteSettings(settings);
        std::filesystem::create_directories(HomeFolder());
        std::filesystem::create_directories(WorkingFolder());
    }
    void TestBody() override {}
    bool Command(const std::vector<std::string>& words) const {
        std::vector<std::string> all{"-command"};
        all.insert(all.end(), words.begin(), words.end());
        return Launcher(all) == 0;
    }
};

/// One run of playing as the program logs it when it pauses.
struct PlayedRun {
    double seconds = 0, fps = 0;
    long long shown = 0, skipped = 0;
    /// The frames that the time played holds at the rate asked: a frame too late starts the clock again rather
    /// than counting as skipped, so every frame missing from these was dropped.
    [[nodiscard]] double Due() const { return static_cast<double>(static_cast<long long>(seconds * fps)); }
};

/// The program's lines "Played S s at R fps: N frames shown, M skipped", oldest first.
inline std::vector<PlayedRun> PlayedRuns(const std::string& log) {
    std::vector<PlayedRun> runs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("Played ");
        PlayedRun run;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "Played %lf s at %lf fps: %lld frames shown, %lld skipped", &run.seconds,
                        &run.fps, &run.shown, &run.skipped) == 4)
            runs.push_back(run);
    }
    return runs;
}

/// Plays for `time`, calling `during` with the step's number at the start and every `step` after it, and returns
/// the run that the program logged when it paused; empty seconds when none came.
template <typename During>
PlayedRun PlayWhile(const tintara_test::TintaraFixture& run, std::chrono::seconds time, std::chrono::microseconds step,
                    During&& during) {
    using namespace std::chrono_literals;
    const std::size_t before = PlayedRuns(run.Log()).size();
    if (run.LauncherCommand("Playback.Forward") != 0) return {};
    const auto start = std::chrono::steady_clock::now(), end = start + time;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        during(i);
        std::this_thread::sleep_until(std::min(end, start + (i + 1) * step));
    }
    if (run.LauncherCommand("Playback.Pause") != 0) return {};
    std::vector<PlayedRun> runs;
    (void)tintara_test::WaitFor([&] { return (runs = PlayedRuns(run.Log())).size() > before; }, 10s);
    return runs.size() > before ? runs.back() : PlayedRun{};
}

/// Plays for `time` untouched.
inline PlayedRun Play(const tintara_test::TintaraFixture& run, std::chrono::seconds time) {
    return PlayWhile(run, time, std::chrono::milliseconds(500), [](int) {});
}
