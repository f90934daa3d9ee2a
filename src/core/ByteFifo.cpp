#include "core/ByteFifo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr std::uint8_t kConsumedFill = 0xFC;
}

CKvByteFifo::CKvByteFifo() : m_block(kInitialCapacity) {}

CKvByteFifo::~CKvByteFifo() {
    // A reader may still be inside a locked section on another thread; wait for it before the block goes.
    CKvMutexLock lock(&m_mutex);
    std::vector<std::uint8_t>().swap(m_block);
}

bool CKvByteFifo::Append(const void* bytes, std::uint32_t length) {
    const std::uint64_t needed = std::uint64_t{m_size} + length;
    if (needed > m_block.size()) {
        const std::uint64_t grown = m_size + (std::uint64_t{length} + 511) / 512 * 512;
        if (grown > UINT32_MAX) return false;
        try {
            m_block.resize(static_cast<std::size_t>(grown));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (length > 0) std::memcpy(m_block.data() + m_size, bytes, length);
    m_size += length;
    m_dataArrived.store(true, std::memory_order_release);
    return true;
}

std::uint8_t CKvByteFifo::PeekByte(std::uint32_t index) const {
    return index < m_size ? m_block[index] : 0;
}

void CKvByteFifo::Consume(std::uint32_t count) {
    if (count == 0) return;
    count = std::min(count, m_size);
    std::memmove(m_block.data(), m_block.data() + count, m_size - count);
    m_size -= count;
    std::fill(m_block.begin() + m_size, m_block.end(), kConsumedFill);
}
