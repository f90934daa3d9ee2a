#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "core/Metadata.h"
#include "core/SharedObject.h"
#include "core/String.h"
#include "core/StringMap.h"
#include "grading/Grading.h"
#include "media/assets/ReelTable.h"
#include "timeline/CompatibilityMode.h"
#include "timeline/TimelinePlayhead.h"
#include "timeline/clips/AudioSource.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/Track.h"
#include "timeline/clips/TrackTimeline.h"
#include "timeline/mix/TimelineAudioMix.h"

class CKvAssetList;
class CKvClip;
class CKvMask;
class CKvXMLReader;

/// The sound files a timeline's sound clips play, each once, and the folder that relative sound-file names in
/// the timeline's element are resolved against.
struct CKvSourceList {
    std::vector<CKvRef<IKvSoundFile>> sources;
    CKvString baseFolder;
};

/// What the composition reader hands to the reader of each "timeline" element.
struct SKvTimelineReadContext {
    double frameRate = 24;  ///< the composition's base rate
    EKvCompatibilityMode compatibility = EKvCompatibilityMode::Current;
    const CKvReelReuseMap* reelReuse = nullptr;  ///< reels of the timelines being replaced, by GUID; may be null
    /// Sound files: the opener (without one, sound clips are passed over), the file's and the project's folders,
    /// and the sources of the timelines being replaced by GUID. `sources` is ignored: each timeline collects its
    /// own in its source list.
    SKvSoundReadContext sound;
    CKvAssetList* assets = nullptr;  ///< the file's "assets" element, held by the reel table while reading
};

/// One edit of a composition: a stack of tracks (index 0 the bottom one) whose clips place source material,
/// transitions, gradings, masks, sound and pan and scan on one frame axis at the timeline's rate. The timeline
/// owns its tracks, its playheads, its reel table, the sound files of its sound clips, its properties, and two
/// tables per source file format ("Src.FileFormat"): the colour-space grading into the working space and the Bayer
/// white balance of raw frames. It is the audio source the sound output pulls the mix from.
///
/// Frames are timeline frames; ranges are half-open. The timeline has no lock: it is changed on the main thread
/// between the player's begin-edit and end-edit; another thread works on a copy (`CopyConstruct` sharing clips).
class CKvTimeline : public IKvTrackTimeline, public IKvAudioSource {
public:
    /// An empty timeline at the rate, with its defaults from the user settings ("Timeline.DefaultOrigin",
    /// "Timeline.DefaultStereo", "TimeLine.LockNewTimelines", "TimeLine.DisableCompositingByDefault") and one
    /// playhead from the installed factory.
    explicit CKvTimeline(double frameRate);
    /// A timeline made like `source`: its values, copies of its tracks (clips cloned with `shareClips`; sound
    /// tracks only `withAudio`, and without both flags the shot tracks made inaudible), of its playheads bound to
    /// the copy, calibration and per-format tables. Task and version mode start empty. `takeMode` 1 numbers the
    /// takes afterwards, 2 also cuts uncircled takes out (`CollectTakeProperties`).
    [[nodiscard]] static std::unique_ptr<CKvTimeline> CopyConstruct(const CKvTimeline& source, bool shareClips,
                                                                    bool withAudio, std::int32_t takeMode);
    ~CKvTimeline() override;
    CKvTimeline(const CKvTimeline&) = delete;
    CKvTimeline& operator=(const CKvTimeline&) = delete;

    // What tracks and clips need of their timeline.
    void RefreshPlayheads() override;
    void UpdateRanges() override { UpdateRange(); }
    [[nodiscard]] CKvReelTable* GetReelTable() override { return m_reelTable.get(); }
    [[nodiscard]] const CKvReelTable& GetReelTable() const { return *m_reelTable; }
    [[nodiscard]] CKvString GetTitle() const override { return m_title; }
    [[nodiscard]] const CKvMetadata* GetMetadata() const override { return m_properties.get(); }
    [[nodiscard]] CKvGrading* GetGradingReplacement(const CKvGrading* grading) const override;
    [[nodiscard]] CKvMask* GetMaskReplacement(const CKvMask* mask) const override;

    // Tracks. Every insertion and removal ends with `UpdateRange`.
    /// Appends the track at the top and binds it; its index, or -1 when the track list cannot grow.
    std::int32_t AddTrack(std::unique_ptr<CKvTrack> track);
    /// Appends a new empty track of that kind at the top; its index.
    std::int32_t AddNewTrack(EKvClipKind kind);
    /// Puts the track directly above `after`; nothing (the track is dropped back to the caller) when `after` is not
    /// on this timeline.
    [[nodiscard]] std::unique_ptr<CKvTrack> InsertTrackAfter(std::unique_ptr<CKvTrack> track, const CKvTrack* after);
    /// Puts the track at the index of `before`, directly below it; as above when `before` is not here.
    [[nodiscard]] std::unique_ptr<CKvTrack> InsertTrackBefore(std::unique_ptr<CKvTrack> track, const CKvTrack* before);
    /// Takes the track off and unbinds it; the caller owns it. Null when it is not on this timeline.
    std::unique_ptr<CKvTrack> RemoveTrack(const CKvTrack* track);
    std::unique_ptr<CKvTrack> RemoveTrackAt(std::uint32_t index);
    [[nodiscard]] std::int32_t GetTrackCount() const { return static_cast<std::int32_t>(m_tracks.size()); }
    /// Null past the ends.
    [[nodiscard]] CKvTrack* GetTrack(std::int32_t index) const;
    [[nodiscard]] std::int32_t IndexOfTrack(const CKvTrack* track) const;
    /// The lowest track of the kind, or null.
    [[nodiscard]] CKvTrack* FindFirstTrack(EKvClipKind kind) const;
    /// The pan-and-scan track in effect: walking down from the top past hidden tracks and sound and group tracks,
    /// the first other track when it is a pan-and-scan track; null when it is of another kind or none is left.
    [[nodiscard]] CKvTrack* FindTopVisibleTrack() const;
    /// Stereo is on and some track carries per-eye data or serves one eye.
    [[nodiscard]] bool HasEyeSpecificTracks() const;
    /// The clip with the nearest start after (before) the frame over all tracks; the lower track wins a tie.
    [[nodiscard]] CKvClip* FindNextClipStart(std::int32_t frame) const;
    [[nodiscard]] CKvClip* FindPreviousClipStart(std::int32_t frame) const;
    void MakeAllEditable();
    /// Rescans the reels, reloads every clip's files and refreshes the playheads.
    void Reload();
    /// Takes the frames [start, start + length) out of every track; later clips close the gap.
    void RemoveRange(std::int32_t start, std::int32_t length);

    // Playheads.
    /// Appends the playhead and binds it to this timeline; returns it (borrowed).
    IKvTimelinePlayhead* AddPlayhead(std::unique_ptr<IKvTimelinePlayhead> playhead);
    /// Takes the playhead out of the list without unbinding it; null when it is not here.
    std::unique_ptr<IKvTimelinePlayhead> RemovePlayhead(const IKvTimelinePlayhead* playhead);
    [[nodiscard]] std::int32_t GetPlayheadCount() const { return static_cast<std::int32_t>(m_playheads.size()); }
    [[nodiscard]] IKvTimelinePlayhead* GetPlayhead(std::int32_t index) const;

    // Ranges and origin.
    /// Recomputes the picture and full ranges and raises the stereo flag for eye-specific tracks, then refreshes
    /// the playheads. The picture range covers the shot tracks' clips (else the sound tracks'); the full range
    /// every track's but the pan-and-scan tracks'. Without contributing tracks both stand at the origin.
    void UpdateRange();
    /// Moves the origin and the whole content by the difference; in and out points stay. False, with nothing
    /// moved, when a clip's start or end or a range would leave the 32-bit frame numbers.
    [[nodiscard]] bool SetOrigin(std::int32_t frame);
    /// Whether `SetOrigin` would take the frame.
    [[nodiscard]] bool CanSetOrigin(std::int32_t frame) const;
    [[nodiscard]] std::int32_t GetOrigin() const { return m_origin; }
    [[nodiscard]] std::int32_t GetPictureStart() const { return m_pictureStart; }
    [[nodiscard]] std::int32_t GetPictureEnd() const { return m_pictureEnd; }
    [[nodiscard]] std::int32_t GetFullStart() const { return m_fullStart; }
    [[nodiscard]] std::int32_t GetFullEnd() const { return m_fullEnd; }
    /// `kKvUnlimitedFrames` when not set.
    [[nodiscard]] std::int32_t GetInPoint() const { return m_inPoint; }
    [[nodiscard]] std::int32_t GetOutPoint() const { return m_outPoint; }
    void SetInPoint(std::int32_t frame) { m_inPoint = frame; }
    void SetOutPoint(std::int32_t frame) { m_outPoint = frame; }

    // Stereo.
    [[nodiscard]] bool IsStereo() const { return m_stereo; }
    /// Switching on only sets the flag. Switching off deletes the tracks of the other eye than `keepRight` names,
    /// makes the rest serve both eyes with the kept eye's sources, and clears the flag.
    void SetStereo(bool on, bool keepRight);

    // Edit preview: while a pair is set, a clip whose current grading (mask) is exactly `from` shows `to`.
    void SetGradingReplacement(CKvGrading* from, CKvGrading* to);
    void SetMaskReplacement(CKvMask* from, CKvMask* to);

    // Audio.
    // The sound of sound clips comes from files that offer the mix's side (`IKvMixSource`) as well; others, and
    // placeholders for missing files, are silent. A shot sounds with what its main asset carries (a movie's own
    // audio), opened through the shot sound opener that the program installs; without one shots are silent.
    /// An audible sound track with clips, or an audible shot track with a clip that sounds above -180 dB.
    [[nodiscard]] bool HasAudibleAudio() const;
    /// Asks the sound files for the blocks near the frame, those in the playing direction first; never waits.
    void PrefetchAudio(std::int32_t frame, bool forward, std::int32_t ahead, std::int32_t behind);
    /// The timeline's audio mix from `startTime` seconds on.
    void RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool fromPlayback) override;

    // Per-format tables, keyed by the "Src.FileFormat" name without regard to case.
    /// Never null: made on first use with one neutral "Korvex.ColorSpace" layer.
    [[nodiscard]] CKvGrading* GetColorSpaceGrading(const CKvString& format);
    /// Never null: {red, green 1, green 2, blue}, made as all 1.0 on first use (with the format's colour-space
    /// grading).
    [[nodiscard]] std::array<double, 4>* GetBayerWhiteBalance(const CKvString& format);
    /// The entry for a format, or null; looks without creating.
    [[nodiscard]] const CKvGrading* FindColorSpaceGrading(const CKvString& format) const;
    [[nodiscard]] const std::array<double, 4>* FindBayerWhiteBalance(const CKvString& format) const;
    [[nodiscard]] std::uint32_t GetFormatCount() const { return m_formats.GetCount(); }

    // Takes and reconform.
    /// Numbers the takes of the reels behind the lowest shot track in the reels' metadata (".TakeUID" 1, 2, ...
    /// per clip from the earliest take) and saves their metadata; with `circledOnly`, cuts every take that is not
    /// circled (".CircleTake") out of the whole timeline.
    void CollectTakeProperties(bool circledOnly);
    /// The reconform: a new timeline from the new edit whose lowest shot track's clips take over the grading work
    /// of the matching shots of the graded timeline (gradings, masks, pan and scans, eye corrections, levels,
    /// mirrors, missing sources and asset settings), keyframes kept on their source frames; the other tracks
    /// copied. Null when either timeline has no shot track.
    [[nodiscard]] static std::unique_ptr<CKvTimeline> Flatten(const CKvTimeline& edit, const CKvTimeline& graded);

    /// The size of the timeline, its tracks and its playheads' set-ups, in bytes.
    [[nodiscard]] std::uint32_t GetSizeInBytes() const;

    // Plain values.
    void SetTitle(const CKvString& title) { m_title = title; }
    /// The composition file the timeline was last opened from or saved to; empty for one never on disk. Not
    /// written into the file itself.
    [[nodiscard]] const CKvString& GetFilePath() const { return m_filePath; }
    void SetFilePath(const CKvString& path) { m_filePath = path; }
    [[nodiscard]] const CKvString& GetComment() const { return m_comment; }
    void SetComment(const CKvString& comment) { m_comment = comment; }
    [[nodiscard]] const CKvString& GetTask() const { return m_task; }
    void SetTask(const CKvString& task) { m_task = task; }
    [[nodiscard]] const CKvString& GetVersion() const { return m_version; }
    void SetVersion(const CKvString& version) { m_version = version; }
    [[nodiscard]] const CKvString& GetVersionMode() const { return m_versionMode; }
    void SetVersionMode(const CKvString& mode) { m_versionMode = mode; }
    [[nodiscard]] double GetFrameRate() const { return m_frameRate; }
    [[nodiscard]] bool HasThumbnails() const { return m_thumbnails; }
    void SetThumbnails(bool on) { m_thumbnails = on; }
    /// Whether the tracks are composited over each other; the player's render set-up reads it.
    [[nodiscard]] bool IsCompositing() const { return m_compositing; }
    void SetCompositing(bool on) { m_compositing = on; }
    [[nodiscard]] bool IsLocked() const { return m_locked; }
    void SetLocked(bool on) { m_locked = on; }
    /// Whether grading is shown; the player's render set-up reads it.
    [[nodiscard]] bool IsGrading() const { return m_grading; }
    void SetGradingEnabled(bool on) { m_grading = on; }
    /// The height of the timeline's editor panel; `kKvUnlimitedFrames` when not set.
    [[nodiscard]] std::int32_t GetGuiHeight() const { return m_guiHeight; }
    void SetGuiHeight(std::int32_t height) { m_guiHeight = height; }
    [[nodiscard]] const std::vector<CKvString>& GetCalibration() const { return m_calibration; }
    void SetCalibration(std::vector<CKvString> entries) { m_calibration = std::move(entries); }
    [[nodiscard]] CKvMetadata& GetProperties() const { return *m_properties; }
    [[nodiscard]] CKvSourceList& GetSoundSources() const { return *m_soundSources; }

    // XML.
    /// Appends the "timeline" element at the indent.
    void WriteXml(CKvString& out, std::uint32_t indent) const;
    /// Reads a "timeline" (or older "channel") element whose start tag was just read, up to its end tag. Null for
    /// an empty element, or when the element does not read; `error` receives the timeline's report whenever it has
    /// something to say (warnings come with a timeline).
    [[nodiscard]] static std::unique_ptr<CKvTimeline> ReadXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                              const SKvTimelineReadContext& context);

private:
    struct SFormatTables {
        CKvRef<CKvGrading> colorSpace;                        // never null
        std::unique_ptr<std::array<double, 4>> whiteBalance;  // null until asked for
    };
    class CReader;

    void BindTrack(CKvTrack& track);
    /// Takes `source`'s own values (title, file, comment, version, origin, in and out points, switches, panel
    /// height, properties, reel-table and sound folders, calibration, per-format tables, these shared with
    /// `shareFormats`) in place of the user's defaults for a new timeline. Tracks and playheads are the caller's.
    void TakeValuesOf(const CKvTimeline& source, bool shareFormats);
    void SetAllRanges(std::int32_t frame);
    /// The mix's side of a clip's sound, or null for silence. The mix, the prefetch and the audibility test
    /// ask from their own threads.
    [[nodiscard]] IKvMixSource* MixSourceOf(const CKvClip& clip) const;

    CKvString m_title;
    CKvString m_filePath;
    CKvString m_comment;
    CKvString m_task;
    CKvString m_version;
    CKvString m_versionMode;
    double m_frameRate;
    std::vector<std::unique_ptr<CKvTrack>> m_tracks;  // bottom first
    std::vector<std::unique_ptr<IKvTimelinePlayhead>> m_playheads;
    std::vector<CKvString> m_calibration;
    std::int32_t m_origin = 0;
    std::int32_t m_pictureStart = 0;
    std::int32_t m_pictureEnd = 0;
    std::int32_t m_fullStart = 0;
    std::int32_t m_fullEnd = 0;
    std::int32_t m_inPoint = kKvUnlimitedFrames;
    std::int32_t m_outPoint = kKvUnlimitedFrames;
    bool m_stereo = false;
    bool m_thumbnails = false;
    bool m_compositing = true;
    bool m_locked = false;
    bool m_grading = true;
    std::int32_t m_guiHeight = kKvUnlimitedFrames;
    CKvGrading* m_gradingReplacementFrom = nullptr;  // the preview pairs are borrowed from the grading editor
    CKvGrading* m_gradingReplacementTo = nullptr;
    CKvMask* m_maskReplacementFrom = nullptr;
    CKvMask* m_maskReplacementTo = nullptr;
    std::unique_ptr<CKvReelTable> m_reelTable;
    std::unique_ptr<CKvSourceList> m_soundSources;
    std::unique_ptr<CKvMetadata> m_properties;
    CKvTimelineAudioMix m_audioMix;  // its rows are kept between buffers on the sound output's thread
    struct SShotSound {
        CKvRef<CKvAsset> asset;      // keeps the key's asset alive, so that its address is not reused
        CKvRef<IKvSoundFile> sound;  // null: the asset carries no sound
    };
    mutable std::mutex m_shotSoundMutex;
    mutable std::unordered_map<const CKvAsset*, SShotSound> m_shotSounds;  // by m_shotSoundMutex
    CKvOwningStringMap<SFormatTables> m_formats{128, EKvKeyCase::Insensitive};
};

/// Each gain lies within 1e-9 of 1.0: the white balance changes nothing.
[[nodiscard]] bool KvIsDefaultWhiteBalance(const std::array<double, 4>& gains);
