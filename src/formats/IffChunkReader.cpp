#include "formats/IffChunkReader.h"

#include "formats/AtomReader.h"
#include "formats/ByteOrder.h"

namespace {

/// 0 for a plain chunk; else the alignment of the group's children (2, 4 or 8).
std::uint32_t GroupAlignment(std::uint32_t id) {
    switch (id) {
        case FourCc("FORM"):
        case FourCc("CAT "):
        case FourCc("LIST"):
        case FourCc("PROP"):
            return 2;
        case FourCc("FOR4"):
        case FourCc("CAT4"):
        case FourCc("LIS4"):
        case FourCc("PRO4"):
            return 4;
        case FourCc("FOR8"):
        case FourCc("CAT8"):
        case FourCc("LIS8"):
        case FourCc("PRO8"):
            return 8;
        default:
            return 0;
    }
}

}  // namespace

CKvIffChunkReader::CKvIffChunkReader(const void* data, std::uint64_t count)
    : m_memory(std::make_unique<CKvMemorySource>(
          std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count)))),
      m_source(m_memory.get()),
      m_position(0),
      m_end(count) {}

CKvIffChunkReader::CKvIffChunkReader(IKvByteSource& source, std::uint64_t position)
    : m_source(&source), m_position(position), m_end(source.Size()) {}

bool CKvIffChunkReader::ReadChunkHeader(CKvIffChunkHeader& header) {
    const std::uint64_t limit = Limit();
    if (m_position > limit || limit - m_position < 8) return false;
    std::uint8_t bytes[16];
    if (m_source->ReadAt(m_position, bytes, 8) != 8) return false;
    const std::uint32_t id = kvbytes::LoadU32(bytes, true);
    const std::uint32_t alignment = GroupAlignment(id);
    std::uint64_t headerBytes = 8;
    std::uint64_t size = kvbytes::LoadU32(bytes + 4, true);
    if (alignment == 8) {
        // The 8-byte variants: a 64-bit size after the id.
        if (limit - m_position < 12 || m_source->ReadAt(m_position + 4, bytes + 4, 8) != 8) return false;
        size = kvbytes::LoadU64(bytes + 4, true);
        headerBytes = 12;
    }
    const std::uint64_t dataStart = m_position + headerBytes;
    // Inside a chunk a child must fit; at the top the bytes may be only the start of a file (the audio probes
    // pass its first 512 bytes), so a chunk may run past them and reads stop at their end.
    const bool fits = m_stack.empty() || (dataStart <= limit && size <= limit - dataStart);
    if (!fits || size > 0xFFFFFFFFu || dataStart > 0xFFFFFFFFu) return false;
    std::uint32_t groupType = 0;
    std::uint64_t contents = dataStart;
    if (alignment != 0) {
        if (size < 4 || m_source->ReadAt(dataStart, bytes, 4) != 4) return false;
        groupType = kvbytes::LoadU32(bytes, true);
        contents += 4;
    }
    header = {id, groupType, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(contents)};
    m_stack.push_back({dataStart + size, alignment != 0 ? alignment : Alignment()});
    m_position = contents;
    return true;
}

bool CKvIffChunkReader::LeaveChunk() {
    if (m_stack.empty()) return false;
    const std::uint64_t end = m_stack.back().end;
    m_stack.pop_back();
    const std::uint64_t alignment = Alignment();
    // The pad byte (or bytes) after the data, where the enclosing chunk still holds them.
    m_position = std::min((end + alignment - 1) / alignment * alignment, std::max(end, Limit()));
    return true;
}

bool CKvIffChunkReader::Read(void* buffer, std::uint64_t count) {
    const std::uint64_t limit = Limit();
    if (m_position > limit || count > limit - m_position) return false;
    if (m_source->ReadAt(m_position, buffer, count) != count) return false;
    m_position += count;
    return true;
}
