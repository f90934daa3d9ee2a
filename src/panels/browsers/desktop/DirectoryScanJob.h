#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "core/String.h"
#include "core/Thread.h"
#include "media/reels/ReelSequence.h"

/// Walks a folder on its own thread ("EnumerateDirTree") and collects every matching file, and every camera
/// folder whose name ends in ".RDC" (while `Application.FileFormats.EnableExperimental` is on), as one entry of a
/// flat list that the frame sequencer then groups into reels. The desktop views and the file dialog each own one.
///
/// The walk enters subfolders to the depth asked for, depth first; hidden (dot-named) entries are left out. A
/// folder reached twice (through a symbolic link, or a link loop) is entered once: the walk keeps the device and
/// inode of every folder it entered. A folder that cannot be listed adds no entries and one line to the errors.
///
/// Threads: the worker appends entries; the owner reads only `GetCount`, `GetStatusText` and `GetErrors` while
/// it runs, and the entries once `IsRunning` is false. `Start` and `ClearInBackground` wait for a previous run:
/// owners ask it to stop and call them a tick later, so they never wait on a folder that hangs.
class CKvDirectoryScanJob : public CKvThread {
public:
    /// Depth of a scan that enters every level.
    static constexpr std::int32_t kAllLevels = -1;

    CKvDirectoryScanJob();
    ~CKvDirectoryScanJob() override;

    /// Scans `folder` and `depth` levels below it (0: the folder alone, negative: all levels), taking the files
    /// whose names match `filePatterns` and entering the subfolders whose names match `folderPatterns` (both
    /// wildcard lists separated by ";" or ","; an empty folder list takes the file patterns). Entries of an
    /// earlier scan stay: clear them first.
    void Start(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
               const CKvString& folderPatterns);
    /// `Start` for a folder just entered: the earlier entries are deleted on the worker before it scans, so that
    /// the owner need not wait a tick for a clearing run first. Nothing may point into the old entries.
    void StartAfresh(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
                     const CKvString& folderPatterns);
    /// Deletes the entries on the worker.
    void ClearInBackground();

    /// Entries found so far; safe while the scan runs.
    [[nodiscard]] std::size_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    [[nodiscard]] CKvString GetStatusText() const;
    /// "Cannot list <folder>: <reason>", one per folder that could not be read.
    [[nodiscard]] std::vector<CKvString> GetErrors() const;
    /// The entries, in the order found; only once the job has ended.
    [[nodiscard]] const std::vector<std::unique_ptr<CKvReelSequence>>& GetEntries() const { return m_entries; }
    /// The same as pointers, the form the frame sequencer takes.
    [[nodiscard]] std::vector<const CKvReelSequence*> GetEntryPointers() const;
    /// Writes " [count] status" over itself on standard output while the scan runs.
    void PrintProgress();

protected:
    void Run() override;
    virtual void OnScanStarted() {}
    virtual void OnScanFinished() {}

private:
    void Begin(const CKvString& folder, std::int32_t depth, const CKvString& filePatterns,
               const CKvString& folderPatterns, bool clearFirst);
    void ScanFolder(const CKvString& folder, std::int32_t depth);
    void SetStatusText(const CKvString& text);
    void AddError(const CKvString& text);
    void AddEntry(const CKvString& path, std::int64_t created, std::int64_t modified);

    // Set by the owner's thread while the worker is stopped.
    bool m_clearRequest = false;  // the run only deletes the entries
    bool m_clearFirst = false;    // the run deletes the entries, then scans
    std::int32_t m_depth = 0;
    CKvString m_folder;
    CKvString m_filePatterns;
    CKvString m_folderPatterns;
    bool m_takeCameraFolders = false;

    // The worker's while it runs.
    std::vector<std::unique_ptr<CKvReelSequence>> m_entries;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_visited;  // (device, inode) of the folders entered
    std::atomic<std::size_t> m_count{0};
    std::int32_t m_printCounter = 0;

    struct Guarded {  // by m_mutex
        CKvString statusText;
        std::vector<CKvString> errors;
    };
    mutable std::mutex m_mutex;
    Guarded m_guarded;
};
