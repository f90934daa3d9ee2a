#include "core/HeapBuffer.h"

#include "core/File.h"
#include "core/MemoryManager.h"

#include <algorithm>
#include <cstring>

CKvHeapBuffer::CKvHeapBuffer(std::uint64_t capacity) {
    AddTypeId<CKvHeapBuffer>();
    if (capacity > 0) (void)Reserve(capacity, false);
}

CKvHeapBuffer::CKvHeapBuffer(void* data, std::uint64_t capacity, std::uint64_t size)
    : m_data(static_cast<std::uint8_t*>(data)),
      m_block(static_cast<std::uint8_t*>(data)),
      m_capacity(capacity),
      m_size(std::min(size, capacity)),
      m_owns(false) {
    AddTypeId<CKvHeapBuffer>();
}

CKvHeapBuffer::~CKvHeapBuffer() {
    if (m_owns && m_block != nullptr) (void)CKvMemoryManager::Instance().Reallocate(m_block, 0, false);
}

bool CKvHeapBuffer::Reserve(std::uint64_t capacity, bool keep) {
    if (!m_owns) return false;
    const std::uint64_t offset = m_block != nullptr ? DataOffset() : 0;
    auto* block = static_cast<std::uint8_t*>(CKvMemoryManager::Instance().Reallocate(m_block, capacity, keep));
    if (block == nullptr && capacity > 0) {
        if (!keep) m_block = m_data = nullptr, m_capacity = m_size = 0;  // the old block went back already
        return false;
    }
    m_block = block;
    m_capacity = capacity;
    m_data = block == nullptr ? nullptr : block + std::min(offset, capacity);
    m_size = keep ? std::min(m_size, GetUsableCapacity()) : 0;
    return true;
}

std::uint64_t CKvHeapBuffer::Write(const void* data, std::uint64_t length) {
    if (length == 0 || length > kMaxEnd - m_position) return 0;
    const std::uint64_t end = m_position + length;
    if (m_block == nullptr || end > GetUsableCapacity()) {
        if (!m_owns) return 0;
        const std::uint64_t offset = m_block != nullptr ? DataOffset() : 0;
        if (!Reserve(RoundUpToMultiple(offset + end, kGrowthStep), true)) return 0;
    }
    if (m_position > m_size) std::memset(m_data + m_size, 0, m_position - m_size);
    std::memcpy(m_data + m_position, data, length);
    m_position = end;
    m_size = std::max(m_size, m_position);
    return length;
}

std::uint64_t CKvHeapBuffer::Seek(std::int64_t offset, ESeekOrigin origin) {
    std::int64_t base;
    switch (origin) {
        case ESeekOrigin::Start:
            base = 0;
            break;
        case ESeekOrigin::Current:
            base = static_cast<std::int64_t>(m_position);
            break;
        case ESeekOrigin::End:
            base = static_cast<std::int64_t>(m_size);
            break;
        default:
            return m_position;
    }
    // Both are far from overflow: base is at most kMaxEnd.
    const std::int64_t target = offset > 0 && offset > static_cast<std::int64_t>(kMaxEnd) ? kMaxEnd : base + offset;
    m_position = static_cast<std::uint64_t>(std::clamp<std::int64_t>(target, 0, kMaxEnd));
    return m_position;
}

void CKvHeapBuffer::AlignData(std::uint64_t alignment) {
    if (m_block == nullptr || alignment == 0) return;
    const auto start = reinterpret_cast<std::uintptr_t>(m_block);
    m_data = m_block + (RoundUpToMultiple(std::uint64_t{start}, alignment) - start);
}

void CKvHeapBuffer::AlignForFile(CKvFile& file) {
    AlignData(file.SectorSize());
}

bool CKvHeapBuffer::ReadFromFile(CKvFile& file, std::uint64_t offset, std::int64_t size, std::uint64_t extraRoom,
                                 std::uint64_t maximumSize) {
    std::uint64_t count;
    if (size < 0) {
        const std::uint64_t fileSize = file.Size();
        count = fileSize > offset ? fileSize - offset : 0;
    } else {
        count = static_cast<std::uint64_t>(size);
    }
    if (count > maximumSize) return false;
    if (file.IsUnbuffered()) {
        const std::uint64_t sector = file.SectorSize();
        const std::uint64_t skip = offset % sector;
        const std::uint64_t start = offset - skip;
        if (file.Seek(static_cast<std::int64_t>(start), ESeekOrigin::Start) != start) return false;
        if (!Reserve(file.GetAllocationSize(extraRoom + count + skip), false)) return false;
        AlignForFile(file);
        const std::uint64_t got = file.Read(m_data, file.AlignUp(count + skip));
        if (got < count + skip) return false;
        m_data += skip;
    } else {
        if (!Reserve(count + extraRoom, false)) return false;
        if (file.Seek(static_cast<std::int64_t>(offset), ESeekOrigin::Start) != offset) return false;
        if (count > 0 && file.Read(m_data, count) < count) return false;
    }
    m_size = count;
    return true;
}
