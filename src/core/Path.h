#pragma once

#include "core/String.h"

// Taking paths apart, building them and making them absolute, and the folders of the program and the user.
//
// The separator is '/'; a '\' read from anywhere becomes '/' when the path is normalised. A folder path that
// these functions produce ends with '/', a file path does not. Paths compare case-sensitively: A.dpx and a.dpx are
// two files. "X:/…" and "//server/share/…" paths written on another machine count as absolute and are kept as
// they are; they are offline here.

/// The parts of a normalised path: drive ("X:" of a foreign drive path, else empty), folder (up to and including
/// the last '/'), name, and extension (from the name's last dot, dot included). Double quotes around the path are
/// dropped. Any output may be null.
void SplitPath(CKvString path, CKvString* drive, CKvString* folder, CKvString* name, CKvString* extension);
/// Joins the parts with '/' where needed (a dot before the extension) and normalises the result. A leading '/' of
/// the first part that is written is kept, so "/a" stays absolute whichever part holds it.
[[nodiscard]] CKvString MakePath(const CKvString& drive, const CKvString& folder, const CKvString& name,
                                 const CKvString& extension);
/// Name and extension.
[[nodiscard]] CKvString GetFileName(const CKvString& path);
/// The extension with its dot, or empty.
[[nodiscard]] CKvString GetFileExtension(const CKvString& path);
/// Drive and folder with a trailing '/', or empty for a bare name.
[[nodiscard]] CKvString GetFolder(const CKvString& path);
/// The folder above, with a trailing '/'; empty above the root.
[[nodiscard]] CKvString GetParentFolder(const CKvString& folder);
/// The last component of a folder path ("b" of "/a/b/").
[[nodiscard]] CKvString GetFolderName(const CKvString& folder);
/// True for "/…" (and so "//server/share"), "X:/…" and "X:\…", unless a component is ".." or an inner ".".
/// The path is not normalised first.
[[nodiscard]] bool IsAbsolutePath(const CKvString& path);
/// An absolute path comes back normalised and otherwise as it is; "~" and "~/…" lie in the home folder ("~/x" gives the
/// folder path "$HOME/x/"); anything else is joined to base.
[[nodiscard]] CKvString MakeAbsolutePath(const CKvString& path, const CKvString& base);
/// A network-browse pseudo path ("///" + fields + ':' + plain path) becomes its plain path.
void StripNetworkBrowsePrefix(CKvString& path);

/// The folder of the running program, with a trailing '/'. Computed once.
[[nodiscard]] const CKvString& GetProgramFolder();
/// The running program's file name. Computed once.
[[nodiscard]] const CKvString& GetProgramFileName();
/// The process's current folder, without a trailing '/'.
[[nodiscard]] CKvString GetCurrentFolder();

enum class ESpecialFolder {
    Desktop,          // the XDG desktop folder, else the home folder
    Home,             // $HOME: where "~" and the "Home" label lead
    ApplicationData,  // $XDG_CONFIG_HOME, else ~/.config
};
/// The folder without a trailing '/'; empty when it is not known.
[[nodiscard]] CKvString GetSpecialFolder(ESpecialFolder folder);

/// The display form of the desktop and home folders: a leading label ("Desktop", "Home", translated) stands for
/// the folder. Expand turns the label back into the folder; Abbreviate does the reverse. The home forms also take
/// a leading "~". Only whole leading components are replaced.
void ExpandDesktopLabel(CKvString& path);
void AbbreviateDesktopPath(CKvString& path);
void ExpandHomeLabel(CKvString& path);
void AbbreviateHomePath(CKvString& path);

/// The value of an environment variable, empty when it is not set.
[[nodiscard]] CKvString GetEnvironmentValue(const CKvString& name);
/// The system's text for the calling thread's last error (errno), empty when it is 0.
[[nodiscard]] CKvString GetLastErrorText();
