#pragma once

#include <string_view>

#include "core/String.h"
#include "core/settings/Property.h"

/// Small text tests the edit box's files share.
namespace EditBoxText {

/// A byte that continues a UTF-8 sequence.
inline bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

/// Whether the first character after leading blanks is a minus sign.
inline bool HasMinusSign(const CKvString& text) {
    const std::string_view view = text.View();
    const std::size_t first = view.find_first_not_of(" \t\n\v\f\r");
    return first != std::string_view::npos && view[first] == '-';
}

/// Whether the text reads as a time code.
inline bool ParsesAsTimeCode(const CKvString& text) {
    return CKvProperty(CKvString(), text).ParseTimeCode(0, false).has_value();
}

}  // namespace EditBoxText
