// A stand-in for the movie host, for the tests of the main program's side: it speaks the same command protocol and
// hands frames over through the movie host's own shared blocks, but its "movies" are text files that say what to
// serve, one "key value" a line:
//
//     width 4          the picture size (8-bit RGBA)
//     height 2
//     frames 6         how many frames the movie has
//     dies-on 3        asked for this frame, the process ends at once, as a decoder that crashes would
//     error Broken.    the open fails with this text (may be empty: a bare "ERROR" answer)
//     open-takes 500   the open answers after this many milliseconds
//     open-waits-for /tmp/x/go   then writes "open-waits" and answers once this file exists; 20 s without it fail
//     samples 20000    the sound's length in sample frames (no sound without it), at 48 kHz
//     channels 2
//     big-endian 1     its samples are sent big-endian
//     sound-dies-on 50000  asked for the samples from this one, the process ends at once
//     sound-claims 9000    each answer says it delivered this many samples, whatever it wrote
//
// Only the first 4 KB are read: the rest may pad the file to a size.
// Every byte of frame n is n; sample i of channel c is the float i + c / 4. It writes what it did, with its
// process id, to the movie's path + ".log": "block" and the name of each block it made, "request", the frame and
// the 36 request bytes after the index in hex, and "sound-request" and the first sample asked for.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "moviehost/SharedBlock.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::size_t kHeaderBytes = 96;
constexpr std::uint32_t kBlockFrames = 8192;
constexpr std::size_t kPlaneBytes = kBlockFrames * 4;

std::mutex g_logMutex;

void Log(const std::string& moviePath, const std::string& line) {
    const std::lock_guard lock(g_logMutex);
    std::ofstream(moviePath + ".log", std::ios::app) << getpid() << ' ' << line << '\n';
}

/// A block's name and its file's number: another process may make a block of the same name once this one is gone,
/// and the file system numbers its files afresh.
std::string BlockAndFile(const std::string& name) {
    struct stat made {};
    if (::stat(("/dev/shm/" + name).c_str(), &made) != 0) return name + " 0";
    return name + " " + std::to_string(made.st_ino);
}

std::atomic_ref<std::uint32_t> Index(std::uint8_t* block, std::size_t offset) {
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block + offset));
}

void PutU32(std::uint8_t* block, std::size_t offset, std::uint32_t value) {
    std::memcpy(block + offset, &value, sizeof value);
}

struct Description {
    std::uint32_t width = 4, height = 2, frames = 1;
    std::int64_t diesOn = -1;
    int openMs = 0;
    std::uint32_t samples = 0, channels = 1;
    bool bigEndian = false;
    std::int64_t soundDiesOn = -1;
    std::uint32_t soundClaims = 0;
    bool fails = false;
    std::string error;
    std::string gate;  // a file whose making lets the open answer
};

bool Describe(const std::string& path, Description& movie) {
    std::ifstream file(path);
    if (!file) return false;
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(file.gcount()));
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "width") fields >> movie.width;
        if (key == "height") fields >> movie.height;
        if (key == "frames") fields >> movie.frames;
        if (key == "dies-on") fields >> movie.diesOn;
        if (key == "open-takes") fields >> movie.openMs;
        if (key == "open-waits-for") std::getline(fields >> std::ws, movie.gate);
        if (key == "samples") fields >> movie.samples;
        if (key == "channels") fields >> movie.channels;
        if (key == "big-endian") fields >> movie.bigEndian;
        if (key == "sound-dies-on") fields >> movie.soundDiesOn;
        if (key == "sound-claims") fields >> movie.soundClaims;
        if (key == "error") {
            movie.fails = true;
            std::getline(fields >> std::ws, movie.error);
        }
    }
    return true;
}

class Instance {
public:
    Instance(std::string path, const Description& movie, bool sound)
        : m_path(std::move(path)), m_movie(movie), m_sound(sound) {}
    ~Instance() {
        m_worker.request_stop();
        if (m_worker.joinable()) m_worker.join();
    }

    bool Open() { return m_sound ? OpenSound() : OpenPictures(); }

    /// The answer to the open, after the id.
    [[nodiscard]] std::string Answer() const {
        const std::string block = m_block.GetName() + " " + std::to_string(m_block.GetSize());
        if (m_sound)
            return block + " 48000 0 " + std::to_string(m_movie.channels) + " " + std::to_string(m_movie.samples);
        return block + " " + std::to_string(m_movie.frames) + " 24 0 -1 -1 0";
    }

private:
    bool OpenPictures() {
        const std::size_t lineBytes = std::size_t{m_movie.width} * 4;
        if (!m_block.Create(kHeaderBytes + lineBytes * m_movie.height)) return false;
        std::uint8_t* block = m_block.GetData();
        PutU32(block, 0, kNone);
        PutU32(block, 4, kNone);
        PutU32(block, 44, m_movie.width);
        PutU32(block, 48, m_movie.height);
        PutU32(block, 52, 1024);  // RGBA
        PutU32(block, 56, 0);     // 8 bits
        PutU32(block, 60, 1);     // RGB order
        block[64] = 0;            // little endian
        block[65] = 1;            // top row first
        PutU32(block, 76, static_cast<std::uint32_t>(lineBytes));
        PutU32(block, 84, 1);
        Log(m_path, "block " + BlockAndFile(m_block.GetName()));
        m_worker = std::jthread([this](const std::stop_token& stop) { ServePictures(stop); });
        return true;
    }

    bool OpenSound() {
        if (!m_block.Create(32 + std::size_t{m_movie.channels} * kPlaneBytes)) return false;
        std::uint8_t* block = m_block.GetData();
        PutU32(block, 0, kNone);
        PutU32(block, 4, kNone);
        PutU32(block, 8, 48000);
        PutU32(block, 12, m_movie.channels);
        PutU32(block, 20, kBlockFrames);
        block[28] = m_movie.bigEndian ? 1 : 0;
        Log(m_path, "block " + BlockAndFile(m_block.GetName()));
        m_worker = std::jthread([this](const std::stop_token& stop) { ServeSound(stop); });
        return true;
    }

    void ServeSound(const std::stop_token& stop) {
        std::uint8_t* block = m_block.GetData();
        while (!stop.stop_requested()) {
            const std::uint32_t first = Index(block, 0).load(std::memory_order_acquire);
            if (first == Index(block, 4).load(std::memory_order_relaxed) || first >= m_movie.samples) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            Log(m_path, "sound-request " + std::to_string(first));
            if (first == m_movie.soundDiesOn) raise(SIGKILL);
            const std::uint32_t count = std::min(kBlockFrames, m_movie.samples - first);
            for (std::uint32_t c = 0; c < m_movie.channels; ++c) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    const float value = static_cast<float>(first + i) + static_cast<float>(c) / 4;
                    std::uint32_t bits;
                    std::memcpy(&bits, &value, sizeof bits);
                    if (m_movie.bigEndian) bits = __builtin_bswap32(bits);
                    std::memcpy(block + 32 + c * kPlaneBytes + i * 4, &bits, sizeof bits);
                }
            }
            PutU32(block, 24, m_movie.soundClaims != 0 ? m_movie.soundClaims : count);
            block[29] = 0;
            Index(block, 4).store(first, std::memory_order_release);
        }
    }

    void ServePictures(const std::stop_token& stop) {
        std::uint8_t* block = m_block.GetData();
        while (!stop.stop_requested()) {
            const std::uint32_t index = Index(block, 0).load(std::memory_order_acquire);
            if (index == Index(block, 4).load(std::memory_order_relaxed) || index >= m_movie.frames) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::string request = "request " + std::to_string(index) + " ";
            for (std::size_t at = 8; at < 44; ++at) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", block[at]);
                request += hex;
            }
            Log(m_path, request);
            if (index == m_movie.diesOn) raise(SIGKILL);  // no core, no clean-up: a crash
            block[87] = 0;
            std::memset(block + kHeaderBytes, static_cast<int>(index & 0xFF),
                        std::size_t{m_movie.width} * 4 * m_movie.height);
            Index(block, 4).store(index, std::memory_order_release);
        }
    }

    const std::string m_path;
    const Description m_movie;
    const bool m_sound;
    CKvHostSharedBlock m_block;
    std::jthread m_worker;
};

/// Says that the open waits, then waits until the gate file exists. Bounded: a client that waits on this open
/// when it should not sees it fail, and its test fails instead of hanging.
bool AwaitGate(const std::string& moviePath, const std::string& gate) {
    Log(moviePath, "open-waits");
    struct stat made {};
    for (int i = 0; i < 20000; ++i) {
        if (::stat(gate.c_str(), &made) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Reply(const std::string& text) {
    const std::string line = text + '\0';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t wrote = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

std::string Trim(const std::string& text, const char* characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    std::map<std::string, std::unique_ptr<Instance>> instances;  // by the id as sent
    std::string pending;
    char chunk[4096];
    while (true) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find_first_of(std::string("\0\r\n", 3))) != std::string::npos) {
            const std::string line = Trim(pending.substr(0, end), "\n\t \r");
            pending.erase(0, end + 1);
            if (line == "STOP") return 0;
            std::istringstream words(line);
            std::string a, b, c, id;
            words >> a;
            if (a == "CLOSE") {
                words >> id;
                instances.erase(id);
                continue;
            }
            words >> b >> c >> id;
            if (a != "OPEN" || c != "DECODER") continue;
            std::string path;
            std::getline(words >> std::ws, path);
            path = Trim(path, " \"");
            Description movie;
            const bool sound = b == "AUDIO";
            if (!Describe(path, movie) || (sound && movie.samples == 0)) {
                Reply(id + " ERROR");
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(movie.openMs));
            if (!movie.gate.empty() && !AwaitGate(path, movie.gate)) {
                Reply(id + " ERROR");
                continue;
            }
            if (movie.fails) {
                Reply(id + " ERROR" + (movie.error.empty() ? "" : " " + movie.error));
                continue;
            }
            auto instance = std::make_unique<Instance>(path, movie, sound);
            if (!instance->Open()) {
                Reply(id + " ERROR");
                continue;
            }
            Reply(id + " " + instance->Answer());
            instances[id] = std::move(instance);
        }
    }
}
