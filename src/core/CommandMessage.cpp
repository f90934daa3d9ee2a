#include "core/CommandMessage.h"

#include <charconv>

#include "core/MasterClock.h"

namespace {

constexpr const char* kEmptyField = "####";
constexpr const char* kSetPrefix = "imeta::";

CKvString Number(double value) {
    return CKvString::FromDouble(value, 15, false, true);
}

/// The next field of the text form, taken off the front. Separators before it are skipped, and so are those
/// after it. In the name and the parameter a "|" after an odd run of backslashes belongs to the field (see
/// `EscapeField`), and the field comes back unescaped.
bool NextField(CKvString& text, CKvString& field, bool escaped) {
    if (!escaped) return text.NextToken(CKvString("|"), field, false, '\0');
    const std::string_view view = text.View();
    const std::size_t start = view.find_first_not_of('|');
    if (start == std::string_view::npos) {
        text = CKvString();
        return false;
    }
    std::size_t end = start;
    for (;; ++end) {
        end = view.find('|', end);
        if (end == std::string_view::npos) {
            end = view.size();
            break;
        }
        std::size_t run = 0;
        while (end - run > start && view[end - run - 1] == '\\') ++run;
        if (run % 2 == 0) break;
    }
    // Unescaped: a run of 2k + 1 backslashes before a "|" is k backslashes and the bar, a run of 2k at the end
    // k backslashes; backslashes anywhere else stand as they are.
    std::string plain;
    for (std::size_t i = start; i < end;) {
        if (view[i] != '\\') {
            plain += view[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < end && view[i + run] == '\\') ++run;
        const bool beforeBar = i + run < end && view[i + run] == '|';
        plain.append(beforeBar || i + run == end ? run / 2 : run, '\\');
        i += run;
    }
    field = CKvString(std::string_view(plain));
    const std::size_t next = view.find_first_not_of('|', end);
    text = next == std::string_view::npos ? CKvString() : CKvString(view.substr(next));
    return true;
}

/// The name or the parameter as the text form writes it: a "|" becomes "\|", and a run of backslashes before a
/// "|" or at the end is doubled, so that a field ending in a backslash does not take the separator after it.
CKvString EscapeField(const CKvString& field) {
    const std::string_view view = field.View();
    std::string escaped;
    for (std::size_t i = 0; i < view.size();) {
        if (view[i] == '|') {
            escaped += "\\|";
            ++i;
            continue;
        }
        if (view[i] != '\\') {
            escaped += view[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < view.size() && view[i + run] == '\\') ++run;
        const bool doubled = i + run == view.size() || view[i + run] == '|';
        escaped.append(doubled ? 2 * run : run, '\\');
        i += run;
    }
    return CKvString(std::string_view(escaped));
}

/// The leading decimal digits of a time field as an unsigned 64-bit number; 0 when there are none.
std::uint64_t LeadingUInt64(const CKvString& field) {
    std::uint64_t number = 0;
    const auto [end, status] = std::from_chars(field.begin(), field.end(), number);
    (void)end;
    return status == std::errc() ? number : 0;
}

}  // namespace

CKvCommandMessage::CKvCommandMessage(const CKvString& name) : m_name(name) {
    SetTimestamp();
}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, const CKvString& text)
    : m_name(name), m_parameterText(text) {
    SetTimestamp();
}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, std::int32_t number)
    : CKvCommandMessage(name, CKvString::FromInt(number)) {}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, std::uint32_t number)
    : CKvCommandMessage(name, CKvString::FromUInt(number)) {}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, double number) : CKvCommandMessage(name, Number(number)) {}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, const CKvParameterSet& parameters)
    : m_name(name), m_parameters(CKvParameterSet::ShareConstruct(parameters)) {
    SetTimestamp();
}

CKvCommandMessage::CKvCommandMessage(const CKvString& name, const CKvProperty& value)
    : m_name(name), m_parameters(std::make_unique<CKvParameterSet>()) {
    m_parameters->SetText(value.GetName().IsEmpty() ? CKvString("Default") : value.GetName(), value.GetString(),
                          CKvString());
    SetTimestamp();
}

void CKvCommandMessage::SetTimestamp() {
    m_created = CKvMasterClock::Instance().Now();
}

std::unique_ptr<CKvCommandMessage> CKvCommandMessage::Clone() const {
    auto copy = std::make_unique<CKvCommandMessage>(m_name, m_parameterText);
    if (m_parameters) copy->m_parameters = CKvParameterSet::ShareConstruct(*m_parameters);
    copy->m_created = m_created;
    copy->m_due = m_due;
    copy->m_rate = m_rate;
    copy->m_frame = m_frame;
    copy->m_value = m_value;
    copy->m_context = m_context;
    copy->m_flag = m_flag;
    return copy;
}

CKvString CKvCommandMessage::GetParameter() const {
    if (!m_parameters) return m_parameterText;
    const CKvProperty* first = m_parameters->GetAt(0);
    return first ? first->GetString() : CKvString();
}

std::int32_t CKvCommandMessage::GetParameterInt() const {
    std::int32_t number = 0;
    return GetParameter().ToInt(number) ? number : 0;
}

std::uint32_t CKvCommandMessage::GetParameterUInt() const {
    std::uint32_t number = 0;
    return GetParameter().ToUInt(number) ? number : 0;
}

double CKvCommandMessage::GetParameterDouble() const {
    double number = 0;
    return GetParameter().ToDouble(number) ? number : 0;
}

CKvString CKvCommandMessage::ToText() const {
    CKvString parameter;
    if (!m_parameters) {
        parameter = m_parameterText;
    } else if (m_parameters->GetCount() == 1 && m_parameters->GetAt(0)->GetName() == "Default") {
        parameter = m_parameters->GetAt(0)->GetString();  // compared exactly: "default" takes the long form
    } else {
        parameter = kSetPrefix + m_parameters->ToText();
    }
    parameter = parameter.IsEmpty() ? CKvString(kEmptyField) : EscapeField(parameter);

    // A "|" in the name, or a backslash at its end, would move every later field one place along: the reader
    // would take the creation time for the due time.
    CKvString text = EscapeField(m_name);
    text += "|" + parameter;
    text += "|" + CKvString::FromUInt64(m_created);
    text += "|" + CKvString::FromUInt64(m_due);
    text += "|" + CKvString::FromInt(m_frame);
    text += "|" + Number(m_rate);
    text += "|" + CKvString::FromInt(m_value);
    text += "|" + (m_context.IsEmpty() ? CKvString(kEmptyField) : m_context);
    text += CKvString(m_flag ? "|1" : "|0");
    return text;
}

std::unique_ptr<CKvCommandMessage> CKvCommandMessage::FromText(CKvString text) {
    CKvString name, parameter, created("0"), due("0"), frame("0"), rate("0"), value("0"), context, flag;
    // A field of an exhausted text keeps its preset.
    NextField(text, name, true);
    NextField(text, parameter, true);
    NextField(text, created, false);
    NextField(text, due, false);
    NextField(text, frame, false);
    NextField(text, rate, false);
    NextField(text, value, false);
    NextField(text, context, false);
    NextField(text, flag, false);

    if (parameter == kEmptyField) parameter = "";
    if (context == kEmptyField) context = "";

    auto message = std::make_unique<CKvCommandMessage>(name);
    if (parameter.StartsWith(CKvString(kSetPrefix), false)) {
        parameter.RemoveLeft(static_cast<int>(std::char_traits<char>::length(kSetPrefix)));
        if (!parameter.IsEmpty()) message->m_parameters = CKvParameterSet::FromText(parameter);
    } else {
        message->m_parameterText = parameter;
    }

    message->m_created = LeadingUInt64(created);
    message->m_due = LeadingUInt64(due);
    std::int32_t number32 = 0;
    message->m_frame = frame.ToInt(number32) ? number32 : 0;
    number32 = 0;
    message->m_value = value.ToInt(number32) ? number32 : 0;
    double real = 0;
    message->m_rate = rate.ToDouble(real) ? real : 0;
    message->m_flag = flag == "1" || flag.EqualsNoCase("true") || flag.EqualsNoCase("on") || flag.EqualsNoCase("yes");
    message->m_context = context;
    return message;
}
