#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/String.h"

// The discovery datagrams by which workstations find the main programs on the local network (UDP, integers
// little-endian). Each begins with "KVX" and a type byte; a request is 8 bytes: the type and the UDP port that
// the answer goes to.
//
// Answer to a full request (type 1), 34 + h + n bytes:
//    0  3  "KVX"          4  4  the server's discovery port     8  4  its TCP port (the node's identity)
//    3  1  1             12  4  capabilities (bit 0 playback, bit 1 rendering, bit 2 look exchange)
//   16 16  node GUID     32  1  h   33  h  computer name   33+h  1  n   34+h  n  server name
// Answers to presence checks (types 3 and 17) are the first 12 bytes of that.

enum class EDiscoveryType : std::uint8_t {
    FullRequest = 0,
    FullAnswer = 1,
    PresenceRequest = 2,
    PresenceAnswer = 3,
    RenderingPresenceRequest = 16,  // presence check of a node that can render
    RenderingPresenceAnswer = 17,
};

inline constexpr int kDiscoveryRequestBasePort = 8901;
inline constexpr int kDiscoveryAnswerBasePort = 8951;
/// How many ports from a base port are tried, and sent to.
inline constexpr int kDiscoveryPortCount = 12;
inline constexpr std::uint32_t kDiscoveryRequestSize = 8;
inline constexpr std::uint32_t kDiscoveryReceiveSize = 1024;

inline constexpr std::int32_t kCapabilityPlayback = 1;
inline constexpr std::int32_t kCapabilityRendering = 2;
inline constexpr std::int32_t kCapabilityLookExchange = 4;

using CKvNodeGuid = std::array<std::uint8_t, 16>;

/// This process's node identity, made on first use.
[[nodiscard]] const CKvNodeGuid& ProcessNodeGuid();

/// At least a request's 8 bytes, beginning with "KVX".
[[nodiscard]] bool IsDiscoveryDatagram(const std::uint8_t* bytes, std::uint32_t length);
[[nodiscard]] std::vector<std::uint8_t> BuildDiscoveryRequest(EDiscoveryType type, std::uint32_t answerPort);
[[nodiscard]] std::uint32_t ReadDiscoveryU32(const std::uint8_t* bytes);
void WriteDiscoveryU32(std::uint8_t* bytes, std::uint32_t value);

/// What a server tells about itself.
struct CKvDiscoveryIdentity {
    std::uint32_t discoveryPort = 0;
    std::uint32_t tcpPort = 0;
    std::uint32_t capabilities = 0;
    CKvNodeGuid guid{};
    CKvString computerName;
    CKvString serverName;
};

/// The answer to an 8-byte request; empty for any other type or length. Names are cut to 255 bytes.
[[nodiscard]] std::vector<std::uint8_t> BuildDiscoveryAnswer(const std::uint8_t* request, std::uint32_t length,
                                                             const CKvDiscoveryIdentity& identity);

/// The names of a type-1 answer, read only as far as the datagram reaches: a length byte that points past the
/// end gives what is there.
void ReadDiscoveryNames(const std::uint8_t* bytes, std::uint32_t length, CKvString& computerName,
                        CKvString& serverName);
