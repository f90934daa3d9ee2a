#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "composition/Playhead.h"
#include "grading/Framing.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/IFrameCache.h"
#include "timeline/Timeline.h"

namespace playheadtest {

/// A player that stands where the test puts it.
class FakePlayer : public IKvPlayheadPlayer {
public:
    [[nodiscard]] std::int32_t GetCurrentFrame() const override { return frame; }
    [[nodiscard]] std::int32_t GetDisplayedFrame() const override { return displayed; }
    [[nodiscard]] CKvFraming* GetOutputFraming() override { return framing.Get(); }
    [[nodiscard]] bool IsGradingEnabled() const override { return grading; }
    [[nodiscard]] bool IsGradingPanelEnabled() const override { return gradingPanel; }
    [[nodiscard]] bool IsStereoGeometryEnabled() const override { return stereoGeometry; }
    [[nodiscard]] bool IsReadoutActive() const override { return readout; }
    [[nodiscard]] const CKvPlayhead* GetCurrentPlayhead() const override { return current; }
    [[nodiscard]] std::optional<CKvPlayRange> GetPlayRange() const override { return range; }
    [[nodiscard]] EKvLoopMode GetLoopMode() const override { return loopMode; }

    std::int32_t frame = 0;
    std::int32_t displayed = 0;
    CKvRef<CKvFraming> framing;
    bool grading = true;
    bool gradingPanel = true;
    bool stereoGeometry = true;
    bool readout = false;
    const CKvPlayhead* current = nullptr;
    std::optional<CKvPlayRange> range;
    EKvLoopMode loopMode = EKvLoopMode::SingleRun;
};

/// A frame cache whose pictures arrive when the test says so; it records what was asked of it.
class FakeCache : public IKvFrameCache {
public:
    struct Asked {
        std::string key;
        std::int32_t priority;
        std::int32_t position;
    };

    /// The key's picture arrives: a 4 x 4 picture with the properties given, or, with `failed`, no picture and the
    /// error text.
    void Arrive(const std::string& key, const std::map<std::string, std::string>& properties = {}, bool failed = false);

    bool Request(const CKvString& key, std::int32_t priority, std::int32_t position,
                 const CKvMetadata* metadata) override;
    CKvFrameCacheEntry* Lock(const CKvString& key, std::int32_t position, bool& noPicture, CKvString& error,
                             const CKvMetadata* metadata) override;
    CKvFrameCacheEntry* LockIfReady(const CKvString& key) override;
    CKvFrameCacheEntry* Unlock(const CKvString& key) override;
    [[nodiscard]] bool IsRunning() override { return true; }
    [[nodiscard]] std::uint32_t GetTicketThreads() override { return ticketThreads; }

    [[nodiscard]] CKvFrameBuffer* PictureOf(const std::string& key) const;
    [[nodiscard]] std::int32_t LocksOf(const std::string& key) const;

    std::vector<Asked> requests;  // by `Request`
    std::vector<std::string> locked;
    std::uint32_t ticketThreads = 4;

private:
    struct Slot {
        std::unique_ptr<CKvFrameCacheEntry> entry;
        bool failed = false;
        std::int32_t locks = 0;
    };
    std::map<std::string, Slot> m_slots;
};

/// A timeline at 24 frames per second without tracks, whose playheads are the player's.
[[nodiscard]] std::unique_ptr<CKvTimeline> NewTimeline();
/// A movie reel of `frames` frames that needs no file; its keys are "Video::" + path + "::" + frame.
[[nodiscard]] CKvRef<CKvTimelineReel> MovieReel(CKvTimeline& timeline, const char* path, std::int32_t frames);
/// A grading with one layer that is never neutral.
[[nodiscard]] CKvRef<CKvGrading> VisibleGrading();
/// A new track of the kind, on top of the timeline.
CKvTrack& AddTrack(CKvTimeline& timeline, EKvClipKind kind);
/// The first playhead of the timeline.
[[nodiscard]] CKvPlayhead& PlayheadOf(CKvTimeline& timeline);

}  // namespace playheadtest

namespace playheadtest {
/// A reel of `frames` numbered stills that need no files: "<stem>.0000.dpx" onwards.
[[nodiscard]] CKvRef<CKvTimelineReel> StillsReel(const std::string& stem, std::int32_t frames);
/// The key of one of those stills.
[[nodiscard]] std::string StillKey(const std::string& stem, std::int32_t frame);
/// Such a reel with a keyframe at its still 10, so that its grading holds two groups (stills 0 to 9 and 10 on), each
/// graded with a Primary of its own saturation: 0.2 and 0.5.
[[nodiscard]] CKvRef<CKvTimelineReel> TwoGradedGroupsReel(const std::string& stem, std::int32_t frames);
}  // namespace playheadtest
