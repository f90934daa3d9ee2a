#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/File.h"
#include "core/String.h"
#include "core/TimeCode.h"

class CKvImageBuffer;

/// Reads AVI files whose video stream holds uncompressed 24- or 32-bit bitmaps: the frame index comes from the
/// OpenDML index when the stream has one, else from "idx1"; each frame is one read of its exact bytes through
/// a pooled handle, kept as the frame without a copy. `ReadFrame` may run on several threads at once; `Open`
/// and `Close` run on one thread while no frame is read.
class CKvAviReader {
public:
    struct IndexRecord {
        std::uint64_t offset = 0;  ///< of the frame's bytes in the file
        std::uint32_t size = 0;
        bool keyFrame = false;
    };

    /// False, and closed, for a file that is no AVI, whose video stream is compressed or whose index is
    /// broken or short.
    [[nodiscard]] bool Open(const CKvString& path, double& frameRate, std::uint32_t& frameCount);
    void Close();

    /// Frame `frame` in blue-green-red order, 8 bits a sample, with "Src.TimeCode" when the file carries one;
    /// null when it cannot be read.
    [[nodiscard]] std::unique_ptr<CKvImageBuffer> ReadFrame(std::uint32_t frame);

    [[nodiscard]] bool IsOpen() const { return m_opened; }
    [[nodiscard]] std::uint32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] std::uint32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    [[nodiscard]] bool IsTopDown() const { return m_topDown; }
    [[nodiscard]] const std::vector<IndexRecord>& GetIndex() const { return m_index; }
    /// None when the file carries no time code.
    [[nodiscard]] const std::optional<CKvTimeCode>& GetStartTimeCode() const { return m_startTimeCode; }
    [[nodiscard]] std::int64_t GetFileCreated() const { return m_created; }
    [[nodiscard]] std::int64_t GetFileModified() const { return m_modified; }

private:
    CKvString m_path;
    bool m_opened = false;
    std::vector<IndexRecord> m_index;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_bitsPerPixel = 0;
    bool m_topDown = false;
    CKvFilePool m_pool;
    std::optional<CKvTimeCode> m_startTimeCode;
    std::int64_t m_created = -1;
    std::int64_t m_modified = -1;
};

/// Appends one time code per frame of an AVI file, from the time code text that the file carries 376 bytes
/// before its end and the video stream's rate. False when the file has no time code, no frames or a rate
/// outside 1 to 100; the list may then hold what was already appended.
[[nodiscard]] bool ReadAviTimeCodes(const CKvString& path, std::vector<CKvTimeCode>& list);
