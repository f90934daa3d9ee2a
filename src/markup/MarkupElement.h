#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/String.h"

/// One parsed tag: its upper-cased name with that name's CRC-32 register, whether it closes, and its attributes in
/// the order of the text. Attribute names compare without regard to case.
class CKvMarkupElement {
public:
    /// The hash of "WINDOW", the tag that markup views read themselves.
    static constexpr std::uint32_t kWindowHash = 0x84E3C1A4u;

    /// Reads the text between "<" and ">", already trimmed. False when the tag has no name: the text is empty,
    /// blank, or a slash alone.
    [[nodiscard]] bool Parse(const CKvString& text);

    [[nodiscard]] CKvString GetTagName() const { return m_name; }
    [[nodiscard]] const CKvString& Name() const { return m_name; }
    [[nodiscard]] std::uint32_t GetHash() const { return m_hash; }
    [[nodiscard]] bool IsClosing() const { return m_closing; }
    /// True when the tag has this (upper-case) name.
    [[nodiscard]] bool Is(const char* upperName) const { return m_name == upperName; }
    /// The value of the first attribute of that name, else `fallback`.
    [[nodiscard]] CKvString GetAttribute(const char* name, const CKvString& fallback = CKvString()) const;
    [[nodiscard]] const std::vector<std::pair<CKvString, CKvString>>& GetAttributes() const { return m_attributes; }

private:
    std::uint32_t m_hash = 0;
    CKvString m_name;
    bool m_closing = false;
    std::vector<std::pair<CKvString, CKvString>> m_attributes;
};
