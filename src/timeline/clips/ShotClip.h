#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/Metadata.h"
#include "core/TimeCode.h"
#include "grading/Annotations.h"
#include "grading/FloatingWindow.h"
#include "grading/PanScan.h"
#include "media/assets/ReelTable.h"
#include "media/assets/TimelineReel.h"
#include "timeline/CompatibilityMode.h"
#include "timeline/clips/LookHolder.h"
#include "timeline/clips/MediaClip.h"

class CKvReelTable;
class CKvXMLReader;

/// Whether shots let their sources deliver pictures in the file's own colour space ("::AnyCS" keys, converted on
/// the graphics card) or only in RGB ("::RGBOnly"). One mode for the whole process; the settings may change
/// it later.
enum class EKvYuvRealtimeMode : std::int32_t { Undecided = 0, On = 1, Off = 2 };

/// The display output says, once it has started, whether it runs fragment programs. Until it does, and in a
/// program without a display, the answer is no.
void KvSetDisplayRunsFragmentPrograms(bool usable);
[[nodiscard]] bool KvDisplayRunsFragmentPrograms();

/// The video clip of a shot track: a range of a reel's frames (and, for a stereo pair, a second reel for the right
/// eye) with everything applied to them on the timeline: the keyframed grading and mask, two stereo pan and scans,
/// a floating window, per-eye and colour-space gradings, Bayer white balance, mirror flags and metadata.
///
/// sourceOut lies one step past the last frame in playing direction; sourceOut < sourceIn plays backwards (the
/// frames shown are then sourceIn down to sourceOut + 1). A source length other than the duration stretches the
/// range linearly onto the clip.
class CKvShotClip : public CKvMediaClip, public CKvLookHolder {
public:
    /// Which eyes a reel-table operation touches.
    enum class EEyes { Main = 0, Right = 1, Both = 2 };

    /// sourceIn 0 with sourceOut `kKvUnlimitedFrames` means the whole source from its first frame number (for
    /// `duration` frames, or all of it when -1). A duration of -1 is the source length.
    CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, std::int32_t sourceIn,
                std::int32_t sourceOut, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading = nullptr,
                CKvRef<CKvMask> mask = nullptr, CKvRef<CKvAnnotations> notes = nullptr);
    /// A range given by time codes (taken as frame numbers). With `inclusiveOut`, or when both points are equal,
    /// the out point moves one frame on in playing direction so that its frame is shown.
    CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, const CKvTimeCode& in,
                const CKvTimeCode& out, bool inclusiveOut, std::int32_t duration,
                CKvRef<CKvKeyframedGrading> grading = nullptr, CKvRef<CKvMask> mask = nullptr,
                CKvRef<CKvAnnotations> notes = nullptr);
    ~CKvShotClip() override;

    [[nodiscard]] EKvClipKind GetKind() const override { return EKvClipKind::Shot; }
    [[nodiscard]] std::unique_ptr<CKvClip> Clone(bool shareData) const override;
    [[nodiscard]] std::int32_t GetHeadRoom() const override;
    [[nodiscard]] std::int32_t GetTailRoom() const override;
    /// The head room as if the shot ran forward, whichever way it plays: the frames of the reel before its in
    /// point. Older files keyed a shot's correction from it, and a source's geometry counts its frames from it.
    [[nodiscard]] std::int32_t GetForwardHeadRoom() const;
    /// The clip and the reel's (private) asset both take the rate.
    void SetFrameRate(double frameRate) override;
    /// Moves the reel registrations from the old track's reel table to the new one's.
    void SetTrack(CKvTrack* track) override;
    [[nodiscard]] bool HasStereoData() const override;
    void WriteXml(CKvString& out, std::uint32_t indent) const override;
    [[nodiscard]] std::uint64_t GetSizeInBytes() const override;
    void* GetEditableData() override { return GetWritableMask(); }
    void Refresh() override;
    std::int32_t SetPosition(std::int32_t position) override;
    void TrimHead(std::int32_t frames) override;
    void TrimTail(std::int32_t frames) override;
    void ShiftSource(std::int32_t frames) override;
    [[nodiscard]] std::int32_t GetSourceIn() const override { return m_sourceIn; }
    [[nodiscard]] std::int32_t GetSourceOut() const override { return m_sourceOut; }
    void SetSourceIn(std::int32_t frame) override;
    void SetSourceOut(std::int32_t frame) override;
    [[nodiscard]] std::int32_t GetSourceOffset() const override;
    void NotifyChanged() { NotifyTrack(); }

    // The look holder.
    [[nodiscard]] CKvString GetName() override;
    void SetGrading(CKvRef<CKvGrading> grading) override;
    [[nodiscard]] IKvTrackTimeline* GetTimeline() const override;
    [[nodiscard]] CKvClip* GetClip() override { return this; }

    /// The source frame (as a double, for the editing mappings) of a clip frame.
    [[nodiscard]] double ClipToSourceFrame(std::int32_t clipFrame) const;
    /// The source frame shown at a timeline frame; 0 outside the clip.
    [[nodiscard]] std::int32_t TimelineToSourceFrame(std::int32_t frame) const;
    /// The clip frame that shows a reel index (clamped to the reel).
    [[nodiscard]] std::int32_t ReelIndexToClipFrame(std::int32_t index) const;

    void RegisterReelUse(CKvTrack* track, EEyes eyes);
    void UnregisterReelUse(CKvTrack* track, EEyes eyes);
    void UpdateReelUse();

    /// Sets the main or the right eye's reel; null for the main eye makes the right reel the main one.
    void SetReel(CKvRef<CKvTimelineReel> reel, bool rightEye);
    void SwapEyes();
    /// Plays the same frames the other way.
    void Reverse();
    /// Moves the source range to start at `frame`, keeping its length.
    void SetSourceStart(std::int32_t frame);
    void SetSourceLength(std::int32_t length, std::int32_t duration);
    /// Lengthens (positive) or shortens the clip and its source range, keeping at least one frame of each.
    void ChangeDuration(std::int32_t frames, std::int32_t sourceFrames);
    void AddAssetOffsets(std::int32_t offset, std::int32_t rightOffset);
    /// Follows the grading's alpha output; true when that changed.
    bool ToggleAlphaOutput();
    [[nodiscard]] CKvAsset* GetReelAsset(bool rightEye) const;
    /// The grading that the main source's scanned reel keeps in its metadata for the source frame shown at the
    /// timeline frame (the timeline's grading replacement applied); null for a source without a scanned reel.
    [[nodiscard]] CKvGrading* GetReelGrading(std::int32_t frame) const;
    /// The mask that the scanned reel keeps, with the timeline's mask replacement; null as above.
    [[nodiscard]] CKvMask* GetReelMask() const;
    [[nodiscard]] bool HasWhiteBalance() const;
    /// The same source, overlapping by more than a tenth of the shorter clip.
    [[nodiscard]] bool SameSourceAs(const CKvShotClip& other) const;

    /// The process-wide YUV real-time mode. The first shot built from frame numbers decides it when still
    /// undecided: on when the display runs fragment programs and "ColorTransforms.YUV.Realtime" (initialised to
    /// true) is true, else off.
    [[nodiscard]] static EKvYuvRealtimeMode GetYuvRealtimeMode();
    static void SetYuvRealtimeMode(EKvYuvRealtimeMode mode);

    /// What the composition string takes of the shot: 0 everything, 1 without the per-eye colour correction,
    /// 2 the source alone.
    enum class EMode { Full = 0, WithoutEyeCorrection = 1, SourceOnly = 2 };
    /// Appends the shot's term for a timeline frame and eye ("?" outside the clip); adds the shot's frame
    /// properties to `properties` when given. `geometry` is the correction, transformation, adjustment and
    /// floating-window text that the caller (the playhead's set-up) built.
    void BuildCompositionString(CKvString& out, std::int32_t frame, const CKvString& geometry, EMode mode,
                                bool rightEye, CKvMetadata* properties);

    /// Reads a "shot" (or older "sequence") element whose start tag was just read, finding or opening its reels
    /// in the table. Null and no error for an empty element; null with a report on failure. A file of an older
    /// version has its keyframe times brought to the present meaning (`compatibility`).
    [[nodiscard]] static std::unique_ptr<CKvShotClip> ReadXml(
        CKvXMLReader& reader, std::unique_ptr<CKvError>& error, CKvReelTable& reelTable, double frameRate,
        const CKvReelReuseMap* reelReuse = nullptr, EKvCompatibilityMode compatibility = EKvCompatibilityMode::Current);

    [[nodiscard]] bool IsStretched() const { return m_stretched; }
    [[nodiscard]] bool IsReversed() const { return m_sourceOut < m_sourceIn; }
    [[nodiscard]] CKvTimelineReel* GetReel() const { return m_reel.Get(); }
    [[nodiscard]] CKvTimelineReel* GetRightReel() const { return m_rightReel.Get(); }
    [[nodiscard]] bool GetMirrorH() const { return m_mirrorH; }
    [[nodiscard]] bool GetMirrorV() const { return m_mirrorV; }
    void SetMirrorH(bool on) {
        m_mirrorH = on;
        NotifyChanged();
    }
    void SetMirrorV(bool on) {
        m_mirrorV = on;
        NotifyChanged();
    }
    [[nodiscard]] double GetBayerWhiteBalance(std::uint32_t index) const { return m_whiteBalance[index & 3]; }
    /// Gain 0 red, 1 green 1, 2 green 2, 3 blue of the raw development.
    void SetBayerWhiteBalance(std::uint32_t index, double gain) { m_whiteBalance[index & 3] = gain; }
    [[nodiscard]] bool GetColorOverride() const { return m_colorOverride; }
    void SetColorOverride(bool on) { m_colorOverride = on; }
    [[nodiscard]] std::uint32_t GetEditUid() const { return m_editUid; }
    [[nodiscard]] CKvPanScan& GetCorrection() const { return *m_correction; }
    [[nodiscard]] CKvPanScan& GetAdjustment() const { return *m_adjustment; }
    [[nodiscard]] CKvFloatingWindow& GetFloatingWindow() const { return *m_floatingWindow; }
    [[nodiscard]] CKvGrading& GetEyeGrading(bool rightEye) const { return rightEye ? *m_rightGrading : *m_leftGrading; }
    [[nodiscard]] CKvGrading& GetColorSpaceGrading() const { return *m_colorSpaceGrading; }
    [[nodiscard]] CKvMetadata& GetMetadata() const { return *m_metadata; }
    /// The clip's note and its frame notes, which point back to the shot.
    [[nodiscard]] CKvAnnotations& GetNotes() const { return *m_notes; }

private:
    CKvShotClip(const CKvShotClip& source, bool shareData);
    CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, std::int32_t sourceIn,
                std::int32_t sourceOut, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading,
                CKvRef<CKvMask> mask, CKvRef<CKvAnnotations> notes, bool wholeSource);
    /// The fields both public constructors share; `wholeSource` lets sourceIn 0 with an unlimited out point
    /// stand for the whole source.
    void Initialise(std::int32_t duration, bool wholeSource);
    [[nodiscard]] CKvReelTable* GetReelTable() const;
    [[nodiscard]] std::int32_t FirstFrameNumber() const;
    /// The reel index's offset from the in point in clip frames, as if the shot ran forward.
    [[nodiscard]] std::int32_t ForwardClipFrame(std::int32_t index) const;
    [[nodiscard]] std::int32_t StretchSpan() const;  // |sourceOut - sourceIn| - 1 with the direction's sign
    /// The keyframe changes that reading a file of an older version needs, after the handles were applied.
    static void ApplyCompatibility(CKvShotClip& clip, EKvCompatibilityMode mode, std::int32_t inHandle);
    void WriteXmlBody(const CKvTimelineReel& reel, CKvString& out, std::uint32_t indent, bool rightEye) const;
    void AddFrameProperties(CKvMetadata& properties, bool rightEye) const;

    std::int32_t m_sourceIn = 0;
    std::int32_t m_sourceOut = 0;
    bool m_stretched = false;
    CKvRef<CKvTimelineReel> m_reel;       // never null
    CKvRef<CKvTimelineReel> m_rightReel;  // null unless a stereo pair of two reels
    bool m_mirrorH = false;
    bool m_mirrorV = false;
    // The next five are shared with copies made with shareData, and so are the colour-space grading and
    // the notes: the undo steps that the editors record on them must still reach the shot once an undo of an
    // engine edit has put a copy of the composition in place.
    CKvRef<CKvPanScan> m_correction;
    CKvRef<CKvGrading> m_leftGrading;
    CKvRef<CKvGrading> m_rightGrading;
    CKvRef<CKvPanScan> m_adjustment;
    CKvRef<CKvFloatingWindow> m_floatingWindow;
    CKvRef<CKvGrading> m_colorSpaceGrading;                    // one "Korvex.ColorSpace" layer
    std::array<double, 4> m_whiteBalance{1.0, 1.0, 1.0, 1.0};  // red, green 1, green 2, blue
    bool m_colorOverride = false;
    bool m_alphaOutput = false;
    std::uint32_t m_editUid = 0;
    std::unique_ptr<CKvMetadata> m_metadata;
    CKvRef<CKvAnnotations> m_notes;  // never null
};
