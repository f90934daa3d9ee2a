#include "formats/AtomReader.h"

#include "formats/ByteOrder.h"

CKvAtomReader::CKvAtomReader(IKvByteSource& source) : m_source(&source) {}

bool CKvAtomReader::Open(const std::string& path, std::string& error) {
    auto file = std::make_unique<CKvFileSource>();
    if (!file->Open(path, error)) return false;
    m_file = std::move(file);
    m_source = m_file.get();
    m_position = 0;
    m_stack.clear();
    return true;
}

std::uint64_t CKvAtomReader::Limit() const {
    if (!m_source) return 0;
    return m_stack.empty() ? m_source->Size() : m_stack.back().end;
}

std::uint32_t CKvAtomReader::EnterAtom() {
    const std::uint64_t limit = Limit();
    if (m_position >= limit || limit - m_position < 8) return 0;
    std::uint8_t header[16];
    if (m_source->ReadAt(m_position, header, 8) != 8) return 0;
    std::uint64_t size = kvbytes::LoadU32(header, true);
    const std::uint32_t type = kvbytes::LoadU32(header + 4, true);
    std::uint64_t headerBytes = 8;
    if (size == 1) {
        if (limit - m_position < 16 || m_source->ReadAt(m_position + 8, header + 8, 8) != 8) return 0;
        size = kvbytes::LoadU64(header + 8, true);
        headerBytes = 16;
    } else if (size == 0) {
        size = limit - m_position;
    }
    if (size < headerBytes || size > limit - m_position || type == 0) return 0;
    m_stack.push_back({type, m_position + headerBytes, m_position + size});
    m_position += headerBytes;
    return type;
}

bool CKvAtomReader::LeaveAtom() {
    if (m_stack.empty()) return false;
    m_position = m_stack.back().end;
    m_stack.pop_back();
    return true;
}

bool CKvAtomReader::FindAtom(std::uint32_t type) {
    for (;;) {
        const std::uint32_t found = EnterAtom();
        if (found == 0) return false;
        if (found == type) return true;
        if (!LeaveAtom()) return false;
    }
}

std::uint64_t CKvAtomReader::DataPosition() const {
    return m_stack.empty() ? 0 : m_stack.back().dataStart;
}

std::uint64_t CKvAtomReader::DataSize() const {
    return m_stack.empty() ? (m_source ? m_source->Size() : 0) : m_stack.back().end - m_stack.back().dataStart;
}

bool CKvAtomReader::Read(void* buffer, std::uint64_t count) {
    const std::uint64_t limit = Limit();
    if (m_position > limit || count > limit - m_position) return false;
    if (m_source->ReadAt(m_position, buffer, count) != count) return false;
    m_position += count;
    return true;
}
