#pragma once

#include <cstdint>
#include <memory>

#include "core/Error.h"
#include "core/String.h"
#include "media/assets/ReelTable.h"
#include "timeline/CompatibilityMode.h"
#include "timeline/clips/SoundClip.h"
#include "timeline/clips/Track.h"

class CKvXMLReader;

/// Appends the "track" element of the track (flags, then each clip's element), or the single marker line of a
/// group-begin or group-end track. The kind is not written: the reader takes it from the clips.
void KvWriteTrackXml(const CKvTrack& track, CKvString& out, std::uint32_t indent);

/// Where the clips of a composition file find their media: shots in the reel table, sounds through the opener.
struct SKvTrackReadContext {
    CKvReelTable& reelTable;
    const CKvReelReuseMap* reelReuse = nullptr;  // reels of the timelines being replaced, by GUID; may be null
    SKvSoundReadContext sound;
    EKvCompatibilityMode compatibility = EKvCompatibilityMode::Current;  // the file's version, for the shots
};

/// Reads a "track" element whose start tag was just read, up to and including its end tag. `error` receives the
/// track's report: the errors of its clips, or the error that made it give up (then the result is null). An
/// element without clip elements gives no track.
[[nodiscard]] std::unique_ptr<CKvTrack> KvReadTrackXml(CKvXMLReader& reader, std::unique_ptr<CKvError>& error,
                                                       double frameRate, const SKvTrackReadContext& context);
