#include "media/movie/MovieHostConnection.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/Process.h"

namespace {

struct SharedConnection {
    std::mutex mutex;
    std::string program;                              // by mutex; empty: beside the running program
    std::shared_ptr<CKvMovieHostConnection> current;  // by mutex
};

SharedConnection& TheConnection() {
    static SharedConnection shared;
    return shared;
}

}  // namespace

CKvMovieHostConnection::CKvMovieHostConnection(const std::string& program) {
    platform::IgnoreBrokenPipeSignal();  // a dead child shows as a failed write
    platform::SpawnOptions options;
    options.pipes = true;
    options.workingFolder = std::filesystem::path(program).parent_path().string();
    platform::ChildProcess child;
    if (!platform::SpawnProcess(program, {program}, options, child)) return;
    m_started = true;
    m_pid = child.pid;
    m_toChild = child.toChild.Release();
    m_fromChild = child.fromChild.Release();
}

CKvMovieHostConnection::~CKvMovieHostConnection() {
    if (IsAlive()) {
        (void)WriteAll(std::string("STOP", 5));
        close(m_toChild);
        m_toChild = -1;
        for (int waited = 0; waited < 2000 && IsAlive(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Kill();
    }
    // A child that was ended earlier still left its pipes open here.
    if (m_toChild >= 0) close(m_toChild);
    if (m_fromChild >= 0) close(m_fromChild);
}

void CKvMovieHostConnection::Kill() {
    const std::lock_guard lock(m_processMutex);
    const pid_t pid = m_pid.load();
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

bool CKvMovieHostConnection::IsAlive() {
    const std::lock_guard lock(m_processMutex);
    const pid_t pid = m_pid.load();
    if (pid <= 0) return false;
    if (waitpid(pid, nullptr, WNOHANG) == pid) m_pid = -1;  // reaped
    return m_pid > 0;
}

const char* CKvMovieHostConnection::DescribeSilence() const {
    return m_started ? "the movie host did not answer" : "the movie host could not be started";
}

bool CKvMovieHostConnection::WriteAll(const std::string& bytes) {
    const std::lock_guard lock(m_writeMutex);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(m_toChild, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool CKvMovieHostConnection::Command(const std::string& line, std::string* reply, std::chrono::milliseconds timeout) {
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    if (reply == nullptr) return IsAlive() && WriteAll(line + '\0');  // waits for no other command's answer
    const std::lock_guard lock(m_mutex);
    if (!IsAlive() || !WriteAll(line + '\0')) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const std::size_t end = m_received.find('\0'); end != std::string::npos) {
            *reply = m_received.substr(0, end);
            m_received.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Its answer may still come, and the next command would take it for its own.
            Kill();
            return false;
        }
        pollfd waiting{m_fromChild, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) {
            Kill();
            return false;
        }
        if (ready <= 0) continue;
        char chunk[512];
        const ssize_t got = read(m_fromChild, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // the child closed its output: it ended
        m_received.append(chunk, static_cast<std::size_t>(got));
    }
}

void CKvMovieHostConnection::SetProgramPath(const std::string& path) {
    SharedConnection& shared = TheConnection();
    const std::lock_guard lock(shared.mutex);
    shared.program = path;
}

std::string CKvMovieHostConnection::GetProgramPath() {
    {
        SharedConnection& shared = TheConnection();
        const std::lock_guard lock(shared.mutex);
        if (!shared.program.empty()) return shared.program;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "MovieHost").string();
}

std::shared_ptr<CKvMovieHostConnection> CKvMovieHostConnection::Get() {
    const std::string program = GetProgramPath();
    SharedConnection& shared = TheConnection();
    const std::lock_guard lock(shared.mutex);
    if (shared.current == nullptr || !shared.current->IsAlive())
        shared.current = std::make_shared<CKvMovieHostConnection>(program);
    return shared.current;
}

void CKvMovieHostConnection::Replace(const std::shared_ptr<CKvMovieHostConnection>& dead) {
    std::shared_ptr<CKvMovieHostConnection> old;  // stopped after the mutex
    SharedConnection& shared = TheConnection();
    const std::lock_guard lock(shared.mutex);
    if (shared.current == dead) old = std::move(shared.current);
    // A child that did not answer in time is not asked to stop: it is ended at once, and a command that waits
    // for its answer sees it end.
    if (old != nullptr) old->Kill();
}
