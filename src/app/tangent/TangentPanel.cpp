#include "app/tangent/TangentPanel.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/settings/SettingsInterface.h"

namespace {

constexpr std::size_t kWaveReport = 41;

/// The interval in nanoseconds. A value of the settings file that is no number of seconds from 0 up keeps the
/// default, and one past what the clock counts means never: the conversion of either would be undefined.
std::uint64_t KeepAliveNs(double seconds) {
    constexpr double kDefault = 30.0;
    constexpr double kLongest = 18e9;  // about 570 years, below 2^64 ns
    if (!std::isfinite(seconds) || seconds < 0) seconds = kDefault;
    return static_cast<std::uint64_t>(std::min(seconds, kLongest) * 1e9);
}

}  // namespace

CKvString CKvTangentPanel::TypeName(int type) {
    static const char* const names[] = {"",         "CP200-B", "CP200-T", "CP200-BK", "CP200-K",
                                        "CP200-TS", "",        "",        "",         "CP200-S"};
    if (type >= kWaveType) return CKvString("WAVE");
    return type >= 0 && type < static_cast<int>(std::size(names)) ? CKvString(names[type]) : CKvString();
}

CKvTangentPanel::CKvTangentPanel(IKvTangentTransport& transport, IKvSettings& settings, int type,
                                 const CKvString& address, std::uint16_t id, std::uint8_t number)
    : m_transport(transport),
      m_type(type),
      m_typeName(TypeName(type)),
      m_address(address),
      m_id(id),
      m_number(number),
      m_lastHeard(CKvClock::Instance().Now()),
      m_keepAliveNs(KeepAliveNs(settings.GetOrInitDouble(CKvString("TangentDevices.KeepAliveInterval"), 30.0))) {
    if (IsWave()) {
        std::vector<std::uint8_t> start(kWaveReport, 0);
        start[1] = 0x01;
        start[2] = 0x1F;
        start[9] = 0xFF;
        (void)Send(start);
    }
}

CKvTangentPanel::~CKvTangentPanel() {
    for (std::uint8_t display = 0; display < 4; ++display)
        for (std::uint8_t line = 0; line < 5; ++line) (void)DisplayText(display, line, CKvString());
}

bool CKvTangentPanel::Send(const std::vector<std::uint8_t>& bytes) {
    m_lastSend = CKvClock::Instance().Now();
    return m_transport.SendToPanel(m_address, bytes);
}

void CKvTangentPanel::KeepAlive() {
    const std::uint64_t now = CKvClock::Instance().Now();
    // Display texts keep a panel alive but are not answered: a panel that is only sent texts is asked all the same.
    const bool unheard = !IsWave() && now - m_lastHeard > m_keepAliveNs && now - m_lastIdentify > m_keepAliveNs;
    if (now - m_lastSend <= m_keepAliveNs && !unheard) return;
    m_lastIdentify = now;
    if (!m_unansweredSince) m_unansweredSince = now;
    (void)Send({0x06, m_number});
}

void CKvTangentPanel::NoteHeard() {
    m_lastHeard = CKvClock::Instance().Now();
    m_unansweredSince.reset();
}

bool CKvTangentPanel::IsSilent() const {
    return !IsWave() && m_unansweredSince && CKvClock::Instance().Now() - *m_unansweredSince > m_keepAliveNs;
}

std::vector<std::uint8_t> WaveDisplayCharacters(const CKvString& text) {
    std::vector<std::uint8_t> characters;
    bool inverse = false;
    for (int i = 0; i < text.GetLength() && characters.size() < 32; ++i) {
        const auto c = static_cast<std::uint8_t>(text.GetText()[i]);
        if (c == '*') {
            inverse = !inverse;
            continue;
        }
        const std::uint8_t shown = c == '_' ? 0x1F : c;
        characters.push_back(inverse ? shown | 0x80 : shown);
    }
    characters.resize(32, 0x20);
    return characters;
}

bool CKvTangentPanel::DisplayText(std::uint8_t display, std::uint8_t line, const CKvString& text) {
    CKvString entry;
    entry.Format("Displaying text \"%s\" on display %d, line %d", text.GetText(), display, line);
    m_transport.TangentLog(entry);
    if (IsWave()) {
        if (display > 2 || line > 4) return false;
        std::vector<std::uint8_t> characters = WaveDisplayCharacters(text);
        if (m_transport.IsWaveDisplayTest())
            for (std::size_t i = 0; i < characters.size(); ++i)
                characters[i] = static_cast<std::uint8_t>(((line + 5 * display) * 32 + i) % 256);
        std::vector<std::uint8_t> report(kWaveReport, 0);
        report[2] = display;
        report[3] = line;
        report[5] = 0x20;
        std::copy(characters.begin(), characters.end(), report.begin() + 6);
        return Send(report);
    }
    if (display > 3 || line > 1) return false;
    std::vector<std::uint8_t> message{0x03, display, line};
    for (int i = 0; i < text.GetLength() && message.size() < 3 + 40; ++i)
        if (text.GetText()[i] != '*') message.push_back(static_cast<std::uint8_t>(text.GetText()[i]));
    message.push_back(0x00);
    return Send(message);
}

void CKvTangentPanel::QueueDisplayText(std::uint8_t display, std::uint8_t line, const CKvString& text) {
    std::erase_if(m_queue, [&](const SQueuedLine& queued) { return queued.display == display && queued.line == line; });
    m_queue.push_back({display, line, text});
}

void CKvTangentPanel::FlushDisplays() {
    while (!m_queue.empty()) {
        const SQueuedLine line = std::move(m_queue.front());
        m_queue.pop_front();
        (void)DisplayText(line.display, line.line, line.text);
    }
}

bool CKvTangentPanel::SendValueCommand(int value) {
    return Send({0x02, static_cast<std::uint8_t>(std::clamp(value, 1, 40))});
}

bool CKvTangentPanel::SendLevelCommand(std::uint8_t index, int level) {
    if (IsWave()) return false;
    return Send({0x05, index, static_cast<std::uint8_t>(std::clamp(level, 0, 3))});
}

bool CKvTangentPanel::SendSwitchCommand(std::uint8_t index, bool on) {
    if (IsWave()) return false;
    return Send({0x08, index, static_cast<std::uint8_t>(on ? 1 : 0)});
}

bool IsTangentProbeReply(const std::uint8_t* bytes, std::size_t length) {
    if (length != 7 || bytes[0] != 0x81) return false;
    const int type = bytes[6];
    return (type >= 1 && type <= 5) || type == 9;
}

std::vector<SKvTangentInput> ParseTangentDatagram(const std::uint8_t* bytes, std::size_t length,
                                                  IKvTangentTransport& log) {
    std::vector<SKvTangentInput> inputs;
    std::size_t at = 0;
    while (at < length) {
        const std::uint8_t command = bytes[at];
        std::size_t size = 0;
        switch (command) {
            case 0x82:
                size = 3;
                break;
            case 0x83:
                size = 4;
                break;
            case 0x86:
                size = 2;
                break;
            case 0x89:
                size = 3;
                break;
            default: {
                CKvString line;
                line.Format("Received unsupported command 0x%02X", command);
                log.TangentLog(line);
                return inputs;
            }
        }
        if (length - at < size) return inputs;
        const std::uint8_t* message = bytes + at;
        if (command == 0x82) {
            inputs.push_back({true, message[1], message[2] != 0, 0});
        } else if (command == 0x83) {
            const auto movement = static_cast<std::int16_t>(message[2] << 8 | message[3]);
            inputs.push_back({false, message[1], false, static_cast<double>(movement)});
        } else if (command == 0x86) {
            CKvString line;
            line.Format("Received 'panel identify response' from panel %d (keeping connection alive)", message[1]);
            log.TangentLog(line);
        } else {
            log.TangentLog(CKvString("Shuttle moved"));
        }
        at += size;
    }
    return inputs;
}
