#pragma once

#include <cstddef>

namespace platform {

/// Fills `length` bytes from the kernel's random source (getrandom), looping over short reads and signals.
/// False when the source fails; the buffer is then partly written.
[[nodiscard]] bool FillSystemRandomBytes(void* buffer, std::size_t length);

}  // namespace platform
