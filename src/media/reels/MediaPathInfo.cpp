#include "media/reels/MediaPathInfo.h"

#include <array>
#include <string_view>

#include "core/Path.h"

namespace {

struct KindByExtension {
    std::string_view extension;  // without the dot, lower case
    EMediaKind kind;
};

// Compared without regard to case. Still images are what the format registry reads; camera raw frames that
// come one file per frame count as stills too.
constexpr std::array kExtensions{
    KindByExtension{"dpx", EMediaKind::Still},        KindByExtension{"cin", EMediaKind::Still},
    KindByExtension{"exr", EMediaKind::Still},        KindByExtension{"tif", EMediaKind::Still},
    KindByExtension{"tiff", EMediaKind::Still},       KindByExtension{"png", EMediaKind::Still},
    KindByExtension{"jpg", EMediaKind::Still},        KindByExtension{"jpeg", EMediaKind::Still},
    KindByExtension{"bmp", EMediaKind::Still},        KindByExtension{"tga", EMediaKind::Still},
    KindByExtension{"sgi", EMediaKind::Still},        KindByExtension{"rgb", EMediaKind::Still},
    KindByExtension{"pic", EMediaKind::Still},        KindByExtension{"iff", EMediaKind::Still},
    KindByExtension{"rla", EMediaKind::Still},        KindByExtension{"pcx", EMediaKind::Still},
    KindByExtension{"gif", EMediaKind::Still},        KindByExtension{"mpo", EMediaKind::Still},
    KindByExtension{"ari", EMediaKind::Still},        KindByExtension{"raw", EMediaKind::Still},
    KindByExtension{"dng", EMediaKind::Still},        KindByExtension{"mim", EMediaKind::Still},
    KindByExtension{"yuv", EMediaKind::Still},        KindByExtension{"cr2", EMediaKind::Still},
    KindByExtension{"nef", EMediaKind::Still},        KindByExtension{"fhgwb", EMediaKind::FhgFrame},
    KindByExtension{"fhgwd", EMediaKind::FhgFrame},   KindByExtension{"fhgwe", EMediaKind::FhgFrame},
    KindByExtension{"fhgwg", EMediaKind::FhgFrame},   KindByExtension{"fhgwr", EMediaKind::FhgFrame},
    KindByExtension{"fhgmp", EMediaKind::FhgFrame},   KindByExtension{"mov", EMediaKind::Movie},
    KindByExtension{"qt", EMediaKind::Movie},         KindByExtension{"mp4", EMediaKind::Movie},
    KindByExtension{"m4v", EMediaKind::Movie},        KindByExtension{"avi", EMediaKind::Movie},
    KindByExtension{"mxf", EMediaKind::Movie},        KindByExtension{"khss", EMediaKind::Movie},
    KindByExtension{"cine", EMediaKind::Movie},       KindByExtension{"siv", EMediaKind::Movie},
    KindByExtension{"r3d", EMediaKind::Movie},        KindByExtension{"mcf", EMediaKind::Movie},
    KindByExtension{"wav", EMediaKind::Audio},        KindByExtension{"aif", EMediaKind::Audio},
    KindByExtension{"aiff", EMediaKind::Audio},       KindByExtension{"aifc", EMediaKind::Audio},
    KindByExtension{"cube", EMediaKind::Lut},         KindByExtension{"3dl", EMediaKind::Lut},
    KindByExtension{"lut", EMediaKind::Lut},          KindByExtension{"ifl", EMediaKind::IflList},
    KindByExtension{"kvcp", EMediaKind::Composition}, KindByExtension{"kvpl", EMediaKind::Composition},
    KindByExtension{"edl", EMediaKind::Edl},          KindByExtension{"look", EMediaKind::Look},
};

EMediaKind KindOfExtension(const CKvString& extension) {  // without the dot
    char lower[8];
    const std::string_view text = extension.View();
    if (text.size() > sizeof lower) return EMediaKind::Unknown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        lower[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    }
    const std::string_view folded(lower, text.size());
    for (const auto& [name, kind] : kExtensions) {
        if (name == folded) return kind;
    }
    return EMediaKind::Unknown;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a run of decimal digits; false when it does not fit 32 bits.
bool DigitsValue(std::string_view digits, std::int32_t& value) {
    std::int64_t result = 0;
    for (char c : digits) {
        result = result * 10 + (c - '0');
        if (result > INT32_MAX) return false;
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace

bool IsVideoMediaKind(EMediaKind kind) {
    return kind == EMediaKind::Movie || kind == EMediaKind::FhgFrame || kind == EMediaKind::Still ||
           kind == EMediaKind::NumberedStill;
}

void CKvMediaPathInfo::Classify(const CKvString& path) {
    *this = CKvMediaPathInfo();
    CKvString normal(path);
    normal.ReplaceChar('\\', '/');
    const int slash = normal.ReverseFindChar('/');
    m_folder = normal.Left(slash + 1);
    const CKvString fileName = normal.Mid(slash + 1);
    m_pattern = fileName;
    if (normal.StartsWith("Ctplt:", false)) {
        m_kind = EMediaKind::Movie;
        return;
    }
    const int dot = fileName.ReverseFindChar('.');
    if (dot < 0) return;
    const CKvString stem = fileName.Left(dot);
    const CKvString extension = fileName.Mid(dot + 1);

    // name.0042: the extension itself is the frame number, when what comes before it is a still image or has no
    // extension of its own.
    const std::string_view ext = extension.View();
    if (!ext.empty() && ext.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int32_t number = 0;
        if (!DigitsValue(ext, number)) return;
        m_kind = EMediaKind::NumberedStill;
        m_frameNumber = number;
        m_digitCount = static_cast<std::int32_t>(ext.size());
        m_zeroPadded = ext.front() == '0';
        m_pattern = stem + ".#";
        return;
    }

    m_kind = KindOfExtension(extension);
    if (m_kind != EMediaKind::Still && m_kind != EMediaKind::FhgFrame) return;

    // The last digit run of the name is the frame number; a '-' before it is not a sign.
    const std::string_view name = stem.View();
    std::size_t end = name.size();
    while (end > 0 && !IsDigit(name[end - 1])) --end;
    if (end == 0) return;  // no digits: a single still (or an FHG frame without a number)
    std::size_t begin = end;
    while (begin > 0 && IsDigit(name[begin - 1])) --begin;
    std::int32_t number = 0;
    // A run too long for a frame number (a date stamp, say) leaves the file a single still.
    if (!DigitsValue(name.substr(begin, end - begin), number)) return;
    if (m_kind == EMediaKind::Still) m_kind = EMediaKind::NumberedStill;
    m_frameNumber = number;
    m_digitCount = static_cast<std::int32_t>(end - begin);
    m_zeroPadded = name[begin] == '0';
    m_pattern = CKvString(name.substr(0, begin)) + "#" + CKvString(name.substr(end)) + "." + extension;
}
