#include "panels/browsers/presets/PresetOrder.h"

#include <algorithm>
#include <string_view>

#include "core/FileSystem.h"
#include "core/PathOps.h"
#include "core/settings/Settings.h"

namespace kvpresetorder {

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char a = text[text.size() - tail.size() + i];
        if ((a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) != tail[i]) return false;
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

CKvString OrderFilePath(const CKvString& folder) {
    CKvString path = folder;
    if (!path.IsEmpty() && !std::string_view(path.GetText()).ends_with('/')) path += "/";
    return path + kFileName;
}

}  // namespace

std::map<std::string, std::uint32_t> ParseOrder(const CKvString& value) {
    std::map<std::string, std::uint32_t> places;
    const std::string_view text(value.GetText(), value.GetLength());
    std::uint32_t next = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t bar = std::min(text.find('|', start), text.size());
        std::string_view token = text.substr(start, bar - start);
        start = bar + 1;
        const auto first = token.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) continue;
        token = token.substr(first, token.find_last_not_of(" \t\r\n") - first + 1);
        if (token.find('.') != std::string_view::npos &&
            (EndsWithNoCase(token, ".look") || EndsWithNoCase(token, ".mask")))
            token.remove_suffix(5);
        places[Lower(std::string(token))] = next++;
    }
    return places;
}

std::map<std::string, std::uint32_t> ReadOrderFile(const CKvString& folder) {
    const CKvString path = OrderFilePath(folder);
    if (!FileExists(path, false)) return {};
    CKvSettings store(path, CKvString("TNDirInfo"), false);
    if (!store.Load()) return {};
    return ParseOrder(store.GetString(CKvString("customorder"), CKvString()));
}

CKvString FormatOrderFile(const std::vector<CKvString>& names) {
    std::string text = "<?xml version=\"1.0\" ?>\n\n<TNDirInfo>\n  <CustomOrder>\"";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "\n    ";
        for (const char c : names[i]) {
            if (c == '"') text += '"';
            text += c;
        }
        text += i + 1 < names.size() ? "|" : "\"";
    }
    text += "\n  </CustomOrder>\n</TNDirInfo>";
    return CKvString(text);
}

bool WriteOrderFile(const CKvString& folder, const std::vector<CKvString>& names) {
    const CKvString path = OrderFilePath(folder);
    if (names.empty()) return DeleteFile(path) || !FileExists(path, true);
    return SaveToFile(FormatOrderFile(names), path, false);
}

}  // namespace kvpresetorder
