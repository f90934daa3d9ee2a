#include "ui/core/Event.h"

namespace {

const CKvString kSeparator("|");

/// Takes the next field of a text form; false when none is left, which ends the reading.
bool NextField(CKvString& fields, CKvString& token) {
    return fields.NextToken(kSeparator, token, true);
}

/// A flag field: a boolean word sets it; an unreadable word leaves it as it is.
void ReadFlag(const CKvString& token, bool& flag) {
    bool value = false;
    if (token.ToBool(value)) flag = value;
}

char Digit(bool flag) {
    return flag ? '1' : '0';
}

}  // namespace

std::unique_ptr<CKvEvent> CKvEvent::FromText(CKvString text) {
    CKvString word;
    if (!NextField(text, word)) return nullptr;
    if (word.EqualsNoCase("Mouse")) return std::make_unique<CKvMouseEvent>(std::move(text));
    if (word.EqualsNoCase("Key")) return std::make_unique<CKvKeyEvent>(std::move(text));
    if (word.EqualsNoCase("Command")) {
        auto message = CKvCommandMessage::FromText(std::move(text));
        if (!message) return nullptr;
        return std::make_unique<CKvCommandEvent>(std::move(message));
    }
    return nullptr;
}

CKvKeyEvent::CKvKeyEvent(CKvEventTarget* target, std::uint32_t keyCode, char16_t character, bool pressed, bool shift,
                         bool control, bool alt)
    : CKvEvent(target),
      keyCode(keyCode),
      character(character),
      pressed(pressed),
      shift(shift),
      control(control),
      alt(alt) {
    AddTypeId<CKvKeyEvent>();
}

CKvKeyEvent::CKvKeyEvent(CKvString fields) {
    AddTypeId<CKvKeyEvent>();
    CKvString token;
    if (!NextField(fields, token)) return;
    if (!token.ToUInt(keyCode)) keyCode = 0;
    if (!NextField(fields, token)) return;
    std::uint32_t unit = 0;
    if (token.ToUInt(unit)) character = static_cast<char16_t>(unit & 0xFFFF);
    for (bool* flag : {&pressed, &shift, &control, &alt}) {
        if (!NextField(fields, token)) return;
        ReadFlag(token, *flag);
    }
}

void CKvKeyEvent::ToText(CKvString& text) const {
    text.Format("Key|%u|%u|%c|%c|%c|%c", keyCode, static_cast<unsigned>(character), Digit(pressed), Digit(shift),
                Digit(control), Digit(alt));
}

CKvMouseEvent::CKvMouseEvent(CKvEventTarget* target, EMouseKind kind, std::int32_t x, std::int32_t y)
    : CKvEvent(target), kind(kind), x(x), y(y) {
    AddTypeId<CKvMouseEvent>();
}

CKvMouseEvent::CKvMouseEvent(CKvString fields) {
    AddTypeId<CKvMouseEvent>();
    CKvString token;
    if (!NextField(fields, token)) return;
    std::uint32_t number = 0;
    if (token.ToUInt(number)) kind = static_cast<EMouseKind>(number);
    if (!NextField(fields, token)) return;
    std::int32_t px = 0;
    std::int32_t py = 0;
    if (token.ToPoint(px, py)) {
        x = px;
        y = py;
    }
    for (bool* flag : {&shift, &control, &alt}) {
        if (!NextField(fields, token)) return;
        ReadFlag(token, *flag);
    }
    if (!NextField(fields, token)) return;
    std::int32_t delta = 0;
    if (token.ToInt(delta)) wheelDelta = delta;
}

void CKvMouseEvent::ToText(CKvString& text) const {
    text.Format("Mouse|%d|%i,%i|%c|%c|%c|%d", static_cast<int>(kind), x, y, Digit(shift), Digit(control), Digit(alt),
                wheelDelta);
}

CKvCommandEvent::CKvCommandEvent(std::unique_ptr<CKvCommandMessage> message) : message(std::move(message)) {
    AddTypeId<CKvCommandEvent>();
}

void CKvCommandEvent::ToText(CKvString& text) const {
    text = "Command|";
    if (message) text += message->ToText();
}

CKvMessageEvent::CKvMessageEvent(CKvEventTarget* target, void* data, const CKvString& name)
    : CKvEvent(target), m_data(data), m_name(name) {
    AddTypeId<CKvMessageEvent>();
}
