#include "formats/FormatOptions.h"

#include <charconv>

#include "formats/TextCase.h"

namespace {}  // namespace

CKvFormatOptionMap::CKvFormatOptionMap(std::initializer_list<std::pair<const char*, const char*>> entries) {
    for (const auto& [key, value] : entries) Set(key, CKvString(value));
}

void CKvFormatOptionMap::Set(std::string_view key, const CKvString& value) {
    for (auto& [existingKey, existingValue] : m_entries) {
        if (kvtext::EqualsNoCase(existingKey.View(), key)) {
            existingValue = value;
            return;
        }
    }
    m_entries.emplace_back(CKvString(key), value);
}

std::optional<CKvString> CKvFormatOptionMap::Find(std::string_view key) const {
    for (const auto& [existingKey, value] : m_entries) {
        if (kvtext::EqualsNoCase(existingKey.View(), key)) return value;
    }
    return std::nullopt;
}

namespace kvoptions {

std::int64_t GetInt(const IKvFormatOptions* options, std::string_view key, std::int64_t fallback) {
    if (!options) return fallback;
    const std::optional<CKvString> text = options->Find(key);
    if (!text) return fallback;
    const std::string_view digits = kvtext::TrimBlanks(text->View());
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty() ? value : fallback;
}

bool GetBool(const IKvFormatOptions* options, std::string_view key, bool fallback) {
    if (!options) return fallback;
    const std::optional<CKvString> text = options->Find(key);
    if (!text) return fallback;
    const std::string_view word = kvtext::TrimBlanks(text->View());
    for (const char* yes : {"1", "true", "on", "yes"}) {
        if (kvtext::EqualsNoCase(word, yes)) return true;
    }
    for (const char* no : {"0", "false", "off", "no"}) {
        if (kvtext::EqualsNoCase(word, no)) return false;
    }
    return fallback;
}

CKvString GetText(const IKvFormatOptions* options, std::string_view key, const CKvString& fallback) {
    if (!options) return fallback;
    std::optional<CKvString> text = options->Find(key);
    return text ? *text : fallback;
}

}  // namespace kvoptions
