#include "core/RandomSource.h"

#include <new>

const std::uint8_t* CKvRandomSource::Generate(std::uint32_t size) {
    if (size > m_bufferSize || !m_buffer) {
        m_buffer.reset();
        m_bufferSize = 0;
        m_buffer.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
        if (!m_buffer) return nullptr;
        m_bufferSize = size;
    }
    return Fill(m_buffer.get(), size) ? m_buffer.get() : nullptr;
}
