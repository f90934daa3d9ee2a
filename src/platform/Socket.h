#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Descriptor.h"
#include "platform/Status.h"

// IPv4 sockets over POSIX: TCP streams and listeners, UDP datagrams. Every descriptor is close-on-exec, and a
// write to a closed peer fails with EPIPE instead of raising SIGPIPE. Addresses and ports are in host byte order.

namespace platform {

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001u;  // 127.0.0.1
inline constexpr std::uint32_t kAnyAddress = 0;
inline constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFFu;

struct SocketAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

enum class ESocketKind { Stream, Datagram };

/// A new TCP or UDP socket of the IPv4 family.
Status CreateSocket(ESocketKind kind, UniqueFd& socket);

Status SetNonBlocking(int fd, bool nonBlocking);
Status SetNoDelay(int fd, bool noDelay);
Status SetBroadcast(int fd, bool broadcast);
/// Lets a listener bind its port again while connections of an earlier run linger in TIME_WAIT.
Status SetReuseAddress(int fd, bool reuse);

Status Bind(int fd, SocketAddress local);
/// `backlog` is limited to what the system allows; a negative value asks for the maximum.
Status Listen(int fd, int backlog);
/// The local address a socket is bound to (the port the system chose for port 0).
Status LocalAddress(int fd, SocketAddress& local);

enum class EWaitResult { Ready, TimedOut, Failed };
/// Waits until `fd` has something to read (or is closed or in error); 0 ms only looks.
[[nodiscard]] EWaitResult WaitReadable(int fd, int timeoutMs);

/// Takes the next pending connection of a listener; its descriptor is blocking and close-on-exec.
Status Accept(int listener, UniqueFd& stream, SocketAddress& peer);
/// Connects a socket, giving up after `timeoutMs`; the socket is blocking again afterwards.
Status Connect(int fd, SocketAddress remote, int timeoutMs);

/// The first IPv4 address of a host name or a dotted address; false when it has none.
[[nodiscard]] bool ResolveIPv4(const std::string& host, std::uint32_t& address);
/// "127.0.0.1".
[[nodiscard]] std::string FormatIPv4(std::uint32_t address);

/// Writes all bytes, looping over short writes and waiting while the peer's window is full; false (errno set) when
/// the stream fails first, or when `stop` (may be null) turns true meanwhile. It is looked at every 10 ms.
[[nodiscard]] bool SendAll(int fd, const void* data, std::size_t count, const std::atomic<bool>* stop = nullptr);
/// Reads what is there, up to `capacity` bytes: more than 0, 0 at the end of the stream, -1 on an error.
[[nodiscard]] long ReceiveSome(int fd, void* buffer, std::size_t capacity);
/// Ends the sending direction: the peer reads the end of the stream after the bytes already written.
Status ShutdownSending(int fd);
/// Ends both directions at once; a thread blocked on the socket returns.
void ShutdownBoth(int fd);
/// Makes the coming close reset the stream instead of ending it in order, so that the peer cannot take the end for
/// an answer to its own.
void ResetOnClose(int fd);

/// One datagram; false when it was not sent whole.
[[nodiscard]] bool SendDatagram(int fd, const void* data, std::size_t count, SocketAddress target);
/// Sends on a connected datagram socket.
[[nodiscard]] bool SendConnected(int fd, const void* data, std::size_t count);
/// One datagram: its length (0 or more) with its sender, or -1 on an error.
[[nodiscard]] long ReceiveDatagram(int fd, void* buffer, std::size_t capacity, SocketAddress& sender);

}  // namespace platform
