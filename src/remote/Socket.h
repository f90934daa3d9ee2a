#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "platform/Descriptor.h"

class CKvSocketConnection;

// The system's sockets: IPv4, TCP and UDP. Creating a socket, binding, listening and connecting throw CKvError
// with the translated message and ", errno=" and the error number; sending and receiving report false.

/// The base of every socket: the descriptor with its blocking and no-delay options, applied whenever a descriptor
/// is attached or an option changes.
class CKvSocket {
public:
    CKvSocket(const CKvSocket&) = delete;
    CKvSocket& operator=(const CKvSocket&) = delete;
    virtual ~CKvSocket() = default;

    /// Closes the descriptor. Only the owner calls it, when no other thread uses the socket any more.
    void Close();
    void SetBlocking(bool blocking);
    void SetNoDelay(bool noDelay);
    /// Takes the descriptor and applies both options to it.
    void Attach(platform::UniqueFd handle);
    /// Marks the socket closed for every thread and wakes those blocked on it; the descriptor itself stays
    /// allocated until `Close` or the destructor, so that no other thread can meet a recycled number.
    void End();

    /// False once closed, or once a stream has seen its end (see CKvSocketConnection::Receive).
    [[nodiscard]] bool IsOpen() const { return m_fd.IsOpen() && !m_ended.load(std::memory_order_acquire); }
    [[nodiscard]] int GetHandle() const { return m_fd.Get(); }

protected:
    CKvSocket(bool blocking, bool noDelay) : m_blocking(blocking), m_noDelay(noDelay) {}
    /// Closes the descriptor as it is, without ending the directions first.
    void CloseWithoutShutdown();

private:
    void ApplyOptions();

    platform::UniqueFd m_fd;
    std::atomic<bool> m_ended{false};
    bool m_blocking;
    bool m_noDelay;
};

/// A listening TCP socket, non-blocking, whose accepted streams are handed out as CKvSocketConnection.
class CKvTcpListener : public CKvSocket {
public:
    /// Listens on 127.0.0.1 or on every interface. Port 0 lets the system choose; `GetPort` tells which. A
    /// negative backlog asks for the system's maximum.
    CKvTcpListener(int port, bool loopbackOnly, int backlog);

    /// Waits at most `waitMs` for a pending connection; null when none came.
    [[nodiscard]] std::unique_ptr<CKvSocketConnection> Accept(bool noDelay, int waitMs = 1);
    /// The local port the listener is bound to.
    [[nodiscard]] int GetPort() const { return m_port; }

private:
    int m_port;
};

/// A UDP socket: either for sending to one host (connected when the host is given) or bound to a local port for
/// receiving and answering.
class CKvUdpSocket : public CKvSocket {
public:
    /// Datagrams at most this long are sent.
    static constexpr std::uint32_t kMaxDatagram = 500;

    /// A socket that sends to `port` of `host`; an empty host leaves it neither bound nor connected, and every
    /// `Send` then names its target.
    CKvUdpSocket(const CKvString& host, int port);
    /// A socket bound to `port` on every interface (0: a port the system chooses).
    explicit CKvUdpSocket(int port);

    /// Sends to the connected host, or else to `targetHost` on the socket's port. False for a datagram longer
    /// than kMaxDatagram, an unknown target, or a send that did not take every byte.
    [[nodiscard]] bool Send(const void* data, std::uint32_t length, const CKvString& targetHost);
    /// Sends to 255.255.255.255 on the socket's port.
    [[nodiscard]] bool Broadcast(const void* data, std::uint32_t length);
    /// Waits at most `timeoutMs` for one datagram. `length` is the room on entry and the bytes received on
    /// return; `sender`, when not null, gets the sender's dotted address.
    [[nodiscard]] bool Receive(void* buffer, std::uint32_t& length, CKvString* sender, int timeoutMs);

    [[nodiscard]] const CKvString& GetHost() const { return m_host; }
    /// The remote port of every send, or the bound local port.
    [[nodiscard]] int GetPort() const { return m_port; }

private:
    [[nodiscard]] bool SendTo(const void* data, std::uint32_t length, const CKvString& host);

    CKvString m_host;
    int m_port;
};

/// Connects a TCP stream to `port` of `host` (a name or a dotted address).
[[nodiscard]] std::unique_ptr<CKvSocketConnection> ConnectTcp(const CKvString& host, int port, bool noDelay);

/// The CKvError of a failed socket call: the translated literal, `detail` when not empty, ", errno=" and the
/// number.
[[noreturn]] void ThrowSocketError(const char* literal, const CKvString& detail, int error);
