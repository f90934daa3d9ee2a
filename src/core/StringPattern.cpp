// Frame numbers in file names: the printf pattern of a numbered name, '#' patterns, number suffixes, and the
// time-code text of a frame count.

#include <cmath>

#include "core/String.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// `text` with every '%' doubled, so that it can stand inside a printf format.
std::string EscapePercent(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

}  // namespace

CKvString CKvString::ToNumberPattern(std::uint32_t& number) const {
    const std::string_view text = View();
    std::size_t end = text.size();
    while (end > 0 && !IsDigit(text[end - 1])) --end;
    if (end == 0) {
        number = 0;
        return CKvString(EscapePercent(text));
    }
    std::size_t start = end - 1;
    while (start > 0 && IsDigit(text[start - 1])) --start;

    const CKvString digits(text.substr(start, end - start));
    number = digits.AsUInt();
    std::string pattern = EscapePercent(text.substr(0, start));
    pattern += '%';
    if (text[start] == '0') pattern += "0" + std::to_string(end - start);
    pattern += 'i';
    pattern += EscapePercent(text.substr(end));
    return CKvString(pattern);
}

void CKvString::ReplaceNumberFormats() {
    for (int width = 1; width <= 15 && Find("%0") >= 0; ++width)
        Replace(("%0" + std::to_string(width) + "d").c_str(), "#");
}

bool CKvString::RemoveNumberSuffix(char separator) {
    const int at = ReverseFindChar(separator);
    std::uint32_t number = 0;
    if (at < 0 || !Mid(at + 1).ToUInt(number)) return false;
    Truncate(at);
    return true;
}

CKvString CKvString::FramesToTimecodeText(double fps, std::int64_t frames) {
    // Without a frame rate there are no seconds: everything counts as frames.
    const auto seconds = fps > 0 ? static_cast<long long>(std::trunc(double(frames) / fps)) : 0LL;
    const long long hours = seconds / 3600;
    const long long rest = frames - static_cast<long long>(std::trunc(double(seconds) * fps));
    CKvString text;
    text.Format("%02lld:%02lld:%02lld:%02lld", hours, seconds / 60 - hours * 60, seconds % 60, rest);
    return text;
}
