#include "remote/Socket.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/Dictionary.h"
#include "core/Error.h"
#include "platform/Socket.h"
#include "remote/SocketConnection.h"

namespace {

// A connection attempt to a host that does not answer gives up after this long, so that a stop request is
// honoured soon even while a connector is trying.
constexpr int kConnectTimeoutMs = 1000;

platform::UniqueFd NewSocket(platform::ESocketKind kind) {
    platform::UniqueFd fd;
    if (const platform::Status status = platform::CreateSocket(kind, fd); !status) {
        ThrowSocketError("$$$/Errors/FailedToCreateTCPIPSocket=Failed to create TCP/IP socket", CKvString(),
                         status.code);
    }
    return fd;
}

// The address of a host text, after the dotted form has been normalised.
std::uint32_t ResolveHost(CKvString host) {
    host.NormalizeIPv4();
    std::uint32_t address = 0;
    if (!platform::ResolveIPv4(host.Str(), address)) {
        throw CKvError(CKvDictionary::Instance().Translate("$$$/Errors/HostNotFound=Host not found") + ": " + host);
    }
    return address;
}

[[noreturn]] void ThrowUnableToConnect(const CKvString& host, int port, int error) {
    ThrowSocketError("$$$/Errors/UnableToConnectTo=Unable to connect to", host + ":" + CKvString::FromInt(port), error);
}

bool IsPort(int port) {
    return port >= 0 && port <= 65535;
}

}  // namespace

void ThrowSocketError(const char* literal, const CKvString& detail, int error) {
    CKvString message = CKvDictionary::Instance().Translate(literal);
    if (!detail.IsEmpty()) message += " " + detail;
    throw CKvError(message + ", errno=" + CKvString::FromInt(error));
}

void CKvSocket::Close() {
    End();
    m_fd.Reset();
}

void CKvSocket::CloseWithoutShutdown() {
    m_ended.store(true, std::memory_order_release);
    m_fd.Reset();
}

void CKvSocket::End() {
    if (m_fd.IsOpen() && !m_ended.exchange(true, std::memory_order_acq_rel)) platform::ShutdownBoth(m_fd.Get());
}

void CKvSocket::SetBlocking(bool blocking) {
    m_blocking = blocking;
    ApplyOptions();
}

void CKvSocket::SetNoDelay(bool noDelay) {
    m_noDelay = noDelay;
    ApplyOptions();
}

void CKvSocket::Attach(platform::UniqueFd handle) {
    m_fd = std::move(handle);
    m_ended.store(false, std::memory_order_release);
    ApplyOptions();
}

void CKvSocket::ApplyOptions() {
    if (!m_fd.IsOpen()) return;
    // Neither option is essential: a socket that refuses one still works, only slower or blocking.
    (void)platform::SetNonBlocking(m_fd.Get(), !m_blocking);
    (void)platform::SetNoDelay(m_fd.Get(), m_noDelay);
}

CKvTcpListener::CKvTcpListener(int port, bool loopbackOnly, int backlog) : CKvSocket(false, true), m_port(port) {
    if (!IsPort(port)) {
        ThrowSocketError(
            "$$$/Errors/FailedToBindLocalSocketWithPortNumber=Failed to bind local socket with port number",
            CKvString::FromInt(port), EINVAL);
    }
    Attach(NewSocket(platform::ESocketKind::Stream));
    (void)platform::SetReuseAddress(GetHandle(), true);
    const std::uint32_t address = loopbackOnly ? platform::kLoopbackAddress : platform::kAnyAddress;
    if (const auto status = platform::Bind(GetHandle(), {address, std::uint16_t(port)}); !status) {
        ThrowSocketError(
            "$$$/Errors/FailedToBindLocalSocketWithPortNumber=Failed to bind local socket with port number",
            CKvString::FromInt(port), status.code);
    }
    if (const auto status = platform::Listen(GetHandle(), backlog); !status) {
        ThrowSocketError(
            "$$$/Errors/FailedToEnterListeningModeInLocalSocketWithPortNumber=Failed to enter listening mode in "
            "local socket with port number",
            CKvString::FromInt(port), status.code);
    }
    platform::SocketAddress local;
    if (platform::LocalAddress(GetHandle(), local)) m_port = local.port;
}

std::unique_ptr<CKvSocketConnection> CKvTcpListener::Accept(bool noDelay, int waitMs) {
    if (!IsOpen()) return nullptr;
    const platform::EWaitResult ready = platform::WaitReadable(GetHandle(), waitMs);
    if (ready == platform::EWaitResult::TimedOut) return nullptr;
    if (ready == platform::EWaitResult::Failed) {
        End();
        return nullptr;
    }
    platform::UniqueFd stream;
    platform::SocketAddress peer;
    if (const platform::Status status = platform::Accept(GetHandle(), stream, peer); !status) {
        // A peer that gave up before it was taken, or a shortage of descriptors or memory, costs this one
        // connection; any other failure closes the listener, and its owner opens a new one.
        switch (status.code) {
            case ECONNABORTED:
            case EAGAIN:
            case EINTR:
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
            case EPROTO:
            case EPERM:
                break;
            default:
                End();
        }
        return nullptr;
    }
    return std::make_unique<CKvSocketConnection>(
        std::move(stream), CKvString(platform::FormatIPv4(peer.address).c_str()), peer.port, noDelay);
}

CKvUdpSocket::CKvUdpSocket(const CKvString& host, int port) : CKvSocket(true, true), m_host(host), m_port(port) {
    Attach(NewSocket(platform::ESocketKind::Datagram));
    if (host.IsEmpty()) return;
    if (!IsPort(port)) ThrowUnableToConnect(host, port, EINVAL);
    const std::uint32_t address = ResolveHost(host);
    const platform::Status status = platform::Connect(GetHandle(), {address, std::uint16_t(port)}, kConnectTimeoutMs);
    if (!status) {
        Close();
        ThrowUnableToConnect(host, port, status.code);
    }
}

CKvUdpSocket::CKvUdpSocket(int port) : CKvSocket(true, true), m_port(port) {
    if (!IsPort(port)) {
        ThrowSocketError("$$$/Errors/UnableToStartListeningOnPort=Unable to start listening on port",
                         CKvString::FromInt(port), EINVAL);
    }
    Attach(NewSocket(platform::ESocketKind::Datagram));
    if (const auto status = platform::Bind(GetHandle(), {platform::kAnyAddress, std::uint16_t(port)}); !status) {
        Close();
        ThrowSocketError("$$$/Errors/UnableToStartListeningOnPort=Unable to start listening on port",
                         CKvString::FromInt(port), status.code);
    }
    platform::SocketAddress local;
    if (platform::LocalAddress(GetHandle(), local)) m_port = local.port;
}

bool CKvUdpSocket::Send(const void* data, std::uint32_t length, const CKvString& targetHost) {
    if (length > kMaxDatagram || !IsOpen()) return false;
    if (!m_host.IsEmpty()) return platform::SendConnected(GetHandle(), data, length);
    return SendTo(data, length, targetHost);
}

bool CKvUdpSocket::Broadcast(const void* data, std::uint32_t length) {
    if (length > kMaxDatagram || !IsOpen()) return false;
    (void)platform::SetBroadcast(GetHandle(), true);
    const bool sent =
        platform::SendDatagram(GetHandle(), data, length, {platform::kBroadcastAddress, std::uint16_t(m_port)});
    (void)platform::SetBroadcast(GetHandle(), false);
    return sent;
}

bool CKvUdpSocket::SendTo(const void* data, std::uint32_t length, const CKvString& host) {
    if (host.IsEmpty() || !IsPort(m_port)) return false;
    CKvString normalised = host;
    normalised.NormalizeIPv4();
    std::uint32_t address = 0;
    if (!platform::ResolveIPv4(normalised.Str(), address)) return false;
    return platform::SendDatagram(GetHandle(), data, length, {address, std::uint16_t(m_port)});
}

bool CKvUdpSocket::Receive(void* buffer, std::uint32_t& length, CKvString* sender, int timeoutMs) {
    if (!IsOpen() || platform::WaitReadable(GetHandle(), timeoutMs) == platform::EWaitResult::TimedOut) return false;
    platform::SocketAddress from;
    const long received = platform::ReceiveDatagram(GetHandle(), buffer, length, from);
    if (received <= 0) {
        // An empty datagram or an error; a connected socket is told of a refusing host this way, and gives up.
        if (received < 0 && !m_host.IsEmpty()) End();
        return false;
    }
    length = std::uint32_t(received);
    if (sender) *sender = CKvString(platform::FormatIPv4(from.address).c_str());
    return true;
}

std::unique_ptr<CKvSocketConnection> ConnectTcp(const CKvString& host, int port, bool noDelay) {
    CKvString normalised = host;
    normalised.NormalizeIPv4();
    const std::uint32_t address = ResolveHost(normalised);
    if (!IsPort(port)) ThrowUnableToConnect(normalised, port, EINVAL);
    platform::UniqueFd fd = NewSocket(platform::ESocketKind::Stream);
    if (const auto status = platform::Connect(fd.Get(), {address, std::uint16_t(port)}, kConnectTimeoutMs); !status) {
        ThrowUnableToConnect(normalised, port, status.code);
    }
    return std::make_unique<CKvSocketConnection>(std::move(fd), normalised, port, noDelay);
}
