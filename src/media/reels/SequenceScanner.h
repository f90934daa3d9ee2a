#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/String.h"
#include "core/Thread.h"
#include "media/reels/Reel.h"

/// Groups loose files into reels on a thread of its own ("FrameSequencer"): numbered stills of one pattern make one
/// reel, every other picture file a reel of its own, or, by folder, the stills of each folder one folder reel.
/// Optionally a sequence with gaps is replaced by its gap-free parts. The thread starts in the constructor; the
/// owner polls `GetProgress` and reads the reels once `IsRunning` is false.
///
/// Reel names compare case-sensitively, as paths do here: "A.0001.dpx" and "a.0001.dpx" start two reels.
class CKvFrameSequencer : public CKvThread {
public:
    struct SOptions {
        bool groupByFolder = false;  ///< stills go into folder reels
        bool recursive = false;      ///< folder reels below the common folder cover their subtree
        bool splitAtGaps = false;    ///< a numbered sequence with gaps becomes its gap-free parts
        CKvString filter;            ///< file filter appended to folder reel names; "*", "*.*" or empty for none
        CKvString baseFolder;        ///< becomes the common folder when that lies inside it
    };

    /// Paths, not owned: they must stay unchanged until the thread has ended.
    CKvFrameSequencer(const std::vector<CKvString>& paths, const SOptions& options);
    /// Entries of a folder enumeration, not owned; the scanner clones them.
    CKvFrameSequencer(const std::vector<const CKvReelSequence*>& entries, const SOptions& options);
    ~CKvFrameSequencer() override;

    /// Asks the thread to stop and waits for it.
    void Stop();
    /// Items started divided by items, 0 to 1.
    [[nodiscard]] double GetProgress() const { return m_progress.load(std::memory_order_relaxed); }

    // The result; read only once the thread has ended.
    [[nodiscard]] std::size_t GetReelCount() const { return m_order.size(); }
    [[nodiscard]] CKvReel* FindReel(const CKvString& name) const;
    /// The reel names in the order the reels were made.
    [[nodiscard]] const std::vector<CKvString>& GetReelNames() const { return m_order; }
    /// The names sorted as the browsers show them: natural order, case folded, byte order breaking ties.
    [[nodiscard]] std::vector<CKvString> GetReelNamesSorted() const;
    /// Takes a reel out of the result, for the owner to keep after the scanner is gone.
    [[nodiscard]] std::unique_ptr<CKvReel> TakeReel(const CKvString& name);

protected:
    void Run() override;

private:
    [[nodiscard]] CKvString FindCommonFolder() const;
    [[nodiscard]] CKvString ReelName(const CKvReelSequence& entry, const CKvString& root) const;
    void PutReel(const CKvString& name, std::unique_ptr<CKvReel> reel);
    void SplitSequencesAtGaps();

    const SOptions m_options;
    const std::vector<CKvString>* m_paths = nullptr;
    const std::vector<const CKvReelSequence*>* m_entries = nullptr;
    std::atomic<double> m_progress{0.0};
    std::unordered_map<CKvString, std::unique_ptr<CKvReel>> m_reels;
    std::vector<CKvString> m_order;
};
