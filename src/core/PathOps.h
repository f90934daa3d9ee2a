#pragma once

#include "core/String.h"

// Operations on a string that holds a path or a file name: checking and repairing names, the extension of
// sequence frames, relating a path to a folder, expanding %NAME% variables, and reading and writing a whole
// file as text.

/// True when every one-byte character is a letter, a digit, a blank or one of _-.^&'@()[],$=!#{}%+ and no byte
/// starts an invalid UTF-8 sequence; longer UTF-8 characters are always allowed. True for the empty string.
[[nodiscard]] bool IsValidFileName(const CKvString& name);
/// The same, with '/' allowed too, and ':' only at index 1 (the drive of a path written on another machine).
[[nodiscard]] bool IsValidPath(const CKvString& path);
/// Removes the bytes of invalid UTF-8 sequences and replaces the one-byte characters that IsValidFileName refuses
/// by replacement.
void MakeValidFileName(CKvString& name, char replacement);
/// The same for a path; a ':' stays only at index 1 after a letter.
void MakeValidPath(CKvString& path, char replacement);
/// True when every byte is a letter, a digit or one of _-. (bytes of 0x80 and above are not).
[[nodiscard]] bool IsSimpleName(const CKvString& name);
/// Replaces every byte outside that set by replacement.
void MakeSimpleName(CKvString& name, char replacement);

/// The extension of a frame of a sequence, with its dot: a numeric extension is skipped, so "shot.0001.dpx" and
/// "shot.dpx.0001" both give ".dpx", and "shot.0001" gives nothing.
[[nodiscard]] CKvString GetFrameFileExtension(const CKvString& path);
/// Appends extension (a dot put before it when it has none) when the path has no extension; true when it did.
bool SetDefaultExtension(CKvString& path, const CKvString& extension);
/// True when path is folder itself or lies inside it, component by component and case-sensitively.
[[nodiscard]] bool IsInFolder(const CKvString& path, const CKvString& folder);
/// Rewrites an absolute path relative to an absolute folder ("/a/b/c.dpx" relative to "/a/x" is "../b/c.dpx").
/// False, and the path unchanged, when either is not absolute or they lie on different roots (another drive or
/// share of a path written elsewhere).
bool MakeRelative(CKvString& path, const CKvString& base);
/// Replaces each %NAME% by the environment variable NAME (empty when it is not set). A '%' with no closing one,
/// or "%%", stays; an inserted value is never expanded again.
void ExpandEnvironmentVariables(CKvString& text);

/// Reads the whole file into text, which ends at the file's first NUL byte; unless binary, every line end becomes
/// "\n". False, with text empty, when the file cannot be read.
[[nodiscard]] bool LoadFromFile(CKvString& text, CKvString path, bool binary);
/// Writes the text's bytes to the file, as they are in either mode. The old file is replaced only once every byte
/// is safely on disk: on any failure the result is false and the old file is as it was.
[[nodiscard]] bool SaveToFile(const CKvString& text, CKvString path, bool binary);

/// "_d" + the local date + "_t" + the local time, made a simple name with '-': "_d12-24-12_t17-05-09".
[[nodiscard]] CKvString MakeTimestampName();

/// A media path may hold blanks, '%' and any UTF-8, but not '"', '|', '\' or control characters, which are syntax
/// in keys, compositions and the movie host's commands. False, with reason naming the path and the character,
/// when it holds one. Every place that takes a media path asks here.
[[nodiscard]] bool CheckMediaPath(const CKvString& path, CKvString& reason);
