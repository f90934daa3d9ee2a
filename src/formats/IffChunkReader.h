#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/ByteSource.h"

/// One chunk as `CKvIffChunkReader::ReadChunkHeader` finds it.
struct CKvIffChunkHeader {
    std::uint32_t id = 0;            ///< big-endian four-character code: the first letter is the top byte
    std::uint32_t groupType = 0;     ///< the type of a FORM, CAT, LIST or PROP group; 0 for other chunks
    std::uint32_t size = 0;          ///< bytes after the size field, the group type included
    std::uint32_t dataPosition = 0;  ///< where the chunk's contents begin (after the group type)
};

/// Walks the chunks of an IFF file (AIFF, Maya and LightWave pictures): big-endian ids and sizes, a stack of
/// open chunks, and every chunk padded to 2 bytes (4 inside FOR4 groups, 8 inside FOR8 groups). Group chunks
/// are FORM, CAT, LIST and PROP and their 4- and 8-byte variants (FOR4, CAT4, LIS4, PRO4, FOR8, CAT8, LIS8,
/// PRO8; the 8-byte variants carry a 64-bit size).
class CKvIffChunkReader {
public:
    /// Over bytes in memory (a file's first 512 bytes, say) that the caller keeps alive.
    CKvIffChunkReader(const void* data, std::uint64_t count);
    /// Over a source from `position` to its end; the caller keeps the source alive.
    CKvIffChunkReader(IKvByteSource& source, std::uint64_t position);

    /// Reads the next chunk header inside the open chunk and opens the chunk. False when fewer than 8 bytes
    /// remain or the chunk does not fit inside the open one (nothing is opened then). A top-level chunk may
    /// run past the bytes given, which may be the start of a longer file.
    [[nodiscard]] bool ReadChunkHeader(CKvIffChunkHeader& header);
    /// Closes the open chunk and moves to its padded end; false when no chunk is open.
    [[nodiscard]] bool LeaveChunk();

    [[nodiscard]] std::uint64_t Position() const { return m_position; }
    void Seek(std::uint64_t position) { m_position = position; }
    /// Reads at the position and moves it on; false when fewer bytes remain in the open chunk.
    [[nodiscard]] bool Read(void* buffer, std::uint64_t count);

private:
    struct Open {
        std::uint64_t end;
        std::uint32_t alignment;  ///< of the chunks inside
    };
    [[nodiscard]] std::uint64_t Limit() const { return m_stack.empty() ? m_end : m_stack.back().end; }
    [[nodiscard]] std::uint32_t Alignment() const { return m_stack.empty() ? 2 : m_stack.back().alignment; }

    std::unique_ptr<CKvMemorySource> m_memory;
    IKvByteSource* m_source;
    std::uint64_t m_position;
    std::uint64_t m_end;
    std::vector<Open> m_stack;
};
