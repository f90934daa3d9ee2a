#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/CommandMessage.h"
#include "core/CommandQueue.h"
#include "remote/RemoteServer.h"

// Helpers of the remote tests: a server on a port of its own, a peer that speaks raw bytes, frames built by
// hand, and the commands that reach a queue.

/// Reconfigures the server on a port the system chooses and waits until it listens; returns the port.
int StartLoopbackServer(CKvRemoteServer& server, std::int32_t capabilities = 0, int discoveryBasePort = 0);

/// A frame with the given payload; `check` overrides the check value.
std::string MakeFrame(const std::string& payload, std::optional<std::uint32_t> check = std::nullopt);
/// The text form of a message without parameter or with a parameter text.
std::string MessageText(const char* name, const char* parameter = nullptr);

/// A TCP peer on 127.0.0.1 that sends and reads raw bytes.
class RawPeer {
public:
    explicit RawPeer(int port);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    [[nodiscard]] bool IsConnected() const { return m_fd >= 0; }
    void Send(const std::string& bytes);
    /// The payload of the next frame, waiting at most `timeoutMs`; skips nothing, so garbage fails.
    [[nodiscard]] std::optional<std::string> ReadFrame(int timeoutMs = 2000);
    /// The next frame whose message has this name.
    [[nodiscard]] std::unique_ptr<CKvCommandMessage> ReadMessage(const char* name, int timeoutMs = 2000);
    /// Waits until the server closes the stream; true when it did.
    [[nodiscard]] bool WaitClosed(int timeoutMs);
    /// Ends the sending side; the server reads everything sent before it.
    void ShutdownSending();
    /// Closes at once, with a reset when unread bytes remain.
    void Abort();

private:
    enum class ERead { Data, Closed, TimedOut };
    /// Reads more bytes into m_buffer.
    ERead ReadMore(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::string m_buffer;
};

/// Takes commands off the queue until `count` came or `timeoutMs` passed.
std::vector<std::unique_ptr<CKvCommandMessage>> TakeCommands(CKvCommandQueue& queue, std::size_t count,
                                                             int timeoutMs = 5000);

/// Waits at most `timeoutMs` for a condition that another thread makes true.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
