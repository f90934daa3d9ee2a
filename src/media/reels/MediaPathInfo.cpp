#include "media/reels/MediaPathInfo.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Environment.h"
#include "core/Path.h"
#include "core/settings/ObservableSettings.h"

namespace {

struct KindByExtension {
    std::string_view extension;  // without the dot, lower case
    EMediaKind kind;
};

// Compared without regard to case. Still images are what the format registry reads; camera raw frames that
// come one file per frame count as stills too. "cin", "yuv" and "yuv10" depend on settings (`KindOfExtension`).
constexpr std::array kExtensions{
    KindByExtension{"araw", EMediaKind::Still},       KindByExtension{"ari", EMediaKind::Still},
    KindByExtension{"bmp", EMediaKind::Still},        KindByExtension{"cr2", EMediaKind::Still},
    KindByExtension{"crw", EMediaKind::Still},        KindByExtension{"dcr", EMediaKind::Still},
    KindByExtension{"dpx", EMediaKind::Still},        KindByExtension{"dng", EMediaKind::Still},
    KindByExtension{"exr", EMediaKind::Still},        KindByExtension{"fhgap", EMediaKind::Still},
    KindByExtension{"fhgdi", EMediaKind::Still},      KindByExtension{"fhgdp", EMediaKind::Still},
    KindByExtension{"fhgfi", EMediaKind::Still},      KindByExtension{"fhgfp", EMediaKind::Still},
    KindByExtension{"fhggi", EMediaKind::Still},      KindByExtension{"fhggp", EMediaKind::Still},
    KindByExtension{"fhghi", EMediaKind::Still},      KindByExtension{"fhghp", EMediaKind::Still},
    KindByExtension{"fhgii", EMediaKind::Still},      KindByExtension{"fhgip", EMediaKind::Still},
    KindByExtension{"fhgji", EMediaKind::Still},      KindByExtension{"fhgjp", EMediaKind::Still},
    KindByExtension{"fhgki", EMediaKind::Still},      KindByExtension{"fhgkp", EMediaKind::Still},
    KindByExtension{"fhgli", EMediaKind::Still},      KindByExtension{"fhglp", EMediaKind::Still},
    KindByExtension{"fhgwa", EMediaKind::Still},      KindByExtension{"fhgwc", EMediaKind::Still},
    KindByExtension{"fhgwf", EMediaKind::Still},      KindByExtension{"gif", EMediaKind::Still},
    KindByExtension{"iff", EMediaKind::Still},        KindByExtension{"jpg", EMediaKind::Still},
    KindByExtension{"jpeg", EMediaKind::Still},       KindByExtension{"jp2", EMediaKind::Still},
    KindByExtension{"j2k", EMediaKind::Still},        KindByExtension{"jpc", EMediaKind::Still},
    KindByExtension{"j2c", EMediaKind::Still},        KindByExtension{"mim", EMediaKind::Still},
    KindByExtension{"mpo", EMediaKind::Still},        KindByExtension{"mrw", EMediaKind::Still},
    KindByExtension{"nef", EMediaKind::Still},        KindByExtension{"orf", EMediaKind::Still},
    KindByExtension{"pcx", EMediaKind::Still},        KindByExtension{"pic", EMediaKind::Still},
    KindByExtension{"pgm", EMediaKind::Still},        KindByExtension{"png", EMediaKind::Still},
    KindByExtension{"raf", EMediaKind::Still},        KindByExtension{"raw", EMediaKind::Still},
    KindByExtension{"rgb", EMediaKind::Still},        KindByExtension{"rgbe", EMediaKind::Still},
    KindByExtension{"rgbea", EMediaKind::Still},      KindByExtension{"rla", EMediaKind::Still},
    KindByExtension{"rle", EMediaKind::Still},        KindByExtension{"rpf", EMediaKind::Still},
    KindByExtension{"sgi", EMediaKind::Still},        KindByExtension{"tga", EMediaKind::Still},
    KindByExtension{"tif", EMediaKind::Still},        KindByExtension{"tiff", EMediaKind::Still},
    KindByExtension{"wcr", EMediaKind::Still},        KindByExtension{"fhgwb", EMediaKind::FhgFrame},
    KindByExtension{"fhgwd", EMediaKind::FhgFrame},   KindByExtension{"fhgwe", EMediaKind::FhgFrame},
    KindByExtension{"fhgwg", EMediaKind::FhgFrame},   KindByExtension{"fhgwr", EMediaKind::FhgFrame},
    KindByExtension{"fhgmp", EMediaKind::FhgFrame},   KindByExtension{"khss", EMediaKind::Movie},
    KindByExtension{"mov", EMediaKind::Movie},        KindByExtension{"qt", EMediaKind::Movie},
    KindByExtension{"avi", EMediaKind::Movie},        KindByExtension{"mpg", EMediaKind::Movie},
    KindByExtension{"mpeg", EMediaKind::Movie},       KindByExtension{"mv1", EMediaKind::Movie},
    KindByExtension{"mv2", EMediaKind::Movie},        KindByExtension{"mp2", EMediaKind::Movie},
    KindByExtension{"cine", EMediaKind::Movie},       KindByExtension{"siv", EMediaKind::Movie},
    KindByExtension{"cci", EMediaKind::Movie},        KindByExtension{"chd", EMediaKind::Movie},
    KindByExtension{"r3d", EMediaKind::Movie},        KindByExtension{"rdc", EMediaKind::Movie},
    KindByExtension{"mp4", EMediaKind::Movie},        KindByExtension{"m4v", EMediaKind::Movie},
    KindByExtension{"mxf", EMediaKind::Movie},        KindByExtension{"mcf", EMediaKind::Movie},
    KindByExtension{"wav", EMediaKind::Audio},        KindByExtension{"aif", EMediaKind::Audio},
    KindByExtension{"aiff", EMediaKind::Audio},       KindByExtension{"aifc", EMediaKind::Audio},
    KindByExtension{"kvau", EMediaKind::Audio},       KindByExtension{"cube", EMediaKind::Lut},
    KindByExtension{"3dl", EMediaKind::Lut},          KindByExtension{"lut", EMediaKind::Lut},
    KindByExtension{"klx", EMediaKind::Lut},          KindByExtension{"svcp", EMediaKind::Lut},
    KindByExtension{"klut", EMediaKind::Lut},         KindByExtension{"kvlut", EMediaKind::Lut},
    KindByExtension{"txt", EMediaKind::Lut},          KindByExtension{"ifl", EMediaKind::IflList},
    KindByExtension{"kvcp", EMediaKind::Composition}, KindByExtension{"kvpl", EMediaKind::Composition},
    KindByExtension{"edl", EMediaKind::Edl},          KindByExtension{"look", EMediaKind::Look},
};

const IKvSettings& UserSettings() {
    return CKvEnvironment::Instance().GetUserSettings();
}

EMediaKind KindOfExtension(const CKvString& extension) {  // without the dot
    char lower[8];
    const std::string_view text = extension.View();
    if (text.size() > sizeof lower) return EMediaKind::Unknown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        lower[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    }
    const std::string_view folded(lower, text.size());
    // Cineon stills share their extension with a camera's movies; raw YUV files are frames or one movie.
    if (folded == "cin")
        return UserSettings().GetBool("Application.FileFormats.Cine.AllowCinExtension", false) ? EMediaKind::Movie
                                                                                               : EMediaKind::Still;
    if (folded == "yuv" || folded == "yuv10")
        return UserSettings().GetBool("Application.FileFormats.YUV.LoadAsFrameSequence", true) ? EMediaKind::Still
                                                                                               : EMediaKind::Movie;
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

int FindFrameMark(const CKvString& path) {
    const int nameStart = std::max(path.ReverseFindChar('/'), path.ReverseFindChar('\\')) + 1;
    return path.FindChar('#', nameStart);
}

bool IsVideoMediaKind(EMediaKind kind) {
    return kind == EMediaKind::Movie || kind == EMediaKind::FhgFrame || kind == EMediaKind::Still ||
           kind == EMediaKind::NumberedStill;
}

void CKvMediaPathInfo::Classify(const CKvString& path) {
    *this = CKvMediaPathInfo();
    if (path.IsEmpty()) return;
    // A template source is a movie of its own kind; it has no folder and no file name.
    if (path.StartsWith("Ctplt:", false)) {
        m_kind = EMediaKind::Movie;
        return;
    }
    CKvString normal(path);
    normal.ReplaceChar('\\', '/');
    const int slash = normal.ReverseFindChar('/');
    m_folder = normal.Left(slash + 1);
    const CKvString fileName = normal.Mid(slash + 1);
    m_pattern = fileName;
    // A name without an extension counts as a still image, as frames from some scanners come. It gains no dot:
    // "render0005" is the frame of the pattern "render#", not of "render#.", which would name another file here.
    const int dot = fileName.ReverseFindChar('.');
    const CKvString stem = dot < 0 ? fileName : fileName.Left(dot);
    const CKvString extension = dot < 0 ? CKvString() : fileName.Mid(dot + 1);
    const CKvString dottedExtension = dot < 0 ? CKvString() : "." + extension;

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

    m_kind = extension.IsEmpty() ? EMediaKind::Still : KindOfExtension(extension);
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
    m_pattern = CKvString(name.substr(0, begin)) + "#" + CKvString(name.substr(end)) + dottedExtension;
}
