#include "media/movies/RiffWalker.h"

#include "core/File.h"
#include "formats/ByteOrder.h"

std::uint64_t CKvRiffWalker::Position() {
    return m_file.Position();
}

std::uint32_t CKvRiffWalker::NextChunk() {
    std::uint8_t header[8];
    const std::uint64_t start = m_file.Position();
    const std::uint64_t limit = m_stack.empty() ? m_file.Size() : m_stack.back().end;
    if (start + 8 > limit || m_file.Read(header, 8) != 8) return 0;
    const std::uint32_t id = kvbytes::LoadU32(header, false);
    std::uint32_t size = kvbytes::LoadU32(header + 4, false);
    std::uint32_t type = 0;
    std::uint64_t dataStart = start + 8;
    if (id == RiffCode("RIFF") || id == RiffCode("LIST")) {
        std::uint8_t list[4];
        if (size < 4 || m_file.Read(list, 4) != 4) return 0;
        type = kvbytes::LoadU32(list, false);
        size -= 4;
        dataStart += 4;
    }
    // Odd sizes are padded to even; a top-level RIFF may lack its last pad byte.
    const std::uint64_t end = dataStart + size + (size & 1);
    if (dataStart + size > limit) return 0;
    m_stack.push_back({id, type, std::min(end, limit)});
    m_lastSize = size;
    return id;
}

bool CKvRiffWalker::Skip() {
    if (m_stack.empty()) return false;
    const std::uint64_t end = m_stack.back().end;
    m_stack.pop_back();
    return m_file.Seek(static_cast<std::int64_t>(end), ESeekOrigin::Start) == end;
}

bool CKvRiffWalker::AtListEnd() {
    if (m_stack.empty()) return true;
    const std::uint64_t position = m_file.Position();
    return position >= m_stack.back().end || m_stack.back().end - position < 8;
}

bool CKvRiffWalker::FindChunk(std::uint32_t id, std::uint32_t type) {
    for (;;) {
        const std::uint32_t found = NextChunk();
        if (found == 0) return false;
        const bool list = found == RiffCode("RIFF") || found == RiffCode("LIST");
        if (found == id && (!list || ListType() == type)) return true;
        if (!Skip()) return false;
    }
}

bool CKvRiffWalker::Read(void* buffer, std::uint64_t count) {
    if (!m_stack.empty() && m_file.Position() + count > m_stack.back().end) return false;
    return m_file.Read(buffer, count) == count;
}
