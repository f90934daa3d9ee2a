#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "core/XMLWriter.h"

class CKvReel;
class CKvReelTable;
class IKvCommandLineMedia;

/// The shot that a command line or a playlist line is naming: its source, range, offset, mirroring and LUT,
/// collected until it is written as one "shot" element of a version-3 composition. It is reused shot after
/// shot; its timeline position runs on across the shots of a track.
class CKvCommandLineShot {
public:
    static constexpr std::int32_t kToTheEnd = INT32_MAX;

    /// Writes through `writer` (borrowed; it must outlive the shot). Reads the per-eye mirroring defaults
    /// "Timeline.FlipLeftEyeByDefault" ... "Timeline.FlopRightEyeByDefault" (a flip is horizontal).
    explicit CKvCommandLineShot(CKvXMLWriter& writer);

    /// Forgets the source and everything set for it; the timeline position stays.
    void Reset();
    /// The range in source frame numbers, or in time-code frame counts with `timeCode`.
    void SetRange(std::int32_t in, std::int32_t out, bool timeCode);
    /// Inverts one mirror flag: the pending shot's, or the default of the shots to come when none is pending.
    void ToggleMirror(bool rightEye, bool vertical);
    void SetLut(const CKvString& path) { m_lutPath = path; }
    void SetFrameOffset(std::int32_t frames) { m_frameOffset = frames; }

    struct SOpened {
        double frameRate = 0.0;
        bool isMovie = false;
        CKvString error;  // why a movie that is there could not be read; empty when the source is not found
    };
    /// Opens (or finds) the source in the reel table, by `path` or, from a wildcard, by the scanned `reel`;
    /// exactly one of the two is given. A movie's length and rate come from `media`. False when no reel opens
    /// or a movie cannot be read.
    [[nodiscard]] bool OpenSource(CKvReelTable& table, const CKvString& path, CKvReel* reel, bool stereo,
                                  IKvCommandLineMedia& media, SOpened& opened);

    /// Writes the "shot" element, moves the timeline position past it and resets. A shot without a source takes
    /// its one frame of the track but writes nothing: a shot element must name a sequence to be read.
    void Write();

    [[nodiscard]] bool IsPending() const { return !m_sourcePath.IsEmpty(); }
    [[nodiscard]] std::int32_t GetTimelinePosition() const { return m_timelinePosition; }
    void SetTimelinePosition(std::int32_t frame) { m_timelinePosition = frame; }

private:
    void WriteSourceValues(const CKvString& path, std::uint32_t timeBase);

    CKvXMLWriter& m_writer;
    CKvString m_sourcePath;
    CKvString m_rightEyePath;
    CKvString m_lutPath;
    std::int32_t m_timelinePosition = 0;
    std::int32_t m_firstSequenceNumber = 0;
    std::int32_t m_firstTimeCodeFrame = 0;
    std::int32_t m_frameCountPresent = 1;
    std::int32_t m_frameCountRange = 1;
    /// Frames from the first sequence number to the last, gaps included; 0 for a source without numbers.
    std::int32_t m_sequenceNumberSpan = 0;
    std::int32_t m_inFrame = 0;
    std::int32_t m_outFrame = kToTheEnd;
    std::int32_t m_frameOffset = 0;
    bool m_hasSequenceNumbers = false;
    bool m_hasTimeCode = false;
    bool m_rangeIsTimeCode = false;
    bool m_rangeGiven = false;
    bool m_sourceIsStereo = false;
    // Left-eye horizontal, left-eye vertical, right-eye horizontal, right-eye vertical.
    std::array<bool, 4> m_mirror{};
    std::array<bool, 4> m_defaultMirror{};
};
