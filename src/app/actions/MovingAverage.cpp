#include "app/actions/MovingAverage.h"

#include <algorithm>

void CKvMovingAverage::Add(double sample) {
    m_samples[m_next] = sample;
    m_count = std::min(m_count + 1, m_length);
    m_next = m_next + 1 == m_length ? 0 : m_next + 1;
}

double CKvMovingAverage::Average(double fallback) const {
    if (m_count == 0) return fallback;
    double sum = 0;
    for (std::uint32_t i = 0; i < m_count; ++i) sum += m_samples[i];
    return sum / m_count;
}

void CKvMovingAverage::Resize(std::uint32_t length) {
    length = std::max<std::uint32_t>(length, 1);
    if (length == m_length) return;
    m_samples.assign(length, 0.0);
    m_length = length;
    Reset();
}
