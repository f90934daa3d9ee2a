#include "core/Path.h"

#include <cerrno>

#include "core/Dictionary.h"
#include "platform/Folders.h"
#include "platform/Status.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(const CKvString& path) {
    return IsAsciiLetter(path.GetAt(0)) && path.GetAt(1) == ':';
}

CKvString WithoutTrailingSlash(CKvString path) {
    if (path.GetLength() > 1 && path.GetAt(path.GetLength() - 1) == '/') path.RemoveRight(1);
    return path;
}

// True when path begins with prefix followed by the end or a '/': "/home/al" does not lead "/home/alice".
bool LeadsWithFolder(const CKvString& path, const CKvString& prefix) {
    if (prefix.IsEmpty() || !path.StartsWith(prefix)) return false;
    const char next = path.GetAt(prefix.GetLength());
    return next == 0 || next == '/' || prefix.GetAt(prefix.GetLength() - 1) == '/';
}

// A display label leads when the path begins with it, in any case, followed by the end or a '/'.
bool LeadsWithLabel(const CKvString& path, const CKvString& label) {
    if (label.IsEmpty() || !path.StartsWith(label, false)) return false;
    const char next = path.GetAt(label.GetLength());
    return next == 0 || next == '/';
}

CKvString DesktopLabel() {
    return CKvDictionary::Instance().Translate("$$$/Desktop/TreeControl/Entries/Desktop=Desktop");
}
CKvString HomeLabel() {
    return CKvDictionary::Instance().Translate("$$$/Desktop/TreeControl/Entries/Home=Home");
}

void ReplaceLead(CKvString& path, int length, const CKvString& with) {
    path = with + path.Mid(length);
}

}  // namespace

void SplitPath(CKvString path, CKvString* drive, CKvString* folder, CKvString* name, CKvString* extension) {
    path.NormalizePath();
    int start = 0;
    int end = path.GetLength();
    while (start < end && path.GetAt(start) == '"') ++start;
    while (end > start && path.GetAt(end - 1) == '"') --end;
    path = path.Mid(start, end - start);

    int at = 0;
    if (HasDrive(path)) at = 2;
    if (drive != nullptr) *drive = path.Left(at);
    const int lastSlash = path.ReverseFindChar('/');
    const int nameStart = lastSlash >= at ? lastSlash + 1 : at;
    if (folder != nullptr) *folder = path.Mid(at, nameStart - at);
    const CKvString file = path.Mid(nameStart);
    const int dot = file.ReverseFindChar('.');
    if (name != nullptr) *name = dot >= 0 ? file.Left(dot) : file;
    if (extension != nullptr) *extension = dot >= 0 ? file.Mid(dot) : CKvString();
}

CKvString MakePath(const CKvString& drive, const CKvString& folder, const CKvString& name, const CKvString& extension) {
    CKvString path(drive.GetLength() + folder.GetLength() + name.GetLength() + extension.GetLength() + 3);
    if (!drive.IsEmpty()) {
        path += drive;
        if (!IsSeparator(drive.GetAt(drive.GetLength() - 1))) path.Append("/");
    }
    if (!folder.IsEmpty()) {
        // Only a separator that would double one already written goes; a leading '/' of the first part is the
        // root and stays.
        const int skip = !path.IsEmpty() && IsSeparator(folder.GetAt(0)) ? 1 : 0;
        path.Append(folder.GetText() + skip);
        if (!path.IsEmpty() && !IsSeparator(path.GetAt(path.GetLength() - 1))) path.Append("/");
    }
    if (!name.IsEmpty()) {
        const char* text = name.GetText();
        if (name.GetLength() >= 2 && text[0] == '.' && IsSeparator(text[1])) text += 2;
        if (!path.IsEmpty() && IsSeparator(text[0])) ++text;
        path.Append(text);
    }
    if (!extension.IsEmpty()) {
        path.Append(".");
        path.Append(extension.GetText() + (extension.GetAt(0) == '.' ? 1 : 0));
    }
    path.NormalizePath();
    return path;
}

CKvString GetFileName(const CKvString& path) {
    CKvString name, extension;
    SplitPath(path, nullptr, nullptr, &name, &extension);
    return MakePath(CKvString(), CKvString(), name, extension);
}

CKvString GetFileExtension(const CKvString& path) {
    CKvString extension;
    SplitPath(path, nullptr, nullptr, nullptr, &extension);
    return extension;
}

CKvString GetFolder(const CKvString& path) {
    CKvString drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr);
    return MakePath(drive, folder, CKvString(), CKvString());
}

CKvString GetParentFolder(const CKvString& folder) {
    CKvString path(folder);
    path.NormalizePath();
    if (path.IsEmpty()) return path;
    if (path.GetAt(path.GetLength() - 1) == '/') path.RemoveRight(1);
    const int slash = path.ReverseFindChar('/');
    return slash < 0 ? CKvString() : path.Left(slash + 1);
}

CKvString GetFolderName(const CKvString& folder) {
    CKvString path(folder);
    if (IsSeparator(path.GetAt(path.GetLength() - 1))) path.RemoveRight(1);
    return GetFileName(path);
}

bool IsAbsolutePath(const CKvString& path) {
    // Components, not bytes: "shot..v2.dpx" is a name, "a/../b" is not settled yet.
    const std::string_view text = path.View();
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t end = from;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::string_view component = text.substr(from, end - from);
        if (component == ".." || (component == "." && end < text.size() && from > 0)) return false;
        from = end + 1;
    }
    if (text.empty()) return false;
    if (text[0] == '/') return true;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') return true;
    return text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

CKvString MakeAbsolutePath(const CKvString& path, const CKvString& base) {
    // An absolute path only has its separators made '/'; nothing is joined to it.
    CKvString copy(path);
    copy.NormalizePath();
    if (IsAbsolutePath(path) || IsAbsolutePath(copy)) return copy;
    CKvString result;
    if (copy == "~") {
        result = GetSpecialFolder(ESpecialFolder::Home);
    } else if (copy.StartsWith("~/")) {
        result = MakePath(GetSpecialFolder(ESpecialFolder::Home), copy.Mid(2), CKvString(), CKvString());
    } else {
        // A path that begins with '/' is absolute here, so what is left is relative to base.
        result = base;
        if (base.IsEmpty() || base.GetAt(base.GetLength() - 1) != '/') result.Append("/");
        result += copy;
    }
    result.NormalizePath();
    return result;
}

void StripNetworkBrowsePrefix(CKvString& path) {
    if (!path.StartsWith("///")) return;
    const int colon = path.FindChar(':', 3);
    if (colon >= 0) path.RemoveLeft(colon + 1);
}

const CKvString& GetProgramFolder() {
    static const CKvString folder = GetFolder(CKvString(platform::ExecutablePath()));
    return folder;
}

const CKvString& GetProgramFileName() {
    static const CKvString name = GetFileName(CKvString(platform::ExecutablePath()));
    return name;
}

CKvString GetCurrentFolder() {
    return CKvString(platform::CurrentFolder());
}

CKvString GetSpecialFolder(ESpecialFolder folder) {
    switch (folder) {
        case ESpecialFolder::Desktop:
            return WithoutTrailingSlash(CKvString(platform::DesktopFolder()));
        case ESpecialFolder::Home:
            return WithoutTrailingSlash(CKvString(platform::HomeFolder()));
        case ESpecialFolder::ApplicationData:
            return WithoutTrailingSlash(CKvString(platform::ApplicationDataFolder()));
    }
    return CKvString();
}

void ExpandDesktopLabel(CKvString& path) {
    const CKvString label = DesktopLabel();
    if (LeadsWithLabel(path, label)) ReplaceLead(path, label.GetLength(), GetSpecialFolder(ESpecialFolder::Desktop));
}

void AbbreviateDesktopPath(CKvString& path) {
    const CKvString desktop = GetSpecialFolder(ESpecialFolder::Desktop);
    if (LeadsWithFolder(path, desktop)) ReplaceLead(path, desktop.GetLength(), DesktopLabel());
}

void ExpandHomeLabel(CKvString& path) {
    const CKvString label = HomeLabel();
    const CKvString home = GetSpecialFolder(ESpecialFolder::Home);
    if (LeadsWithLabel(path, label)) {
        ReplaceLead(path, label.GetLength(), home);
    } else if (LeadsWithLabel(path, "~")) {
        ReplaceLead(path, 1, home);
    }
}

void AbbreviateHomePath(CKvString& path) {
    const CKvString home = GetSpecialFolder(ESpecialFolder::Home);
    if (LeadsWithFolder(path, home)) {
        ReplaceLead(path, home.GetLength(), HomeLabel());
    } else if (LeadsWithLabel(path, "~")) {
        ReplaceLead(path, 1, HomeLabel());
    }
}

CKvString GetEnvironmentValue(const CKvString& name) {
    return CKvString(platform::EnvironmentValue(name.Str()));
}

CKvString GetLastErrorText() {
    return CKvString(platform::ErrorText(errno));
}
