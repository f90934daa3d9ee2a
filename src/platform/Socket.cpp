#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {
namespace {

sockaddr_in ToSockaddr(SocketAddress address) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address.address);
    result.sin_port = htons(address.port);
    return result;
}

SocketAddress FromSockaddr(const sockaddr_in& address) {
    return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

Status SetIntOption(int fd, int level, int name, int value, const char* action) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return Status::Failure(errno, action, "socket");
    return Status::Success();
}

}  // namespace

Status CreateSocket(ESocketKind kind, UniqueFd& socket) {
    const int type = kind == ESocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = kind == ESocketKind::Stream ? IPPROTO_TCP : IPPROTO_UDP;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Status::Failure(errno, "create", "socket");
    socket.Reset(fd);
    return Status::Success();
}

Status SetNonBlocking(int fd, bool nonBlocking) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Status::Failure(errno, "read the flags of", "socket");
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0)
        return Status::Failure(errno, "set the flags of", "socket");
    return Status::Success();
}

Status SetNoDelay(int fd, bool noDelay) {
    return SetIntOption(fd, IPPROTO_TCP, TCP_NODELAY, noDelay ? 1 : 0, "set TCP_NODELAY on");
}

Status SetBroadcast(int fd, bool broadcast) {
    return SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, broadcast ? 1 : 0, "set SO_BROADCAST on");
}

Status SetReuseAddress(int fd, bool reuse) {
    return SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, reuse ? 1 : 0, "set SO_REUSEADDR on");
}

Status Bind(int fd, SocketAddress local) {
    const sockaddr_in address = ToSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Status::Failure(errno, "bind", FormatIPv4(local.address) + ":" + std::to_string(local.port));
    }
    return Status::Success();
}

Status Listen(int fd, int backlog) {
    // The kernel limits the backlog to somaxconn by itself.
    if (::listen(fd, backlog < 0 ? INT_MAX : backlog) != 0) return Status::Failure(errno, "listen on", "socket");
    return Status::Success();
}

Status LocalAddress(int fd, SocketAddress& local) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Status::Failure(errno, "read the address of", "socket");
    }
    local = FromSockaddr(address);
    return Status::Success();
}

EWaitResult WaitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return EWaitResult::Failed;
    return result == 0 ? EWaitResult::TimedOut : EWaitResult::Ready;
}

Status Accept(int listener, UniqueFd& stream, SocketAddress& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int fd;
    do {
        fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::Failure(errno, "accept on", "socket");
    stream.Reset(fd);
    peer = address.sin_family == AF_INET ? FromSockaddr(address) : SocketAddress{};
    return SetNonBlocking(fd, false);
}

Status Connect(int fd, SocketAddress remote, int timeoutMs) {
    const std::string target = FormatIPv4(remote.address) + ":" + std::to_string(remote.port);
    if (Status status = SetNonBlocking(fd, true); !status) return status;
    const sockaddr_in address = ToSockaddr(remote);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) return Status::Failure(errno, "connect to", target);
        pollfd entry{fd, POLLOUT, 0};
        int result;
        do {
            result = ::poll(&entry, 1, timeoutMs);
        } while (result < 0 && errno == EINTR);
        if (result == 0) return Status::Failure(ETIMEDOUT, "connect to", target);
        if (result < 0) return Status::Failure(errno, "connect to", target);
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return Status::Failure(error, "connect to", target);
    }
    return SetNonBlocking(fd, false);
}

bool ResolveIPv4(const std::string& host, std::uint32_t& address) {
    in_addr numeric{};
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        address = ntohl(numeric.s_addr);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

std::string FormatIPv4(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool SendAll(int fd, const void* data, std::size_t count, const std::atomic<bool>* stop) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        if (stop && stop->load(std::memory_order_acquire)) return false;
        const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            pollfd entry{fd, POLLOUT, 0};
            if (::poll(&entry, 1, 10) < 0 && errno != EINTR) return false;
            continue;
        }
        bytes += sent;
        count -= std::size_t(sent);
    }
    return true;
}

long ReceiveSome(int fd, void* buffer, std::size_t capacity) {
    ssize_t received;
    do {
        received = ::recv(fd, buffer, capacity, 0);
    } while (received < 0 && errno == EINTR);
    return long(received);
}

Status ShutdownSending(int fd) {
    if (::shutdown(fd, SHUT_WR) != 0) return Status::Failure(errno, "shut down", "socket");
    return Status::Success();
}

void ShutdownBoth(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

void ResetOnClose(int fd) {
    const linger immediate{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
}

bool SendDatagram(int fd, const void* data, std::size_t count, SocketAddress target) {
    const sockaddr_in address = ToSockaddr(target);
    ssize_t sent;
    do {
        sent = ::sendto(fd, data, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 && std::size_t(sent) == count;
}

bool SendConnected(int fd, const void* data, std::size_t count) {
    ssize_t sent;
    do {
        sent = ::send(fd, data, count, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent >= 0 && std::size_t(sent) == count;
}

long ReceiveDatagram(int fd, void* buffer, std::size_t capacity, SocketAddress& sender) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ssize_t received;
    do {
        received = ::recvfrom(fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&address), &length);
    } while (received < 0 && errno == EINTR);
    if (received >= 0) sender = address.sin_family == AF_INET ? FromSockaddr(address) : SocketAddress{};
    return long(received);
}

}  // namespace platform
