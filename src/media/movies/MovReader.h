#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "core/TimeCode.h"

/// Walks the atoms of a QuickTime movie and turns the sample tables of its first video track into one file
/// offset per sample. It decodes nothing: the movie host does that; this reader serves the time-code reading.
class CKvMovReader {
public:
    /// False for a file without a readable video track, or whose samples do not lie inside an "mdat" atom.
    [[nodiscard]] bool Open(const CKvString& path, double& frameRate, std::uint32_t& sampleCount);

    [[nodiscard]] const std::vector<std::uint64_t>& GetSampleOffsets() const { return m_sampleOffsets; }
    /// Bytes from the last sample to the end of its "mdat" atom.
    [[nodiscard]] std::uint64_t GetLastSampleSize() const { return m_lastSampleSize; }
    [[nodiscard]] std::int64_t GetFileCreated() const { return m_created; }
    [[nodiscard]] std::int64_t GetFileModified() const { return m_modified; }

private:
    CKvString m_path;
    std::vector<std::uint64_t> m_sampleOffsets;
    std::uint64_t m_lastSampleSize = 0;
    std::int64_t m_created = -1;
    std::int64_t m_modified = -1;
};

/// Appends one time code per frame of a QuickTime movie's time-code track: each of its samples holds the frame
/// number where a stretch of the movie starts, counted on for the stretch's duration (the edit list's segments
/// when the track has several samples, unless `ignoreEditList`). False when the movie has no such track or it
/// cannot be read; the list may then hold what was already appended.
[[nodiscard]] bool ReadMovTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list, bool ignoreEditList);
