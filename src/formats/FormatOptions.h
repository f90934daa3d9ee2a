#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/String.h"

/// Where a writer finds its options: a settings store seen through the one question writers ask of it, the
/// text stored under a key. Keys are the names given in docs/formats.md ("BitDepth", "ByteOrder", ...), compared
/// without regard to case. An absent key takes the writer's default.
class IKvFormatOptions {
public:
    virtual ~IKvFormatOptions() = default;
    [[nodiscard]] virtual std::optional<CKvString> Find(std::string_view key) const = 0;
};

/// A small store of options in memory, for callers that build options themselves and for tests.
class CKvFormatOptionMap final : public IKvFormatOptions {
public:
    CKvFormatOptionMap() = default;
    CKvFormatOptionMap(std::initializer_list<std::pair<const char*, const char*>> entries);

    void Set(std::string_view key, const CKvString& value);
    [[nodiscard]] std::optional<CKvString> Find(std::string_view key) const override;

private:
    std::vector<std::pair<CKvString, CKvString>> m_entries;
};

/// Typed reads of one option with the writer's default; a text that does not parse takes the default too.
namespace kvoptions {

[[nodiscard]] std::int64_t GetInt(const IKvFormatOptions* options, std::string_view key, std::int64_t fallback);
/// "1", "true", "on", "yes" and "0", "false", "off", "no", in any case.
[[nodiscard]] bool GetBool(const IKvFormatOptions* options, std::string_view key, bool fallback);
[[nodiscard]] CKvString GetText(const IKvFormatOptions* options, std::string_view key, const CKvString& fallback);

}  // namespace kvoptions
