#pragma once

#include <memory>

#include "core/String.h"

class CKvEdl;
class CKvShotClip;
class CKvTimeline;

/// The reel field of a shot in an exported list: 8 characters that every list reader takes. "BL" and "WH" for
/// opaque black and white solid colours, else the reel id kept from an imported list; without one, the simple
/// upper-case name of the clip's file, and "AX" (the usual mark of a source without a reel) when that is empty.
[[nodiscard]] CKvString EdlReelName(CKvShotClip& shot);

/// The speed of a motion line: frames per second of source played, with one decimal and at least 5 characters
/// ("050.0").
[[nodiscard]] CKvString EdlSpeedText(double frameRate, std::int32_t sourceIn, std::int32_t sourceOut,
                                     std::int32_t duration);

/// Whether the timeline can be written as a list: exactly one track, of shots.
[[nodiscard]] bool CanExportEdl(const CKvTimeline& timeline);

/// The timeline's list, one cut event per shot numbered from 001 in track order with a motion line after a
/// stretched shot, record times at `recordRate`, source times at each shot's own rate; null when the timeline
/// cannot be exported.
[[nodiscard]] std::unique_ptr<CKvEdl> BuildTimelineEdl(const CKvTimeline& timeline, double recordRate,
                                                       const CKvString& title);

/// Writes the timeline's list to `path` (".edl" added when the name has no extension), titled with the file's
/// name. False with the reason when the timeline cannot be exported or the file cannot be written; an old file is
/// then left as it was. `path` receives the name written.
[[nodiscard]] bool ExportTimelineEdl(const CKvTimeline& timeline, double recordRate, CKvString& path, CKvString& error);
