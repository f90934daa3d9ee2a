#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/String.h"

class CKvReel;

/// What a sequence file operation does to every frame file of a sequence.
enum class ESequenceOperation : std::uint32_t { Copy = 0, Move = 1, Rename = 2, Delete = 3 };

/// One frame file of the sequence: its path, its path below the sequence's root folder (the name alone for a
/// sequence in one folder; "day1/a.0001.dpx" for a folder reel that spans subfolders) and its place in the
/// sequence, which also fixes its new number in a rename.
struct SSequenceFile {
    CKvString path;
    CKvString relative;
    std::uint32_t index = 0;
};

/// A file the last pass could not handle, and why.
struct SSequenceFailure {
    std::uint32_t file = 0;  // index into the files
    CKvString message;
};

/// The work of a sequence file operation, one pass at a time on the caller's thread (the dialog's worker): copy
/// or move into a folder keeping the sequence's subfolders, rename to a numbered pattern in place, or delete.
/// The files that fail are listed with the reason, and a retry repeats only those.
///
/// Nothing is lost: a copy is written under a hidden temporary name beside its target and renamed into place only
/// when it is whole (and, with verify, read back equal), so a full disk leaves the source and any earlier target
/// as they were; a move removes its source only after the copy is in place (or renames it, on one file system); a
/// rename never replaces an existing file.
///
/// Threads: one pass runs on one thread; `GetRemaining`, `GetFailedInPass` and `GetProgress` may be read from any
/// thread while it runs, the failures only between passes.
class CKvSequenceFileJob {
public:
    CKvSequenceFileJob(ESequenceOperation kind, std::vector<SSequenceFile> files, const CKvString& destination);

    /// The frame files of a reel in its sorted order, each relative to the folder that holds them all.
    [[nodiscard]] static std::vector<SSequenceFile> FilesOf(CKvReel& reel);

    /// The new name of file `index` of `count` for the rename pattern `pattern` and start number `start`: a run of
    /// "#" takes the number padded to the run's length; without "#" the number (padded to `digits`) goes before
    /// the extension, unless the sequence has one file. Several runs of "#" are kept as they are.
    [[nodiscard]] static CKvString RenamedName(const CKvString& pattern, std::int32_t digits, std::uint32_t count,
                                               std::uint32_t start, std::uint32_t index);

    [[nodiscard]] ESequenceOperation GetKind() const { return m_kind; }
    [[nodiscard]] const std::vector<SSequenceFile>& GetFiles() const { return m_files; }
    [[nodiscard]] const CKvString& GetDestination() const { return m_destination; }
    /// Where a copy or move puts file `index`.
    [[nodiscard]] CKvString TargetOf(std::uint32_t index) const;
    /// How many files a copy or move would overwrite.
    [[nodiscard]] std::uint32_t CountExistingTargets() const;

    void SetVerify(bool verify) { m_verify = verify; }
    void SetRenamePattern(const CKvString& pattern, std::int32_t digits, std::uint32_t start);

    /// The first pass over every file, or, with failures listed, a retry of those. Checks `stop` between files.
    /// False when there was nothing to do.
    bool RunPass(const std::atomic<bool>& stop);

    [[nodiscard]] const std::vector<SSequenceFailure>& GetFailures() const { return m_failures; }
    [[nodiscard]] std::uint32_t GetRemaining() const { return m_remaining.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint32_t GetFailedInPass() const { return m_failedInPass.load(std::memory_order_relaxed); }
    [[nodiscard]] double GetProgress() const { return m_progress.load(std::memory_order_relaxed); }

private:
    [[nodiscard]] bool HandleFile(std::uint32_t index, CKvString& message);
    [[nodiscard]] bool CopyOne(const CKvString& source, const CKvString& target, CKvString& message) const;
    [[nodiscard]] bool MoveOne(const CKvString& source, const CKvString& target, CKvString& message) const;
    [[nodiscard]] bool RenameOne(std::uint32_t index, CKvString& message) const;

    const ESequenceOperation m_kind;
    const std::vector<SSequenceFile> m_files;
    const CKvString m_destination;  // with a trailing '/'
    bool m_verify = false;
    CKvString m_pattern;
    std::int32_t m_digits = 0;
    std::uint32_t m_start = 0;
    std::vector<SSequenceFailure> m_failures;
    std::atomic<std::uint32_t> m_remaining{0};
    std::atomic<std::uint32_t> m_failedInPass{0};
    std::atomic<double> m_progress{0};
};
