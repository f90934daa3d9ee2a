#pragma once

#include "core/ByteSink.h"

#include <cstdint>

class CKvFile;

/// A byte sink over a memory block from the memory manager's pool (or over the caller's memory), holding whole
/// files and frames. It can read a region of a file with sector-aligned unbuffered reads straight into the block.
/// The block moves when it grows or is reserved, so pointers taken into it before then become invalid.
/// Not thread-safe: one thread fills it, then it is shared read-only.
class CKvHeapBuffer : public CKvByteSink {
public:
    /// Writes grow an owned block to the end they reach rounded up to this.
    static constexpr std::uint64_t kGrowthStep = 0x100000;
    /// Positions and ends stay within signed 32 bits, as the readers of these buffers expect.
    static constexpr std::uint64_t kMaxEnd = 0x7FFFFFFF;

    /// An owned, growable buffer with a pooled block of `capacity` bytes (none for 0). When the pool has no block
    /// to give, the buffer starts empty, with no data, and can still grow later.
    explicit CKvHeapBuffer(std::uint64_t capacity = 0);
    /// A buffer over the caller's memory, which it neither owns nor grows.
    CKvHeapBuffer(void* data, std::uint64_t capacity, std::uint64_t size);
    CKvHeapBuffer(const CKvHeapBuffer&) = delete;
    CKvHeapBuffer& operator=(const CKvHeapBuffer&) = delete;
    /// An owned block goes back to the pool.
    ~CKvHeapBuffer() override;

    /// Copies at the position; 0 (nothing written) when the end would pass `kMaxEnd` or the buffer cannot grow.
    /// Bytes skipped by seeking past the end read as zeros.
    std::uint64_t Write(const void* data, std::uint64_t length) override;
    /// The new position, held within 0 and `kMaxEnd`.
    std::uint64_t Seek(std::int64_t offset, ESeekOrigin origin) override;
    [[nodiscard]] std::uint64_t Position() override { return m_position; }
    [[nodiscard]] std::uint64_t Size() override { return m_size; }

    [[nodiscard]] std::uint8_t* GetData() { return m_data; }
    [[nodiscard]] const std::uint8_t* GetData() const { return m_data; }
    [[nodiscard]] std::uint64_t GetSize() const { return m_size; }
    /// Bytes in the block.
    [[nodiscard]] std::uint64_t GetCapacity() const { return m_capacity; }
    /// Bytes from the data pointer to the end of the block.
    [[nodiscard]] std::uint64_t GetUsableCapacity() const { return m_capacity - DataOffset(); }
    [[nodiscard]] bool OwnsBlock() const { return m_owns; }

    /// Owned buffers only (false otherwise): the block becomes exactly `capacity` bytes, with the contents copied
    /// when asked; the data pointer keeps its offset into the block. False when the pool has no such block; the
    /// old contents then stay when `keep` was asked, and are gone otherwise.
    [[nodiscard]] bool Reserve(std::uint64_t capacity, bool keep);
    /// The data pointer becomes the block start rounded up to a multiple of `alignment`.
    void AlignData(std::uint64_t alignment);
    /// The data pointer becomes the block start rounded up to the file's sector size.
    void AlignForFile(CKvFile& file);
    /// Reads `size` bytes (-1: the rest of the file) from `offset` into the block, keeping `extraRoom` bytes
    /// spare after them; false when the region is larger than `maximumSize`, a seek or the reservation fails or
    /// fewer bytes arrive. An unbuffered file is read in whole aligned sectors and the data pointer then skips the
    /// bytes before `offset`. The sink position does not change.
    [[nodiscard]] bool ReadFromFile(CKvFile& file, std::uint64_t offset, std::int64_t size = -1,
                                    std::uint64_t extraRoom = 0, std::uint64_t maximumSize = ~std::uint64_t{0});

private:
    [[nodiscard]] std::uint64_t DataOffset() const { return static_cast<std::uint64_t>(m_data - m_block); }

    std::uint8_t* m_data = nullptr;   // first byte of the contents; the block start unless aligned later
    std::uint8_t* m_block = nullptr;  // start of the block
    std::uint64_t m_capacity = 0;     // bytes in the block
    std::uint64_t m_size = 0;         // bytes of valid contents
    bool m_owns = true;               // the block is pooled and ours to grow
    std::uint64_t m_position = 0;
};
