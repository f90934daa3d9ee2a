#pragma once

#include <cstdint>
#include <vector>

class CKvFile;

/// A four-character code as RIFF files store it: the first letter in the lowest byte.
[[nodiscard]] constexpr std::uint32_t RiffCode(const char (&code)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(code[0])} | std::uint32_t{static_cast<std::uint8_t>(code[1])} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(code[2])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(code[3])} << 24;
}

/// Walks the chunks of a RIFF file (AVI) over a file that the caller keeps open: a stack of entered chunks,
/// each with its id, list type and end. Chunks are padded to an even size, as RIFF writers store them.
class CKvRiffWalker {
public:
    explicit CKvRiffWalker(CKvFile& file) : m_file(file) {}

    /// Reads the next chunk header at the file's position and enters the chunk: its id, or 0 when no whole
    /// header can be read or the chunk would end past the file (or past the chunk it lies in). For "RIFF" and
    /// "LIST" the list type is read too, and the size counts from after it.
    [[nodiscard]] std::uint32_t NextChunk();
    /// Moves to the end of the entered chunk and leaves it; false on an empty stack or a failed seek.
    bool Skip();
    /// True on an empty stack, or when fewer than 8 bytes remain in the entered chunk.
    [[nodiscard]] bool AtListEnd();
    /// Enters the next chunk of that id (and list type for "RIFF" and "LIST"), skipping every other one;
    /// false at the end.
    [[nodiscard]] bool FindChunk(std::uint32_t id, std::uint32_t type);

    /// The entered chunk's list type (0 for plain chunks) and data size (without the list type).
    [[nodiscard]] std::uint32_t ListType() const { return m_stack.empty() ? 0 : m_stack.back().type; }
    [[nodiscard]] std::uint32_t DataSize() const { return m_lastSize; }
    /// Reads `count` bytes at the position; false when fewer remain in the entered chunk or arrive.
    [[nodiscard]] bool Read(void* buffer, std::uint64_t count);
    [[nodiscard]] std::uint64_t Position();
    [[nodiscard]] std::size_t Depth() const { return m_stack.size(); }

private:
    struct Chunk {
        std::uint32_t id;
        std::uint32_t type;
        std::uint64_t end;
    };
    CKvFile& m_file;
    std::vector<Chunk> m_stack;
    std::uint32_t m_lastSize = 0;
};
