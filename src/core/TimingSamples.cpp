#include "core/TimingSamples.h"

#include "core/DateTime.h"
#include "core/PathOps.h"

#include <algorithm>

namespace {

CKvString Milliseconds(double value) {
    CKvString text;
    text.SetDouble(value, 15, false, true);
    return text;
}

}  // namespace

CKvTimingSamples::CKvTimingSamples(const CKvString& name, std::uint32_t capacity)
    : m_name(name), m_samples(capacity, 0) {}

void CKvTimingSamples::Add(std::uint64_t nanoseconds) {
    if (m_samples.empty()) return;
    m_samples[m_next] = nanoseconds;
    m_hasSamples = true;
    m_count = std::min<std::uint32_t>(m_count + 1, static_cast<std::uint32_t>(m_samples.size()));
    m_next = (m_next + 1) % static_cast<std::uint32_t>(m_samples.size());
}

void CKvTimingSamples::AddSeconds(double seconds) {
    const double nanoseconds = seconds * 1e9;
    Add(nanoseconds > 0 ? static_cast<std::uint64_t>(nanoseconds) : 0);
}

std::uint64_t CKvTimingSamples::GetMin() const {
    if (m_count == 0) return 0;
    return *std::min_element(m_samples.begin(), m_samples.begin() + m_count);
}

std::uint64_t CKvTimingSamples::GetMax() const {
    if (m_count == 0) return 0;
    return *std::max_element(m_samples.begin(), m_samples.begin() + m_count);
}

std::uint64_t CKvTimingSamples::GetAverage() const {
    if (m_count == 0) return 0;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < m_count; ++i) sum += m_samples[i];
    return sum / m_count;
}

double CKvTimingSamples::GetSampleMs(std::uint32_t index) const {
    return index < m_count ? static_cast<double>(m_samples[index]) / 1e6 : 0.0;
}

CKvString CKvTimingSamples::ReportText() const {
    const CKvDateTime now;
    CKvString text = m_name + "\n" + now.FormatLocalDate() + "\n" + now.FormatLocalTime() + "\n";
    text += "\nAll values in milliseconds\n";
    text += "Min:     " + Milliseconds(GetMinMs()) + "\n";
    text += "Ave:     " + Milliseconds(GetAverageMs()) + "\n";
    text += "Max:     " + Milliseconds(GetMaxMs()) + "\n";
    text += "Samples: " + CKvString::FromUInt(m_count) + "\n";
    text += "\n<---BEGIN SAMPLES--->\n";
    for (std::uint32_t i = 0; i < m_count; ++i) text += Milliseconds(GetSampleMs(i)) + "ms\n";
    text += "<---END SAMPLES--->\n";
    return text;
}

bool CKvTimingSamples::WriteReport(const CKvString& path) const {
    return SaveToFile(ReportText(), path, false);
}
