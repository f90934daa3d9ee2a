#pragma once

#include "core/String.h"
#include "core/settings/Property.h"

/// Small text tests the edit box's files share.
namespace EditBoxText {

/// A byte that continues a UTF-8 sequence.
inline bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

/// Whether the text reads as a time code.
inline bool ParsesAsTimeCode(const CKvString& text) {
    return CKvProperty(CKvString(), text).ParseTimeCode(0, false).has_value();
}

}  // namespace EditBoxText
