#include "core/XMLParseError.h"

#include <string>

CKvString CKvXMLParseError::ToText() const {
    const std::string position = "\nLine: " + std::to_string(static_cast<std::uint32_t>(m_line)) +
                                 " Column: " + std::to_string(static_cast<std::uint32_t>(m_column));
    return m_message + position.c_str();
}
