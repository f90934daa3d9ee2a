#include "timeline/Timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Dictionary.h"
#include "core/Environment.h"
#include "core/TimeCode.h"
#include "core/settings/ObservableSettings.h"
#include "grading/GradingLayer.h"
#include "timeline/clips/ShotClip.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/mix/MixSource.h"

namespace {

constexpr double kDefaultGainTolerance = 1e-9;
constexpr double kSilentDecibels = -180.0;

bool IsSoundOrShot(EKvClipKind kind) {
    return kind == EKvClipKind::Sound || kind == EKvClipKind::Shot;
}

}  // namespace

IKvMixSource* CKvTimeline::MixSourceOf(const CKvClip& clip) const {
    IKvSoundFile* file = nullptr;
    if (clip.GetKind() == EKvClipKind::Sound) {
        const auto& sound = static_cast<const CKvSoundClip&>(clip);
        if (!sound.IsSourceMissing()) file = &sound.GetSource();
    } else if (clip.GetKind() == EKvClipKind::Shot) {
        CKvAsset* asset = static_cast<const CKvShotClip&>(clip).GetReelAsset(false);
        IKvShotSoundOpener* opener = KvGetShotSoundOpener();
        if (!asset || !opener) return nullptr;
        const std::lock_guard lock(m_shotSoundMutex);
        auto found = m_shotSounds.find(asset);
        // Opened once per asset; an asset without sound is remembered too.
        if (found == m_shotSounds.end())
            found =
                m_shotSounds.emplace(asset, SShotSound{CKvRef<CKvAsset>::Retain(asset), opener->OpenShotSound(*asset)})
                    .first;
        file = found->second.sound.Get();
    }
    if (!file || file->IsPlaceholder()) return nullptr;
    return dynamic_cast<IKvMixSource*>(file);
}

EKvCompatibilityMode KvCompatibilityModeForVersion(std::int32_t version) {
    if (version >= 5) return EKvCompatibilityMode::Current;
    if (version == 4) return EKvCompatibilityMode::Version4;
    if (version >= 2) return EKvCompatibilityMode::Version3;
    return EKvCompatibilityMode::Current;
}

CKvTimeline::CKvTimeline(double frameRate)
    : m_title(CKvDictionary::Instance().Translate("$$$/Timeline/Title/Untitled=Untitled")),
      m_frameRate(frameRate),
      m_reelTable(std::make_unique<CKvReelTable>()),
      m_soundSources(std::make_unique<CKvSourceList>()),
      m_properties(std::make_unique<CKvMetadata>()) {
    IKvSettings& settings = CKvEnvironment::Instance().GetUserSettings();
    // The origin may be stored as a frame number or as a time code.
    m_origin = settings.GetInt("Timeline.DefaultOrigin", kKvUnlimitedFrames);
    m_stereo = settings.GetBool("Timeline.DefaultStereo", false);
    if (m_origin == kKvUnlimitedFrames) {
        CKvTimeCode origin = settings.GetTimeCode("Timeline.DefaultOrigin", CKvTimeCode(0, 0, 0, 0, frameRate));
        origin.SetFps(frameRate, false);
        m_origin = static_cast<std::int32_t>(origin.ToFrames());
    }
    SetAllRanges(m_origin);
    m_locked = settings.GetOrInitBool("TimeLine.LockNewTimelines", false);
    m_compositing = !settings.GetOrInitBool("TimeLine.DisableCompositingByDefault", false);
    AddPlayhead(KvGetPlayheadFactory().Create());
}

std::unique_ptr<CKvTimeline> CKvTimeline::CopyConstruct(const CKvTimeline& source, bool shareClips, bool withAudio,
                                                        std::int32_t takeMode) {
    auto copy = std::make_unique<CKvTimeline>(source.m_frameRate);
    CKvTimeline& t = *copy;
    t.m_playheads.clear();
    t.TakeValuesOf(source, shareClips);
    t.m_pictureStart = source.m_pictureStart;
    t.m_pictureEnd = source.m_pictureEnd;
    t.m_fullStart = source.m_fullStart;
    t.m_fullEnd = source.m_fullEnd;
    for (const auto& track : source.m_tracks) {
        if (!withAudio && track->GetKind() == EKvClipKind::Sound) continue;
        auto trackCopy = std::make_unique<CKvTrack>(*track, &t, shareClips);
        if (!shareClips && !withAudio && trackCopy->GetKind() == EKvClipKind::Shot) trackCopy->SetAudible(false);
        t.BindTrack(*trackCopy);
        t.m_tracks.push_back(std::move(trackCopy));
    }
    t.m_reelTable->OrderLike(*source.m_reelTable);
    for (const auto& playhead : source.m_playheads) t.AddPlayhead(playhead->Copy());
    if (takeMode != 0) t.CollectTakeProperties(takeMode == 2);
    return copy;
}

void CKvTimeline::TakeValuesOf(const CKvTimeline& source, bool shareFormats) {
    m_title = source.m_title;
    m_filePath = source.m_filePath;
    m_comment = source.m_comment;
    m_version = source.m_version;
    m_origin = source.m_origin;
    m_inPoint = source.m_inPoint;
    m_outPoint = source.m_outPoint;
    m_stereo = source.m_stereo;
    m_thumbnails = source.m_thumbnails;
    m_compositing = source.m_compositing;
    m_locked = source.m_locked;
    m_grading = source.m_grading;
    m_guiHeight = source.m_guiHeight;
    *m_properties = *source.m_properties;
    m_reelTable->SetTimeCodeScanMode(source.m_reelTable->GetTimeCodeScanMode());
    m_reelTable->SetSecondaryTimeCodeScanMode(source.m_reelTable->GetSecondaryTimeCodeScanMode());
    m_reelTable->SetBaseFolder(source.m_reelTable->GetBaseFolder());
    // The copies that undo puts back and that a save writes must keep the reels' versions as the file had them.
    m_reelTable->EnableVersions(source.m_reelTable->AreVersionsEnabled());
    m_soundSources->baseFolder = source.m_soundSources->baseFolder;
    m_calibration = source.m_calibration;
    for (const auto& entry : source.m_formats) {
        auto tables = std::make_unique<SFormatTables>();
        // Shared as the clips' gradings are: the colour-space editor records its steps on this object, and a
        // copy that undo puts in place must still hold it for those steps to reach it.
        tables->colorSpace = shareFormats ? entry.value->colorSpace : MakeRef<CKvGrading>(*entry.value->colorSpace);
        if (entry.value->whiteBalance)
            tables->whiteBalance = std::make_unique<std::array<double, 4>>(*entry.value->whiteBalance);
        m_formats.Set(entry.key, std::move(tables));
    }
}

CKvTimeline::~CKvTimeline() {
    // Playheads go first (their set-ups hold the clips' data), then the tracks, while the table they point into
    // still stands; its uses go with it.
    m_playheads.clear();
    for (auto& track : m_tracks) track->ForgetTimeline();
    m_tracks.clear();
}

void CKvTimeline::RefreshPlayheads() {
    for (const auto& playhead : m_playheads) playhead->Invalidate();
}

CKvGrading* CKvTimeline::GetGradingReplacement(const CKvGrading* grading) const {
    return grading && grading == m_gradingReplacementFrom ? m_gradingReplacementTo : nullptr;
}

CKvMask* CKvTimeline::GetMaskReplacement(const CKvMask* mask) const {
    return mask && mask == m_maskReplacementFrom ? m_maskReplacementTo : nullptr;
}

void CKvTimeline::SetGradingReplacement(CKvGrading* from, CKvGrading* to) {
    m_gradingReplacementFrom = from;
    m_gradingReplacementTo = to;
    RefreshPlayheads();
}

void CKvTimeline::SetMaskReplacement(CKvMask* from, CKvMask* to) {
    m_maskReplacementFrom = from;
    m_maskReplacementTo = to;
    RefreshPlayheads();
}

void CKvTimeline::BindTrack(CKvTrack& track) {
    // Rebinding moves the shots' reel uses from the previous timeline's table (if any) into this one's.
    track.SetTimeline(this);
}

std::int32_t CKvTimeline::AddTrack(std::unique_ptr<CKvTrack> track) {
    if (!track) return -1;
    BindTrack(*track);
    const auto index = static_cast<std::int32_t>(m_tracks.size());
    m_tracks.push_back(std::move(track));
    UpdateRange();
    return index;
}

std::int32_t CKvTimeline::AddNewTrack(EKvClipKind kind) {
    return AddTrack(std::make_unique<CKvTrack>(kind));
}

std::unique_ptr<CKvTrack> CKvTimeline::InsertTrackAfter(std::unique_ptr<CKvTrack> track, const CKvTrack* after) {
    const std::int32_t index = IndexOfTrack(after);
    if (index < 0 || !track) return track;
    BindTrack(*track);
    m_tracks.insert(m_tracks.begin() + index + 1, std::move(track));
    UpdateRange();
    return nullptr;
}

std::unique_ptr<CKvTrack> CKvTimeline::InsertTrackBefore(std::unique_ptr<CKvTrack> track, const CKvTrack* before) {
    const std::int32_t index = IndexOfTrack(before);
    if (index < 0 || !track) return track;
    BindTrack(*track);
    m_tracks.insert(m_tracks.begin() + index, std::move(track));
    UpdateRange();
    return nullptr;
}

std::unique_ptr<CKvTrack> CKvTimeline::RemoveTrack(const CKvTrack* track) {
    const std::int32_t index = IndexOfTrack(track);
    return index < 0 ? nullptr : RemoveTrackAt(static_cast<std::uint32_t>(index));
}

std::unique_ptr<CKvTrack> CKvTimeline::RemoveTrackAt(std::uint32_t index) {
    if (index >= m_tracks.size()) return nullptr;
    std::unique_ptr<CKvTrack> removed = std::move(m_tracks[index]);
    m_tracks.erase(m_tracks.begin() + index);
    removed->SetTimeline(nullptr);
    UpdateRange();
    return removed;
}

CKvTrack* CKvTimeline::GetTrack(std::int32_t index) const {
    return index >= 0 && index < GetTrackCount() ? m_tracks[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t CKvTimeline::IndexOfTrack(const CKvTrack* track) const {
    if (!track) return -1;
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        if (m_tracks[i].get() == track) return static_cast<std::int32_t>(i);
    return -1;
}

CKvTrack* CKvTimeline::FindFirstTrack(EKvClipKind kind) const {
    for (const auto& track : m_tracks)
        if (track->GetKind() == kind) return track.get();
    return nullptr;
}

CKvTrack* CKvTimeline::FindTopVisibleTrack() const {
    for (auto it = m_tracks.rbegin(); it != m_tracks.rend(); ++it) {
        const CKvTrack& track = **it;
        const EKvClipKind kind = track.GetKind();
        if (!track.IsVisible() || kind == EKvClipKind::Sound || kind == EKvClipKind::GroupBegin ||
            kind == EKvClipKind::GroupEnd)
            continue;
        return kind == EKvClipKind::PanScan ? it->get() : nullptr;
    }
    return nullptr;
}

bool CKvTimeline::HasEyeSpecificTracks() const {
    if (!m_stereo) return false;
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const auto& track) { return track->IsEyeSpecific(); });
}

CKvClip* CKvTimeline::FindNextClipStart(std::int32_t frame) const {
    CKvClip* best = nullptr;
    for (const auto& track : m_tracks) {
        CKvClip* clip = track->FindClipAfter(frame);
        if (clip && (!best || clip->GetPosition() < best->GetPosition())) best = clip;
    }
    return best;
}

CKvClip* CKvTimeline::FindPreviousClipStart(std::int32_t frame) const {
    CKvClip* best = nullptr;
    for (const auto& track : m_tracks) {
        CKvClip* clip = track->FindClipBefore(frame);
        if (clip && (!best || clip->GetPosition() > best->GetPosition())) best = clip;
    }
    return best;
}

void CKvTimeline::MakeAllEditable() {
    for (const auto& track : m_tracks) track->MakeClipsEditable();
}

void CKvTimeline::Reload() {
    m_reelTable->Refresh();
    for (const auto& track : m_tracks) track->ReloadClips();
    RefreshPlayheads();
}

void CKvTimeline::RemoveRange(std::int32_t start, std::int32_t length) {
    for (std::size_t i = 0; i < m_tracks.size(); ++i) m_tracks[i]->RemoveRange(start, length);
}

IKvTimelinePlayhead* CKvTimeline::AddPlayhead(std::unique_ptr<IKvTimelinePlayhead> playhead) {
    if (!playhead) return nullptr;
    IKvTimelinePlayhead* added = playhead.get();
    m_playheads.push_back(std::move(playhead));
    added->SetTimeline(this);
    return added;
}

std::unique_ptr<IKvTimelinePlayhead> CKvTimeline::RemovePlayhead(const IKvTimelinePlayhead* playhead) {
    const auto found = std::find_if(m_playheads.begin(), m_playheads.end(),
                                    [playhead](const auto& held) { return held.get() == playhead; });
    if (found == m_playheads.end()) return nullptr;
    std::unique_ptr<IKvTimelinePlayhead> removed = std::move(*found);
    m_playheads.erase(found);
    return removed;
}

IKvTimelinePlayhead* CKvTimeline::GetPlayhead(std::int32_t index) const {
    return index >= 0 && index < GetPlayheadCount() ? m_playheads[static_cast<std::size_t>(index)].get() : nullptr;
}

void CKvTimeline::SetAllRanges(std::int32_t frame) {
    m_pictureStart = m_pictureEnd = m_fullStart = m_fullEnd = frame;
}

void CKvTimeline::UpdateRange() {
    struct SRange {
        std::int32_t start = 0;
        std::int32_t end = 0;
        bool set = false;
        void Widen(const CKvTrack& track) {
            start = set ? std::min(start, track.GetFirstFrame()) : track.GetFirstFrame();
            end = set ? std::max(end, track.GetEndFrame()) : track.GetEndFrame();
            set = true;
        }
    } picture, full, sound;
    for (const auto& track : m_tracks) {
        if (track->IsEyeSpecific()) m_stereo = true;
        if (track->GetKind() == EKvClipKind::PanScan || track->GetClipCount() == 0) continue;
        full.Widen(*track);
        if (track->GetKind() == EKvClipKind::Shot) picture.Widen(*track);
        if (track->GetKind() == EKvClipKind::Sound) sound.Widen(*track);
    }
    if (!picture.set) picture = sound.set ? sound : SRange{m_origin, m_origin, true};
    if (!full.set) full = SRange{m_origin, m_origin, true};
    m_pictureStart = picture.start;
    m_pictureEnd = picture.end;
    m_fullStart = full.start;
    m_fullEnd = full.end;
    RefreshPlayheads();
}

bool CKvTimeline::CanSetOrigin(std::int32_t frame) const {
    const std::int64_t shift = std::int64_t{frame} - m_origin;
    const auto fits = [shift](std::int64_t value) { return value + shift >= INT32_MIN && value + shift <= INT32_MAX; };
    if (!fits(m_pictureStart) || !fits(m_pictureEnd) || !fits(m_fullStart) || !fits(m_fullEnd)) return false;
    for (const auto& track : m_tracks) {
        for (std::int32_t i = 0; i < track->GetClipCount(); ++i) {
            const CKvClip* clip = track->GetClip(i);
            if (clip != nullptr &&
                (!fits(clip->GetPosition()) || !fits(std::int64_t{clip->GetPosition()} + clip->GetDuration())))
                return false;
        }
    }
    return true;
}

bool CKvTimeline::SetOrigin(std::int32_t frame) {
    if (frame == m_origin) return true;
    if (!CanSetOrigin(frame)) return false;
    const std::int64_t shift = std::int64_t{frame} - m_origin;
    const auto delta = static_cast<std::int32_t>(shift);
    m_pictureStart += delta;
    m_pictureEnd += delta;
    m_fullStart += delta;
    m_fullEnd += delta;
    m_origin = frame;
    for (const auto& track : m_tracks) {
        track->ShiftClips(delta);
        track->UpdateExtent();
    }
    return true;
}

void CKvTimeline::SetStereo(bool on, bool keepRight) {
    if (on == m_stereo) return;
    if (on) {
        m_stereo = true;
        return;
    }
    for (std::size_t i = 0; i < m_tracks.size();) {
        CKvTrack& track = *m_tracks[i];
        if (track.GetStereoEye() != 2 && (track.GetStereoEye() == 1) != keepRight) {
            track.SetTimeline(nullptr);
            m_tracks.erase(m_tracks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        track.ResetStereo(keepRight);
        ++i;
    }
    UpdateRange();
    m_stereo = false;
}

bool CKvTimeline::HasAudibleAudio() const {
    for (const auto& track : m_tracks) {
        if (!track->IsAudible() || track->GetClipCount() == 0) continue;
        if (track->GetKind() == EKvClipKind::Sound) return true;
        if (track->GetKind() != EKvClipKind::Shot) continue;
        for (std::int32_t i = 0; i < track->GetClipCount(); ++i) {
            const auto& shot = static_cast<const CKvMediaClip&>(*track->GetClip(i));
            if (MixSourceOf(shot) && shot.GetVolume() > kSilentDecibels) return true;
        }
    }
    return false;
}

void CKvTimeline::PrefetchAudio(std::int32_t frame, bool forward, std::int32_t ahead, std::int32_t behind) {
    const std::int64_t windowStart = std::int64_t{frame} - (forward ? behind : ahead);
    const std::int64_t windowEnd = std::int64_t{frame} + (forward ? ahead : behind);
    for (const auto& track : m_tracks) {
        if (!track->IsAudible() || !IsSoundOrShot(track->GetKind()) || track->GetClipCount() == 0) continue;
        for (std::int32_t i = 0; i < track->GetClipCount(); ++i) {
            const auto& clip = static_cast<const CKvMediaClip&>(*track->GetClip(i));
            IKvMixSource* source = MixSourceOf(clip);
            if (!source) continue;
            if (clip.GetPosition() >= windowEnd) break;  // clips are in position order
            if (clip.GetEnd() <= windowStart) continue;
            const double sourceRate = clip.GetSourceFrameRate();
            const double samples = source->GetSampleRate();
            const std::int64_t block = source->GetBlockSize();
            if (!(sourceRate > 0) || !(samples > 0) || block <= 0) continue;
            // The source sample that plays at a timeline frame, as the mix reads it: a frame of the clip is a frame
            // of its media, so a source at another rate than the timeline's plays faster or slower.
            const double zero = clip.GetPosition() + clip.GetSourceOffset() + clip.GetAudioOffset();
            const auto sampleAt = [&](double timelineFrame) { return (timelineFrame - zero) / sourceRate * samples; };
            const auto current = static_cast<std::int64_t>(std::floor(sampleAt(frame) + 0.5));
            const auto first = static_cast<std::int64_t>(std::floor(sampleAt(double(windowStart))));
            const auto end = static_cast<std::int64_t>(std::ceil(sampleAt(double(windowEnd))));
            const std::int64_t span = forward ? end - current : current - first;
            const std::int64_t blockCount = (source->GetLength() + block - 1) / block;
            for (std::int64_t k = std::max<std::int64_t>(first, 0) / block; k < blockCount; ++k) {
                const std::int64_t middle = k * block + block / 2;
                if (middle >= end) break;
                // Smaller is more urgent: blocks behind the playing direction come after every block ahead.
                std::int64_t priority;
                if (forward)
                    priority = middle < current ? span + (current - middle) : middle - current;
                else
                    priority = middle < current ? current - middle : span + (middle - current);
                source->Prefetch(k, priority);
            }
        }
    }
}

void CKvTimeline::RenderAudio(CKvAudioBuffer& buffer, double startTime, double speed, bool fromPlayback) {
    (void)fromPlayback;
    std::vector<SKvMixTrack> tracks;
    for (const auto& track : m_tracks) {
        if (!IsSoundOrShot(track->GetKind())) continue;
        SKvMixTrack& mix = tracks.emplace_back();
        mix.kind = track->GetKind();
        mix.audible = track->IsAudible();
        mix.clips.reserve(static_cast<std::size_t>(track->GetClipCount()));
        for (std::int32_t i = 0; i < track->GetClipCount(); ++i) {
            const auto& clip = static_cast<const CKvMediaClip&>(*track->GetClip(i));
            SKvMixClip& entry = mix.clips.emplace_back();
            entry.position = clip.GetPosition();
            entry.duration = clip.GetDuration();
            entry.frameRate = clip.GetFrameRate();
            entry.sourceFrameRate = clip.GetSourceFrameRate();
            entry.volume = clip.GetVolume();
            entry.sourceOffset = clip.GetSourceOffset();
            entry.audioOffset = clip.GetAudioOffset();
            entry.source = MixSourceOf(clip);
        }
    }
    m_audioMix.Render(tracks, buffer, startTime, speed);
}

CKvGrading* CKvTimeline::GetColorSpaceGrading(const CKvString& format) {
    if (SFormatTables* tables = m_formats.Find(format)) return tables->colorSpace.Get();
    auto tables = std::make_unique<SFormatTables>();
    tables->colorSpace = MakeRef<CKvGrading>();
    tables->colorSpace->AddLayer(std::make_unique<CKvGradingLayer>());
    tables->colorSpace->MakeLayersUnique();
    tables->colorSpace->GetLayer(0)->SetShaderId("Korvex.ColorSpace");
    CKvGrading* grading = tables->colorSpace.Get();
    m_formats.Set(format, std::move(tables));
    return grading;
}

std::array<double, 4>* CKvTimeline::GetBayerWhiteBalance(const CKvString& format) {
    (void)GetColorSpaceGrading(format);
    SFormatTables* tables = m_formats.Find(format);
    if (!tables->whiteBalance)
        tables->whiteBalance = std::make_unique<std::array<double, 4>>(std::array<double, 4>{1.0, 1.0, 1.0, 1.0});
    return tables->whiteBalance.get();
}

const CKvGrading* CKvTimeline::FindColorSpaceGrading(const CKvString& format) const {
    const SFormatTables* tables = m_formats.Find(format);
    return tables ? tables->colorSpace.Get() : nullptr;
}

const std::array<double, 4>* CKvTimeline::FindBayerWhiteBalance(const CKvString& format) const {
    const SFormatTables* tables = m_formats.Find(format);
    return tables ? tables->whiteBalance.get() : nullptr;
}

bool KvIsDefaultWhiteBalance(const std::array<double, 4>& gains) {
    return std::all_of(gains.begin(), gains.end(),
                       [](double gain) { return std::fabs(gain - 1.0) <= kDefaultGainTolerance; });
}

std::uint32_t CKvTimeline::GetSizeInBytes() const {
    std::uint64_t size = sizeof(*this) + m_playheads.size() * 3 * sizeof(void*) + m_tracks.capacity() * sizeof(void*);
    for (const auto& track : m_tracks) size += track->GetSizeInBytes();
    for (const auto& playhead : m_playheads) size += playhead->MemoryUsage();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
}
