#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "app/tangent/TangentModel.h"

class IKvSettings;

/// What a panel object asks of the device manager.
class IKvTangentTransport {
public:
    virtual ~IKvTangentTransport() = default;
    /// Sends bytes to the panel at `address` (dotted IPv4 text, or "USB" for the WAVE); true when all left.
    virtual bool SendToPanel(const CKvString& address, const std::vector<std::uint8_t>& bytes) = 0;
    virtual void TangentLog(const CKvString& line) = 0;
    /// The WAVE's display lines show a test pattern instead of their text.
    [[nodiscard]] virtual bool IsWaveDisplayTest() const = 0;
};

/// One connected Tangent panel: a CP200 panel on the network (types 1 to 9) or the WAVE on USB (type 10). It keeps
/// the panel alive, queues display lines and sends them in the panel's own messages. Used by the device manager's
/// thread, and by the main thread for display refreshes.
class CKvTangentPanel {
public:
    static constexpr int kWaveType = 10;

    /// The WAVE is sent its start report at once. `settings` gives "TangentDevices.KeepAliveInterval".
    CKvTangentPanel(IKvTangentTransport& transport, IKvSettings& settings, int type, const CKvString& address,
                    std::uint16_t id, std::uint8_t number);
    /// Blanks every display line.
    virtual ~CKvTangentPanel();
    CKvTangentPanel(const CKvTangentPanel&) = delete;
    CKvTangentPanel& operator=(const CKvTangentPanel&) = delete;

    /// "CP200-B" … "CP200-S", "WAVE"; empty for the types 6 to 8.
    [[nodiscard]] static CKvString TypeName(int type);

    bool Send(const std::vector<std::uint8_t>& bytes);
    /// The identify message, when nothing was sent for longer than the keep-alive interval, or when nothing was heard
    /// from a CP200 panel for that long and no identify message went out within it.
    void KeepAlive();
    /// A datagram of this panel arrived.
    void NoteHeard();
    /// A CP200 panel answers every identify message: one that left an identify message unanswered for longer than
    /// the keep-alive interval is gone.
    [[nodiscard]] bool IsSilent() const;
    /// Whether the panel's status says it is lost; the manager keeps it.
    [[nodiscard]] bool IsMarkedLost() const { return m_lost; }
    void MarkLost(bool lost) { m_lost = lost; }
    /// Shows a text on a display line now; false for a display or line the panel does not have.
    bool DisplayText(std::uint8_t display, std::uint8_t line, const CKvString& text);
    /// Queues a text for a display line, replacing what was queued for that line.
    void QueueDisplayText(std::uint8_t display, std::uint8_t line, const CKvString& text);
    /// Shows the queued lines, oldest first.
    void FlushDisplays();
    bool SendValueCommand(int value);
    bool SendLevelCommand(std::uint8_t index, int level);
    bool SendSwitchCommand(std::uint8_t index, bool on);

    [[nodiscard]] int GetType() const { return m_type; }
    [[nodiscard]] const CKvString& GetTypeName() const { return m_typeName; }
    [[nodiscard]] const CKvString& GetAddress() const { return m_address; }
    [[nodiscard]] std::uint8_t GetNumber() const { return m_number; }
    [[nodiscard]] bool IsWave() const { return m_type >= kWaveType; }
    [[nodiscard]] std::uint64_t GetKeepAliveInterval() const { return m_keepAliveNs; }

private:
    struct SQueuedLine {
        std::uint8_t display;
        std::uint8_t line;
        CKvString text;
    };

    IKvTangentTransport& m_transport;
    int m_type;
    CKvString m_typeName;
    CKvString m_address;
    std::uint16_t m_id;
    std::uint8_t m_number;
    std::uint64_t m_lastSend = 0;
    std::uint64_t m_lastIdentify = 0;
    std::uint64_t m_lastHeard;                       // from its address reply on
    std::optional<std::uint64_t> m_unansweredSince;  // the first identify message sent since the panel was heard
    std::uint64_t m_keepAliveNs;
    bool m_lost = false;
    std::deque<SQueuedLine> m_queue;
};

/// The 32 character bytes of a WAVE display line: "*" switches inverse (bit 7) on and off, "_" is 0x1F, blanks fill.
[[nodiscard]] std::vector<std::uint8_t> WaveDisplayCharacters(const CKvString& text);

/// Whether a datagram answers the address assignment as a CP200 panel does: 7 bytes, 0x81 first, and a panel type
/// of 1 to 5 or 9 in its last byte (the types with a name).
[[nodiscard]] bool IsTangentProbeReply(const std::uint8_t* bytes, std::size_t length);

/// What a datagram of a CP200 panel says, message by message; a truncated or unknown message ends it.
struct SKvTangentInput {
    bool key = false;  ///< a key, else an encoder
    std::uint8_t number = 0;
    bool pressed = false;
    double movement = 0;
};
[[nodiscard]] std::vector<SKvTangentInput> ParseTangentDatagram(const std::uint8_t* bytes, std::size_t length,
                                                                IKvTangentTransport& log);
