#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// A named POSIX shared memory block that this process creates for the main program, which opens it by name.
/// The name is "Tintara" and the first free number from 0 to 999; the block is made exclusively, mode 0600, and
/// its pages are reserved at once so that a full /dev/shm fails here and not with a SIGBUS later. The maker holds
/// a lock on the block for as long as it lives.
class CKvHostSharedBlock {
public:
    CKvHostSharedBlock() = default;
    CKvHostSharedBlock(const CKvHostSharedBlock&) = delete;
    CKvHostSharedBlock& operator=(const CKvHostSharedBlock&) = delete;
    /// Unmaps the block and removes its name unless the main program did already.
    ~CKvHostSharedBlock();

    /// False when every name is taken or the block cannot be made or mapped. A fresh block is all zero bytes.
    /// Its first `populated` bytes (all by default) are mapped with their pages in place; the rest fault in here
    /// when first touched.
    [[nodiscard]] bool Create(std::size_t bytes, std::size_t populated = SIZE_MAX);

    [[nodiscard]] const std::string& GetName() const { return m_name; }
    [[nodiscard]] std::size_t GetSize() const { return m_size; }
    [[nodiscard]] std::uint8_t* GetData() const { return m_data; }

    /// Removes the names of blocks whose maker died before the main program opened them (a movie host killed
    /// while it opened a movie); the blocks of living movie hosts stay.
    static void RemoveOrphans();

private:
    std::string m_name;  // without the leading "/" of the shm name
    int m_fd = -1;       // open while the block lives: it holds the lock
    std::size_t m_size = 0;
    std::uint8_t* m_data = nullptr;
};
