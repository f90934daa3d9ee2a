#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

/// The pictures of one video stream of a local movie file, by frame number. Frame n is the n-th presentation
/// time among the stream's packets that are not discarded (the container's frame count is not trusted). A frame
/// is reached by seeking to the decode time of the last key frame at or before it; the decoded pictures of that
/// group are kept, so that stepping backwards through a group decodes it once.
///
/// Pictures come out as RGB (RGBA when the source has alpha), top row first, lines padded to 32-bit words:
/// 8 bits per sample for 8-bit sources and 16 bits (little endian) for deeper ones. YCbCr is converted by the
/// stream's own matrix and range.
class CKvMovieDecoder {
public:
    CKvMovieDecoder() = default;
    CKvMovieDecoder(const CKvMovieDecoder&) = delete;
    CKvMovieDecoder& operator=(const CKvMovieDecoder&) = delete;
    ~CKvMovieDecoder();

    /// Opens the file and indexes its video packets; false with a reason in `error`.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);

    [[nodiscard]] std::uint32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] std::uint32_t GetFrameCount() const { return static_cast<std::uint32_t>(m_presentation.size()); }
    /// Frames per second from the stream's rational rate.
    [[nodiscard]] double GetFrameRate() const { return m_rate; }
    [[nodiscard]] bool IsDeep() const { return m_deep; }
    [[nodiscard]] bool HasAlpha() const { return m_alpha; }
    [[nodiscard]] bool HasSound() const { return m_hasSound; }
    [[nodiscard]] std::uint32_t BytesPerPixel() const { return (m_alpha ? 4u : 3u) * (m_deep ? 2u : 1u); }
    [[nodiscard]] std::uint32_t LineBytes() const { return (m_width * BytesPerPixel() + 3u) & ~3u; }
    [[nodiscard]] std::uint64_t ImageBytes() const { return std::uint64_t{LineBytes()} * m_height; }

    /// Writes frame `index` to `target` (`ImageBytes` bytes); false when it cannot be decoded.
    [[nodiscard]] bool ReadFrame(std::uint32_t index, std::uint8_t* target);

private:
    struct KeyFrame {
        std::int64_t pts;  // stream time base
        std::int64_t dts;
    };

    [[nodiscard]] bool SeekTo(const KeyFrame& key);
    /// Decodes on from the current position until frame `index` was seen; false at the end of the stream.
    [[nodiscard]] bool DecodeUntil(std::uint32_t index);
    /// Keeps the picture of a frame of the group; past the memory limit only the `wanted` one.
    void Keep(std::uint32_t index, const AVFrame& frame, bool wanted);
    [[nodiscard]] bool Convert(const AVFrame& frame, std::uint8_t* target);
    [[nodiscard]] std::int64_t FrameIndexOf(std::int64_t pts) const;

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwsContext* m_scaler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    double m_rate = 24.0;
    bool m_deep = false;
    bool m_alpha = false;
    bool m_hasSound = false;
    std::vector<std::int64_t> m_presentation;  // sorted presentation times, one per frame
    std::vector<KeyFrame> m_keys;              // sorted by presentation time
    // The group being decoded: its key frame, the last frame seen and the converted pictures kept from it.
    std::int64_t m_groupKey = -1;  // index into m_keys, -1 before the first seek
    std::int64_t m_lastSeen = -1;
    bool m_ended = false;
    std::map<std::uint32_t, std::vector<std::uint8_t>> m_kept;
    std::uint64_t m_keptBytes = 0;
};
