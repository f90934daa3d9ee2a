#include "core/MetadataTemplate.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/AsciiCase.h"
#include "core/DateTime.h"
#include "core/Metadata.h"
#include "core/TimeCode.h"
#include "core/settings/Property.h"

void IKvTemplateValueFilter::FilterValue(const CKvString&, CKvString&) {}

namespace {

constexpr std::string_view kMissingBrace = "!! Missing } !!";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void DropLeading(std::string_view& text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
}

// The template scan shared by expansion and removal: literal text goes to `literal`, each trimmed token to
// `token`, and a brace that opens nothing but closing braces up to the end adds the missing-brace note.
void ScanTemplate(std::string_view rest, const std::function<void(std::string_view)>& literal,
                  const std::function<void(std::string_view)>& token) {
    while (!rest.empty()) {
        if (rest.front() == '{') {
            rest.remove_prefix(1);  // a second "{" directly here becomes part of the token
        } else {
            const std::size_t open = rest.find('{');
            literal(rest.substr(0, open));
            if (open == std::string_view::npos) return;
            rest.remove_prefix(open);
            DropLeading(rest, '{');
            if (rest.empty()) return;  // a last "{" after literal text is dropped
        }
        DropLeading(rest, '}');
        if (rest.empty()) {
            literal(kMissingBrace);
            return;
        }
        const std::size_t close = rest.find('}');
        const std::string_view text = rest.substr(0, close);
        rest.remove_prefix(text.size());
        DropLeading(rest, '}');
        token(Trim(text));
    }
}

// The offset after a token's name: empty for none, else an optional sign and a signed 32-bit decimal.
std::optional<std::int64_t> ParseOffset(std::string_view token, std::size_t nameLength) {
    std::string_view text = Trim(token.substr(std::min(nameLength, token.size())));
    if (text.empty()) return 0;
    bool subtract = false;
    if (text.front() == '+' || text.front() == '-') {
        subtract = text.front() == '-';
        text = Trim(text.substr(1));
    }
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const char* start = text.data();
    if (!text.empty() && text.front() == '+') ++start;  // a sign of the number itself, as strtol allows
    const auto [last, error] = std::from_chars(start, end, value);
    if (text.empty() || error != std::errc() || last != end) return std::nullopt;
    return subtract ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

std::string Decimal(std::int64_t value) {
    return std::to_string(value);
}

CKvString TimeCodeText(std::int64_t frames, double frameRate) {
    return CKvTimeCode::FromFrames(frames, frameRate, false).Format(0);
}

std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

class CTemplateExpander {
public:
    CTemplateExpander(const CKvMetadata& metadata, double frameRate) : m_metadata(metadata), m_frameRate(frameRate) {}

    // The value of a token and the name that the filter sees; nothing when an offset does not parse.
    std::optional<std::pair<CKvString, CKvString>> Evaluate(std::string_view token) const {
        struct PaddedRow {
            std::string_view prefix;
            const char* property;
        };
        static constexpr PaddedRow padded[] = {{"General.EditNumberPadded.", "General.EditNumber"},
                                               {"Src.FrameIndexPadded.", "Src.FrameIndex"},
                                               {"Src.FrameNumberPadded.", "Src.FrameNumber"},
                                               {"TimeLine.PositionPadded.", "TimeLine.Position"}};
        for (const auto& row : padded)
            if (StartsWithNoCase(token, row.prefix)) return Named(Padded(token, row.property), row.prefix);

        if (StartsWithNoCase(token, "Src.TimeCodeFrames")) {
            const CKvString timeCode = m_metadata.GetString("Src.TimeCode");
            if (timeCode.IsEmpty()) return Named(CKvString(), "Src.TimeCodeFrames");
            const auto offset = ParseOffset(token, std::string_view("Src.TimeCodeFrames").size());
            if (!offset) return std::nullopt;
            return Named(CKvString(Decimal(TimeCodeFrames(timeCode) + *offset)), "Src.TimeCodeFrames");
        }

        struct OffsetRow {
            std::string_view prefix;
            const char* property;
            bool timeCode;
            const char* filterName;
        };
        static constexpr OffsetRow offsets[] = {
            {"Src.TimeCodeFromFrameIndex", "Src.FrameIndex", true, "Src.TimeCodeFromFrameIndex"},
            {"Src.TimeCodeFromFrameNo", "Src.FrameNumber", true, "Src.TimeCodeFromFrameNo"},
            {"Src.FrameIndex", "Src.FrameIndex", false, "Src.FrameIndex"},
            {"Src.FrameNumber", "Src.FrameNumber", false, "Src.FrameNumber"},
            {"TimeLine.TimeCode", "TimeLine.Position", true, "TimeLine.Position"},
            {"TimeLine.Position", "TimeLine.Position", false, "TimeLine.Position"}};
        for (const auto& row : offsets) {
            if (!StartsWithNoCase(token, row.prefix)) continue;
            const auto offset = ParseOffset(token, row.prefix.size());
            if (!offset) return std::nullopt;
            const std::int64_t frames = m_metadata.GetInt(row.property) + *offset;
            return Named(row.timeCode ? TimeCodeText(frames, m_frameRate) : CKvString(Decimal(frames)), row.filterName);
        }

        const CKvString name = CKvString(token);
        const CKvDateTime now = CKvDateTime::Now();
        if (EqualsNoCase(token, "General.RenderStartDate")) return Named(now.FormatLocalDate(), token);
        if (EqualsNoCase(token, "General.RenderStartDateYear")) return Named(CKvString(Decimal(now.GetYear())), token);
        if (EqualsNoCase(token, "General.RenderStartDateMonth"))
            return Named(CKvString(TwoDigits(now.GetMonth())), token);
        if (EqualsNoCase(token, "General.RenderStartDateDay")) return Named(CKvString(TwoDigits(now.GetDay())), token);
        if (EqualsNoCase(token, "General.RenderStartTime12hrs")) return Named(now.FormatTime(false, true), token);
        if (EqualsNoCase(token, "General.RenderStartTime24hrs")) return Named(now.FormatTime(true, true), token);
        if (EqualsNoCase(token, "TimeLine.FrameRate"))
            return Named(CKvString::FromDouble(m_frameRate, 15, false, true), token);
        if (EqualsNoCase(token, "__All")) return Named(Listing(), token);
        return Named(m_metadata.GetString(name), token);
    }

private:
    static std::pair<CKvString, CKvString> Named(CKvString value, std::string_view name) {
        return {std::move(value), CKvString(name)};
    }

    // The property's text with "0"s in front up to the width that the token's last character gives.
    CKvString Padded(std::string_view token, const char* property) const {
        std::string text(m_metadata.GetString(property).View());
        const char last = token.back();
        if (last >= '0' && last <= '9' && text.size() < static_cast<std::size_t>(last - '0'))
            text.insert(0, static_cast<std::size_t>(last - '0') - text.size(), '0');
        return CKvString(text);
    }

    std::int64_t TimeCodeFrames(const CKvString& timeCode) const {
        return CKvTimeCode::FromFrameText(timeCode, m_frameRate).ToFrames();
    }

    // Every property but the internal ones, with the computed values, sorted by name without regard to case.
    CKvString Listing() const {
        std::vector<std::pair<std::string, std::string>> lines;
        const auto add = [&lines](std::string_view name, std::string_view value) {
            std::erase_if(lines, [name](const auto& line) { return EqualsNoCase(line.first, name); });
            lines.emplace_back(name, value);
        };
        m_metadata.ForEach([&](const CKvProperty& property) {
            if (!StartsWithNoCase(property.GetName().View(), "Internal."))
                lines.emplace_back(property.GetName().View(), property.GetString().View());
        });
        add("Src.TimeCodeFromFrameIndex", TimeCodeText(m_metadata.GetInt("Src.FrameIndex"), m_frameRate).View());
        add("Src.TimeCodeFromFrameNo", TimeCodeText(m_metadata.GetInt("Src.FrameNumber"), m_frameRate).View());
        add("TimeLine.TimeCode", TimeCodeText(m_metadata.GetInt("TimeLine.Position"), m_frameRate).View());
        CKvProperty rate("TimeLine.FrameRate", m_frameRate);
        add("TimeLine.FrameRate", rate.GetString().View());
        const CKvString timeCode = m_metadata.GetString("Src.TimeCode");
        if (!timeCode.IsEmpty()) add("Src.TimeCodeFrames", Decimal(TimeCodeFrames(timeCode)));

        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            return std::lexicographical_compare(
                a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), [](char x, char y) {
                    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
                });
        });
        std::string listing;
        for (const auto& [name, value] : lines) listing += name + ": " + value + "\n";
        return CKvString(listing);
    }

    const CKvMetadata& m_metadata;
    const double m_frameRate;
};

}  // namespace

void ExpandMetadataTemplate(IKvTemplateValueFilter* filter, CKvString& text, const CKvMetadata& metadata,
                            double frameRate) {
    const std::string source(text.View());
    const CTemplateExpander expander(metadata, frameRate);
    std::string result;
    ScanTemplate(
        source, [&](std::string_view literal) { result += literal; },
        [&](std::string_view token) {
            auto evaluated = expander.Evaluate(token);
            if (!evaluated) return;
            auto& [value, name] = *evaluated;
            if (filter) filter->FilterValue(name, value);
            result += value.View();
        });
    text = CKvString(result);
}

void RemovePlaceholders(CKvString& text) {
    const std::string source(text.View());
    std::string result;
    ScanTemplate(
        source, [&](std::string_view literal) { result += literal; }, [](std::string_view) {});
    text = CKvString(result);
}
