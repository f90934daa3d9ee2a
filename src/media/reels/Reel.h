#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/Metadata.h"
#include "core/Mutex.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/TimeCode.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/ReelSequence.h"

class CKvGrading;
class CKvKeyframedGrading;
class CKvMask;
class CKvReelMetadata;
class IKvSettings;
class CKvProperty;
class IKvSettingsObject;

/// What the first picture of a reel showed.
struct CKvReelImageInfo {
    EMediaKind mediaKind = EMediaKind::Unknown;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;
    CKvString text;

    /// "2048 x 1080 32bpp" and, on a line of its own, the text; empty for no picture kind.
    [[nodiscard]] CKvString GetDescription() const;
};

/// One piece of source material on disk: a numbered sequence ("/shoot/A001_#.dpx"), a still or a movie (its
/// path), the picture files of a folder ("/shoot/day1/*", "/shoot/day1/*+subtree", optionally followed by a
/// filter in parentheses), or a part of another reel (any of these followed by "|first-last").
///
/// The reel owns its entries, one per file, and keeps them in three orders that it sorts lazily on first read:
/// by path (natural order, case folded), by frame number, and by time code. It owns its metadata tree (kept
/// beside the material) and its scanned time codes.
///
/// A reel is used without locking by the thread that builds it and by a single owner. Once `SetLocking`(true)
/// has been called, every operation takes the reel's re-entrant mutex for its whole duration.
class CKvReel {
public:
    CKvReel(const CKvString& path, EMediaKind kind);
    ~CKvReel();
    CKvReel(const CKvReel&) = delete;
    CKvReel& operator=(const CKvReel&) = delete;

    /// Creates or deletes the reel's mutex. Not guarded itself: call it while no other thread uses the reel.
    bool SetLocking(bool on);

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] EMediaKind GetKind() const { return m_kind; }
    [[nodiscard]] bool IsFolderReel() const { return m_isFolderReel; }
    [[nodiscard]] bool IsSubtree() const { return m_isSubtree; }
    [[nodiscard]] bool IsPart() const { return m_isPart; }
    [[nodiscard]] CKvReelImageInfo& GetImageInfo() { return m_imageInfo; }
    [[nodiscard]] std::int64_t GetLatestModificationTime() const { return m_latestModificationTime; }
    [[nodiscard]] std::int64_t GetLatestCreationTime() const { return m_latestCreationTime; }
    /// Set by the builder once every entry is in; other threads may poll it without the mutex.
    [[nodiscard]] bool IsComplete() const { return m_isComplete.load(std::memory_order_acquire); }
    void SetComplete(bool complete) { m_isComplete.store(complete, std::memory_order_release); }
    /// The owner asks for the metadata tree to be written back when the reel goes.
    void SetWriteMetadata(bool on) { m_writeMetadata = on; }

    // Adding entries.
    /// Takes ownership of the entry and marks the orders stale.
    void AddSequence(std::unique_ptr<CKvReelSequence> entry);
    /// Adds every still (numbered or single) found in the folder under `pattern` ("*.*" for all), and with
    /// `recurse` in its sub-folders too. Hidden entries are left out.
    void AddFolder(const CKvString& folder, const CKvString& pattern, bool recurse);
    /// Completes a numbered sequence with frame files on disk that are not yet entries.
    void Rescan();
    /// `Rescan`, keeping the time codes scanned and the metadata loaded when they were: the entries known keep
    /// the time codes read from their files, so only frames that arrived are read, what is saved of the reel stays
    /// as it was while its files do, and every keyframe group keeps its grading.
    void Refresh();
    /// The entry of a frame that may not have been seen yet: its file is looked for on disk.
    CKvReelSequence* CreateSequenceAtFrame(std::int32_t frame);
    CKvReelSequence* CreateSequenceAtTimeCode(const CKvTimeCode& timeCode, bool first);

    // Lookups.
    [[nodiscard]] std::uint32_t GetSequenceCount();
    [[nodiscard]] CKvReelSequence* GetSequence(std::uint32_t index);
    /// The first entry in path order, or a shared empty entry.
    [[nodiscard]] CKvReelSequence& GetFirstSequence();
    /// Index in path order of the entry with exactly that path, or -1.
    [[nodiscard]] std::int32_t FindSequence(const CKvString& path);
    [[nodiscard]] bool IsSingleSequence();
    [[nodiscard]] bool IsContiguous();
    [[nodiscard]] std::int32_t GetFirstFrameNumber();
    [[nodiscard]] std::int32_t GetLastFrameNumber();
    [[nodiscard]] std::uint32_t GetFrameCount();
    [[nodiscard]] std::int32_t GetFrameNumber(std::uint32_t index);
    [[nodiscard]] CKvReelSequence* GetFrameFile(std::int32_t frame, bool assumeContiguous = false,
                                                std::uint32_t* index = nullptr);
    /// The file that frame `frame` of a numbered sequence has, or would have where the sequence has a gap; empty
    /// for a reel that is not one numbered sequence.
    [[nodiscard]] CKvString GetFramePath(std::int32_t frame);
    /// Bytes the reel holds, an estimate: metadata is not counted.
    [[nodiscard]] std::int64_t GetMemoryFootprint();
    void SortSequences();
    void SortFrames();

    // New reels from this one.
    /// The entries first to last (clamped) as a reel of their own; a part's path gets "|first-last".
    [[nodiscard]] std::unique_ptr<CKvReel> Split(std::uint32_t first, std::uint32_t last);
    /// One reel per gap-free run of frame numbers, in frame order.
    void SplitAtGaps(std::list<std::unique_ptr<CKvReel>>& out);

    /// Marks derived state stale; with `entriesChanged` also the two sort orders.
    void Invalidate(bool entriesChanged);

    // Time codes.
    /// Reads the entries' time codes once, from the file headers or their cache (sequences) or the movie.
    void ScanTimeCodes();
    [[nodiscard]] bool HasTimeCode(bool alternate);
    [[nodiscard]] const CKvTimeCode& GetTimeCode(std::uint32_t index, bool alternate);
    [[nodiscard]] const CKvTimeCode& GetFirstTimeCode(bool alternate);
    [[nodiscard]] const CKvTimeCode& GetLastTimeCode(bool alternate);
    [[nodiscard]] CKvReelSequence* GetFrameFileAtTimeCode(const CKvTimeCode& timeCode, bool assumeContiguous = false,
                                                          bool first = false, std::uint32_t* index = nullptr);
    [[nodiscard]] std::int32_t FindTimeCode(const CKvTimeCode& timeCode, bool alternate);
    [[nodiscard]] bool IsTimeCodeContiguous(bool alternate);
    /// Gives the entry's keyframe group the time codes that a slate reads at `atFrame`.
    void SetSlate(CKvReelSequence* entry, const CKvTimeCode& slate, std::int32_t atFrame);
    void StoreFrameTimeCode(CKvReelSequence* entry, const CKvTimeCode& timeCode);
    [[nodiscard]] bool LoadFrameTimeCode(CKvReelSequence* entry, CKvTimeCode& out);
    [[nodiscard]] std::int32_t GetTimeCodeScanMode() const { return m_timeCodeScanMode; }
    void SetTimeCodeScanMode(std::int32_t mode) { m_timeCodeScanMode = mode; }
    [[nodiscard]] bool AreTimeCodesScanned() const { return m_timeCodesScanned; }
    [[nodiscard]] bool HasTimeCodeList() const { return m_hasTimeCodeList; }
    [[nodiscard]] std::int32_t GetTimeCodeFps() const { return m_timeCodeFps; }
    [[nodiscard]] bool AreTimeCodeFieldsReversed() const { return m_timeCodeFieldsReversed; }
    /// The movie's time codes, one per frame, as the movie sources read them.
    void SetMovieTimeCodes(std::vector<CKvTimeCode> timeCodes, std::vector<CKvTimeCode> alternate);

    // Metadata.
    /// The entry's node: the tree, or in a folder reel the section of the entry's sequence. Loads the tree on
    /// first use. Null only when no tree can be made.
    IKvSettings* GetMetadataTree(CKvReelSequence* entry);
    [[nodiscard]] CKvProperty* GetMetadataValue(CKvReelSequence* entry, const CKvString& key);
    /// The property, created empty when absent; marks the tree modified.
    CKvProperty* SetMetadataValue(CKvReelSequence* entry, const CKvString& key);
    [[nodiscard]] IKvSettingsObject* GetMetadataBinary(CKvReelSequence* entry, const CKvString& name);
    void AssignKeyframes();
    bool AddKeyframe(CKvReelSequence* entry);
    bool RemoveKeyframe(CKvReelSequence* entry);
    void CopyFrameMetadata(CKvReelSequence* from, CKvReelSequence* to);
    /// Adds the entry's take information ("Src.Scene", "Src.CircleTake", ...) to a frame's metadata.
    void UpdateCircleTakes(CKvReelSequence* entry, CKvMetadata& out);
    void ReloadMetadata(bool drop);
    /// "scene-take" of the keyframe group whose grading is current; empty unless both are set.
    [[nodiscard]] CKvString GetSceneTake();
    /// Fills the reel's keyframed grading from the tree: one keyframe per keyframe group, at its position in path
    /// order (0), frame order (1) or time-code order (2). Groups without a grading get a new empty one.
    void LoadMetadata(int order);
    /// Makes `grading` the grading of the current keyframe, in the keyframed grading and in the tree.
    void SelectGradingNode(CKvGrading* grading);
    /// Makes `mask` the reel's mask, in the tree too.
    void SelectMaskNode(CKvMask* mask);
    /// The reel's mask: a new empty one until `LoadMetadata` takes the tree's.
    [[nodiscard]] CKvMask& GetMask() { return *m_mask; }
    /// The gradings of the keyframe groups; empty until `LoadMetadata`.
    [[nodiscard]] CKvKeyframedGrading& GetGrading() { return *m_grading; }
    /// The grading of the keyframe group that holds the entry: the last keyframe at or before the entry's
    /// position in the loaded order. The current keyframe's until the metadata is loaded or for an unknown entry.
    [[nodiscard]] CKvGrading* GetGradingForEntry(const CKvReelSequence* entry) const;
    void ApplyReelInfoFiles();
    /// The tree itself (null until first needed) and its file.
    [[nodiscard]] CKvReelMetadata* GetMetadata() { return m_metadata.get(); }
    [[nodiscard]] CKvString GetMetadataFilePath() const;
    /// Writes the tree when it changed, with children sorted; true when nothing needed writing.
    bool SaveMetadata();

private:
    friend class CKvReelXml;
    struct Section;

    void CopyMetadataFrom(CKvReel& source);

    [[nodiscard]] std::unique_ptr<CKvReel> SplitLocked(std::uint32_t first, std::uint32_t last);
    [[nodiscard]] CKvReelSequence* AddCandidate(const CKvReelSequence& templ, std::int32_t frame);
    [[nodiscard]] std::int32_t SearchFrames(std::int32_t key, int mode) const;
    [[nodiscard]] std::int32_t SearchTimeCodes(std::int32_t key, int mode) const;
    void SortTimeCodes();
    void ScanSequenceTimeCodes(int mode, bool cache);
    [[nodiscard]] bool ReadEntryTimeCode(CKvReelSequence& entry, bool cache, CKvTimeCode& out);
    void CacheTimeCode(CKvReelSequence& entry, const CKvTimeCode& timeCode);
    IKvSettings* NodeFor(const CKvString& sequencePath, bool& isNew);
    Section* MakeSection(const CKvString& name, const CKvString& sequencePath);
    void MergeLegacyFiles(IKvSettings& node, CKvReelSequence* entry, const CKvString& sequencePath);
    void MergeReelInfo(IKvSettings& node, CKvReelSequence* entry, const CKvString& sequencePath);
    [[nodiscard]] CKvString FrameKey(CKvReelSequence* entry) const;

    CKvReelImageInfo m_imageInfo;
    CKvString m_path;
    EMediaKind m_kind;
    bool m_isFolderReel;
    bool m_isSubtree;
    bool m_isPart;
    std::int64_t m_latestModificationTime = -1;
    std::int64_t m_latestCreationTime = -1;
    std::atomic<bool> m_isComplete{false};
    bool m_writeMetadata = false;
    std::unique_ptr<CKvMutex> m_mutex;
    bool m_framesSorted = false;
    // Set under the reel's lock by the scan, read without it by the thumbnails' painting.
    std::atomic<bool> m_timeCodesScanned{false};
    std::int32_t m_timeCodeScanMode = -1;  // -1: take the setting
    bool m_keyframesAssigned = false;
    bool m_fpsConfirmed = false;
    bool m_sequencesSorted = false;
    bool m_metadataLoaded = false;
    std::atomic<bool> m_hasTimeCodeList{true};  // as the scanned flag
    bool m_timeCodesContiguous = true;
    bool m_timeCodeFieldsReversed = false;
    bool m_alternateTimeCodesContiguous = true;
    bool m_isSingleSequence = true;
    bool m_framesContiguous = true;
    std::int32_t m_timeCodeFps = 24;
    std::int32_t m_alternateTimeCodeFps = 24;

    std::vector<std::unique_ptr<CKvReelSequence>> m_entriesByPath;  // owns the entries
    std::vector<CKvReelSequence*> m_entriesByFrame;                 // kept only while a single sequence
    std::vector<CKvReelSequence*> m_entriesByTimeCode;
    std::vector<CKvTimeCode> m_timeCodes;  // a movie's, one per frame
    std::vector<CKvTimeCode> m_alternateTimeCodes;

    std::int32_t m_metadataOrder = 1;
    CKvRef<CKvKeyframedGrading> m_grading;
    CKvRef<CKvMask> m_mask;
    std::unique_ptr<CKvReelMetadata> m_metadata;
    std::vector<std::unique_ptr<Section>> m_sections;  // folder reels: one per sequence path
    std::vector<CKvString> m_importedMetaFiles;
};
