#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SharedMovie.h"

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
/// The luma coefficients of a stream, as the video block's header names them to the main program.
enum class EKvLumaCode : std::uint8_t { Unstated = 0, Bt601 = 1, Bt709 = 2, Smpte240M = 3, Fcc = 4, Bt2020 = 5 };

/// How the pixels of one delivered picture are to be read.
struct SKvDeliveredForm {
    /// The 10-bit words hold the stream's own Y', Cb and Cr codes where red, green and blue would be.
    bool ycbcr = false;
    /// 4:2:2: both pixels of a pair carry the pair's Cb and Cr.
    bool repeatedChroma = false;
    EKvLumaCode luma = EKvLumaCode::Unstated;
    /// Y' 64 to 940 and chroma 64 to 960 of 1023; else the full range of codes.
    bool videoRange = false;
};

/// Pictures come out in the movie's delivery format (see `SKvMoviePixelFormat`), top row first, lines padded to
/// 32-bit words, samples little endian. RGB is converted from YCbCr by the stream's own matrix and range; a reader
/// that takes YCbCr gets the 10-bit formats' codes as they are, with the stream's matrix and range named.
class CKvMovieDecoder {
public:
    CKvMovieDecoder() = default;
    CKvMovieDecoder(const CKvMovieDecoder&) = delete;
    CKvMovieDecoder& operator=(const CKvMovieDecoder&) = delete;
    ~CKvMovieDecoder();

    /// Opens a decoder of the movie's video, whose index the movie keeps; false with a reason in `error`.
    [[nodiscard]] bool Open(std::shared_ptr<CKvSharedMovie> movie, std::string& error);

    [[nodiscard]] std::uint32_t GetWidth() const { return m_width; }
    [[nodiscard]] std::uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] std::uint32_t GetFrameCount() const {
        return static_cast<std::uint32_t>(m_index->presentation.size());
    }
    /// Frames per second from the stream's rational rate.
    [[nodiscard]] double GetFrameRate() const { return m_index->rate; }
    [[nodiscard]] const SKvMoviePixelFormat& GetDeliveryFormat() const { return m_index->format; }
    [[nodiscard]] bool HasSound() const { return m_movie->HasSound(); }
    [[nodiscard]] std::uint32_t BytesPerPixel() const;
    [[nodiscard]] std::uint32_t LineBytes() const {
        return static_cast<std::uint32_t>((std::uint64_t{m_width} * BytesPerPixel() + 3u) & ~std::uint64_t{3});
    }
    [[nodiscard]] std::uint64_t ImageBytes() const { return std::uint64_t{LineBytes()} * m_height; }

    /// Writes frame `index` to `target` (`ImageBytes` bytes) and says in `form` how to read it; false when it cannot
    /// be decoded. With `ycbcrAccepted` the 10-bit formats ('v210', 'v410') deliver YCbCr.
    [[nodiscard]] bool ReadFrame(std::uint32_t index, bool ycbcrAccepted, std::uint8_t* target, SKvDeliveredForm& form);

private:
    using KeyFrame = SKvMovieVideoIndex::KeyFrame;
    struct KeptPicture {
        std::vector<std::uint8_t> pixels;
        SKvDeliveredForm form;
    };

    [[nodiscard]] bool SeekTo(const KeyFrame& key);
    /// Decodes on from the current position until frame `index` was seen; false at the end of the stream.
    [[nodiscard]] bool DecodeUntil(std::uint32_t index);
    /// Keeps the picture of a frame of the group; past the memory limit only the `wanted` one.
    void Keep(std::uint32_t index, const AVFrame& frame, bool wanted);
    [[nodiscard]] bool Convert(const AVFrame& frame, std::uint8_t* target, SKvDeliveredForm& form);
    /// The codes of a 4:2:2 or 4:4:4 picture as one 10-bit word per pixel; false for a picture of another layout.
    [[nodiscard]] bool CopyYCbCr(const AVFrame& frame, std::uint8_t* target, SKvDeliveredForm& form);
    /// Keeps a scaler from the decoded format to the delivered one (`AVPixelFormat` values).
    [[nodiscard]] bool PrepareScaler(int input, int output);
    [[nodiscard]] std::int64_t FrameIndexOf(std::int64_t pts) const;

    std::shared_ptr<CKvSharedMovie> m_movie;
    const SKvMovieVideoIndex* m_index = nullptr;  // kept by m_movie
    AVFormatContext* m_format = nullptr;          // this decoder's own reader of the file
    AVCodecContext* m_codec = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_scalerInput = -1;
    int m_scalerOutput = -1;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint16_t> m_scratch;  // 16-bit pictures on their way to the 10-bit and float formats
    // The group being decoded: its key frame, the last frame seen and the converted pictures kept from it.
    std::int64_t m_groupKey = -1;  // index into the key frames, -1 before the first seek
    std::int64_t m_lastSeen = -1;
    bool m_ended = false;
    std::map<std::uint32_t, KeptPicture> m_kept;
    bool m_keptYCbCrAccepted = false;  // whether the kept pictures were made for a reader that takes YCbCr
    std::uint64_t m_keptBytes = 0;
};
