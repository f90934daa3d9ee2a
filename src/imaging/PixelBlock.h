#pragma once

#include <cstdint>

#include "core/SharedBuffer.h"
#include "core/SharedObject.h"

/// The few things the image types need of a shared block, in one place.
namespace pixelblock {

/// A new owning block of `bytes`; null when memory runs out.
[[nodiscard]] CKvRef<CKvSharedBuffer> Create(std::uint64_t bytes);
/// A non-owning block over a caller's memory.
[[nodiscard]] CKvRef<CKvSharedBuffer> Wrap(std::uint8_t* data, std::uint64_t capacity);
[[nodiscard]] std::uint8_t* Data(const CKvSharedBuffer& block);
/// Bytes from the data pointer to the end of the block.
[[nodiscard]] std::uint64_t Room(const CKvSharedBuffer& block);
[[nodiscard]] bool Owns(const CKvSharedBuffer& block);
/// Grows an owning block so that `room` bytes follow the data pointer, keeping the contents. False for a
/// block that cannot grow or when memory runs out.
[[nodiscard]] bool Grow(CKvSharedBuffer& block, std::uint64_t room);
/// Reallocates an owning block to `room` bytes after its data pointer without keeping the contents; a
/// non-owning block is left as it is. False when memory runs out.
[[nodiscard]] bool Reserve(CKvSharedBuffer& block, std::uint64_t room);
/// Bytes from the block start to the data pointer.
[[nodiscard]] std::uint64_t DataPosition(const CKvSharedBuffer& block);
/// Moves the data pointer to the block start.
void MoveDataToBlockStart(CKvSharedBuffer& block);

}  // namespace pixelblock
