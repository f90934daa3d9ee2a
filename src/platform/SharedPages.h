#pragma once

#include <cstddef>

namespace platform {

/// Mappings of the shared blocks that the main program and the movie host exchange pictures through.

/// Maps `bytes` of the shared memory file `fd` for reading and writing, its first `populated` bytes (all of them
/// when `populated` is at least `bytes`) with their pages in place, so that the first picture written there takes
/// no fault on each page; the rest fault in when first touched. Null when it cannot be mapped.
[[nodiscard]] void* MapSharedPages(int fd, std::size_t bytes, std::size_t populated);
/// Puts the pages of `bytes` bytes from `data` (in a shared mapping) in place now. Where the kernel cannot, the
/// pages fault in when first touched instead.
void PopulateSharedPages(void* data, std::size_t bytes);

}  // namespace platform
