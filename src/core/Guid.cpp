#include "core/Guid.h"

#include "core/Environment.h"
#include "core/GuidClock.h"
#include "core/SystemInfo.h"
#include "core/SystemRandom.h"
#include "core/settings/ObservableSettings.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

// 100-nanosecond units from 1582-10-15 (the Gregorian reform, RFC 4122's epoch) to 1970-01-01.
constexpr std::uint64_t kEpochOffset = 122192928000000000ull;

struct Generator {
    std::mutex mutex;
    // Guarded by mutex; both set by the first generation.
    std::array<std::uint8_t, 6> node{};
    std::optional<CKvGuidClock> clock;
};

Generator& TheGenerator() {
    static Generator generator;
    return generator;
}

bool IsZero(const std::array<std::uint8_t, 6>& node) {
    for (std::uint8_t b : node)
        if (b != 0) return false;
    return true;
}

}  // namespace

CKvGuid& CKvGuid::operator=(const CKvGuid& other) {
    m_data1 = other.m_data1;
    m_data2 = other.m_data2;
    m_data3 = other.m_data3;
    m_data4 = other.m_data4;
    m_textValid = false;
    return *this;
}

const CKvString& CKvGuid::ToText() const {
    if (!m_textValid) {
        m_text.Format("%8.8x-%4.4x-%4.4x-%2.2x%2.2x-%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", m_data1, m_data2, m_data3,
                      m_data4[0], m_data4[1], m_data4[2], m_data4[3], m_data4[4], m_data4[5], m_data4[6], m_data4[7]);
        m_textValid = true;
    }
    return m_text;
}

bool CKvGuid::FromText(const CKvString& text) {
    unsigned fields[11];
    if (std::sscanf(text.GetText(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &fields[0], &fields[1], &fields[2],
                    &fields[3], &fields[4], &fields[5], &fields[6], &fields[7], &fields[8], &fields[9],
                    &fields[10]) != 11)
        return false;
    m_data1 = fields[0];
    m_data2 = static_cast<std::uint16_t>(fields[1]);
    m_data3 = static_cast<std::uint16_t>(fields[2]);
    for (int i = 0; i < 8; ++i) m_data4[i] = static_cast<std::uint8_t>(fields[3 + i]);
    m_text = text;
    m_textValid = true;
    return true;
}

std::uint64_t CKvGuid::Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 10000000u + static_cast<std::uint64_t>(now.tv_nsec) / 100u +
           kEpochOffset;
}

std::array<std::uint8_t, 6> CKvGuid::ChooseNode(const CKvString& adapterMac, IKvSettings& settings) {
    std::array<std::uint8_t, 6> node{};
    CKvString hex = adapterMac;
    hex.RemoveChars(":");
    if (hex.GetLength() != 12 || !hex.ToBinary(node.data(), 6)) node = {};
    if (IsZero(node)) {
        const std::uint64_t stored = settings.GetUInt64(kNodeIdKey, 0);
        for (int i = 0; i < 6; ++i) node[i] = static_cast<std::uint8_t>(stored >> (8 * (5 - i)));
    }
    if (IsZero(node)) {
        CKvSystemRandom random;
        (void)random.Fill(node.data(), 6);  // a failing source leaves the node 0, as unique as it gets
    }
    std::uint64_t value = 0;
    for (std::uint8_t b : node) value = value << 8 | b;
    settings.Set(kNodeIdKey, value);
    return node;
}

void CKvGuid::Generate(IKvSettings& userSettings) {
    Generator& generator = TheGenerator();
    const std::lock_guard lock(generator.mutex);
    if (!generator.clock) {
        const CKvNetworkAdapters adapters;
        generator.node = ChooseNode(adapters.GetMac(0), userSettings);
        std::uint8_t sequence[2] = {0, 0};
        CKvSystemRandom random;
        (void)random.Fill(sequence, 2);
        generator.clock.emplace(static_cast<std::uint16_t>(sequence[0] << 8 | sequence[1]));
    }
    const CKvGuidClock::SStamp stamp = generator.clock->Next(&CKvGuid::Timestamp);
    const std::uint64_t t = stamp.timestamp;
    const std::uint16_t clockSequence = stamp.clockSequence;
    m_data1 = static_cast<std::uint32_t>(t);
    m_data2 = static_cast<std::uint16_t>(t >> 32);
    m_data3 = static_cast<std::uint16_t>(((t >> 48) & 0x0FFF) | 0x1000);           // version 1
    m_data4[0] = static_cast<std::uint8_t>(((clockSequence >> 8) & 0x3F) | 0x80);  // RFC 4122 variant
    m_data4[1] = static_cast<std::uint8_t>(clockSequence);
    for (int i = 0; i < 6; ++i) m_data4[2 + i] = generator.node[i];
    m_textValid = false;
}

void CKvGuid::Generate() {
    Generate(CKvEnvironment::Instance().GetUserSettings());
}
