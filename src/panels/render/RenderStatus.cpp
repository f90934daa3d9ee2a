#include "panels/render/RenderStatus.h"

#include <string>

namespace {

[[nodiscard]] std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    std::string trimmed;
    for (std::size_t i = begin; i < end; ++i)
        if (text[i] != '\n') trimmed += text[i];
    return trimmed;
}

}  // namespace

CKvRenderStatusRows::EAction CKvRenderStatusRows::Take(const CKvString& message, bool listEmpty, CKvString& row,
                                                       CKvString& timings) {
    if (message.IsEmpty()) return EAction::Ignore;
    std::string text = Trimmed(message.GetText());
    timings = CKvString();
    if (const auto bar = text.find('|'); bar != std::string::npos) {
        timings = CKvString(text.substr(bar).c_str());
        text.resize(bar);
    }
    if (text.empty()) return EAction::Ignore;
    std::string key;
    for (const char c : text)
        if (c < '0' || c > '9') key += c;
    const auto open = key.find('(');
    key = open == std::string::npos ? std::string() : key.substr(0, open);
    row = CKvString(text.c_str());
    const CKvString newKey(key.c_str());
    const bool shares = !listEmpty && !newKey.IsEmpty() && newKey.EqualsNoCase(m_lastKey.GetText());
    m_lastKey = newKey;
    return shares ? EAction::ReplaceLast : EAction::Append;
}
