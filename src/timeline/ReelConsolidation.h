#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

class CKvReelTable;
class CKvTimeline;

/// The copy of every reel that a timeline uses into one new folder tree: each reel's files go into a folder made of
/// a base folder and a subfolder template whose tokens `{Src.Pathelement.N}` stand for the parts of the reel's own
/// source path (0 its name, 1 its folder, 2 the folder above…), and a copy of the timeline can then use the copied
/// reels instead of the originals.
///
/// The reels and their files are read from the table when the job is made, on the main thread; the passes touch
/// no model and run on any one thread. Nothing is lost or mixed up:
/// - every file is written under a hidden temporary name beside its target and renamed into place only when it is
///   whole (and, with verify, read back equal);
/// - two reels whose folders come out the same and whose files share names do not overwrite each other: the later
///   reel goes into a numbered folder inside that folder ("…/Day1/2/");
/// - a target folder that cannot be made fails every file of its reel, so the run does not complete.
///
/// Threads: `GetFileNumber` may be read from any thread while a pass runs; the failures only between passes.
class CKvReelConsolidation {
public:
    struct SReel {
        CKvString name;    // the timeline reel's name in its table, which clips of a copy share
        CKvString source;  // the path the reel was scanned from ("/a/A_#.dpx", a movie file)
        std::vector<CKvString> files;
        CKvString folder;  // where its files go, ending with '/'
    };
    struct SFailure {
        std::uint32_t reel = 0;
        std::uint32_t file = 0;
        CKvString message;
    };
    enum class EPass { Completed, NotCompleted, Stopped };

    /// `baseFolder` may lack its trailing '/'. Colours and reels known only by name have no files and are left out.
    CKvReelConsolidation(const CKvReelTable& table, const CKvString& baseFolder, const CKvString& subfolderTemplate);

    /// The template with each `{Src.Pathelement.N}` (N from 0 to 9, letters in any case) replaced by element N of
    /// the path: its name without extension, then its folders from the innermost outwards, then a drive ("X:"
    /// becomes "X-"); an element the path lacks is empty. Everything else stays as written.
    [[nodiscard]] static CKvString ExpandPathElements(const CKvString& path, const CKvString& subfolderTemplate);

    void SetVerify(bool verify) { m_verify = verify; }
    [[nodiscard]] const std::vector<SReel>& GetReels() const { return m_reels; }

    /// The work of the next pass: every reel and file in the first, the failed ones after.
    [[nodiscard]] std::uint32_t GetReelsToCopy() const;
    [[nodiscard]] std::uint32_t GetFilesToCopy() const;

    /// The first pass over every file, or a retry of the failed ones. Checks `stop` before each file.
    EPass RunPass(const std::atomic<bool>& stop);
    [[nodiscard]] const std::vector<SFailure>& GetFailures() const { return m_failures; }
    /// How many reels have a failed file.
    [[nodiscard]] std::uint32_t GetFailedReels() const;

    /// The 0-based number of the file being copied in this pass and the pass's file count; the progress runs from
    /// 0 at the first file to 1 at the last (0 throughout for a single file).
    [[nodiscard]] std::uint32_t GetFileNumber() const { return m_fileNumber.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint32_t GetFilesInPass() const { return m_filesInPass.load(std::memory_order_relaxed); }
    [[nodiscard]] double GetProgress() const;

    /// A copy of `source` whose shot clips show the copied reels, each opened from its new path through the copy's
    /// reel table and keeping the old reel's settings; a clip whose reel was not copied keeps it. Right-eye reels
    /// stay. Main thread, after a completed pass.
    [[nodiscard]] std::unique_ptr<CKvTimeline> BuildTimeline(const CKvTimeline& source) const;

private:
    void PlaceFolders(const CKvString& baseFolder, const CKvString& subfolderTemplate);

    std::vector<SReel> m_reels;
    std::vector<SFailure> m_failures;
    bool m_firstPassDone = false;
    bool m_verify = false;
    std::atomic<std::uint32_t> m_fileNumber{0};
    std::atomic<std::uint32_t> m_filesInPass{0};
};
