#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/FileBytes.h"

// The user's list of settings (docs/settings.md) against the sources: every key it lists is named in src/, and
// every key that src/ reads from a settings store by its literal name is listed.

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

/// The keys of the document's tables: the first cell of each row, in backticks.
std::vector<std::string> DocumentedKeys() {
    const std::string text = ReadFileBytes(std::filesystem::path(TINTARA_SOURCE_DIR) / "docs/settings.md");
    std::vector<std::string> keys;
    const std::regex row(R"(^\| `([^`]+)` \|)", std::regex::multiline);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

struct SSources {
    std::set<std::string> literals;  // every string literal of src/, lower case
    std::set<std::string> readKeys;  // literal keys handed to a settings getter
};

SSources ScanSources() {
    SSources sources;
    const std::regex literal(R"dq("([^"\\\n]*)")dq");
    const std::regex getter(
        R"re(\bGet(?:OrInit)?(?:UInt|Int|Byte|Double|Bool|UInt64|Color|String|Text|Point|Rect|TimeCode)\(\s*)re"
        R"re((?:\w+,\s*)?(?:CKvString\()?"([A-Za-z]\w*(?:\.\w+)+)")re");
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(TINTARA_SOURCE_DIR) / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string text = ReadFileBytes(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
            sources.literals.insert(Lower((*it)[1]));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), getter); it != std::sregex_iterator(); ++it)
            sources.readKeys.insert((*it)[1]);
    }
    return sources;
}

/// Named whole, or as a section and a key within it ("Application.MainWindow" and "Fullscreen.Mode"), or as a
/// prefix and a part that the code joins ("ColorTransforms.PrinterLights.PointsNeutral." and "Red").
bool IsNamed(const std::string& key, const std::set<std::string>& literals) {
    const std::string lower = Lower(key);
    if (literals.count(lower)) return true;
    for (std::size_t at = 1; at < lower.size(); ++at) {
        const std::string head = lower.substr(0, at);
        if (!literals.count(head) || head.find('.') == std::string::npos) continue;
        if (literals.count(lower.substr(at))) return true;
        if (lower[at] == '.' && literals.count(lower.substr(at + 1))) return true;
    }
    return false;
}

TEST(SettingsDocs, EveryListedKeyIsReadAndEveryReadKeyIsListed) {
    const std::vector<std::string> documented = DocumentedKeys();
    ASSERT_GT(documented.size(), 100u);
    const SSources sources = ScanSources();
    for (const std::string& key : documented) EXPECT_TRUE(IsNamed(key, sources.literals)) << key;

    std::set<std::string> listed;
    for (const std::string& key : documented) listed.insert(Lower(key));
    // Frame and clip metadata share the getters and the dotted names, but live in no settings file.
    const char* const metadata[] = {"src.", "internal.", "audio.", "timeline.position", "timeline.timecode"};
    for (const std::string& key : sources.readKeys) {
        const std::string lower = Lower(key);
        if (std::any_of(std::begin(metadata), std::end(metadata),
                        [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; }))
            continue;
        const bool found = listed.count(lower) || std::any_of(listed.begin(), listed.end(), [&](const std::string& d) {
                               return d.size() > lower.size() && d.ends_with("." + lower);
                           });
        EXPECT_TRUE(found) << key << " is read in src/ but not listed in docs/settings.md";
    }
}

}  // namespace
