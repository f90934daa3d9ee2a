#pragma once

#include "core/String.h"

#include <cstdint>

/// A syntax error in an XML document, with the line (from 1) and the column (from 0) at which the reader stopped.
/// Thrown by value and caught as itself; it is not a CKvError.
class CKvXMLParseError {
public:
    CKvXMLParseError(const CKvString& message, std::int32_t line, std::int32_t column)
        : m_message(message), m_line(line), m_column(column) {}

    [[nodiscard]] const CKvString& GetMessage() const { return m_message; }
    [[nodiscard]] std::int32_t GetLine() const { return m_line; }
    [[nodiscard]] std::int32_t GetColumn() const { return m_column; }

    /// The message, then "\nLine: " and the line, " Column: " and the column.
    [[nodiscard]] CKvString ToText() const;

private:
    CKvString m_message;
    std::int32_t m_line;
    std::int32_t m_column;
};
