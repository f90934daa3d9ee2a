#include "panels/browsers/reels/ReelMatch.h"

#include <algorithm>

#include "core/Path.h"
#include "media/reels/MediaPathInfo.h"

namespace ReelMatch {

namespace {

void AddOnce(std::vector<CKvString>& patterns, CKvString pattern) {
    // "#" stands for a frame number's digits; runs of "*" are one.
    pattern.Replace("#", "*");
    while (pattern.Find("**") >= 0) pattern.Replace("**", "*");
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(pattern);
}

CKvString NameWithoutExtension(const CKvString& path) {
    CKvString name;
    SplitPath(path, nullptr, nullptr, &name, nullptr);
    return name;
}

CKvString Significant(const CKvString& pattern) {
    CKvString text = pattern;
    text.Replace("*", "");
    text.Replace("?", "");
    return text;
}

}  // namespace

std::vector<CKvString> Patterns(const CKvString& sourcePath, const CKvString& reelId, const CKvString& reelName) {
    std::vector<CKvString> patterns;
    if (!sourcePath.IsEmpty()) {
        CKvString path = sourcePath;
        path.NormalizePath();
        AddOnce(patterns, path);
        AddOnce(patterns, "*" + GetFileName(path) + "*");
        if (const CKvString name = NameWithoutExtension(path); !name.IsEmpty()) AddOnce(patterns, "*" + name + "*");
        CKvString folder = GetFolder(path);
        while (folder.EndsWith("/")) folder = folder.Left(folder.GetLength() - 1);
        if (!folder.IsEmpty()) AddOnce(patterns, "*" + folder + "*");
    }
    for (const CKvString& text : {reelId, reelName}) {
        if (text.IsEmpty()) continue;
        AddOnce(patterns, "*" + text + "*");
        const CKvString name = NameWithoutExtension(text);
        if (name.IsEmpty()) continue;
        AddOnce(patterns, "*" + name + "*");
        const bool camera = name.GetLength() > 2 &&
                            (name.EndsWith("_F") || name.EndsWith("_H") || name.EndsWith("_M") || name.EndsWith("_P"));
        if (!camera) continue;
        const CKvString stem = name.Left(name.GetLength() - 2);
        AddOnce(patterns, "*" + stem + "*.RDC");
        AddOnce(patterns, "*" + stem + "*.R3D");
    }
    return patterns;
}

bool IsPictureMedia(const CKvString& path) {
    // A sequence's pattern classifies as one of its frames would.
    CKvString probe = path;
    if (GetFileName(path).FindChar('#') >= 0) probe.Replace("#", "0");
    return IsVideoMediaKind(CKvMediaPathInfo(probe).GetKind());
}

std::int32_t Choose(const std::vector<CKvString>& patterns, const std::vector<CKvString>& candidates) {
    std::int32_t best = -1;
    std::int32_t bestLength = -1;
    for (const CKvString& pattern : patterns) {
        std::int32_t match = -1;
        bool ambiguous = false;
        for (std::size_t i = 0; i < candidates.size() && !ambiguous; ++i) {
            if (!candidates[i].MatchesWildcards(pattern)) continue;
            ambiguous = match >= 0;
            match = std::int32_t(i);
        }
        if (ambiguous || match < 0) continue;
        const std::int32_t length = Significant(pattern).GetLength();
        if (best < 0 || length > bestLength) {
            best = match;
            bestLength = length;
        }
    }
    return best;
}

}  // namespace ReelMatch
