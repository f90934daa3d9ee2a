#include "timeline/clips/ShotClip.h"

#include <atomic>
#include <cmath>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/settings/ObservableSettings.h"
#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"
#include "media/assets/ReelTable.h"
#include "media/reels/MediaPathInfo.h"
#include "media/reels/Reel.h"
#include "timeline/clips/Track.h"
#include "timeline/clips/TrackTimeline.h"

namespace {

// Process-wide: every new shot, and every copy that does not share, gets a number of its own.
std::atomic<std::uint32_t> g_nextEditUid{1};
// Shots are built on the set-up and start-up threads as well as the main one.
std::atomic<bool> g_displayRunsFragmentPrograms{false};
std::atomic<EKvYuvRealtimeMode> g_yuvRealtimeMode{EKvYuvRealtimeMode::Undecided};

void DecideYuvRealtimeMode() {
    if (g_yuvRealtimeMode.load() != EKvYuvRealtimeMode::Undecided) return;
    // The setting is initialised either way, so that the user finds it.
    const bool setting =
        CKvEnvironment::Instance().GetUserSettings().GetOrInitBool(CKvString("ColorTransforms.YUV.Realtime"), true);
    const bool wanted = setting && g_displayRunsFragmentPrograms.load();
    EKvYuvRealtimeMode undecided = EKvYuvRealtimeMode::Undecided;
    (void)g_yuvRealtimeMode.compare_exchange_strong(undecided,
                                                    wanted ? EKvYuvRealtimeMode::On : EKvYuvRealtimeMode::Off);
}

CKvRef<CKvPanScan> NewStereoPanScan() {
    auto panScan = MakeRef<CKvPanScan>();
    CKvPanScan::Flags flags;
    flags.panXPercent = flags.panYPercent = true;
    flags.mirrorPanX = flags.mirrorPanY = flags.mirrorRotation = flags.mirrorScale = true;
    panScan->SetFlags(flags);
    return panScan;
}

CKvRef<CKvGrading> NewColorSpaceGrading() {
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId(CKvString("Korvex.ColorSpace"));
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

std::int32_t FloorToInt(double value) {
    return static_cast<std::int32_t>(std::floor(value));
}

// Copies of a shot made with shared data (the undo history's) keep these objects until one side edits them.
template <typename T>
T& MakePrivate(CKvRef<T>& object) {
    if (object->GetRefCount() > 1) object = MakeRef<T>(*object);
    return *object;
}

}  // namespace

void KvSetDisplayRunsFragmentPrograms(bool usable) {
    g_displayRunsFragmentPrograms.store(usable);
}

bool KvDisplayRunsFragmentPrograms() {
    return g_displayRunsFragmentPrograms.load();
}

EKvYuvRealtimeMode CKvShotClip::GetYuvRealtimeMode() {
    return g_yuvRealtimeMode.load();
}

void CKvShotClip::SetYuvRealtimeMode(EKvYuvRealtimeMode mode) {
    g_yuvRealtimeMode.store(mode);
}

CKvShotClip::CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, std::int32_t sourceIn,
                         std::int32_t sourceOut, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading,
                         CKvRef<CKvMask> mask, CKvRef<CKvAnnotations> notes)
    : CKvShotClip(position, frameRate, std::move(reel), sourceIn, sourceOut, duration, std::move(grading),
                  std::move(mask), std::move(notes), true) {
    DecideYuvRealtimeMode();
}

CKvShotClip::CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, std::int32_t sourceIn,
                         std::int32_t sourceOut, std::int32_t duration, CKvRef<CKvKeyframedGrading> grading,
                         CKvRef<CKvMask> mask, CKvRef<CKvAnnotations> notes, bool wholeSource)
    : CKvMediaClip(position, duration, frameRate),
      CKvLookHolder(std::move(grading), std::move(mask)),
      m_sourceIn(sourceIn),
      m_sourceOut(sourceOut),
      m_reel(std::move(reel)),
      m_correction(NewStereoPanScan()),
      m_leftGrading(MakeRef<CKvGrading>()),
      m_rightGrading(MakeRef<CKvGrading>()),
      m_adjustment(NewStereoPanScan()),
      m_floatingWindow(MakeRef<CKvFloatingWindow>()),
      m_colorSpaceGrading(NewColorSpaceGrading()),
      m_editUid(g_nextEditUid++),
      m_metadata(std::make_unique<CKvMetadata>()),
      m_notes(notes ? std::move(notes) : MakeRef<CKvAnnotations>()) {
    Initialise(duration, wholeSource);
}

namespace {

// The shot's element always carries its main reel's eye settings, and reading it marks them as the asset's own;
// a shot made in memory marks them at once, so that its first save reads back unchanged.
void MarkOwnEyeSettings(CKvAsset& asset) {
    asset.SetOwnEyeSettings(true);
}

std::int32_t TimeCodeFrame(const CKvTimeCode& timeCode) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(timeCode.ToFrames(), INT32_MIN, INT32_MAX));
}

// The out point one frame on in playing direction when it is inclusive or equal to the in point.
std::int32_t OutPoint(std::int32_t in, std::int32_t out, bool inclusive) {
    if (!inclusive && in != out) return out;
    return out < in ? out - 1 : out + 1;
}

}  // namespace

CKvShotClip::CKvShotClip(std::int32_t position, double frameRate, CKvRef<CKvTimelineReel> reel, const CKvTimeCode& in,
                         const CKvTimeCode& out, bool inclusiveOut, std::int32_t duration,
                         CKvRef<CKvKeyframedGrading> grading, CKvRef<CKvMask> mask, CKvRef<CKvAnnotations> notes)
    : CKvShotClip(position, frameRate, std::move(reel), TimeCodeFrame(in),
                  OutPoint(TimeCodeFrame(in), TimeCodeFrame(out), inclusiveOut), duration, std::move(grading),
                  std::move(mask), std::move(notes), false) {}

void CKvShotClip::Initialise(std::int32_t duration, bool wholeSource) {
    m_alphaOutput = m_grading->AnyLayerOutputsAlpha();
    CKvAsset* asset = m_reel->MakeAssetUnique();
    asset->SetFrameRate(m_frameRate);
    MarkOwnEyeSettings(*asset);
    m_sourceFrameRate = asset->GetFrameRate();
    if (wholeSource && m_sourceIn == 0 && m_sourceOut == kKvUnlimitedFrames) {
        m_sourceIn = asset->IndexToFrameNumber(0);
        const std::int64_t length = duration == -1 ? asset->GetFrameCount() : duration;
        m_sourceOut = static_cast<std::int32_t>(std::min<std::int64_t>(m_sourceIn + length, kKvUnlimitedFrames));
    }
    const std::int64_t length = std::llabs(std::int64_t{m_sourceOut} - m_sourceIn);
    if (duration == -1)
        m_duration = static_cast<std::int32_t>(std::min<std::int64_t>(length, kKvUnlimitedFrames));
    else
        m_stretched = duration != length;
    if (m_grading->GetName().IsEmpty()) m_grading->SetName(m_reel->GetDisplayName());
    if (m_mask->GetName().IsEmpty()) m_mask->SetName(m_reel->GetDisplayName());
    const double* gains = asset->GetWhiteBalance();
    std::copy(gains, gains + 4, m_whiteBalance.begin());
}

CKvShotClip::CKvShotClip(const CKvShotClip& source, bool shareData)
    : CKvMediaClip(source),
      CKvLookHolder(source, shareData),
      m_sourceIn(source.m_sourceIn),
      m_sourceOut(source.m_sourceOut),
      m_stretched(source.m_stretched),
      m_reel(source.m_reel),
      m_rightReel(source.m_rightReel),
      m_mirrorH(source.m_mirrorH),
      m_mirrorV(source.m_mirrorV),
      m_correction(shareData ? source.m_correction : MakeRef<CKvPanScan>(*source.m_correction)),
      m_leftGrading(shareData ? source.m_leftGrading : MakeRef<CKvGrading>(*source.m_leftGrading)),
      m_rightGrading(shareData ? source.m_rightGrading : MakeRef<CKvGrading>(*source.m_rightGrading)),
      m_adjustment(shareData ? source.m_adjustment : MakeRef<CKvPanScan>(*source.m_adjustment)),
      m_floatingWindow(shareData ? source.m_floatingWindow : MakeRef<CKvFloatingWindow>(*source.m_floatingWindow)),
      m_colorSpaceGrading(shareData ? source.m_colorSpaceGrading : MakeRef<CKvGrading>(*source.m_colorSpaceGrading)),
      m_whiteBalance(source.m_whiteBalance),
      m_colorOverride(source.m_colorOverride),
      m_alphaOutput(source.m_alphaOutput),
      m_editUid(shareData ? source.m_editUid : g_nextEditUid++),
      m_metadata(std::make_unique<CKvMetadata>(*source.m_metadata)),
      m_notes(shareData ? source.m_notes : MakeRef<CKvAnnotations>(*source.m_notes)) {}

CKvShotClip::~CKvShotClip() {
    if (m_track) UnregisterReelUse(m_track, EEyes::Both);
}

std::unique_ptr<CKvClip> CKvShotClip::Clone(bool shareData) const {
    return std::unique_ptr<CKvClip>(new CKvShotClip(*this, shareData));
}

std::int32_t CKvShotClip::FirstFrameNumber() const {
    return m_reel->GetAsset()->IndexToFrameNumber(0);
}

std::int32_t CKvShotClip::StretchSpan() const {
    const std::int64_t length = std::llabs(std::int64_t{m_sourceOut} - m_sourceIn);
    if (length == 0) return 0;
    const std::int64_t span = length - 1;
    return static_cast<std::int32_t>(m_sourceOut < m_sourceIn ? -span : span);
}

double CKvShotClip::ClipToSourceFrame(std::int32_t clipFrame) const {
    // Trims re-derive the in and out points from it, so it runs the way the shot plays.
    if (!m_stretched) return IsReversed() ? double(m_sourceIn) - clipFrame : double(m_sourceIn) + clipFrame;
    const std::int32_t d = StretchSpan();
    if (m_duration > 1 && std::abs(d) > 1) return m_sourceIn + double(clipFrame) / (m_duration - 1) * d;
    return m_sourceIn;
}

std::int32_t CKvShotClip::TimelineToSourceFrame(std::int32_t frame) const {
    const std::int64_t a = std::int64_t{frame} - m_position;
    if (a < 0 || a >= m_duration) return 0;
    if (!m_stretched) return static_cast<std::int32_t>(IsReversed() ? m_sourceIn - a : m_sourceIn + a);
    const std::int32_t d = StretchSpan();
    if (m_duration <= 1 || std::abs(d) <= 1) return m_sourceIn;
    return FloorToInt(double(a) / (m_duration - 1) * d + m_sourceIn);
}

std::int32_t CKvShotClip::ReelIndexToClipFrame(std::int32_t index) const {
    // A reversed shot shows its in point first and runs down from it; a stretched one's span already runs down.
    const CKvAsset& asset = *m_reel->GetAsset();
    index = std::clamp(index, 0, std::max(asset.GetFrameCount() - 1, 0));
    const std::int32_t c = asset.IndexToFrameNumber(index) - m_sourceIn;
    if (!m_stretched) return IsReversed() ? -c : c;
    const std::int32_t d = StretchSpan();
    if (std::abs(d) <= 1) return 0;
    return FloorToInt(double(c) / d * (m_duration - 1) + 0.5);
}

std::int32_t CKvShotClip::ForwardClipFrame(std::int32_t index) const {
    const CKvAsset& asset = *m_reel->GetAsset();
    index = std::clamp(index, 0, std::max(asset.GetFrameCount() - 1, 0));
    const std::int32_t c = asset.IndexToFrameNumber(index) - m_sourceIn;
    if (!m_stretched) return c;
    const std::int32_t d = StretchSpan();
    if (d <= 1) return 0;
    return FloorToInt(double(c) / d * (m_duration - 1) + 0.5);
}

std::int32_t CKvShotClip::GetForwardHeadRoom() const {
    if (m_reel->GetAsset()->GetFrameCount() == kKvUnlimitedFrames) return kKvUnlimitedFrames;
    return -ForwardClipFrame(0);
}

// The room lies beyond the frame shown first and the frame shown last: for a reversed shot, the reel's later
// frames come before its head.
std::int32_t CKvShotClip::GetHeadRoom() const {
    const std::int32_t count = m_reel->GetAsset()->GetFrameCount();
    if (count == kKvUnlimitedFrames) return kKvUnlimitedFrames;
    return -std::min(ReelIndexToClipFrame(0), ReelIndexToClipFrame(count - 1));
}

std::int32_t CKvShotClip::GetTailRoom() const {
    const std::int32_t count = m_reel->GetAsset()->GetFrameCount();
    if (count == kKvUnlimitedFrames) return kKvUnlimitedFrames;
    return std::max(ReelIndexToClipFrame(0), ReelIndexToClipFrame(count - 1)) - m_duration + 1;
}

void CKvShotClip::SetFrameRate(double frameRate) {
    // The clip counts its frames at the new base rate as well: the mix places its sound by it, and a file saved at
    // the new rate reads back so.
    m_frameRate = frameRate;
    CKvAsset* asset = m_reel->MakeAssetUnique();
    asset->SetFrameRate(frameRate);
    m_sourceFrameRate = asset->GetFrameRate();
}

CKvReelTable* CKvShotClip::GetReelTable() const {
    IKvTrackTimeline* timeline = GetTimeline();
    return timeline ? timeline->GetReelTable() : nullptr;
}

IKvTrackTimeline* CKvShotClip::GetTimeline() const {
    return m_track ? m_track->GetTimeline() : nullptr;
}

void CKvShotClip::SetTrack(CKvTrack* track) {
    if (m_track) UnregisterReelUse(m_track, EEyes::Both);
    RegisterReelUse(track, EEyes::Both);
    m_track = track;
}

void CKvShotClip::RegisterReelUse(CKvTrack* track, EEyes eyes) {
    IKvTrackTimeline* timeline = track ? track->GetTimeline() : nullptr;
    CKvReelTable* table = timeline ? timeline->GetReelTable() : nullptr;
    if (!table) return;
    const auto registerEye = [&](CKvRef<CKvTimelineReel>& reel, int eye) {
        CKvTimelineReel* known = table->FindReel(reel->GetPath());
        if (!known) {
            // The table takes a reel of its own, so that this shot's later edits of its reel stay its own.
            const CKvString key = reel->GetPath();
            known = table->AdoptReel(key, CKvReelReuseMap{{key, CKvTimelineReel::CopyConstruct(*reel)}});
        }
        if (known) reel = CKvRef<CKvTimelineReel>::Retain(known);
        table->RegisterUse(reel.Get(), m_editUid, m_position, m_sourceIn, GetLastSourceFrame(), eye);
    };
    if (eyes != EEyes::Right) registerEye(m_reel, 0);
    if (eyes != EEyes::Main && m_rightReel) registerEye(m_rightReel, 1);
}

void CKvShotClip::UnregisterReelUse(CKvTrack* track, EEyes eyes) {
    IKvTrackTimeline* timeline = track ? track->GetTimeline() : nullptr;
    CKvReelTable* table = timeline ? timeline->GetReelTable() : nullptr;
    if (!table) return;
    if (eyes != EEyes::Right) table->UnregisterUse(m_reel.Get(), m_editUid);
    if (eyes != EEyes::Main && m_rightReel) table->UnregisterUse(m_rightReel.Get(), m_editUid);
}

void CKvShotClip::UpdateReelUse() {
    CKvReelTable* table = GetReelTable();
    if (!table) return;
    table->UpdateUse(m_reel.Get(), m_editUid, m_position, m_sourceIn, GetLastSourceFrame(), 0);
    if (m_rightReel) table->UpdateUse(m_rightReel.Get(), m_editUid, m_position, m_sourceIn, GetLastSourceFrame(), 1);
}

bool CKvShotClip::HasStereoData() const {
    return m_rightReel || m_reel->GetAsset()->IsStereo() || !m_correction->IsIdentity() ||
           !m_adjustment->IsIdentity() || m_floatingWindow->IsActive();
}

std::uint64_t CKvShotClip::GetSizeInBytes() const {
    return sizeof(*this) + m_grading->GetMemoryUse() + m_mask->GetMemoryUse() +
           static_cast<std::uint64_t>(std::max<std::int64_t>(m_reel->GetSizeInBytes(), 0));
}

void CKvShotClip::Refresh() {
    m_reel->GetAsset()->Refresh();
}

std::int32_t CKvShotClip::SetPosition(std::int32_t position) {
    CKvClip::SetPosition(position);
    UpdateReelUse();
    return m_position;
}

void CKvShotClip::TrimHead(std::int32_t frames) {
    m_sourceIn = FloorToInt(ClipToSourceFrame(frames) + 0.5);
    (void)GetWritableMask();
    m_grading->ShiftKeyframes(-frames, true);
    m_mask->ShiftKeyframes(-frames, true);
    MakePrivate(m_correction).ShiftKeyframes(-frames, true);
    MakePrivate(m_adjustment).ShiftKeyframes(-frames, true);
    MakePrivate(m_floatingWindow).ShiftKeyframes(-frames, true);
    MakePrivate(m_notes).ShiftFrames(-frames);
    UpdateReelUse();
}

void CKvShotClip::TrimTail(std::int32_t frames) {
    m_sourceOut = FloorToInt(ClipToSourceFrame(m_duration + frames) + 0.5);
    UpdateReelUse();
}

void CKvShotClip::ShiftSource(std::int32_t frames) {
    if (frames == 0) return;
    // The frames shown move later in the clip: a reversed shot then starts on a later frame of its reel.
    if (IsReversed()) frames = -frames;
    m_sourceIn -= frames;
    m_sourceOut -= frames;
    NotifyTrack();
    UpdateReelUse();
}

void CKvShotClip::SetSourceIn(std::int32_t frame) {
    if (frame == m_sourceIn) return;
    SetDurationFromEnd(std::max(1, m_duration - ReelIndexToClipFrame(frame - FirstFrameNumber())));
}

void CKvShotClip::SetSourceOut(std::int32_t frame) {
    // Compared with the in point, as the in point's setter does: asking for the out point at the first frame
    // shown leaves the clip as it is.
    if (frame == m_sourceIn) return;
    SetDuration(std::max(1, ReelIndexToClipFrame(frame - FirstFrameNumber()) + 1));
}

std::int32_t CKvShotClip::GetSourceOffset() const {
    return FirstFrameNumber() - m_sourceIn;
}

CKvString CKvShotClip::GetName() {
    return m_reel->GetDisplayName();
}

void CKvShotClip::SetGrading(CKvRef<CKvGrading> grading) {
    CKvLookHolder::SetGrading(std::move(grading));
    (void)ToggleAlphaOutput();
}

void CKvShotClip::SetReel(CKvRef<CKvTimelineReel> reel, bool rightEye) {
    CKvRef<CKvTimelineReel>& slot = rightEye ? m_rightReel : m_reel;
    if (reel.Get() == slot.Get()) {
        // The same reel may have been given the asset of a source found for it.
        if (!rightEye && m_reel) m_sourceFrameRate = m_reel->GetAsset()->GetFrameRate();
        return;
    }
    if (!rightEye && !reel && !m_rightReel) return;
    UnregisterReelUse(m_track, rightEye ? EEyes::Right : EEyes::Main);
    if (rightEye || reel) {
        CKvReelTable* table = GetReelTable();
        if (reel && slot && !reel->GetAsset()->HasOwnEyeSettings())
            reel->CopyFrom(*slot, table ? table->GetTimeCodeScanMode() : ETimeBase::SequenceNumber,
                           table ? table->GetSecondaryTimeCodeScanMode() : ETimeBase::TimeCode);
        slot = std::move(reel);
        if (!rightEye) {
            MarkOwnEyeSettings(*m_reel->MakeAssetUnique());
            const double* gains = m_reel->GetAsset()->GetWhiteBalance();
            std::copy(gains, gains + 4, m_whiteBalance.begin());
        }
    } else {
        // The main eye goes: the right reel takes its place.
        UnregisterReelUse(m_track, EEyes::Right);
        m_reel = std::move(m_rightReel);
        MarkOwnEyeSettings(*m_reel->MakeAssetUnique());
    }
    RegisterReelUse(m_track, rightEye ? EEyes::Right : EEyes::Main);
    m_sourceFrameRate = m_reel->GetAsset()->GetFrameRate();
    if (m_track) m_track->UpdateExtent();
    NotifyTrack();
}

void CKvShotClip::SwapEyes() {
    if (!m_rightReel) return;
    if (!m_rightReel->GetAsset()->HasOwnEyeSettings()) {
        CKvReelTable* table = GetReelTable();
        m_rightReel->CopyFrom(*m_reel, table ? table->GetTimeCodeScanMode() : ETimeBase::SequenceNumber,
                              table ? table->GetSecondaryTimeCodeScanMode() : ETimeBase::TimeCode);
    }
    UnregisterReelUse(m_track, EEyes::Both);
    std::swap(m_reel, m_rightReel);
    MarkOwnEyeSettings(*m_reel->MakeAssetUnique());
    RegisterReelUse(m_track, EEyes::Both);
    NotifyTrack();
}

void CKvShotClip::Reverse() {
    // Forward 10/20 shows 10..19; backwards that is 19/9.
    std::swap(m_sourceIn, m_sourceOut);
    const std::int32_t step = m_sourceOut > m_sourceIn ? 1 : -1;
    m_sourceIn += step;
    m_sourceOut += step;
    UpdateReelUse();
    NotifyTrack();
}

void CKvShotClip::SetSourceStart(std::int32_t frame) {
    // The out point keeps its distance; the sum is taken wide, as a start far below the in point would overflow.
    m_sourceOut = static_cast<std::int32_t>(std::int64_t{m_sourceOut} + frame - m_sourceIn);
    m_sourceIn = frame;
    UpdateReelUse();
    NotifyTrack();
}

void CKvShotClip::SetSourceLength(std::int32_t length, std::int32_t duration) {
    bool changed = m_stretched != (length != duration);
    m_stretched = length != duration;
    if (length != std::abs(m_sourceOut - m_sourceIn)) {
        m_sourceOut = m_sourceIn < m_sourceOut ? m_sourceIn + length : m_sourceIn - length;
        UpdateReelUse();
        changed = true;
    }
    if (duration != m_duration) {
        m_duration = std::max(duration, 1);
        if (m_track) m_track->Resort(this);
        changed = true;
    }
    if (changed) NotifyTrack();
}

void CKvShotClip::ChangeDuration(std::int32_t frames, std::int32_t sourceFrames) {
    m_duration += frames < 0 ? -std::min(-frames, m_duration - 1) : frames;
    const std::int32_t length = std::abs(m_sourceOut - m_sourceIn);
    const std::int32_t change = sourceFrames < 0 ? -std::min(-sourceFrames, std::max(length - 1, 0)) : sourceFrames;
    m_sourceOut += m_sourceOut < m_sourceIn ? -change : change;
    m_stretched = std::abs(m_sourceOut - m_sourceIn) != m_duration;
    if (m_track) m_track->Resort(this);
    UpdateReelUse();
}

void CKvShotClip::AddAssetOffsets(std::int32_t offset, std::int32_t rightOffset) {
    CKvAsset* asset = m_reel->MakeAssetUnique();
    asset->SetOffset(asset->GetOffset() + offset);
    asset->SetRightOffset(asset->GetRightOffset() + rightOffset);
}

bool CKvShotClip::ToggleAlphaOutput() {
    if (m_alphaOutput == m_grading->AnyLayerOutputsAlpha()) return false;
    m_alphaOutput = !m_alphaOutput;
    return true;
}

CKvAsset* CKvShotClip::GetReelAsset(bool rightEye) const {
    return rightEye && m_rightReel ? m_rightReel->GetAsset() : m_reel->GetAsset();
}

CKvGrading* CKvShotClip::GetReelGrading(std::int32_t frame) const {
    const CKvAsset& asset = *m_reel->GetAsset();
    CKvReel* scanned = asset.GetReel();
    if (!scanned) return nullptr;
    CKvGrading* current = scanned->GetGradingForEntry(asset.FindSourceEntry(TimelineToSourceFrame(frame)));
    if (const IKvTrackTimeline* timeline = GetTimeline())
        if (CKvGrading* replacement = timeline->GetGradingReplacement(current)) return replacement;
    return current;
}

CKvMask* CKvShotClip::GetReelMask() const {
    CKvReel* scanned = m_reel->GetAsset()->GetReel();
    if (!scanned) return nullptr;
    CKvMask* mask = &scanned->GetMask();
    if (const IKvTrackTimeline* timeline = GetTimeline())
        if (CKvMask* replacement = timeline->GetMaskReplacement(mask)) return replacement;
    return mask;
}

bool CKvShotClip::HasWhiteBalance() const {
    for (const double gain : m_whiteBalance)
        if (std::fabs(gain - 1.0) > 1e-9) return true;
    return false;
}

bool CKvShotClip::SameSourceAs(const CKvShotClip& other) const {
    const CKvTimelineReel& a = *m_reel;
    const CKvTimelineReel& b = *other.m_reel;
    if (!a.IsIdentifiedById() && !b.IsIdentifiedById()) {
        if (!IsSameFilePath(a.GetPath(), b.GetPath())) return false;
    } else if (a.GetGuid().ToText() != b.GetGuid().ToText()) {
        const bool ids = !a.GetReelId().IsEmpty() && !b.GetReelId().IsEmpty();
        const bool names = !a.GetReelName().IsEmpty() && !b.GetReelName().IsEmpty();
        if (!ids && !names) return false;
        if (ids && !IsSameFilePath(a.GetReelId(), b.GetReelId())) return false;
        if (names && !IsSameFilePath(a.GetReelName(), b.GetReelName())) return false;
    }
    const std::int32_t overlap = std::min(m_sourceOut, other.m_sourceOut) - std::max(m_sourceIn, other.m_sourceIn);
    return std::min(m_duration, other.m_duration) / 10 < overlap;
}
