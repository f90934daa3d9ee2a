#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvPipe;

// Testing, creating, copying and removing files and folders, and starting programs. Each returns true on success
// and never throws.

/// True when the file can be opened for reading; with thorough, also when it exists as a non-folder that this
/// process may not read. Folders are not files.
[[nodiscard]] bool FileExists(const CKvString& path, bool thorough);
/// True when the folder (with or without a trailing '/') can be listed.
[[nodiscard]] bool FolderExists(const CKvString& folder);
/// True when the file can be opened for appending; a missing file is created empty. A file without any write
/// permission is not writable, even for root: saving over it is refused.
[[nodiscard]] bool IsFileWritable(const CKvString& path);
/// Writes, and removes, a test file ".korvex.test" in the folder.
[[nodiscard]] bool IsFolderWritable(const CKvString& folder);
/// Copies a file with its permissions and modification time. A target that is the source itself (the same path,
/// a hard or a symbolic link to it) is refused.
[[nodiscard]] bool CopyFile(const CKvString& source, const CKvString& target, bool failIfExists);
/// Copies block by block through CKvFile (blockSize bytes at a time, unbuffered where the file allows), and with
/// verify reads both files back and compares them. False when the source is empty-named or missing, when the
/// target is the source itself, when the source ends before its size, or when the copy differs; a failed copy
/// may leave a partial target.
[[nodiscard]] bool CopyFileVerified(const CKvString& source, const CKvString& target, bool failIfExists,
                                    std::uint32_t blockSize, bool verify);
/// Removes a file or a symbolic link.
[[nodiscard]] bool DeleteFile(const CKvString& path);
/// Creates the folder and every missing folder above it; true when the folder exists afterwards.
[[nodiscard]] bool CreateFolderPath(CKvString folder);
/// Removes the folder; with recursive, everything in it first. Symbolic links are removed as links, never
/// followed, and a folder that is itself a link is refused.
[[nodiscard]] bool RemoveFolder(const CKvString& folder, bool recursive);

/// Starts a program with an argument vector (the program's own name is put first), never through a shell. With
/// pipe, the child's standard input and output are connected to a new CKvPipe, whose reader runs at once; its
/// standard error stays ours. With wait (and no pipe), returns when the child has ended; otherwise the child is
/// reaped when it ends. minimised has no effect here: there is no window to start minimised. The exit status is
/// not read.
[[nodiscard]] bool LaunchProcess(const CKvString& program, const std::vector<CKvString>& arguments,
                                 const CKvString& workingFolder, bool minimised, std::unique_ptr<CKvPipe>* pipe,
                                 bool wait);
/// The same with the arguments as one text, split by SplitCommandLine.
[[nodiscard]] bool LaunchProcess(const CKvString& program, const CKvString& arguments, const CKvString& workingFolder,
                                 bool minimised, std::unique_ptr<CKvPipe>* pipe, bool wait);
/// Splits a command line typed by a user into arguments: blanks and tabs separate them, double quotes group
/// them ("a b" is one argument, the quotes go), and a backslash before a double quote makes it literal.
[[nodiscard]] std::vector<CKvString> SplitCommandLine(const CKvString& line);
