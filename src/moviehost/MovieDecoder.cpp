#include "MovieDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

/// The pictures of one group kept for stepping backwards; beyond this the nearest are decoded again.
constexpr std::uint64_t kKeptBytesLimit = 768ull << 20;

/// The matrix of a picture: its own tag, else the stream's (a container's colour atom), else what the size
/// suggests.
AVColorSpace MatrixOf(const AVFrame& frame, const AVCodecParameters& stream) {
    const AVColorSpace space = frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : stream.color_space;
    switch (space) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return space;
        default:
            return frame.height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;  // untagged
    }
}

bool IsFullRange(const AVFrame& frame, const AVCodecParameters& stream) {
    const AVColorRange range = frame.color_range != AVCOL_RANGE_UNSPECIFIED ? frame.color_range : stream.color_range;
    return range == AVCOL_RANGE_JPEG;
}

int ScalerMatrix(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_ITU601;
    }
}

EKvLumaCode LumaCodeOf(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return EKvLumaCode::Bt709;
        case AVCOL_SPC_FCC:
            return EKvLumaCode::Fcc;
        case AVCOL_SPC_SMPTE240M:
            return EKvLumaCode::Smpte240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return EKvLumaCode::Bt2020;
        default:
            return EKvLumaCode::Bt601;
    }
}

/// A code of `depth` bits as a 10-bit one: shifted, as video levels scale between depths, and rounded.
std::uint32_t TenBitCode(std::uint32_t code, int depth) {
    if (depth <= 10) return code << (10 - depth);
    return std::min<std::uint32_t>((code + (1u << (depth - 11))) >> (depth - 10), 1023);
}

}  // namespace

CKvMovieDecoder::~CKvMovieDecoder() {
    sws_freeContext(m_scaler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool CKvMovieDecoder::Open(std::shared_ptr<CKvSharedMovie> movie, std::string& error) {
    m_movie = std::move(movie);
    m_index = m_movie->GetVideo(error);
    if (m_index == nullptr) return false;
    m_stream = m_index->stream;
    m_width = m_index->width;
    m_height = m_index->height;
    const std::string url = "file:" + m_movie->GetPath();  // local files only
    if (avformat_open_input(&m_format, url.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m_format, nullptr) < 0 || m_stream >= static_cast<int>(m_format->nb_streams)) {
        error = kKvErrorNotAMovie;
        return false;
    }
    AVStream* stream = m_format->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (m_codec != nullptr) {
        // As many decoding threads as the machine has, by slices and by frames: a 1080p H.264 frame decoded on
        // one thread takes longer than a frame lasts.
        m_codec->thread_count = 0;
        m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (m_codec == nullptr || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0 ||
        avcodec_open2(m_codec, codec, nullptr) < 0) {
        error = kKvErrorNotAMovie;
        return false;
    }
    m_codec->pkt_timebase = stream->time_base;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (m_packet == nullptr || m_frame == nullptr) {
        error = kKvErrorNotAMovie;
        return false;
    }
    for (int i = 0; i < static_cast<int>(m_format->nb_streams); ++i)
        if (i != m_stream) m_format->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

std::uint32_t CKvMovieDecoder::BytesPerPixel() const {
    switch (m_index->format.code) {
        case EKvMoviePixelCode::B64a:
            return 8;
        case EKvMoviePixelCode::B48r:
            return 6;
        case EKvMoviePixelCode::R4fl:
            return 16;
        default:
            return 4;  // 8-bit BGRA, and the 10-bit formats' one word per pixel
    }
}

std::int64_t CKvMovieDecoder::FrameIndexOf(std::int64_t pts) const {
    const std::vector<std::int64_t>& presentation = m_index->presentation;
    const auto it = std::lower_bound(presentation.begin(), presentation.end(), pts);
    if (it == presentation.end() || *it != pts) return -1;
    return it - presentation.begin();
}

bool CKvMovieDecoder::SeekTo(const KeyFrame& key) {
    m_kept.clear();
    m_keptBytes = 0;
    m_lastSeen = -1;
    m_ended = false;
    avcodec_flush_buffers(m_codec);
    return av_seek_frame(m_format, m_stream, key.dts, AVSEEK_FLAG_BACKWARD) >= 0;
}

void CKvMovieDecoder::Keep(std::uint32_t index, const AVFrame& frame, bool wanted) {
    if (m_kept.count(index) != 0 || (!wanted && m_keptBytes + ImageBytes() > kKeptBytesLimit)) return;
    KeptPicture picture{std::vector<std::uint8_t>(ImageBytes()), {}};
    if (!Convert(frame, picture.pixels.data(), picture.form)) return;
    m_keptBytes += picture.pixels.size();
    m_kept.emplace(index, std::move(picture));
}

bool CKvMovieDecoder::DecodeUntil(std::uint32_t index) {
    while (!m_ended) {
        int status = avcodec_receive_frame(m_codec, m_frame);
        if (status == 0) {
            // The last pictures of a stream with few presentation times come out with none: each follows the one
            // before it.
            const std::int64_t time = m_frame->best_effort_timestamp;
            const std::int64_t seen = time != AV_NOPTS_VALUE ? FrameIndexOf(time)
                                      : m_lastSeen >= 0      ? m_lastSeen + 1
                                                             : -1;
            if (seen >= 0 && seen < std::int64_t{GetFrameCount()}) {
                Keep(static_cast<std::uint32_t>(seen), *m_frame, seen == index);
                m_lastSeen = std::max(m_lastSeen, seen);
            }
            av_frame_unref(m_frame);
            if (m_kept.count(index) != 0) return true;
            if (m_lastSeen > static_cast<std::int64_t>(index)) return false;  // passed by: it needs an earlier start
            continue;
        }
        if (status == AVERROR_EOF) {
            m_ended = true;
            break;
        }
        if (status != AVERROR(EAGAIN)) return false;
        status = av_read_frame(m_format, m_packet);
        if (status < 0) {
            avcodec_send_packet(m_codec, nullptr);  // drains the delayed pictures
            continue;
        }
        if (m_packet->stream_index == m_stream) (void)avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
    }
    return m_kept.count(index) != 0;
}

bool CKvMovieDecoder::ReadFrame(std::uint32_t index, bool ycbcrAccepted, std::uint8_t* target, SKvDeliveredForm& form) {
    if (index >= GetFrameCount()) return false;
    if (ycbcrAccepted != m_keptYCbCrAccepted) {
        // The kept pictures are in the other reader's form; the group is decoded again when it is asked for.
        m_kept.clear();
        m_keptBytes = 0;
        m_keptYCbCrAccepted = ycbcrAccepted;
    }
    const std::int64_t pts = m_index->presentation[index];
    const std::vector<KeyFrame>& keys = m_index->keys;
    auto key = std::upper_bound(keys.begin(), keys.end(), pts,
                                [](std::int64_t time, const KeyFrame& k) { return time < k.pts; });
    if (key != keys.begin()) --key;  // a leading picture before the first key frame decodes from that one
    const std::int64_t group = key - keys.begin();

    if (group == m_groupKey) {
        if (const auto kept = m_kept.find(index); kept != m_kept.end()) {
            std::memcpy(target, kept->second.pixels.data(), kept->second.pixels.size());
            form = kept->second.form;
            return true;
        }
    }
    // Playing on within the group, or into the next one, continues the decoding; all else seeks.
    const bool onwards = m_groupKey >= 0 && group >= m_groupKey && group <= m_groupKey + 1 &&
                         static_cast<std::int64_t>(index) > m_lastSeen && !m_ended;
    const auto decodeFrom = [&](std::vector<KeyFrame>::const_iterator from) {
        m_groupKey = from - keys.begin();
        return SeekTo(*from) && DecodeUntil(index);
    };
    bool decoded;
    if (!onwards) {
        decoded = decodeFrom(key);
        // A picture that a decoder starting at its key frame drops or cannot name (one shown before its key frame
        // in an open group, or the last, of a file that keeps few presentation times) comes from the key before.
        if (!decoded && key != keys.begin()) decoded = decodeFrom(key - 1);
    } else {
        if (group != m_groupKey) {
            // The pictures of the group behind are no longer needed once the next one is reached.
            m_kept.clear();
            m_keptBytes = 0;
            m_groupKey = group;
        }
        decoded = DecodeUntil(index);
    }
    if (!decoded) {
        m_groupKey = -1;  // a failed decode leaves the decoder where it was: seek next time
        return false;
    }
    const KeptPicture& picture = m_kept.at(index);
    std::memcpy(target, picture.pixels.data(), picture.pixels.size());
    form = picture.form;
    return true;
}

bool CKvMovieDecoder::PrepareScaler(int input, int output) {
    if (m_scaler != nullptr && input == m_scalerInput && output == m_scalerOutput) return true;
    sws_freeContext(m_scaler);
    m_scaler = sws_alloc_context();
    m_scalerInput = input;
    m_scalerOutput = output;
    if (m_scaler == nullptr) return false;
    // Same size, every chroma sample interpolated, exact rounding; in slices on threads of the scaler's own,
    // since this conversion costs more than the decode of a 1080p frame.
    const auto w = static_cast<std::int64_t>(m_width), h = static_cast<std::int64_t>(m_height);
    const bool set = av_opt_set_int(m_scaler, "srcw", w, 0) >= 0 && av_opt_set_int(m_scaler, "srch", h, 0) >= 0 &&
                     av_opt_set_int(m_scaler, "dstw", w, 0) >= 0 && av_opt_set_int(m_scaler, "dsth", h, 0) >= 0 &&
                     av_opt_set_int(m_scaler, "src_format", input, 0) >= 0 &&
                     av_opt_set_int(m_scaler, "dst_format", output, 0) >= 0 &&
                     av_opt_set_int(m_scaler, "sws_flags",
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, 0) >= 0 &&
                     av_opt_set_int(m_scaler, "threads", 0, 0) >= 0;
    if (!set || sws_init_context(m_scaler, nullptr, nullptr) < 0) {
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
        return false;
    }
    return true;
}

bool CKvMovieDecoder::Convert(const AVFrame& frame, std::uint8_t* target, SKvDeliveredForm& form) {
    if (frame.width != static_cast<int>(m_width) || frame.height != static_cast<int>(m_height)) return false;
    form = {};
    const EKvMoviePixelCode code = m_index->format.code;
    if (m_keptYCbCrAccepted && (code == EKvMoviePixelCode::V210 || code == EKvMoviePixelCode::V410) &&
        CopyYCbCr(frame, target, form))
        return true;
    // The scaler's integer outputs are exact; the 10-bit and float formats are made from its 16-bit ones,
    // since its float output maps 10-bit white short of 1.
    AVPixelFormat output = AV_PIX_FMT_BGRA;
    bool throughScratch = false;
    switch (code) {
        case EKvMoviePixelCode::B64a:
            output = AV_PIX_FMT_BGRA64LE;
            break;
        case EKvMoviePixelCode::B48r:
            output = AV_PIX_FMT_RGB48LE;
            break;
        case EKvMoviePixelCode::R4fl:
            output = AV_PIX_FMT_RGBA64LE;
            throughScratch = true;
            break;
        case EKvMoviePixelCode::V210:
        case EKvMoviePixelCode::V410:
            output = AV_PIX_FMT_RGB48LE;
            throughScratch = true;
            break;
        case EKvMoviePixelCode::Argb32:
            break;
    }
    const auto input = static_cast<AVPixelFormat>(frame.format);
    if (!PrepareScaler(input, output)) return false;
    const AVPixFmtDescriptor* description = av_pix_fmt_desc_get(input);
    if (description != nullptr && (description->flags & AV_PIX_FMT_FLAG_RGB) == 0) {
        const AVCodecParameters& stream = *m_format->streams[m_stream]->codecpar;
        const int* coefficients = sws_getCoefficients(ScalerMatrix(MatrixOf(frame, stream)));
        const int fullRange = IsFullRange(frame, stream) ? 1 : 0;
        sws_setColorspaceDetails(m_scaler, coefficients, fullRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    const std::size_t channels = output == AV_PIX_FMT_RGBA64LE ? 4 : 3;
    const std::size_t scratchLine = std::size_t{m_width} * channels;  // in 16-bit samples
    if (throughScratch) m_scratch.resize(scratchLine * m_height);
    AVFrame* converted = av_frame_alloc();
    if (converted == nullptr) return false;
    converted->format = output;
    converted->width = frame.width;
    converted->height = frame.height;
    converted->data[0] = throughScratch ? reinterpret_cast<std::uint8_t*>(m_scratch.data()) : target;
    converted->linesize[0] = static_cast<int>(throughScratch ? scratchLine * 2 : LineBytes());
    // The scaler writes into a frame that has a buffer and makes one of its own for a frame without: lend it
    // ours, which it must not free.
    converted->buf[0] = av_buffer_create(
        converted->data[0], std::size_t(converted->linesize[0]) * m_height, [](void*, std::uint8_t*) {}, nullptr, 0);
    const int status = converted->buf[0] != nullptr ? sws_scale_frame(m_scaler, converted, &frame) : -1;
    av_frame_free(&converted);
    if (status < 0) return false;
    if (!throughScratch) return true;
    for (std::uint32_t y = 0; y < m_height; ++y) {
        const std::uint16_t* in = m_scratch.data() + y * scratchLine;
        std::uint8_t* line = target + std::size_t{y} * LineBytes();
        if (code == EKvMoviePixelCode::R4fl) {
            float* out = reinterpret_cast<float*>(line);
            for (std::size_t i = 0; i < scratchLine; ++i) out[i] = static_cast<float>(in[i]) / 65535.0f;
            continue;
        }
        // One word per pixel, first channel in the top ten bits (as the 10-bit RGB pixel format has it).
        const auto ten = [](std::uint16_t v) { return (std::uint32_t{v} * 1023u + 32767u) / 65535u; };
        for (std::uint32_t x = 0; x < m_width; ++x, in += 3) {
            const std::uint32_t word = ten(in[0]) << 22 | ten(in[1]) << 12 | ten(in[2]) << 2;
            std::memcpy(line + std::size_t{x} * 4, &word, 4);
        }
    }
    return true;
}

bool CKvMovieDecoder::CopyYCbCr(const AVFrame& frame, std::uint8_t* target, SKvDeliveredForm& form) {
    // The layout of the software decoders' deep pictures: a plane of little-endian 16-bit words per component, the
    // chroma of 4:2:2 at half width. Pictures of any other layout take the RGB road.
    const bool pairs = m_index->format.code == EKvMoviePixelCode::V210;
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (layout == nullptr || (layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE)) != 0 ||
        (layout->flags & AV_PIX_FMT_FLAG_PLANAR) == 0 || layout->nb_components < 3 ||
        layout->log2_chroma_w != (pairs ? 1 : 0) || layout->log2_chroma_h != 0)
        return false;
    const int depth = layout->comp[0].depth;
    for (int c = 0; c < 3; ++c) {
        const AVComponentDescriptor& component = layout->comp[c];
        if (component.plane != c || component.step != 2 || component.offset != 0 || component.shift != 0 ||
            component.depth != depth || depth > 16)
            return false;
    }
    const auto row = [&frame](int c, std::uint32_t y) {
        return reinterpret_cast<const std::uint16_t*>(frame.data[c] + std::ptrdiff_t(y) * frame.linesize[c]);
    };
    for (std::uint32_t y = 0; y < m_height; ++y) {
        const std::uint16_t* const luma = row(0, y);
        const std::uint16_t* const cb = row(1, y);
        const std::uint16_t* const cr = row(2, y);
        std::uint8_t* line = target + std::size_t{y} * LineBytes();
        // Y' in bits 22 to 31, Cb in 12 to 21, Cr in 2 to 11: the places of red, green and blue in the 10-bit
        // RGB word. Both pixels of a 4:2:2 pair take the pair's chroma, the last of an odd width too.
        for (std::uint32_t x = 0; x < m_width; ++x) {
            const std::uint32_t c = pairs ? x / 2 : x;
            const std::uint32_t word =
                TenBitCode(luma[x], depth) << 22 | TenBitCode(cb[c], depth) << 12 | TenBitCode(cr[c], depth) << 2;
            std::memcpy(line + std::size_t{x} * 4, &word, 4);
        }
    }
    const AVCodecParameters& stream = *m_format->streams[m_stream]->codecpar;
    form.ycbcr = true;
    form.repeatedChroma = pairs;
    form.luma = LumaCodeOf(MatrixOf(frame, stream));
    form.videoRange = !IsFullRange(frame, stream);
    return true;
}
