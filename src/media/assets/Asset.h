#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Progress.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "grading/TransformationStack.h"
#include "media/reels/Reel.h"
#include "media/sound/SoundSource.h"

class CKvXMLReader;
class IKvFrameCache;

/// What an asset stands for. The numbers are written in compositions.
enum class EAssetKind : std::int32_t {
    Sequence = 1,       ///< numbered stills, a still, or a folder of stills: the asset keeps the scanned reel
    VideoFile = 2,      ///< a movie file
    VideoSequence = 3,  ///< frame files of a movie format (FHG)
    SolidColor = 4,
    Placeholder = 5,  ///< a source that was missing when it was named: known by name only
};

/// How an asset numbers its frames. The numbers are written in compositions.
enum class ETimeBase : std::int32_t {
    FrameIndex = 0,
    SequenceNumber = 1,
    TimeCode = 2,
    FollowsTable = 3,  ///< as read and written only: the asset takes the reel table's mode
    AlternateTimeCode = 4,
};

/// The description of one source, shared by the timeline reels that show it and copied before a change
/// (`CKvTimelineReel::MakeAssetUnique`). It keeps its own copy of the scanned reel of its frames.
class CKvAsset : public CKvSharedObject {
public:
    static constexpr std::int32_t kUnlimited = INT32_MAX;

    CKvAsset(const CKvString& path, EAssetKind kind);
    /// A copy with its own copy of the scanned reel.
    CKvAsset(const CKvAsset& other);
    CKvAsset& operator=(const CKvAsset&) = delete;

    [[nodiscard]] const CKvString& GetPath() const { return m_path; }
    [[nodiscard]] EAssetKind GetKind() const { return m_kind; }
    /// The scanned reel of a sequence; null for movies, colours and placeholders.
    [[nodiscard]] CKvReel* GetReel() const { return m_reel.get(); }
    /// The reel locks itself from here on: a timeline that plays reads it from the sound thread too.
    void SetReel(std::unique_ptr<CKvReel> reel);

    /// Frames in the current missing-frame mode and time base; `kUnlimited` when unbounded.
    [[nodiscard]] std::int32_t GetFrameCount() const;
    void SetLength(std::int32_t frames) { m_length = frames; }
    /// The source frame number of a reel index in the current time base; the index itself without one.
    [[nodiscard]] std::int32_t IndexToFrameNumber(std::int32_t index) const;
    /// The first reel index whose entry is the given one, or -1.
    [[nodiscard]] std::int32_t FindEntryIndex(const CKvReelSequence* entry) const;
    /// The scanned reel's entry of a source frame: a reel index, a sequence number or a time-code frame, by the
    /// time base; null without a scanned reel or such a frame.
    [[nodiscard]] CKvReelSequence* FindSourceEntry(std::int32_t source) const;
    [[nodiscard]] bool HasSequenceNumbers() const;
    /// Eye 0: the time code of the frames; eye 1: the second time-code stream.
    [[nodiscard]] bool HasTimeCode(int eye) const;

    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    /// A change of more than 1e-9 stores the requested rate and, except for colours and placeholders, the rate.
    void SetFrameRate(double fps);
    [[nodiscard]] double GetRequestedFrameRate() const { return m_requestedFrameRate; }

    [[nodiscard]] ETimeBase GetTimeBase() const { return m_timeBase; }
    [[nodiscard]] bool FollowsTable() const { return m_followsTable; }
    void SetFollowsTable(bool follows) { m_followsTable = follows; }
    /// Takes `wanted` when the source has its data, else `fallback` when it has that, else frame indices.
    void SetTimeCodeScanMode(ETimeBase wanted, ETimeBase fallback);
    /// Whether the source can number its frames that way. A placeholder can, in every way: what its source numbers
    /// is not known until the source is found, and the base read for it must be written back as it was.
    [[nodiscard]] bool SupportsTimeBase(ETimeBase base) const;

    [[nodiscard]] std::int32_t GetOffset() const { return m_offset; }
    void SetOffset(std::int32_t frames) { m_offset = frames; }
    [[nodiscard]] std::int32_t GetRightOffset() const { return m_rightOffset; }
    void SetRightOffset(std::int32_t frames) { m_rightOffset = frames; }
    /// 0: the frames present; 1: the whole numbered range, gaps kept.
    [[nodiscard]] std::int32_t GetMissingFrameMode() const { return m_missingFrameMode; }
    void SetMissingFrameMode(std::int32_t mode) { m_missingFrameMode = mode > 1 ? 1 : std::max(mode, 0); }

    [[nodiscard]] bool HasOwnEyeSettings() const { return m_ownEyeSettings; }
    void SetOwnEyeSettings(bool own) { m_ownEyeSettings = own; }
    /// Eye 0 left, 1 right.
    [[nodiscard]] bool GetFlip(int eye) const { return m_flip[eye & 1]; }
    [[nodiscard]] bool GetFlop(int eye) const { return m_flop[eye & 1]; }
    void SetFlip(int eye, bool on) { m_flip[eye & 1] = on; }
    void SetFlop(int eye, bool on) { m_flop[eye & 1] = on; }
    [[nodiscard]] bool GetSwapEyes() const { return m_swapEyes; }
    void SetSwapEyes(bool swap) { m_swapEyes = swap; }
    [[nodiscard]] bool IsStereo() const { return m_stereo; }
    void SetStereo(bool stereo) { m_stereo = stereo; }
    [[nodiscard]] const CKvString& GetStereoSource() const { return m_stereoSource; }
    void SetStereoSource(const CKvString& path) { m_stereoSource = path; }
    /// 0 off, 1 side by side 50 %, 2 side by side full, 3 over-under 50 %, 4 over-under full.
    [[nodiscard]] std::uint32_t GetSingleFrameStereoMode() const { return m_singleFrameStereoMode; }
    void SetSingleFrameStereoMode(std::uint32_t mode) { m_singleFrameStereoMode = std::min(mode, 4u); }
    [[nodiscard]] double GetSingleFrameStereoSplit() const { return m_singleFrameStereoSplit; }
    void SetSingleFrameStereoSplit(double split) { m_singleFrameStereoSplit = std::clamp(split, 0.0, 1.0); }

    /// The keyframed geometry correction of an eye (0 left, 1 right); never null, the identity until set.
    [[nodiscard]] CKvTransformationStack& GetTransformationStack(int eye) const { return *m_transformation[eye & 1]; }
    void SetTransformationStack(int eye, CKvRef<CKvTransformationStack> stack);

    [[nodiscard]] const CKvString& GetAspectRatioCorrection() const { return m_aspectRatioCorrection; }
    void SetAspectRatioCorrection(const CKvString& text) {
        m_aspectRatioCorrection = text;
        m_modified = true;
    }
    [[nodiscard]] const CKvString& GetLookPath() const { return m_lookPath; }
    void SetLookPath(const CKvString& path) { m_lookPath = path; }
    /// Red, green 1, green 2, blue.
    [[nodiscard]] const double* GetWhiteBalance() const { return m_whiteBalance; }
    void SetWhiteBalance(const double gains[4]);
    /// Red, green, blue, alpha of a solid-colour asset.
    [[nodiscard]] const float* GetColor() const { return m_color; }
    void SetColor(const float rgba[4]);
    [[nodiscard]] bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    /// Mode 2 as the shots use it: offset, follows-table flag, missing-frame mode, the time base (the table's when
    /// the source follows it, else its own when this source supports it) and, when the source has eye settings of
    /// its own, the flips, flops, eye swap, single-frame stereo and the aspect-ratio correction.
    void CopySettings(const CKvAsset& source, ETimeBase tablePrimary, ETimeBase tableFallback);
    /// Whether the source is where the asset says, without scanning: a movie's file, the first or the last frame
    /// file of a scanned reel; always for a colour, never for a placeholder.
    [[nodiscard]] bool IsOnDisk() const;
    /// Scans the reel again from disk (`CKvReel::Refresh`): a sequence picks up frames that were added and keeps
    /// its scanned time codes.
    void Refresh();

    // The sound that the source carries: a movie's audio streams by name, the movie's own under its path.
    // Any thread may ask; the map is guarded by its own mutex.
    /// Whether the source may carry sound: a movie until its sound fails to open.
    [[nodiscard]] bool CarriesAudio() const;
    void SetCarriesAudio(bool carries);
    /// Opens the movie's sound once, while the audio map is empty, as a sound source under the asset's path;
    /// when none opens the asset carries no audio from then on. Needs the audio cache: without it nothing
    /// happens and a later call tries again.
    void OpenAudio();
    /// The stream stored under `name`; null when the source has no such sound.
    [[nodiscard]] CKvRef<CKvSoundSource> FindAudio(const CKvString& name) const;

    // Scene changes: per frame a measure (how much the picture changed from the frame before), a threshold
    // derived from the measures around it and the sensitivity factor, and a cut flag, kept beside the source in
    // "<source>.scenechanges". Frame 0 is always a cut and its measure holds the largest measure of the run.
    /// Holds the measures and cut flags, read from the file when it exists; false for a source of no frames or an
    /// existing file that cannot be read. True at once when they are held already.
    [[nodiscard]] bool LoadSceneChanges();
    /// Writes the file; false (with the reason in `error`) when it cannot be written.
    [[nodiscard]] bool SaveSceneChanges(CKvString* error = nullptr) const;
    /// Measures every frame of the source in index order through the frame cache (`deleteOldFile` removes an
    /// existing file first) and recomputes thresholds and cuts. Nothing is saved. False when a frame cannot be
    /// loaded or the progress reports an abort; the frames measured so far stay.
    [[nodiscard]] bool DetectSceneChanges(IKvFrameCache& cache, IKvProgress* progress, bool deleteOldFile);
    /// Computes the thresholds when none are held; false without measures.
    bool PrepareThresholds();
    /// Frees the thresholds; they are computed again on demand.
    void ClearSceneData() { m_scenes.thresholds.clear(); }
    /// Each frame's cut flag from its measure against its threshold; hand edits are dropped.
    void RecomputeCuts();
    /// Marks or unmarks a cut by hand.
    void SetCut(std::int32_t index, bool cut);
    /// A new sensitivity factor recomputes the thresholds and the cuts (dropping hand edits).
    void SetSceneThreshold(double factor);
    [[nodiscard]] double GetSceneThresholdFactor() const { return m_scenes.factor; }
    [[nodiscard]] bool IsSceneEditedByHand() const { return m_scenes.editedByHand; }
    [[nodiscard]] double GetLargestSceneMeasure() const { return m_scenes.largest; }
    [[nodiscard]] double GetSceneMeasure(std::int32_t index) const;
    /// The largest measure + 1 (never a cut) out of range or without measures.
    [[nodiscard]] double GetThreshold(std::int32_t index);
    /// Frame 0 is a cut whenever cut flags are held; false out of range.
    [[nodiscard]] bool IsCut(std::int32_t index) const;
    /// The first cut after `index`, or -1.
    [[nodiscard]] std::int32_t NextCut(std::int32_t index) const;
    /// The nearest cut before `index` (frame 0 at the latest); -1 for 0 and past the frame count.
    [[nodiscard]] std::int32_t PreviousCut(std::int32_t index) const;
    /// The frame-cache key (RGB only) of a frame that the measure reads; empty without such a frame.
    [[nodiscard]] CKvString SceneFrameKey(std::uint32_t index) const;
    /// The ".scenechanges" file; empty until `LoadSceneChanges` looked for it.
    [[nodiscard]] const CKvString& GetSceneChangesPath() const { return m_scenes.path; }

    /// Bytes held: the object, its texts and its reel.
    [[nodiscard]] std::int64_t GetSizeInBytes() const;

    /// Appends the "asset" element at `indent`.
    void WriteXml(CKvString& out, int indent) const;
    /// The reader stands on the "asset" start tag; on return it stands on its end tag. Null without a path.
    [[nodiscard]] static CKvRef<CKvAsset> ReadXml(CKvXMLReader& reader);

private:
    CKvString m_path;
    EAssetKind m_kind;
    std::unique_ptr<CKvReel> m_reel;
    std::int32_t m_length = kUnlimited;
    double m_frameRate = 24.0;
    double m_requestedFrameRate = 24.0;
    ETimeBase m_timeBase = ETimeBase::FrameIndex;
    bool m_followsTable = true;
    std::int32_t m_offset = 0;
    std::int32_t m_rightOffset = 0;
    std::int32_t m_missingFrameMode = 0;
    bool m_ownEyeSettings = false;
    bool m_flip[2] = {false, false};
    bool m_flop[2] = {false, false};
    bool m_swapEyes = false;
    bool m_stereo = false;
    CKvString m_stereoSource;
    std::uint32_t m_singleFrameStereoMode = 0;
    double m_singleFrameStereoSplit = 0.5;
    CKvRef<CKvTransformationStack> m_transformation[2];  // never null; a copy of the asset copies them
    CKvString m_aspectRatioCorrection;
    CKvString m_lookPath;
    double m_whiteBalance[4] = {1.0, 1.0, 1.0, 1.0};
    float m_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool m_modified = false;

    struct SScenes {  // on the main thread, or the detecting thread while it runs
        std::vector<double> measures;
        std::vector<double> thresholds;
        std::vector<std::uint8_t> cuts;
        double largest = 0.0;
        double factor = 2.0;
        bool editedByHand = false;
        CKvString path;
    };
    SScenes m_scenes;
    [[nodiscard]] std::uint32_t SceneFrameCount() const;
    void ComputeThresholds();

    struct SAudio {  // by m_audioMutex
        bool carries = false;
        std::unordered_map<CKvString, CKvRef<CKvSoundSource>> streams;
    };
    mutable std::mutex m_audioMutex;
    SAudio m_audio;
};
