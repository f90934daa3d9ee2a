#include "core/PathOps.h"

#include <ctime>
#include <string>

#include "core/Path.h"
#include "core/TextLayout.h"
#include "platform/FileIo.h"

namespace {

constexpr std::string_view kFileNameSet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.^&'@()[],$=!-#{}%+ ";
constexpr std::string_view kSimpleNameSet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.";

bool InSet(std::string_view set, char c) {
    return c != 0 && set.find(c) != std::string_view::npos;
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One byte of a file name or path. At is the index the byte has (or will have) in the result; previous the byte
// before it.
bool Allowed(char c, bool path, int at, char previous, bool repairing) {
    if (InSet(kFileNameSet, c)) return true;
    if (!path) return false;
    if (c == '/') return true;
    if (c == ':') return at == 1 && (!repairing || IsAsciiLetter(previous));
    return false;
}

bool CheckName(const CKvString& text, bool path) {
    const char* p = text.GetText();
    for (int i = 0; p[i] != 0;) {
        const int length = CKvString::Utf8CharLength(p + i);
        if (length == 0) return false;
        if (length == 1 && !Allowed(p[i], path, i, i > 0 ? p[i - 1] : 0, false)) return false;
        i += length;
    }
    return true;
}

void RepairName(CKvString& text, bool path, char replacement) {
    const char* p = text.GetText();
    std::string result;
    result.reserve(static_cast<std::size_t>(text.GetLength()));
    for (int i = 0; p[i] != 0;) {
        const int length = CKvString::Utf8CharLength(p + i);
        if (length == 0) {
            ++i;  // a stray continuation byte or a cut sequence goes, one byte at a time
            continue;
        }
        if (length == 1) {
            const int at = static_cast<int>(result.size());
            const char previous = result.empty() ? 0 : result.back();
            result += Allowed(p[i], path, at, previous, true) ? p[i] : replacement;
        } else {
            result.append(p + i, static_cast<std::size_t>(length));
        }
        i += length;
    }
    text = CKvString(result);
}

bool IsWholeNumber(const CKvString& digits) {
    std::int32_t value = 0;
    return !digits.IsEmpty() && digits.ToInt(value);
}

}  // namespace

bool IsValidFileName(const CKvString& name) {
    return CheckName(name, false);
}
bool IsValidPath(const CKvString& path) {
    return CheckName(path, true);
}
void MakeValidFileName(CKvString& name, char replacement) {
    RepairName(name, false, replacement);
}
void MakeValidPath(CKvString& path, char replacement) {
    RepairName(path, true, replacement);
}

bool IsSimpleName(const CKvString& name) {
    return name.ContainsOnly(CKvString(kSimpleNameSet));
}

void MakeSimpleName(CKvString& name, char replacement) {
    name.ReplaceCharsNotIn(CKvString(kSimpleNameSet), replacement);
}

CKvString GetFrameFileExtension(const CKvString& path) {
    CKvString name, extension;
    SplitPath(path, nullptr, nullptr, &name, &extension);
    if (extension.IsEmpty() || IsWholeNumber(extension.Mid(1))) return GetFileExtension(name);
    return extension;
}

bool SetDefaultExtension(CKvString& path, const CKvString& extension) {
    if (!GetFileExtension(path).IsEmpty()) return false;
    path = MakePath(CKvString(), CKvString(), path, extension);
    return true;
}

bool IsInFolder(const CKvString& path, const CKvString& folder) {
    if (!path.StartsWith(folder)) return false;
    return path.GetLength() == folder.GetLength() || folder.EndsWith("/") || path.GetAt(folder.GetLength()) == '/';
}

bool MakeRelative(CKvString& path, const CKvString& base) {
    if (!IsAbsolutePath(path) || !IsAbsolutePath(base)) return false;
    CKvString rest(path);
    rest.ReplaceChar('\\', '/');
    CKvString folders(base);
    folders.ReplaceChar('\\', '/');
    if (rest.GetLength() > 1 && rest.EndsWith("/")) rest.RemoveRight(1);

    // The root must be the same: "/" for this machine, the drive or the server and share of a path written on
    // another. Those leading components must match; the folders below them may differ.
    const bool network = rest.StartsWith("//");
    const bool drive = !network && rest.GetAt(1) == ':';
    if (network != folders.StartsWith("//")) return false;
    if (drive != (!folders.StartsWith("//") && folders.GetAt(1) == ':')) return false;
    if (network) {
        rest.RemoveLeft(2);
    } else if (!drive) {
        rest.RemoveLeft(1);
    }
    int required = network ? 2 : drive ? 1 : 0;

    CKvString result;
    CKvString component;
    bool matching = true;
    while (folders.NextToken("/", component)) {
        if (matching) {
            const bool whole = rest.StartsWith(component) &&
                               (rest.GetLength() == component.GetLength() || rest.GetAt(component.GetLength()) == '/');
            if (whole) {
                rest.RemoveLeft(component.GetLength() + 1);
                if (required > 0) --required;
                continue;
            }
            if (required > 0) return false;
            matching = false;
        }
        result.Append("../");
    }
    if (required > 0) return false;
    result += rest;
    if (result.StartsWith("/")) result.RemoveLeft(1);
    if (result.EndsWith("/")) result.RemoveRight(1);
    path = result;
    return true;
}

void ExpandEnvironmentVariables(CKvString& text) {
    int at = text.FindChar('%');
    while (at >= 0) {
        const CKvString prefix = text.Left(at);
        CKvString rest = text.Mid(at + 1);
        const int close = rest.FindChar('%');
        CKvString value;
        if (close <= 0) {
            value = "%";
        } else {
            value = GetEnvironmentValue(rest.Left(close));
            rest.RemoveLeft(close + 1);
        }
        text = prefix + value + rest;
        at = text.FindChar('%', prefix.GetLength() + value.GetLength());
    }
}

bool LoadFromFile(CKvString& text, CKvString path, bool binary) {
    path.NormalizePath();
    std::string bytes;
    if (!platform::ReadWholeFile(path.Str(), bytes)) {
        text = CKvString();
        return false;
    }
    text = CKvString(bytes.c_str());  // ends at the first NUL
    if (!binary) ConvertLineEnds(text, ELineEnds::LineFeed);
    return true;
}

bool SaveToFile(const CKvString& text, CKvString path, bool binary) {
    path.NormalizePath();
    return platform::ReplaceFile(path.Str(), text.View()).Ok();
}

CKvString MakeTimestampName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[128] = {};
    char time[128] = {};
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    CKvString name = CKvString("_d") + date + "_t" + time;
    MakeSimpleName(name, '-');
    return name;
}

bool CheckMediaPath(const CKvString& path, CKvString& reason) {
    for (const char c : path.View()) {
        const char* what = nullptr;
        if (c == '"') {
            what = "a double quote (\")";
        } else if (c == '|') {
            what = "a bar (|)";
        } else if (c == '\\') {
            what = "a backslash (\\)";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            what = "a control character";
        }
        if (what != nullptr) {
            reason.Format(
                "Cannot use the media path \"%s\": it holds %s, which compositions, keys and the movie "
                "host's commands reserve. Rename the file or its folder.",
                path.GetText(), what);
            return false;
        }
    }
    return true;
}
