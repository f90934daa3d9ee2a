#include "panels/render/PresetLines.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/PathOps.h"

std::vector<std::pair<CKvString, CKvString>> ReadPresetLines(const CKvString& path, bool& read) {
    std::vector<std::pair<CKvString, CKvString>> lines;
    CKvString text;
    read = LoadFromFile(text, path, false);
    std::string all = text.Str();
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        std::string name = line.substr(0, tab), value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        value =
            first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t") - first + 1);
        if (value.empty()) value = name;
        if (value.empty()) continue;
        lines.emplace_back(CKvString(name.c_str()), CKvString(value.c_str()));
    }
    return lines;
}

std::vector<CKvString> ListPresetFiles(const std::vector<CKvString>& folders, const char* extension) {
    std::vector<CKvString> paths;
    for (const CKvString& folder : folders) {
        std::error_code failed;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.GetText(), failed))
            if (entry.is_regular_file(failed) &&
                CKvString(entry.path().extension().string().c_str()).EqualsNoCase(extension))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) paths.emplace_back(file.string().c_str());
    }
    return paths;
}
