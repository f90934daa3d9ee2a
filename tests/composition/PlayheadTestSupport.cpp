#include "composition/PlayheadTestSupport.h"

#include <cstdio>
#include <memory>

#include "grading/GradingLayer.h"
#include "grading/KeyframedGrading.h"
#include "media/assets/Asset.h"
#include "media/reels/Reel.h"
#include "media/reels/ReelSequence.h"

namespace playheadtest {

void FakeCache::Arrive(const std::string& key, const std::map<std::string, std::string>& properties, bool failed) {
    Slot& slot = m_slots[key];
    slot.entry = std::make_unique<CKvFrameCacheEntry>(CKvString(key.c_str()), 0, 0, nullptr);
    slot.failed = failed;
    if (failed) return;
    auto picture = std::make_unique<CKvImageBuffer>();
    for (const auto& [name, value] : properties)
        picture->GetMetadata().Add(CKvString(name.c_str()), CKvString(value.c_str()));
    slot.entry->SetFrame(std::move(picture), CKvString());
}

bool FakeCache::Request(const CKvString& key, std::int32_t priority, std::int32_t position, const CKvMetadata*) {
    requests.push_back({key.Str(), priority, position});
    return m_slots.contains(key.Str());
}

CKvFrameCacheEntry* FakeCache::Lock(const CKvString& key, std::int32_t, bool& noPicture, CKvString& error,
                                    const CKvMetadata*) {
    noPicture = false;
    error = CKvString();
    auto found = m_slots.find(key.Str());
    if (found == m_slots.end()) return nullptr;
    ++found->second.locks;
    locked.push_back(key.Str());
    noPicture = found->second.failed;
    if (noPicture) error = "Cannot read the file";
    return found->second.entry.get();
}

CKvFrameCacheEntry* FakeCache::LockIfReady(const CKvString& key) {
    auto found = m_slots.find(key.Str());
    if (found == m_slots.end()) return nullptr;
    ++found->second.locks;
    return found->second.entry.get();
}

CKvFrameCacheEntry* FakeCache::Unlock(const CKvString& key) {
    auto found = m_slots.find(key.Str());
    if (found == m_slots.end() || found->second.locks == 0) return nullptr;
    --found->second.locks;
    return found->second.entry.get();
}

CKvFrameBuffer* FakeCache::PictureOf(const std::string& key) const {
    auto found = m_slots.find(key);
    return found == m_slots.end() ? nullptr : found->second.entry->GetFrame();
}

std::int32_t FakeCache::LocksOf(const std::string& key) const {
    auto found = m_slots.find(key);
    return found == m_slots.end() ? 0 : found->second.locks;
}

std::unique_ptr<CKvTimeline> NewTimeline() {
    static CKvPlayheadFactory factory;
    KvSetPlayheadFactory(&factory);
    auto timeline = std::make_unique<CKvTimeline>(24.0);
    timeline->SetCompositing(true);
    return timeline;
}

CKvRef<CKvTimelineReel> MovieReel(CKvTimeline& timeline, const char* path, std::int32_t frames) {
    auto asset = MakeRef<CKvAsset>(CKvString(path), EAssetKind::VideoFile);
    asset->SetLength(frames);
    (void)timeline;
    return MakeRef<CKvTimelineReel>(CKvString(path), asset);
}

CKvRef<CKvGrading> VisibleGrading() {
    auto grading = MakeRef<CKvGrading>();
    auto layer = std::make_unique<CKvGradingLayer>();
    layer->SetShaderId("Korvex.Blur");
    (void)grading->AddLayer(std::move(layer));
    return grading;
}

CKvTrack& AddTrack(CKvTimeline& timeline, EKvClipKind kind) {
    const std::int32_t index = timeline.AddTrack(std::make_unique<CKvTrack>(kind));
    return *timeline.GetTrack(index);
}

CKvPlayhead& PlayheadOf(CKvTimeline& timeline) {
    return dynamic_cast<CKvPlayhead&>(*timeline.GetPlayhead(0));
}

}  // namespace playheadtest

namespace playheadtest {

std::string StillKey(const std::string& stem, std::int32_t frame) {
    char number[16];
    std::snprintf(number, sizeof(number), ".%04d.dpx", frame);
    return stem + number;
}

CKvRef<CKvTimelineReel> StillsReel(const std::string& stem, std::int32_t frames) {
    auto reel = std::make_unique<CKvReel>(CKvString((stem + ".#.dpx").c_str()), EMediaKind::NumberedStill);
    for (std::int32_t frame = 0; frame < frames; ++frame)
        reel->AddSequence(std::make_unique<CKvReelSequence>(CKvString(StillKey(stem, frame).c_str())));
    reel->SetComplete(true);
    auto asset = MakeRef<CKvAsset>(CKvString((stem + ".#.dpx").c_str()), EAssetKind::Sequence);
    asset->SetReel(std::move(reel));
    return MakeRef<CKvTimelineReel>(CKvString((stem + ".#.dpx").c_str()), asset);
}

CKvRef<CKvTimelineReel> TwoGradedGroupsReel(const std::string& stem, std::int32_t frames) {
    CKvRef<CKvTimelineReel> reel = StillsReel(stem, frames);
    CKvReel& scanned = *reel->GetAsset()->GetReel();
    if (!scanned.AddKeyframe(scanned.GetSequence(10))) return reel;
    scanned.LoadMetadata(1);
    const CKvGradingKeyframes& keys = scanned.GetGrading().GetKeyframes();
    for (std::uint32_t i = 0; i < keys.GetCount(); ++i) {
        auto layer = std::make_unique<CKvGradingLayer>();
        layer->SetShaderId("Primary");
        layer->SetNumber("saturation", 0.2 + 0.3 * i, CKvString());
        keys.GetAt(i)->AddLayer(std::move(layer));
    }
    return reel;
}

}  // namespace playheadtest
