#include "RemoteTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "core/Crc32.h"

int StartLoopbackServer(CKvRemoteServer& server, std::int32_t capabilities, int discoveryBasePort) {
    server.Reconfigure(0, true, capabilities, "Tintara", discoveryBasePort);
    WaitFor([&] { return server.GetListeningPort() != 0; });
    return server.GetListeningPort();
}

std::string MakeFrame(const std::string& payload, std::optional<std::uint32_t> check) {
    const auto length = std::uint32_t(payload.size());
    const std::uint32_t value = check.value_or(CKvCrc32::Compute(payload.data(), payload.size()));
    std::string frame = "\xFF\xFE\xFD\x01";
    for (int i = 0; i < 4; ++i) frame += char(length >> (8 * i));
    for (int i = 0; i < 4; ++i) frame += char(value >> (8 * i));
    return frame + payload;
}

std::string MessageText(const char* name, const char* parameter) {
    const CKvCommandMessage message = parameter ? CKvCommandMessage(name, parameter) : CKvCommandMessage(name);
    return message.ToText().Str();
}

RawPeer::RawPeer(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawPeer::~RawPeer() {
    if (m_fd >= 0) ::close(m_fd);
}

void RawPeer::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += std::size_t(sent);
    }
}

RawPeer::ERead RawPeer::ReadMore(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ERead::TimedOut;
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, int(left.count())) <= 0) return ERead::TimedOut;
    char buffer[65536];
    const ssize_t received = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (received <= 0) return ERead::Closed;
    m_buffer.append(buffer, std::size_t(received));
    return ERead::Data;
}

std::optional<std::string> RawPeer::ReadFrame(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_buffer.size() >= 12) {
            std::uint32_t length = 0;
            std::memcpy(&length, m_buffer.data() + 4, 4);
            if (m_buffer.size() >= 12 + length) {
                std::string payload = m_buffer.substr(12, length);
                m_buffer.erase(0, 12 + length);
                return payload;
            }
        }
        if (ReadMore(deadline) != ERead::Data) return std::nullopt;
    }
}

std::unique_ptr<CKvCommandMessage> RawPeer::ReadMessage(const char* name, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const std::optional<std::string> payload = ReadFrame(int(left.count()) + 1);
        if (!payload) return nullptr;
        auto message = CKvCommandMessage::FromText(CKvString(payload->c_str()));
        if (message->GetName().EqualsNoCase(name)) return message;
    }
    return nullptr;
}

bool RawPeer::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ERead result;
    while ((result = ReadMore(deadline)) == ERead::Data) m_buffer.clear();
    return result == ERead::Closed;
}

void RawPeer::ShutdownSending() {
    ::shutdown(m_fd, SHUT_WR);
}

void RawPeer::Abort() {
    linger immediate{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
    ::close(m_fd);
    m_fd = -1;
}

std::vector<std::unique_ptr<CKvCommandMessage>> TakeCommands(CKvCommandQueue& queue, std::size_t count, int timeoutMs) {
    std::vector<std::unique_ptr<CKvCommandMessage>> taken;
    WaitFor(
        [&] {
            while (auto message = queue.TakeDue()) taken.push_back(std::move(message));
            return taken.size() >= count;
        },
        timeoutMs);
    return taken;
}
