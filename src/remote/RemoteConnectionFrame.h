#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

// The frame in which a command message travels between two programs over TCP (integers little-endian):
//
//   0  4  marker FF FE FD 01
//   4  4  payload length n
//   8  4  check value: the CRC-32 register of the payload, not inverted (CKvCrc32)
//  12  n  payload: the message's text form, UTF-8, no terminating NUL

inline constexpr std::uint32_t kRemoteFrameHeaderSize = 12;
/// A longer payload is a broken or hostile peer: no command message comes near it.
inline constexpr std::uint32_t kMaxRemoteFramePayload = 16u << 20;

/// Header and payload, ready to be sent as one block.
[[nodiscard]] std::vector<std::uint8_t> EncodeRemoteFrame(const CKvString& payload);

/// How the first bytes of a stream read.
enum class EStreamOpening { Undecided, Http, Other };
/// Whether a stream opens like an HTTP request: a method word of three to seven capital letters and a blank.
/// A browser's page can make it post to a local port, so such a stream is no peer of ours.
[[nodiscard]] EStreamOpening ClassifyStreamOpening(const std::uint8_t* bytes, std::uint32_t size);

/// Whether a command may never come from a remote peer: the category "System" (its actions launch programs),
/// in any letter case and with any blanks or control characters around it. The action registry matches names
/// without regard to ASCII case, so this test does as well.
[[nodiscard]] bool IsLocalOnlyCommand(const CKvString& name);
