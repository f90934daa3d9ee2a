#include "panels/browsers/desktop/SequenceFileJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileCopy.h"
#include "core/FileSystem.h"
#include "core/Path.h"
#include "media/reels/Reel.h"
#include "platform/FileOps.h"

namespace {

// Copies go through the framework's block copy 16 MiB at a time.
constexpr std::uint32_t kCopyBlockSize = 0x1000000;

CKvString ReasonOf(int error) {
    return CKvString(error != 0 ? std::strerror(error) : "the copy does not match its source");
}

CKvString CommonFolder(const std::vector<CKvString>& paths) {
    if (paths.empty()) return CKvString();
    std::string common = GetFolder(paths[0]).Str();
    for (const CKvString& path : paths) {
        const std::string folder = GetFolder(path).Str();
        std::size_t same = 0;
        while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
        common.resize(same);
        const std::size_t slash = common.rfind('/');
        common.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    return CKvString(common);
}

}  // namespace

CKvSequenceFileJob::CKvSequenceFileJob(ESequenceOperation kind, std::vector<SSequenceFile> files,
                                       const CKvString& destination)
    : m_kind(kind),
      m_files(std::move(files)),
      m_destination(destination.IsEmpty() || destination.EndsWith("/") ? destination : destination + "/") {}

std::vector<SSequenceFile> CKvSequenceFileJob::FilesOf(CKvReel& reel) {
    std::vector<CKvString> paths;
    const std::uint32_t count = reel.GetSequenceCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const CKvReelSequence* entry = reel.GetSequence(i)) paths.push_back(entry->GetPath());
    }
    const std::string root = CommonFolder(paths).Str();
    std::vector<SSequenceFile> files;
    for (std::uint32_t i = 0; i < paths.size(); ++i)
        files.push_back({paths[i], CKvString(paths[i].Str().substr(root.size())), i});
    return files;
}

CKvString CKvSequenceFileJob::RenamedName(const CKvString& pattern, std::int32_t digits, std::uint32_t count,
                                          std::uint32_t start, std::uint32_t index) {
    std::string text = pattern.Str();
    std::string before, after;
    std::size_t width = 0;
    bool numbered = false;
    const std::size_t hashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '#'));
    if (hashes > 0) {
        const std::size_t first = text.find('#');
        const std::size_t last = text.rfind('#');
        width = hashes;
        if (last - first + 1 == hashes) {  // one run: it takes the number
            before = text.substr(0, first);
            after = text.substr(last + 1);
            numbered = true;
        }
    } else {
        width = static_cast<std::size_t>(std::max(digits, 0));
        const std::size_t dot = text.rfind('.');
        const std::size_t split = dot == std::string::npos || dot == 0 ? text.size() : dot;
        before = text.substr(0, split);
        after = text.substr(split);
        numbered = count > 1;
    }
    if (!numbered) return pattern;
    std::string number = std::to_string(std::uint64_t{start} + index);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return CKvString(before + number + after);
}

CKvString CKvSequenceFileJob::TargetOf(std::uint32_t index) const {
    return m_destination + m_files[index].relative;
}

std::uint32_t CKvSequenceFileJob::CountExistingTargets() const {
    std::uint32_t existing = 0;
    for (std::uint32_t i = 0; i < m_files.size(); ++i) existing += FileExists(TargetOf(i), true) ? 1 : 0;
    return existing;
}

void CKvSequenceFileJob::SetRenamePattern(const CKvString& pattern, std::int32_t digits, std::uint32_t start) {
    m_pattern = pattern;
    m_digits = digits;
    m_start = start;
}

bool CKvSequenceFileJob::RunPass(const std::atomic<bool>& stop) {
    std::vector<std::uint32_t> work;
    if (m_failures.empty()) {
        for (std::uint32_t i = 0; i < m_files.size(); ++i) work.push_back(i);
    } else {
        for (const SSequenceFailure& failure : m_failures) work.push_back(failure.file);
    }
    m_failedInPass = 0;
    m_progress = 0;
    m_remaining = static_cast<std::uint32_t>(work.size());
    if (work.empty()) return false;
    std::vector<SSequenceFailure> failures;
    std::uint32_t done = 0;
    for (std::uint32_t k = 0; k < work.size(); ++k) {
        if (stop.load(std::memory_order_relaxed)) {
            // Files not reached stay listed for a retry.
            for (std::uint32_t rest = k; rest < work.size(); ++rest) failures.push_back({work[rest], CKvString()});
            break;
        }
        CKvString message;
        if (!HandleFile(work[k], message)) {
            failures.push_back({work[k], message});
            m_failedInPass.fetch_add(1, std::memory_order_relaxed);
        }
        ++done;
        m_remaining = static_cast<std::uint32_t>(work.size()) - done;
        m_progress = static_cast<double>(done) / static_cast<double>(work.size());
    }
    m_failures = std::move(failures);
    return true;
}

bool CKvSequenceFileJob::HandleFile(std::uint32_t index, CKvString& message) {
    const CKvString& source = m_files[index].path;
    switch (m_kind) {
        case ESequenceOperation::Copy:
            return CopyOne(source, TargetOf(index), message);
        case ESequenceOperation::Move:
            return MoveOne(source, TargetOf(index), message);
        case ESequenceOperation::Rename:
            return RenameOne(index, message);
        case ESequenceOperation::Delete:
            if (DeleteFile(source)) return true;
            message = "Cannot delete " + source + ": " + ReasonOf(errno);
            return false;
    }
    return false;
}

bool CKvSequenceFileJob::CopyOne(const CKvString& source, const CKvString& target, CKvString& message) const {
    const CKvString folder = GetFolder(target);
    if (!CreateFolderPath(folder)) {
        message = "Cannot create the folder " + folder + ": " + ReasonOf(errno);
        return false;
    }
    if (platform::IsSameFile(source.Str(), target.Str())) {
        message = "Cannot copy " + source + " onto itself";
        return false;
    }
    // The overwrite was confirmed; the old target goes only once its replacement is whole.
    return CopyFileIntoPlace(source, target, kCopyBlockSize, m_verify, message);
}

bool CKvSequenceFileJob::MoveOne(const CKvString& source, const CKvString& target, CKvString& message) const {
    const CKvString folder = GetFolder(target);
    if (!CreateFolderPath(folder)) {
        message = "Cannot create the folder " + folder + ": " + ReasonOf(errno);
        return false;
    }
    // On one file system the file is renamed: nothing is copied and nothing can be half done. An existing
    // target, or another file system, takes the copy and then removes the source.
    if (platform::RenameNoReplace(source.Str(), target.Str())) return true;
    if (!CopyOne(source, target, message)) return false;
    if (DeleteFile(source)) return true;
    message = "Copied to " + target + ", but cannot delete " + source + ": " + ReasonOf(errno);
    return false;
}

bool CKvSequenceFileJob::RenameOne(std::uint32_t index, CKvString& message) const {
    const SSequenceFile& file = m_files[index];
    // Every file keeps the number of its place in the sequence, in the first pass and in every retry.
    const CKvString name =
        RenamedName(m_pattern, m_digits, static_cast<std::uint32_t>(m_files.size()), m_start, file.index);
    const CKvString target = GetFolder(file.path) + name;
    if (target == file.path) return true;
    const platform::Status renamed = platform::RenameNoReplace(file.path.Str(), target.Str());
    if (renamed) return true;
    message = CKvString(renamed.message);
    return false;
}
