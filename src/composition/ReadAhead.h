#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "composition/PlayheadPlayer.h"
#include "core/Metadata.h"
#include "core/SharedObject.h"
#include "core/String.h"

class CKvRenderQuality;
class CKvTimeline;

/// A property set that several read-ahead requests of one clip and eye share.
class CKvSharedMetadata : public CKvSharedObject, public CKvMetadata {};

/// One read-ahead request: an input of a frame near the position, and how far ahead of the position it lies in
/// the play direction (1 the next frame to be played, -1 the one just played), which the frame cache takes as
/// the request's priority.
struct CKvPrefetchRequest {
    std::int32_t frame = 0;
    std::int32_t distance = 0;
    CKvString key;
    /// The frame properties the shot filled for that frame; may be null.
    CKvRef<CKvSharedMetadata> properties;
};

/// What the window around a position covers.
struct CKvReadAheadShape {
    std::int32_t position = 0;
    bool forward = true;
    std::uint32_t ahead = 0;   ///< frames in the play direction
    std::uint32_t behind = 0;  ///< frames against it
    std::optional<CKvPlayRange> range;
    EKvLoopMode loopMode = EKvLoopMode::SingleRun;
};

/// The frames around a playhead's position whose inputs the frame cache should load before playback reaches
/// them. The inputs of each frame are worked out once and kept while the window slides over them: moving on by
/// a frame costs the frames that enter the window, not the whole window. `Forget` drops what is kept when the
/// timeline or the read-ahead quality changes.
class CKvReadAhead {
public:
    /// Rebuilds both request lists for the shape, over the shot tracks of the timeline.
    void Update(CKvTimeline& timeline, const CKvReadAheadShape& shape, const CKvRenderQuality* quality);
    void Forget();
    void Clear();

    /// The frames above the position and those below it, nearest first, whichever way the player plays; the
    /// distances of the requests count in the play direction.
    [[nodiscard]] const std::vector<CKvPrefetchRequest>& GetAfter() const { return m_after; }
    [[nodiscard]] const std::vector<CKvPrefetchRequest>& GetBefore() const { return m_before; }
    [[nodiscard]] std::size_t GetKeptFrameCount() const { return m_frames.size(); }

private:
    /// One input key of a frame, from one shot track and eye, in track order.
    struct Key {
        CKvString key;
        CKvRef<CKvSharedMetadata> properties;
        bool rightEye = false;
        bool notBackward = false;  ///< movie and template frames are not read against the play direction
    };
    struct Frame {
        std::vector<Key> keys;
        bool used = false;
    };

    const Frame& FrameAt(CKvTimeline& timeline, std::int32_t frame, const CKvRenderQuality* quality);
    void AddRequests(std::vector<CKvPrefetchRequest>& list, const Frame& frame, std::int32_t at, std::int32_t distance,
                     bool compositing, bool skipBackward) const;

    std::map<std::int32_t, Frame> m_frames;  // by timeline frame
    std::vector<CKvPrefetchRequest> m_before;
    std::vector<CKvPrefetchRequest> m_after;
};
