#include "media/cache/FrameKey.h"

#include "imaging/RenderQuality.h"

namespace {

/// Cuts the key at the last `opener` when it ends with `closer`; the text from the opener on goes.
void CutGroup(CKvString& key, const char* opener, const char* closer) {
    if (!key.EndsWith(closer)) return;
    const int at = key.ReverseFind(opener);
    if (at >= 0) key = key.Left(at);
}

/// Removes `suffix` (letter case ignored) when the key ends with it.
bool CutSuffix(CKvString& key, const char* suffix) {
    if (!key.EndsWith(suffix, false)) return false;
    key.RemoveRight(CKvString(suffix).GetLength());
    return true;
}

}  // namespace

void StripFrameKeySuffixes(CKvString& key, bool* nonRgbAllowed) {
    CutGroup(key, "::{", "}");
    CutGroup(key, "::[", "]");
    CutSuffix(key, "::AnyCS");
    if (CutSuffix(key, "::RGBOnly") && nonRgbAllowed != nullptr) *nonRgbAllowed = false;
    if (key.EndsWith("UID", false)) {
        const int at = key.ReverseFind("::");
        if (at >= 0) key = key.Left(at);
    }
}

bool SplitQualitySuffix(const CKvString& key, CKvString& base, CKvString& qualityText) {
    if (!key.EndsWith("}")) return false;
    const int at = key.ReverseFind("::{");
    if (at < 0) return false;
    base = key.Left(at);
    qualityText = key.Mid(at + 3, key.GetLength() - at - 4);
    return true;
}

CKvString MakeQualityKey(const CKvString& base, const CKvRenderQuality& quality) {
    return base + "::{" + quality.ToText() + "}";
}

bool IsRightEyeKey(const CKvString& key) {
    return key.EndsWith("::R", false) || key.Find("::R::") >= 0;
}

CKvString ErrorFrameCaption(const CKvString& decorated) {
    // Without its decorations a still's key is its path, which the caption shows whole.
    CKvString key = decorated;
    StripFrameKeySuffixes(key, nullptr);
    const int first = key.Find("::");
    if (first < 0) return key;
    CKvString caption = key.Mid(first + 2);
    const int next = caption.Find("::");
    if (next > 0) caption = caption.Left(next);
    return caption;
}
