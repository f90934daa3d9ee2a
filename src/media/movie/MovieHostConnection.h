#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "core/String.h"

/// One running movie host child: its command pipe, its reply pipe and its process. Command lines go to the
/// child's standard input; each open is answered by one line ended by NUL on its standard output. The child's
/// standard error is the parent's, never the reply pipe. Safe from any thread: one command and its reply at a
/// time, while a command without an answer and the look at the child's life never wait for another's answer (a
/// slow open holds up no frame or sound that another movie reads through its block).
class CKvMovieHostConnection {
public:
    /// Starts the child; `IsAlive` says whether that worked.
    explicit CKvMovieHostConnection(const std::string& program);
    CKvMovieHostConnection(const CKvMovieHostConnection&) = delete;
    CKvMovieHostConnection& operator=(const CKvMovieHostConnection&) = delete;
    /// Sends "STOP", closes the pipes and reaps the child (killed when it does not end within two seconds).
    ~CKvMovieHostConnection();

    /// True while the child runs.
    [[nodiscard]] bool IsAlive();
    /// Why a command got no answer, for messages: "the movie host did not answer", or "the movie host could not
    /// be started" when the program could not be started at all (missing, say).
    [[nodiscard]] const char* DescribeSilence() const;
    [[nodiscard]] pid_t GetProcessId() const { return m_pid.load(); }

    /// Sends one command line, ended by NUL, and, when `reply` is given, waits for its answer. A line that holds a
    /// line end or NUL is refused: it would end the command early. Paths travel in double quotes, so the caller
    /// refuses paths that hold one. False when refused, when the child died or when no answer came within
    /// `timeout`; such a child is ended, so that its late answer is never taken for a later command's.
    [[nodiscard]] bool Command(const std::string& line, std::string* reply,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60));

    /// The process-wide connection, started on first use; a dead one is replaced.
    [[nodiscard]] static std::shared_ptr<CKvMovieHostConnection> Get();
    /// Replaces the process-wide connection when it is still `dead` (after the child died or hung).
    static void Replace(const std::shared_ptr<CKvMovieHostConnection>& dead);
    /// The movie host program; by default "MovieHost" beside the running program.
    static void SetProgramPath(const std::string& path);
    [[nodiscard]] static std::string GetProgramPath();

private:
    [[nodiscard]] bool WriteAll(const std::string& bytes);
    void Kill();

    // Taken in this order, each for as short as it can be.
    std::mutex m_mutex;         // one command that waits for its answer at a time; m_received
    std::mutex m_writeMutex;    // the command pipe
    std::mutex m_processMutex;  // the child's reaping and its end
    std::atomic<pid_t> m_pid{-1};
    bool m_started = false;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_received;  // reply bytes after the last NUL
};
