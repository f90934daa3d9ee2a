#include "core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/File.h"
#include "core/Path.h"
#include "core/StdPipe.h"
#include "platform/FileIo.h"
#include "platform/FileOps.h"
#include "platform/Listing.h"
#include "platform/PathRules.h"
#include "platform/Process.h"

namespace {

std::string Normalized(const CKvString& path) {
    CKvString copy(path);
    copy.NormalizePath();
    return copy.Str();
}

// Reads both files block by block and compares them.
bool SameContents(const CKvString& a, const CKvString& b, std::uint32_t blockSize) {
    CKvFile first, second;
    if (!first.Open(a, EFileAccess::Read, EFileDisposition::OpenExisting, false) ||
        !second.Open(b, EFileAccess::Read, EFileDisposition::OpenExisting, false) || first.Size() != second.Size())
        return false;
    std::vector<char> one(blockSize), two(blockSize);
    for (;;) {
        const std::uint64_t got = first.Read(one.data(), one.size());
        if (second.Read(two.data(), two.size()) != got) return false;
        if (std::memcmp(one.data(), two.data(), got) != 0) return false;
        if (got < one.size()) return true;
    }
}

// FileExists (thorough), and also a symbolic link that leads nowhere: opening its name to write would create a
// file wherever it points.
bool NameIsTaken(const CKvString& path) {
    if (FileExists(path, true)) return true;
    platform::PathFacts facts;
    return !platform::QueryPath(Normalized(path), facts) && facts.symbolicLink;
}

}  // namespace

bool FileExists(const CKvString& path, bool thorough) {
    const std::string file = Normalized(path);
    if (file.empty() || platform::IsForeignPath(file)) return false;
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    platform::UniqueFd fd(platform::OpenCloseOnExec(file, O_RDONLY | O_NONBLOCK));
    if (fd.IsOpen()) {
        struct stat facts {};
        return ::fstat(fd.Get(), &facts) == 0 && !S_ISDIR(facts.st_mode);
    }
    if (!thorough) return false;
    platform::PathFacts facts;
    return platform::QueryPath(file, facts).Ok() && facts.kind != platform::EEntryKind::Folder;
}

bool FolderExists(const CKvString& folder) {
    const std::string path = Normalized(folder);
    if (path.empty() || platform::IsForeignPath(path)) return false;
    std::vector<platform::FolderEntry> entries;
    return platform::ListFolder(path, entries).Ok();
}

bool IsFileWritable(const CKvString& path) {
    const std::string file = Normalized(path);
    if (file.empty() || platform::IsForeignPath(file)) return false;
    // A file without any write permission is read-only for root too, as every save here treats it.
    if (!platform::CheckWritable(file)) return false;
    platform::UniqueFd fd(platform::OpenCloseOnExec(file, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK));
    return fd.IsOpen();
}

bool IsFolderWritable(const CKvString& folder) {
    const CKvString test = MakePath(CKvString(), folder, CKvString(".korvex.test"), CKvString());
    while (NameIsTaken(test)) {
        if (!DeleteFile(test)) return false;
    }
    CKvStdioFile file;
    if (!file.Open(test, "w")) return false;
    const bool closed = file.Close();
    return DeleteFile(test) && closed;
}

bool CopyFile(const CKvString& source, const CKvString& target, bool failIfExists) {
    return platform::CopyRegularFile(Normalized(source), Normalized(target), failIfExists).Ok();
}

bool CopyFileVerified(const CKvString& source, const CKvString& target, bool failIfExists, std::uint32_t blockSize,
                      bool verify) {
    if (source.IsEmpty() || target.IsEmpty() || !FileExists(source, true)) return false;
    if (failIfExists && NameIsTaken(target)) return false;
    // Creating the target would empty the source before a byte is read.
    if (platform::IsSameFile(Normalized(source), Normalized(target))) return false;
    if (blockSize == 0) blockSize = 16u << 20;

    CKvFile in;
    if (!in.Open(source, EFileAccess::Read, EFileDisposition::OpenExisting, true)) return false;
    const std::uint64_t size = in.Size();
    CKvFile out;
    if (!out.Create(target, true)) return false;
    if (size == 0) return true;

    std::uint64_t block = blockSize;
    if (in.IsUnbuffered()) block = RoundUpToMultiple(block, std::uint64_t{in.SectorSize()});
    const std::uint64_t room = std::min(block, in.AlignUp(size));
    std::vector<char> buffer(in.GetAllocationSize(room));
    // The data pointer is the buffer's start raised to a sector boundary.
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    char* data = buffer.data() + (in.AlignUp(start) - start);

    std::uint64_t remaining = size;
    std::uint64_t total = 0;
    while (remaining > 0) {
        const std::uint64_t want = in.AlignUp(std::min(block, remaining));
        const std::uint64_t got = in.Read(data, want);
        if (got == 0) break;  // the source ended before its size: stop instead of asking forever
        const std::uint64_t used = std::min(got, remaining);
        total += out.Write(data, used);
        remaining -= used;
    }
    in.Close();
    out.Close();
    if (total != size || remaining != 0) return false;
    return !verify || SameContents(source, target, blockSize);
}

bool DeleteFile(const CKvString& path) {
    return platform::RemoveFile(Normalized(path)).Ok();
}

bool CreateFolderPath(CKvString folder) {
    folder.NormalizePath();
    if (FolderExists(folder)) return true;
    const std::string path = folder.Str();
    // A path written on another machine (a drive or a network share) cannot be made here.
    if (path.empty() || platform::IsForeignPath(path)) return false;
    // Each level in turn; levels that exist fail and are passed over. The root of an absolute path stays.
    std::string built = path[0] == '/' ? "/" : "";
    CKvString rest(folder);
    CKvString level;
    while (rest.NextToken("/", level)) {
        built += level.Str();
        built += '/';
        (void)platform::MakeFolder(built);
    }
    return FolderExists(CKvString(built));
}

bool RemoveFolder(const CKvString& folder, bool recursive) {
    return platform::RemoveFolder(Normalized(folder), recursive).Ok();
}

std::vector<CKvString> SplitCommandLine(const CKvString& line) {
    std::vector<CKvString> arguments;
    const std::string_view text = line.View();
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            current += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.emplace_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.emplace_back(current);
    return arguments;
}

bool LaunchProcess(const CKvString& program, const std::vector<CKvString>& arguments, const CKvString& workingFolder,
                   bool minimised, std::unique_ptr<CKvPipe>* pipe, bool wait) {
    (void)minimised;
    std::vector<std::string> vector;
    vector.push_back(program.Str());
    for (const CKvString& argument : arguments) vector.push_back(argument.Str());
    platform::SpawnOptions options;
    options.workingFolder = workingFolder.Str();
    options.pipes = pipe != nullptr;
    platform::ChildProcess child;
    if (!platform::SpawnProcess(program.Str(), vector, options, child)) return false;
    if (pipe != nullptr) {
        *pipe = CKvPipe::CreateForHandles(child.toChild.Release(), child.fromChild.Release());
        platform::ReapInBackground(child.pid);
    } else if (wait) {
        (void)platform::WaitForChild(child.pid);
    } else {
        platform::ReapInBackground(child.pid);
    }
    return true;
}

bool LaunchProcess(const CKvString& program, const CKvString& arguments, const CKvString& workingFolder, bool minimised,
                   std::unique_ptr<CKvPipe>* pipe, bool wait) {
    return LaunchProcess(program, SplitCommandLine(arguments), workingFolder, minimised, pipe, wait);
}
