#pragma once

#include <cstdint>
#include <memory>

#include "core/ParameterSet.h"
#include "core/String.h"
#include "core/settings/Property.h"

/// The unit in which every command travels: the qualified action name ("Playback.GotoFrame") with its
/// parameter, as text or as a parameter set, and when it was made and when it is due. Its one-line text form
/// is what the remote protocol, the launcher, event recordings and hotkey maps carry, byte for byte.
///
/// Whoever makes a message owns it until `CKvCommandQueue::Post` takes it.
class CKvCommandMessage {
public:
    explicit CKvCommandMessage(const CKvString& name);
    CKvCommandMessage(const CKvString& name, const CKvString& text);
    CKvCommandMessage(const CKvString& name, const char* text) : CKvCommandMessage(name, CKvString(text)) {}
    CKvCommandMessage(const CKvString& name, std::int32_t number);
    CKvCommandMessage(const CKvString& name, std::uint32_t number);
    /// The number with 15 decimals, trimmed ("24", "0.5", "23.975999999999999").
    CKvCommandMessage(const CKvString& name, double number);
    /// A parameter set sharing the given set's table.
    CKvCommandMessage(const CKvString& name, const CKvParameterSet& parameters);
    /// A parameter set of one entry, named as the value or "Default" when the value has no name.
    CKvCommandMessage(const CKvString& name, const CKvProperty& value);
    CKvCommandMessage(const CKvCommandMessage&) = delete;
    CKvCommandMessage& operator=(const CKvCommandMessage&) = delete;
    virtual ~CKvCommandMessage() = default;

    /// The same name, a parameter set sharing this one's table, and every other field, times included.
    [[nodiscard]] std::unique_ptr<CKvCommandMessage> Clone() const;

    /// The text form: name|parameter|created|due|frame|rate|value|context|flag. An empty parameter or context is
    /// "####"; a "|" in the name or the parameter is written "\|", and a run of backslashes right before a "|" or
    /// at the field's end is doubled ("a\" is written "a\\", "a\|b" "a\\\|b").
    [[nodiscard]] CKvString ToText() const;
    /// A message from its text form; fields that are missing keep their presets (rate 0, times 0).
    [[nodiscard]] static std::unique_ptr<CKvCommandMessage> FromText(CKvString text);

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    /// The parameter as text: the parameter text, or with a set the text of its first entry (empty for none).
    [[nodiscard]] CKvString GetParameter() const;
    /// The parameter read as a whole decimal number; 0 when it is none.
    [[nodiscard]] std::int32_t GetParameterInt() const;
    [[nodiscard]] std::uint32_t GetParameterUInt() const;
    [[nodiscard]] double GetParameterDouble() const;
    [[nodiscard]] const CKvParameterSet* GetParameterSet() const { return m_parameters.get(); }
    [[nodiscard]] const CKvString& GetParameterText() const { return m_parameterText; }

    /// Nanoseconds of the process clock when the message was made, and when it may be handed out (0: at once).
    [[nodiscard]] std::uint64_t GetCreated() const { return m_created; }
    [[nodiscard]] std::uint64_t GetDue() const { return m_due; }
    void SetDue(std::uint64_t due) { m_due = due; }
    /// Stamps the message with the current time.
    void SetTimestamp();

    [[nodiscard]] double GetRate() const { return m_rate; }
    void SetRate(double rate) { m_rate = rate; }
    [[nodiscard]] std::int32_t GetFrame() const { return m_frame; }
    void SetFrame(std::int32_t frame) { m_frame = frame; }
    [[nodiscard]] std::int32_t GetValue() const { return m_value; }
    void SetValue(std::int32_t value) { m_value = value; }
    /// A copy of the context text.
    [[nodiscard]] CKvString GetText() const { return m_context; }
    void SetText(const CKvString& context) { m_context = context; }
    [[nodiscard]] bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    CKvString m_name;
    std::unique_ptr<CKvParameterSet> m_parameters;  // may be null; wins over the text when both are there
    CKvString m_parameterText;
    std::uint64_t m_created = 0;
    std::uint64_t m_due = 0;
    double m_rate = 24.0;  // carried and written, not interpreted here
    std::int32_t m_frame = 0;
    std::int32_t m_value = 0;
    CKvString m_context;
    bool m_flag = false;
};
